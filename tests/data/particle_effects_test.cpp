// The shipped particle effects in play: the stock campaign's levels in the
// shipped game window inside the running game, with the shipped data and
// scripts. Each effect a player meets is started the way play starts it and
// pictured (tests/data/PlayedGameWindow.h; the pictures stay in the tests'
// artefacts folder as particles_<effect>.png): its particles show. A ball's
// strike and a mine's blast show at once and what they start has ended 2 s
// later.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "../game/RealGameRun.h"
#include "PlayedGameWindow.h"
#include "game/play/bricks/Gem.h"
#include "game/play/bricks/BrickEffects.h"
#include "game/play/paddle/BallAppearanceEffect.h"
#include "game/play/weapons/Bullet.h"
#include "game/play/weapons/LightningBolt.h"
#include "game/play/weapons/PlasmaBullet.h"
#include "game/play/weapons/Weapons.h"
#include "game/play/world/ParticleEffect.h"
#include "game/services/Difficulty.h"
#include "game/screens/ParticleWidget.h"
#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/Bind.h"

namespace {

using particletest::Composites;
using particletest::PlayedGameWindow;
using particletest::Shot;
using particletest::Vec;

/// Runs Lua in the game's main state, as a caught bonus calls its script.
bool RunMain(const std::string& code)
{
    qv::lua::CLua* lua = qv::lua::CLua::GetLua("main");
    if (!lua)
        return false;
    qvbind::CurrentHostScope scope(lua);
    return lua->Run(code);
}

/// What the level ran at one moment, held: while the test holds them none
/// of them is freed, so nothing the level makes later can take the place in
/// memory of one that was there and pass for it.
typedef std::set<boost::intrusive_ptr<kd::CEffect>> HeldEffects;
typedef std::set<boost::intrusive_ptr<kd::CCompositeParticleSystem>> HeldSystems;

/// The particle effect of the level that was not there before, or null.
kd::CParticleEffect* NewParticleEffect(const kd::CLevel& level, const HeldEffects& before)
{
    for (kd::CEffectOwner::EffectIterator it = level.GetEffects(); !it.AtEnd(); it.Next())
        if (auto* effect = dynamic_cast<kd::CParticleEffect*>(it.Get()))
            if (!before.count(kd::EffectPtr(effect)))
                return effect;
    return nullptr;
}

HeldEffects EffectsOf(const kd::CLevel& level)
{
    HeldEffects effects;
    for (kd::CEffectOwner::EffectIterator it = level.GetEffects(); !it.AtEnd(); it.Next())
        effects.insert(it.Get());
    return effects;
}

/// The level's free particle systems that were not there before (and run
/// that description, when one is given).
Composites NewSystems(const kd::CLevel& level, const HeldSystems& before,
                      const char* description = nullptr)
{
    Composites added;
    for (const auto& system : level.GetParticleSystems())
    {
        if (before.count(system))
            continue;
        bool runs = !description;
        for (const auto& s : system->GetSystems())
            runs = runs || s.System.GetDescription().Id.Compare(description) == 0;
        if (runs)
            added.push_back(system.get());
    }
    return added;
}

HeldSystems SystemsOf(const kd::CLevel& level)
{
    HeldSystems systems;
    for (const auto& system : level.GetParticleSystems())
        systems.insert(system);
    return systems;
}

const kd::CParticleWidget* HudParticles(kd::CGameWindow& window, const char* id)
{
    return dynamic_cast<const kd::CParticleWidget*>(window.GetWidget(qv::StringA88(id), false).get());
}

/// The first projectile of that kind in the level, or null.
template <class T>
T* FirstProjectile(const kd::CLevel& level)
{
    for (const auto& projectile : level.GetProjectiles())
        if (auto* p = dynamic_cast<T*>(projectile.get()))
            if (!p->IsDead())
                return p;
    return nullptr;
}

/// A weapon bonus as its script mounts it; the weapon on the paddle once it
/// is ready to fire, or null.
template <class T>
T* MountWeapon(PlayedGameWindow& game, const char* bonus, const char* effect)
{
    if (!RunMain(std::string("bonus.apply_weapon_effect('") + bonus + "')"))
        return nullptr;
    kd::CBoard* board = game.Level().GetBoard();
    if (!game.FramesUntil(60 * 3, [&] { return board->FindEffect(effect) != nullptr; }))
        return nullptr;
    for (int i = 0; i < 40; ++i) // the weapon comes out of the paddle
        game.Frame();
    return dynamic_cast<T*>(board->FindEffect(effect));
}

void PlayTheEffects(std::vector<Shot>& shots)
{
    PlayedGameWindow game(1);
    ASSERT_TRUE(game.Window);
    kd::CLevel& level = game.Level();
    auto picture = [&](const std::string& name, const Composites& composites, const Vec& levelPoint,
                       float reach = 96.0f) {
        shots.push_back(game.Picture(name, composites, game.ToScreen(levelPoint), reach));
    };
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i)
            game.Frame();
    };

    // A new ball: it appears on the paddle at the opening.
    kd::CBallOccurrenceEffect* appearance = nullptr;
    ASSERT_TRUE(game.FramesUntil(60 * 30, [&] {
        for (const auto& ball : level.GetBalls())
            appearance = dynamic_cast<kd::CBallOccurrenceEffect*>(ball->FindEffect("ball_creation_effect"));
        return appearance && appearance->GetPhase() == 1;
    })) << "a ball appears";
    picture("new_ball", {&appearance->GetPreDrawParticles(), &appearance->GetPostDrawParticles()},
            level.GetBalls().front()->GetPosition());
    ASSERT_TRUE(game.OpenLevel()) << "the opening ends with the ball on the paddle";

    // The ball's trail, a while after the launch.
    kd::CBall* ball = level.GetBalls().front().get();
    game.Click(level.GetBoard()->GetPosition());
    frames(20);
    picture("ball_trail", {&ball->GetTrail()}, ball->GetPosition());

    // The ball's impact: the first spark the play starts.
    HeldEffects effects = EffectsOf(level);
    kd::CParticleEffect* spark = nullptr;
    ASSERT_TRUE(game.FramesUntil(60 * 10, [&] {
        game.MovePaddle(ball->GetPosition().X);
        spark = NewParticleEffect(level, effects);
        return spark != nullptr;
    })) << "the ball strikes something";
    frames(6);
    picture("ball_impact", {&spark->GetParticles()}, spark->GetParticles().GetPosition());

    // Plasma: the ball's next brick sends plasma at the bricks round it,
    // which sparkle where they are struck and survive.
    ASSERT_TRUE(RunMain("bonus.apply_bonus_effect('plasma_ball')"));
    kd::CPlasmaBullet* plasma = nullptr;
    ASSERT_TRUE(game.FramesUntil(60 * 20, [&] {
        game.MovePaddle(ball->GetPosition().X);
        plasma = FirstProjectile<kd::CPlasmaBullet>(level);
        return plasma != nullptr;
    })) << "the plasma ball strikes a brick";
    frames(4);
    if ((plasma = FirstProjectile<kd::CPlasmaBullet>(level)))
        picture("plasma_trail", {&plasma->GetTrail()}, plasma->GetPosition());
    kd::CBrickParticleSystem* struck = nullptr;
    kd::CBrick* struckBrick = nullptr;
    ASSERT_TRUE(game.FramesUntil(60 * 20, [&] {
        game.MovePaddle(ball->GetPosition().X);
        for (const auto& brick : level.GetBricks())
            for (kd::CEffectOwner::EffectIterator it = brick->GetEffects(); !it.AtEnd(); it.Next())
                if ((struck = dynamic_cast<kd::CBrickParticleSystem*>(it.Get())))
                {
                    struckBrick = brick.get();
                    return true;
                }
        return false;
    })) << "plasma strikes a brick that survives";
    frames(4);
    picture("plasma_hit", {&struck->GetParticles()}, struckBrick->GetPosition(), 64.0f);

    // A split: the three-ball bonus as its script starts it.
    HeldSystems systems = SystemsOf(level);
    ASSERT_TRUE(RunMain("bonus.apply_bonus_effect('three_ball_split')"));
    const Vec splitAt = ball->GetPosition();
    frames(6);
    picture("ball_split", NewSystems(level, systems, "sparks"), splitAt);

    // From here on the balls hang where they are, so that what follows is
    // all the weapons' and bonuses' doing.
    for (const auto& b : level.GetBalls())
        b->SetSpeedFactor(0.0f);
    kd::CBoard* board = level.GetBoard();

    // A brick holding a bonus is marked.
    const size_t before = shots.size();
    for (const auto& brick : level.GetBricks())
        for (kd::CEffectOwner::EffectIterator it = brick->GetEffects(); !it.AtEnd(); it.Next())
            if (auto* marker = dynamic_cast<kd::CParticleEffect*>(it.Get()))
                if (shots.size() == before)
                    picture("bonus_marker", {&marker->GetParticles()}, brick->GetPosition(), 48.0f);
    EXPECT_EQ(shots.size(), before + 1) << "a brick holding a bonus is left";

    // A gem falls with its trail; caught with one gem short of a life it
    // sparkles, bursts at the HUD's gem counter, flies to the lives and
    // bursts there.
    kd::CPlayer& player = game.Window->GetPlayer();
    player.SetGems(static_cast<uint32_t>(kd::GetDifficultyConstant("gems_for_getting_life") - 1), false);
    boost::intrusive_ptr<kd::CGem> gem(new kd::CGem(qv::StringA88("gem_green"), 0.0f));
    gem->SetPosition(board->GetPosition().X, board->GetPosition().Y - 200.0f);
    gem->LoadParticleSystem(nullptr);
    gem->SetVelocity(0.0f, 60.0f);
    level.AddGem(gem);
    frames(30);
    picture("gem_trail", {&gem->GetTrail()}, gem->GetPosition(), 64.0f);
    systems = SystemsOf(level);
    ASSERT_TRUE(game.FramesUntil(60 * 5, [&] {
        game.MovePaddle(gem->GetPosition().X);
        return gem->IsDead();
    })) << "the paddle catches the gem";
    const Vec caughtAt = gem->GetPosition();
    frames(6);
    picture("gem_catch", NewSystems(level, systems, "gem_sparkle"), caughtAt, 64.0f);
    const kd::CParticleWidget* gemSparks = HudParticles(*game.Window, "add_gem_effect_post_draw");
    const kd::CParticleWidget* gemFlash = HudParticles(*game.Window, "add_gem_effect_pre_draw");
    ASSERT_TRUE(gemSparks && gemFlash);
    shots.push_back(game.Picture("hud_gem_burst", {&gemSparks->GetParticles(), &gemFlash->GetParticles()},
                                 gemSparks->GetAbsPos(true), 64.0f));
    const kd::CParticleWidget* lifeSparks = HudParticles(*game.Window, "add_live_effect_post_draw");
    const kd::CParticleWidget* lifeFlash = HudParticles(*game.Window, "add_live_effect_pre_draw");
    ASSERT_TRUE(lifeSparks && lifeFlash);
    const int32_t lives = player.GetLives();
    ASSERT_TRUE(game.FramesUntil(60 * 5, [&] { return player.GetLives() > lives; })) << "the gems give a life";
    frames(6);
    shots.push_back(game.Picture("hud_life_burst", {&lifeSparks->GetParticles(), &lifeFlash->GetParticles()},
                                 lifeSparks->GetAbsPos(true), 64.0f));

    // The weapons, fired from under the middle of the bricks.
    game.MovePaddle(425.0f);
    frames(10);
    const Vec muzzle = board->GetPosition();
    ASSERT_TRUE(MountWeapon<kd::CCannonEffect>(game, "cannon", "cannon_effect")) << "the cannon is mounted";
    systems = SystemsOf(level);
    game.MouseDown(muzzle);
    kd::CCannonBullet* cannonBall = nullptr;
    ASSERT_TRUE(game.FramesUntil(60 * 2, [&] { return (cannonBall = FirstProjectile<kd::CCannonBullet>(level)); }))
        << "the cannon fires";
    game.MouseUp(muzzle);
    frames(10);
    if ((cannonBall = FirstProjectile<kd::CCannonBullet>(level)))
        picture("cannon_trail", {&cannonBall->GetTrail()}, cannonBall->GetPosition());
    Composites hit;
    ASSERT_TRUE(game.FramesUntil(60 * 3, [&] { return !(hit = NewSystems(level, systems, "sparks")).empty(); }))
        << "a cannon ball strikes a brick";
    frames(4);
    picture("cannon_hit", hit, hit.front()->GetPosition());

    ASSERT_TRUE(MountWeapon<kd::CRocketsEffect>(game, "rockets", "rockets_effect")) << "the rockets are mounted";
    systems = SystemsOf(level);
    game.MouseDown(muzzle);
    kd::CRocket* rocket = nullptr;
    ASSERT_TRUE(game.FramesUntil(60 * 2, [&] { return (rocket = FirstProjectile<kd::CRocket>(level)); }))
        << "a rocket flies";
    game.MouseUp(muzzle);
    frames(12);
    if ((rocket = FirstProjectile<kd::CRocket>(level)))
        picture("rocket_trail", {&rocket->GetTrail()}, rocket->GetPosition());
    ASSERT_TRUE(game.FramesUntil(60 * 3, [&] { return !(hit = NewSystems(level, systems, "brick_blast")).empty(); }))
        << "a rocket blows up";
    frames(8);
    picture("rocket_explosion", hit, hit.front()->GetPosition(), 128.0f);

    kd::CFlameThrowerEffect* flame =
        MountWeapon<kd::CFlameThrowerEffect>(game, "flame_thrower", "flame_thrower_effect");
    ASSERT_TRUE(flame) << "the flame thrower is mounted";
    game.MouseDown(muzzle);
    frames(60);
    picture("flame_thrower", {&flame->GetFlame()}, board->GetPosition() - Vec(0.0f, 80.0f), 128.0f);
    game.MouseUp(muzzle);

    // Lasers from every ball, then lightning from every ball up to the top.
    ASSERT_TRUE(RunMain("bonus.apply_bonus_effect('laser_shock')"));
    kd::CLaserBullet* laser = nullptr;
    ASSERT_TRUE(game.FramesUntil(60, [&] { return (laser = FirstProjectile<kd::CLaserBullet>(level)); }))
        << "the balls fire lasers";
    frames(6);
    if ((laser = FirstProjectile<kd::CLaserBullet>(level)))
        picture("laser_trail", {&laser->GetTrail()}, laser->GetPosition());
    ASSERT_TRUE(game.FramesUntil(60 * 3, [&] { return !FirstProjectile<kd::CLaserBullet>(level); }))
        << "the lasers fly out";
    effects = EffectsOf(level);
    ASSERT_TRUE(RunMain("bonus.apply_bonus_effect('vertical_lighting')"));
    kd::CLightingDrawEffect* bolt = nullptr;
    ASSERT_TRUE(game.FramesUntil(60, [&] {
        for (kd::CEffectOwner::EffectIterator it = level.GetEffects(); !it.AtEnd(); it.Next())
            if (!effects.count(kd::EffectPtr(it.Get())) && (bolt = dynamic_cast<kd::CLightingDrawEffect*>(it.Get())))
                return true;
        return false;
    })) << "lightning strikes";
    frames(8);
    kd::CLightingDraw& drawn = bolt->GetBolt();
    picture("lightning", {&drawn.GetStartSystem(), &drawn.GetEndSystem(), &drawn.GetPathSystem()}, drawn.GetStart(),
            128.0f);
    // Every effect above ran within the level's particle limits.
    ASSERT_TRUE(kd::CParticleBudget::Instance().IsOpen());
    EXPECT_EQ(kd::CParticleBudget::Instance().GetRefused(), 0u) << "the level refused effects of its own play";
}

