#include "linux/StandaloneApplication.h"

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif
#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "linux/DisplayLoss.h"
#include "linux/PlatformLog.h"
#include "linux/ServerPointer.h"
#include "linux/XProtocolErrors.h"
#include "qv/core/Application.h"
#include "qv/core/PlatformLoop.h"
#include "qv/core/FrameLimiter.h"
#include "qv/diag/Log.h"
#include "qv/diag/Message.h"
#include "qv/gui/WidgetManager.h"

namespace qv { namespace core {

namespace {
CStandaloneApplicationLinux* g_Platform = nullptr;
bool g_SystemCursorHidden = false;

// How long the loop waits for input after an unchanged frame while no frame
// pacing runs: one frame of a 60 Hz display.
const Uint32 kIdleFrameMs = 16;

// The window the engine creates first; the application sizes it right after.
const int kInitialWidth = 1024;
const int kInitialHeight = 768;

CApplicationHooks* Hooks()
{
    CApplication* app = CApplication::GetCurrent();
    return app ? &app->GetHooks() : nullptr;
}

std::string Utf8(const std::wstring& text)
{
    std::string out;
    for (wchar_t wc : text)
    {
        uint32_t c = static_cast<uint32_t>(wc);
        if (c < 0x80) out += static_cast<char>(c);
        else if (c < 0x800) { out += static_cast<char>(0xC0 | (c >> 6)); out += static_cast<char>(0x80 | (c & 0x3F)); }
        else if (c < 0x10000) { out += static_cast<char>(0xE0 | (c >> 12)); out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)); out += static_cast<char>(0x80 | (c & 0x3F)); }
        else { out += static_cast<char>(0xF0 | (c >> 18)); out += static_cast<char>(0x80 | ((c >> 12) & 0x3F)); out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)); out += static_cast<char>(0x80 | (c & 0x3F)); }
    }
    return out;
}
// The software rasteriser (llvmpipe) starts one thread per processor of the
// machine. A process bound to fewer processors (taskset, a container's
// cpuset) then runs more rasteriser threads than it has processors, and each
// frame waits while they take turns: such a process gets one thread per
// processor it may run on. Nothing changes for a process that may use every
// processor, nor with another GL driver, which does not read the variable.
// A number the user set wins: it is the driver's own setting, and whoever
// set it knows the machine (other work to leave room for, a single thread to
// debug with). Note for comparisons: a program that does not do this (the
// bare SDL2 + GL reference of the start-up benchmark) keeps a thread per
// processor of the machine when both are pinned.
void FitRasteriserThreads()
{
    if (std::getenv("LP_NUM_THREADS"))
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return;
    const int usable = CPU_COUNT(&set);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (usable > 0 && online > usable)
        setenv("LP_NUM_THREADS", std::to_string(usable).c_str(), 0);
}

// The software rasteriser (llvmpipe) has a second, faster road for draws it
// finds made only of upright rectangles of simple pictures, and that road
// rounds some pixels a step apart from the other. Which road a rectangle
// takes depends on the rest of its draw, so a frame drawn again only where it
// changed, which sends just the part of a draw that reaches a changed box,
// gave some pixels a step off the whole frame's (under the particles of the
// sunset level). Without that road a triangle gives the same pixels whatever
// else its draw holds; the busy level frame does not get slower (in the
// benchmark it took a little less of the rasteriser's time). A setting the
// user made wins, and other GL drivers do not read the variable.
void RasteriseEveryDrawAlike() { setenv("LP_PERF", "no_linear", 0); }

// A write that would take a file past the process's file size limit (ulimit
// -f) raises SIGXFSZ, whose default action ends the process on the spot: the
// save under way leaves its temporary file, the log loses what it held in its
// buffer, and nothing says why. Ignored, the signal leaves the write to fail
// with EFBIG, and every writer handles that as it handles a full disk.
void FailWritesPastTheFileSizeLimit()
{
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

// SDL's video drivers that open no window ("evdev" is the dummy one reading
// the input devices).
bool IsHeadlessDriver(const char* driver)
{
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
                      std::strcmp(driver, "evdev") == 0);
}

/// The displays the environment names, for a report:
/// `DISPLAY=":0", WAYLAND_DISPLAY unset`.
std::string DisplaysNamed()
{
    const auto named = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value && *value ? std::string(variable) + "=\"" + value + "\"" : std::string(variable) + " unset";
    };
    return named("DISPLAY") + ", " + named("WAYLAND_DISPLAY");
}

/// Why the video driver SDL started cannot run the game: one that opens no
/// window, which SDL takes when it reaches no display and which nobody asked
/// for (SDL_VIDEODRIVER, or its hint, unset). The game would play its start
/// and save the player's data unseen until it is killed. Empty when the
/// driver will do.
std::string UnseenDriverReason()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!IsHeadlessDriver(driver) || (asked && *asked))
        return std::string();
    const std::string tried = DisplaysNamed();
    const bool anySet = tried.find('=') != std::string::npos;
    return std::string("cannot open the game's window: ") +
           (anySet ? "no display answered (" : "no display is named (") + tried + "), and SDL fell back to its \"" +
           driver + "\" video driver, which shows nothing; the game does not start (SDL_VIDEODRIVER set to \"" +
           driver + "\" runs it without a window)";
}

/// Why the game ends here, in the log and on standard error: the game has
/// no window to say it in, and whoever started it from a terminal reads it
/// there.
void ReportEnd(const std::string& reason)
{
    LogPlatform(3, reason);
    diag::WriteErrorLine(reason);
}

/// A display lost before the window exists (Xlib's exit follows): the
/// reason, and the GL driver's loading thread joined, so that no thread of
/// ours runs while the process ends. Nothing of the player's is loaded yet.
void ReportLossAtStartUp(const std::string& report)
{
    ReportEnd(report + " during the start-up; the game does not start");
    if (CStandaloneApplicationLinux* platform = CStandaloneApplicationLinux::GetInstance())
        platform->WaitForDriverPreload();
}

// A blocking box needs a display: the offscreen and dummy video drivers, or no
// X11 or Wayland display at all, mean nobody could answer it.
bool HasDisplay()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return !IsHeadlessDriver(SDL_GetCurrentVideoDriver());
    if (IsHeadlessDriver(std::getenv("SDL_VIDEODRIVER")))
        return false;
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

