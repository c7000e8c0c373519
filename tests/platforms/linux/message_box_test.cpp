// The platform's message box where SDL cannot show one, through real SDL
// calls, aimed at an X display nobody serves and kept off any Wayland
// session, so it fails at once and can never wait for a player: as on a
// machine without the program SDL shows its boxes with (no zenity on the
// search path), and with that program there, which cannot open the display
// either and would end as a box the player closed.
#include <SDL.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "linux/StandaloneApplication.h"
#include "qv/diag/Log.h"
#include "qv/diag/Message.h"
#include "support/Descriptors.h"
#include "support/TempFolder.h"
#include "support/XDisplays.h"
#include "support/XvfbServer.h"

namespace {

namespace msg = qv::diag::message;

} // namespace

TEST(PlatformMessageBox, ABoxSdlCannotShowIsTriedOnceAndLeavesNoDescriptorsBehind)
{
    // The platform asks SDL only where a display could answer the box; with
    // the offscreen driver running it would not ask at all.
    if (SDL_WasInit(SDL_INIT_VIDEO))
        GTEST_SKIP() << "SDL video runs in this process (run the suite alone)";
    const int display = qvtest::FreeXDisplay(4100);
    ASSERT_GE(display, 0) << "no free X display number";

    struct Case
    {
        const char* Name;
        bool BoxProgram;    ///< zenity stays on the search path
        const char* Driver; ///< SDL_VIDEODRIVER; null: unset
    };
    const Case cases[] = {
        {"no box program, no driver asked for", false, nullptr},
        {"the box program, no driver asked for", true, nullptr},
        {"the box program, the X11 driver asked for", true, "x11"},
    };
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // The environment is put back after the test.
        qvtest::TempFolder noPrograms;
        ::setenv("PATH", c.BoxProgram ? path.c_str() : noPrograms.Path().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", noPrograms.Path().c_str(), 1);
        ::setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        if (c.Driver)
            ::setenv("SDL_VIDEODRIVER", c.Driver, 1);
        else
            ::unsetenv("SDL_VIDEODRIVER");

        std::vector<std::string> reasons;
        size_t logged = 0;
        qv::diag::CLog::Instance().SetObserver([&](const char* channel, int level, const std::string& text) {
            if (std::string(channel) != "message")
                return;
            if (level == qv::diag::LogError && text.rfind("a message box cannot be shown (", 0) == 0)
                reasons.push_back(text);
            logged += text.rfind("caption: Lua Error\nmessage: report ", 0) == 0;
        });
        std::string err;
        {
            qv::core::CStandaloneApplicationLinux platform; // installs SDL's box
            // The GL driver's libraries load on a thread of their own, opening
            // and closing files: counted beside it, descriptors would come and go.
            platform.WaitForDriverPreload();
            msg::SupressBoxes(false);
            testing::internal::CaptureStderr();
            const size_t open = qvtest::OpenDescriptors();
            msg::ShowA("Lua Error", "report 1");
            EXPECT_EQ(qvtest::OpenDescriptors(), open) << "the failed box leaves no pipe behind";
            for (int i = 2; i <= 5; ++i)
                msg::ShowA("Lua Error", ("report " + std::to_string(i)).c_str());
            EXPECT_EQ(qvtest::OpenDescriptors(), open) << "later reports leave no descriptors behind";
            err = testing::internal::GetCapturedStderr();
        }
        qv::diag::CLog::Instance().SetObserver(nullptr);
        msg::ResetSwitches();

        EXPECT_EQ(reasons.size(), 1u) << "the reason, logged once\n" << err;
        if (!reasons.empty())
        {
            EXPECT_GT(reasons[0].size(), std::string("a message box cannot be shown ()").size()) << reasons[0];
        }
        EXPECT_EQ(logged, 5u);
        for (int i = 1; i <= 5; ++i)
            EXPECT_NE(err.find("Lua Error: report " + std::to_string(i) + "\n"), std::string::npos) << i << "\n" << err;
    }
}

TEST(PlatformMessageBox, ABoxWhereADisplayAnswersGoesToSdlsBoxProgram)
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        GTEST_SKIP() << "SDL video runs in this process (run the suite alone)";
    qvtest::CXvfbServer server;
    if (!server.Start())
    {
        if (server.Why() == std::string("Xvfb is not installed"))
            GTEST_SKIP() << "Xvfb is not installed (tools/setup-deps.sh installs it)";
        FAIL() << server.Why();
    }
    // A stand-in for SDL's box program that notes its call and answers at once
    // as for a box closed without a button. The environment is put back
    // after the test.
    qvtest::TempFolder programs;
    const std::string called = programs / "called";
    const std::string zenity = programs.Write("zenity", "#!/bin/sh\necho \"$@\" > '" + called + "'\n");
    ASSERT_EQ(::chmod(zenity.c_str(), 0755), 0);
    ::setenv("PATH", programs.Path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", programs.Path().c_str(), 1);
    ::setenv("DISPLAY", server.Display().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");

    msg::BoxResult result;
    {
        qv::core::CStandaloneApplicationLinux platform; // installs SDL's box; no window
        platform.WaitForDriverPreload();
        result = msg::ShowBox("Caption", "shown where a display answers", {"OK"});
        EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO)) << "the video started for the box is stopped again";
    }
    msg::ResetSwitches();
    EXPECT_TRUE(result.Shown) << result.Error;
    EXPECT_NE(qvtest::TempFolder::Read(called).find("shown where a display answers"), std::string::npos);
}
