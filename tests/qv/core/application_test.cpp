/*
 * Drives the application against recording fakes and checks the order, number and arguments of the
 * calls it makes. The hooks and the fake platform append to one shared call log, so a test clears
 * that log, triggers something and compares the recorded text. Activation, minimising and idle
 * passes enter through static CPlatformLoop functions, while frames, events and mode changes are
 * called on the application directly. The last two tests build no application: they step the log's
 * flush and the frame meter through times they choose.
 */
#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "qv/core/Application.h"
#include "qv/core/PlatformLoop.h"
#include "qv/sound/AudioManager.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/FontManager.h"
#include "qv/graphics/TextureManager.h"
#include "qv/core/FpsMeter.h"
#include "qv/diag/Log.h"
#include "qv/misc/StringUtils.h"
#include "support/FakePlatform.h"
#include "support/TempFolder.h"

using namespace qvtest;
using qv::core::CApplication;

namespace {

class ApplicationTest : public ::testing::Test
{
protected:
    ApplicationTest()
        : m_DataEnv("QV_DATA_DIR", m_Dir.Path()), m_XdgEnv("XDG_DATA_HOME", m_Dir.Path() + "/xdg")
    {
        // The application takes ownership of the hooks, so the raw pointer is read before the
        // move. It stays valid only while App lives.
        auto hooks = std::make_unique<CRecordingHooks>(Log);
        Hooks = hooks.get();
        App = std::make_unique<CApplication>(std::move(hooks));
        App->SetSystemIntegration(&Platform);
        // Whatever construction and the platform hand-over recorded is dropped, so each test
        // starts from an empty log.
        Log->clear();
    }

    /// The calls recorded since the last Clear, without the geometry reads.
    std::vector<std::string> Calls(bool withGeometry = false) const
    {
        std::vector<std::string> out;
        // rfind with position 0 matches only at the start, which makes it a prefix test. The
        // geometry reads happen in every running frame and would clutter expectations that are
        // about something else.
        for (const std::string& c : *Log)
            if (withGeometry || (c.rfind("platform.Get", 0) != 0 && c != "platform.ScreenToClient"))
                out.push_back(c);
        return out;
    }
    int Count(const std::string& call) const { return static_cast<int>(std::count(Log->begin(), Log->end(), call)); }
    // Log lines are kept apart from the call log, as "channel/level: text", and the whole line has
    // to match. Clearing Log does not clear them.
    bool Logged(const std::string& line) const
    {
        return std::find(Hooks->LogLines.begin(), Hooks->LogLines.end(), line) != Hooks->LogLines.end();
    }

