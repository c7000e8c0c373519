// A level won is the player's at once, whatever way the game is left during
// its closing show. In sessions of the real game with the shipped scripts, a
// player plays a campaign of two levels of one brick each: each level is won
// by play, and at a moment of its closing show (the balls slowing, the
// finish text, the fade) the game is left by the menu (Escape, MAIN MENU; and
// EXIT at the end), by the window's close, or by SIGTERM. The frame the
// level is won in saves it (its sync to disk ended by the saving thread):
// saves.xml then holds the next level with the points, lives and gems of the win and the levels finished
// (after the last level the campaign finished, and records.xml its record);
// after the game is left it still does, the next start offers that level
// (after the last level the campaign anew), and each finished campaign has
// one record. Each moment is played on a difficulty of its own, so each has
// progress and a record table of its own.
//
// Another session lets both closing shows run out with the level's gem
// caught during the show: the save as the next level starts keeps the gem,
// so does the start after leaving that level, and the record of the finished
// campaign holds the points the congratulations name.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "SessionDriver.h"
#include "SessionSteps.h"
#include "UserCampaignFile.h"
#include "game/campaign/Campaign.h"
#include "game/play/world/Level.h"
#include "game/play/world/PlayerState.h"
#include "game/screens/GameWindow.h"
#include "game/services/Profiles.h"
#include "game/services/RecordTable.h"
#include "qv/misc/SaveFile.h"
#include "qv/misc/StringUtils.h"
#include "game/screens/SavedPlayerFiles.h"

// A named namespace: the folder's test files are compiled as one unit.
namespace wonlevel {

using gametest::kSecond;
using gametest::MainMenuIsUp;
using gametest::SavedProgress;
using gametest::SessionDriver;
using Vec = qv::misc::Vector<float>;

const char* const kPlayer = "Tester Won";

using qv::misc::ConvertWideToUtf8;

/// The campaign of two levels of one brick each.
gametest::UserCampaignFile TwoLevels()
{
    gametest::UserCampaignFile campaign;
    campaign.Id = "Two to win";
    campaign.Guid = "c2a4f1e0-6d3b-4e8a-9f17-3b5d0e7a9c21";
    campaign.Levels = 2;
    campaign.Bricks = 1;
    return campaign;
}

/// Where the closing show is when the game is left.
enum class Moment
{
    BallsSlowing,
    FinishText,
    Fade,
};

const char* NameOf(Moment m)
{
    switch (m)
    {
    case Moment::BallsSlowing: return "as the balls slow";
    case Moment::FinishText: return "during the finish text";
    case Moment::Fade: return "during the fade";
    }
    return "";
}

/// How the game is left.
enum class Way
{
    Menu,        ///< Escape, MAIN MENU (and EXIT once every game is played)
    WindowClose, ///< the window system closes the window
    Sigterm,     ///< the process is sent SIGTERM
};

/// A start of the game window: the level index and the counts it starts with.
struct Counts
{
    int Level = 0, Points = 0, Lives = 3, Gems = 0;