/// SDL's video for the time of one box, where nothing else runs it (before
/// the window, or after the start failed to open it). Without it SDL shows
/// the box through a program it starts (zenity), and that program, when it
/// cannot open the display, ends as it does for a box the player closed: SDL
/// then says the box was shown. Started here, SDL's video tells first
/// whether a display answers. The video is stopped again with the object.
class CVideoForBox
{
public:
    CVideoForBox()
    {
        if (SDL_WasInit(SDL_INIT_VIDEO))
            return;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        {
            m_Unreachable = std::string("SDL video init failed: ") + SDL_GetError();
            return;
        }
        m_Started = true;
        const char* driver = SDL_GetCurrentVideoDriver();
        if (IsHeadlessDriver(driver))
            m_Unreachable = "no display answered (" + DisplaysNamed() + "), and SDL fell back to its \"" + driver +
                            "\" video driver, which shows nothing";
    }
    ~CVideoForBox()
    {
        if (m_Started)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    CVideoForBox(const CVideoForBox&) = delete;
    CVideoForBox& operator=(const CVideoForBox&) = delete;

    /// Why no box can show: empty when a display answered.
    const std::string& Unreachable() const { return m_Unreachable; }

private:
    bool m_Started = false;
    std::string m_Unreachable;
};

/// The process's descriptors that are ends of pipes, each with the name the
/// system gives its pipe ("pipe:[inode]").
std::map<int, std::string> OpenPipes()
{
    std::map<int, std::string> pipes;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return pipes;
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir))
    {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end || fd == own)
            continue;
        char target[64];
        const ssize_t n = readlinkat(own, entry->d_name, target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = '\0';
        if (std::strncmp(target, "pipe:", 5) == 0)
            pipes[static_cast<int>(fd)] = target;
    }
    closedir(dir);
    return pipes;
}

/// SDL shows a box through a program it starts (zenity) with a pipe for the
/// answer; when the program cannot start, SDL returns keeping both ends of
/// that pipe open for the rest of the run. A pipe whose two ends both
/// appeared during the failed call, and nothing held before, is that one: it
/// is closed.
void ClosePipeLeftByFailedBox(const std::map<int, std::string>& before)
{
    std::set<std::string> held;
    for (const auto& pipe : before)
        held.insert(pipe.second);
    std::map<std::string, std::vector<int>> appeared;
    for (const auto& pipe : OpenPipes())
    {
        const auto it = before.find(pipe.first);
        if ((it == before.end() || it->second != pipe.second) && !held.count(pipe.second))
            appeared[pipe.second].push_back(pipe.first);
    }
    for (const auto& pipe : appeared)
        if (pipe.second.size() == 2)
            for (int fd : pipe.second)
                close(fd);
}

diag::message::BoxResult ShowSdlBox(const std::string& caption, const std::string& text,
                                    const std::vector<std::string>& buttons)
{
    diag::message::BoxResult result;
    if (CDisplayLoss::IsLost())
    {
        // Nothing may reach the window system any more.
        result.Error = CDisplayLoss::Report();
        return result;
    }
    if (!HasDisplay())
    {
        result.NoDisplay = true;
        return result;
    }
    std::vector<SDL_MessageBoxButtonData> data(buttons.size());
    for (size_t i = 0; i < data.size(); ++i)
    {
        data[i].flags = i == 0 ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
        data[i].buttonid = static_cast<int>(i);
        data[i].text = buttons[i].c_str();
    }
    // SDL may show the box through a program it forks; no other thread of
    // ours may be inside the loader or the allocator then, or the child can
    // wait for a lock nobody will let go.
    if (CStandaloneApplicationLinux* platform = CStandaloneApplicationLinux::GetInstance())
    {
        platform->WaitForDriverPreload();
        // The box is another window: the pointer held in the game's could
        // not reach it.
        platform->ReleasePointer();
    }
    const CVideoForBox video;
    if (!video.Unreachable().empty())
    {
        result.Error = video.Unreachable();
        return result;
    }
    SDL_MessageBoxData box = {};
    box.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.title = caption.c_str();
    box.message = text.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    const std::map<int, std::string> pipesBefore = OpenPipes();
    if (SDL_ShowMessageBox(&box, &result.Pressed) != 0)
    {
        result.Error = SDL_GetError();
        result.Pressed = -1;
        ClosePipeLeftByFailedBox(pipesBefore);
        return result;
    }
    result.Shown = true;
    return result;
}
} // namespace

/// With no session bus to reach (no address in the environment, no per-user
/// bus socket), SDL's input-method and screen-saver calls would have the
/// D-Bus library start a bus of its own: a fork and a search of PATH for
/// dbus-launch before the first frame, for a bus nobody else listens on. An
/// address with no transport makes that lookup fail at once, and SDL does not
/// ask again after a failure. The environment is put back afterwards, so
/// programs we start see what we were given.
class CNoBusAutolaunch
{
public:
    CNoBusAutolaunch()
    {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") || HasUserBus())
            return;
        m_Set = setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1) == 0;
    }
    ~CNoBusAutolaunch()
    {
        if (m_Set)
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    CNoBusAutolaunch(const CNoBusAutolaunch&) = delete;
    CNoBusAutolaunch& operator=(const CNoBusAutolaunch&) = delete;

private:
    /// The bus a systemd user session keeps, which the D-Bus library finds
    /// without an address.
    static bool HasUserBus()
    {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime)
            return false;
        struct stat st;
        return stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    }

    bool m_Set = false;
};

/// SDL lets go of the pointer as the focus goes, in the middle of taking in
/// the window system's events; told there, not once the event comes out of
/// the queue, it does not ask for the pointer again should the focus come
/// back before then (it would wait for it while another program holds it).
int ReleasePointerAsTheFocusGoes(void* platform, SDL_Event* event)
{
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        static_cast<CStandaloneApplicationLinux*>(platform)->ReleasePointerOnItsThread();
    return 0;
}

void LogPlatform(int level, const std::string& text)
{
    if (CApplicationHooks* hooks = Hooks())
        hooks->Log("Linux sysint", level, text);
}

CStandaloneApplicationLinux::CStandaloneApplicationLinux()
    : m_Presenter(m_RenderHost), m_MainThread(std::this_thread::get_id()), m_Events(2)
{
    // First, so that it holds for every file the run writes.
    FailWritesPastTheFileSizeLimit();
    // Before SDL's video opens a display.
    CDisplayLoss::InstallHandler(&ReportLossAtStartUp);
    CXProtocolErrors::InstallHandler();
    // Before anything loads the GL driver.
    FitRasteriserThreads();
    RasteriseEveryDrawAlike();
    g_Platform = this;
    diag::message::SetBoxPresenter(&ShowSdlBox);
    if (!graphics::GetRenderHost())
        graphics::SetRenderHost(&m_RenderHost);
    m_NoBusAutolaunch = std::make_unique<CNoBusAutolaunch>();
    // Last: the environment stays as it is now until the loading ends.
    m_DriverPreload.Start(CGLDriverPreload::MakePlan());
}