    RestoreWorkingDirectory m_Cwd; // the application enters m_Dir, which the test removes
    // Must stand before the two environment members, whose initialisers read its path.
    CTempDir m_Dir;
    CScopedEnv m_DataEnv;
    CScopedEnv m_XdgEnv;
    // Declared before Platform, which is initialised with it; the hooks share the same log, so
    // calls from both sides keep their relative order.
    std::shared_ptr<CallLog> Log = std::make_shared<CallLog>();
    CFakePlatform Platform{Log};
    CRecordingHooks* Hooks = nullptr;
    // Declared last and so destroyed first: the application's shutdown still finds the platform,
    // the log and the data folder in place.
    std::unique_ptr<CApplication> App;
};

TEST_F(ApplicationTest, ManagerAccessorsReachTheProcessWideSingletons)
{
    const CApplication& app = *App;
    EXPECT_EQ(&app.GetTextureManager(), &qv::core::CTextureManager::Instance());
    EXPECT_EQ(&app.GetFontManager(), &qv::core::CFontManager::Instance());
    EXPECT_EQ(&app.GetAudioManager(), &qv::core::CAudioManager::Instance());
    EXPECT_EQ(&app.GetTimeManager(), &qv::core::CTimeManager::Instance());
}

// Compares with the geometry reads included: the pointer is fetched, converted to client
// coordinates and tested against the client rectangle before the cursor is updated.
TEST_F(ApplicationTest, UpdateRunsItsStepsInTheFixedOrder)
{
    App->Update();
    const std::vector<std::string> expected = {
        "lua.StepGC", "widgets.Update", "time.Tick", "audio.Update", "textures.UpdatePreloading",
        "platform.GetCursorPos", "platform.ScreenToClient", "platform.GetClientRect", "cursor.Update"};
    EXPECT_EQ(Calls(true), expected);
}

TEST_F(ApplicationTest, CursorUpdateOnlyWhilePointerInsideClientRect)
{
    // Positions are in screen coordinates. With the window at (100, 50), (1123, 817) becomes
    // client (1023, 767), the last pixel inside, while x = 1124 becomes 1024 and y = 818 becomes
    // 768, both just outside.
    struct Case { int x, y; bool inside; };
    // Window at (100, 50), client 1024 x 768: right and bottom edges exclusive.
    const Case cases[] = {{100, 50, true}, {1123, 817, true}, {1124, 300, false}, {300, 818, false}, {99, 300, false}, {300, 49, false}};
    for (const Case& c : cases)
    {
        Log->clear();
        Platform.Cursor = qv::core::MakeVector(c.x, c.y);
        App->Update();
        EXPECT_EQ(Count("cursor.Update"), c.inside ? 1 : 0) << c.x << "," << c.y;
    }
}

// Shutdown only records a request; the next Update carries it out after its last step. Calls
// without the geometry reads are compared, so cursor.Update stands directly before widgets.Clear.
TEST_F(ApplicationTest, ShutdownRequestFinishesTheFrameThenShutsDownOnce)
{
    App->Shutdown();
    EXPECT_FALSE(App->IsShutDown());
    App->Update();
    // The rest of the frame ran before the shutdown.
    const std::vector<std::string> tail = {"cursor.Update", "widgets.Clear", "renderer.ReleaseTextures", "platform.Shutdown"};
    std::vector<std::string> calls = Calls();
    // Stops the test if there are too few calls, since the iterator below would otherwise point
    // before the beginning.
    ASSERT_GE(calls.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), calls.end() - static_cast<long>(tail.size())));
    EXPECT_TRUE(App->IsShutDown());
    EXPECT_EQ(App->GetState(), CApplication::StateShuttingDown);

    // Once shut down, another Update, a second DoShutdown and a Render must neither clear the
    // widgets again nor open a scene.
    Log->clear();
    App->Update();
    App->DoShutdown();
    App->Render();
    EXPECT_EQ(Count("widgets.Clear"), 0);
    EXPECT_EQ(Count("renderer.BeginScene"), 0);
    // Shutdown does not end the loop; Stop does.
    EXPECT_FALSE(Platform.Quitted);
    App->Stop();
    EXPECT_TRUE(Platform.Quitted);
}

TEST_F(ApplicationTest, InactiveFramesAreSkippedUnlessLoading)
{
    qv::core::CPlatformLoop::OnActivate(false);
    // Deactivation itself records pause calls; they are cleared so that only what Update does is
    // seen.
    Log->clear();
    App->Update();
    EXPECT_TRUE(Calls().empty());
    // Made active again first, so that the second half shows minimising alone is enough to skip
    // the frame.
    qv::core::CPlatformLoop::OnActivate(true);
    qv::core::CPlatformLoop::OnMinimize(true);
    Log->clear();
    App->Update();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ApplicationTest, RenderDrawsThenCursorThenLetterboxBars)
{
    // Window 1280 x 768 showing a 1024 x 768 source: 128 px bars left and right.
    Hooks->Active = qv::core::MakeRect(128.0f, 0.0f, 1024.0f, 768.0f);
    App->Render();
    const std::vector<std::string> expected = {"renderer.BeginScene", "widgets.Draw", "cursor.Draw",
                                               "renderer.RenderFilledPoly4", "renderer.RenderFilledPoly4", "renderer.EndScene"};
    EXPECT_EQ(Calls(), expected);
    ASSERT_EQ(Hooks->Quads.size(), 2u);
    const qv::core::FilledQuad& left = Hooks->Quads[0];
    const qv::core::FilledQuad& right = Hooks->Quads[1];
    // Quads are in virtual-screen coordinates, with corners running top left, top right, bottom
    // right, bottom left. The left bar spans -128 to 0 and the right one 1024 to 1152, both
    // outside the 1024 wide picture.
    EXPECT_FLOAT_EQ(left.X[0], -128); EXPECT_FLOAT_EQ(left.X[1], 0); EXPECT_FLOAT_EQ(left.Y[2], 768);
    EXPECT_FLOAT_EQ(right.X[0], 1024); EXPECT_FLOAT_EQ(right.X[1], 1152); EXPECT_FLOAT_EQ(right.Y[3], 768);
}

