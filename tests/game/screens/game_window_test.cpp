// The game window playing a two-level campaign headlessly: fades, level
// completion and the next level, the win and lose hooks, statistics results,
// progress in saves.xml, the once-a-second hook, the counted pause and the
// level-end background choice, and the speed display of debug flag 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "GameWindowFixture.h"
#include "SavedPlayerFiles.h"
#include "TinyFont.h"
#include "game/play/paddle/Ball.h"
#include "game/play/paddle/Board.h"
#include "game/screens/LevelWidget.h"
#include "game/services/GameRandom.h"
#include "qv/graphics/RenderHostScope.h"
#include "qv/gui/LabelWidget.h"
#include "qv/misc/SaveFile.h"

using gamewindowtest::GameWindowFixture;
using gamewindowtest::kGuid;

namespace {

int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

/// The first record of a profile's campaign under a difficulty, or null.
const kd::DifficultyLevelInfo* Progress(const std::string& campaignId, const std::string& difficulty)
{
    kd::CProfile* profile = kd::CProfileManager::Instance().GetCurrentProfile();
    kd::CampaignInfo* info = profile ? profile->GetCampaign(campaignId) : nullptr;
    return info ? info->GetDifficultyLevel(difficulty) : nullptr;
}

class GameWindow : public GameWindowFixture
{
};

// Two levels end to end: each level fades in (1 -> 2 -> 3), the level's
// stage machine fades it out (4 -> 5 -> 0), completion after the fade-out
// starts the next level, and the last level runs the win hook with the
// window, the profile's name, the gems and the score; the game stays paused.
TEST_F(GameWindow, PlaysTheCampaignThroughItsFadesToTheWin)
{
    DeclareWindowClass();
    kd::CProfileManager::Instance().CreateProfile(L"Ann", true);
    kd::CGameWindow& window = Start(0, 150, 7, 2);

    auto* levelLabel = dynamic_cast<qv::gui::CLabelWidget*>(window.GetWidget(qv::StringA88("level_value")).get());
    ASSERT_NE(levelLabel, nullptr);
    std::vector<int> states{window.GetFadeState()};
    std::vector<int> levels{window.GetLevelIndex()};
    std::vector<std::wstring> shown{levelLabel->GetText()};
    for (int frame = 0; frame < 600 && !window.IsEndOfLevel(); ++frame)
    {
        Step();
        if (window.GetFadeState() != states.back())
            states.push_back(window.GetFadeState());
        if (window.GetLevelIndex() != levels.back())
            levels.push_back(window.GetLevelIndex());
        if (levelLabel->GetText() != shown.back())
            shown.push_back(levelLabel->GetText());
    }
    // The fade-out of the first level ends (0) in a frame of its own, and
    // the frame after it completes the level and starts the next one (1):
    // completion waits for the fade-out, and the next level is built once
    // the black has been shown.
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0}));
    EXPECT_EQ(levels, (std::vector<int>{0, 1, 2}));
    // The index stands past the last level once the campaign is won (the
    // saved progress says so); the HUD behind the win dialog still shows the
    // last level of the two, never a third.
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"1", L"2"}));
    EXPECT_EQ(Main.Calls().substr(Main.Calls().find("win")), "win:window:Ann:7:" +
                                                                 std::to_string(window.GetPlayer().GetScore()));
    EXPECT_EQ(Count(Main.Calls(), "win:"), 1);
    EXPECT_TRUE(window.IsPaused());
    EXPECT_TRUE(gametest::GameTimerTree::Get("game")->IsPaused());

    // Finished: the last-played values are cleared, the progress is kept.
    kd::CProfile* ann = kd::CProfileManager::Instance().GetCurrentProfile();
    EXPECT_EQ(ann->GetLastPlayedCampaignId(), "");
    EXPECT_EQ(ann->GetLastPlayedCampaignGUID(), "");
    const kd::DifficultyLevelInfo* progress = Progress("Two levels", kd::CGameWindow::GetCurrentDifficultyId());
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->CurrentLevel, 2);
    EXPECT_EQ(progress->TotalLevelsFinished, 2);

    // Nothing more happens while the win screen is up.
    for (int i = 0; i < 50; ++i)
        Step();
    EXPECT_EQ(Count(Main.Calls(), "win:"), 1);
    EXPECT_EQ(levelLabel->GetText(), L"2");
}