TEST(ParticleEffectsInPlay, EveryEffectAPlayerMeetsShowsItsParticles)
{
    std::vector<Shot> shots;
    std::vector<std::string> problems;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame([&] { PlayTheEffects(shots); }, qv::diag::LogError, problems));
    for (const Shot& shot : shots)
    {
        std::printf("%s: %d particles, %d pixels\n", shot.Name.c_str(), shot.LiveParticles, shot.ParticlePixels);
        EXPECT_GE(shot.ParticlePixels, 20) << shot.Name << " shows too little of its " << shot.LiveParticles
                                           << " particles";
    }
    EXPECT_TRUE(problems.empty());
}

/// What the level runs of effects: its effects and its free particle systems.
size_t LevelEffectCount(const kd::CLevel& level)
{
    return level.GetEffectCount() + level.GetParticleSystems().size();
}

/// What a strike showed and how long what it started ran.
struct Strike
{
    Shot AtOnce;       ///< the frame right after it
    size_t Before = 0; ///< the level's effects just before it
    size_t After = 0;  ///< the same 2 s later
    int FramesToEnd = -1;
};

/// Frames of 16 ms for 2 s after a strike, the level's effects counted.
void WatchEnd(PlayedGameWindow& game, Strike& strike)
{
    for (int i = 1; i <= 125; ++i)
    {
        game.Frame();
        strike.After = LevelEffectCount(game.Level());
        if (strike.FramesToEnd < 0 && strike.After == strike.Before)
            strike.FramesToEnd = i;
    }
}