CStandaloneApplicationLinux::~CStandaloneApplicationLinux()
{
    EndStartUp();
    if (graphics::GetRenderHost() == &m_RenderHost)
        graphics::SetRenderHost(nullptr);
    diag::message::SetBoxPresenter(nullptr);
    // After a lost display nothing is torn down: each call would go to a
    // server that is gone (destroying the window waits for its answer for
    // ever). The process ends right after.
    const bool lost = CDisplayLoss::IsLost();
    SDL_DelEventWatch(&ReleasePointerAsTheFocusGoes, this);
    if (m_FiltersXEvents)
    {
        SDL_SetEventFilter(m_PreviousFilter, m_PreviousFilterData);
        m_PressPlaces.Detach();
        m_FiltersXEvents = false;
    }
    m_PointerGrab.Release();
    for (SDL_Cursor*& c : m_Cursors)
        if (c)
        {
            if (!lost)
                SDL_FreeCursor(c);
            c = nullptr;
        }
    m_Presenter.Forget();
    if (m_Context && !lost)
        SDL_GL_DeleteContext(m_Context);
    if (m_Window && !lost)
        SDL_DestroyWindow(m_Window);
    if (m_VideoInit && !lost)
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        CDisplayLoss::Watch(nullptr);
        // SDL's events outlive its video while another part uses them (the
        // sound): what it queued for the window just destroyed (its focus
        // lost, hidden) would reach the next window's loop and deactivate it.
        if (SDL_WasInit(SDL_INIT_EVENTS))
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    if (g_Platform == this)
        g_Platform = nullptr;
}

CStandaloneApplicationLinux* CStandaloneApplicationLinux::GetInstance() { return g_Platform; }

bool CStandaloneApplicationLinux::PreInit() { return true; }

void CStandaloneApplicationLinux::WaitForDriverPreload() { m_DriverPreload.Finish(); }

void CStandaloneApplicationLinux::EndStartUp()
{
    m_DriverPreload.Finish();
    m_NoBusAutolaunch.reset();
}

bool CStandaloneApplicationLinux::Init()
{
    struct CStartUpEnd
    {
        CStandaloneApplicationLinux& Platform;
        ~CStartUpEnd() { Platform.EndStartUp(); }
    } const startUpEnd{*this};
    if (!m_VideoInit)
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        {
            ReportEnd(std::string("SDL video init failed: ") + SDL_GetError());
            return false;
        }
        m_VideoInit = true;
    }
    const std::string unseen = UnseenDriverReason();
    if (!unseen.empty())
    {
        ReportEnd(unseen);
        return false;
    }
    // Fixed-function drawing, client arrays and glOrtho: a compatibility
    // context is required (a core profile would not draw).
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    // No stencil: a frame drawn only where it changed is cut to that by the
    // scissor, and a stencil buffer would cost a window-sized buffer and a
    // slower context creation.
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    std::string title = "Game";
    if (CApplication* app = CApplication::GetCurrent())
        if (!app->GetWindowTitle().empty())
            title = Utf8(app->GetWindowTitle());
    // Resizable: a window manager offers to maximise, tile or resize only a
    // window that says it may be resized, and the game follows whatever size
    // its window is given, scaled into it with its aspect kept.
    m_Window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kInitialWidth, kInitialHeight,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
    if (!m_Window)
    {
        ReportEnd(std::string("cannot create the window: ") + SDL_GetError());
        return false;
    }
    WatchDisplay();
    m_Context = SDL_GL_CreateContext(m_Window);
    if (!m_Context)
    {
        ReportEnd(std::string("cannot create the OpenGL context: ") + SDL_GetError());
        if (!CDisplayLoss::IsLost())
            SDL_DestroyWindow(m_Window);
        m_Window = nullptr;
        return false;
    }
    SDL_GL_MakeCurrent(m_Window, m_Context);
    // Pacing belongs to the frame limiter, not to the buffer swap.
    SDL_GL_SetSwapInterval(0);
    // Replaces the keep-awake timer: the screen saver stays off while we run.
    SDL_DisableScreenSaver();
    m_Presenter.Choose(m_Window);

    // A buffer larger than the driver draws is drawn squeezed into its
    // largest, with every click off: windows are fitted to it and a full
    // screen larger is refused.
    using GetIntegers = void (*)(unsigned, int*);
    if (auto getIntegers = reinterpret_cast<GetIntegers>(SDL_GL_GetProcAddress("glGetIntegerv")))
    {
        const unsigned kMaxViewportDims = 0x0D3A;
        int dims[2] = {0, 0};
        getIntegers(kMaxViewportDims, dims);
        m_LargestDrawableWidth = dims[0] > 0 ? dims[0] : 0;
        m_LargestDrawableHeight = dims[1] > 0 ? dims[1] : 0;
    }
    LearnFrame();

    // The cursor shapes are made when first asked for: reading the cursor
    // theme here only held back the first frame.
    ShowSystemCursor();
    return true;
}

void CStandaloneApplicationLinux::WatchDisplay()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(m_Window, &info) && info.subsystem == SDL_SYSWM_X11)
    {
        m_XDisplay = info.info.x11.display;
        m_XWindow = info.info.x11.window;
        CDisplayLoss::Watch(m_XDisplay);
        m_PointerGrab.Attach(m_Window, m_XDisplay, m_XWindow);
        SDL_AddEventWatch(&ReleasePointerAsTheFocusGoes, this);
        if (!m_FiltersXEvents && m_PressPlaces.Attach(m_XWindow))
        {
            SDL_GetEventFilter(&m_PreviousFilter, &m_PreviousFilterData);
            SDL_SetEventFilter(&FilterXEvents, this);
            m_FiltersXEvents = true;
        }
    }
#endif
}

int CStandaloneApplicationLinux::FilterXEvents(void* platform, SDL_Event* event)
{
    CStandaloneApplicationLinux* self = static_cast<CStandaloneApplicationLinux*>(platform);
    if (event->type != SDL_SYSWMEVENT)
        return self->m_PreviousFilter ? self->m_PreviousFilter(self->m_PreviousFilterData, event) : 1;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (event->syswm.msg && event->syswm.msg->subsystem == SDL_SYSWM_X11)
    {
        const XEvent& x = event->syswm.msg->msg.x11.event;
        self->m_PressPlaces.OnXEvent(&x);
        if (x.type == EnterNotify && x.xcrossing.window == self->m_XWindow)
            self->m_PointerGrab.OnPointerEntered();
    }
#endif
    return 0;
}

