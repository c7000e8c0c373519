// The application's render host lists the display modes before the platform
// opens its window. SDL's video, brought up for that query, stays up while the
// host lives (the window comes right after; taking video down and up again in
// between cost a second connection to the display) and is released with the
// host, once, however often the modes were asked for.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "linux/LinuxRenderHost.h"

using qv::core::CLinuxRenderHost;
using qv::graphics::DisplayMode;

TEST(LinuxRenderHost, ModeQueryKeepsVideoUpUntilTheHostGoes)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        GTEST_SKIP() << "an earlier test in this process left video up";
    {
        CLinuxRenderHost host;
        std::vector<DisplayMode> modes;
        host.GetDisplayModes(modes);
        for (const DisplayMode& m : modes)
            EXPECT_TRUE(m.Width > 0 && m.Height > 0);
        EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);

        // The platform's own start and stop of video leave the host's up.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);

        // A second query takes no second reference.
        std::vector<DisplayMode> again;
        host.GetDisplayModes(again);
        EXPECT_EQ(again.size(), modes.size());
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the host's reference is released once, with the host";

    // A host that never asked releases nothing.
    {
        CLinuxRenderHost host;
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}
