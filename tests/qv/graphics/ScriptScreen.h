#pragma once
// The offscreen GL window as scripts draw into it: a renderer over the SDL
// test host (64 x 48, one virtual unit a pixel) in a begun frame, cleared
// black, and what came of the drawing, read back from the window.
#include "GLContext.h"
#include "qv/graphics/Color.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qv::graphics::test {

class CScriptScreen
{
public:
    static constexpr int kWidth = CSdlTestHost::kWidth;
    static constexpr int kHeight = CSdlTestHost::kHeight;

    /// Makes the renderer and begins a frame; fails the test without GL.
    void Open()
    {
        QV_REQUIRE_GL();
        CSdlTestHost::Get()->MakeContextCurrent();
        m_Renderer = std::make_unique<CRenderer>(std::make_unique<opengl::COpenGLRenderDevice>());
        m_Renderer->SetSourceResolution(kWidth, kHeight);
        ASSERT_TRUE(m_Renderer->InitWindow(false, true, kWidth, kHeight));
        ASSERT_TRUE(m_Renderer->BeginScene());
        Clear();
    }
    void Close()
    {
        if (m_Renderer)
            m_Renderer->EndScene();
        m_Renderer.reset();
    }
    ~CScriptScreen() { Close(); }

    CRenderer* Renderer() const { return m_Renderer.get(); }
    void Clear() { m_Renderer->Clear(Color(255, 0, 0, 0)); } // opaque black

    /// The window's pixels in the rectangle as 0xAARRGGBB; empty when they cannot be read.
    std::vector<uint32_t> Read(int x, int y, int width, int height) const
    {
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        if (!m_Renderer || !m_Renderer->CaptureScreen(px, w, h, qv::misc::Rect<int>(x, y, width, height)))
            px.clear();
        return px;
    }
    /// Pixels in the rectangle that are not black; -1 when nothing could be read.
    int Lit(int x, int y, int width, int height) const
    {
        const std::vector<uint32_t> px = Read(x, y, width, height);
        if (px.empty())
            return -1;
        int lit = 0;
        for (uint32_t p : px)
            lit += (p & 0xFFFFFFu) != 0 ? 1 : 0;
        return lit;
    }

private:
    std::unique_ptr<CRenderer> m_Renderer;
};

} // namespace qv::graphics::test