// The next level is built (and the progress saved) only after the frame in
// which the fade-out reached black: that frame is drawn fully black, so the
// build is spent on a black screen, not on the fade's last dim frame.
TEST_F(GameWindow, TheNextLevelIsBuiltAfterTheFadeOutsBlackFrame)
{
    kd::CGameWindow& window = Start();
    int state = window.GetFadeState();
    float alpha = window.GetFadeAlpha();
    for (int frame = 0; frame < 400 && window.GetLevelIndex() == 0; ++frame)
    {
        state = window.GetFadeState();
        alpha = window.GetFadeAlpha();
        Step();
    }
    ASSERT_EQ(window.GetLevelIndex(), 1);
    EXPECT_EQ(state, kd::CGameWindow::FadeIdle) << "the state of the frame drawn before the build";
    EXPECT_EQ(alpha, 255.0f) << "the overlay of the frame drawn before the build";
}

// A level is the player's in the frame it is won, before its closing show:
// saves.xml on disk holds the next level to play with the points, lives and
// gems of that frame and the levels finished; after the campaign's last
// level the campaign is finished (no last played campaign) and its record is
// in records.xml. The frame does not wait for the disk: the files' sync
// (which a busy disk makes last a tenth of a second and more) is held back
// on the saving thread until the frame has ended, and what the frame saved is
// on disk once it is let go. The game left during the show (the window's
// end, then the saves at exit) keeps all that, with one record of the game.
TEST_F(GameWindow, AWonLevelIsSavedFromTheFrameItIsWonWithoutThatFrameWaitingForTheDiskAndStaysWhenTheGameIsLeft)
{
    // The sync steps: taken on the main thread (counted), or held on the
    // saving thread until let go.
    std::mutex mutex;
    std::condition_variable changed;
    bool letGo = false;
    int syncsOnMain = 0, syncsHeld = 0;
    const std::thread::id main = std::this_thread::get_id();
    qv::misc::CSaveFile::SetStepHook([&](qv::misc::SaveStep step, const std::string&) {
        if (step != qv::misc::SaveStep::Sync)
            return 0;
        std::unique_lock<std::mutex> lock(mutex);
        if (std::this_thread::get_id() == main)
            ++syncsOnMain;
        else
        {
            ++syncsHeld;
            changed.wait_for(lock, std::chrono::seconds(60), [&] { return letGo; });
        }
        return 0;
    });
    struct HookGone
    {
        ~HookGone()
        {
            qv::misc::CSaveFile::FinishBackgroundCommits();
            qv::misc::CSaveFile::SetStepHook(nullptr);
        }
    } hookGone;

    struct Case
    {
        int Level;
        const char* Player;
    };
    const std::string difficulty = kd::CGameWindow::GetCurrentDifficultyId();
    const std::string saves = qv::misc::ConvertWideToUtf8(kd::CProfileManager::Instance().GetPath());
    const std::string records = qv::misc::ConvertWideToUtf8(kd::CRecordTable::Instance().GetPath());
    for (const Case& c : {Case{0, "Ann"}, Case{1, "Bob"}})
    {
        const bool last = c.Level == 1;
        SCOPED_TRACE(last ? "the campaign's last level" : "a level before the last");
        kd::CProfileManager::Instance().CreateProfile(qv::misc::ConvertUtf8ToWide(c.Player), true);
        kd::CGameWindow& window = Start(c.Level, 150, 7, 2);
        {
            std::lock_guard<std::mutex> lock(mutex);
            letGo = false;
            syncsOnMain = syncsHeld = 0;
        }
        for (int frame = 0; frame < 400 && window.GetLevel().GetCurrentStage() <= kd::LevelStageGameplay; ++frame)
            Step();
        ASSERT_EQ(window.GetLevel().GetCurrentStage(), kd::LevelStageStopBalls) << "the closing show begins";
        {
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_EQ(syncsOnMain, 0) << "the frame the level is won in waited for the disk";
            letGo = true;
        }
        changed.notify_all();
        qv::misc::CSaveFile::FinishBackgroundCommits();
        EXPECT_EQ(syncsHeld, last ? 2 : 1) << "the files the win saved: the progress, and the records after the last level";

        gametest::SavedProgress won;
        won.Found = true;
        won.LastCampaign = last ? "" : "Two levels";
        won.CurrentLevel = won.LevelsFinished = c.Level + 1;
        won.Points = window.GetPlayer().GetScore();
        won.Lives = window.GetPlayer().GetLives();
        won.Gems = static_cast<int>(window.GetPlayer().GetGems());
        EXPECT_GT(won.Points, 150) << "the level's win score is in";
        int held = 0, withScore = 0;
        EXPECT_EQ(gametest::SavedProgress::Read(saves, c.Player, "Two levels", difficulty).Describe(), won.Describe())
            << "saved from the frame the level is won in";
        gametest::SavedProgress::CountRecords(records, difficulty, c.Player, won.Points, held, withScore);
        EXPECT_EQ(withScore, last ? 1 : 0) << "records of the game saved from the frame the level is won in";

        Game.reset();
        ASSERT_TRUE(kd::CProfileManager::Instance().Save());
        ASSERT_TRUE(kd::CRecordTable::Instance().Save());
        EXPECT_EQ(gametest::SavedProgress::Read(saves, c.Player, "Two levels", difficulty).Describe(), won.Describe())
            << "after the game was left";
        gametest::SavedProgress::CountRecords(records, difficulty, c.Player, won.Points, held, withScore);
        EXPECT_EQ(held, 1) << "records of the player after the game was left";
        EXPECT_EQ(withScore, 1);
    }
}

