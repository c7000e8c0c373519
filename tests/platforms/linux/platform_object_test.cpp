#include <SDL.h>
#include <SDL_opengl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <sys/stat.h>
#include <cstring>
#include <functional>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "linux/StandaloneApplication.h"
#include "qv/core/Application.h"
#include "support/FakePlatform.h"
#include "support/LogCapture.h"
#include "support/GlContext.h"
#include "support/TempFolder.h"
#include "support/XvfbServer.h"
#include "qv/diag/Message.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/opengl/OpenGL.h"
#include "qv/gui/WidgetManager.h"
// Last: Xlib's names clash with the engine's.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "support/XGrabs.h"

#include <atomic>
#include <thread>

using namespace qvtest;
using qv::core::CApplication;
using qv::core::CStandaloneApplicationLinux;

namespace {

/// An application whose frame and event hooks run test code.
class ProbeApp : public CApplication
{
public:
    using CApplication::CApplication;
    std::function<void(int frame)> OnFrame;
    std::function<void(const qv::core::EventRecord&)> OnEventSeen;
    /// Called at each draw, after the screen is filled.
    std::function<void(qv::graphics::CRenderer*)> OnDrawn;
    int Frames = 0;
    /// Fills the virtual screen with one colour (there is no widget tree to draw).
    bool FillScreen = false;

    void DoDraw(qv::graphics::CRenderer* renderer) override
    {
        if (FillScreen && renderer)
        {
            const qv::misc::Vector<int> s = renderer->GetSourceResolution();
            renderer->RenderFilledPoly4(qv::misc::Poly<4>(qv::misc::Vector<float>(0.0f, 0.0f), qv::misc::Vector<float>(s.X, 0.0f),
                                                          qv::misc::Vector<float>(s.X, s.Y), qv::misc::Vector<float>(0.0f, s.Y)),
                                        qv::graphics::Color(255, 26, 46, 82));
        }
        if (OnDrawn && renderer)
            OnDrawn(renderer);
        CApplication::DoDraw(renderer);
    }

    void DoUpdate() override
    {
        ++Frames;
        if (OnFrame)
            OnFrame(Frames);
    }
    void OnEvent() override
    {
        const qv::core::EventRecord* record = GetSystemIntegration()->GetCurrentEvent();
        if (record && OnEventSeen)
            OnEventSeen(*record);
        CApplication::OnEvent();
    }
};

class PlatformObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PinGlLibraries();
        App = std::make_unique<ProbeApp>();
        Platform = std::make_unique<CStandaloneApplicationLinux>();
        App->SetSystemIntegration(Platform.get());
        ASSERT_TRUE(App->Init()) << SDL_GetError();
        ASSERT_NE(Platform->GetWindow(), nullptr);
        ASSERT_NE(Platform->GetContext(), nullptr);
    }
    void TearDown() override
    {
        App->DoShutdown();
        App.reset();
        Platform.reset();
    }

    RestoreWorkingDirectory m_Cwd; // the application enters m_Dir, which the test removes
    CTempDir m_Dir;
    CScopedEnv m_DataEnv{"QV_DATA_DIR", m_Dir.Path()};
    CScopedEnv m_XdgEnv{"XDG_DATA_HOME", m_Dir.Path()};
    std::unique_ptr<ProbeApp> App;
    std::unique_ptr<CStandaloneApplicationLinux> Platform;
};

TEST_F(PlatformObjectTest, ContextIsCompatibilityProfileAndDoubleBuffered)
{
    int profile = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_NE(profile, SDL_GL_CONTEXT_PROFILE_CORE);
    // Fixed-function calls work.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
}

TEST_F(PlatformObjectTest, FramesRunUntilStop)
{
    App->OnFrame = [&](int frame) {
        EXPECT_EQ(Platform->GetLoopDepth(), 1);
        if (frame == 5)
            App->Stop();
    };
    App->Run();
    EXPECT_EQ(App->Frames, 5);
    EXPECT_EQ(Platform->GetLoopDepth(), 0);
}

TEST_F(PlatformObjectTest, ModalLoopsNestAndEndInnermostFirst)
{
    std::vector<std::string> trace;
    App->OnFrame = [&](int frame) {
        int depth = Platform->GetLoopDepth();
        if (frame == 2 && depth == 1)
        {
            trace.push_back("enter 2");
            Platform->RunModalLoop();
            trace.push_back("left 2");
        }
        else if (frame == 4 && depth == 2)
        {
            trace.push_back("enter 3");
            Platform->RunModalLoop();
            trace.push_back("left 3");
        }
        else if (frame == 6 && depth == 3)
            Platform->EndModalLoop();
        else if (frame == 8 && depth == 2)
            Platform->EndModalLoop();
        else if (frame == 10 && depth == 1)
            App->Stop();
    };
    App->Run();
    EXPECT_EQ(trace, (std::vector<std::string>{"enter 2", "enter 3", "left 3", "left 2"}));
    EXPECT_EQ(App->Frames, 10);
}

TEST_F(PlatformObjectTest, QuitEndsEveryLoopWithoutAnotherIdlePass)
{
    std::vector<int> depthsAfterReturn;
    App->OnFrame = [&](int frame) {
        int depth = Platform->GetLoopDepth();
        if (depth < 3)
        {
            Platform->RunModalLoop();
            depthsAfterReturn.push_back(Platform->GetLoopDepth());
        }
        else if (frame >= 4)
            App->Stop();
    };
    App->Run();
    EXPECT_EQ(depthsAfterReturn, (std::vector<int>{2, 1}));
    EXPECT_EQ(App->Frames, 4);
    // A loop entered after the quit returns at once.
    Platform->RunModalLoop();
    EXPECT_EQ(App->Frames, 4);
}