TEST_F(ApplicationTest, RenderBarsTopAndBottomWithScale)
{
    // 800 x 800 window: scale 0.78125, active height 600, 100 px bars.
    Hooks->Active = qv::core::MakeRect(0.0f, 100.0f, 800.0f, 600.0f);
    Hooks->ScaleX = Hooks->ScaleY = 0.78125f;
    App->Render();
    ASSERT_EQ(Hooks->Quads.size(), 2u);
    // Margins are divided by the scale: 100 / 0.78125 = 128, so the top bar spans -128 to 0. The
    // picture ends at 600 / 0.78125 = 768 and the bottom bar at 768 + 128 = 896; the width is 800
    // / 0.78125 = 1024.
    EXPECT_FLOAT_EQ(Hooks->Quads[0].Y[0], -128);
    EXPECT_FLOAT_EQ(Hooks->Quads[0].Y[2], 0);
    EXPECT_FLOAT_EQ(Hooks->Quads[1].Y[0], 768);
    EXPECT_FLOAT_EQ(Hooks->Quads[1].Y[2], 896);
    EXPECT_FLOAT_EQ(Hooks->Quads[1].X[1], 1024);
}

// Three levels of skipping: an inactive application still draws its scene but no cursor, a failed
// BeginScene is followed by nothing, not even EndScene, and a minimised application does not try
// to begin a scene.
TEST_F(ApplicationTest, RenderSkipsCursorWhenInactiveAndAllWhenNoScene)
{
    Hooks->Active = qv::core::MakeRect(0.0f, 0.0f, 1024.0f, 768.0f);
    qv::core::CPlatformLoop::OnActivate(false);
    Log->clear();
    App->Render();
    EXPECT_EQ(Count("cursor.Draw"), 0);
    EXPECT_EQ(Count("renderer.RenderFilledPoly4"), 0); // no bars without margins
    EXPECT_EQ(Count("renderer.EndScene"), 1);

    Log->clear();
    Hooks->SceneOk = false;
    App->Render();
    EXPECT_EQ(Calls(), std::vector<std::string>{"renderer.BeginScene"});

    Log->clear();
    qv::core::CPlatformLoop::OnMinimize(true);
    Log->clear();
    App->Render();
    EXPECT_TRUE(Calls().empty());
}

// The platform is told that an event was processed even when the widgets did not get it.
TEST_F(ApplicationTest, EventsReachWidgetsOnlyWhileRunning)
{
    App->OnEvent();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"widgets.OnEvent", "platform.OnEventProcessed"}));
    qv::core::CPlatformLoop::OnMinimize(true);
    Log->clear();
    App->OnEvent();
    EXPECT_EQ(Calls(), std::vector<std::string>{"platform.OnEventProcessed"});
}

// The application runs only while it is active and not minimised, and acts only when that combined
// state changes. Hence the second OnActivate(false) and the minimise add nothing, and restoring
// the window resumes nothing until activation follows.
TEST_F(ApplicationTest, DeactivateAndActivatePauseAndResumeOnce)
{
    qv::core::CPlatformLoop::OnActivate(false);
    qv::core::CPlatformLoop::OnActivate(false); // same value: nothing
    qv::core::CPlatformLoop::OnMinimize(true);  // still not running: nothing new
    EXPECT_EQ(Calls(), (std::vector<std::string>{"time.Pause", "platform.ShowCursor(1)", "audio.PauseAll(1)", "video.PauseSound"}));
    EXPECT_FALSE(App->IsRunning());
    EXPECT_TRUE(App->IsSoundPaused());

    Log->clear();
    qv::core::CPlatformLoop::OnMinimize(false);
    EXPECT_TRUE(Calls().empty()); // still inactive
    qv::core::CPlatformLoop::OnActivate(true);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"time.Resume", "audio.PauseAll(0)", "video.ResumeSound"}));
    EXPECT_TRUE(App->IsRunning());
    EXPECT_FALSE(App->IsSoundPaused());
}

