// A stock level with a level script (the third of the stock campaign, whose
// script turns two triangles) played for real while the game is taken off its
// cores again and again: a helper process stops the game's process (SIGSTOP)
// and continues it (SIGCONT) 30 ms later, each time just after the game read
// the clocks of its scripts' budget, so that the stops fall inside the time
// the level's script work is charged for (the level's thread manager, the
// resume of its script). The budget charges the thread's CPU time, not time
// off its core: no script report comes, and the script goes on turning its
// triangles to the end.
#include <gtest/gtest.h>

#include "RealGameRun.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "game/play/paddle/Ball.h"
#include "game/play/world/LevelScript.h"
#include "game/play/world/LevelScriptBudget.h"
#include "qv/gui/BaseWidget.h"
#include "qv/lua/BudgetClock.h"

namespace {

/// A process of its own that, each time it is asked, stops this process and
/// continues it `ms` later.
class CStopper
{
public:
    explicit CStopper(long ms)
    {
        if (pipe(m_Ask) != 0 || pipe(m_Done) != 0)
            return;
        const pid_t game = getpid();
        m_Pid = fork();
        if (m_Pid == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(m_Ask[1]);
            close(m_Done[0]);
            const timespec pause{0, ms * 1000000L};
            char c = 0;
            while (read(m_Ask[0], &c, 1) == 1)
            {
                kill(game, SIGSTOP);
                nanosleep(&pause, nullptr);
                kill(game, SIGCONT);
                if (write(m_Done[1], &c, 1) != 1)
                    break;
            }
            _exit(0);
        }
        close(m_Ask[0]);
        close(m_Done[1]);
    }
    ~CStopper()
    {
        close(m_Ask[1]);
        if (m_Pid > 0)
            waitpid(m_Pid, nullptr, 0);
        close(m_Done[0]);
    }
    CStopper(const CStopper&) = delete;
    CStopper& operator=(const CStopper&) = delete;

    bool Started() const { return m_Pid > 0; }
    /// The process is stopped and continued; returns once it goes on.
    void StopAndContinue()
    {
        char c = 1;
        if (write(m_Ask[1], &c, 1) != 1)
            return;
        ssize_t n = 0;
        while ((n = read(m_Done[0], &c, 1)) < 0 && errno == EINTR)
        {
        }
        Stops += n == 1;
    }

    int Stops = 0;

private:
    int m_Ask[2] = {-1, -1};
    int m_Done[2] = {-1, -1};
    pid_t m_Pid = -1;
};

/// The budget's real clocks; every `every`-th reading of its wall clock is
/// followed by a stop of the process, while it lives.
class CStopsAtBudgetReadings
{
public:
    CStopsAtBudgetReadings(CStopper& stopper, int every)
    {
        qv::lua::SetBudgetClocks({{}, [&stopper, every, this] {
                                      const std::chrono::nanoseconds now =
                                          std::chrono::steady_clock::now().time_since_epoch();
                                      if (++m_Readings % every == 0)
                                          stopper.StopAndContinue();
                                      return now;
                                  }});
    }
    ~CStopsAtBudgetReadings() { qv::lua::SetBudgetClocks({}); }
    CStopsAtBudgetReadings(const CStopsAtBudgetReadings&) = delete;
    CStopsAtBudgetReadings& operator=(const CStopsAtBudgetReadings&) = delete;

private:
    long m_Readings = 0;
};

/// What the play showed.
struct LevelThreePlay
{
    bool Opened = false;
    bool InGameplay = false;
    bool Launched = false;
    bool BudgetIsTheGames = false;
    int Stops = 0;
    /// Frames in which a triangle turned, in the first and the second half
    /// of the play after the launch.
    int TurnsFirstHalf = 0;
    int TurnsSecondHalf = 0;
};

/// The angle of the first of the level's triangles still there (NaN when none is).
float TriangleAngle(kd::CLevel& level)
{
    for (const char* id : {"tri1", "tri2"})
        if (kd::CBrick* brick = gametest::BrickOf(level, id))
            return brick->GetAngle();
    return NAN;
}

void PlayStockLevelThree(LevelThreePlay& play)
{
    play.BudgetIsTheGames = kd::CLevelScriptContext::Instance().GetFrameTime() == kd::scriptbudget::FrameTime;
    CStopper stopper(30);
    ASSERT_TRUE(stopper.Started());
    gametest::StockLevel stock;
    // From the level's start on: the start runs its script under a budget too.
    CStopsAtBudgetReadings stops(stopper, 12);
    ASSERT_NO_FATAL_FAILURE(stock.Open(2));
    kd::CLevel& level = *stock.Level;
    play.Opened = gametest::BrickOf(level, "tri1") != nullptr;

    play.InGameplay = gametest::PlayOpening(level);
    stock.Widget->OnMouseDown(qv::misc::Vector<int>(425, 650), qv::gui::CBaseWidget::LeftButton, 0, false);
    stock.Widget->OnMouseUp(qv::misc::Vector<int>(425, 650), qv::gui::CBaseWidget::LeftButton, 0, false);
    gametest::StepLevelFrame(level);
    play.Launched = gametest::StartEffect(level) == nullptr || gametest::StartEffect(level)->IsFinished();

    // Four seconds of play, the paddle following the ball.
    const int frames = 250;
    float angle = TriangleAngle(level);
    for (int i = 0; i < frames; ++i)
    {
        if (!level.GetBalls().empty())
        {
            const qv::misc::Vector<float> at = level.GetBalls().front()->GetPosition();
            stock.Widget->OnMouseMove(qv::misc::Vector<int>(static_cast<int>(at.X), 650), 0, false);
        }
        gametest::StepLevelFrame(level);
        const float now = TriangleAngle(level);
        if (std::fabs(now - angle) > 1e-4f)
            ++(i < frames / 2 ? play.TurnsFirstHalf : play.TurnsSecondHalf);
        angle = now;
    }
    play.Stops = stopper.Stops;
}

TEST(PlayedOffItsCore, AStockLevelsScriptIsNotChargedForTimeTheGameIsStopped)
{
    LevelThreePlay play;
    std::vector<std::string> problems;
    ASSERT_NO_FATAL_FAILURE(
        gametest::RunRealGame([&]() { PlayStockLevelThree(play); }, qv::diag::LogWarning, problems));

    ASSERT_TRUE(play.Opened);
    EXPECT_TRUE(play.BudgetIsTheGames) << "the level's scripts run under another budget than the game's";
    EXPECT_TRUE(play.InGameplay);
    EXPECT_TRUE(play.Launched);
    EXPECT_GE(play.Stops, 40) << "the game was stopped too seldom to show anything";
    EXPECT_GT(play.TurnsFirstHalf, 10);
    EXPECT_GT(play.TurnsSecondHalf, 10) << "the level's script stopped turning its triangles";
    for (const std::string& line : problems)
        EXPECT_EQ(line.find("Lua Error"), std::string::npos) << line;
}

} // namespace