// The fade overlay's alpha follows the fade timer: opaque at the start,
// half way at half the fade-in, clear once shown.
TEST_F(GameWindow, FadeAlphaFollowsTheFadeTimer)
{
    kd::CGameWindow& window = Start();
    EXPECT_EQ(window.GetFadeAlpha(), 255.0f);
    Step(0.0f); // 1 -> 2, timer at 0
    EXPECT_EQ(window.GetFadeState(), 2);
    EXPECT_EQ(window.GetFadeAlpha(), 255.0f);
    Step(window.GetFadeInTime() / 2);
    EXPECT_NEAR(window.GetFadeAlpha(), 127.5f, 0.5f);
    Step(window.GetFadeInTime() / 2 + 1.0f);
    EXPECT_EQ(window.GetFadeState(), 3);
    EXPECT_EQ(window.GetFadeAlpha(), 0.0f);
}

// A level may end without fading out (its closing show switched off): the
// next level then starts under whatever overlay the level before had (none
// once it had faded in), and the frame drawn after that update must already
// be black, not the new level shown through it until the fade's next step.
TEST_F(GameWindow, TheNextLevelIsBlackFromTheFrameItStartsIn)
{
    leveltest::InstallGameSettings(false);
    kd::CGameWindow& window = Start();
    for (int frame = 0; frame < 100 && window.GetLevelIndex() == 0; ++frame)
    {
        Step();
        if (window.GetLevelIndex() == 0)
        {
            EXPECT_NE(window.GetFadeState(), kd::CGameWindow::FadeStartOut) << "the level fades out";
        }
    }
    ASSERT_EQ(window.GetLevelIndex(), 1);
    EXPECT_EQ(window.GetFadeState(), kd::CGameWindow::FadeStartIn);
    EXPECT_EQ(window.GetFadeAlpha(), 255.0f) << "the overlay the next level's first frame is drawn with";
}

