#pragma once
// The real game's window as a player's X server has it, seen and handled from
// a connection of the test's own: an Xvfb server with a window manager when
// asked (openbox), the window's place and size, its pixels as the server
// holds them (XGetImage), clicks through the server (XTest) at a point of
// the game's 1024 x 768 virtual screen mapped onto the window as a player
// sees it, and the window resized from outside (by the window manager's
// maximise where there is one, otherwise by a configure request).
//
// Xlib's names (None, Bool, Status ...) clash with the game's: include this
// header last.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/XvfbServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace gametest {

/// A window's place on the screen and its size, in pixels.
struct XRect
{
    int X = 0, Y = 0, Width = 0, Height = 0;
    bool Contains(int x, int y) const { return x >= X && x < X + Width && y >= Y && y < Y + Height; }
    std::string Text() const
    {
        return std::to_string(Width) + "x" + std::to_string(Height) + " at " + std::to_string(X) + "," +
               std::to_string(Y);
    }
};

/// The place of the game's 1024 x 768 virtual screen in a window of that
/// size, as a player sees it: scaled with its aspect kept, centred, the rest
/// black bars. Worked out here from the window's size alone.
struct ShownScreen
{
    double X = 0, Y = 0, Scale = 1;

    static ShownScreen In(int width, int height)
    {
        ShownScreen s;
        const double w = width, h = height, aspect = 1024.0 / 768.0;
        if (w / h > aspect)
        {
            s.Scale = h / 768.0;
            s.X = (w - std::trunc(h * aspect)) / 2.0;
        }
        else
        {
            s.Scale = w / 1024.0;
            s.Y = (h - std::trunc(w / aspect)) / 2.0;
        }
        return s;
    }
};

class XScreen
{
public:
    XScreen() = default;
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;
    ~XScreen()
    {
        if (m_Display)
            XCloseDisplay(m_Display);
        StopWindowManager();
    }