    bool operator==(const Counts& o) const
    {
        return Level == o.Level && Points == o.Points && Lives == o.Lives && Gems == o.Gems;
    }
    std::string Describe() const
    {
        return "level " + std::to_string(Level + 1) + ", " + std::to_string(Points) + " points, " +
               std::to_string(Lives) + " lives, " + std::to_string(Gems) + " gems";
    }
};

/// A new game: the first level, no points, three lives, no gems.
const Counts kNewGame{};

Counts CountsOf(const kd::CGameWindow& window)
{
    const kd::CPlayer& player = window.GetPlayer();
    return Counts{window.GetLevelIndex(), player.GetScore(), player.GetLives(), static_cast<int>(player.GetGems())};
}

/// What saves.xml holds once level `won.Level` of the two was won with those counts.
SavedProgress ProgressAfterWinning(const Counts& won, const std::string& campaign)
{
    const bool last = won.Level == 1;
    SavedProgress saved;
    saved.Found = true;
    saved.LastCampaign = last ? std::string() : campaign;
    saved.CurrentLevel = saved.LevelsFinished = won.Level + 1;
    saved.Points = won.Points;
    saved.Lives = won.Lives;
    saved.Gems = won.Gems;
    return saved;
}

std::string SavesPath() { return ConvertWideToUtf8(kd::CProfileManager::Instance().GetPath()); }
std::string RecordsPath() { return ConvertWideToUtf8(kd::CRecordTable::Instance().GetPath()); }

/// Records of the player on `difficulty` that hold `score`, as records.xml holds them.
int RecordsWithScore(const std::string& difficulty, int score)
{
    int players = 0, withScore = 0;
    SavedProgress::CountRecords(RecordsPath(), difficulty, kPlayer, score, players, withScore);
    return withScore;
}

void ReachMenu(SessionDriver& d, bool firstStart) { gametest::ReachMenu(d, kPlayer, firstStart); }

/// PLAY, the campaign and the difficulty `button`: the counts the game
/// window starts the campaign with, read once it has started it.
Counts OpenCampaign(SessionDriver& d, const gametest::UserCampaignFile& campaign, const char* button)
{
    d.WaitFor("back on the main menu", 20 * kSecond, [&] { return MainMenuIsUp() && d.Shown("play"); });
    d.Click("play");
    d.WaitFor("\"play\" offers the campaign of two levels", 20 * kSecond,
              [&] { return ConvertWideToUtf8(d.TextOf("campaign_name_2")) == campaign.Id; });
    d.Click("campaign_play_2");
    d.Click(button);
    d.WaitFor("the game window starts the campaign", 20 * kSecond, [&] {
        const kd::CGameWindow* window = d.GameWindow();
        return window && window->GetCampaignGUID() == campaign.Guid;
    });
    return CountsOf(*d.GameWindow());
}

/// A help bubble (a gem's first fall) or another window over play answered
/// with its OK; true when there was one.
bool AnswerWindowOverPlay(SessionDriver& d)
{
    if (d.FrontWindow() == d.GameWindow() || !d.Shown("ok"))
        return false;
    d.Click("ok");
    return true;
}

/// The level played with the mouse until it is won; returns in the frame
/// it was won in (the closing show's first), drawn but not yet ended.
void WinByPlay(SessionDriver& d)
{
    gametest::PlayUntil(
        d, "the level won by play", 180 * kSecond,
        [](kd::CGameWindow& window) { return window.GetLevel().GetCurrentStage() > kd::LevelStageGameplay; },
        [&] { return AnswerWindowOverPlay(d); });
}

/// The closing show played on to `moment`, as a player sees it.
void ReachMoment(SessionDriver& d, Moment moment)
{
    auto stage = [&] { return d.GameWindow() ? d.GameWindow()->GetLevel().GetCurrentStage() : -1; };
    auto text = [&] { return stage() == kd::LevelStageFinishText || stage() == kd::LevelStageCampaignText; };
    switch (moment)
    {
    case Moment::BallsSlowing:
        for (int i = 0; i < kSecond / 2; ++i)
            d.NextFrame("the balls slow");
        if (stage() != kd::LevelStageStopBalls)
            d.Fail("half a second into the show the balls no longer slow (stage " + std::to_string(stage()) + ")");
        break;
    case Moment::FinishText:
        d.WaitFor("the finish text", 5 * kSecond, text);
        for (int i = 0; i < kSecond; ++i)
            d.NextFrame("the finish text shows");
        if (!text())
            d.Fail("a second into the finish text it is gone (stage " + std::to_string(stage()) + ")");
        break;
    case Moment::Fade:
        // The player clicks the finish text away, and the fade begins.
        d.WaitFor("the finish text", 5 * kSecond, text);
        d.ClickAt(Vec(400.0f, 300.0f));
        d.WaitFor("half of the fade to black", 10 * kSecond, [&] {
            const kd::CGameWindow* window = d.GameWindow();
            return window && window->GetFadeState() == kd::CGameWindow::FadeOut && window->GetFadeAlpha() >= 100.0f;
        });
        break;
    }
}

/// The game left by `way`; the menu's way ends on the main menu, once the
/// game window is gone.
void Leave(SessionDriver& d, Way way)
{
    switch (way)
    {
    case Way::Menu:
        d.Key(SDLK_ESCAPE);
        d.Click("to_menu");
        d.WaitFor("MAIN MENU leads to the main menu", 20 * kSecond,
                  [&] { return MainMenuIsUp() && d.Shown("play"); });
        for (int i = 0; i < 10; ++i)
            d.NextFrame("the game window left behind goes");
        break;
    case Way::WindowClose:
        d.CloseWindow();
        d.WaitForExit("the window's close ends the game", 20 * kSecond);
        break;
    case Way::Sigterm:
    {
        // SDL turns the signal into a quit; without its handler the signal
        // would end this test's process.
        struct sigaction current = {};
        sigaction(SIGTERM, nullptr, &current);
        if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN)
            d.Fail("the game does not handle SIGTERM");
        kill(getpid(), SIGTERM);
        d.WaitForExit("SIGTERM ends the game", 20 * kSecond);
        break;
    }
    }
}