// The complete flag set by a script or the debug key records result 2, an
// ordinary completion 1; a loss records 5.
TEST_F(GameWindow, StatisticsRecordHowTheLevelEnded)
{
    kd::CProfileManager::Instance().CreateProfile(L"Ann", true);
    for (bool forced : {false, true})
    {
        kd::CGameWindow& window = Start();
        kd::CStatistics::Instance().Clear();
        ASSERT_TRUE(kd::CStatistics::Instance().AddRecord(&window.GetPlayer()));
        if (forced)
            window.GetLevel().SetComplete();
        for (int frame = 0; frame < 400 && window.GetLevelIndex() == 0; ++frame)
            Step();
        ASSERT_EQ(window.GetLevelIndex(), 1) << forced;
        const kd::CStatistics::Record& record = kd::CStatistics::Instance().GetRecords().back();
        EXPECT_EQ(record.StopReason, forced ? kd::CStatistics::LevelCompleteWarpLevel : kd::CStatistics::LevelComplete)
            << forced;
        EXPECT_EQ(record.LivesEnd, 2u);
        EXPECT_EQ(record.ScoresEnd, static_cast<uint32_t>(window.GetPlayer().GetScore()));
        EXPECT_EQ(record.GemsEnd, 3u);
    }

    kd::CGameWindow& window = Start(0, 100, 3, 0);
    ASSERT_TRUE(kd::CStatistics::Instance().AddRecord(&window.GetPlayer()));
    window.GetPlayer().SetLives(-1);
    Step();
    EXPECT_EQ(kd::CStatistics::Instance().GetRecords().back().StopReason, kd::CStatistics::LostAllLives);
}

// Lives at 0 play on; at -1 the loss hook runs once, with the lose sound,
// progress saved and the game paused; the end-of-level flag blocks repeats.
TEST_F(GameWindow, LosingRunsTheLoseHookOnce)
{
    kd::CGameWindow& window = Start(0, 100, 3, 0);
    for (int i = 0; i < 5; ++i)
        Step();
    EXPECT_EQ(Count(Main.Calls(), "lose"), 0);
    EXPECT_FALSE(window.IsPaused());

    window.GetPlayer().SetLives(-1);
    for (int i = 0; i < 20; ++i)
        Step();
    EXPECT_EQ(Count(Main.Calls(), "lose"), 1);
    EXPECT_TRUE(window.IsEndOfLevel());
    EXPECT_TRUE(window.IsPaused());
    window.PauseGame(false); // even running again it does not lose twice
    for (int i = 0; i < 20; ++i)
        Step();
    EXPECT_EQ(Count(Main.Calls(), "lose"), 1);

    // A new game clears the flag: the next loss is reported again.
    window.InitGame(kGuid, 0, 0, 0, 0);
    window.GetPlayer().SetLives(-1);
    Step();
    EXPECT_EQ(Count(Main.Calls(), "lose"), 2);
}

// "game.update" follows play time: once per whole second while the game
// runs, never while it is paused.
TEST_F(GameWindow, UpdateHookRunsOncePerSecondOfPlay)
{
    kd::CGameWindow& window = Start();
    for (int i = 0; i < 30; ++i)
        Step();
    EXPECT_EQ(Count(Main.Calls(), "update"), 3);

    window.PauseGame(true);
    for (int i = 0; i < 50; ++i)
        Step();
    EXPECT_EQ(Count(Main.Calls(), "update"), 3);

    window.PauseGame(false);
    for (int i = 0; i < 10; ++i)
        Step();
    EXPECT_EQ(Count(Main.Calls(), "update"), 4);
}

// A hook the scripts do not define is reported once, not every second, and
// the game goes on.
TEST_F(GameWindow, MissingHookIsReportedOnce)
{
    Main.Lua().Run("game.update = nil");
    Start();
    for (int i = 0; i < 50; ++i)
        Step();
    const int reports = static_cast<int>(std::count_if(Main.Errors.begin(), Main.Errors.end(), [](const std::string& e) {
        return e.find("can't find function game.update") != std::string::npos;
    }));
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(Game->GetPlayTimer()->GetTime(), 5000.0f);

    // Defined later, it runs from then on.
    Main.Lua().Run("game.update = function() record('update') end");
    for (int i = 0; i < 10; ++i)
        Step();
    EXPECT_EQ(Count(Main.Calls(), "update"), 1);
}