bool CStandaloneApplicationLinux::Serves() const { return m_VideoInit && !CDisplayLoss::IsLost(); }

bool CStandaloneApplicationLinux::EndsForLostDisplay()
{
    if (!CDisplayLoss::IsLost())
        return false;
    if (!m_LossReported)
    {
        m_LossReported = true;
        ReportEnd(CDisplayLoss::Report() + ": the game ends, saving the player's data");
    }
    // As a quit, without the application's OnStop: nothing can be shown now.
    m_Quit = true;
    return true;
}

void CStandaloneApplicationLinux::MatchButtonsToTheServer()
{
    m_WatchingButtons = false;
    if (!m_XDisplay || !Serves())
        return;
    // A button still down as the focus came back has no hold of the
    // server's on the pointer for it (the press's own went with the focus,
    // and SDL's is let go of by SDL's own grab update as the pointer enters
    // the window): let go outside the window, its release goes elsewhere.
    // The server is asked again at each pass until it is up.
    m_WatchingButtons = PutBackMissedReleases(m_XDisplay, m_XWindow, SDL_GetMouseState(nullptr, nullptr));
}

std::string CStandaloneApplicationLinux::GetDisplayLoss() const { return CDisplayLoss::Report(); }

void CStandaloneApplicationLinux::SetTitle(const std::wstring& title)
{
    if (m_Window && Serves())
        SDL_SetWindowTitle(m_Window, Utf8(title).c_str());
}

void CStandaloneApplicationLinux::Run() { MessageLoop(); }
void CStandaloneApplicationLinux::RunModalLoop() { MessageLoop(); }
void CStandaloneApplicationLinux::Quit() { m_Quit = true; }
void CStandaloneApplicationLinux::EndModalLoop() { m_EndModal = true; }
void CStandaloneApplicationLinux::Shutdown() {}
void CStandaloneApplicationLinux::OnEventProcessed() {}

const EventRecord* CStandaloneApplicationLinux::GetCurrentEvent()
{
    if (m_LoopDepth <= 0 || m_LoopDepth >= static_cast<int>(m_Events.size()))
        return nullptr;
    return &m_Events[static_cast<size_t>(m_LoopDepth)];
}

void CStandaloneApplicationLinux::MessageLoop()
{
    ++m_LoopDepth;
    // Each depth has its own record, so an outer loop's event survives a
    // nested loop; no fixed depth limit.
    if (static_cast<int>(m_Events.size()) <= m_LoopDepth)
        m_Events.resize(static_cast<size_t>(m_LoopDepth) + 1);
    // The display may be lost in any call that reaches the window system:
    // once it is, the loop ends (every loop, nested ones too) at its next
    // check, before anything else is asked of the window system.
    while (!m_Quit && !EndsForLostDisplay())
    {
        ReportXProtocolErrors();
        SDL_Event event;
        if (m_VideoInit && SDL_PollEvent(&event))
        {
            ProcessEvent(event);
            continue;
        }
        CPlatformLoop::OnIdle();
        if (m_Quit || EndsForLostDisplay())
            break;
        // The update may have started or ended play's hold on the pointer.
        HoldPointer();
        if (m_WatchingButtons)
            MatchButtonsToTheServer();
        const bool presented = DrawFrame();
        if (m_EndModal)
            break;
        // Nothing changed on screen and no frame pacing runs (start-up, before
        // the scripts set the frame rate): wait for input or the next frame
        // time rather than spin.
        if (!presented && Serves() && !CFrameLimiter::IsRunning() && SDL_WaitEventTimeout(&event, kIdleFrameMs))
            ProcessEvent(event);
    }
    m_EndModal = false;
    --m_LoopDepth;
    // The game ends: the pointer is the player's again (the saving at the
    // end may take a moment).
    if (m_Quit)
        ReleasePointer();
}