TEST_F(PlatformObjectTest, EventsComeBeforeTheNextFrameAndClickArrivesInClientCoordinates)
{
    std::vector<std::string> trace;
    App->OnEventSeen = [&](const qv::core::EventRecord& r) {
        if (r.Type == qv::core::EventRecord::EventMouseDown)
            trace.push_back("down " + std::to_string(r.X) + "," + std::to_string(r.Y) + " b" +
                            std::to_string(r.Button));
    };
    App->OnFrame = [&](int frame) {
        trace.push_back("frame " + std::to_string(frame));
        if (frame == 1)
        {
            SDL_Event e{};
            e.type = SDL_MOUSEBUTTONDOWN;
            e.button.windowID = SDL_GetWindowID(Platform->GetWindow());
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = SDL_PRESSED;
            e.button.x = 37;
            e.button.y = 21;
            ASSERT_EQ(SDL_PushEvent(&e), 1);
        }
        if (frame == 2)
            App->Stop();
    };
    App->Run();
    EXPECT_EQ(trace, (std::vector<std::string>{"frame 1", "down 37,21 b1", "frame 2"}));
}

TEST_F(PlatformObjectTest, OuterEventRecordSurvivesANestedLoop)
{
    uint32_t before = 0, after = 0;
    App->OnEventSeen = [&](const qv::core::EventRecord& r) {
        if (r.NativeType == SDL_USEREVENT)
        {
            before = Platform->GetCurrentEvent()->NativeType;
            SDL_Event inner{};
            inner.type = SDL_USEREVENT + 1;
            SDL_PushEvent(&inner);
            App->OnFrame = [&](int) { Platform->EndModalLoop(); };
            Platform->RunModalLoop();
            after = Platform->GetCurrentEvent()->NativeType;
            App->OnFrame = [&](int) { App->Stop(); };
        }
    };
    SDL_Event outer{};
    outer.type = SDL_USEREVENT;
    SDL_PushEvent(&outer);
    App->Run();
    EXPECT_EQ(before, static_cast<uint32_t>(SDL_USEREVENT));
    EXPECT_EQ(after, static_cast<uint32_t>(SDL_USEREVENT));
}

TEST_F(PlatformObjectTest, QuitEventTakesTheApplicationsQuitPath)
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    App->Run();
    EXPECT_EQ(App->Frames, 0);
}

TEST_F(PlatformObjectTest, FocusAndMinimiseReachTheActivationHooks)
{
    struct Case { Uint8 event; bool running; };
    const Case cases[] = {{SDL_WINDOWEVENT_FOCUS_LOST, false}, {SDL_WINDOWEVENT_FOCUS_GAINED, true},
                          {SDL_WINDOWEVENT_MINIMIZED, false}, {SDL_WINDOWEVENT_RESTORED, true}};
    // Drop the window system's own start-up events first.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (const Case& c : cases)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(Platform->GetWindow());
        e.window.event = c.event;
        SDL_PushEvent(&e);
    }
    std::vector<bool> seen;
    App->OnEventSeen = [&](const qv::core::EventRecord& r) {
        if (r.NativeType == SDL_WINDOWEVENT)
            seen.push_back(App->IsRunning());
    };
    // Inactive frames are skipped, so stop from the event side.
    App->OnFrame = [&](int) { App->Stop(); };
    App->Run();
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true}));
}