// The window holds at most one pause of the group "game": two pauses and one
// resume leave play running; a pause somebody else holds stays.
TEST_F(GameWindow, PauseIsCountedOnceByTheWindow)
{
    kd::CGameWindow& window = Start();
    qv::core::CGroupTimer* game = gametest::GameTimerTree::Get("game");
    window.PauseGame(true);
    window.PauseGame(true);
    EXPECT_TRUE(game->IsPaused());
    window.PauseGame(false);
    EXPECT_FALSE(window.IsPaused());
    EXPECT_FALSE(game->IsPaused());
    const float before = window.GetPlayTimer()->GetTime();
    Step();
    EXPECT_EQ(window.GetPlayTimer()->GetTime(), before + 100.0f);

    window.PauseGame(false); // a resume with nothing paused takes nothing away
    game->Pause(true);       // somebody else's pause
    window.PauseGame(true);
    window.PauseGame(false);
    EXPECT_EQ(game->GetPauseCount(), 1);
    game->Pause(false);

    // The pause menu request pauses and calls the menu hook once.
    window.ShowOptionsOnNextUpdate();
    Step();
    Step();
    EXPECT_EQ(Count(Main.Calls(), "menu"), 1);
    EXPECT_TRUE(window.IsPaused());
}

// Debug flag 1 (F4 with cheats on) shows every ball's speed over the game in
// the font "main", one line per ball on a dim band; the other flags show
// nothing. (Without a GL texture the glyphs reach no device: the bands show
// where the lines go.)
TEST_F(GameWindow, DebugFlagOneShowsTheSpeedOfEveryBall)
{
    gametest::TinyFont font("main", "bal0123456789:");
    kd::CGameWindow& window = MakeWindow();
    kd::CLevel& level = window.GetLevel();
    for (float speed : {350.0f, 420.6f})
    {
        boost::intrusive_ptr<kd::CBall> ball(new kd::CBall(&level));
        ball->SetSpeed(speed);
        ASSERT_TRUE(level.AddBall(ball));
    }
    auto quads = [&window] {
        gametest::RecordingRenderer r;
        r->SetSourceResolution(1024, 768);
        window.Draw(r.get());
        return r.QuadBoxes();
    };
    const size_t plain = quads().size();
    EXPECT_TRUE(window.GetBallSpeedLines().empty());

    level.SetDebugFlags(2);
    EXPECT_TRUE(window.GetBallSpeedLines().empty());
    EXPECT_EQ(quads().size(), plain);

    level.SetDebugFlags(3);
    EXPECT_EQ(window.GetBallSpeedLines(), (std::vector<std::wstring>{L"ball 1: 350", L"ball 2: 421"}));
    const std::vector<qv::misc::Rect<float>> shown = quads();
    ASSERT_EQ(shown.size(), plain + 2);
    // Nine glyphs of 7 and two blanks of 4 pixels; lines 8 pixels high, 2 apart,
    // from (8, 8) inside the level widget at the window's corner.
    int bands = 0;
    for (const qv::misc::Rect<float>& q : shown)
        if (q.X == 8.0f && q.Width == 71.0f && q.Height == 8.0f && (q.Y == 8.0f || q.Y == 18.0f))
            ++bands;
    EXPECT_EQ(bands, 2);
}

// Progress lands in saves.xml: last played campaign and difficulty, lives,
// score, level and gems; without a profile or without a campaign nothing is
// written.
TEST_F(GameWindow, SaveProgressWritesTheProfile)
{
    Start(1, 4321, 12, 3); // no profile: no file
    EXPECT_EQ(SavesFile(), "");

    kd::CProfileManager::Instance().CreateProfile(L"Ann", true);
    MakeWindow().InitGame("{no such campaign}", 0, 1, 1, 1);
    EXPECT_EQ(Progress("Two levels", kd::CGameWindow::GetCurrentDifficultyId()), nullptr);

    Start(1, 4321, 12, 3);
    const std::string saves = SavesFile();
    const std::string difficulty = kd::CGameWindow::GetCurrentDifficultyId();
    EXPECT_NE(saves.find("Two levels"), std::string::npos) << saves;
    EXPECT_NE(saves.find(kGuid), std::string::npos) << saves;
    EXPECT_NE(saves.find("\"" + difficulty + "\""), std::string::npos) << saves;
    for (const char* field : {"lifes_count=\"3\"", "points_numer=\"4321\"", "current_game_last_level=\"1\"",
                              "gems_colected=\"12\"", "levels_fineshed=\"1\""})
        EXPECT_NE(saves.find(field), std::string::npos) << field << "\n" << saves;
    kd::CProfile* ann = kd::CProfileManager::Instance().GetCurrentProfile();
    EXPECT_EQ(ann->GetLastPlayedCampaignId(), "Two levels");
    EXPECT_EQ(ann->GetLastPlayedDifficultyLevelId(), difficulty);
    EXPECT_EQ(ann->GetLastPlayedCampaignGUID(), kGuid);
    EXPECT_EQ(ann->GetCampaign("Two levels")->Rating, -1.0f);
}