void CStandaloneApplicationLinux::HoldPointer(bool mayTake)
{
    if (!m_Window || !Serves())
        return;
    const CApplication* app = CApplication::GetCurrent();
    const Uint32 flags = SDL_GetWindowFlags(m_Window);
    const bool focused = (flags & SDL_WINDOW_INPUT_FOCUS) && !(flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
    const bool wanted = app && app->IsCursorClip() && focused;
    if (wanted && !mayTake)
        return;
    m_PointerGrab.Update(wanted);
}

void CStandaloneApplicationLinux::ReleasePointer()
{
    if (Serves())
        m_PointerGrab.Release();
}

void CStandaloneApplicationLinux::ReleasePointerOnItsThread()
{
    // Events other threads push (a test's) are watched on their threads.
    if (std::this_thread::get_id() == m_MainThread)
        ReleasePointer();
}

bool CStandaloneApplicationLinux::DrawFrame()
{
    if (!m_Window || !m_Context || !Serves())
        return false;
    const bool ownHost = graphics::GetRenderHost() == &m_RenderHost;
    if (ownHost)
        m_Presenter.PrepareFrame();
    CPlatformLoop::OnDraw();
    // Lost while the frame was drawn: it is not shown.
    if (!Serves())
        return false;
    // A frame the renderer found unchanged was not presented: the window
    // still shows it. Another drawing host decides nothing here.
    if (!ownHost)
    {
        SDL_GL_SwapWindow(m_Window);
        return true;
    }
    if (m_RenderHost.TakePresented(&m_Regions))
    {
        m_Presenter.Present(m_Regions);
        return true;
    }
    return false;
}

void CStandaloneApplicationLinux::ReportXProtocolErrors()
{
    for (const std::string& report : CXProtocolErrors::TakeReports())
        LogPlatform(3, report);
}

void CStandaloneApplicationLinux::ProcessEvent(const SDL_Event& event)
{
    // The place of the press or release SDL's next event is made of.
    if (m_PressPlaces.Take(event))
        return;
    CApplication* app = CApplication::GetCurrent();
    switch (event.type)
    {
    case SDL_QUIT:
        // Window close and SIGTERM/SIGINT (SDL turns them into this event).
        if (app)
            app->Stop();
        else
            Quit();
        return;
    case SDL_WINDOWEVENT:
        // A change of the focus, the window's map or its mode may have ended
        // the X server's hold on the pointer (SDL lets go of it at every
        // change of the focus): it is asked for again where play holds it.
        // The pointer crossing into or out of the window changes nothing.
        if (event.window.event != SDL_WINDOWEVENT_ENTER && event.window.event != SDL_WINDOWEVENT_LEAVE)
            m_PointerGrab.Forget();
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_CLOSE:
            if (app)
                app->Stop();
            else
                Quit();
            return;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            m_RenderHost.OnExposed();
            MatchButtonsToTheServer();
            CPlatformLoop::OnActivate(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            ReleasePointer();
            m_RenderHost.OnExposed();
            CPlatformLoop::OnActivate(false);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            CPlatformLoop::OnMinimize(true);
            break;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MOVED:
            m_RenderHost.OnExposed();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
            m_Presenter.OnWindowChanged();
            break;
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // A size the window system gave (maximise, tiling, a resize from
            // outside) or a mode change's: the game is drawn for it.
            m_Presenter.OnWindowChanged();
            CPlatformLoop::OnClientSizeChanged();
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            m_Presenter.OnWindowChanged();
            CPlatformLoop::OnMinimize(false);
            CPlatformLoop::OnClientSizeChanged();
            break;
        case SDL_WINDOWEVENT_ENTER:
            if (CApplicationHooks* hooks = Hooks())
                hooks->CursorSetOutsideView(false);
            if (!m_CursorVisible)
                HideSystemCursor();
            break;
        case SDL_WINDOWEVENT_LEAVE:
            if (CApplicationHooks* hooks = Hooks())
                hooks->CursorSetOutsideView(true);
            ShowSystemCursor();
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
    {
        const Uint16 mods = event.key.keysym.mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI | KMOD_CAPS);
        const bool shift = (mods & KMOD_SHIFT) != 0, ctrl = (mods & KMOD_CTRL) != 0, alt = (mods & KMOD_ALT) != 0;
        const bool gui = (mods & KMOD_GUI) != 0, caps = (mods & KMOD_CAPS) != 0;
        // Control+Alt+Shift+R alone: render snapshot; the key goes no further.
        if (event.key.keysym.sym == SDLK_r && shift && ctrl && alt && !gui && !caps)
        {
            if (CApplicationHooks* hooks = Hooks())
                hooks->RequestRenderSnapshot();
            return;
        }
        // Super+M alone minimises the window (not in full screen).
        if (event.key.keysym.sym == SDLK_m && gui && !shift && !ctrl && !alt && !caps)
        {
            if (!m_FullScreen && m_Window && Serves())
                SDL_MinimizeWindow(m_Window);
            return;
        }
        break;
    }
    case SDL_MOUSEWHEEL:
    {
        // The widget manager takes the wheel with a bottom-left y; SDL's
        // notches are whole steps, so none is filtered out.
        int delta = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            delta = -delta;
        if (delta != 0)
        {
            int mx = 0, my = 0;
            SDL_GetMouseState(&mx, &my);
            float fx = static_cast<float>(mx), fy = static_cast<float>(my);
            ScaleToDrawable(&fx, &fy);
            misc::Rect<int> client;
            GetClientRect(&client);
            if (CApplicationHooks* hooks = Hooks())
                hooks->WidgetsScrollWheel(static_cast<int>(fx), client.Height - static_cast<int>(fy), delta);
        }
        break;
    }
    default:
        break;
    }
    EventRecord& record = m_Events[static_cast<size_t>(m_LoopDepth)];
    record = TranslateEvent(event);
    // A press or release acts where the server says it was made.
    m_PressPlaces.PlaceOf(event, &record.X, &record.Y);
    // Mouse points in drawable pixels, the space GetClientRect reports.
    if (record.Type == EventRecord::EventMouseDown || record.Type == EventRecord::EventMouseUp ||
        record.Type == EventRecord::EventMouseMove)
    {
        float fx = static_cast<float>(record.X), fy = static_cast<float>(record.Y);
        ScaleToDrawable(&fx, &fy);
        record.X = static_cast<int>(fx);
        record.Y = static_cast<int>(fy);
    }
    if (app)
        app->OnEvent();
    // The input may have ended play's hold on the pointer (a key that
    // pauses): the pointer is the player's from this event on. The hold
    // starts only after an update: the focus given back to a game that lost
    // it in play opens the pause menu there.
    HoldPointer(false);
}

int CStandaloneApplicationLinux::TranslateModifierFlags(unsigned sdlModifiers)
{
    int state = 0;
    if (sdlModifiers & KMOD_SHIFT)
        state |= 1;
    if (sdlModifiers & KMOD_CTRL)
        state |= 2;
    if (sdlModifiers & KMOD_ALT)
        state |= 4;
    return state;
}

int CStandaloneApplicationLinux::KeyToCharacter(int key)
{
    switch (key)
    {
    case SDLK_UP: return 0xF700;
    case SDLK_DOWN: return 0xF701;
    case SDLK_LEFT: return 0xF702;
    case SDLK_RIGHT: return 0xF703;
    case SDLK_F1: return 0xF704;
    case SDLK_F2: return 0xF705;
    case SDLK_F3: return 0xF706;
    case SDLK_F4: return 0xF707;
    case SDLK_F5: return 0xF708;
    case SDLK_F6: return 0xF709;
    case SDLK_F7: return 0xF70A;
    case SDLK_F8: return 0xF70B;
    case SDLK_F9: return 0xF70C;
    case SDLK_F10: return 0xF70D;
    case SDLK_F11: return 0xF70E;
    case SDLK_F12: return 0xF70F;
    case SDLK_INSERT: return 0xF727;
    case SDLK_DELETE: return 0xF728;
    case SDLK_HOME: return 0xF729;
    case SDLK_END: return 0xF72B;
    case SDLK_PAGEUP: return 0xF72C;
    case SDLK_PAGEDOWN: return 0xF72D;
    case SDLK_TAB: return 9;
    case SDLK_RETURN: return 13;
    case SDLK_KP_ENTER: return 3;
    case SDLK_ESCAPE: return 27;
    case SDLK_BACKSPACE: return 127;
    default: return 0;
    }
}

int CStandaloneApplicationLinux::KeyToEngineCode(int key)
{
    switch (key)
    {
    case SDLK_F9: return gui::QV_F9;
    case SDLK_F10: return gui::QV_F10;
    case SDLK_F11: return gui::QV_F11;
    case SDLK_F12: return gui::QV_F12;
    // The punctuation keys take the codes of the keys of a US keyboard.
    case SDLK_SEMICOLON: return 186;
    case SDLK_EQUALS: return 187;
    case SDLK_COMMA: return 188;
    case SDLK_MINUS: return 189;
    case SDLK_PERIOD: return 190;
    case SDLK_SLASH: return 191;
    case SDLK_BACKQUOTE: return 192;
    case SDLK_LEFTBRACKET: return 219;
    case SDLK_BACKSLASH: return 220;
    case SDLK_RIGHTBRACKET: return 221;
    case SDLK_QUOTE: return 222;
    default: return 0;
    }
}

EventRecord CStandaloneApplicationLinux::TranslateEvent(const SDL_Event& event)
{
    EventRecord record;
    record.NativeType = event.type;
    switch (event.type)
    {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        record.Type = event.type == SDL_MOUSEBUTTONDOWN ? EventRecord::EventMouseDown : EventRecord::EventMouseUp;
        record.X = event.button.x;
        record.Y = event.button.y;
        record.Button = event.button.button == SDL_BUTTON_LEFT     ? EventRecord::ButtonLeft
                        : event.button.button == SDL_BUTTON_RIGHT  ? EventRecord::ButtonRight
                        : event.button.button == SDL_BUTTON_MIDDLE ? EventRecord::ButtonMiddle
                                                                   : EventRecord::ButtonOther;
        break;
    case SDL_MOUSEMOTION:
        record.Type = EventRecord::EventMouseMove;
        record.X = event.motion.x;
        record.Y = event.motion.y;
        if (event.motion.state & SDL_BUTTON_LMASK)
            record.Held |= EventRecord::HeldLeft;
        if (event.motion.state & SDL_BUTTON_RMASK)
            record.Held |= EventRecord::HeldRight;
        if (event.motion.state & SDL_BUTTON_MMASK)
            record.Held |= EventRecord::HeldMiddle;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    {
        record.Type = event.type == SDL_KEYDOWN ? EventRecord::EventKeyDown : EventRecord::EventKeyUp;
        record.Modifiers = TranslateModifierFlags(event.key.keysym.mod);
        // SDL names the keys that type text by their (lower-case) ASCII codes.
        const int sym = event.key.keysym.sym;
        record.Key = sym >= 32 && sym < 127 ? sym : KeyToCharacter(sym);
        record.KeyCode = KeyToEngineCode(sym);
        break;
    }
    case SDL_TEXTINPUT:
        record.Type = EventRecord::EventText;
        static_assert(sizeof record.Text >= sizeof event.text.text, "text input fits the record");
        std::memcpy(record.Text, event.text.text, sizeof event.text.text);
        record.Text[sizeof record.Text - 1] = 0;
        break;
    default:
        break;
    }
    return record;
}

void CStandaloneApplicationLinux::ScaleToDrawable(float* fx, float* fy) const
{
    if (!m_Window)
        return;
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(m_Window, &ww, &wh);
    SDL_GL_GetDrawableSize(m_Window, &dw, &dh);
    if (ww > 0 && wh > 0 && dw > 0 && dh > 0)
    {
        *fx = *fx * dw / ww;
        *fy = *fy * dh / wh;
    }
}

bool CStandaloneApplicationLinux::ChangeScreenMode(bool fullScreen, bool, unsigned width, unsigned height)
{
    if (!m_Window || !Serves())
        return false;
    if (!fullScreen && (width == 0 || height == 0))
        return false;
    const Place before = TakePlace();
    // The window may be unmapped and mapped again on the way: the X server
    // then drops a grab of the pointer, which the next pass takes again.
    m_PointerGrab.Forget();
    std::string why;
    bool set = false;
    {
        // What the X server refuses while the mode is set, or while its
        // first frame makes the GL buffer take the window's size, undoes it.
        CXProtocolErrors::CScope errors(m_XDisplay);
        set = fullScreen ? DrawsWholeScreen(&why) && EnterFullScreen(&why)
                         : EnterWindow(static_cast<int>(width), static_cast<int>(height), &why);
        m_Presenter.OnWindowChanged();
        if (set && !m_Presenter.PrepareFrame())
        {
            set = false;
            why = "its first frame cannot be shown";
        }
        errors.Sync();
        if (set && errors.Failed())
        {
            set = false;
            why = "the X server refused it (" + errors.First().Describe() + ")";
        }
    }
    if (set)
    {
        m_CursorVisible = true;
        return true;
    }
    LogPlatform(3, std::string("cannot use the screen mode ") +
                       (fullScreen ? "full screen" : std::to_string(width) + "x" + std::to_string(height) + " window") +
                       ": " + why + "; the mode before is put back");
    PutBack(before);
    return false;
}

CStandaloneApplicationLinux::Place CStandaloneApplicationLinux::TakePlace() const
{
    Place place;
    place.FullScreen = m_FullScreen;
    SDL_GetWindowSize(m_Window, &place.Width, &place.Height);
    SDL_GetWindowPosition(m_Window, &place.X, &place.Y);
    return place;
}

void CStandaloneApplicationLinux::PutBack(const Place& place)
{
    CXProtocolErrors::CScope errors(m_XDisplay);
    std::string why;
    bool back = place.FullScreen ? EnterFullScreen(&why) : EnterWindow(place.Width, place.Height, &why);
    if (back && !place.FullScreen)
        SDL_SetWindowPosition(m_Window, place.X, place.Y);
    m_Presenter.OnWindowChanged();
    errors.Sync();
    if (back && errors.Failed())
    {
        back = false;
        why = "the X server refused it (" + errors.First().Describe() + ")";
    }
    if (!back)
        LogPlatform(3, "cannot put the screen mode back either: " + why);
}

bool CStandaloneApplicationLinux::EnterFullScreen(std::string* why)
{
    // Desktop full screen only: the one GL context and its textures stay.
    if (!m_FullScreen)
    {
        LogPlatform(0, "ChangeScreenMode - full screen");
        if (SDL_SetWindowFullscreen(m_Window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        {
            *why = std::string("cannot enter full screen: ") + SDL_GetError();
            return false;
        }
    }
    m_FullScreen = true;
#if defined(SDL_VIDEO_DRIVER_X11)
    // SDL asks the window manager to make the window full screen, and takes
    // the desktop's size for the window's at once. With no window manager
    // nobody answers: the window keeps its size and place, and the game,
    // drawing for the desktop, is shown cut. It is given them here.
    if (m_XDisplay && !WindowManagerRuns())
    {
        SDL_Rect bounds;
        const int display = SDL_GetWindowDisplayIndex(m_Window);
        if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0)
        {
            Display* x = static_cast<Display*>(m_XDisplay);
            XMoveResizeWindow(x, m_XWindow, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
                              static_cast<unsigned>(bounds.h));
            XRaiseWindow(x, m_XWindow);
            XFlush(x);
        }
    }
#endif
    return true;
}

bool CStandaloneApplicationLinux::EnterWindow(int width, int height, std::string* why)
{
    if (m_FullScreen)
    {
        if (SDL_SetWindowFullscreen(m_Window, 0) != 0)
        {
            *why = std::string("cannot leave full screen: ") + SDL_GetError();
            return false;
        }
        m_FullScreen = false;
    }
    int w = 0, h = 0, xw = 0, xh = 0;
    SDL_GetWindowSize(m_Window, &w, &h);
    // The window the X server has may differ from what SDL reports: after a
    // full screen the game gave the window itself, SDL still takes the
    // windowed size for the window's.
    if (!XWindowSize(&xw, &xh))
    {
        xw = w;
        xh = h;
    }
    if (w != width || h != height || xw != width || xh != height || !WholeInWorkArea())
    {
        LogPlatform(0, "ChangeScreenMode - windowed");
        SDL_SetWindowSize(m_Window, width, height);
        PlaceWindow(width, height);
#if defined(SDL_VIDEO_DRIVER_X11)
        // SDL sends no request for the size it already takes for the
        // window's; where no window manager places the window, it is given
        // its size and place here (a window manager's own answer comes later).
        if (m_XDisplay && XWindowSize(&xw, &xh) && (xw != width || xh != height) && !WindowManagerRuns())
        {
            int x = 0, y = 0;
            SDL_GetWindowPosition(m_Window, &x, &y);
            XMoveResizeWindow(static_cast<Display*>(m_XDisplay), m_XWindow, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height));
            XFlush(static_cast<Display*>(m_XDisplay));
        }
#endif
    }
    SDL_ShowWindow(m_Window);
    return true;
}

bool CStandaloneApplicationLinux::XWindowSize(int* width, int* height) const
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!m_XDisplay)
        return false;
    Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(static_cast<Display*>(m_XDisplay), m_XWindow, &root, &x, &y, &w, &h, &border, &depth))
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
#else
    (void)width;
    (void)height;
    return false;