// Lets a test run code from inside Load, while the application is in its loading state, and
// records each running or not running notice.
class LoadProbeApp : public CApplication
{
public:
    using CApplication::CApplication;
    std::function<void()> DuringLoad;
    std::vector<bool> Activations;
    // Calling an empty std::function throws, so a load without a probe does nothing.
    void DoLoad() override { if (DuringLoad) DuringLoad(); }
    void OnActivate(bool running) override { Activations.push_back(running); }
};

TEST(ApplicationStates, MinimisingWhileLoadingDependsOnFullScreen)
{
    for (bool fullScreen : {false, true})
    {
        RestoreWorkingDirectory cwd;
        CTempDir dir;
        CScopedEnv data("QV_DATA_DIR", dir.Path());
        CScopedEnv xdg("XDG_DATA_HOME", dir.Path());
        auto log = std::make_shared<CallLog>();
        auto hooks = std::make_unique<CRecordingHooks>(log);
        // Set before the hooks are moved into the application, so the mode is in place from its
        // construction on.
        hooks->Mode.FullScreen = fullScreen;
        CRecordingHooks* h = hooks.get();
        // The platform outlives the application, whose shutdown calls it.
        CFakePlatform platform(log);
        LoadProbeApp app(std::move(hooks));
        app.SetSystemIntegration(&platform);
        int stateWhileMinimised = -1, stateAfterRestore = -1, ticksWhileMinimised = 0;
        // Runs within app.Load(), so the locals captured by reference are still alive. Clearing
        // the log here limits the tick and pause counts to what happens from this point.
        app.DuringLoad = [&] {
            log->clear();
            qv::core::CPlatformLoop::OnMinimize(true);
            stateWhileMinimised = app.GetState();
            app.Update(); // loading frames keep running
            ticksWhileMinimised = static_cast<int>(std::count(log->begin(), log->end(), "time.Tick"));
            qv::core::CPlatformLoop::OnMinimize(false);
            stateAfterRestore = app.GetState();
        };
        app.Load();
        EXPECT_EQ(stateWhileMinimised, fullScreen ? CApplication::StateLoadingPaused : CApplication::StateLoading);
        EXPECT_EQ(stateAfterRestore, CApplication::StateLoading);
        EXPECT_EQ(ticksWhileMinimised, 1);
        // Loading does not pause the time manager when it stops running.
        EXPECT_EQ(std::count(log->begin(), log->end(), "time.Pause"), 0);
        EXPECT_EQ(app.GetState(), CApplication::StateRunning);
        // The pair comes from the minimise and restore in the probe; starting and finishing the
        // load adds no notice of its own.
        EXPECT_EQ(app.Activations, (std::vector<bool>{false, true}));
        (void)h;
    }
}

TEST_F(ApplicationTest, InitAsksThePlatformAndSetsOnDemand)
{
    // "yes" is not the text "true", so loading on demand is switched off for both textures and
    // audio, as the two (0) calls show.
    Hooks->Settings = {{"all_on_demand", "yes"}};
    EXPECT_TRUE(App->Init());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"renderer.EnumerateResolutions", "gui.RegisterStandardWidgets", "platform.PreInit",
                                                 "platform.Init", "textures.OnDemand(0)", "audio.OnDemand(0)"}));
    EXPECT_TRUE(Logged("app/1: app init complete..."));

    // A failing platform Init makes the application's Init fail and logs at level 3; a failing
    // PreInit, below, ends it before the platform's Init is reached.
    Platform.InitResult = false;
    EXPECT_FALSE(App->Init());
    EXPECT_TRUE(Logged("app/3: error in m_SystemIntegration->Init"));

    Log->clear();
    Platform.PreInitResult = false;
    EXPECT_FALSE(App->Init());
    EXPECT_EQ(Count("platform.Init"), 0);
}

// Screen modes ------------------------------------------------------------

TEST_F(ApplicationTest, FullScreenAtZeroSizeUsesTheDesktop)
{
    Hooks->Resolutions = {{800, 600, true}, {1920, 1080, true}};
    EXPECT_TRUE(App->DoChangeScreenMode(false, false, 0, 0));
    EXPECT_EQ(Count("platform.ChangeScreenMode(1,1,1920,1080)"), 1);
    EXPECT_EQ(Count("renderer.InitWindow(1,1,1920,1080)"), 1);
}