// In a window the level widget maps the pointer from the held span onto the
// field; in full screen the pointer is not held, and the level gets the point
// as it is, also in the first frame after the game turned to full screen from
// a window. Back in a window the span is there again.
TEST_F(GameWindow, ThePointerSpanOfAWindowIsNotKeptInFullScreen)
{
    // A window at (100, 50) whose client shows the game's screen 1:1.
    qv::graphics::test::CFixedSizeHost host(1024, 768);
    qv::graphics::test::CScopedRenderHost installed(&host);
    gametest::GuiTestApp app;
    app.App->GetRenderer().UpdateWindowInfo();
    kd::CGameOptions& options = kd::CGameOptions::Instance();
    const bool wasFullScreen = options.GetFullScreenMode();
    kd::CGameWindow& window = MakeWindow();
    const auto doc = gametest::LoadWindow(
        window, "<window id=\"kd_game_window\" width=\"1024\" height=\"768\">"
                "<kd_level_widget id=\"kd_level_widget\" x=\"0\" y=\"0\" width=\"851\" height=\"768\"/></window>");
    window.InitGame(kGuid, 0, 100, 3, 2);
    kd::CLevelWidget* field = window.GetLevelWidget();
    // The test's levels name no paddle: one of the game's, as a level makes it.
    window.GetLevel().SetBoard(boost::intrusive_ptr<kd::CBoard>(new kd::CBoard()));
    ASSERT_NE(field, nullptr);
    // A point near the field's left edge: inside the span's first pixels it
    // maps to the wall; as it is, it stays where it is.
    const qv::misc::Vector<int> point(4, 300);
    const auto remapped = [&] {
        const qv::misc::Vector<float> at = field->ToFieldPoint(point);
        return at.X != static_cast<float>(point.X) || at.Y != static_cast<float>(point.Y);
    };
    for (const bool fullScreen : {false, true, false})
    {
        options.SetFullScreenMode(fullScreen);
        Step();
        EXPECT_EQ(remapped(), !fullScreen) << (fullScreen ? "in full screen" : "in a window");
    }
    options.SetFullScreenMode(wasFullScreen);
}

