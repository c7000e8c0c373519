#pragma once
// The renderer's view of the SDL window: the GL context the platform object
// (or a test) made current on the main thread, its drawable size and the
// display modes. The platform object swaps the buffers itself after a frame
// it draws, so presenting here only notes that the frame is to be shown; a
// frame the renderer found unchanged is not presented, and not swapped.
//
// Where the window system promises that the buffer drawn into keeps the frame
// drawn last, the platform says so (SetKeptBuffer) and the renderer draws a
// changed frame only where it changed; the platform then shows only those
// rectangles. Anything that may have spoilt the window (an expose, a resize,
// a focus or visibility change) makes the next frame a whole one.
#include <vector>

#include "qv/graphics/RenderHost.h"

namespace qv { namespace core {

class CLinuxRenderHost final : public graphics::CRenderHost
{
public:
    ~CLinuxRenderHost() override;
    /// True while the platform has a window with a current GL context; after
    /// the platform destroyed them, or their display was lost, there is none,
    /// and drawing is skipped.
    bool MakeContextCurrent() override;
    void Present() override
    {
        m_Presented = true;
        m_Exposed = false;
        m_Regions.clear();
    }
    void PresentRegions(const std::vector<graphics::ScreenRect>& rects) override
    {
        m_Presented = true;
        m_Exposed = false;
        m_Regions = rects;
    }
    /// The window keeps its contents until it is exposed (OnExposed).
    bool KeepsPresentedFrame() const override { return !m_Exposed; }
    /// The frame after an expose is drawn whole, and kept for the next one
    /// to be compared with.
    bool ComparesFrames() const override { return true; }
    bool KeepsDrawnFrame() const override { return m_KeptBuffer && !m_Exposed; }
    /// Whether the platform's way of presenting leaves the frame drawn last
    /// in the buffer drawn into (decided once the window exists).
    void SetKeptBuffer(bool kept) { m_KeptBuffer = kept; }
    /// The window system lost or resized what the window showed: the next
    /// frame is drawn and presented whole whatever it holds.
    void OnExposed() { m_Exposed = true; }
    /// Whether a frame was presented since the last call; `regions` (when
    /// given) gets the rectangles that changed, empty for a whole frame.
    bool TakePresented(std::vector<graphics::ScreenRect>* regions = nullptr)
    {
        const bool presented = m_Presented;
        m_Presented = false;
        if (regions)
            regions->swap(m_Regions);
        m_Regions.clear();
        return presented;
    }
    void GetClientSize(int& width, int& height) override;
    /// The main display's modes in SDL's order (video is brought up for the
    /// query when the platform has not done so yet).
    void GetDisplayModes(std::vector<graphics::DisplayMode>& out) override;

private:
    /// Video brought up for the mode query stays up while the host lives: the
    /// platform opens its window right after the query, and taking SDL's video
    /// down and up again in between doubled the time to the window.
    bool m_HoldsVideo = false;
    bool m_Presented = false;
    bool m_Exposed = false;
    bool m_KeptBuffer = false;
    std::vector<graphics::ScreenRect> m_Regions;
};

}} // namespace qv::core
