// The screen mode the options hold at the start-up and after a change: a
// saved mode that cannot be used (a window larger than the screen or of no
// size, a full screen the platform refuses) gives way to the 1024 x 768
// window with one log line, and the options then hold that window (so the
// file never says full screen for a mode that failed, and full screen can be
// chosen again); a change that fails leaves the options holding the mode
// still in use, and leaving the options without a change keeps the mode the
// start set.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GameTestEnv.h"
#include "game/services/GameOptions.h"
#include "qv/core/Application.h"
#include "qv/misc/StringUtils.h"
#include "qv/sound/AudioManager.h"
#include "support/FakePlatform.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

/// The fake platform, but for the screen modes: the window's modes are taken
/// unless `RefuseWindow`, the full screen unless `RefuseFullScreen`; every
/// request is recorded.
class CModesPlatform final : public qv::core::CSystemIntegration
{
public:
    bool RefuseFullScreen = false;
    bool RefuseWindow = false;
    std::vector<std::string> Asked;

    bool ChangeScreenMode(bool f, bool, unsigned w, unsigned h) override
    {
        Asked.push_back(f ? "full screen" : std::to_string(w) + "x" + std::to_string(h));
        return f ? !RefuseFullScreen : !RefuseWindow;
    }
    bool GetDesktopSize(int* w, int* h) override { return m_Fake.GetDesktopSize(w, h); }
    bool Init() override { return m_Fake.Init(); }
    void Run() override {}
    void Quit() override {}
    void Shutdown() override {}
    bool PreInit() override { return true; }
    void RunModalLoop() override {}
    void EndModalLoop() override {}
    const qv::core::EventRecord* GetCurrentEvent() override { return m_Fake.GetCurrentEvent(); }
    void OnEventProcessed() override {}
    void GetClientRect(qv::misc::Rect<int>* out) override { m_Fake.GetClientRect(out); }
    void GetWindowRectForClient(qv::misc::Rect<int>* r) override { m_Fake.GetWindowRectForClient(r); }
    void GetWorkArea(qv::misc::Rect<int>* out) override { m_Fake.GetWorkArea(out); }
    void ScreenToClient(qv::misc::Vector<int>* p) override { m_Fake.ScreenToClient(p); }
    void ClientToScreen(qv::misc::Vector<int>* p) override { m_Fake.ClientToScreen(p); }
    void SetCursorPos(const qv::misc::Vector<int>& p) override { m_Fake.SetCursorPos(p); }
    void GetCursorPos(qv::misc::Vector<int>* out) override { m_Fake.GetCursorPos(out); }
    void SetCursor(int kind, bool show) override { m_Fake.SetCursor(kind, show); }
    int GetCursor() override { return m_Fake.GetCursor(); }
    void ShowCursor(bool show) override { m_Fake.ShowCursor(show); }
    bool IsCursorVisible() override { return m_Fake.IsCursorVisible(); }

private:
    qvtest::CFakePlatform m_Fake{std::make_shared<qvtest::CallLog>()};
};

/// An application on that platform (a 1920 x 1080 screen with a work area
/// that holds every window asked for here), whose renderer takes every mode.
struct ModesApp
{
    std::shared_ptr<qvtest::CallLog> Log = std::make_shared<qvtest::CallLog>();
    qvtest::CRecordingHooks* Hooks = nullptr;
    CModesPlatform Platform;
    std::unique_ptr<qv::core::CApplication> App;

    ModesApp()
    {
        auto hooks = std::make_unique<qvtest::CRecordingHooks>(Log);
        Hooks = hooks.get();
        Hooks->Resolutions = {{1920, 1080, true}};
        App = std::make_unique<qv::core::CApplication>(std::move(hooks));
        App->SetSystemIntegration(&Platform);
    }
    ~ModesApp() { App.reset(); }

    std::string InUse() const
    {
        const auto& m = Hooks->Mode;
        if (m.Res.Width == 0)
            return "none";
        return m.FullScreen ? "full screen" : std::to_string(m.Res.Width) + "x" + std::to_string(m.Res.Height);
    }
};

std::string OptionLine(const std::string& id, const std::string& value)
{
    return "<option id=\"" + id + "\"  value=\"" + value + "\" />";
}

class StartScreenMode : public ::testing::Test
{
protected:
    void SetUp() override { gametest::InstallConstants(gametest::kDefaultOptions); }
    // The audio manager is process-wide: leave its groups as other tests expect them.
    void TearDown() override { qv::core::CAudioManager::DestroyInstance(); }