// The offscreen driver's buffer keeps the frame drawn last, so a frame that
// changed in a small part is drawn only there. Whatever may have spoilt the
// window or its buffer makes the next frame a whole one, and the frame after
// it is drawn in part again; events that spoil nothing change nothing.
TEST_F(PlatformObjectTest, WindowEventsThatMaySpoilTheWindowMakeTheNextFrameWhole)
{
    using qv::graphics::opengl::COpenGL;
    struct Case
    {
        Uint8 Event;
        const char* Name;
        bool Whole;
    };
    const Case cases[] = {
        {SDL_WINDOWEVENT_EXPOSED, "exposed", true},        {SDL_WINDOWEVENT_SHOWN, "shown", true},
        {SDL_WINDOWEVENT_HIDDEN, "hidden", true},          {SDL_WINDOWEVENT_MOVED, "moved", true},
        {SDL_WINDOWEVENT_RESIZED, "resized", true},        {SDL_WINDOWEVENT_SIZE_CHANGED, "size changed", true},
        {SDL_WINDOWEVENT_FOCUS_LOST, "focus lost", true},  {SDL_WINDOWEVENT_FOCUS_GAINED, "focus gained", true},
        {SDL_WINDOWEVENT_MAXIMIZED, "maximised", true},    {SDL_WINDOWEVENT_RESTORED, "restored", true},
        {SDL_WINDOWEVENT_ENTER, "pointer entered", false}, {SDL_WINDOWEVENT_LEAVE, "pointer left", false},
    };
    constexpr int kCases = static_cast<int>(sizeof cases / sizeof cases[0]);
    App->GetRenderer().SetSourceResolution(1024, 768);
    App->FillScreen = true;
    ASSERT_TRUE(App->ChangeScreenMode(false, true, 400, 300));
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    const qv::graphics::opengl::GLCounters& counters = COpenGL::Get().Counters();
    // What became of each frame: 'w' whole, 'd' drawn where it changed, 'k' kept.
    std::string frames;
    uint32_t whole = counters.WholeFrames, damaged = counters.DamagedFrames, kept = counters.KeptFrames;
    const auto noteLast = [&]() {
        frames += counters.WholeFrames != whole ? 'w' : counters.DamagedFrames != damaged ? 'd' : counters.KeptFrames != kept ? 'k' : '?';
        whole = counters.WholeFrames;
        damaged = counters.DamagedFrames;
        kept = counters.KeptFrames;
    };
    int pass = 0;
    // Case k's event is pushed while frame 3k + 2 is drawn, so it is handled
    // before frame 3k + 3; every frame moves a small square by a pixel.
    App->OnDrawn = [&](qv::graphics::CRenderer* renderer) {
        if (pass > 0)
            noteLast();
        ++pass;
        renderer->RenderRect(qv::misc::Rect<float>(100.0f + pass, 100.0f, 10.0f, 10.0f),
                             qv::graphics::Color(255, 250, 250, 250));
        if (pass % 3 == 2 && pass / 3 < kCases)
        {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = SDL_GetWindowID(Platform->GetWindow());
            e.window.event = cases[pass / 3].Event;
            SDL_PushEvent(&e);
        }
        if (pass == 3 * kCases + 1)
            App->Stop();
    };
    // A loop that draws nothing ends all the same.
    App->OnFrame = [&](int frame) {
        if (frame > 20 * kCases)
            App->Stop();
    };
    App->Run();
    noteLast();
    ASSERT_EQ(frames.size(), size_t(3 * kCases + 1)) << frames;
    EXPECT_EQ(frames.substr(0, 2), "wd") << "the first frame is whole, the next drawn where it changed";
    for (int k = 0; k < kCases; ++k)
    {
        SCOPED_TRACE(cases[k].Name);
        EXPECT_EQ(frames[size_t(3 * k + 1)], 'd') << "before the event";
        EXPECT_EQ(frames[size_t(3 * k + 2)], cases[k].Whole ? 'w' : 'd') << "the frame after the event";
        EXPECT_EQ(frames[size_t(3 * k + 3)], 'd') << "and the one after that";
    }
}

TEST_F(PlatformObjectTest, RenderClearsAndDrawsLetterboxBars)
{
    App->GetRenderer().SetSourceResolution(1024, 768);
    App->FillScreen = true;
    ASSERT_TRUE(App->ChangeScreenMode(false, true, 400, 200));
    App->OnFrame = [&](int) { App->Stop(); };
    App->Run(); // one frame: update, then no draw (Stop ends the loop first)
    App->Render();
    qv::misc::Rect<int> client;
    Platform->GetClientRect(&client);
    ASSERT_EQ(client.Width, 400);
    ASSERT_EQ(client.Height, 200);
    // 4:3 in 400 x 200: active 267 x 200 centred, bars about 67 px wide.
    unsigned char px[4];
    auto pixel = [&](int x, int y) {
        glReadBuffer(GL_BACK);
        glReadPixels(x, client.Height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return (px[0] << 16) | (px[1] << 8) | px[2];
    };
    EXPECT_EQ(pixel(5, 100), 0);     // left bar
    EXPECT_EQ(pixel(394, 100), 0);   // right bar
    EXPECT_EQ(pixel(200, 100), 0x1a2e52); // the virtual screen
    EXPECT_EQ(pixel(399, 0), 0);     // no uncovered column at the far edge
}

TEST_F(PlatformObjectTest, ScreenModesKeepTheOneContext)
{
    SDL_GLContext context = Platform->GetContext();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    ASSERT_TRUE(glIsTexture(texture));

    ASSERT_TRUE(App->ChangeScreenMode(false, true, 640, 480));
    qv::misc::Rect<int> client;
    Platform->GetClientRect(&client);
    EXPECT_EQ(client.Width, 640);
    EXPECT_EQ(client.Height, 480);

    App->ChangeScreenMode(true, true, 0, 0);
    EXPECT_TRUE(Platform->IsFullScreen());
    EXPECT_EQ(Platform->GetContext(), context);
    EXPECT_TRUE(glIsTexture(texture));

    App->ChangeScreenMode(false, true, 800, 600);
    EXPECT_FALSE(Platform->IsFullScreen());
    EXPECT_EQ(Platform->GetContext(), context);
    EXPECT_TRUE(glIsTexture(texture));
    glDeleteTextures(1, &texture);
}

TEST_F(PlatformObjectTest, CoordinatesRoundTripAndFullScreenLeavesPointsAlone)
{
    qv::misc::Vector<int> p = qv::core::MakeVector(123, 45);
    Platform->ClientToScreen(&p);
    Platform->ScreenToClient(&p);
    EXPECT_EQ(p.X, 123);
    EXPECT_EQ(p.Y, 45);
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(Platform->GetWindow(), &wx, &wy);
    qv::misc::Vector<int> s = qv::core::MakeVector(wx + 10, wy + 20);
    Platform->ScreenToClient(&s);
    EXPECT_EQ(s.X, 10);
    EXPECT_EQ(s.Y, 20);

    Platform->ChangeScreenMode(true, true, 0, 0);
    qv::misc::Vector<int> f = qv::core::MakeVector(7, 9);
    Platform->ScreenToClient(&f);
    Platform->ClientToScreen(&f);
    EXPECT_EQ(f.X, 7);
    EXPECT_EQ(f.Y, 9);
}

TEST_F(PlatformObjectTest, CursorKindVisibilityAndHideCount)
{
    Platform->SetCursor(qv::core::CursorHand, false);
    EXPECT_EQ(Platform->GetCursor(), qv::core::CursorHand);
    EXPECT_TRUE(Platform->IsCursorVisible());
    Platform->ShowCursor(false);
    EXPECT_FALSE(Platform->IsCursorVisible());
    EXPECT_TRUE(CStandaloneApplicationLinux::IsSystemCursorHidden());
    Platform->SetCursor(qv::core::CursorCustom, true); // keeps the shape, shows
    EXPECT_TRUE(Platform->IsCursorVisible());
    EXPECT_FALSE(CStandaloneApplicationLinux::IsSystemCursorHidden());

    CStandaloneApplicationLinux::HideSystemCursor();
    CStandaloneApplicationLinux::HideSystemCursor();
    CStandaloneApplicationLinux::ShowSystemCursor();
    EXPECT_FALSE(CStandaloneApplicationLinux::IsSystemCursorHidden());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(PlatformObjectTest, WorkAreaDesktopAndDisplayModes)
{
    int w = 0, h = 0;
    EXPECT_TRUE(Platform->GetDesktopSize(&w, &h));
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    qv::misc::Rect<int> work;
    Platform->GetWorkArea(&work);
    EXPECT_GT(work.Width, 0);
    qv::misc::Rect<int> outer = qv::core::MakeRect(0, 0, 640, 480);
    Platform->GetWindowRectForClient(&outer);
    EXPECT_GE(outer.Width, 640);
    EXPECT_GE(outer.Height, 480);
    EXPECT_FALSE(CStandaloneApplicationLinux::EnumerateDisplayModes().empty());
}

} // namespace

// The engine's event record carries everything the widgets read, so nothing
// above the platform needs SDL's event layout.
/// Without a session bus the platform keeps the D-Bus library from starting
/// one while SDL comes up; the environment the game hands to the programs it
/// starts (a web address opened with xdg-open) and a player's own bus address
/// come out of start-up as they went in.
TEST(PlatformBusAddress, StartUpLeavesTheSessionBusAddressAsItWas)
{
    for (const char* address : {static_cast<const char*>(nullptr), "unix:path=/tmp/qv-test-bus"})
    {
        SCOPED_TRACE(address ? address : "(no address)");
        PinGlLibraries();
        RestoreWorkingDirectory cwd;
        CTempDir dir;
        CScopedEnv data("QV_DATA_DIR", dir.Path());
        CScopedEnv xdg("XDG_DATA_HOME", dir.Path());
        CScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path()); // no bus socket there
        CScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address ? address : "");
        if (!address)
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        {
            ProbeApp app;
            CStandaloneApplicationLinux platform;
            app.SetSystemIntegration(&platform);
            ASSERT_TRUE(app.Init()) << SDL_GetError();
            const char* after = std::getenv("DBUS_SESSION_BUS_ADDRESS");
            if (address)
                EXPECT_STREQ(after, address);
            else
                EXPECT_EQ(after, nullptr) << after;
            app.DoShutdown();
        }
    }
}

