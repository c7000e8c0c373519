#pragma once
// The fixture of the qv.misc.anim script tests: the binding host, two 4 x 4
// textures ("red", "grey"), the fixture clips below loaded by the clips
// loader, a renderer on the offscreen GL context and the time manager on a
// clock the scripts move by hand.
//
// Lua side, besides `test`:
//   advance(ms)   moves the clock and ticks the time manager
//   renderer()    the renderer (a qv.graphics.CRenderer)
#include "anim/AnimTestSupport.h"
#include "imagelib/ImageFixtures.h"
#include "qv/graphics/GLContext.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/TextureDeclarations.h"
#include "qv/graphics/TextureManager.h"
#include "qv/graphics/opengl/OpenGL.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"
#include "qv/lua/BindingFixture.h"
#include "qv/misc/anim/Clip.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace animbind {

// "walker" (32 x 24): a red box walking from x 8 to x 24 in one second and a
// still grey mark; "road": an image snapped to a path; "badge" (8 x 8): one
// grey square, shown by a clip view.
inline const char kFixtureClips[] = R"(<Clip id="walker" x="0" y="0" w="32" h="24">
  <image id="box" i_id="red" vis="true" p="8 12" py="-4 -4 4 -4 4 4 -4 4" c="-1">
    <kp t="0" p="8 12" itpl="true" c="-1" py="-4 -4 4 -4 4 4 -4 4"/>
    <kp t="1000" p="24 12" c="-1" py="-4 -4 4 -4 4 4 -4 4"/>
  </image>
  <image id="mark" i_id="grey" vis="true" p="4 20" py="-2 -2 2 -2 2 2 -2 2" c="-1"/>
</Clip>
<Clip id="road" x="0" y="0" w="32" h="24">
  <path id="way" closed="0" vis="true" p="16 12" py="-8 -8 8 -8 8 8 -8 8">
    <p a="0 0.5" p1="0 0.5" p2="0 0.5"/><p a="1 0.5" p1="1 0.5" p2="1 0.5"/>
  </path>
  <image id="rider" i_id="red" vis="true" path="way" snap="true" py="-2 -2 2 -2 2 2 -2 2" c="-1"/>
</Clip>
<Clip id="badge" x="0" y="0" w="8" h="8">
  <image id="b" i_id="grey" vis="true" p="4 4" py="-4 -4 4 -4 4 4 -4 4" c="-1"/>
</Clip>)";

inline qv::graphics::CRenderer*& Renderer()
{
    static qv::graphics::CRenderer* renderer = nullptr;
    return renderer;
}

inline qv::graphics::CRenderer* RendererForScripts() { return Renderer(); }

inline int Advance(lua_State* L)
{
    animtest::Clock::Advance(luaL_checknumber(L, 1));
    return 0;
}

class AnimBindingTest : public qvtest::BindingTest
{
protected:
    void SetUp() override
    {
        using namespace qv::graphics;
        QV_REQUIRE_GL();
        test::CSdlTestHost::Get()->MakeContextCurrent();
        opengl::COpenGL::Get().ResetCache();
        animtest::Clock::Advance(0);
        m_Folder.Write("tex/red.png", fixtures::MakeSolidPng(4, 4, 230, 40, 30));
        m_Folder.Write("tex/grey.png", fixtures::MakeSolidPng(4, 4, 90, 90, 110));
        m_Folder.Write("properties/resources.xml",
                       R"(<?xml version="1.0"?><r><surfaces><surface path="tex/red.png" width="4" height="4"/>)"
                       R"(<surface path="tex/grey.png" width="4" height="4"/></surfaces><group id="g">)"
                       R"(<image id="red" path="tex/red.png" cols="1" rows="1"/>)"
                       R"(<image id="grey" path="tex/grey.png" cols="1" rows="1"/></group></r>)");
        ASSERT_TRUE(m_Folder.LoadXml(kFixtureClips));
        // The texture manager keeps its declarations for the run; every test
        // writes the same files, which surfaces read again when drawn.
        static CTextureDeclarations* declarations = nullptr;
        if (!declarations)
        {
            declarations = new CTextureDeclarations();
            ASSERT_TRUE(declarations->LoadXml("properties/resources.xml"));
        }
        qv::core::CTextureManager& textures = qv::core::CTextureManager::Instance();
        textures.CreateTextures(*declarations);
        SetSurfaceHost(&textures);
        m_Renderer = std::make_unique<CRenderer>(std::make_unique<opengl::COpenGLRenderDevice>());
        m_Renderer->SetSourceResolution(test::CSdlTestHost::kWidth, test::CSdlTestHost::kHeight);
        m_Renderer->InitWindow(false, true, test::CSdlTestHost::kWidth, test::CSdlTestHost::kHeight);
        Renderer() = m_Renderer.get();
        lua_register(L(), "advance", &Advance);
        Declare([](qvbind::CHost& host) {
            qvbind::i::Namespace* globals = qvbind::NewNamespace("");
            qvbind::AddFunction(globals, qvbind::Function("renderer", &RendererForScripts));
            host.Insert(globals);
        });
    }

    void TearDown() override
    {
        // The scripts' clips go before the renderer and the textures.
        Collect();
        Renderer() = nullptr;
        m_Renderer.reset();
        qv::core::CTextureManager::Instance().DeleteAllGLTextures();
    }

    /// The frame drawn by `draw` (a Lua chunk using renderer()) on black, read back.
    std::vector<uint32_t> DrawFrame(const std::string& draw)
    {
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(m_Renderer->BeginScene());
        m_Renderer->Clear(qv::graphics::Color(0, 0, 0));
        EXPECT_TRUE(Run(draw));
        EXPECT_TRUE(m_Renderer->CaptureScreen(px, w, h,
                                              qv::misc::Rect<int>(0, 0, qv::graphics::test::CSdlTestHost::kWidth,
                                                                  qv::graphics::test::CSdlTestHost::kHeight)));
        m_Renderer->EndScene();
        return px;
    }

    animtest::ClipFolder m_Folder;
    std::unique_ptr<qv::graphics::CRenderer> m_Renderer;
};

} // namespace animbind
