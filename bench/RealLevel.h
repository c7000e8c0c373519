#pragma once
// A level played as the game plays it, for the benchmarks that start the game
// for real (RealGame.h): the stock campaign, whose first level lends its
// background to the levels they describe, and one frame as the application
// and the game window run it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CpuTime.h"
#include "game/app/KDApp.h"
#include "game/campaign/Campaign.h"
#include "game/play/paddle/Ball.h"
#include "game/play/paddle/Board.h"
#include "game/play/paddle/StartLevelBallEffect.h"
#include "game/play/world/Level.h"
#include "game/play/world/Physics.h"
#include "game/play/world/PlayerState.h"
#include "game/screens/GameWindow.h"
#include "game/screens/LevelWidget.h"
#include "qv/graphics/Renderer.h"
#include "game/services/GameHelpers.h"
#include "qv/core/TimeManager.h"

namespace bench {

/// The stock campaign; Ok when it loaded with at least one level.
struct StockCampaign
{
    kd::le::CCampaign Campaign;
    bool Ok = false;
    StockCampaign()
    {
        Ok = Campaign.Load(std::string(kd::le::CCampaigns::StockFolder) + "/000001.tpk", false) &&
             Campaign.EnumLevels() > 0;
    }
};

/// A new level of `window` for `player`, who plays the stock campaign (which
/// lends the level its background), with its show texts without fonts, over
/// the 1024 x 768 playfield as the game window sets it.
inline boost::intrusive_ptr<kd::CLevel> MakePlayfieldLevel(kd::CGameWindow& window, kd::CPlayer& player,
                                                           StockCampaign& stock)
{
    player.SetCampaign(&stock.Campaign);
    boost::intrusive_ptr<kd::CLevel> level(new kd::CLevel(&window, &player));
    level->CreateShowTexts(nullptr, nullptr, nullptr);
    level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 1024.0f, 768.0f));
    return level;
}

/// A new level of `window` for `player` (its show texts without fonts) into
/// `level`, and into `widget` the level widget that draws it over the whole
/// 1024 x 768 screen.
inline void MakeLevelAndWidget(kd::CGameWindow& window, kd::CPlayer& player, boost::intrusive_ptr<kd::CLevel>& level,
                               boost::intrusive_ptr<kd::CLevelWidget>& widget)
{
    level.reset(new kd::CLevel(&window, &player));
    level->CreateShowTexts(nullptr, nullptr, nullptr);
    widget.reset(new kd::CLevelWidget());
    widget->SetLevel(level.get());
    widget->SetSize(1024.0f, 768.0f);
    widget->SetOffset(0.0f, 0.0f);
}

/// Where one frame's time went, phase by phase, by the clock and in the
/// calling thread's processor time: PlayFrame's and DrawLevelWidget's phases
/// each add their share when given one.
struct FramePhases
{
    enum Phase
    {
        Timers,  ///< the timer tree ticked
        Physics, ///< the Box2D world stepped, its contact events handled
        Level,   ///< the level's update, its removal passes, the ball-loss check
        Draw,    ///< the widget drawn into the renderer's frame
        Send,    ///< the end of the scene: the frame sent to the GL driver
        Finish,  ///< the pixel read back: the rasteriser done
        Count
    };
    static constexpr const char* Names[Count] = {"timers", "physics", "level", "draw", "send", "finish"};
    double Ms[Count] = {};
    double CpuMs[Count] = {};

    /// Starts timing the next phase.
    void Start()
    {
        m_At = std::chrono::steady_clock::now();
        m_CpuAt = bench::CpuMs();
    }
    /// Adds the time since the last Start or Mark to `phase`.
    void Mark(Phase phase)
    {
        const auto now = std::chrono::steady_clock::now();
        const double cpu = bench::CpuMs();
        Ms[phase] += std::chrono::duration<double, std::milli>(now - m_At).count();
        CpuMs[phase] += cpu - m_CpuAt;
        m_At = now;
        m_CpuAt = cpu;
    }

private:
    std::chrono::steady_clock::time_point m_At;
    double m_CpuAt = 0;
};

/// Starts or marks `phases` when there are any.
inline void StartPhase(FramePhases* phases)
{
    if (phases)
        phases->Start();
}
inline void MarkPhase(FramePhases* phases, FramePhases::Phase phase)
{
    if (phases)
        phases->Mark(phase);
}

/// One frame of `ms` milliseconds: the timer tree ticked, the Box2D world
/// stepped by the physics group's share with its contact events, the level's
/// update with its removal passes and the ball-loss check.
inline void PlayFrame(kd::CLevel& level, float ms, FramePhases* phases = nullptr)
{
    StartPhase(phases);
    kd::GetTimeManager().GetRoot()->Tick(ms);
    MarkPhase(phases, FramePhases::Timers);
    kd::physics::CPhysicsWorld& world = kd::physics::CPhysicsWorld::Instance();
    if (qv::core::CGroupTimer* physics = kd::GetTimeManager().GetTimer("physics"))
        world.Step(physics->GetFrameDelta());
    world.ProcessEvents();
    MarkPhase(phases, FramePhases::Physics);
    level.Update();
    level.HandleBallLoss();
    MarkPhase(phases, FramePhases::Level);
}

/// The level widget drawn as the game window draws it, between the
/// renderer's begin and end of scene, finished by reading one pixel back, so
/// the rasteriser is done when this returns. `built`, when given, is called
/// once the widget has drawn, before the end of the scene sends anything.
inline void DrawLevelWidget(kd::CLevelWidget& widget, const std::function<void()>& built = nullptr,
                            FramePhases* phases = nullptr)
{
    qv::graphics::CRenderer& renderer = kd::CKDApp::GetKDApp()->GetRenderer();
    StartPhase(phases);
    if (renderer.BeginScene())
    {
        widget.DoDraw(&renderer);
        MarkPhase(phases, FramePhases::Draw);
        if (built)
            built();
        StartPhase(phases);
        renderer.EndScene();
    }
    else if (built)
        built();
    MarkPhase(phases, FramePhases::Send);
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    renderer.CaptureScreen(px, w, h, qv::misc::Rect<int>(0, 0, 1, 1));
    MarkPhase(phases, FramePhases::Finish);
}

/// Whether the level's opening is over and a ball waits on the paddle for
/// the player's click (at the start and after a lost ball).
inline bool BallWaitsOnPaddle(kd::CLevel& level)
{
    kd::CBoard* board = level.GetBoard();
    auto* start = board ? dynamic_cast<kd::CStartLevelBoardEffect*>(board->FindEffect("start_level_board_effect"))
                        : nullptr;
    return start && start->GetState() == 1 && level.GetCurrentStage() == kd::LevelStageGameplay;
}

/// The ball nearest the paddle's edge of the playfield (the one a player's
/// hand follows), or none.
inline const kd::CBall* LowestBall(kd::CLevel& level)
{
    const kd::CBall* lowest = nullptr;
    for (const auto& ball : level.GetBalls())
        if (!lowest || ball->GetPosition().Y > lowest->GetPosition().Y)
            lowest = ball.get();
    return lowest;
}

} // namespace bench
