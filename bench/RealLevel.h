#pragma once
// A level played as the game plays it, for the benchmarks that start the game
// for real (RealGame.h): the stock campaign, whose first level lends its
// background to the levels they describe, and one frame as the application
// and the game window run it.
#include <string>

#include "game/campaign/Campaign.h"
#include "game/play/world/Level.h"
#include "game/play/world/Physics.h"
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

} // namespace bench