TEST_F(ApplicationTest, FullScreenSizeRulesAgainstTheResolutionList)
{
    struct Case { unsigned w, h; bool b; const char* expected; };
    const Case cases[] = {
        {800, 600, true, "platform.ChangeScreenMode(1,1,800,600)"},     // listed as asked
        {1024, 768, true, "platform.ChangeScreenMode(1,0,1024,768)"},   // only 16-bit: depth flips
        {1280, 1024, true, "platform.ChangeScreenMode(1,1,1600,900)"},  // missing: last entry
    };
    // Count compares the complete recorded text, so a wrong flag or size shows up as 0 matches.
    for (const Case& c : cases)
    {
        Hooks->Resolutions = {{800, 600, true}, {1024, 768, false}, {1600, 900, true}};
        Log->clear();
        App->DoChangeScreenMode(true, c.b, c.w, c.h);
        EXPECT_EQ(Count(c.expected), 1) << c.w << "x" << c.h;
    }
}

// False means that the mode was already set, not that something failed, so both completion lines
// are still logged.
TEST_F(ApplicationTest, SameModeAgainReturnsFalseButLogsTheChange)
{
    Hooks->Resolutions = {{1024, 768, true}};
    Hooks->Mode.FullScreen = true;
    Hooks->Mode.Res = {1024, 768, true};
    Hooks->LogLines.clear();
    EXPECT_FALSE(App->DoChangeScreenMode(true, true, 1024, 768));
    EXPECT_TRUE(Logged("app/1: screen mode changed"));
    EXPECT_TRUE(Logged("app/1: change screen mode complete"));
    // The time manager is paused and resumed around the change.
    auto calls = Calls();
    auto pause = std::find(calls.begin(), calls.end(), "time.Pause");
    auto resume = std::find(calls.begin(), calls.end(), "time.Resume");
    // Proves that both calls were found: if Pause were missing, its iterator would be the end and
    // could not stand before Resume.
    EXPECT_TRUE(pause < resume && resume != calls.end());
}

// The platform changes first, and its refusal keeps the renderer from being set up for a window
// that does not exist. The time manager still has to resume, or the game would stay paused.
TEST_F(ApplicationTest, FailedModeChangeLeavesRendererAndResumesTime)
{
    Platform.ChangeResult = false;
    Hooks->LogLines.clear();
    EXPECT_FALSE(App->DoChangeScreenMode(false, true, 800, 600));
    EXPECT_EQ(Count("renderer.InitWindow(0,1,800,600)"), 0);
    EXPECT_EQ(Count("time.Resume"), 1);
    EXPECT_FALSE(Logged("app/1: screen mode changed"));
    EXPECT_FALSE(App->IsMinimized());
}

TEST_F(ApplicationTest, WindowedModeIsFittedToTheWorkArea)
{
    Platform.WorkArea = qv::core::MakeRect(0, 0, 1280, 780);
    Platform.BorderHeight = 30;
    EXPECT_TRUE(App->ChangeScreenMode(false, true, 1024, 768));
    // Outside 1024 x 798 is 18 px too tall: 1280 x 750, then a > 4:3, so width :=
    // trunc(1280 * s / a), which rounding puts just under 1000.
    EXPECT_EQ(Count("platform.ChangeScreenMode(0,1,999,750)"), 1) << ::testing::PrintToString(*Log);
}

