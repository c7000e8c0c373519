#pragma once
// A level played as the game plays it, for the benchmarks that start the game
// for real (RealGame.h): the stock campaign, whose first level lends its
// background to the levels they describe, and one frame as the application
// and the game window run it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

/// One frame of `ms` milliseconds: the timer tree ticked, the Box2D world
/// stepped by the physics group's share with its contact events, the level's
/// update with its removal passes and the ball-loss check.
inline void PlayFrame(kd::CLevel& level, float ms)
{
    kd::GetTimeManager().GetRoot()->Tick(ms);
    kd::physics::CPhysicsWorld& world = kd::physics::CPhysicsWorld::Instance();
    if (qv::core::CGroupTimer* physics = kd::GetTimeManager().GetTimer("physics"))
        world.Step(physics->GetFrameDelta());
    world.ProcessEvents();
    level.Update();
    level.HandleBallLoss();
}

/// The level widget drawn as the game window draws it, between the
/// renderer's begin and end of scene, finished by reading one pixel back, so
/// the rasteriser is done when this returns. `built`, when given, is called
/// once the widget has drawn, before the end of the scene sends anything.
inline void DrawLevelWidget(kd::CLevelWidget& widget, const std::function<void()>& built = nullptr)
{
    qv::graphics::CRenderer& renderer = kd::CKDApp::GetKDApp()->GetRenderer();
    if (renderer.BeginScene())
    {
        widget.DoDraw(&renderer);
        if (built)
            built();
        renderer.EndScene();
    }
    else if (built)
        built();
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    renderer.CaptureScreen(px, w, h, qv::misc::Rect<int>(0, 0, 1, 1));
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
