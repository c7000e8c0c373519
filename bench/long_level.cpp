// A level that lasts: the stock campaign's second level with every brick made
// unbreakable, its ball in play for 5 minutes of game time while the paddle
// follows it (a player who never misses). The game application is started
// for real on SDL's offscreen driver with the data set the build made
// (bin/data/game.pack: the shipped particle descriptions, effects, ball and
// brick templates), and each frame is what the program does in play: the
// timer tree ticked by 16 ms, the Box2D step with its contact events (the
// ball's strikes start their sparks there), the level's update with its
// removal passes and ball-loss check, and the level drawn through its level
// widget, finished by reading one pixel back.
//
// Figures per 30 s window of game time: the main thread's CPU time over the
// window's frames (the process's as well, with the rasteriser's threads),
// the level's effects and free particle systems (mean and most over the
// window's frames), the live particles at its end, the strikes that started
// a spark, and the memory the process holds. The reference, in the same run,
// is the first window after the first minute (the ball has reached its top
// speed by then): the last minute's windows are compared with it, and their
// ratios printed. An effect that a strike starts and that never ends makes
// the effects, the CPU time and the memory grow with every window.
//
// Checks: the ball was in flight in nearly every frame and struck things in
// every window. Goal: over the last minute, the main thread's CPU time per
// window at most 1.25 times the reference's, and the level's effects (mean)
// at most twice the reference's and 2 more (the strikes per window vary with
// the ball's path, and the sparks alive with them); the exit status is 1 when
// a check fails or the goal is missed.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "CpuTime.h"
#include "LoadAverage.h"
#include "RealGame.h"
#include "RealLevel.h"
#include "ResidentMemory.h"
#include "game/app/KDApp.h"
#include "game/play/bricks/Brick.h"
#include "game/play/paddle/Ball.h"
#include "game/play/paddle/Board.h"
#include "game/play/paddle/StartLevelBallEffect.h"
#include "game/play/world/ParticleEffect.h"
#include "game/play/world/PlayerState.h"
#include "game/screens/GameWindow.h"
#include "game/screens/LevelWidget.h"
#include "qv/core/PlatformServices.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/BaseWidget.h"

namespace {

constexpr float kFrameMs = 16.0f;
constexpr int kWindowFrames = 1875; // 30 s of game time
constexpr int kWindows = 10;        // 5 minutes
constexpr int kReference = 2;       // 60-90 s
constexpr double kCpuGoal = 1.25;

struct Window
{
    double MainCpuMs = 0.0, ProcessCpuMs = 0.0;
    double EffectsSum = 0.0;
    size_t EffectsMost = 0;
    int Particles = 0;
    int Strikes = 0;
    int FramesInFlight = 0;
    double ResidentMb = 0.0;
    double MeanEffects() const { return EffectsSum / kWindowFrames; }
};

/// The stock level, its bricks unbreakable, shown by a level widget over the
/// whole screen, with a player who keeps the paddle under the ball.
class LastingLevel
{
public:
    explicit LastingLevel(kd::le::CCampaign& stock) : m_Player(&m_Window)
    {
        m_Player.SetCampaign(&stock);
        m_Player.SetLives(1000);
        bench::MakeLevelAndWidget(m_Window, m_Player, m_Level, m_Widget);
        m_Level->Init(*stock.GetLevel(1));
        for (const auto& brick : m_Level->GetBricks())
            brick->RaiseFlag(kd::CBrick::FlagImmortal);
    }
    ~LastingLevel()
    {
        m_Level->Clear();
        m_Widget->SetLevel(nullptr);
    }

    size_t Bricks() const { return m_Level->GetBricks().size(); }

    /// A ball waits on the paddle (at the opening and after a lost ball).
    bool BallWaits() const { return bench::BallWaitsOnPaddle(*m_Level); }

