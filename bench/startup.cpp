// Start-up time of the game against a bare SDL2 + OpenGL program
// (bench_startup_bare: video init, window, context, one cleared frame) and,
// where it is installed, LOVE showing one coloured frame.
//
// Each program runs on a private Xvfb server started here. The clock starts
// just before fork + exec; "mapped" is when the X server reports the
// program's top-level window mapped, "first frame" when the window's contents
// first change to something other than black (X Damage, then the pixels read
// back), so the black the device clears to at initialisation does not count.
// The programs alternate (each round starting with the next one), each runs
// `runs` times (default 5); every run's figures and the medians are printed,
// with the ratios of the medians.
//
// Usage: bench_startup [runs]   (the game runs in bin/data beside this program)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Median.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

std::string ExeFolder()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return ".";
    buf[n] = 0;
    std::string s = buf;
    return s.substr(0, s.rfind('/'));
}

bool IsFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct Program
{
    std::string Name;
    std::vector<std::string> Argv;
    std::string Folder; ///< working directory
};

struct Sample
{
    bool Ok = false;
    double MappedMs = 0.0;
    double FirstFrameMs = 0.0;
};

class CXServer
{
public:
    ~CXServer()
    {
        if (m_Display)
            XCloseDisplay(m_Display);
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
    }

    bool Start()
    {
        for (int n = 150; n < 200; ++n)
        {
            if (IsFile("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            m_Name = ":" + std::to_string(n);
            m_Pid = fork();
            if (m_Pid == 0)
            {
                const int devnull = open("/dev/null", O_WRONLY);
                dup2(devnull, 1);
                dup2(devnull, 2);
                execlp("Xvfb", "Xvfb", m_Name.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                       static_cast<char*>(nullptr));
                _exit(127);
            }
            for (int i = 0; i < 100 && !m_Display; ++i)
            {
                usleep(50000);
                int status = 0;
                if (waitpid(m_Pid, &status, WNOHANG) == m_Pid)
                {
                    m_Pid = -1;
                    break;
                }
                m_Display = XOpenDisplay(m_Name.c_str());
            }
            if (m_Display)
                return true;
            if (m_Pid > 0)
            {
                kill(m_Pid, SIGTERM);
                waitpid(m_Pid, nullptr, 0);
                m_Pid = -1;
            }
        }
        return false;
    }

    Display* Dpy() const { return m_Display; }
    const std::string& Name() const { return m_Name; }

private:
    pid_t m_Pid = -1;
    Display* m_Display = nullptr;
    std::string m_Name;
};

bool HasColour(Display* dpy, Window w)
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

int g_XError = 0;
int IgnoreXError(Display*, XErrorEvent* e)
{
    g_XError = e->error_code;
    return 0;
}

Sample RunOnce(CXServer& x, const Program& p, int damageEvent)
{
    Sample s;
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
        if (chdir(p.Folder.c_str()) != 0)
            _exit(127);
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

    Window window = 0;
    Damage damage = 0;
    const double timeoutMs = 20000.0;
    while (MsSince(t0) < timeoutMs && !s.Ok)
    {
        if (!XPending(dpy))
        {
            pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
            poll(&fd, 1, 5);
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                break; // the program ended before showing a frame
            continue;
        }
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == MapNotify && !window && !e.xmap.override_redirect && e.xmap.event == root)
        {
            s.MappedMs = MsSince(t0);
            window = e.xmap.window;
            damage = XDamageCreate(dpy, window, XDamageReportNonEmpty);
            // The window may already hold a frame: look once now.
            if (HasColour(dpy, window))
            {
                s.FirstFrameMs = MsSince(t0);
                s.Ok = true;
            }
        }
        else if (window && e.type == damageEvent + XDamageNotify)
        {
            XDamageSubtract(dpy, damage, None, None);
            if (HasColour(dpy, window))
            {
                s.FirstFrameMs = MsSince(t0);
                s.Ok = true;
            }
        }
    }
    if (damage)
        XDamageDestroy(dpy, damage);
    XSync(dpy, False);
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i)
    {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return s;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return s;
}

using bench::Median;

// A LOVE game that shows one coloured frame.
std::string WriteLoveGame()
{
    char dir[] = "/tmp/qvbench-love-start-XXXXXX";
    if (!mkdtemp(dir))
        return {};
    std::ofstream(std::string(dir) + "/conf.lua")
        << "function love.conf(t)\n  t.window.width = 1024; t.window.height = 768; t.window.vsync = 0\n"
           "  t.modules.audio = false; t.modules.sound = false\nend\n";
    std::ofstream(std::string(dir) + "/main.lua") << "function love.draw()\n  love.graphics.clear(0.2, 0.3, 0.4)\nend\n";
    return dir;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string bin = ExeFolder();

    std::vector<Program> programs;
    programs.push_back({"game", {bin + "/kdgame"}, bin + "/data"});
    programs.push_back({"bare SDL2+GL", {bin + "/bench_startup_bare"}, bin});
    std::string loveDir;
    if (std::system("command -v love >/dev/null 2>&1") == 0)
    {
        loveDir = WriteLoveGame();
        if (!loveDir.empty())
            programs.push_back({"LOVE", {"love", loveDir}, "/tmp"});
    }
    else
        std::printf("LOVE is not installed (apt-get install love): its start-up is not measured\n");
    for (const Program& p : programs)
        if (p.Argv[0].find('/') != std::string::npos && !IsFile(p.Argv[0]))
        {
            std::printf("missing %s: build it first\n", p.Argv[0].c_str());
            return 1;
        }

    CXServer x;
    if (!x.Start())
    {
        std::printf("cannot start Xvfb: start-up not measured\n");
        return 1;
    }
    XSetErrorHandler(IgnoreXError);
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(x.Dpy(), &damageEvent, &damageError))
    {
        std::printf("the X server has no Damage extension\n");
        return 1;
    }

