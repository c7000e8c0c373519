// A demo window (the test root) with one control of each kind, drawn for real
// (offscreen GL context, Mesa llvmpipe) from generated textures, in its normal
// state and with the pointer over the button, compared with a small golden
// picture (both frames stacked). Set QV_UPDATE_GOLDEN=1 to rewrite it after a
// deliberate change.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "support/GoldenPng.h"
#include "support/TempFolder.h"
#include "qv/graphics/GLContext.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/TextureManager.h"
#include "qv/graphics/opengl/OpenGL.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"
#include "qv/gui/ButtonWidget.h"
#include "qv/gui/ClipWidget.h"
#include "qv/gui/ProgressBarWidget.h"
#include "qv/gui/RadioGroupWidget.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/anim/ClipsLoader.h"

using namespace qv::gui;
using namespace qv::gui::test;
using qv::graphics::Color;
using qv::graphics::test::CSdlTestHost;

namespace {

using qv::graphics::test::H;
using qv::graphics::test::W;

const char kDemo[] = R"(<w>
    <image_widget id="image" abs_pos="true" x="0" y="0" image="box"/>
    <image_box_widget id="imagebox" abs_pos="true" x="10" y="0" width="12" height="8" frame_image="graybox"/>
    <button_widget id="button" abs_pos="true" x="24" y="0" button_template="b"/>
    <checkbox_widget id="checkbox" abs_pos="true" x="38" y="0" checkbox_template="c" checked="true"/>
    <radio_group_widget id="radio" abs_pos="true" x="48" y="0" checkbox_template="c">
        <buttons><i caption=""/><i caption=""/></buttons>
    </radio_group_widget>
    <slider_widget id="slider" abs_pos="true" x="0" y="14" slider_template="s" value="0.5"/>
    <clip_widget id="clip" abs_pos="true" x="30" y="14" clip="spot"/>
    <progress_bar_widget id="progress" abs_pos="true" x="0" y="28" frame="frame" progress="progress"/>
    <scroll_widget id="scroll" abs_pos="true" x="54" y="18" height="28" scroll_template="v"
                   max_value="4" page_size="2" value="1"/>
</w>
<templates>
    <button_template id="b" image="strip"/>
    <checkbox_template id="c" box_image="box" check_image="check"/>
    <slider_template id="s" slider_image="track" thumb_image="thumb"/>
    <scroll_template id="v" vertical="true" thumb_image="sthumb" top_image="arrow" bottom_image="arrow"
                     back_image="trough"/>
</templates>)";

const char kClips[] = R"(<?xml version="1.0"?><Clips>
<Clip id="spot" x="0" y="0" w="8" h="8">
  <image id="a" i_id="check" vis="true" p="4 4" py="-3 -3 3 -3 3 3 -3 3" c="-1"/>
</Clip></Clips>)";

std::vector<uint32_t> Capture(qv::graphics::CRenderer& renderer, CTestRoot& root)
{
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(renderer.BeginScene());
    renderer.Clear(Color(255, 24, 24, 24));
    root.Draw(&renderer);
    EXPECT_TRUE(renderer.CaptureScreen(px, w, h, qv::misc::Rect<int>(0, 0, W, H)));
    renderer.EndScene();
    return px;
}

} // namespace

TEST(ControlsGolden, DemoWindowNormalAndWithPointerOverTheButton)
{
    QV_REQUIRE_GL();
    CSdlTestHost::Get()->MakeContextCurrent();
    qv::graphics::opengl::COpenGL::Get().ResetCache();
    const std::string& folder = ControlTextures();
    qvtest::ScopedWorkingDirectory cwd(folder);
    qv::misc::CGamePack::Reopen(nullptr);
    {
        std::ofstream(folder + "/properties/clips.xml") << kClips;
    }
    ASSERT_TRUE(qv::misc::anim::CClipsLoader::Instance().Load());

    qv::graphics::CRenderer renderer(std::make_unique<qv::graphics::opengl::COpenGLRenderDevice>());
    renderer.SetSourceResolution(W, H);
    ASSERT_TRUE(renderer.InitWindow(false, true, W, H));

    auto root = BuildRoot(kDemo);
    ASSERT_TRUE(Find<CButtonWidget>(*root, "button"));
    ASSERT_TRUE(Find<CClipWidget>(*root, "clip"));
    Find<CRadioButtonGroupWidget>(*root, "radio")->Check(1);
    Find<CProgressBarWidget>(*root, "progress")->SetValue(0.5f);
    // Rest the fades: nothing moves between the two captures but the pointer.
    for (int i = 0; i < 2; ++i)
        root->Update();
    std::vector<uint32_t> frames = Capture(renderer, *root);

    Move(*root, 30, 4);
    root->Update();
    ASSERT_EQ(Find<CButtonWidget>(*root, "button")->GetButtonState(), CButtonWidget::StateOver);
    const std::vector<uint32_t> over = Capture(renderer, *root);
    frames.insert(frames.end(), over.begin(), over.end());
    root.reset();
    qv::core::CTextureManager::Instance().DeleteAllGLTextures();

    // Rasterisers may differ by a rounding step on edges.
    QV_EXPECT_GOLDEN("controls.png", frames, W, H * 2, 6, 6);
    // The pointer changed the button's picture (the over picture is blue) and,
    // seen outside them, made the scroll bar's own buttons leave the over
    // pictures they show from construction; nothing else changed.
    int inButton = 0, elsewhere = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            const size_t i = size_t(y) * W + x;
            if (frames[i] == frames[i + size_t(W) * H])
                continue;
            if (x >= 24 && x < 36 && y < 8)
                ++inButton;
            else if (!(x >= 54 && y >= 18))
                ++elsewhere;
        }
    EXPECT_GT(inButton, 0);
    EXPECT_EQ(elsewhere, 0);
}