/// The application lists the display modes before the platform's Init, and
/// listing them brings SDL's video up: the D-Bus library must not start a
/// session bus then either. A dbus-launch on the PATH notes every call. SDL
/// asks for the bus once per process, so the start-up runs in a process of
/// its own, which exits with 3 when dbus-launch was called.
TEST(PlatformBusAddress, StartUpStartsNoSessionBus)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The temporary folder goes before the process ends.
    const auto startUp = []() -> int {
        CTempDir dir;
        const std::string marker = dir.Path() + "/dbus-launch-called";
        dir.WriteFile("bin/dbus-launch", "#!/bin/sh\necho \"$@\" >> '" + marker + "'\nexit 1\n");
        if (chmod((dir.Path() + "/bin/dbus-launch").c_str(), 0755) != 0)
            return 4;
        const char* path = std::getenv("PATH");
        setenv("PATH", (dir.Path() + "/bin:" + (path ? path : "")).c_str(), 1);
        setenv("QV_DATA_DIR", dir.Path().c_str(), 1);
        setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1); // no bus socket there
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // The D-Bus library starts a bus only for a session with a display
        // (the offscreen driver does not open it).
        setenv("DISPLAY", ":5999", 1);
        {
            ProbeApp app;
            CStandaloneApplicationLinux platform;
            app.SetSystemIntegration(&platform);
            if (!app.Init())
                return 2;
            app.DoShutdown();
        }
        return ReadFile(marker).empty() ? 0 : 3;
    };
    EXPECT_EXIT(std::_Exit(startUp()),
        ::testing::ExitedWithCode(0), "");
}

// The software rasteriser's thread count fits the processors the process may
// run on, when it is bound to fewer than the machine has; a count the user
// set is left as it is, and nothing is set for a process free to use them all.
TEST(PlatformRasteriserThreads, FitTheProcessorsThePlatformMayRunOnUnlessTheUserChose)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2 || CPU_COUNT(&all) < sysconf(_SC_NPROCESSORS_ONLN))
        GTEST_SKIP() << "the test process is already bound to fewer processors than the machine has";
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all))
        {
            CPU_SET(cpu, &one);
            break;
        }
    struct Case
    {
        const char* Name;
        const char* UserSet; ///< null: not set
        bool Bound;          ///< to one processor
        const char* Expected;///< null: left unset
    };
    const Case cases[] = {
        {"bound, nothing set", nullptr, true, "1"},
        {"bound, the user's number", "3", true, "3"},
        {"free, nothing set", nullptr, false, nullptr},
        {"free, the user's number", "5", false, "5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        if (c.UserSet)
            setenv("LP_NUM_THREADS", c.UserSet, 1);
        else
            unsetenv("LP_NUM_THREADS");
        ASSERT_EQ(sched_setaffinity(0, sizeof(cpu_set_t), c.Bound ? &one : &all), 0);
        {
            CStandaloneApplicationLinux platform;
        }
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
        const char* now = std::getenv("LP_NUM_THREADS");
        if (c.Expected)
            EXPECT_STREQ(now, c.Expected);
        else
            EXPECT_EQ(now, nullptr);
    }
    unsetenv("LP_NUM_THREADS");
}

