#pragma once
// How a drawn frame reaches the window: the way chosen for the window and its
// driver, the rectangles copied, the size of the GL buffer they are copied
// from, and the fallback after the X server refused a copy. The renderer's
// view of the window (CLinuxRenderHost) is told what the way promises: whether
// the buffer drawn into keeps the frame drawn last, and when the next frame
// must be drawn whole.
//
// Copying rectangles (GLX_MESA_copy_sub_buffer) never swaps, and Mesa's
// software driver gives its buffer the window's size only at a swap: after the
// window's size changed, a copy of the new size's rectangles from a buffer of
// the old size asks the server for rows outside the buffer, which it refuses
// (X_ShmPutImage, BadValue), and in a smaller window the rows come out shifted.
// So the first frame after any change of the window (a screen mode, a size the
// window system gave, an expose) is preceded by one swap, which makes the
// buffer take the window's size, and is shown whole; rectangles are copied
// only from a buffer of the size the frame was drawn for, and cut to it.
#include <SDL.h>

#include <string>
#include <vector>

#include "qv/graphics/RenderHost.h"

namespace qv { namespace core {

class CLinuxRenderHost;

class CFramePresenter
{
public:
    /// How a drawn frame reaches the window. Swap: buffer swaps, after which
    /// the back buffer's contents are undefined, so every changed frame is
    /// drawn whole. SwapKeeps: the offscreen driver's EGL pixel buffer, on
    /// which a swap does nothing, so the buffer always holds the frame drawn
    /// last. CopyRegions: GLX_MESA_copy_sub_buffer copies the changed
    /// rectangles from the back buffer to the window, which never swaps, so
    /// the back buffer holds the frame drawn last.
    enum class Way
    {
        Swap,
        SwapKeeps,
        CopyRegions
    };

    /// Tells `host` what the way chosen promises; the host outlives the presenter.
    explicit CFramePresenter(CLinuxRenderHost& host) : m_Host(host) {}
    CFramePresenter(const CFramePresenter&) = delete;
    CFramePresenter& operator=(const CFramePresenter&) = delete;

    /// Decides how frames reach `window`, whose GL context is current, logs
    /// it, and has the first frame drawn and shown whole.
    void Choose(SDL_Window* window);
    /// Forgets the window (before it is destroyed): nothing is presented.
    void Forget();
    Way GetWay() const { return m_Way; }

    /// The window's size changed, or may have (a screen mode, a size the
    /// window system gave, an expose): before the next frame is drawn the
    /// buffer takes the window's size, and that frame is drawn and shown whole.
    void OnWindowChanged();

    /// Before a frame is drawn: when the window changed, the one swap that
    /// makes the buffer take the window's size (it shows the frame drawn
    /// last once more), and the size noted. False when the X server refused
    /// it; frames are then swapped whole from now on.
    bool PrepareFrame();
    /// Shows the frame drawn last: whole, or only `regions` (window pixels,
    /// top-left origin; empty: the whole frame). Rectangles are copied only
    /// where the buffer has the size the frame was drawn for (the drawable's
    /// as SDL reports it), cut to the buffer; otherwise the frame is shown
    /// whole by a swap, which gives the buffer the window's size for the
    /// next one, drawn whole. When the X server refuses a copy, the error is
    /// logged once, the frame is shown whole by a swap, and from then on
    /// every frame is swapped whole.
    void Present(const std::vector<graphics::ScreenRect>& regions);

    /// The GL buffer's size as the window had it when the buffer last took
    /// its size (0, 0 before the first frame; with the copy way only).
    void GetBufferSize(int* width, int* height) const
    {
        *width = m_BufferWidth;
        *height = m_BufferHeight;
    }

    /// Test seam: while off, rectangles are copied as given, even outside
    /// the buffer, so that a test meets the X server's refusal for real.
    void SetClipToBufferForTests(bool clip) { m_ClipToBuffer = clip; }

private:
    /// One swap of the whole frame; the buffer takes the window's size at
    /// the next draw, and the window's size now is noted for it.
    void SwapAndNoteSize();
    /// After the X server refused a copy or the swap: swapped whole from now on.
    void FallBackToSwaps(const std::string& error);

    CLinuxRenderHost& m_Host;
    SDL_Window* m_Window = nullptr;
    Way m_Way = Way::Swap;
    void (*m_CopySubBuffer)(void* display, unsigned long drawable, int x, int y, int width, int height) = nullptr;
    void* m_Display = nullptr;
    unsigned long m_Drawable = 0;
    /// The window changed since the buffer last took its size.
    bool m_Changed = true;
    int m_BufferWidth = 0;
    int m_BufferHeight = 0;
    bool m_ClipToBuffer = true;
};

}} // namespace qv::core
