// The platform's message box through real SDL calls, kept off any Wayland
// session. Where SDL cannot show one, aimed at an X display nobody serves, so
// it fails at once and can never wait for a player: as on a machine without
// the program SDL shows its boxes with (no zenity on the search path), and
// with that program there, which cannot open the display either and would
// end as a box the player closed. Where a display answers, on an X server of
// the test's own, the box shown either way SDL shows it, and answered.
#include <SDL.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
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

namespace {

/// Answers a box SDL draws itself on an X server, as a player would: on a
/// connection of its own it waits for a window titled `title` to be mapped on
/// the server, then presses Return in it (the key of the box's first button).
/// Runs on a thread of its own until it has answered or is stopped.
class CBoxAnswerer
{
public:
    CBoxAnswerer(const std::string& display, std::string title) : m_Title(std::move(title))
    {
        m_Display = XOpenDisplay(display.c_str());
        if (!m_Display)
            return;
        // Told of every window mapped from here on, before the box can be.
        XSelectInput(m_Display, DefaultRootWindow(m_Display), SubstructureNotifyMask);
        XSync(m_Display, False);
        m_Thread = std::thread([this] { Run(); });
    }
    ~CBoxAnswerer()
    {
        Stop();
        if (m_Display)
            XCloseDisplay(m_Display);
    }
    CBoxAnswerer(const CBoxAnswerer&) = delete;
    CBoxAnswerer& operator=(const CBoxAnswerer&) = delete;

    bool Valid() const { return m_Display != nullptr; }
    void Stop()
    {
        m_Stop = true;
        if (m_Thread.joinable())
            m_Thread.join();
    }
    /// Whether a box was found and answered.
    bool Answered() const { return m_Answered; }

private:
    void Run()
    {
        while (!m_Stop && !m_Answered)
        {
            while (!m_Answered && XPending(m_Display) > 0)
            {
                XEvent event;
                XNextEvent(m_Display, &event);
                if (event.type == MapNotify && Titled(event.xmap.window))
                    Press(event.xmap.window);
            }
            // Woken by the server's next event; between them, the stop is
            // looked at.
            pollfd events{ConnectionNumber(m_Display), POLLIN, 0};
            poll(&events, 1, 50);
        }
    }
    bool Titled(Window window) const
    {
        XTextProperty name{};
        bool titled = false;
        for (const Atom property : {XA_WM_NAME, XInternAtom(m_Display, "_NET_WM_NAME", False)})
            if (!titled && XGetTextProperty(m_Display, window, &name, property) && name.value)
            {
                titled = std::string(reinterpret_cast<const char*>(name.value), name.nitems) == m_Title;
                XFree(name.value);
            }
        return titled;
    }
    void Press(Window window)
    {
        XKeyEvent key{};
        key.display = m_Display;
        key.window = window;
        key.root = DefaultRootWindow(m_Display);
        key.time = CurrentTime;
        key.same_screen = True;
        key.keycode = XKeysymToKeycode(m_Display, XK_Return);
        for (const int type : {KeyPress, KeyRelease})
        {
            key.type = type;
            XEvent event{};
            event.xkey = key;
            XSendEvent(m_Display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
        }
        XFlush(m_Display);
        m_Answered = true;
    }

    ::Display* m_Display = nullptr;
    std::string m_Title;
    std::thread m_Thread;
    std::atomic<bool> m_Stop{false}, m_Answered{false};
};

} // namespace

// A box where a display answers, on an X server of the test's own, shown
// either way SDL shows one, and answered: where the server has no font SDL's
// own box can draw with (only its built-in ones), SDL has its box program
// show it (a stand-in that notes its call and answers at once as for a box
// closed without a button); where it has (scalable fonts, as a desktop has
// in the Type1 folder), SDL draws its box itself on the server, where the
// test finds it by its title and presses its button; with the font folders
// the machine gives the server, whichever of the two the machine's fonts
// lead to. No box waits for a player nobody is.
TEST(PlatformMessageBox, ABoxWhereADisplayAnswersIsShownBySdlOrItsBoxProgramAndAnswered)
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        GTEST_SKIP() << "SDL video runs in this process (run the suite alone)";
    if (!qvtest::CXvfbServer::IsInstalled())
        GTEST_SKIP() << "Xvfb is not installed (tools/setup-deps.sh installs it)";
    const std::string type1 = "/usr/share/fonts/X11/Type1";
    enum class Shown
    {
        ByProgram, ///< SDL's box program shows the box
        BySdl,     ///< SDL draws the box on the server
        Either,
    };
    const struct
    {
        const char* Name;
        std::string FontPath; ///< the server's ("": as Xvfb is built)
        Shown Way;
    } cases[] = {
        {"only the server's built-in fonts", "built-ins", Shown::ByProgram},
        {"scalable fonts", "built-ins," + type1, Shown::BySdl},
        {"the machine's font folders", "", Shown::Either},
    };
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        ::setenv("PATH", path.c_str(), 1); // where Xvfb is
        if (c.Way == Shown::BySdl && ::access((type1 + "/fonts.dir").c_str(), R_OK) != 0)
        {
            std::printf("no fonts in %s (fonts-urw-base35 puts them there): SDL's own box is not tried\n",
                        type1.c_str());
            continue;
        }
        qvtest::CXvfbServer server;
        server.FontPath = c.FontPath;
        ASSERT_TRUE(server.Start()) << server.Why();
        // The stand-in for SDL's box program. The environment is put back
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

        CBoxAnswerer answerer(server.Display(), "Caption");
        ASSERT_TRUE(answerer.Valid()) << "no connection to " << server.Display();
        msg::BoxResult result;
        {
            qv::core::CStandaloneApplicationLinux platform; // installs SDL's box; no window
            platform.WaitForDriverPreload();
            result = msg::ShowBox("Caption", "shown where a display answers", {"OK"});
            EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO)) << "the video started for the box is stopped again";
        }
        answerer.Stop();
        msg::ResetSwitches();
        EXPECT_TRUE(result.Shown) << result.Error;
        const bool bySdl = answerer.Answered();
        const std::string program = qvtest::TempFolder::Read(called);
        EXPECT_EQ(program.find("shown where a display answers") != std::string::npos, !bySdl)
            << "the box program called with: " << program;
        if (c.Way != Shown::Either)
        {
            EXPECT_EQ(bySdl, c.Way == Shown::BySdl) << "the box drawn by SDL on the server";
        }
        if (bySdl)
        {
            EXPECT_EQ(result.Pressed, 0) << "the button pressed";
        }
        std::printf("%s: the box %s\n", c.Name, bySdl ? "drawn by SDL, its button pressed" : "shown by the box program");
    }
}
