#include "linux/DisplayLoss.h"

#include <X11/Xlib.h>

#include <atomic>

namespace qv { namespace core {
namespace {

std::atomic<Display*> g_Watched{nullptr};
std::atomic<bool> g_Lost{false};
// The watched display's name, taken when it is watched.
std::string g_WatchedName;
void (*g_OnUnwatchedLoss)(const std::string&) = nullptr;
XIOErrorHandler g_Previous = nullptr;

std::string NameOf(Display* display)
{
    const char* name = DisplayString(display);
    return name && *name ? name : "(unnamed)";
}

std::string LossText(const std::string& name)
{
    return "the display \"" + name + "\" was lost (its X server went away)";
}

// Called after the I/O error handler for the watched display only. Returning
// keeps the process: Xlib marks the display dead and returns to its caller.
void OnWatchedDisplayExit(Display*, void*) { g_Lost = true; }

int OnIOError(Display* display)
{
    if (display == g_Watched.load())
    {
        g_Lost = true;
        return 0;
    }
    // Before the window exists Xlib's own exit follows: say why first.
    if (!g_Watched.load())
    {
        if (g_OnUnwatchedLoss)
            g_OnUnwatchedLoss(LossText(NameOf(display)));
        return 0;
    }
    // Another connection: what Xlib did before, its exit included. (SDL keeps
    // a second connection to the same server, through which another thread
    // wakes the main thread's wait for events; the game's loop does not wait
    // for events once its frames are paced, so the loss is met on the
    // watched one.)
    return g_Previous ? g_Previous(display) : 0;
}

} // namespace

void CDisplayLoss::InstallHandler(void (*onUnwatchedLoss)(const std::string& report))
{
    g_OnUnwatchedLoss = onUnwatchedLoss;
    static const bool installed = (g_Previous = XSetIOErrorHandler(&OnIOError), true);
    (void)installed;
}

void CDisplayLoss::Watch(void* display)
{
    Display* x = static_cast<Display*>(display);
    g_WatchedName = x ? NameOf(x) : std::string();
    g_Lost = false;
    g_Watched = x;
    if (x)
        XSetIOErrorExitHandler(x, &OnWatchedDisplayExit, nullptr);
}

bool CDisplayLoss::IsLost() { return g_Lost.load(std::memory_order_relaxed); }

std::string CDisplayLoss::Report() { return IsLost() ? LossText(g_WatchedName) : std::string(); }

}} // namespace qv::core