TEST(PlatformEventRecord, TranslatesWhatTheWidgetsRead)
{
    using qv::core::EventRecord;
    struct KeyCase { SDL_Keycode sym; Uint16 mod; int key; int modifiers; };
    const KeyCase keys[] = {
        {SDLK_a, KMOD_NONE, 'a', 0},          {SDLK_1, KMOD_LSHIFT, '1', 1},
        {SDLK_SPACE, KMOD_RCTRL, ' ', 2},     {SDLK_ESCAPE, KMOD_LALT, 27, 4},
        {SDLK_LEFT, KMOD_NONE, 0xF702, 0},    {SDLK_F1, KMOD_NONE, 0xF704, 0},
        {SDLK_PAGEDOWN, KMOD_NONE, 0xF72D, 0},{SDLK_KP_ENTER, KMOD_NONE, 3, 0},
        {SDLK_BACKSPACE, KMOD_NONE, 127, 0},  {SDLK_LCTRL, KMOD_LCTRL, 0, 2},
        {SDLK_CAPSLOCK, KMOD_CAPS | KMOD_GUI, 0, 0},
    };
    for (const KeyCase& c : keys)
    {
        SDL_Event e{};
        e.type = SDL_KEYUP;
        e.key.keysym.sym = c.sym;
        e.key.keysym.mod = c.mod;
        const EventRecord r = CStandaloneApplicationLinux::TranslateEvent(e);
        EXPECT_EQ(r.Type, EventRecord::EventKeyUp) << c.sym;
        EXPECT_EQ(r.Key, c.key) << c.sym;
        EXPECT_EQ(r.Modifiers, c.modifiers) << c.sym;
        EXPECT_EQ(r.NativeType, static_cast<uint32_t>(SDL_KEYUP));
    }

    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 7;
    move.motion.y = 9;
    move.motion.state = SDL_BUTTON_LMASK | SDL_BUTTON_MMASK;
    EventRecord r = CStandaloneApplicationLinux::TranslateEvent(move);
    EXPECT_EQ(r.Type, EventRecord::EventMouseMove);
    EXPECT_EQ(r.X, 7);
    EXPECT_EQ(r.Y, 9);
    EXPECT_EQ(r.Held, static_cast<uint32_t>(EventRecord::HeldLeft | EventRecord::HeldMiddle));

    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONUP;
    click.button.button = SDL_BUTTON_X1;
    EXPECT_EQ(CStandaloneApplicationLinux::TranslateEvent(click).Button, EventRecord::ButtonOther);
    click.button.button = SDL_BUTTON_RIGHT;
    EXPECT_EQ(CStandaloneApplicationLinux::TranslateEvent(click).Button, EventRecord::ButtonRight);

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::memset(text.text.text, 'x', sizeof text.text.text); // unterminated: the record still ends
    r = CStandaloneApplicationLinux::TranslateEvent(text);
    EXPECT_EQ(r.Type, EventRecord::EventText);
    EXPECT_EQ(std::string(r.Text), std::string(sizeof r.Text - 1, 'x'));

    SDL_Event other{};
    other.type = SDL_WINDOWEVENT;
    r = CStandaloneApplicationLinux::TranslateEvent(other);
    EXPECT_EQ(r.Type, EventRecord::EventOther);
    EXPECT_EQ(r.NativeType, static_cast<uint32_t>(SDL_WINDOWEVENT));
}

// F9 to F12 and the punctuation keys have no code in the widget manager's
// character table, so the platform settles theirs: the same code on press and
// release and whatever Shift makes of the key. Keys the table knows carry none.
TEST(PlatformEventRecord, KeysWithoutACharacterCodeCarryTheirEngineCode)
{
    using qv::core::EventRecord;
    struct KeyCase { SDL_Keycode sym; int code; };
    const KeyCase keys[] = {
        {SDLK_SEMICOLON, 186},    {SDLK_EQUALS, 187},       {SDLK_COMMA, 188},  {SDLK_MINUS, 189},
        {SDLK_PERIOD, 190},       {SDLK_SLASH, 191},        {SDLK_BACKQUOTE, 192}, {SDLK_LEFTBRACKET, 219},
        {SDLK_BACKSLASH, 220},    {SDLK_RIGHTBRACKET, 221}, {SDLK_QUOTE, 222},
        {SDLK_F9, qv::gui::QV_F9}, {SDLK_F10, qv::gui::QV_F10}, {SDLK_F11, qv::gui::QV_F11},
        {SDLK_F12, qv::gui::QV_F12},
        {SDLK_F8, 0}, {SDLK_a, 0}, {SDLK_7, 0}, {SDLK_SPACE, 0}, {SDLK_LEFT, 0}, {SDLK_ESCAPE, 0},
        {SDLK_KP_MINUS, 0},
    };
    for (const KeyCase& c : keys)
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP})
            for (Uint16 mod : {Uint16(KMOD_NONE), Uint16(KMOD_LSHIFT)})
            {
                SDL_Event e{};
                e.type = type;
                e.key.keysym.sym = c.sym;
                e.key.keysym.mod = mod;
                const EventRecord r = CStandaloneApplicationLinux::TranslateEvent(e);
                EXPECT_EQ(r.KeyCode, c.code) << SDL_GetKeyName(c.sym) << " type " << type << " mod " << mod;
            }
    // The character stays what the manager reads for text and OnChar.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_F9;
    EXPECT_EQ(CStandaloneApplicationLinux::TranslateEvent(key).Key, 0xF70C);
    key.key.keysym.sym = SDLK_QUOTE;
    EXPECT_EQ(CStandaloneApplicationLinux::TranslateEvent(key).Key, '\'');
}