/// The moments of the show, each played on a difficulty of its own: its
/// first level won and left, its last level won and left, then a start
/// afterwards.
struct Round
{
    Moment When;
    const char* Button; ///< the difficulty window's button
    const char* Id;     ///< the difficulty's id in the player's files
};

const Round kRounds[] = {
    {Moment::BallsSlowing, "easy", "Easy"},
    {Moment::FinishText, "normal", "Normal"},
    {Moment::Fade, "hard", "Hard"},
};

/// A chain of games of one way of leaving, over one home folder: what it
/// expects next and what it found wrong.
struct Chain
{
    Way How = Way::Menu;
    gametest::UserCampaignFile Campaign = TwoLevels();
    /// The start each difficulty is expected to offer next.
    std::map<std::string, Counts> NextStart;
    /// The score of each difficulty's finished campaign.
    std::map<std::string, int> Finished;
    std::vector<std::string> Faults;

    void Check(bool holds, const std::string& what)
    {
        if (!holds)
            Faults.push_back(what);
    }
};

/// One game of a chain: the start checked against what the last game left,
/// level `level` won by play and checked on disk in the frame it was won,
/// the show played on to the round's moment, the game left, and checked on
/// disk again (for the menu's way, after the game window went).
void PlayAndLeave(SessionDriver& d, Chain& chain, const Round& round, int level)
{
    const std::string game = std::string("level ") + std::to_string(level + 1) + " on " + round.Id + ", left " +
                             NameOf(round.When) + ": ";
    const Counts start = OpenCampaign(d, chain.Campaign, round.Button);
    const Counts expected = chain.NextStart.count(round.Id) ? chain.NextStart[round.Id] : kNewGame;
    chain.Check(start == expected, game + "the start offers " + start.Describe() + ", not " + expected.Describe());
    // A start that offers an earlier level (the level won before was lost)
    // is played on to the level of this game, each show let run out.
    while (d.GameWindow()->GetLevelIndex() < level)
    {
        const int earlier = d.GameWindow()->GetLevelIndex();
        WinByPlay(d);
        d.WaitFor("the next level after the show", 20 * kSecond,
                  [&] { return d.GameWindow() && d.GameWindow()->GetLevelIndex() > earlier; });
    }
    if (d.GameWindow()->GetLevelIndex() != level)
        d.Fail(game + "the start offers level " + std::to_string(start.Level + 1));

    WinByPlay(d);
    const Counts won = CountsOf(*d.GameWindow());
    const SavedProgress kept = ProgressAfterWinning(won, chain.Campaign.Id);
    // The frame hands the files to the saving thread; they are on disk once
    // it has ended them.
    qv::misc::CSaveFile::FinishBackgroundCommits();
    const SavedProgress atWin = SavedProgress::Read(SavesPath(), kPlayer, chain.Campaign.Id, round.Id);
    chain.Check(atWin == kept, game + "saved from the frame the level was won, saves.xml holds " + atWin.Describe() +
                                   ", not " + kept.Describe());
    if (level == 1)
        chain.Check(RecordsWithScore(round.Id, won.Points) == 1,
                    game + "saved from the frame the campaign was won, records.xml holds no record of its " +
                        std::to_string(won.Points) + " points");

    ReachMoment(d, round.When);
    Leave(d, chain.How);
    const SavedProgress left = SavedProgress::Read(SavesPath(), kPlayer, chain.Campaign.Id, round.Id);
    chain.Check(left == kept, game + "once the game was left saves.xml holds " + left.Describe() + ", not " +
                                  kept.Describe());
    if (level == 0)
        chain.NextStart[round.Id] = Counts{1, won.Points, won.Lives, won.Gems};
    else
    {
        chain.NextStart[round.Id] = kNewGame;
        chain.Finished[round.Id] = won.Points;
    }
}

