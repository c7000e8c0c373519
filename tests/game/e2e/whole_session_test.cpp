// A first-time player's whole session with the shipped game, on the offscreen
// driver with silent audio and input sent as SDL events only: the logos (each
// clicked away), the main menu, the profile name (no piece of the menu shows
// beside its dialog), the stock campaign chosen, level 1 played with the
// mouse, the way back to the menu, the records, a campaign of the player's
// own put in their campaign folder and played on the hard difficulty, and the
// exit; in the other session Return on the still empty name leaves the
// dialog up with its field keeping the keyboard and its caret, the name typed
// then is confirmed with Return, and every life is lost, with Escape pressed
// while a missed ball waits for the next. Afterwards the player's files are on disk
// and parse, and nothing reported an error. Another session draws its frames
// only where they changed and compares them with whole frames through the
// moments where play freezes or a window opens over it. A last one presses
// Escape at each moment of a level's opening and of a help bubble's opening
// and closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "SessionDriver.h"
#include "SessionSteps.h"
#include "UserCampaignFile.h"
#include "game/campaign/Campaign.h"
#include "game/play/bricks/Bonus.h"
#include "game/play/paddle/Ball.h"
#include "game/play/paddle/Board.h"
#include "game/play/paddle/StartLevelBallEffect.h"
#include "game/play/world/BubbleHelpWindow.h"
#include "game/play/world/Level.h"
#include "game/play/world/PlayerState.h"
#include "game/screens/GameWindow.h"
#include "game/screens/LogoWidget.h"
#include "game/screens/MainMenu.h"
#include "game/services/Difficulty.h"
#include "game/scene/TimerEffect.h"
#include "qv/core/Timer.h"
#include "qv/core/Application.h"
#include "qv/core/Settings.h"
#include "qv/gui/BaseWindow.h"
#include "qv/gui/EditWidget.h"
#include "qv/gui/LabelWidget.h"
#include "qv/gui/WidgetManager.h"
#include "qv/misc/StringUtils.h"

