// The frame a window manager puts round the game's window: read from the X
// server side by side as the window manager states it, and the place that
// centres a window with its frame in the desktop's work area, across and
// down. The frames here are lopsided (3 left, 7 right, 20 on top, 5 below)
// so that a side taken for another shows.
// Google Test first: Xlib's macros (None, Bool) would change its names.
#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

#include "linux/WindowFrame.h"
#include "support/XvfbServer.h"

namespace window_frame_test {

using qv::core::FrameExtents;

FrameExtents Lopsided()
{
    FrameExtents f;
    f.Left = 3;
    f.Right = 7;
    f.Top = 20;
    f.Bottom = 5;
    return f;
}

std::string Sides(const FrameExtents& f)
{
    return std::to_string(f.Left) + " " + std::to_string(f.Right) + " " + std::to_string(f.Top) + " " +
           std::to_string(f.Bottom);
}

TEST(WindowFrame, AWindowIsCentredWithItsFrameAcrossAndDownInTheWorkArea)
{
    struct Case
    {
        const char* What;
        SDL_Rect Work;
        FrameExtents Frame;
        int Width, Height;
        SDL_Point Expected; ///< the frame's top left corner
    } cases[] = {
        {"800x600 on 1920x1080, no frame", {0, 0, 1920, 1080}, FrameExtents(), 800, 600, {560, 240}},
        {"800x600 on 1920x1080, framed", {0, 0, 1920, 1080}, Lopsided(), 800, 600, {555, 227}},
        {"a work area right of a dock and below a panel", {64, 30, 1856, 1050}, Lopsided(), 1024, 768, {475, 158}},
        {"as tall as the work area with its frame", {0, 30, 1366, 738}, Lopsided(), 1000, 713, {178, 30}},
        {"as wide as the work area with its frame", {0, 30, 1366, 738}, Lopsided(), 1356, 600, {0, 86}},
        {"a frame larger than the work area: its corner", {64, 30, 1302, 738}, Lopsided(), 1366, 768, {64, 30}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        const SDL_Point p = qv::core::CentredFrame(c.Work, c.Frame, c.Width, c.Height);
        EXPECT_EQ(p.x, c.Expected.x) << "across";
        EXPECT_EQ(p.y, c.Expected.y) << "down";
    }
}

TEST(WindowFrame, AWindowIsInsideTheWorkAreaOnlyWithEverySideOfItsFrame)
{
    // A 1000 x 700 window whose lopsided frame touches every edge of the
    // work area (64, 30, 1010 x 725) when the window is at 67, 50.
    const SDL_Rect work{64, 30, 1010, 725};
    struct Case
    {
        const char* What;
        int X, Y;
        bool Inside;
    } cases[] = {
        {"every side of the frame on the work area's edge", 67, 50, true},
        {"the left side one pixel out", 66, 50, false},
        {"the right side one pixel out", 68, 50, false},
        {"the top one pixel out", 67, 49, false},
        {"the bottom one pixel out", 67, 51, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(qv::core::FrameInside(work, Lopsided(), c.X, c.Y, 1000, 700), c.Inside);
    }
}

// Another client (as a window manager does) states the frame on a window;
// the game's connection reads each side where it is.
TEST(WindowFrame, TheFrameAnotherClientStatesIsReadSideBySide)
{
    if (!qvtest::CXvfbServer::IsInstalled())
        GTEST_SKIP() << "Xvfb is not installed (tools/setup-deps.sh installs it)";
    qvtest::CXvfbServer server;
    ASSERT_TRUE(server.Start(640, 480)) << server.Why();
    Display* game = XOpenDisplay(server.Display().c_str());
    Display* manager = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(game, nullptr);
    ASSERT_NE(manager, nullptr);
    const Window window = XCreateSimpleWindow(game, DefaultRootWindow(game), 0, 0, 200, 100, 0, 0, 0);
    XSync(game, False);

    FrameExtents read;
    EXPECT_FALSE(qv::core::ReadFrameExtents(game, window, &read)) << "a frame nobody stated: " << Sides(read);

    const long frame[4] = {3, 7, 20, 5}; // left, right, top, bottom
    XChangeProperty(manager, window, XInternAtom(manager, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(frame), 4);
    XSync(manager, False);
    ASSERT_TRUE(qv::core::ReadFrameExtents(game, window, &read));
    EXPECT_EQ(Sides(read), "3 7 20 5") << "left, right, top, bottom";

    XDestroyWindow(game, window);
    XCloseDisplay(manager);
    XCloseDisplay(game);
}

} // namespace window_frame_test