void StrikeAndBlast(Strike& hit, Strike& blast)
{
    // The stock level whose mines blow up when they break.
    PlayedGameWindow game(5);
    ASSERT_TRUE(game.Window);
    kd::CLevel& level = game.Level();
    ASSERT_TRUE(game.OpenLevel()) << "the opening ends with the ball on the paddle";
    for (int i = 0; i < 60; ++i)
        game.Frame();

    // A mine breaks: its script sets off the blast.
    kd::CBrick* mine = gametest::BrickOf(level, "mine1");
    ASSERT_TRUE(mine);
    const Vec mineAt = mine->GetPosition();
    HeldSystems systems = SystemsOf(level);
    blast.Before = LevelEffectCount(level);
    mine->SetHp(0);
    Composites burst;
    ASSERT_TRUE(game.FramesUntil(3, [&] { return !(burst = NewSystems(level, systems)).empty(); }))
        << "the mine blows up";
    game.Frame(); // the frame after: the blast's first update
    blast.AtOnce = game.Picture("mine_blast_at_once", burst, game.ToScreen(mineAt), 48.0f);
    WatchEnd(game, blast);

    // The ball is launched and strikes something; then it hangs where it is.
    kd::CBall* ball = level.GetBalls().front().get();
    game.Click(level.GetBoard()->GetPosition());
    HeldEffects effects = EffectsOf(level);
    hit.Before = LevelEffectCount(level);
    kd::CParticleEffect* spark = nullptr;
    ASSERT_TRUE(game.FramesUntil(60 * 10, [&] {
        if ((spark = NewParticleEffect(level, effects)))
            return true;
        game.MovePaddle(ball->GetPosition().X);
        effects = EffectsOf(level);
        hit.Before = LevelEffectCount(level);
        return false;
    })) << "the ball strikes something";
    ball->SetSpeedFactor(0.0f);
    game.Frame(); // the frame after: the spark's first update
    hit.AtOnce = game.Picture("ball_hit_at_once", {&spark->GetParticles()},
                              game.ToScreen(spark->GetParticles().GetPosition()), 48.0f);
    WatchEnd(game, hit);
    ASSERT_TRUE(kd::CParticleBudget::Instance().IsOpen());
    EXPECT_EQ(kd::CParticleBudget::Instance().GetRefused(), 0u) << "the level refused effects of its own play";
}

// A ball's strike and a mine's blast in play: the sparks show round the
// point in the frame right after it, and within 2 s the level runs no more
// effects than before it (a spark or burst that never ended would stay in
// the level's lists, updated every frame, until the level is left).
TEST(ParticleEffectsInPlay, AStrikeAndABlastShowAtOnceAndEndWithinTwoSeconds)
{
    Strike hit, blast;
    std::vector<std::string> problems;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame([&] { StrikeAndBlast(hit, blast); }, qv::diag::LogError, problems));
    for (const Strike* s : {&hit, &blast})
    {
        std::printf("%s: %d pixels of %d particles at once; effects %zu before, %zu 2 s after (back after %d frames)\n",
                    s->AtOnce.Name.c_str(), s->AtOnce.ParticlePixels, s->AtOnce.LiveParticles, s->Before, s->After,
                    s->FramesToEnd);
        EXPECT_GE(s->AtOnce.ParticlePixels, 20) << s->AtOnce.Name;
        EXPECT_EQ(s->After, s->Before) << s->AtOnce.Name << ": what it started still runs 2 s later";
    }
    EXPECT_TRUE(problems.empty());
}

} // namespace