    /// Starts Xvfb with one screen of `width` x `height`, and openbox on it
    /// when `windowManager`; DISPLAY then names it. False, with Why().
    bool Start(int width, int height, bool windowManager)
    {
        if (!m_Server.Start(width, height))
            return Fail(m_Server.Why());
        setenv("DISPLAY", m_Server.Display().c_str(), 1);
        m_Display = XOpenDisplay(m_Server.Display().c_str());
        if (!m_Display)
            return Fail("cannot open the display " + m_Server.Display());
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(m_Display, &event, &error, &major, &minor))
            return Fail("the X server has no XTEST");
        return !windowManager || StartWindowManager();
    }

    Display* Connection() const { return m_Display; }
    const std::string& Why() const { return m_Why; }
    int ScreenWidth() const { return DisplayWidth(m_Display, DefaultScreen(m_Display)); }
    int ScreenHeight() const { return DisplayHeight(m_Display, DefaultScreen(m_Display)); }

    /// Whether openbox is on the search path.
    static bool HasWindowManager() { return std::system("command -v openbox >/dev/null 2>&1") == 0; }

    /// The window's size and its place on the screen (its top left corner in
    /// root coordinates); all zero when the server does not know it.
    XRect Geometry(Window window) const
    {
        XRect r;
        XWindowAttributes a;
        if (!XGetWindowAttributes(m_Display, window, &a))
            return r;
        Window child = 0;
        XTranslateCoordinates(m_Display, window, DefaultRootWindow(m_Display), 0, 0, &r.X, &r.Y, &child);
        r.Width = a.width;
        r.Height = a.height;
        return r;
    }

    /// The window's pixels as the server holds them (0xRRGGBB, top row
    /// first); empty when the window is not wholly on the screen, where the
    /// server would refuse the request.
    std::vector<uint32_t> Pixels(Window window) const
    {
        std::vector<uint32_t> px;
        const XRect r = Geometry(window);
        if (r.Width <= 0 || r.Height <= 0 || r.X < 0 || r.Y < 0 || r.X + r.Width > ScreenWidth() ||
            r.Y + r.Height > ScreenHeight())
            return px;
        XImage* image = XGetImage(m_Display, window, 0, 0, static_cast<unsigned>(r.Width),
                                  static_cast<unsigned>(r.Height), AllPlanes, ZPixmap);
        if (!image)
            return px;
        px.reserve(size_t(r.Width) * size_t(r.Height));
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                px.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFFu));
        XDestroyImage(image);
        return px;
    }

    /// A left click through the server at the point of the virtual screen,
    /// placed in the window as a player sees it (ShownScreen).
    void Click(Window window, double virtualX, double virtualY) const
    {
        const XRect r = Geometry(window);
        const ShownScreen s = ShownScreen::In(r.Width, r.Height);
        const int x = r.X + static_cast<int>(std::lround(s.X + virtualX * s.Scale));
        const int y = r.Y + static_cast<int>(std::lround(s.Y + virtualY * s.Scale));
        XTestFakeMotionEvent(m_Display, DefaultScreen(m_Display), x, y, CurrentTime);
        ClickHere();
    }

    /// A left click through the server where the pointer is; the server has
    /// sent its press and release when this returns.
    void ClickHere() const
    {
        XTestFakeButtonEvent(m_Display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_Display, 1, False, CurrentTime);
        XSync(m_Display, False);
    }

    /// The pointer put at a place of the screen (root coordinates) through
    /// the server, as a jump of the mouse; the server has moved it when this
    /// returns.
    void MovePointer(int x, int y) const
    {
        XTestFakeMotionEvent(m_Display, DefaultScreen(m_Display), x, y, CurrentTime);
        XSync(m_Display, False);
    }

    /// The pointer moved through the server as a mouse moves it: by `dx`,
    /// `dy` from wherever it is (also from where a program last put it).
    void MovePointerBy(int dx, int dy) const
    {
        XTestFakeRelativeMotionEvent(m_Display, dx, dy, CurrentTime);
        XSync(m_Display, False);
    }

    /// Where the pointer is on the screen (root coordinates).
    void PointerAt(int* x, int* y) const
    {
        Window root = 0, child = 0;
        int wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(m_Display, DefaultRootWindow(m_Display), &root, &child, x, y, &wx, &wy, &mask);
    }

    /// Whether the pointer is over `window`: the window is on the path of
    /// windows the server finds under the pointer, from the root down
    /// (through a window manager's frame).
    bool PointerOver(Window window) const
    {
        Window at = DefaultRootWindow(m_Display);
        for (int depth = 0; at && depth < 16; ++depth)
        {
            if (at == window)
                return true;
            Window root = 0, child = 0;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned mask = 0;
            if (!XQueryPointer(m_Display, at, &root, &child, &rx, &ry, &wx, &wy, &mask))
                return false;
            at = child;
        }
        return false;
    }

    /// The window given that place and size from outside, as another program
    /// (or a window manager without the maximise state) would.
    void MoveResize(Window window, int x, int y, int width, int height) const
    {
        XMoveResizeWindow(m_Display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(m_Display, False);
    }

    /// Asks the window manager to maximise the window (or to take the
    /// maximise back), as its title bar's button does.
    void Maximise(Window window, bool maximise) const
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(m_Display, "_NET_WM_STATE", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = maximise ? 1 : 0; // add or remove
        e.xclient.data.l[1] = static_cast<long>(XInternAtom(m_Display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
        e.xclient.data.l[2] = static_cast<long>(XInternAtom(m_Display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
        e.xclient.data.l[3] = 1; // from an application
        XSendEvent(m_Display, DefaultRootWindow(m_Display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &e);
        XSync(m_Display, False);
    }

    /// Gives the window the keyboard focus (without a window manager nobody
    /// else does, and the game pauses when it loses the focus).
    void Focus(Window window) const
    {
        XSetInputFocus(m_Display, window, RevertToParent, CurrentTime);
        XSync(m_Display, False);
    }

private:
    bool Fail(const std::string& why)
    {
        m_Why = why;
        return false;
    }

    /// Whether `window` holds the property `name` (of `type`, or any).
    bool HasProperty(Window window, const char* name, Atom type = AnyPropertyType) const
    {
        const Atom property = XInternAtom(m_Display, name, False);
        Atom got = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool held = XGetWindowProperty(m_Display, window, property, 0, 1, False, type, &got, &format, &count,
                                             &after, &data) == Success &&
                          got != None && count > 0;
        if (data)
            XFree(data);
        return held;
    }

    /// A window manager manages the screen once it names its check window on
    /// the root (_NET_SUPPORTING_WM_CHECK).
    bool WindowManagerRuns() const
    {
        return HasProperty(DefaultRootWindow(m_Display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    }

    /// A window manager has taken the window on once it gives it WM_STATE.
    bool Managed(Window window) const { return HasProperty(window, "WM_STATE"); }

    bool StartWindowManager()
    {
        m_WindowManager = fork();
        if (m_WindowManager < 0)
            return Fail("no fork for the window manager");
        if (m_WindowManager == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Waited for while it comes up: a hang guard as long as a busy
        // machine may take, not a measure.
        typedef std::chrono::steady_clock Clock;
        const Clock::time_point began = Clock::now();
        const auto waited = [began] {
            return " after " +
                   std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count()) +
                   " ms";
        };
        // openbox names its check window before it takes map requests: one
        // sent at its start may never be answered, and a window mapped then
        // stays unmapped. A window of the test's own mapped until openbox
        // manages it tells when it takes them.
        Window probe = 0;
        Clock::time_point mapped;
        while (Clock::now() - began < std::chrono::minutes(2))
        {
            if (!probe && WindowManagerRuns())
            {
                probe = XCreateSimpleWindow(m_Display, DefaultRootWindow(m_Display), 0, 0, 16, 16, 0, 0, 0);
                XMapWindow(m_Display, probe);
                XSync(m_Display, False);
                mapped = Clock::now();
            }
            if (probe && Managed(probe))
            {
                XDestroyWindow(m_Display, probe);
                XSync(m_Display, False);
                return true;
            }
            if (probe && Clock::now() - mapped > std::chrono::seconds(1))
            {
                // Asked again: the map request before was not answered.
                XUnmapWindow(m_Display, probe);
                XMapWindow(m_Display, probe);
                XSync(m_Display, False);
                mapped = Clock::now();
            }
            int status = 0;
            if (waitpid(m_WindowManager, &status, WNOHANG) == m_WindowManager)
            {
                m_WindowManager = -1;
                return Fail("openbox ended at its start" + waited());
            }
            usleep(50 * 1000);
        }
        return Fail(std::string(probe ? "openbox did not take a window on" : "openbox did not come up") + waited() +
                    " (the limit 120000 ms)");
    }

    void StopWindowManager()
    {
        if (m_WindowManager <= 0)
            return;
        kill(m_WindowManager, SIGTERM);
        waitpid(m_WindowManager, nullptr, 0);
        m_WindowManager = -1;
    }

    qvtest::CXvfbServer m_Server;
    Display* m_Display = nullptr;
    pid_t m_WindowManager = -1;
    std::string m_Why;
};

} // namespace gametest
