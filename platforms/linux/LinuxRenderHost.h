#pragma once
// The renderer's view of the SDL window: the GL context the platform object
// (or a test) made current on the main thread, its drawable size and the
// display modes. The platform object swaps the buffers itself after a frame
// it draws, so presenting here only notes that the frame is to be shown; a
// frame the renderer found unchanged is not presented, and not swapped.
#include "qv/graphics/RenderHost.h"

namespace qv { namespace core {

class CLinuxRenderHost final : public graphics::CRenderHost
{
public:
    ~CLinuxRenderHost() override;
    /// True while the platform has a window with a current GL context; after
    /// the platform destroyed them there is none, and drawing is skipped.
    bool MakeContextCurrent() override;
    void Present() override
    {
        m_Presented = true;
        m_Exposed = false;
    }
    /// The window keeps its contents until it is exposed (OnExposed).
    bool KeepsPresentedFrame() const override { return !m_Exposed; }
    /// The window system lost or resized what the window showed: the next
    /// frame is drawn and presented whatever it holds.
    void OnExposed() { m_Exposed = true; }
    /// Whether a frame was presented since the last call.
    bool TakePresented()
    {
        const bool presented = m_Presented;
        m_Presented = false;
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
};

}} // namespace qv::core