/// The start after a finished campaign: a new game of it, left at once by
/// the menu.
void StartAfterFinishing(SessionDriver& d, Chain& chain, const Round& round)
{
    const Counts start = OpenCampaign(d, chain.Campaign, round.Button);
    chain.Check(start == kNewGame, std::string("on ") + round.Id + " after the campaign was finished the start offers " +
                                       start.Describe() + ", not a new game");
    d.Key(SDLK_ESCAPE);
    d.Click("to_menu");
}

/// Every round's games, left by the chain's way. The menu's way plays them
/// all in one run of the game; a way that ends the game runs it once per
/// game, each start a returning player's in the same home folder. A last
/// start after the last finished campaign ends with EXIT.
void RunChain(Chain& chain)
{
    SessionDriver driver(std::string("won_level_") + std::to_string(static_cast<int>(chain.How)));
    driver.ClickThroughLogos = true;
    const Round* last = nullptr;
    bool first = true;
    std::vector<std::function<void(SessionDriver&)>> games;
    for (const Round& round : kRounds)
        for (int level = 0; level < 2; ++level)
            games.push_back([&chain, &round, level, &last](SessionDriver& d) {
                if (level == 0 && last)
                    StartAfterFinishing(d, chain, *last);
                PlayAndLeave(d, chain, round, level);
                if (level == 1)
                    last = &round;
            });
    auto start = [&](SessionDriver& d) {
        ReachMenu(d, first);
        if (first && !chain.Campaign.Write(d.HomeFolder() + "/QuadVector/Brick Breaker/en/properties/campaigns/"
                                                                "two_to_win.tpk"))
            d.Fail("the campaign could not be written");
        first = false;
    };
    auto finish = [&](SessionDriver& d) {
        StartAfterFinishing(d, chain, *last);
        d.WaitFor("back on the main menu at the end", 20 * kSecond,
                  [&] { return MainMenuIsUp() && d.Shown("exit"); });
        d.Click("exit");
        d.WaitForExit("EXIT ends the game", 10 * kSecond);
    };
    std::vector<std::function<void(SessionDriver&)>> runs;
    if (chain.How == Way::Menu)
        runs.push_back([&](SessionDriver& d) {
            start(d);
            for (auto& game : games)
                game(d);
            finish(d);
        });
    else
    {
        for (auto& game : games)
            runs.push_back([&](SessionDriver& d) {
                start(d);
                game(d);
            });
        runs.push_back([&](SessionDriver& d) {
            start(d);
            finish(d);
        });
    }
    for (size_t i = 0; i < runs.size(); ++i)
    {
        const SessionDriver::Outcome outcome = driver.Run(runs[i]);
        const std::string run = "run " + std::to_string(i + 1) + ": ";
        chain.Check(outcome.Failure.empty(), run + outcome.Failure);
        chain.Check(outcome.ExitCode == 0, run + "the game ended with status " + std::to_string(outcome.ExitCode));
        chain.Check(outcome.Errors.empty(), run + "errors: " + ::testing::PrintToString(outcome.Errors));
        chain.Check(outcome.LuaErrors.empty(), run + "Lua errors: " + ::testing::PrintToString(outcome.LuaErrors));
        if (!outcome.Failure.empty())
            break;
    }
    // Each finished campaign has one record, and its first level's game,
    // left during the show, the other.
    for (const auto& finished : chain.Finished)
    {
        int players = 0, withScore = 0;
        SavedProgress::CountRecords(RecordsPath(), finished.first, kPlayer, finished.second, players, withScore);
        chain.Check(players == 2 && withScore == 1,
                    "on " + finished.first + " records.xml holds " + std::to_string(players) + " records of the player, " +
                        std::to_string(withScore) + " of them the finished campaign's " +
                        std::to_string(finished.second) + " points");
    }
    chain.Check(chain.Finished.size() == 3, "campaigns finished: " + std::to_string(chain.Finished.size()));
    kd::le::CCampaigns::Instance().RemoveCampaign(chain.Campaign.Guid);
}

