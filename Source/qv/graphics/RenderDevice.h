#pragma once
// The drawing back end under the renderer. The renderer builds device vertices
// and sets state; the device batches vertices with equal state and primitive
// type and draws each batch at once. The OpenGL device lives in opengl/; tests
// use a recording device implementing the same interface.
#include <cstdint>
#include <list>
#include <vector>

#include "qv/graphics/Color.h"
#include "qv/graphics/RenderTypes.h"

namespace qv::graphics {

class CRenderDevice
{
public:
    /// Vertices one batch holds (2 MiB of 32-byte vertices). A software
    /// rasteriser pays for every draw call with set-up work of its own, so a
    /// frame of sprites, glyphs or particles in one state should reach GL in a
    /// handful of draws rather than one per few hundred quads.
    static constexpr unsigned kBatchVertices = 65536;

    virtual ~CRenderDevice() = default;

    /// Sets the device up for a window of width x height pixels.
    virtual bool Init(unsigned width, unsigned height, bool fullscreen) = 0;
    /// Told how the game's screen maps into the window whenever the mapping
    /// changes: window pixels per unit of the screen, and where the screen's
    /// corner lies in the window.
    virtual void SetScreenMapping(float /*scaleX*/, float /*scaleY*/, float /*offsetX*/, float /*offsetY*/) {}
    /// Starts a frame (clears to transparent black); false without a GL context.
    virtual bool BeginScene() = 0;
    /// Draws what is queued and presents the frame.
    virtual bool EndScene() = 0;
    /// Clears the current target to the colour (channels 0..255).
    virtual bool Clear(const Color& color) = 0;

    /// Pending state: applied before the next vertices that need it.
    /// stage 0 or 1; name 0 = no texture.
    virtual void SetTexture(unsigned stage, uint32_t textureName) = 0;
    /// One of BlendModes.
    virtual void SetBlendMode(uint32_t mode) = 0;
    /// GL program name, 0 = fixed-function drawing.
    virtual void SetProgram(uint32_t program) = 0;
    /// GL texture name to draw into, 0 = the window.
    virtual void SetRenderTarget(uint32_t textureName) = 0;

    /// Queues `count` vertices of primitive type `type` (PrimitiveType).
    virtual void DrawPrimitives(int type, const RenderVertex* vertices, unsigned count) = 0;
    /// Draws and empties the batch.
    virtual void Flush() = 0;

    /// Appends every 32-bit display mode (Bpp32 true).
    virtual bool EnumerateDisplayModes(std::list<Resolution>& out) = 0;
    /// Hook after the renderer released surface textures.
    virtual void OnTexturesReleased(bool onlyRenderTargets) = 0;
    /// Records statistics for the next frame.
    virtual void RequestRenderSnapshot() = 0;

    /// Reads the window rectangle (x, y, width, height in window pixels, top-left
    /// origin) of the finished drawing into 0xAARRGGBB words, top row first.
    /// False (outputs cleared) when nothing can be read.
    virtual bool CaptureScreen(std::vector<uint32_t>& pixels, int& width, int& height, int x, int y, int w,
                               int h) = 0;
};

} // namespace qv::graphics