    /// Options loaded from this test's folder, holding `mode`.
    std::unique_ptr<kd::CGameOptions> Stored(const kd::ScreenModeInfo& mode)
    {
        std::filesystem::remove(tmp / "saves/options.xml");
        tmp.Write("saves/.keep", "");
        auto o = std::make_unique<kd::CGameOptions>();
        o->SetFolder(qv::misc::ConvertUtf8ToWide(tmp.Path()));
        o->Load();
        o->SetScreenMode(mode);
        return o;
    }
    std::string SavedFile() const { return gametest::ReadFile(tmp / "saves/options.xml"); }

    qvtest::TempFolder tmp;
};

kd::ScreenModeInfo Window(int w, int h)
{
    kd::ScreenModeInfo m;
    m.Width = w;
    m.Height = h;
    m.Bpp = true;
    return m;
}

kd::ScreenModeInfo FullScreen()
{
    kd::ScreenModeInfo m;
    m.Bpp = true;
    m.FullScreen = true;
    return m;
}

TEST_F(StartScreenMode, AModeThatCannotBeUsedGivesWayToTheDefaultWindowWithOneLogLine)
{
    struct Case
    {
        const char* What;
        kd::ScreenModeInfo Saved;
        bool RefuseFullScreen;
        std::vector<std::string> Asked; ///< what the platform is asked, in order
        std::string InUse;
        const char* Why; ///< in the log line; null: no line
    } cases[] = {
        {"a window the screen holds", Window(1600, 900), false, {"1600x900"}, "1600x900", nullptr},
        {"a full screen the platform takes", FullScreen(), false, {"full screen"}, "full screen", nullptr},
        {"a window larger than the screen", Window(2560, 1440), false, {"1024x768"}, "1024x768",
         "the saved screen mode (a window of 2560x1440) cannot be used: the screen is 1920x1080"},
        {"a window one pixel too tall", Window(1920, 1081), false, {"1024x768"}, "1024x768", "the screen is 1920x1080"},
        {"a window of no size", Window(0, 0), false, {"1024x768"}, "1024x768",
         "(a window of 0x0) cannot be used: it has no size"},
        {"a full screen the platform refuses", FullScreen(), true, {"full screen", "1024x768"}, "1024x768",
         "the saved screen mode (full screen) cannot be used: it cannot be set"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        ModesApp app;
        app.Platform.RefuseFullScreen = c.RefuseFullScreen;
        std::unique_ptr<kd::CGameOptions> o = Stored(c.Saved);
        qvtest::CLogCapture log;
        EXPECT_TRUE(o->ApplyStartOptions());
        EXPECT_EQ(app.Platform.Asked, c.Asked);
        EXPECT_EQ(app.InUse(), c.InUse);
        EXPECT_EQ(log.Count("cannot be used"), c.Why ? 1 : 0) << ::testing::PrintToString(log.lines);
        if (c.Why)
        {
            EXPECT_EQ(log.Count(c.Why), 1) << ::testing::PrintToString(log.lines);
            EXPECT_EQ(log.Count("the game starts in a window of 1024x768"), 1);
        }
        // The options hold the mode in use; the file says so, never full
        // screen for a mode that failed.
        const kd::ScreenModeInfo held = o->GetScreenMode();
        EXPECT_EQ(held.FullScreen, c.InUse == "full screen");
        if (!held.FullScreen)
        {
            EXPECT_EQ(std::to_string(held.Width) + "x" + std::to_string(held.Height), c.InUse);
        }
        ASSERT_TRUE(o->Save());
        const std::string file = SavedFile();
        EXPECT_NE(file.find(OptionLine("full_screen", c.InUse == "full screen" ? "true" : "false")), std::string::npos)
            << file;
        if (c.Why)
        {
            EXPECT_NE(file.find(OptionLine("screen_width_windowed", "1024")), std::string::npos) << file;
            EXPECT_NE(file.find(OptionLine("screen_height_windowed", "768")), std::string::npos) << file;
        }
        // Full screen can be chosen again, and is taken when the platform
        // takes it.
        if (!held.FullScreen && !c.RefuseFullScreen)
        {
            o->SetFullScreenMode(true);
            EXPECT_TRUE(o->ApplyOptionsChanges());
            EXPECT_EQ(app.InUse(), "full screen");
            EXPECT_TRUE(o->GetFullScreenMode());
        }
    }
}

TEST_F(StartScreenMode, WhenNotEvenTheDefaultWindowCanBeSetTheStartUpIsToldSo)
{
    ModesApp app;
    app.Platform.RefuseFullScreen = true;
    app.Platform.RefuseWindow = true;
    std::unique_ptr<kd::CGameOptions> o = Stored(FullScreen());
    qvtest::CLogCapture log;
    EXPECT_FALSE(o->ApplyStartOptions());
    EXPECT_EQ(app.Platform.Asked, (std::vector<std::string>{"full screen", "1024x768"}));
    EXPECT_EQ(app.InUse(), "none");
    EXPECT_FALSE(o->GetFullScreenMode()) << "a mode that failed is not kept";
    const kd::ScreenModeInfo held = o->GetScreenMode();
    EXPECT_EQ(held.Width, 1024) << "no size of a mode that is not there";
    EXPECT_EQ(held.Height, 768);
    // The log names no window the game starts in.
    EXPECT_EQ(log.Count("the saved screen mode (full screen) cannot be used: it cannot be set; a window of 1024x768 "
                        "cannot be set either"),
              1)
        << ::testing::PrintToString(log.lines);
    EXPECT_EQ(log.Count("the game starts in"), 0);
}

TEST_F(StartScreenMode, AChangeThatFailsLeavesTheOptionsHoldingTheModeStillInUse)
{
    ModesApp app;
    std::unique_ptr<kd::CGameOptions> o = Stored(Window(1600, 900));
    ASSERT_TRUE(o->ApplyStartOptions());
    app.Platform.RefuseFullScreen = true;
    o->SetFullScreenMode(true);
    EXPECT_FALSE(o->ApplyOptionsChanges());
    EXPECT_EQ(app.InUse(), "1600x900");
    EXPECT_FALSE(o->GetFullScreenMode());
    EXPECT_EQ(o->GetScreenMode().Width, 1600);
    EXPECT_EQ(o->GetScreenMode().Height, 900);
    ASSERT_TRUE(o->Save());
    EXPECT_NE(SavedFile().find(OptionLine("full_screen", "false")), std::string::npos) << SavedFile();
}

// Escape or CANCEL in the options returns to the options' saved copy: after
// the start that is the mode the start set, so leaving the options without a
// change asks the platform for nothing, whatever the file held (a window the
// screen cannot hold, a window of no size, which the application would take
// for the full screen). A window of no size asked for later is not set
// either: the mode in use stays, said in the log.
TEST_F(StartScreenMode, LeavingTheOptionsWithoutAChangeKeepsTheModeTheStartSet)
{
    struct Case
    {
        const char* What;
        kd::ScreenModeInfo Saved;
        bool RefuseFullScreen;
        std::string InUse;
    } cases[] = {
        {"a window the screen holds", Window(1600, 900), false, "1600x900"},
        {"a window larger than the screen", Window(2560, 1440), false, "1024x768"},
        {"a window of no size", Window(0, 0), false, "1024x768"},
        {"a full screen the platform refuses", FullScreen(), true, "1024x768"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        ModesApp app;
        app.Platform.RefuseFullScreen = c.RefuseFullScreen;
        std::unique_ptr<kd::CGameOptions> o = Stored(c.Saved);
        // The file, and the options' saved copy, hold the mode.
        ASSERT_TRUE(o->Save());
        ASSERT_TRUE(o->ApplyStartOptions());
        ASSERT_EQ(app.InUse(), c.InUse);
        const std::vector<std::string> askedAtStart = app.Platform.Asked;
        for (const char* leave : {"RestoreOptions", "RestoreResolution"})
        {
            SCOPED_TRACE(leave);
            if (std::string(leave) == "RestoreOptions")
                o->RestoreOptions();
            else
                o->RestoreResolution();
            EXPECT_EQ(app.Platform.Asked, askedAtStart);
            EXPECT_EQ(app.InUse(), c.InUse);
            const kd::ScreenModeInfo held = o->GetScreenMode();
            EXPECT_FALSE(held.FullScreen);
            EXPECT_EQ(std::to_string(held.Width) + "x" + std::to_string(held.Height), c.InUse);
        }
        ASSERT_TRUE(o->Save());
        EXPECT_NE(SavedFile().find(OptionLine("full_screen", "false")), std::string::npos) << SavedFile();

        qvtest::CLogCapture log;
        o->SetScreenMode(Window(0, 0));
        EXPECT_FALSE(o->ApplyOptionsChanges());
        EXPECT_EQ(app.Platform.Asked, askedAtStart);
        EXPECT_EQ(app.InUse(), c.InUse);
        EXPECT_FALSE(o->GetFullScreenMode());
        EXPECT_EQ(std::to_string(o->GetScreenMode().Width) + "x" + std::to_string(o->GetScreenMode().Height), c.InUse);
        EXPECT_EQ(log.Count("the screen mode asked for (a window of 0x0) cannot be used: it has no size; the mode in "
                            "use is kept"),
                  1)
            << ::testing::PrintToString(log.lines);
    }
}

// A window asked for after the start with either side of no size (a script,
// an options file with one side only) is not set, in a window or in the full
// screen: the application would take it for the full screen. The mode in
// use stays, the options hold it, and the log names the size asked for.
TEST_F(StartScreenMode, AWindowWithEitherSideOfNoSizeAskedForLaterKeepsTheModeInUse)
{
    const kd::ScreenModeInfo asked[] = {Window(0, 0), Window(1024, 0), Window(0, 768)};
    struct Start
    {
        const char* What;
        kd::ScreenModeInfo Saved;
        std::string InUse;
    } starts[] = {
        {"in a window", Window(1600, 900), "1600x900"},
        {"in the full screen", FullScreen(), "full screen"},
    };
    for (const Start& start : starts)
        for (const kd::ScreenModeInfo& mode : asked)
        {
            const std::string size = std::to_string(mode.Width) + "x" + std::to_string(mode.Height);
            SCOPED_TRACE(std::string(start.What) + ", a window of " + size + " asked for");
            ModesApp app;
            std::unique_ptr<kd::CGameOptions> o = Stored(start.Saved);
            ASSERT_TRUE(o->ApplyStartOptions());
            ASSERT_EQ(app.InUse(), start.InUse);
            const std::vector<std::string> askedAtStart = app.Platform.Asked;

            qvtest::CLogCapture log;
            o->SetScreenMode(mode);
            EXPECT_FALSE(o->ApplyOptionsChanges());
            EXPECT_EQ(app.Platform.Asked, askedAtStart);
            EXPECT_EQ(app.InUse(), start.InUse);
            const kd::ScreenModeInfo held = o->GetScreenMode();
            EXPECT_EQ(held.FullScreen ? "full screen" : std::to_string(held.Width) + "x" + std::to_string(held.Height),
                      start.InUse);
            EXPECT_EQ(log.Count("the screen mode asked for (a window of " + size +
                                ") cannot be used: it has no size; the mode in use is kept"),
                      1)
                << ::testing::PrintToString(log.lines);
        }
}

// A window the window system gave another size (maximised, tiled) keeps it
// when the options are applied again asking for the same mode (their OK, a
// player chosen); the stored size stays the one chosen, and a new choice is
// set as before.
TEST_F(StartScreenMode, TheSameModeAppliedAgainLeavesTheWindowTheSizeTheWindowSystemGaveIt)
{
    ModesApp app;
    std::unique_ptr<kd::CGameOptions> o = Stored(Window(1600, 900));
    ASSERT_TRUE(o->ApplyStartOptions());
    app.Hooks->Mode.Res.Width = 1900;
    app.Hooks->Mode.Res.Height = 1000;
    EXPECT_FALSE(o->ApplyOptionsChanges());
    EXPECT_EQ(app.Platform.Asked, (std::vector<std::string>{"1600x900"}));
    EXPECT_EQ(app.InUse(), "1900x1000");
    EXPECT_EQ(o->GetScreenMode().Width, 1600);
    EXPECT_EQ(o->GetScreenMode().Height, 900);

    o->SetFullScreenMode(true);
    EXPECT_TRUE(o->ApplyOptionsChanges());
    o->SetFullScreenMode(false);
    EXPECT_TRUE(o->ApplyOptionsChanges());
    EXPECT_EQ(app.Platform.Asked, (std::vector<std::string>{"1600x900", "full screen", "1600x900"}));
    EXPECT_EQ(app.InUse(), "1600x900");
}

// The options outlive an application in one process (the game started
// again): the next one's start sets the mode, though the options set the
// same before.
TEST_F(StartScreenMode, TheNextStartSetsTheModeTheOptionsSetBefore)
{
    std::unique_ptr<kd::CGameOptions> o = Stored(Window(1600, 900));
    {
        ModesApp first;
        ASSERT_TRUE(o->ApplyStartOptions());
    }
    ModesApp second;
    EXPECT_TRUE(o->ApplyStartOptions());
    EXPECT_EQ(second.Platform.Asked, (std::vector<std::string>{"1600x900"}));
    EXPECT_EQ(second.InUse(), "1600x900");
}

} // namespace