#endif
}

bool CStandaloneApplicationLinux::WindowManagerRuns() const
{
#if defined(SDL_VIDEO_DRIVER_X11)
    // A window manager that follows the desktop conventions (EWMH) names a
    // window of its own on the root window, which names itself the same way.
    Display* display = static_cast<Display*>(m_XDisplay);
    if (!display)
        return false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    // A window named by a window manager that ended is gone: the server's
    // refusal to read it is an answer here, not an error to log.
    CXProtocolErrors::CScope errors(display);
    const auto named = [&](Window window) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window found = None;
        if (XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                               &data) == Success &&
            type == XA_WINDOW && format == 32 && count == 1 && data)
            found = *reinterpret_cast<Window*>(data);
        if (data)
            XFree(data);
        return found;
    };
    const Window own = named(DefaultRootWindow(display));
    return own != None && named(own) == own && !errors.Failed();
#else
    return false;
#endif
}

bool CStandaloneApplicationLinux::GetDesktopSize(int* width, int* height)
{
    SDL_DisplayMode mode;
    if (!m_VideoInit || SDL_GetDesktopDisplayMode(0, &mode) != 0)
    {
        *width = 0;
        *height = 0;
        return false;
    }
    *width = mode.w;
    *height = mode.h;
    return true;
}

