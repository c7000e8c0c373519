// The display modes through the engine's Lua API: the script
// tests/qv/graphics/scripts/resolutions.lua, one test function each, against
// a renderer whose modes come from the platform's drawing host on SDL's
// offscreen display.
#include "RenderHostScope.h"
#include "linux/LinuxRenderHost.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"
#include "qv/lua/BindingFixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <memory>
#include <string>

using namespace qv::graphics;

namespace {

CRenderer* g_ResolutionRenderer = nullptr;

CRenderer* ResolutionRenderer() { return g_ResolutionRenderer; }
int ModeCount() { return static_cast<int>(g_ResolutionRenderer->GetAvailableResolutions().size()); }
/// Width (`height` false) or height of the renderer's mode i, from 0; -1 for none.
int ModeSize(int i, bool height)
{
    const std::list<Resolution> modes = g_ResolutionRenderer->GetAvailableResolutions();
    if (i < 0 || i >= static_cast<int>(modes.size()))
        return -1;
    const Resolution& r = *std::next(modes.begin(), i);
    return height ? r.Height : r.Width;
}
/// Whether SDL lists the size among the main display's modes or as its desktop mode.
bool DisplayHas(int width, int height)
{
    SDL_DisplayMode m;
    for (int i = 0, n = SDL_GetNumDisplayModes(0); i < n; ++i)
        if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w == width && m.h == height)
            return true;
    return SDL_GetDesktopDisplayMode(0, &m) == 0 && m.w == width && m.h == height;
}

class ResolutionScript : public qvtest::BindingTest, public ::testing::WithParamInterface<const char*>
{
protected:
    ResolutionScript() : m_Scope(&m_Host)
    {
        m_Renderer = std::make_unique<CRenderer>(std::make_unique<opengl::COpenGLRenderDevice>());
        m_Renderer->EnumerateResolutions();
        g_ResolutionRenderer = m_Renderer.get();
        Declare([](qvbind::CHost& host) {
            using namespace qvbind;
            i::Namespace* g = NewNamespace("");
            AddFunction(g, Function("renderer", &ResolutionRenderer));
            AddFunction(g, Function("mode_count", &ModeCount));
            AddFunction(g, Function("mode_size", &ModeSize));
            AddFunction(g, Function("display_has", &DisplayHas));
            host.Insert(g);
        });
    }
    ~ResolutionScript() override { g_ResolutionRenderer = nullptr; }

    qv::core::CLinuxRenderHost m_Host;
    test::CScopedRenderHost m_Scope;
    std::unique_ptr<CRenderer> m_Renderer;
};

} // namespace

TEST_P(ResolutionScript, Passes)
{
    ASSERT_TRUE(RunScript("tests/qv/graphics/scripts/resolutions.lua"));
    EXPECT_TRUE(Run(std::string(GetParam()) + "() test.collect()"));
}

INSTANTIATE_TEST_SUITE_P(Lua, ResolutionScript,
                         ::testing::Values("test_paths", "test_modes_of_the_display", "test_constructors",
                                           "test_member_conversions", "test_elements_are_views", "test_walks_and_edits",
                                           "test_resize_table", "test_equal_modes", "test_ranges",
                                           "test_misuse_is_a_script_error", "test_a_number_is_no_list"));