    // One unmeasured run each, so every program starts with warm file caches.
    for (const Program& p : programs)
        RunOnce(x, p, damageEvent);

    std::vector<std::vector<double>> mapped(programs.size()), first(programs.size());
    for (int r = 0; r < runs; ++r)
        for (size_t k = 0; k < programs.size(); ++k)
        {
            // Each round starts with another program, so none always runs
            // right after the same neighbour.
            const size_t i = (k + static_cast<size_t>(r)) % programs.size();
            const Sample s = RunOnce(x, programs[i], damageEvent);
            if (!s.Ok)
            {
                std::printf("%s: run %d showed no frame within 20 s\n", programs[i].Name.c_str(), r + 1);
                continue;
            }
            mapped[i].push_back(s.MappedMs);
            first[i].push_back(s.FirstFrameMs);
        }

    std::printf("start-up, medians of %d runs (exec to window mapped / to first non-black frame):\n", runs);
    for (size_t i = 0; i < programs.size(); ++i)
    {
        std::printf("  %-14s mapped %7.1f ms   first frame %7.1f ms   (runs:", programs[i].Name.c_str(),
                    Median(mapped[i]), Median(first[i]));
        for (size_t k = 0; k < mapped[i].size(); ++k)
            std::printf(" %.0f/%.0f", mapped[i][k], first[i][k]);
        std::printf(")\n");
    }
    const double gameMapped = Median(mapped[0]), bareMapped = Median(mapped[1]);
    if (gameMapped > 0 && bareMapped > 0)
        std::printf("window mapped: game / bare SDL2+GL = %.3fx (goal: at most 1.05x)\n", gameMapped / bareMapped);
    std::printf("first frame: game %.1f ms (goal: at most 150 ms)", Median(first[0]));
    if (programs.size() > 2 && !first[2].empty())
        std::printf("; LOVE %.1f ms, LOVE / game = %.3fx", Median(first[2]), Median(first[2]) / Median(first[0]));
    std::printf("\n");

    if (!loveDir.empty())
    {
        std::remove((loveDir + "/conf.lua").c_str());
        std::remove((loveDir + "/main.lua").c_str());
        rmdir(loveDir.c_str());
    }
    return 0;
}