// The window's X server killed under the loop, a few frames in: the frame's
// pointer query meets the loss, and from then on nothing more reaches the
// window system. The loop ends at its next check, saying on standard error
// that the display was lost, naming it; no frame is drawn after the kill; the
// screen mode stays; a message box is not shown, and not taken for shown,
// with the loss as its reason; and the object goes without waiting for the
// gone server. In a process of its own: SDL's video stays on the lost display
// until the process ends.
TEST(PlatformDisplayLoss, AfterTheLossTheLoopEndsAndNothingMoreReachesTheWindowSystem)
{
    if (!qvtest::CXvfbServer::IsInstalled())
        GTEST_SKIP() << "Xvfb is not installed (tools/setup-deps.sh installs it)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto lose = []() -> int {
        alarm(120); // a loop that does not end is ended here (SIGALRM)
        PinGlLibraries();
        qvtest::CXvfbServer server;
        if (!server.Start())
            return 2;
        const std::string display = server.Display();
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        CTempDir dir;
        setenv("QV_DATA_DIR", dir.Path().c_str(), 1);
        setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
        std::vector<std::string> problems;
        const auto check = [&problems](bool held, const std::string& what) {
            if (!held)
                problems.push_back(what);
        };
        {
            ProbeApp app;
            CStandaloneApplicationLinux platform;
            app.SetSystemIntegration(&platform);
            if (!app.Init())
                return 3;
            app.GetRenderer().SetSourceResolution(1024, 768);
            app.FillScreen = true;
            if (!app.ChangeScreenMode(false, true, 640, 480))
                return 4;
            int drawnBeforeTheKill = 0, drawnAfterTheKill = 0;
            bool killed = false;
            app.OnFrame = [&](int frame) {
                if (frame == 3 && !killed)
                {
                    server.Stop(SIGKILL);
                    killed = true;
                }
            };
            app.OnDrawn = [&](qv::graphics::CRenderer*) { ++(killed ? drawnAfterTheKill : drawnBeforeTheKill); };
            platform.Run();
            const std::string lost = "the display \"" + display + "\" was lost (its X server went away)";
            check(killed, "the loop ended before the kill");
            check(platform.GetDisplayLoss() == lost, "the loss reads \"" + platform.GetDisplayLoss() + "\"");
            check(!platform.DrawFrame(), "a frame is shown after the loss");
            check(drawnBeforeTheKill > 0 && drawnAfterTheKill == 0, std::to_string(drawnBeforeTheKill) +
                                                                      " frames drawn before the kill, " +
                                                                      std::to_string(drawnAfterTheKill) + " after it");
            check(!platform.ChangeScreenMode(false, true, 800, 600), "the screen mode changed after the loss");
            const qv::diag::message::BoxResult box = qv::diag::message::ShowBox("Caption", "after the loss", {"OK"});
            check(!box.Shown && !box.NoDisplay && box.Error == lost, "the box after the loss: shown " +
                                                                         std::to_string(box.Shown) + ", " + box.Error);
            app.DoShutdown();
        }
        for (const std::string& problem : problems)
            std::fprintf(stderr, "%s\n", problem.c_str());
        return problems.empty() ? 0 : 1;
    };
    EXPECT_EXIT(std::_Exit(lose()), ::testing::ExitedWithCode(0),
                ::testing::HasSubstr("was lost (its X server went away): the game ends, saving the player's data"));
}