namespace {

using gametest::BallWaitsOnPaddle;
using gametest::FollowBall;
using gametest::kSecond;
using gametest::Launch;
using gametest::LowestBall;
using gametest::MainMenuIsUp;
using gametest::PlayedLevel;
using gametest::SessionDriver;
using gametest::StartLevelOne;
using Vec = qv::misc::Vector<float>;

const char* const kPlayerName = "Tester Ann";

std::string Digits(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        if (c >= L'0' && c <= L'9')
            out += static_cast<char>(c);
    return out;
}

std::string Narrow(const std::wstring& text) { return qv::misc::ConvertWideToUtf8(text); }

/// The main menu's shown pieces (widgets with a size) that the dialog on
/// top of it does not cover, by id, and a hidden background (a widget that
/// fills the menu); "" when none shows and the background does.
std::string MenuPiecesBesideDialog(const SessionDriver& d)
{
    qv::core::CApplication* app = qv::core::CApplication::GetCurrent();
    const qv::gui::CBaseWindow* menu = app ? app->GetWidgetManager().GetMainWindow().get() : nullptr;
    const qv::gui::CBaseWindow* dialog = d.FrontWindow();
    if (!menu || !dialog || dialog == menu)
        return "(no dialog over the menu)";
    const Vec at = dialog->GetAbsPos(true), size = dialog->GetSize();
    std::string shown;
    for (const qv::gui::WidgetPtr& piece : menu->GetWidgets())
    {
        const Vec p = piece->GetAbsPos(true), s = piece->GetSize();
        const bool hidden = (piece->GetFlags() & qv::gui::CBaseWidget::FlagHidden) != 0;
        const bool background = s.X >= menu->GetSize().X && s.Y >= menu->GetSize().Y;
        if (background && hidden)
            shown += std::string(shown.empty() ? "" : "; ") + "the background is hidden";
        if (background || hidden || s.X <= 0.0f || s.Y <= 0.0f || dynamic_cast<const qv::gui::CBaseWindow*>(piece.get()))
            continue;
        if (p.X < at.X || p.Y < at.Y || p.X + s.X > at.X + size.X || p.Y + s.Y > at.Y + size.Y)
            shown += std::string(shown.empty() ? "" : "; ") + piece->GetId().c_str();
    }
    return shown;
}

/// The front window's rectangle on the screen.
qv::misc::Rect<int> FrontRect(const SessionDriver& d)
{
    const qv::gui::CBaseWindow* front = d.FrontWindow();
    const Vec at = front->GetAbsPos(true), size = front->GetSize();
    return qv::misc::Rect<int>(int(at.X), int(at.Y), int(size.X), int(size.Y));
}

/// The pixels of `now` inside `area` (or outside it) that are not those of
/// `before`.
size_t ChangedPixels(const SessionDriver::Picture& before, const SessionDriver::Picture& now,
                     const qv::misc::Rect<int>& area, bool inside)
{
    if (before.Rgba.size() != now.Rgba.size() || before.Rgba.empty())
        return ~size_t(0);
    size_t changed = 0;
    for (int y = 0; y < now.Height; ++y)
        for (int x = 0; x < now.Width; ++x)
        {
            if ((x >= area.X && x < area.X + area.Width && y >= area.Y && y < area.Y + area.Height) != inside)
                continue;
            const size_t at = (size_t(y) * size_t(now.Width) + size_t(x)) * 4;
            changed += std::memcmp(&before.Rgba[at], &now.Rgba[at], 3) != 0 ? 1 : 0;
        }
    return changed;
}

/// Return pressed while the name field is still empty: a player needs a
/// name, so the dialog stays, and its field keeps the keyboard and shows its
/// caret where it showed it, so that what the player types next lands in it.
void ReturnOnAnEmptyName(SessionDriver& d)
{
    d.WaitStill("profile_name_edit");
    auto* edit = dynamic_cast<qv::gui::CEditWidget*>(d.Shown("profile_name_edit"));
    if (!edit)
        d.Fail("the profile name field is no edit field: " + d.DescribeScreen());
    EXPECT_EQ(Narrow(edit->GetText()), "") << "the first start offers a name";
    const qv::gui::CImageWidget* caret = edit->GetCaretPicture();
    const Vec at = caret->GetAbsPos(true), size = caret->GetSize();
    const qv::misc::Rect<int> caretRect(int(at.X), int(at.Y), int(size.X) + 1, int(size.Y) + 1);
    EXPECT_GT(size.X * size.Y, 0.0f) << "the caret has a picture";
    const SessionDriver::Picture before = d.ReadFrame();

    d.Key(SDLK_RETURN);
    for (int i = 0; i < 10; ++i)
        d.NextFrame("Return on the empty name is answered");
    edit = dynamic_cast<qv::gui::CEditWidget*>(d.Shown("profile_name_edit"));
    if (!edit || !d.Shown("ok"))
        d.Fail("the profile window closed on Return with no name: " + d.DescribeScreen());
    const qv::gui::CWidget* focused = d.FrontWindow()->GetFocusedWidget();
    EXPECT_EQ(focused, edit) << "the keyboard went to " << (focused ? focused->GetId().c_str() : "nothing");
    EXPECT_TRUE(edit->IsFocused());
    EXPECT_FALSE(edit->GetCaretPicture()->GetFlags() & qv::gui::CBaseWidget::FlagHidden) << "the caret is hidden";
    EXPECT_EQ(ChangedPixels(before, d.ReadFrame(), caretRect, true), 0u)
        << "pixels of the caret's place that changed on Return";
}

/// Logos, main menu (screenshot), then the profile name the first start asks
/// for, typed key by key as soon as the dialog shows (its field has the
/// focus) and confirmed with the OK button, or else first refused on Return
/// while the field is empty, then typed and confirmed with Return while the
/// name's edit still has the focus.
void StartAsNewPlayer(SessionDriver& d, bool confirmWithReturn = false)
{
    int frames = 0;
    d.WaitFor("the logos (watched or clicked away), then the main menu", 90 * kSecond, [&] {
        ++frames;
        return MainMenuIsUp();
    });
    // Five pictures of four seconds each, unless each is clicked away.
    if (d.ClickThroughLogos)
        EXPECT_LT(frames, 2 * kSecond) << "a click skips the picture on screen";
    else
        EXPECT_GE(frames, 20 * kSecond);
    // Let the menu's windows settle before the picture is taken.
    for (int i = 0; i < kSecond; ++i)
        d.NextFrame("the main menu settles");
    d.Screenshot("main_menu");

    d.WaitFor("the first start asks for a profile name", 10 * kSecond,
              [&] { return d.Shown("profile_name_edit") != nullptr; });
    EXPECT_EQ(MenuPiecesBesideDialog(d), "") << "the main menu's pieces beside the name dialog, or its background hidden";
    if (confirmWithReturn)
        ReturnOnAnEmptyName(d);
    gametest::TypePlayerName(d, kPlayerName);
    if (confirmWithReturn)
        d.Key(SDLK_RETURN);
    else
        d.Click("ok");
    gametest::WaitForMenuAfterName(d);
    d.WaitFor("the welcome text names the new player", 5 * kSecond,
              [&] { return Narrow(d.TextOf("welcome_label")).find(kPlayerName) != std::string::npos; });
}

/// The paddle as far from the lowest ball as the playfield allows.
void AvoidBall(SessionDriver& d, kd::CLevel& level)
{
    const kd::CBall* ball = LowestBall(level);
    kd::CBoard* board = level.GetBoard();
    if (!ball || !board)
        return;
    const qv::misc::Rect<float>& field = level.GetRect();
    const float middle = field.X + field.Width / 2.0f;
    const float x = ball->GetPosition().X < middle ? field.X + field.Width - 20.0f : field.X + 20.0f;
    d.MoveMouse(d.LevelToScreen(Vec(x, board->GetPosition().Y)));
}

/// Whether a row of the records window shows the player with `score`;
/// `rows` gets what the rows read.
bool PlayerRowShown(const SessionDriver& d, int score, std::string& rows)
{
    rows.clear();
    bool found = false;
    for (int i = 1; i <= 10; ++i)
    {
        const std::string n = std::to_string(i);
        const std::string name = Narrow(d.TextOf(("record_name_" + n).c_str()));
        const std::string points = Digits(d.TextOf(("record_score_" + n).c_str()));
        rows += "[" + name + " " + points + "]";
        found = found || (name.find(kPlayerName) != std::string::npos && points == std::to_string(score));
    }
    return found;
}

/// Opens the records from the main menu and finds the player's row with
/// `score`; takes a screenshot; goes back to the menu.
void CheckRecords(SessionDriver& d, int score)
{
    d.WaitFor("back on the main menu", 20 * kSecond, [&] { return MainMenuIsUp() && d.Shown("records"); });
    d.Click("records");
    std::string rows;
    const std::string step = "the records show " + std::string(kPlayerName) + " with the score " + std::to_string(score);
    try
    {
        d.WaitFor(step, 10 * kSecond, [&] { return PlayerRowShown(d, score, rows); });
    }
    catch (SessionDriver::StepFailed& failed)
    {
        failed.What += "; the rows read " + rows;
        throw;
    }
    std::printf("records rows: %s\n", rows.c_str());
    d.Screenshot("records");
    d.Click("back");
}

void ExitFromMenu(SessionDriver& d)
{
    d.WaitFor("back on the main menu after the records", 10 * kSecond,
              [&] { return MainMenuIsUp() && d.Shown("exit"); });
    d.Click("exit");
    d.WaitForExit("\"exit\" ends the program's loop", 10 * kSecond);
}

/// The help bubble the game opens the first time a bonus of a kind or a gem
/// falls (and when gems buy a life) holds the game until it is answered; a
/// player reads it and clicks OK. Which of them opens in a run depends on
/// what the ball breaks, and that differs from run to run (the game's random
/// draws, the ball's bounces among them, are seeded from the clock). True
/// when one was on screen.
bool AnswerHelpBubble(SessionDriver& d)
{
    if (!dynamic_cast<kd::CBubbleHelpWindow*>(d.FrontWindow()) || !d.Shown("ok"))
        return false;
    d.Click("ok");
    return true;
}

/// A campaign file of the player's own put in the campaign folder the README
/// names, chosen in the campaign window with the mouse and played on "hard"
/// until a ball has broken one of its bricks; the pause menu leads back to
/// the main menu.
void PlayOwnCampaign(SessionDriver& d)
{
    const gametest::UserCampaignFile own;
    const std::string file = d.HomeFolder() + "/QuadVector/Brick Breaker/en/properties/campaigns/my_bricks.tpk";
    if (!own.Write(file))
        d.Fail("the player's campaign could not be written to " + file);
    d.WaitFor("back on the main menu before the player's campaign", 10 * kSecond,
              [&] { return MainMenuIsUp() && d.Shown("play"); });
    d.Click("play");
    d.WaitFor("\"play\" offers the player's campaign beside the stock one", 20 * kSecond, [&] {
        return Narrow(d.TextOf("campaign_name_1")) == "First steps" && Narrow(d.TextOf("campaign_name_2")) == own.Id &&
               d.Shown("campaign_thumbnail_2");
    });
    d.Screenshot("campaign_choice");
    d.Click("campaign_play_2");
    d.Click("hard");
    d.WaitFor("the player's level opens with a ball waiting on the paddle", 60 * kSecond, [&] {
        kd::CLevel* level = PlayedLevel(d);
        return level && d.GameWindow()->GetCampaignGUID() == own.Guid && BallWaitsOnPaddle(*level);
    });
    kd::CGameWindow* window = d.GameWindow();
    kd::le::CCampaign* campaign = kd::le::CCampaigns::Instance().GetCampaignByGUID(own.Guid);
    if (!campaign || campaign->GetFilePath() != file)
        d.Fail("the campaign played is not the player's file");
    if (window->GetCampaignId() != own.Id || window->GetLevelIndex() != 0 ||
        campaign->GetLevel(0)->GetName() != own.LevelName)
        d.Fail("the game does not play the player's level \"" + own.LevelName + "\"");
    if (window->GetLevel().GetBricks().size() != static_cast<size_t>(own.Bricks))
        d.Fail("the player's level has " + std::to_string(window->GetLevel().GetBricks().size()) + " bricks, not " +
               std::to_string(own.Bricks));
    if (kd::CDifficulty::Instance().GetDifficultyLevel() != kd::CDifficulty::DifficultyHard)
        d.Fail("the game does not run on the difficulty chosen");
    d.WaitFor("the HUD shows the player's campaign on \"Hard\"", 5 * kSecond, [&] {
        return Narrow(d.TextOf("campaign_value")) == own.Id && Narrow(d.TextOf("difficulty_value")) == "Hard";
    });
    const int frame = gametest::PlayUntil(
        d, "a ball breaks a brick of the player's level", 120 * kSecond,
        [&](kd::CGameWindow& w) {
            return w.GetLevel().GetBricks().size() < static_cast<size_t>(own.Bricks) || w.GetLevelIndex() > 0;
        },
        [&] { return AnswerHelpBubble(d); });
    std::printf("a brick of the player's level broken after %.1f s of play\n", frame / double(kSecond));
    d.Key(SDLK_ESCAPE);
    d.Click("to_menu");
}

/// The whole level 1 cleared by a paddle that follows the ball; the next
/// level opens; the pause menu leads back to the main menu; the player's own
/// campaign is played.
void WinLevelOne(SessionDriver& d, int& score)
{
    StartAsNewPlayer(d);
    StartLevelOne(d);
    bool shot = false;
    int frame = 0, launches = 0;
    d.WaitFor("level 1 cleared by playing", 240 * kSecond, [&] {
        kd::CGameWindow* window = d.GameWindow();
        if (!window)
            d.Fail("the game window went away during level 1: " + d.DescribeScreen());
        if (window->GetLevelIndex() > 0)
            return true;
        if (AnswerHelpBubble(d))
            return false;
        kd::CLevel& level = window->GetLevel();
        if (BallWaitsOnPaddle(level) && frame % 30 == 0)
        {
            Launch(d, level);
            ++launches;
        }
        else
            FollowBall(d, level, frame);
        if (!shot && launches > 0 && frame > 2 * kSecond && !level.GetBalls().empty() && !BallWaitsOnPaddle(level))
        {
            d.Screenshot("level_in_play");
            shot = true;
        }
        ++frame;
        return false;
    });
    std::printf("level 1 cleared after %.1f s of play, %d launch(es)\n", frame / double(kSecond), launches);
    d.WaitFor("level 2 opens after level 1", 60 * kSecond, [&] {
        kd::CGameWindow* window = d.GameWindow();
        return window && window->GetLevelIndex() == 1 && BallWaitsOnPaddle(window->GetLevel());
    });
    score = d.GameWindow()->GetPlayer().GetScore();
    d.Key(SDLK_ESCAPE);
    d.Click("to_menu");
    CheckRecords(d, score);
    PlayOwnCampaign(d);
    ExitFromMenu(d);
}

/// The moments between a missed ball and the next one on the paddle: the
/// ball below the paddle, the ball below the playfield, and no ball at all
/// before the new paddle has its ball. Whether `level` is at moment `n`.
bool BetweenLives(const kd::CLevel& level, int lives, int n)
{
    const kd::CBall* ball = LowestBall(level);
    const kd::CBoard* board = level.GetBoard();
    if (n == 2)
    {
        auto* start = board ? dynamic_cast<kd::CStartLevelBoardEffect*>(board->FindEffect("start_level_board_effect"))
                            : nullptr;
        return level.GetBalls().empty() && start && start->GetState() == 0;
    }
    if (!ball || !board || lives <= 0)
        return false;
    const qv::misc::Rect<float>& field = level.GetRect();
    return n == 0 ? ball->GetPosition().Y > board->GetPosition().Y + board->GetSize().Y
                  : ball->GetPosition().Y > field.Y + field.Height;
}

/// Escape opens the pause menu, and closes it again.
void PauseAndResume(SessionDriver& d, const std::string& when)
{
    d.Key(SDLK_ESCAPE);
    d.WaitFor("Escape " + when + " opens the pause menu", 5, [&] { return d.Shown("to_menu") != nullptr; });
    d.Key(SDLK_ESCAPE);
    d.WaitFor("Escape closes the pause menu opened " + when, 5, [&] { return d.Shown("to_menu") == nullptr; });
}

/// A brick broken (a score of 0 makes no record), then every ball missed
/// until no life is left: the end dialog leads back to the main menu. Between
/// lives, before the next ball is on the paddle, Escape opens the pause menu
/// at each moment of the wait.
void LoseAllLives(SessionDriver& d, int& score, std::string& dialog)
{
    StartAsNewPlayer(d, true);
    StartLevelOne(d);
    int frame = 0, moment = 0;
    const char* const moments[] = {"with the ball below the paddle", "with the ball below the playfield",
                                   "with no ball before the next one"};
    d.WaitFor("every life lost and the end dialog shown", 180 * kSecond, [&] {
        kd::CGameWindow* window = d.GameWindow();
        if (!window)
            d.Fail("the game window went away before the end dialog: " + d.DescribeScreen());
        if (d.Shown("message_label") && d.Shown("ok"))
            return true;
        if (AnswerHelpBubble(d))
            return false;
        kd::CLevel& level = window->GetLevel();
        if (moment < 3 && BetweenLives(level, window->GetPlayer().GetLives(), moment))
        {
            PauseAndResume(d, moments[moment++]);
            return false;
        }
        if (BallWaitsOnPaddle(level) && frame % 30 == 0)
            Launch(d, level);
        else if (window->GetPlayer().GetScore() == 0)
            FollowBall(d, level, frame);
        else if (!BallWaitsOnPaddle(level))
            AvoidBall(d, level);
        ++frame;
        return false;
    });
    EXPECT_EQ(moment, 3) << "not every moment between lives came";
    score = d.GameWindow()->GetPlayer().GetScore();
    dialog = Narrow(d.TextOf("title_label")) + " / " + Narrow(d.TextOf("message_label"));
    std::printf("end dialog: %s\n", dialog.c_str());
    d.Screenshot("lose_dialog");
    d.Click("ok");
    CheckRecords(d, score);
    ExitFromMenu(d);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// What every session must leave behind: a clean exit, the player's three
/// files whole, and no error anywhere.
void ExpectCleanSession(const SessionDriver::Outcome& outcome, int score)
{
    EXPECT_EQ(outcome.Failure, "");
    EXPECT_EQ(outcome.ExitCode, 0);
    ASSERT_FALSE(outcome.LogFile.empty()) << "the game never drew a frame";
    for (const std::string& path : {outcome.SavesFile, outcome.RecordsFile, outcome.OptionsFile})
    {
        SCOPED_TRACE(path);
        ASSERT_TRUE(std::filesystem::exists(path));
        const std::string text = ReadFile(path);
        qv::core::CSettings parsed;
        EXPECT_TRUE(parsed.LoadXmlFromString(text)) << text;
        EXPECT_EQ(parsed.GetLoadStatus(), qv::misc::UberXMLStatus::Complete) << text;
    }
    EXPECT_NE(ReadFile(outcome.SavesFile).find(kPlayerName), std::string::npos);
    const std::string records = ReadFile(outcome.RecordsFile);
    EXPECT_NE(records.find(kPlayerName), std::string::npos) << records;
    EXPECT_NE(records.find("\"" + std::to_string(score) + "\""), std::string::npos) << records;

    EXPECT_TRUE(outcome.Errors.empty()) << ::testing::PrintToString(outcome.Errors);
    EXPECT_TRUE(outcome.LuaErrors.empty()) << ::testing::PrintToString(outcome.LuaErrors);
    // The log file itself: its lines read "[time][channel][level]: text", 3 being errors.
    std::istringstream log(ReadFile(outcome.LogFile));
    for (std::string line; std::getline(log, line);)
    {
        EXPECT_EQ(line.find("][3]: "), std::string::npos) << line;
        EXPECT_FALSE(line.find("Lua") != std::string::npos && line.find("rror") != std::string::npos) << line;
    }
    EXPECT_EQ(outcome.StandardError.find("Lua"), std::string::npos) << outcome.StandardError;
    EXPECT_EQ(outcome.StandardError.find("rror"), std::string::npos) << outcome.StandardError;

    ASSERT_EQ(outcome.Screenshots.size(), outcome.ScreenshotColours.size());
    for (size_t i = 0; i < outcome.Screenshots.size(); ++i)
        EXPECT_GT(outcome.ScreenshotColours[i], 16u) << outcome.Screenshots[i] << " is (nearly) blank";
}

TEST(WholeSession, NewPlayerClearsLevelOneSeesTheScoreInTheRecordsAndExits)
{
    SessionDriver driver("win");
    driver.ClickThroughLogos = true; // the other session watches them to their end
    int score = -1;
    const SessionDriver::Outcome outcome = driver.Run([&](SessionDriver& d) { WinLevelOne(d, score); });
    // The campaign list lives as long as the process: the next game started
    // in it finds the stock campaign alone again.
    kd::le::CCampaigns::Instance().RemoveCampaign(gametest::UserCampaignFile().Guid);
    ExpectCleanSession(outcome, score);
    EXPECT_GT(score, 0);
    EXPECT_EQ(outcome.Screenshots.size(), 4u) << "main menu, level in play, records, campaign choice";
}

TEST(WholeSession, NewPlayerLosesEveryLifeGetsTheEndDialogAndTheRecord)
{
    SessionDriver driver("lose");
    int score = -1;
    std::string dialog;
    const SessionDriver::Outcome outcome = driver.Run([&](SessionDriver& d) { LoseAllLives(d, score, dialog); });
    ExpectCleanSession(outcome, score);
    EXPECT_NE(dialog, " / ") << "the end dialog has a title or a message";
    EXPECT_EQ(outcome.Screenshots.size(), 3u) << "main menu, end dialog, records";
}

} // namespace

namespace {

// ---------------------------------------------------------------- frames at the game's moments

/// A bonus of that kind dropped from the top of the playfield, as a brick
/// that breaks scatters one.
void DropBonus(kd::CLevel& level, const char* id, float x)
{
    level.AddBonus(new kd::CBonus(id, Vec(x, 150.0f), 120.0f, true));
}

/// The paddle under the lowest bonus still falling.
void ChaseBonus(SessionDriver& d, kd::CLevel& level)
{
    const kd::CBonus* lowest = nullptr;
    for (const auto& bonus : level.GetBonuses())
        if (!bonus->IsDead() && !bonus->IsCaught() && (!lowest || bonus->GetPosition().Y > lowest->GetPosition().Y))
            lowest = bonus.get();
    kd::CBoard* board = level.GetBoard();
    if (lowest && board)
        d.MoveMouse(d.LevelToScreen(Vec(lowest->GetPosition().X, board->GetPosition().Y)));
}

/// The heads-up display's information text (the name and score of a bonus
/// caught, the level's number); null without one.
qv::gui::CLabelWidget* InformationText(SessionDriver& d)
{
    kd::CGameWindow* window = d.GameWindow();
    qv::gui::WidgetPtr label = window ? window->GetWidget(qv::StringA88("information_value"), true) : nullptr;
    return dynamic_cast<qv::gui::CLabelWidget*>(label.get());
}

/// Its alpha; -1 without it.
int InformationAlpha(SessionDriver& d)
{
    const qv::gui::CLabelWidget* label = InformationText(d);
    return label ? label->GetColor().Alpha : -1;
}

/// `frames` frames, every `every`th compared with the whole frame.
void Watch(SessionDriver& d, const std::string& moment, int frames, int every)
{
    d.CompareFrames(every, moment);
    for (int i = 0; i < frames; ++i)
        d.NextFrame(moment.c_str());
}

/// Waits for `step`, comparing every frame meanwhile and `after` frames more.
void WatchUntil(SessionDriver& d, const std::string& step, int maxFrames, const std::function<bool()>& done,
                int after = 20)
{
    d.CompareFrames(1, step);
    d.WaitFor(step, maxFrames, done);
    Watch(d, step, after, 1);
}

bool BubbleShown(const SessionDriver& d) { return d.Shown("bonus_name_label") && d.Shown("ok"); }

/// What FramesAtTheGamesMoments saw besides the frames it compared.
struct Moments
{
    /// The information text at the top when the second help bubble opened,
    /// its alpha then and three seconds later, still under the bubble.
    std::string Text;
    int AlphaAtBubble = -1, AlphaUnderBubble = -1;
    /// Pixels outside the pause menu, and outside Options, that changed
    /// while the sunset level was paused.
    size_t ChangedUnderPause = ~size_t(0), ChangedUnderOptions = ~size_t(0);
};

/// Level 1 played with frames drawn where they changed, each compared with
/// the whole frame through the game's moments: help bubbles opening over
/// play, one of them over the float text of a bonus just caught, the pause
/// menu and Options over it, and the level's end with the next level's
/// opening. On the sunset level that follows, the paused level keeps what it
/// showed: nothing outside the pause menu, nor outside Options, changes.
void FramesAtTheGamesMoments(SessionDriver& d, Moments& seen)
{
    StartAsNewPlayer(d);
    StartLevelOne(d);
    kd::CLevel* level = PlayedLevel(d);
    Watch(d, "level 1 with a ball on the paddle", 30, 3);

    // The first bonus of its kind falls: its help opens over play and holds it.
    DropBonus(*level, "rockets", 300.0f);
    WatchUntil(d, "the help bubble opens over play", 5 * kSecond, [&] { return BubbleShown(d); });
    Watch(d, "play held under the help bubble", 60, 3);
    d.CompareFrames(1, "the help bubble closes");
    d.Click("ok");
    d.WaitFor("the help bubble closes", 2 * kSecond, [&] { return !BubbleShown(d); });
    d.CompareFrames(2, "the bonus caught");
    d.WaitFor("the rockets caught", 10 * kSecond, [&] {
        ChaseBonus(d, *level);
        return level->GetBonuses().empty() || level->GetBonuses().front()->IsCaught();
    });
    // Its name rises from the paddle and shows at the top; a second bubble
    // opens over them and holds the text at the top with the rest of play;
    // once it is closed the text fades out.
    Watch(d, "the float text of the bonus caught", 10, 1);
    DropBonus(*level, "three_ball_split", 600.0f);
    WatchUntil(d, "a help bubble opens over the float text", 5 * kSecond, [&] { return BubbleShown(d); }, 5);
    seen.AlphaAtBubble = InformationAlpha(d);
    if (const qv::gui::CLabelWidget* label = InformationText(d))
        seen.Text = Narrow(label->GetText());
    Watch(d, "the text held under the help bubble", 3 * kSecond, 2);
    seen.AlphaUnderBubble = InformationAlpha(d);
    d.CompareFrames(1, "the second help bubble closes");
    d.Click("ok");
    WatchUntil(d, "the second help bubble closes", 2 * kSecond, [&] { return !BubbleShown(d); });
    WatchUntil(d, "the text at the top fades out as play runs on", 3 * kSecond, [&] { return InformationAlpha(d) == 0; },
               2);

    // The pause menu, Options over it, and back to play.
    d.Key(SDLK_ESCAPE);
    WatchUntil(d, "the pause menu opens", 5 * kSecond, [&] { return d.Shown("continue") != nullptr; });
    d.Click("options");
    WatchUntil(d, "Options opens over the pause menu", 5 * kSecond, [&] { return d.Shown("cancel") != nullptr; });
    d.Click("cancel");
    WatchUntil(d, "Options closes", 5 * kSecond, [&] { return d.Shown("continue") != nullptr; });
    d.Click("continue");
    WatchUntil(d, "the pause menu closes", 5 * kSecond, [&] { return !d.Shown("continue"); });

    // The level's end (as its debug key ends it) and the next level's opening.
    level->SetComplete();
    d.CompareFrames(2, "the level's end");
    d.WaitFor("level 2 opens after the end of level 1", 60 * kSecond, [&] {
        kd::CGameWindow* window = d.GameWindow();
        return window && window->GetLevelIndex() == 1 && BallWaitsOnPaddle(window->GetLevel());
    });
    Watch(d, "level 2 with a ball on the paddle", 30, 1);
    d.CompareFrames(0);

    // The sunset level paused, and Options over the pause menu: the level
    // stands still under them (the pointer, and the paddle under it, where
    // the menus come, as the pointer shows over a paused game). The
    // level's number at the top is let fade out first.
    d.MoveMouse(Vec(512.0f, 384.0f));
    d.WaitFor("the level's number fades from the top", 10 * kSecond, [&] { return InformationAlpha(d) == 0; });
    Watch(d, "the paddle under the pointer", 30, 0);
    d.Key(SDLK_ESCAPE);
    d.WaitStill("continue");
    const SessionDriver::Picture paused = d.ReadFrame();
    Watch(d, "the pause menu over the sunset level", 60, 0);
    seen.ChangedUnderPause = ChangedPixels(paused, d.ReadFrame(), FrontRect(d), false);
    d.Click("options");
    d.WaitStill("cancel");
    Watch(d, "Options over the sunset level", 30, 0);
    seen.ChangedUnderOptions = ChangedPixels(paused, d.ReadFrame(), FrontRect(d), false);
    d.Click("cancel");
    d.Click("continue");
    d.WaitFor("play goes on", 5 * kSecond, [&] { return !d.Shown("continue") && !d.GameWindow()->IsPaused(); });
}

// The comparison of frames drawn where they changed with whole frames, at
// the game's own moments, in a session of the real game (see
// FramesAtTheGamesMoments).
TEST(SessionDrawnWhereItChanged, FramesAtTheGamesMomentsGiveTheWholeFramesPixels)
{
    SessionDriver driver("moments");
    driver.ClickThroughLogos = true;
    driver.DrawWhereChanged = true;
    Moments seen;
    SessionDriver::FrameComparison frames;
    const SessionDriver::Outcome outcome = driver.Run([&](SessionDriver& d) {
        FramesAtTheGamesMoments(d, seen);
        frames = d.TakeFrameComparison();
    });
    std::printf("frames compared with whole ones: %d, of them drawn where they changed: %d\n", frames.Compared,
                frames.WhereChanged);
    EXPECT_EQ(outcome.Failure, "");
    EXPECT_TRUE(outcome.Errors.empty()) << ::testing::PrintToString(outcome.Errors);
    EXPECT_TRUE(outcome.LuaErrors.empty()) << ::testing::PrintToString(outcome.LuaErrors);
    EXPECT_EQ(frames.Differing, 0) << "of " << frames.Compared << " frames compared: "
                                   << ::testing::PrintToString(frames.Differences);
    EXPECT_GT(frames.Compared, 400);
    EXPECT_GT(frames.WhereChanged * 10, frames.Compared * 9) << "most frames were drawn where they changed";
    // The second bubble opened over the name of the bonus caught, which
    // stood under it as play did (and faded out once play ran on).
    EXPECT_NE(seen.Text.find("Rockets"), std::string::npos) << seen.Text;
    EXPECT_GT(seen.AlphaAtBubble, 0);
    EXPECT_EQ(seen.AlphaUnderBubble, seen.AlphaAtBubble) << "the text at the top went on fading under the help bubble";
    EXPECT_EQ(seen.ChangedUnderPause, 0u) << "pixels outside the pause menu changed while the game was paused";
    EXPECT_EQ(seen.ChangedUnderOptions, 0u) << "pixels outside Options changed while the game was paused";
}

} // namespace

namespace {

// ---------------------------------------------------------------- Escape at every moment

/// What the player sees of the pause: a help bubble, the pause menu in
/// front, play held (and how often the game's clock is paused).
struct PauseView
{
    bool Bubble = false, Menu = false, Held = false;
    int Pauses = 0;