void ExpectKeptAtEveryMoment(Way way)
{
    const auto began = std::chrono::steady_clock::now();
    Chain chain;
    chain.How = way;
    RunChain(chain);
    EXPECT_EQ(chain.Faults, std::vector<std::string>());
    std::printf("the chain took %.0f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
}

TEST(WonLevelLeftByTheMenu, IsKeptAtEveryMomentOfTheShow) { ExpectKeptAtEveryMoment(Way::Menu); }

TEST(WonLevelLeftByClosingTheWindow, IsKeptAtEveryMomentOfTheShow) { ExpectKeptAtEveryMoment(Way::WindowClose); }

TEST(WonLevelLeftBySigterm, IsKeptAtEveryMomentOfTheShow) { ExpectKeptAtEveryMoment(Way::Sigterm); }

/// The level won by play, then its gem, thrown out by its brick, caught
/// during the closing show: the counts of the win and after the catch.
void WinAndCatchTheGem(SessionDriver& d, Counts& won, Counts& caught)
{
    WinByPlay(d);
    won = CountsOf(*d.GameWindow());
    d.WaitFor("the gem caught during the closing show", 20 * kSecond, [&] {
        kd::CGameWindow* window = d.GameWindow();
        if (!window || window->GetLevelIndex() != won.Level)
            d.Fail("the show ended before the gem was caught: " + d.DescribeScreen());
        if (AnswerWindowOverPlay(d))
            return false;
        gametest::ChaseGem(d, window->GetLevel());
        return CountsOf(*window).Gems > won.Gems;
    });
    caught = CountsOf(*d.GameWindow());
}

/// The score the congratulations name ("... with N points and ...").
int ScoreNamed(const std::string& message)
{
    const size_t with = message.find(" with ");
    return with == std::string::npos ? -1 : std::atoi(message.c_str() + with + 6);
}

struct ShowRunOut
{
    Counts Won, Caught, Saved, Offered, LastWon, LastCaught;
    SavedProgress AtNextLevel;
    int Congratulated = -1;
};

/// Both levels won by play with their gems caught during the closing show,
/// which runs out: level 2 starts and is left at once by the menu, started
/// again, won, and the campaign's congratulations answered.
void CatchGemsInTheShows(SessionDriver& d, const gametest::UserCampaignFile& campaign, ShowRunOut& seen)
{
    ReachMenu(d, true);
    if (!campaign.Write(d.HomeFolder() + "/QuadVector/Brick Breaker/en/properties/campaigns/gems.tpk"))
        d.Fail("the campaign could not be written");
    OpenCampaign(d, campaign, "normal");
    WinAndCatchTheGem(d, seen.Won, seen.Caught);
    d.WaitFor("level 2 starts after the show", 20 * kSecond,
              [&] { return d.GameWindow() && d.GameWindow()->GetLevelIndex() == 1; });
    seen.Saved = CountsOf(*d.GameWindow());
    seen.AtNextLevel = SavedProgress::Read(SavesPath(), kPlayer, campaign.Id, "Normal");
    d.Key(SDLK_ESCAPE);
    d.Click("to_menu");
    seen.Offered = OpenCampaign(d, campaign, "normal");
    WinAndCatchTheGem(d, seen.LastWon, seen.LastCaught);
    d.WaitFor("the congratulations after the show", 20 * kSecond,
              [&] { return d.Shown("message_label") && d.Shown("ok"); });
    seen.Congratulated = ScoreNamed(ConvertWideToUtf8(d.TextOf("message_label")));
    d.Click("ok");
    d.WaitFor("back on the main menu", 20 * kSecond, [&] { return MainMenuIsUp() && d.Shown("exit"); });
    d.Click("exit");
    d.WaitForExit("EXIT ends the game", 10 * kSecond);
}

// What changes during a closing show that runs out is kept as well: the gem
// a level's last brick throws out, caught while the balls slow. The progress
// written as the next level starts holds it, so a start after leaving that
// level offers it; the finished campaign's one record holds the points the
// congratulations name, the last gem's included.
TEST(WonLevelShowRunsOut, AGemCaughtDuringTheShowIsKeptAsTheNextLevelStartsAndInTheRecord)
{
    gametest::UserCampaignFile campaign = TwoLevels();
    campaign.Id = "Gems to catch";
    campaign.Guid = "0d9e3b6a-51c4-4f2e-a8d7-6e2b9c1f4a73";
    campaign.BrickContent = "<predefined_effect id=\"gem_blue\"/>";
    SessionDriver driver("won_level_gems");
    driver.ClickThroughLogos = true;
    ShowRunOut seen;
    const SessionDriver::Outcome outcome = driver.Run([&](SessionDriver& d) { CatchGemsInTheShows(d, campaign, seen); });
    kd::le::CCampaigns::Instance().RemoveCampaign(campaign.Guid);
    ASSERT_EQ(outcome.Failure, "");
    EXPECT_EQ(outcome.ExitCode, 0);
    EXPECT_TRUE(outcome.Errors.empty()) << ::testing::PrintToString(outcome.Errors);
    EXPECT_TRUE(outcome.LuaErrors.empty()) << ::testing::PrintToString(outcome.LuaErrors);

    EXPECT_EQ(seen.Caught.Gems, seen.Won.Gems + 1);
    EXPECT_GT(seen.Caught.Points, seen.Won.Points) << "a gem caught scores";
    Counts next = seen.Caught;
    next.Level = 1;
    EXPECT_EQ(seen.Saved.Describe(), next.Describe()) << "the counts level 2 starts with";
    EXPECT_EQ(seen.AtNextLevel.Describe(), ProgressAfterWinning(seen.Caught, campaign.Id).Describe())
        << "saves.xml as level 2 starts";
    EXPECT_EQ(seen.Offered.Describe(), next.Describe()) << "the start after leaving level 2";

    EXPECT_EQ(seen.LastCaught.Gems, seen.LastWon.Gems + 1);
    EXPECT_EQ(seen.Congratulated, seen.LastCaught.Points);
    int players = 0, withScore = 0;
    SavedProgress::CountRecords(outcome.RecordsFile, "Normal", kPlayer, seen.LastCaught.Points, players, withScore);
    EXPECT_EQ(withScore, 1) << "the finished campaign's record holds its last gem's points";
    EXPECT_EQ(players, 2) << "the records of the player: level 2 left at its start, and the finished campaign";
}

} // namespace wonlevel