// A screen wider than the GL driver's largest buffer (a row of wide
// monitors): a full screen would be drawn squeezed into that buffer with
// every click off, so it is refused and the window stays; a window is
// fitted to the largest buffer. In a process of its own: SDL's video stays on
// its display until the process ends.
TEST(PlatformLargestDrawable, AScreenWiderThanTheDriverDrawsRefusesTheFullScreenAndFitsTheWindow)
{
    if (!qvtest::CXvfbServer::IsInstalled())
        GTEST_SKIP() << "Xvfb is not installed (tools/setup-deps.sh installs it)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto play = []() -> int {
        alarm(120);
        PinGlLibraries();
        std::vector<std::string> problems;
        const auto check = [&problems](bool held, const std::string& what) {
            if (!held)
                problems.push_back(what);
        };
        qvtest::CXvfbServer server;
        // 16,500 pixels: wider than Mesa's software drivers draw (16,384).
        const int screenWidth = 16500, screenHeight = 240;
        if (!server.Start(screenWidth, screenHeight))
        {
            std::fprintf(stderr, "no X server: %s\n", server.Why().c_str());
            return 2;
        }
        setenv("DISPLAY", server.Display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        CTempDir dir;
        setenv("QV_DATA_DIR", dir.Path().c_str(), 1);
        setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
        {
            ProbeApp app;
            CStandaloneApplicationLinux platform;
            app.SetSystemIntegration(&platform);
            if (!app.Init())
                return 3;
            GLint largest[2] = {0, 0};
            glGetIntegerv(GL_MAX_VIEWPORT_DIMS, largest);
            if (largest[0] >= screenWidth)
            {
                std::fprintf(stderr, "the GL driver draws %d pixels wide: nothing to refuse\n", largest[0]);
                return 0;
            }
            app.GetRenderer().SetSourceResolution(1024, 768);
            app.FillScreen = true;
            check(app.ChangeScreenMode(false, true, 320, 240), "the first window is not set");
            qvtest::CLogCapture log;
            check(!app.ChangeScreenMode(true, true, 0, 0), "the full screen is set");
            check(!platform.IsFullScreen() && !app.GetHooks().IsFullScreen(), "the game is in full screen");
            int w = 0, h = 0;
            SDL_GL_GetDrawableSize(platform.GetWindow(), &w, &h);
            check(w == 320 && h == 240, "the window is " + std::to_string(w) + "x" + std::to_string(h));
            const std::string refused = "the screen is 16500x240, larger than the GL driver draws (" +
                                        std::to_string(largest[0]) + "x" + std::to_string(largest[1]) + ")";
            check(log.Count(refused) == 1, "the log does not say once: " + refused);

            qv::misc::Rect<int> work;
            platform.GetWorkArea(&work);
            check(work.Width == largest[0], "the work area is " + std::to_string(work.Width) + " wide");
            // A window as wide as the screen, and not taller, is fitted to the
            // largest buffer with the game's aspect.
            app.ChangeScreenMode(false, true, 16400, 240);
            SDL_GL_GetDrawableSize(platform.GetWindow(), &w, &h);
            check(w <= largest[0] && w * 3 == h * 4, "the wide window is " + std::to_string(w) + "x" +
                                                         std::to_string(h));
            app.DoShutdown();
        }
        for (const std::string& problem : problems)
            std::fprintf(stderr, "%s\n", problem.c_str());
        if (problems.empty())
            std::fprintf(stderr, "the full screen refused, the window fitted\n");
        return problems.empty() ? 0 : 1;
    };
    EXPECT_EXIT(std::_Exit(play()), ::testing::ExitedWithCode(0), ::testing::HasSubstr("the full screen refused"));
}