    /// The player's part of a frame, untimed: a waiting ball is launched,
    /// and the paddle goes under the lowest ball.
    void Play()
    {
        if (BallWaits())
        {
            Click();
            ++m_Launches;
        }
        const kd::CBall* lowest = bench::LowestBall(*m_Level);
        if (lowest && m_Level->GetBoard())
            m_Widget->OnMouseMove(qv::misc::Vector<int>(static_cast<int>(lowest->GetPosition().X),
                                                        static_cast<int>(m_Level->GetBoard()->GetPosition().Y)),
                                  0, false);
    }

    /// The program's frame: update and draw.
    void Frame()
    {
        bench::PlayFrame(*m_Level, kFrameMs);
        bench::DrawLevelWidget(*m_Widget);
    }

    /// The level's effects and free particle systems.
    size_t Effects() const { return m_Level->GetEffectCount() + m_Level->GetParticleSystems().size(); }
    /// Live particles of the level's systems, particle effects and balls' trails.
    int Particles() const
    {
        int n = 0;
        for (const auto& system : m_Level->GetParticleSystems())
            n += system->GetLifeParticlesCount();
        for (kd::CEffectOwner::EffectIterator it = m_Level->GetEffects(); !it.AtEnd(); it.Next())
            if (auto* effect = dynamic_cast<kd::CParticleEffect*>(it.Get()))
                n += effect->GetParticles().GetLifeParticlesCount();
        for (const auto& ball : m_Level->GetBalls())
            n += ball->GetTrail().GetLifeParticlesCount();
        return n;
    }
    /// Sparks the last frame started (particle effects the level did not
    /// have the frame before).
    int NewSparks()
    {
        std::set<const kd::CEffect*> now;
        int fresh = 0;
        for (kd::CEffectOwner::EffectIterator it = m_Level->GetEffects(); !it.AtEnd(); it.Next())
            if (dynamic_cast<kd::CParticleEffect*>(it.Get()))
            {
                now.insert(it.Get());
                fresh += m_Seen.count(it.Get()) ? 0 : 1;
            }
        m_Seen.swap(now);
        return fresh;
    }
    bool BallInFlight() const { return !m_Level->GetBalls().empty() && !BallWaits(); }
    int Launches() const { return m_Launches; }

private:
    void Click()
    {
        const qv::misc::Vector<float> at = m_Level->GetBoard()->GetPosition();
        const qv::misc::Vector<int> p(static_cast<int>(at.X), static_cast<int>(at.Y));
        m_Widget->OnMouseDown(p, qv::gui::CBaseWidget::LeftButton, 0, false);
        m_Widget->OnMouseUp(p, qv::gui::CBaseWidget::LeftButton, 0, false);
    }

