#pragma once
// Running a program on a private Xvfb server and watching its window, for the
// benchmarks that measure whole programs (start-up, the whole game):
// the server, the launch with its clock (exec to window mapped, exec to the
// first frame that is not all black, seen through X Damage and the pixels
// read back) and the stop.
#include "LoadAverage.h"
#include "support/XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

/// The folder of the running benchmark program.
inline std::string ExeFolder()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return ".";
    buf[n] = 0;
    std::string s = buf;
    return s.substr(0, s.rfind('/'));
}

inline bool IsFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct Program
{
    std::string Name;
    std::vector<std::string> Argv;
    std::string Folder; ///< working directory
    std::vector<std::pair<std::string, std::string>> Env; ///< set for the program only
};

/// An Xvfb server of its own, on a display it picks itself (so that
/// benchmarks run at once never share one), with a screen of 1280 x 1024
/// unless told otherwise, and a connection to it.
class CXServer
{
public:
    CXServer() = default;
    CXServer(const CXServer&) = delete;
    CXServer& operator=(const CXServer&) = delete;
    ~CXServer()
    {
        if (m_Display)
            XCloseDisplay(m_Display);
    }

    /// `screen` as Xvfb takes it: width x height x 24.
    bool Start(const std::string& screen = "1280x1024x24")
    {
        int width = 0, height = 0, depth = 0;
        if (std::sscanf(screen.c_str(), "%dx%dx%d", &width, &height, &depth) != 3 || depth != 24)
            return false;
        if (!m_Server.Start(width, height))
            return false;
        m_Display = XOpenDisplay(m_Server.Display().c_str());
        return m_Display != nullptr;
    }

    Display* Dpy() const { return m_Display; }
    const std::string& Name() const { return m_Server.Display(); }
    pid_t Pid() const { return m_Server.Pid(); }

private:
    qvtest::CXvfbServer m_Server;
    Display* m_Display = nullptr;
};

/// True when the mapped window shows any pixel that is not black (every
/// second pixel of every second row is looked at).
inline bool HasColour(Display* dpy, Window w)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable)
        return false;
    XImage* img = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                            ZPixmap);
    if (!img)
        return false;
    bool found = false;
    for (int y = 0; y < img->height && !found; y += 2)
        for (int x = 0; x < img->width && !found; x += 2)
            found = (XGetPixel(img, x, y) & 0xFFFFFFu) != 0;
    XDestroyImage(img);
    return found;
}

/// The window's pixel at (x, y) as 0xRRGGBB; 0 when it cannot be read.
inline unsigned long PixelAt(Display* dpy, Window w, int x, int y)
{
    XImage* img = XGetImage(dpy, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img)
        return 0;
    const unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFFu;
    XDestroyImage(img);
    return p;
}

inline int& LastXError()
{
    static int error = 0;
    return error;
}
/// Installed with XSetErrorHandler: a window that went away while it was
/// looked at is no reason to stop.
inline int IgnoreXError(Display*, XErrorEvent* e)
{
    LastXError() = e->error_code;
    return 0;
}

/// A program started on a server, with the times of its window.
struct Launch
{
    pid_t Pid = -1;
    Window Win = 0;
    bool Ok = false; ///< a first frame was seen
    double MappedMs = 0.0;
    double FirstFrameMs = 0.0;
};

/// Starts the program (the clock starts just before fork + exec) and waits for
/// its top-level window to be mapped and then to show something that is not
/// all black. The program keeps running; Stop ends it. With `cpus`, the
/// program and all its threads run on those cores only.
inline Launch StartAndWaitFirstFrame(CXServer& x, const Program& p, int damageEvent, double timeoutMs = 20000.0,
                                     const std::vector<int>& cpus = {})
{
    Launch s;
    Display* dpy = x.Dpy();
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, True); // drop what earlier runs left

    const Clock::time_point t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        setenv("DISPLAY", x.Name().c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        for (const auto& kv : p.Env)
            setenv(kv.first.c_str(), kv.second.c_str(), 1);
        if (chdir(p.Folder.c_str()) != 0)
            _exit(127);
        if (!cpus.empty())
        {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int cpu : cpus)
                CPU_SET(cpu, &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0)
                _exit(127);
        }
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        std::vector<char*> argv;
        for (const std::string& a : p.Argv)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0)
        return s;
    s.Pid = pid;

    Damage damage = 0;
    while (MsSince(t0) < timeoutMs && !s.Ok)
    {
        if (!XPending(dpy))
        {
            pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
            poll(&fd, 1, 5);
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                s.Pid = -1; // the program ended before showing a frame
                break;
            }
            continue;
        }
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == MapNotify && !s.Win && !e.xmap.override_redirect && e.xmap.event == root)
        {
            s.MappedMs = MsSince(t0);
            s.Win = e.xmap.window;
            damage = XDamageCreate(dpy, s.Win, XDamageReportNonEmpty);
            // The window may already hold a frame: look once now.
            if (HasColour(dpy, s.Win))
            {
                s.FirstFrameMs = MsSince(t0);
                s.Ok = true;
            }
        }
        else if (s.Win && e.type == damageEvent + XDamageNotify)
        {
            XDamageSubtract(dpy, damage, None, None);
            if (HasColour(dpy, s.Win))
            {
                s.FirstFrameMs = MsSince(t0);
                s.Ok = true;
            }
        }
    }
    if (damage)
        XDamageDestroy(dpy, damage);
    XSelectInput(dpy, root, NoEventMask);
    XSync(dpy, True);
    return s;
}

/// Ends a started program: SIGTERM, then SIGKILL after `graceMs`. True when
/// it ended of itself within that time, with its wait status in `status`.
inline bool Stop(pid_t pid, double graceMs = 2000.0, int* status = nullptr)
{
    if (pid <= 0)
        return false;
    kill(pid, SIGTERM);
    int got = 0;
    for (int i = 0; i < graceMs / 10.0; ++i)
    {
        if (waitpid(pid, &got, WNOHANG) == pid)
        {
            if (status)
                *status = got;
            return true;
        }
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

} // namespace bench