    std::string Describe() const
    {
        return std::string(Bubble ? "a help bubble" : "no bubble") + (Menu ? ", the pause menu" : "") +
               (Held ? ", play held" : ", play running") + " (" + std::to_string(Pauses) +
               " pause(s) of the game's clock)";
    }
};

PauseView Look(SessionDriver& d)
{
    PauseView view;
    view.Bubble = BubbleShown(d);
    view.Menu = d.Shown("continue") != nullptr;
    kd::CGameWindow* window = d.GameWindow();
    view.Held = window && window->IsPaused();
    const qv::core::CGroupTimer* game = kd::FindTimerGroup("game");
    view.Pauses = game ? game->GetPauseCount() : -1;
    return view;
}

/// Escape has done one thing the player sees: closed the bubble that was
/// shown (play runs on), or else opened the pause menu over held play with
/// nothing over it. "" when it has, else what the screen shows.
std::string EscapeDidOneThing(bool bubbleBefore, const PauseView& after)
{
    const bool done = bubbleBefore ? !after.Bubble && !after.Menu && !after.Held && after.Pauses == 0
                                   : after.Menu && !after.Bubble && after.Held && after.Pauses == 1;
    return done ? std::string()
                : "expected " + std::string(bubbleBefore ? "the bubble closed" : "the pause menu") +
                      ", the screen shows " + after.Describe();
}

/// Escape until neither a bubble nor the pause menu is up: play then runs
/// and the game's clock is not paused. A bubble that was due while the menu
/// was up (`bubbleDue`) opens once play runs on, and is answered too. ""
/// when all that holds.
std::string BackToPlay(SessionDriver& d, bool bubbleDue)
{
    bool bubbleSeen = false;
    for (int presses = 0; presses < 4; ++presses)
    {
        for (int i = 0; i < 10 && !Look(d).Bubble && !Look(d).Menu; ++i)
            d.NextFrame("a bubble that waited opens");
        const PauseView view = Look(d);
        if (!view.Bubble && !view.Menu)
            break;
        bubbleSeen = bubbleSeen || view.Bubble;
        d.Key(SDLK_ESCAPE);
        for (int i = 0; i < 3; ++i)
            d.NextFrame("Escape answers what is up");
    }
    const PauseView view = Look(d);
    if (view.Bubble || view.Menu || view.Held || view.Pauses != 0)
        return view.Describe();
    return bubbleDue && !bubbleSeen ? "the bubble that was due never opened" : std::string();
}

/// A bonus of a kind not seen yet, set on the point of falling: the level's
/// next frame turns it downwards and opens its bubble.
void DropAboutToFall(kd::CLevel& level, const char* id)
{
    boost::intrusive_ptr<kd::CBonus> bonus(new kd::CBonus(id, Vec(300.0f, 300.0f), 120.0f, true));
    level.AddBonus(bonus);
    bonus->GetBody().SetVelocity(0.0f, -0.001f);
}

/// The level's title ("Level 1" at the top of the playfield) as the pause
/// menu opens over it and a second later, and the pixels outside the menu
/// that changed meanwhile.
struct TitleUnderPause
{
    int AlphaAtPause = -1, AlphaLater = -1;
    size_t ChangedPixels = ~size_t(0);
};

struct EscapeResult
{
    std::string Moment, Fault;
};

/// The moments of a level's opening and of a help bubble's opening and
/// closing at which Escape is pressed, in the order a session meets them.
void EscapeAtEveryMoment(SessionDriver& d, std::vector<EscapeResult>& results, TitleUnderPause& title)
{
    auto check = [&](const std::string& moment, bool bubbleBefore, bool bubbleDue = false) {
        for (int i = 0; i < 3; ++i)
            d.NextFrame(moment.c_str());
        const PauseView after = Look(d);
        std::printf("Escape %s: %s\n", moment.c_str(), after.Describe().c_str());
        results.push_back({moment, EscapeDidOneThing(bubbleBefore, after)});
        const std::string back = BackToPlay(d, bubbleDue);
        if (!back.empty())
            results.push_back({moment + ", then answered", back});
    };

    StartAsNewPlayer(d);
    // The level chosen: Escape comes with the click that starts it.
    d.Click("play");
    d.WaitFor("\"play\" offers the stock campaign", 20 * kSecond,
              [&] { return Narrow(d.TextOf("campaign_name_1")) == "First steps"; });
    d.Click("campaign_play_1");
    d.Click("normal");
    d.Key(SDLK_ESCAPE);
    d.WaitFor("the game window opens", 60 * kSecond, [&] { return d.GameWindow() != nullptr; });
    check("with the click that starts the level", false);

    // The level's title fades out at the top: the pause menu holds it, and
    // everything else on the playfield.
    int shown = -1;
    d.WaitFor("the level's title starts to fade out", 20 * kSecond, [&] {
        const int alpha = InformationAlpha(d);
        const bool fading = alpha > 0 && alpha < shown;
        shown = std::max(shown, alpha);
        return fading;
    });
    d.Key(SDLK_ESCAPE);
    d.NextFrame("the pause menu opens over the level's title");
    d.NextFrame("the pause menu opens over the level's title");
    title.AlphaAtPause = InformationAlpha(d);
    const SessionDriver::Picture paused = d.ReadFrame();
    Watch(d, "the pause menu over the level's title", 60, 0);
    title.AlphaLater = InformationAlpha(d);
    title.ChangedPixels = ChangedPixels(paused, d.ReadFrame(), FrontRect(d), false);
    std::printf("the level's title under the pause menu: alpha %d, a second later %d\n", title.AlphaAtPause,
                title.AlphaLater);
    check("as the level's title fades out", false);

    d.WaitFor("level 1 opens with a ball waiting on the paddle", 60 * kSecond,
              [&] { return BallWaitsOnPaddle(*PlayedLevel(d)); });
    kd::CLevel& level = *PlayedLevel(d);

    // A bubble's opening: the frame before it, the frame it opens in, its
    // first frame shown, three seconds later.
    DropAboutToFall(level, "rockets");
    d.Key(SDLK_ESCAPE);
    check("the frame before a bubble opens", false, true);
    DropAboutToFall(level, "cannon");
    d.NextFrame("the bonus joins the level");
    d.Key(SDLK_ESCAPE);
    check("in the frame a bubble opens", false, true);
    DropAboutToFall(level, "laser_gun");
    d.NextFrame("the bonus joins the level");
    d.NextFrame("the bubble opens");
    if (!BubbleShown(d))
        d.Fail("the laser gun's bubble did not open in the frame after the bonus joined the level");
    d.Key(SDLK_ESCAPE);
    check("in a bubble's first frame", true);
    DropAboutToFall(level, "barrier");
    d.WaitFor("the barrier's bubble opens", 5, [&] { return BubbleShown(d); });
    for (int i = 0; i < 3 * kSecond; ++i)
        d.NextFrame("a bubble read for three seconds");
    d.Key(SDLK_ESCAPE);
    check("three seconds into a bubble", true);

    // Its closing: Escape with the click on OK, and in the frame after.
    DropAboutToFall(level, "balloons");
    d.WaitFor("the balloons' bubble opens", 5, [&] { return BubbleShown(d); });
    d.Click("ok");
    d.Key(SDLK_ESCAPE);
    check("with the click that closes a bubble", false);
    DropAboutToFall(level, "mine");
    d.WaitFor("the mines' bubble opens", 5, [&] { return BubbleShown(d); });
    d.Click("ok");
    d.NextFrame("the bubble closes");
    d.Key(SDLK_ESCAPE);
    check("the frame after a bubble closed", false);

    // The next level's opening.
    level.SetComplete();
    d.WaitFor("level 2 opens after level 1", 60 * kSecond, [&] {
        kd::CGameWindow* window = d.GameWindow();
        return window && window->GetLevelIndex() == 1;
    });
    d.Key(SDLK_ESCAPE);
    check("as the next level opens", false);
}

// Escape pressed at each moment of a level's opening and of a help bubble's
// opening and closing, in a session of the real game: each time it closes
// the bubble on show or else opens the pause menu, and play runs on once
// what is up is answered. The pause menu holds the level's title too.
TEST(SessionEscape, EscapeClosesTheBubbleOrOpensThePauseMenuAtEveryMoment)
{
    SessionDriver driver("escape");
    driver.ClickThroughLogos = true;
    std::vector<EscapeResult> results;
    TitleUnderPause title;
    const SessionDriver::Outcome outcome =
        driver.Run([&](SessionDriver& d) { EscapeAtEveryMoment(d, results, title); });
    EXPECT_EQ(outcome.Failure, "");
    EXPECT_TRUE(outcome.Errors.empty()) << ::testing::PrintToString(outcome.Errors);
    EXPECT_TRUE(outcome.LuaErrors.empty()) << ::testing::PrintToString(outcome.LuaErrors);
    EXPECT_GE(results.size(), 9u);
    for (const EscapeResult& r : results)
        EXPECT_EQ(r.Fault, "") << "Escape " << r.Moment;
    EXPECT_GT(title.AlphaAtPause, 0);
    EXPECT_EQ(title.AlphaLater, title.AlphaAtPause) << "the level's title went on fading under the pause menu";
    EXPECT_EQ(title.ChangedPixels, 0u) << "pixels outside the pause menu changed while the game was paused";
}

} // namespace

namespace {

// ---------------------------------------------------------------- the fade between two levels

/// One frame drawn between two levels: the fade state and overlay alpha it
/// was drawn with, and how bright it came out.
struct FadeFrame
{
    int Level = -1; ///< the player's level index
    int Stage = -1; ///< the level's stage
    int State = -1; ///< the game window's fade state
    float Alpha = 0.0f;
    /// Mean of red, green and blue over the window, leaving out a dialog
    /// drawn over the game (it is drawn above the fade).
    double Brightness = 0.0;
};

double MeanBrightness(const SessionDriver::Picture& picture, const qv::misc::Rect<int>* dialog)
{
    const float scale = picture.Width / 1024.0f;
    uint64_t sum = 0, count = 0;
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x)
        {
            if (dialog && x >= dialog->X * scale && x < (dialog->X + dialog->Width) * scale &&
                y >= dialog->Y * scale && y < (dialog->Y + dialog->Height) * scale)
                continue;
            const uint8_t* p = &picture.Rgba[(size_t(y) * size_t(picture.Width) + size_t(x)) * 4];
            sum += uint64_t(p[0]) + p[1] + p[2];
            count += 3;
        }
    return count ? double(sum) / double(count) : 0.0;
}

/// Reads every frame until the level after `from` has faded in (or the
/// frames run out), keeping what each was drawn with. `play` runs between
/// the frames while level `from` is played; the difficulty dialog that the
/// end of a level may bring up is answered with Return.
std::vector<FadeFrame> FilmLevelChange(SessionDriver& d, int from, const std::function<void(kd::CLevel&)>& play)
{
    std::vector<FadeFrame> film;
    for (int i = 0; i < 90 * kSecond; ++i)
    {
        const SessionDriver::Picture picture = d.ReadFrame();
        kd::CGameWindow* window = d.GameWindow();
        if (!window || picture.Rgba.empty())
            d.Fail("the game window went away between levels: " + d.DescribeScreen());
        // The state read now is the state the frame was drawn with: the
        // game waits for the scenario right after drawing.
        const bool dialog = d.FrontWindow() != window;
        const qv::misc::Rect<int> over = dialog ? FrontRect(d) : qv::misc::Rect<int>();
        FadeFrame f;
        f.Level = window->GetLevelIndex();
        f.Stage = window->GetLevel().GetCurrentStage();
        f.State = window->GetFadeState();
        f.Alpha = window->GetFadeAlpha();
        f.Brightness = MeanBrightness(picture, dialog ? &over : nullptr);
        film.push_back(f);
        if (f.Level == from + 1 && f.State == kd::CGameWindow::FadeShown)
            return film;
        if (dialog && d.Shown("normal"))
            d.Key(SDLK_RETURN);
        else if (f.Level == from)
            play(window->GetLevel());
    }
    d.Fail("level " + std::to_string(from + 2) + " did not fade in within 90 s of level " + std::to_string(from + 1));
}

/// What a film of a level change shows against what its fade allows: every
/// frame from the level's last frame of play to the end of the next level's
/// fade-in no brighter than the overlay drawn with it lets through, black
/// where the fade is at rest or about to fade in, the fade-out there, the
/// frame on screen while the next level is built (the level's last) the
/// fade-out's black one, and the next level's first frame black. Empty when
/// all holds.
std::vector<std::string> FadeFaults(const std::vector<FadeFrame>& film, int from, float fadeMs)
{
    std::vector<std::string> faults;
    size_t last = film.size();
    for (size_t i = 0; i < film.size(); ++i)
        if (film[i].Level == from && film[i].Stage == kd::LevelStageGameplay)
            last = i;
    if (last == film.size())
        return {"no frame of play of the level was filmed"};
    // What the frames show without an overlay: the brightest of them (the
    // level-end effect brightens the level as it ends).
    double shown = 0.0;
    for (size_t i = last; i < film.size(); ++i)
        if (film[i].State == kd::CGameWindow::FadeShown || film[i].State == kd::CGameWindow::FadeStartOut)
            shown = std::max(shown, film[i].Brightness);
    int fadingOut = 0;
    float outAlpha = 0.0f;
    bool nextSeen = false, fadedIn = false;
    for (size_t i = last; i < film.size(); ++i)
    {
        const FadeFrame& f = film[i];
        char at[160];
        std::snprintf(at, sizeof at, "frame %zu after the last frame of play (level %d, stage %d, fade state %d, "
                      "alpha %.0f, brightness %.1f)", i - last, f.Level + 1, f.Stage, f.State, f.Alpha, f.Brightness);
        // The alpha each state draws with.
        float alpha = f.Alpha;
        switch (f.State)
        {
        case kd::CGameWindow::FadeIdle:
        case kd::CGameWindow::FadeStartIn: alpha = 255.0f; break;
        case kd::CGameWindow::FadeShown:
        case kd::CGameWindow::FadeStartOut: alpha = 0.0f; break;
        default: break;
        }
        if (f.State != kd::CGameWindow::FadeShown && std::fabs(f.Alpha - alpha) > 0.5f)
            faults.push_back(std::string(at) + ": the overlay is not what its state draws");
        const double allowed = (1.0 - alpha / 255.0) * shown + 1.5;
        if (f.Brightness > allowed)
            faults.push_back(std::string(at) + ": brighter than its fade lets through (" + std::to_string(allowed) + ")");
        if (f.Level == from)
        {
            if (f.State == kd::CGameWindow::FadeOut)
            {
                if (f.Alpha + 0.5f < outAlpha)
                    faults.push_back(std::string(at) + ": the fade-out turns back");
                outAlpha = f.Alpha;
                ++fadingOut;
            }
            else if (fadingOut > 0 && f.State != kd::CGameWindow::FadeIdle)
                faults.push_back(std::string(at) + ": the fade-out gives way to something other than black");
        }
        else if (f.Level == from + 1)
        {
            if (!nextSeen && f.Brightness > 1.5)
                faults.push_back(std::string(at) + ": the next level's first frame is not black");
            const FadeFrame& before = film[i - 1];
            if (!nextSeen && (before.State != kd::CGameWindow::FadeIdle || before.Brightness > 1.5))
                faults.push_back(std::string(at) + ": the next level was built while the screen showed a frame of "
                                 "fade state " + std::to_string(before.State) + ", brightness " +
                                 std::to_string(before.Brightness) + ", not the fade-out's black");
            nextSeen = true;
            if (f.State == kd::CGameWindow::FadeShown)
                fadedIn = true;
        }
        else
            faults.push_back(std::string(at) + ": a level other than the two");
    }
    // The fade-out runs its length, frames of 16 ms, up to black.
    if (fadingOut < static_cast<int>(fadeMs / SessionDriver::FrameMs) - 2)
        faults.push_back("the level faded out in " + std::to_string(fadingOut) + " frames");
    if (outAlpha < 230.0f)
        faults.push_back("the fade-out ended at alpha " + std::to_string(outAlpha));
    if (!fadedIn)
        faults.push_back("the next level never faded in");
    return faults;
}

/// The film from the last frame of play on, frame by frame where the fade
/// moves, a line for each run of frames alike otherwise.
void PrintFilm(const std::vector<FadeFrame>& film, int from, const char* how)
{
    size_t last = 0;
    for (size_t i = 0; i < film.size(); ++i)
        if (film[i].Level == from && film[i].Stage == kd::LevelStageGameplay)
            last = i;
    std::printf("level %d to %d (%s), from the last frame of play: frame level/stage state alpha brightness\n",
                from + 1, from + 2, how);
    for (size_t i = last; i < film.size(); ++i)
    {
        const FadeFrame& f = film[i];
        const bool still = i > last && i + 1 < film.size() && f.State == film[i - 1].State &&
                           f.State == film[i + 1].State && f.Stage == film[i - 1].Stage &&
                           (f.State == kd::CGameWindow::FadeShown || f.State == kd::CGameWindow::FadeIdle);
        if (!still)
            std::printf("  %3zu %d/%d %d %5.1f %6.2f\n", i - last, f.Level + 1, f.Stage, f.State, f.Alpha,
                        f.Brightness);
    }
}

struct LevelChanges
{
    std::vector<FadeFrame> ByPlay, ByKey;
    float FadeMs = 0.0f;
};

/// A campaign of three levels of one brick each: the first ended by play,
/// the ball breaking its brick, the second by the cheat key F5 (cheat mode
/// switched on at the main menu); each change filmed.
void ChangeLevels(SessionDriver& d, LevelChanges& changes)
{
    StartAsNewPlayer(d);
    for (const char* c = "mivok"; *c; ++c)
    {
        const char typed[2] = {*c, 0};
        d.Type(typed);
        d.NextFrame("the code word is typed on the main menu");
    }
    gametest::UserCampaignFile own;
    own.Levels = 3;
    own.Bricks = 1;
    const std::string file = d.HomeFolder() + "/QuadVector/Brick Breaker/en/properties/campaigns/three_levels.tpk";
    if (!own.Write(file))
        d.Fail("the campaign could not be written to " + file);
    d.Click("play");
    d.WaitFor("\"play\" offers the campaign of three levels", 20 * kSecond,
              [&] { return Narrow(d.TextOf("campaign_name_2")) == own.Id; });
    d.Click("campaign_play_2");
    d.Click("normal");
    d.WaitFor("its first level opens with a ball waiting on the paddle", 60 * kSecond, [&] {
        kd::CLevel* level = PlayedLevel(d);
        return level && d.GameWindow()->GetCampaignGUID() == own.Guid && BallWaitsOnPaddle(*level);
    });
    changes.FadeMs = d.GameWindow()->GetFadeOutTime();
    int frame = 0;
    changes.ByPlay = FilmLevelChange(d, 0, [&](kd::CLevel& level) {
        if (BallWaitsOnPaddle(level) && frame % 30 == 0)
            Launch(d, level);
        else
            FollowBall(d, level, frame);
        ++frame;
    });
    d.WaitFor("the second level has a ball waiting on the paddle", 20 * kSecond,
              [&] { return BallWaitsOnPaddle(d.GameWindow()->GetLevel()); });
    bool pressed = false;
    changes.ByKey = FilmLevelChange(d, 1, [&](kd::CLevel&) {
        if (!pressed)
            d.Key(SDLK_F5);
        pressed = true;
    });
    d.Key(SDLK_ESCAPE);
    d.Click("to_menu");
    d.WaitFor("back on the main menu", 20 * kSecond, [&] { return MainMenuIsUp() && d.Shown("exit"); });
    d.Click("exit");
    d.WaitForExit("\"exit\" ends the program's loop", 10 * kSecond);
}

// Between two levels the screen fades: a level fades out to black, stays
// black, and the next fades in from black, whether the level was ended by
// play or by the cheat key. Every frame is read back and held against the
// fade state and overlay it was drawn with.
TEST(LevelChange, ALevelFadesOutToBlackAndTheNextFadesInFromBlack)
{
    SessionDriver driver("fade");
    driver.ClickThroughLogos = true;
    LevelChanges changes;
    const SessionDriver::Outcome outcome = driver.Run([&](SessionDriver& d) { ChangeLevels(d, changes); });
    kd::le::CCampaigns::Instance().RemoveCampaign(gametest::UserCampaignFile().Guid);
    EXPECT_EQ(outcome.Failure, "");
    EXPECT_TRUE(outcome.Errors.empty()) << ::testing::PrintToString(outcome.Errors);
    EXPECT_TRUE(outcome.LuaErrors.empty()) << ::testing::PrintToString(outcome.LuaErrors);
    PrintFilm(changes.ByPlay, 0, "by play");
    PrintFilm(changes.ByKey, 1, "by F5");
    EXPECT_EQ(FadeFaults(changes.ByPlay, 0, changes.FadeMs), std::vector<std::string>()) << "ended by play";
    EXPECT_EQ(FadeFaults(changes.ByKey, 1, changes.FadeMs), std::vector<std::string>()) << "ended by F5";
}

} // namespace