    kd::CGameWindow m_Window;
    kd::CPlayer m_Player;
    boost::intrusive_ptr<kd::CLevel> m_Level;
    boost::intrusive_ptr<kd::CLevelWidget> m_Widget;
    std::set<const kd::CEffect*> m_Seen;
    int m_Launches = 0;
};

int Run()
{
    bench::StockCampaign stock;
    if (!stock.Ok || stock.Campaign.EnumLevels() < 2)
    {
        std::printf("the stock campaign has no second level\n");
        return 1;
    }
    std::printf("load at the start: %s\n", bench::Load().c_str());
    LastingLevel level(stock.Campaign);
    std::printf("level: \"%s\", %zu unbreakable bricks\n", stock.Campaign.GetLevel(1)->GetName().c_str(),
                level.Bricks());
    for (int i = 0; i < 60 * 60 && !level.BallWaits(); ++i)
        level.Frame();
    if (!level.BallWaits())
    {
        std::printf("the level's opening did not end\n");
        return 1;
    }

    std::vector<Window> windows(kWindows);
    std::printf("%-11s %11s %11s %9s %9s %10s %8s %9s\n", "window", "main cpu", "process cpu", "effects", "most",
                "particles", "strikes", "memory");
    for (int k = 0; k < kWindows; ++k)
    {
        Window& w = windows[static_cast<size_t>(k)];
        for (int f = 0; f < kWindowFrames; ++f)
        {
            level.Play();
            const double main0 = bench::CpuMs(), process0 = bench::CpuMs(CLOCK_PROCESS_CPUTIME_ID);
            level.Frame();
            w.MainCpuMs += bench::CpuMs() - main0;
            w.ProcessCpuMs += bench::CpuMs(CLOCK_PROCESS_CPUTIME_ID) - process0;
            const size_t effects = level.Effects();
            w.EffectsSum += static_cast<double>(effects);
            w.EffectsMost = std::max(w.EffectsMost, effects);
            w.Strikes += level.NewSparks();
            w.FramesInFlight += level.BallInFlight() ? 1 : 0;
        }
        w.Particles = level.Particles();
        w.ResidentMb = bench::ResidentMb();
        std::printf("%3d-%3d s   %8.0f ms %8.0f ms %9.1f %9zu %10d %8d %6.1f MB\n", k * 30, k * 30 + 30, w.MainCpuMs,
                    w.ProcessCpuMs, w.MeanEffects(), w.EffectsMost, w.Particles, w.Strikes, w.ResidentMb);
        std::fflush(stdout);
    }

    int status = 0;
    std::string checks;
    for (int k = 0; k < kWindows; ++k)
    {
        const Window& w = windows[static_cast<size_t>(k)];
        if (w.Strikes == 0)
            checks += "no strike in window " + std::to_string(k) + "; ";
        if (w.FramesInFlight < kWindowFrames * 95 / 100)
            checks += "the ball was in flight in only " + std::to_string(w.FramesInFlight) + " frames of window " +
                      std::to_string(k) + "; ";
    }
    const Window& ref = windows[kReference];
    double lastCpu = 0.0, lastEffects = 0.0;
    for (int k = kWindows - 2; k < kWindows; ++k)
    {
        lastCpu += windows[static_cast<size_t>(k)].MainCpuMs / 2.0;
        lastEffects += windows[static_cast<size_t>(k)].MeanEffects() / 2.0;
    }
    const double cpuRatio = ref.MainCpuMs > 0.0 ? lastCpu / ref.MainCpuMs : 0.0;
    const double effectsRatio = ref.MeanEffects() > 0.0 ? lastEffects / ref.MeanEffects() : 0.0;
    std::printf("\nthe last minute against the reference window (%d-%d s), per window:\n", kReference * 30,
                kReference * 30 + 30);
    std::printf("  main thread cpu  %8.0f ms against %8.0f ms: %5.2fx (goal <= %.2fx)\n", lastCpu, ref.MainCpuMs,
                cpuRatio, kCpuGoal);
    std::printf("  level effects    %8.1f    against %8.1f   : %5.2fx (goal <= 2x + 2)\n", lastEffects,
                ref.MeanEffects(), effectsRatio);
    std::printf("  memory           %8.1f MB against %8.1f MB\n", windows.back().ResidentMb, ref.ResidentMb);
    std::printf("balls launched: %d (the first included)\n", level.Launches());
    std::printf("load at the end: %s\n", bench::Load().c_str());
    if (!checks.empty())
    {
        std::printf("checks failed: %s\n", checks.c_str());
        status = 1;
    }
    const bool met = cpuRatio <= kCpuGoal && lastEffects <= 2.0 * ref.MeanEffects() + 2.0;
    std::printf("goal: flat CPU time and effects after the first minute: %s\n", met ? "met" : "NOT met");
    return met ? status : 1;
}

} // namespace

int main()
{
    qv::core::SetAlertCaptureHook([](const std::string&, const std::string&) {});
    const int status = bench::WithRealGame("long_level", [](const std::filesystem::path&) { return Run(); });
    qv::core::SetAlertCaptureHook(nullptr);
    return status;
}
