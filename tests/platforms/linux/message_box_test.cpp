// The platform's message box where SDL cannot show one, through a real SDL
// call: as on a machine without the program SDL shows its boxes with (no
// zenity on the search path), aimed at an X display nobody serves and kept
// off any Wayland session, so it fails at once and can never wait for a player.
#include <SDL.h>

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
    // The environment is put back after the test.
    qvtest::TempFolder noPrograms;
    ::setenv("PATH", noPrograms.Path().c_str(), 1);
    ::setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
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
        EXPECT_EQ(qvtest::OpenDescriptors(), open) << "the failed launch of SDL's box program leaves no pipe behind";
        for (int i = 2; i <= 5; ++i)
            msg::ShowA("Lua Error", ("report " + std::to_string(i)).c_str());
        EXPECT_EQ(qvtest::OpenDescriptors(), open) << "later reports leave no descriptors behind";
        err = testing::internal::GetCapturedStderr();
    }
    qv::diag::CLog::Instance().SetObserver(nullptr);
    msg::ResetSwitches();

    ASSERT_EQ(reasons.size(), 1u) << "SDL's reason, logged once\n" << err;
    EXPECT_GT(reasons[0].size(), std::string("a message box cannot be shown ()").size()) << reasons[0];
    EXPECT_EQ(logged, 5u);
    for (int i = 1; i <= 5; ++i)
        EXPECT_NE(err.find("Lua Error: report " + std::to_string(i) + "\n"), std::string::npos) << i << "\n" << err;
}
