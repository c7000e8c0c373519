// The game played on an X server of its own, in a process of its own, and
// the server killed under it: at the main menu and in a level. The game ends
// as a quit ends it, with status 1 and no abort: its loop ends, the player's
// data is written as at any end (the options hold an option changed just
// before the kill), standard error says that the display was lost, naming
// it, and so does the log's last line; then the process ends through exit,
// with every thread of the game stopped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "SessionDriver.h"
#include "SessionSteps.h"
#include "game/services/GameOptions.h"
#include "support/TempFolder.h"
#include "support/XvfbServer.h"

namespace {

using gametest::kSecond;
using gametest::SessionDriver;

struct Case
{
    const char* Where;
    bool InLevel; ///< the stock campaign's first level is open; else the main menu
};

/// The last line of `text` ("" when it has none).
std::string LastLine(const std::string& text)
{
    std::string last;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        last = line;
    return last;
}

/// What the end of the game must leave behind.
std::string Verdict(const Case& c) { return std::string("display lost ") + c.Where + ": all held"; }

/// In the death test's own process: the game on an Xvfb server of its own,
/// into the case's screen, the server killed. Returns the status the process
/// is to end with: the game's own when the end left all it should (the
/// verdict line is then on standard error), otherwise 3 with what was
/// missing.
int LoseTheDisplay(const Case& c)
{
    // A hang guard, not a measure (the run takes seconds): a game that waits
    // for the gone server for ever ends here by SIGALRM.
    alarm(300);
    qvtest::CXvfbServer server;
    if (!server.Start())
    {
        std::fprintf(stderr, "no X server: %s\n", server.Why().c_str());
        return 3;
    }
    const std::string display = server.Display();
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    SessionDriver d(std::string("display_loss_") + (c.InLevel ? "level" : "menu"));
    d.ClickThroughLogos = true;
    const SessionDriver::Outcome outcome = d.Run([&](SessionDriver& s) {
        s.WaitFor("the main menu", 30 * kSecond, gametest::MainMenuIsUp);
        s.WaitFor("the first start asks for a profile name", 10 * kSecond,
                  [&] { return s.Shown("profile_name_edit") != nullptr; });
        gametest::TypePlayerName(s, "Tester Ann");
        s.Click("ok");
        gametest::WaitForMenuAfterName(s);
        if (c.InLevel)
            gametest::StartLevelOne(s);
        kd::CGameOptions::Instance().SetCustomCursors(true);
        server.Stop(SIGKILL);
        s.WaitForExit("the game leaves its loop once its display is gone", 10 * kSecond);
    });

    std::vector<std::string> problems;
    if (!outcome.Failure.empty())
        problems.push_back("a step did not happen: " + outcome.Failure);
    if (outcome.ExitCode != 1)
        problems.push_back("the game ends with status " + std::to_string(outcome.ExitCode));
    const std::string options = qvtest::TempFolder::Read(outcome.OptionsFile);
    if (options.find("<option id=\"custom_cursor\"  value=\"true\" />") == std::string::npos)
        problems.push_back("the options written do not hold the option changed before the kill:\n" + options);
    const std::string lost = "the display \"" + display + "\" was lost";
    const std::string logEnd = LastLine(qvtest::TempFolder::Read(outcome.LogFile));
    if (logEnd.find(lost) == std::string::npos)
        problems.push_back("the log's last line: " + logEnd);
    if (outcome.StandardError.find(lost) == std::string::npos)
        problems.push_back("standard error does not say \"" + lost + "\":\n" + outcome.StandardError);
    for (const std::string& problem : problems)
        std::fprintf(stderr, "%s\n", problem.c_str());
    if (!problems.empty())
        return 3;
    std::fprintf(stderr, "%s\n", Verdict(c).c_str());
    return outcome.ExitCode;
}

} // namespace

TEST(DisplayLoss, AKilledXServerEndsTheGameAsAQuitWithStatusOneItsDataWrittenAndTheLogSayingWhy)
{
    if (!qvtest::CXvfbServer::IsInstalled())
        GTEST_SKIP() << "Xvfb is not installed (tools/setup-deps.sh installs it)";
    // A process of its own for each game, started afresh: the end is the
    // process's own, and the loss is ended by nothing but the game.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Case cases[] = {{"at the main menu", false}, {"in a level", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Where);
        EXPECT_EXIT(std::exit(LoseTheDisplay(c)), ::testing::ExitedWithCode(1), ::testing::HasSubstr(Verdict(c)));
    }
}
