#pragma once
// The renderer's view of the SDL window: the GL context the platform object
// (or a test) made current on the main thread, its drawable size and the
// display modes. The platform object swaps the buffers itself after every frame it
// draws, so presenting here does nothing (a second swap would show the
// previous, stale buffer).
#include "qv/graphics/RenderHost.h"

namespace qv { namespace core {

class CLinuxRenderHost final : public graphics::CRenderHost
{
public:
    ~CLinuxRenderHost() override;
    /// True while the platform has a window with a current GL context; after
    /// the platform destroyed them there is none, and drawing is skipped.
    bool MakeContextCurrent() override;
    void Present() override {}
    void GetClientSize(int& width, int& height) override;
    /// The main display's modes in SDL's order (video is brought up for the
    /// query when the platform has not done so yet).
    void GetDisplayModes(std::vector<graphics::DisplayMode>& out) override;

private:
    /// Video brought up for the mode query stays up while the host lives: the
    /// platform opens its window right after the query, and taking SDL's video
    /// down and up again in between doubled the time to the window.
    bool m_HoldsVideo = false;
};

}} // namespace qv::core