std::vector<ScreenResolution> CStandaloneApplicationLinux::EnumerateDisplayModes()
{
    std::vector<ScreenResolution> modes;
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return modes;
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i)
    {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0)
            continue;
        ScreenResolution r;
        r.Width = static_cast<unsigned>(mode.w);
        r.Height = static_cast<unsigned>(mode.h);
        r.Bpp32 = SDL_BITSPERPIXEL(mode.format) >= 24;
        bool seen = false;
        for (const ScreenResolution& m : modes)
            seen = seen || (m.Width == r.Width && m.Height == r.Height && m.Bpp32 == r.Bpp32);
        if (!seen)
            modes.push_back(r);
    }
    return modes;
}

void CStandaloneApplicationLinux::GetClientRect(misc::Rect<int>* out)
{
    int w = 0, h = 0;
    if (m_Window)
        SDL_GL_GetDrawableSize(m_Window, &w, &h);
    *out = MakeRect(0, 0, w, h);
}

void CStandaloneApplicationLinux::GetWindowRectForClient(misc::Rect<int>* inOut)
{
    const FrameExtents frame = Frame();
    inOut->Width += frame.Left + frame.Right;
    inOut->Height += frame.Top + frame.Bottom;
}

void CStandaloneApplicationLinux::GetWorkArea(misc::Rect<int>* out)
{
    const SDL_Rect work = UsableBounds();
    *out = MakeRect(work.x, work.y, work.w, work.h);
}

bool CStandaloneApplicationLinux::GetScreenBounds(misc::Rect<int>* out)
{
    if (!m_VideoInit || CDisplayLoss::IsLost())
        return false;
    SDL_Rect all{0, 0, 0, 0};
    const int displays = SDL_GetNumVideoDisplays();
    for (int i = 0; i < displays; ++i)
    {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0)
            continue;
        if (all.w <= 0)
            all = bounds;
        else
            SDL_UnionRect(&all, &bounds, &all);
    }
    if (all.w <= 0 || all.h <= 0)
        return false;
    *out = MakeRect(all.x, all.y, all.w, all.h);
    return true;
}

FrameExtents CStandaloneApplicationLinux::Frame()
{
    if (!m_Window || !Serves())
        return FrameExtents();
    // Just after the full screen ends, a window manager may still report
    // the full screen's empty frame: once a frame was seen, an empty one is
    // not taken for the window's.
    FrameExtents read;
    if (!m_FullScreen && ReadFrameExtents(m_XDisplay, m_XWindow, &read) &&
        (!m_FrameKnown || read.Left + read.Right + read.Top + read.Bottom > 0))
    {
        m_Frame = read;
        m_FrameKnown = true;
    }
    if (m_FrameKnown)
        return m_Frame;
    FrameExtents sdl;
    if (SDL_GetWindowBordersSize(m_Window, &sdl.Top, &sdl.Left, &sdl.Bottom, &sdl.Right) != 0)
        return FrameExtents();
    return sdl;
}

void CStandaloneApplicationLinux::LearnFrame()
{
    // A window manager frames the window as it maps it, mostly before SDL's
    // wait for the map ends; one that has not said so yet is asked.
    FrameExtents frame;
    const int kAnswerMs = 250;
    if (ReadFrameExtents(m_XDisplay, m_XWindow, &frame) ||
        (WindowManagerRuns() && RequestFrameExtents(m_XDisplay, m_XWindow, kAnswerMs, &frame)))
    {
        m_Frame = frame;
        m_FrameKnown = true;
    }
}