// Column border is added to the height before comparing with the work area. A size that does not
// fit starts again from the work area less the border and is then brought to 4:3. So 1024 x 728
// has a ratio of 1.4066 and its width becomes trunc(970.67) = 970, while 1030 x 770, at 1.3377, is
// close enough to stay, although 1030 is wider than the 1024 asked for.
TEST_F(ApplicationTest, FitWindowToWorkArea)
{
    struct Case { int workW, workH, border, w, h, outW, outH; };
    const Case cases[] = {
        {1920, 1050, 0, 1024, 768, 1024, 768},  // fits: unchanged
        {1024, 728, 0, 1024, 768, 970, 728},    // 40 px too tall in 4:3: height -40, width to 4:3
        {1000, 2000, 0, 1024, 768, 1000, 750},  // too wide: height follows the aspect
        {1030, 770, 0, 1024, 780, 1030, 770},   // a - s = +0.004: kept (no growth past the work area)
    };
    for (const Case& c : cases)
    {
        Platform.WorkArea = qv::core::MakeRect(0, 0, c.workW, c.workH);
        Platform.BorderHeight = c.border;
        qv::misc::Rect<int> r = App->FitWindowToWorkArea(c.w, c.h);
        EXPECT_EQ(r.X, 0);
        EXPECT_EQ(r.Width, c.outW) << c.workW << "x" << c.workH;
        EXPECT_EQ(r.Height, c.outH) << c.workW << "x" << c.workH;
        // The border is 0 in all cases, so the height can be compared with the work area directly.
        EXPECT_LE(r.Height, c.workH);
    }
}

TEST_F(ApplicationTest, FitNeverGrowsHeightForSmallPositiveAspectDifference)
{
    // 1024 x 766 in a 1024 x 766 work area after a 2 px border: a - s is just
    // above 0 (1024 / 764 = 1.3403 vs 1.3333), which the old rule turned into
    // a taller window.
    Platform.WorkArea = qv::core::MakeRect(0, 0, 1024, 766);
    Platform.BorderHeight = 2;
    qv::misc::Rect<int> r = App->FitWindowToWorkArea(1024, 766);
    // 766 less the 2 px border. Deriving the height from the width would give 1024 * 3 / 4 = 768,
    // which is 4 px more than fits.
    EXPECT_EQ(r.Height, 764);
    EXPECT_EQ(r.Width, 1024);
}

// At namespace scope, so the clock lambda below can read it without a capture.
uint32_t g_LogNow = 0;

// The message loop's pass brings what the log took a second ago to the disk,
// though no line follows it and no frame runs (an inactive game, or none).
TEST(PlatformLoop, EachPassFlushesTheLogLinesOfASecondAgo)
{
    qv::diag::CLog& log = qv::diag::CLog::Instance();
    log.SetClock([] { return g_LogNow; });
    qvtest::TempFolder dir;
    const std::string path = dir / "log.qvlog";
    log.Open(qv::misc::ConvertUtf8ToWide(path).c_str());
    log.Write("app", qv::diag::LogInfo, "waits");
    // Stops 1 ms short of the second; the later step of 1 makes it exactly 1000 ms, which already
    // counts as due.
    g_LogNow += 999;
    qv::core::CPlatformLoop::OnIdle();
    const std::string early = qvtest::TempFolder::Read(path);
    g_LogNow += 1;
    qv::core::CPlatformLoop::OnIdle();
    // Read before Close, so the line can only have reached the disk through OnIdle.
    const std::string due = qvtest::TempFolder::Read(path);
    log.Close();
    // The log is shared by the whole process; without this, later tests would go on reading the
    // stopped test clock.
    log.SetClock(nullptr);
    EXPECT_EQ(early, "") << "a line waits in the buffer for a second";
    EXPECT_NE(due.find("[app][1]: waits\n"), std::string::npos) << due;
}

TEST(FpsMeter, SamplesOncePerSecondAndKeepsHistory)
{
    qv::core::CFpsMeter meter;
    meter.Update(5000); // first call: sample time
    for (int i = 1; i <= 60; ++i)
        meter.Update(5000 + i * 16);
    // 61 frames over 960 ms: not yet a sample.
    EXPECT_EQ(meter.GetLastRate(), 0);
    // The 62nd call, exactly 1000 ms after the first: 1 at 5000, 60 from 5016 to 5960 and this
    // one. The first call counts as a frame too.
    meter.Update(6000);
    EXPECT_EQ(meter.GetLastRate(), 62);
    EXPECT_EQ(meter.GetHistory(0), 62);
    meter.Update(8000); // one frame in two seconds: rate 1 is not kept in history
    EXPECT_EQ(meter.GetLastRate(), 1);
    // The newest history entry is still the 62 from before, although the last rate has moved on to
    // 1.
    EXPECT_EQ(meter.GetHistory(0), 62);
}

} // namespace