// In play (the application's cursor clip set) the X server holds the pointer
// in the window while it has the focus, and no frame ever waits for it:
// - another program holds the pointer as play starts: every frame asks the
//   server once, is refused, goes on, and SDL is never asked (its call would
//   ask again for five seconds and then give up for the run); said once;
// - once the other lets go, the next frame takes it: another program's grab
//   is refused then, and SDL keeps it (its window grabbed);
// - a message box over the game: the pointer is free while it is up (the
//   box is another program's window: SDL's box program, a stand-in here that
//   waits until the test has looked), and held again after it;
// - the clip cleared (a pause): free from the next frame on;
// - the focus gone: free at once, and SDL asks for nothing when it comes
//   back until play takes it again.
// In a process of its own, on an X server of its own.
TEST(PlatformPointerGrab, HeldInPlayWithTheFocusFreeElsewhereAndNeverWaitedFor)
{
    if (!qvtest::CXvfbServer::IsInstalled())
        GTEST_SKIP() << "Xvfb is not installed (tools/setup-deps.sh installs it)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto play = []() -> int {
        alarm(120); // a frame that waits for ever is ended here (SIGALRM)
        PinGlLibraries();
        std::vector<std::string> problems;
        const auto check = [&problems](bool held, const std::string& what) {
            if (!held)
                problems.push_back(what);
        };
        qvtest::CXvfbServer server;
        // Only the server's own fonts: SDL shows its boxes through its box
        // program, the stand-in.
        server.FontPath = "built-ins";
        if (!server.Start(1024, 768))
        {
            std::fprintf(stderr, "no X server: %s\n", server.Why().c_str());
            return 2;
        }
        qvtest::TempFolder folder;
        const std::string called = folder / "box_up", looked = folder / "looked";
        const std::string zenity = folder.Write(
            "programs/zenity", "#!/bin/sh\n: > '" + called + "'\nn=0\nwhile [ ! -e '" + looked +
                                   "' ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done\n");
        if (::chmod(zenity.c_str(), 0755) != 0)
            return 2;
        setenv("PATH", (folder.Path() + "/programs:" + (std::getenv("PATH") ? std::getenv("PATH") : "")).c_str(), 1);
        setenv("DISPLAY", server.Display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("QV_DATA_DIR", folder.Path().c_str(), 1);
        setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
        // Another program on the same server.
        Display* other = XOpenDisplay(server.Display().c_str());
        if (!other)
            return 2;
        {
            ProbeApp app;
            CStandaloneApplicationLinux platform;
            app.SetSystemIntegration(&platform);
            if (!app.Init())
                return 3;
            app.GetRenderer().SetSourceResolution(1024, 768);
            if (!app.ChangeScreenMode(false, true, 640, 480))
                return 4;
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            if (!SDL_GetWindowWMInfo(platform.GetWindow(), &info) || info.subsystem != SDL_SYSWM_X11)
                return 5;
            const Window game = info.info.x11.window;
            qvtest::CLogCapture log;
            const auto sdlGrabbed = [&] { return (SDL_GetWindowFlags(platform.GetWindow()) & SDL_WINDOW_MOUSE_GRABBED) != 0; };
            const auto focused = [&] { return (SDL_GetWindowFlags(platform.GetWindow()) & SDL_WINDOW_INPUT_FOCUS) != 0; };
            const qv::misc::Rect<int> field(0, 0, 640, 480);

            enum Step
            {
                WaitForFocus,
                Refused,
                Taken,
                Box,
                HeldAfterTheBox,
                Paused,
                HeldAgain,
                FocusGone,
                Done
            };
            Step step = WaitForFocus;
            int since = 0;
            const auto next = [&](Step to) {
                step = to;
                since = 0;
                std::fprintf(stderr, "step %d\n", static_cast<int>(to));
            };
            // What a step waits for comes within `frames` frames, and `then`
            // goes on; otherwise `failure` is noted and the run ends.
            const auto within = [&](int frames, bool reached, const std::string& failure,
                                    const std::function<void()>& then) {
                if (reached)
                    then();
                else if (since > frames)
                {
                    check(false, failure);
                    next(Done);
                }
            };
            // The other program holds the pointer as play starts.
            check(qvtest::TryPointerGrab(other) == GrabSuccess, "the other program cannot grab the pointer at all");
            XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, 0,
                         0, CurrentTime);
            XSetInputFocus(other, game, RevertToParent, CurrentTime);
            XSync(other, False);
            app.SetCursorClipRect(true, field);
            app.OnFrame = [&](int) {
                ++since;
                switch (step)
                {
                case WaitForFocus:
                    within(600, focused(), "the window never had the focus", [&] { next(Refused); });
                    break;
                case Refused:
                    // The frame before this update asked the server, and
                    // was refused: SDL was not asked.
                    check(!platform.HoldsPointer() && !sdlGrabbed(),
                          "a grab the server refused was handed to SDL (frame " + std::to_string(since) + ")");
                    if (since == 30)
                    {
                        XUngrabPointer(other, CurrentTime);
                        XSync(other, False);
                        next(Taken);
                    }
                    break;
                case Taken:
                    within(10, platform.HoldsPointer(), "the grab was not taken once the other program let go", [&] {
                        check(qvtest::TryPointerGrab(other) == AlreadyGrabbed, "taken, the pointer is not held by the server");
                        check(sdlGrabbed(), "taken, SDL does not hold the pointer");
                        next(Box);
                    });
                    break;
                case Box:
                {
                    // A thread of the test's own looks while the box is up.
                    std::atomic<int> whileUp(-1);
                    std::thread look([&] {
                        for (int waited = 0; waited < 60000 && ::access(called.c_str(), F_OK) != 0; waited += 10)
                            usleep(10 * 1000);
                        if (Display* own = XOpenDisplay(nullptr))
                        {
                            whileUp = qvtest::TryPointerGrab(own);
                            XCloseDisplay(own);
                        }
                        folder.Write("looked", "");
                    });
                    const qv::diag::message::BoxResult box =
                        qv::diag::message::ShowBox("Caption", "over the game", {"OK"});
                    look.join();
                    check(box.Shown, "the box was not shown: " + box.Error);
                    check(whileUp.load() == GrabSuccess,
                          "with the box up another program's grab was answered " + std::to_string(whileUp.load()));
                    next(HeldAfterTheBox);
                    break;
                }
                case HeldAfterTheBox:
                    within(10, platform.HoldsPointer() && qvtest::TryPointerGrab(other) == AlreadyGrabbed,
                           "the pointer was not held again after the box", [&] {
                               app.SetCursorClipRect(false, field);
                               next(Paused);
                           });
                    break;
                case Paused:
                    check(qvtest::TryPointerGrab(other) == GrabSuccess && !sdlGrabbed(), "with the clip cleared the pointer is held");
                    app.SetCursorClipRect(true, field);
                    next(HeldAgain);
                    break;
                case HeldAgain:
                    within(10, platform.HoldsPointer(), "the pointer was not held again after the pause", [&] {
                        // No frame runs without the focus: what follows is
                        // looked at as the focus's events come in.
                        next(FocusGone);
                        XSetInputFocus(other, PointerRoot, RevertToParent, CurrentTime);
                        XSync(other, False);
                    });
                    break;
                case FocusGone:
                    within(600, false, "the window kept the focus", [] {});
                    break;
                case Done:
                    platform.Quit();
                    break;
                }
            };
            app.OnEventSeen = [&](const qv::core::EventRecord&) {
                if (step != FocusGone || focused())
                    return;
                check(qvtest::TryPointerGrab(other) == GrabSuccess && !sdlGrabbed() && !platform.HoldsPointer(),
                      "with the focus gone the pointer is held");
                next(Done);
                platform.Quit();
            };
            platform.Run();
            check(log.Count("the pointer cannot be held in the game's window yet (another program holds the "
                            "pointer); play goes on, and it is asked for again at the next frame") == 1,
                  "the refusal is not said once");
            check(log.Count("the pointer is held in the game's window now") == 1, "the grab taken is not said once");
            app.DoShutdown();
        }
        XCloseDisplay(other);
        for (const std::string& problem : problems)
            std::fprintf(stderr, "%s\n", problem.c_str());
        if (problems.empty())
            std::fprintf(stderr, "held in play, free elsewhere\n");
        return problems.empty() ? 0 : 1;
    };
    EXPECT_EXIT(std::_Exit(play()), ::testing::ExitedWithCode(0), ::testing::HasSubstr("held in play, free elsewhere"));
}