SDL_Rect CStandaloneApplicationLinux::UsableBounds() const
{
    SDL_Rect work{0, 0, 0, 0};
    if (!m_VideoInit || CDisplayLoss::IsLost())
        return work;
    const int display = m_Window ? SDL_GetWindowDisplayIndex(m_Window) : 0;
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &work) != 0)
        return SDL_Rect{0, 0, 0, 0};
    if (m_LargestDrawableWidth > 0)
        work.w = std::min(work.w, m_LargestDrawableWidth);
    if (m_LargestDrawableHeight > 0)
        work.h = std::min(work.h, m_LargestDrawableHeight);
    return work;
}

bool CStandaloneApplicationLinux::DrawsWholeScreen(std::string* why) const
{
    SDL_Rect bounds;
    const int display = SDL_GetWindowDisplayIndex(m_Window);
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0)
        return true;
    if ((m_LargestDrawableWidth > 0 && bounds.w > m_LargestDrawableWidth) ||
        (m_LargestDrawableHeight > 0 && bounds.h > m_LargestDrawableHeight))
    {
        *why = "the screen is " + std::to_string(bounds.w) + "x" + std::to_string(bounds.h) +
               ", larger than the GL driver draws (" + std::to_string(m_LargestDrawableWidth) + "x" +
               std::to_string(m_LargestDrawableHeight) + ")";
        return false;
    }
    return true;
}

void CStandaloneApplicationLinux::PlaceWindow(int width, int height)
{
    const SDL_Rect work = UsableBounds();
    if (work.w <= 0 || work.h <= 0)
    {
        SDL_SetWindowPosition(m_Window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        return;
    }
    const SDL_Point frame = CentredFrame(work, Frame(), width, height);
    // The window manager puts the frame's corner where the window is asked
    // to go, and SDL asks for its place less the frame it knows of (none
    // before its events have been pumped): what SDL knows is added back.
    FrameExtents known;
    if (SDL_GetWindowBordersSize(m_Window, &known.Top, &known.Left, &known.Bottom, &known.Right) != 0)
        known = FrameExtents();
    SDL_SetWindowPosition(m_Window, frame.x + known.Left, frame.y + known.Top);
}

bool CStandaloneApplicationLinux::WholeInWorkArea()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = static_cast<Display*>(m_XDisplay);
    const SDL_Rect work = UsableBounds();
    int w = 0, h = 0;
    if (!display || work.w <= 0 || work.h <= 0 || !XWindowSize(&w, &h))
        return true;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, m_XWindow, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return true;
    return FrameInside(work, Frame(), x, y, w, h);
#else
    return true;
#endif
}

void CStandaloneApplicationLinux::ScreenToClient(misc::Vector<int>* p)
{
    if (m_FullScreen || !m_Window)
        return;
    int x = 0, y = 0;
    SDL_GetWindowPosition(m_Window, &x, &y);
    float fx = static_cast<float>(p->X - x), fy = static_cast<float>(p->Y - y);
    ScaleToDrawable(&fx, &fy);
    p->X = static_cast<int>(fx);
    p->Y = static_cast<int>(fy);
}

void CStandaloneApplicationLinux::ClientToScreen(misc::Vector<int>* p)
{
    if (m_FullScreen || !m_Window)
        return;
    int x = 0, y = 0;
    SDL_GetWindowPosition(m_Window, &x, &y);
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(m_Window, &ww, &wh);
    SDL_GL_GetDrawableSize(m_Window, &dw, &dh);
    float fx = static_cast<float>(p->X), fy = static_cast<float>(p->Y);
    if (dw > 0 && dh > 0)
    {
        fx = fx * ww / dw;
        fy = fy * wh / dh;
    }
    p->X = x + static_cast<int>(fx);
    p->Y = y + static_cast<int>(fy);
}

void CStandaloneApplicationLinux::SetCursorPos(const misc::Vector<int>& pos)
{
    if (!Serves())
        return;
    misc::Vector<int> now;
    GetCursorPos(&now);
    if (now.X != pos.X || now.Y != pos.Y)
        SDL_WarpMouseGlobal(pos.X, pos.Y);
}

void CStandaloneApplicationLinux::GetCursorPos(misc::Vector<int>* out)
{
    int x = 0, y = 0;
    if (Serves())
        SDL_GetGlobalMouseState(&x, &y);
    out->X = x;
    out->Y = y;
}

void CStandaloneApplicationLinux::SetCursor(int kind, bool show)
{
    m_CursorType = kind;
    if (show)
        ShowCursor(true);
}

int CStandaloneApplicationLinux::GetCursor() { return m_CursorType; }

void CStandaloneApplicationLinux::ShowCursor(bool show)
{
    if (show)
    {
        ShowSystemCursor();
        int shape = -1;
        if (m_CursorType == CursorHand) shape = 1;
        else if (m_CursorType == CursorText) shape = 2;
        else if (m_CursorType == CursorPointer || m_CursorType == CursorHourglass) shape = 0;
        if (shape >= 0)
        {
            static const SDL_SystemCursor kShapes[3] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_HAND,
                                                        SDL_SYSTEM_CURSOR_IBEAM};
            if (!m_Cursors[shape] && Serves())
                m_Cursors[shape] = SDL_CreateSystemCursor(kShapes[shape]);
            if (m_Cursors[shape] && Serves())
                SDL_SetCursor(m_Cursors[shape]);
        }
    }
    else
        HideSystemCursor();
    m_CursorVisible = show;
}

bool CStandaloneApplicationLinux::IsCursorVisible() { return m_CursorVisible; }

void CStandaloneApplicationLinux::HideSystemCursor()
{
    if (g_SystemCursorHidden)
        return;
    g_SystemCursorHidden = true;
    if (SDL_WasInit(SDL_INIT_VIDEO) && !CDisplayLoss::IsLost())
        SDL_ShowCursor(SDL_DISABLE);
}

void CStandaloneApplicationLinux::ShowSystemCursor()
{
    if (!g_SystemCursorHidden)
        return;
    g_SystemCursorHidden = false;
    if (SDL_WasInit(SDL_INIT_VIDEO) && !CDisplayLoss::IsLost())
        SDL_ShowCursor(SDL_ENABLE);
}

bool CStandaloneApplicationLinux::IsSystemCursorHidden() { return g_SystemCursorHidden; }

}} // namespace qv::core