// In windowed mode the pointer stays in the play area of the picture, from
// its first row to its last (the row below is not the window's); the
// margins (6.3 % of the paddle, 173 pixels on the right) are game pixels and
// scale with the picture, which a window wider or taller than 4:3 shows
// between black bands: the bands are no play area.
TEST(GameWindowPointer, ClampKeepsThePointerInThePicturesPlayAreaAtItsScale)
{
    typedef qv::misc::Vector<int> P;
    struct Case
    {
        qv::misc::Rect<float> picture;
        P pointer;
        P expected;
    };
    const Case cases[] = {
        // A 4:3 window at (100, 50): the picture fills it.
        {{100, 50, 1024, 768}, P(0, 300), P(106, 300)},
        {{100, 50, 1024, 768}, P(2000, 300), P(945, 300)},
        {{100, 50, 1024, 768}, P(500, 0), P(500, 50)},
        {{100, 50, 1024, 768}, P(500, 2000), P(500, 817)}, // the picture's last row
        {{100, 50, 1024, 768}, P(500, 300), P(500, 300)},
        {{0, 0, 2048, 1536}, P(2047, 10), P(1690, 10)},
        {{0, 0, 2048, 1536}, P(0, 10), P(12, 10)},
        {{0, 0, 512, 384}, P(511, 10), P(423, 10)},
        // A 1280 x 720 window at (200, 100): the picture is 960 x 720 from
        // x 360, between bands of 160 columns; the window's first and last
        // columns are in the bands.
        {{360, 100, 960, 720}, P(200, 300), P(365, 300)},
        {{360, 100, 960, 720}, P(1479, 300), P(1152, 300)},
        {{360, 100, 960, 720}, P(700, 300), P(700, 300)},
        // An 800 x 800 window at (0, 0): the picture is 800 x 600 from y 100.
        {{0, 100, 800, 600}, P(400, 0), P(400, 100)},
        {{0, 100, 800, 600}, P(400, 799), P(400, 699)},
        {{0, 100, 800, 600}, P(0, 799), P(4, 699)},
        // A picture whose edge falls inside a row: that row is its last.
        {{0, 60, 1366, 1024.5f}, P(400, 2000), P(400, 1084)},
        {{0, 0.25f, 800, 599.75f}, P(400, 2000), P(400, 599)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kd::CGameWindow::ClampPointer(c.pointer, c.picture, 100.0f), c.expected)
            << c.picture.X << "," << c.picture.Y << " " << c.picture.Width << "x" << c.picture.Height << ": "
            << c.pointer.X << "," << c.pointer.Y;
}

// A window dragged partly off the screen: the pointer stops at the screen's
// edge, so the held play area ends there, and a pointer held at that edge
// counts as at the wall (the span the level maps onto the field ends
// there too). Where the play area is wholly on the screen, or wholly off it,
// it is as without the screen.
TEST(GameWindowPointer, APlayAreaPartlyOffTheScreenEndsAtTheScreensEdge)
{
    typedef qv::misc::Vector<int> P;
    typedef qv::misc::Rect<int> Screen;
    struct Case
    {
        const char* what;
        qv::misc::Rect<float> picture;
        Screen screen;
        P pointer;
        P expected;
    };
    const Screen screen(0, 0, 1280, 1024);
    const Case cases[] = {
        {"344 columns off the right", {600, 128, 1024, 768}, screen, P(2000, 300), P(1279, 300)},
        {"... its left side", {600, 128, 1024, 768}, screen, P(0, 300), P(606, 300)},
        {"199 columns off the left", {-199, 128, 1024, 768}, screen, P(-500, 300), P(0, 300)},
        {"... its right side", {-199, 128, 1024, 768}, screen, P(2000, 300), P(646, 300)},
        {"its bottom off", {100, 500, 1024, 768}, screen, P(500, 2000), P(500, 1023)},
        {"its top off", {100, -40, 1024, 768}, screen, P(500, -100), P(500, 0)},
        {"on a second screen to the left", {-1200, 128, 1024, 768}, Screen(-1280, 0, 2560, 1024), P(-2000, 300),
         P(-1194, 300)},
        {"wholly on the screen", {100, 50, 1024, 768}, screen, P(2000, 2000), P(945, 817)},
        {"wholly off the screen", {2000, 50, 1024, 768}, screen, P(0, 300), P(2006, 300)},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(kd::CGameWindow::ClampPointer(c.pointer, c.picture, 100.0f, &c.screen), c.expected) << c.what;
        // The held edge is a wall: the game's pixel of the held point lies
        // at or beyond the span's end on that side.
        float left = 0.0f, right = 0.0f;
        kd::CGameWindow::HeldPointerSpan(c.picture, 100.0f, &left, &right, &c.screen);
        const float game = static_cast<float>(c.expected.X) - c.picture.X;
        if (c.pointer.X > c.expected.X)
        {
            EXPECT_GE(game, right) << c.what;
        }
        else if (c.pointer.X < c.expected.X)
        {
            EXPECT_LE(game, left) << c.what;
        }
    }
}

// In play, where a pointer that the hit test would give to something else
// or to nothing acts on the field (the level widget, 851 x 768 at the
// picture's top left): at or beyond the field's left edge (the first column,
// the band beside the picture) at that edge, at or beyond its right edge
// (the HUD column, the last column, the band) at that edge, on the field's
// outline where it is; always within the field's rows. Inside the field the
// hit test gives it to the field.
TEST(GameWindowPointer, PointsAtOrBeyondTheFieldsEdgesActAtThem)
{
    typedef qv::misc::Vector<int> P;
    const qv::misc::Rect<float> field(0, 0, 851, 768);
    struct Case
    {
        P point;
        bool onField;
        P expected;
    };
    const Case cases[] = {
        {P(0, 400), true, P(0, 400)},      // the first column
        {P(-170, 400), true, P(0, 400)},   // a click in the left band
        {P(0, 800), true, P(0, 768)},      // ... below the picture
        {P(851, 300), true, P(851, 300)},  // on the field's right edge
        {P(852, 300), true, P(851, 300)},  // the HUD column's first column
        {P(950, 300), true, P(851, 300)},  // ... its middle
        {P(950, 0), true, P(851, 0)},      // ... its top row
        {P(1023, 767), true, P(851, 767)}, // the last column
        {P(1300, -5), true, P(851, 0)},    // a click in the right band, above the picture
        {P(400, 0), true, P(400, 0)},      // on the field's top edge
        {P(400, 768), true, P(400, 768)},  // ... its bottom edge
        {P(400, 900), true, P(400, 768)},  // a click in a band below the picture
        {P(1, 400), false, P()},           // inside the field: hit as ever
        {P(850, 767), false, P()},
        {P(425, 1), false, P()},
    };
    for (const Case& c : cases)
    {
        P onField(-1, -1);
        EXPECT_EQ(kd::CGameWindow::EdgePointOnField(c.point, field, &onField), c.onField)
            << c.point.X << "," << c.point.Y;
        if (c.onField)
        {
            EXPECT_EQ(onField, c.expected) << c.point.X << "," << c.point.Y;
        }
    }
}

// In a window the pointer held at either limit of the play area reaches the
// game, truncated to the screen's and then the game's whole pixels, at or
// beyond the span that reaches from wall to wall; the span gives up no more
// than a few pixels at each end. Pictures at the scales
// of the windows players have, at whole and fractional places, and the
// paddle's five widths.
TEST(GameWindowPointer, TheHeldPointerCountsAsAtTheWalls)
{
    const qv::misc::Rect<float> pictures[] = {
        {0, 0, 1024, 768},       {100, 50, 1024, 768},  {0, 0, 800, 600},    {37, 12, 640, 480},
        {360, 100, 960, 720},    {160.5f, 0, 1066.667f, 800}, {0, 0, 1600, 1200}, {0, 60, 1366, 1024.5f},
        {0, 0, 2880, 2160},
    };
    for (const qv::misc::Rect<float>& picture : pictures)
        for (const float paddle : {60.0f, 80.0f, 100.0f, 140.0f, 200.0f})
        {
            const float scale = picture.Width / 1024.0f;
            float left = 0.0f, right = 0.0f;
            kd::CGameWindow::HeldPointerSpan(picture, paddle, &left, &right);
            const kd::CGameWindow::PlayArea area = kd::CGameWindow::HeldPlayArea(picture, paddle);
            // As an event reaches the game: the picture's place in whole
            // pixels of the screen, the point truncated to the game's.
            const auto game = [&](int x) {
                return std::trunc((static_cast<float>(x) - std::trunc(picture.X)) / scale);
            };
            const std::string what = std::to_string(picture.Width) + " wide at " + std::to_string(picture.X) +
                                     ", paddle " + std::to_string(paddle);
            EXPECT_LE(game(area.Left), left) << what;
            EXPECT_GE(game(area.Right), right) << what;
            // Three pixels of the screen inside, and at least three of the game.
            const int inside = static_cast<int>(std::ceil(3.0f * std::max(1.0f, scale)));
            EXPECT_GT(game(area.Left + inside), left) << what;
            EXPECT_LT(game(area.Right - inside), right) << what;
        }
}

// The difficulty ids name the four levels.
TEST(GameWindowIds, DifficultyIds)
{
    EXPECT_EQ(kd::CGameWindow::GetDifficultyId(0), "Easy");
    EXPECT_EQ(kd::CGameWindow::GetDifficultyId(1), "Normal");
    EXPECT_EQ(kd::CGameWindow::GetDifficultyId(2), "Hard");
    EXPECT_EQ(kd::CGameWindow::GetDifficultyId(3), "Expert");
    EXPECT_EQ(kd::CGameWindow::GetDifficultyId(4), "");
}

} // namespace
