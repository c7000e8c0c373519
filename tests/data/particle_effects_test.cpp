// The shipped particle effects in play: the stock campaign's levels in the
// shipped game window inside the running game, with the shipped data and
// scripts. Each effect a player meets is started the way play starts it and
// pictured (tests/data/PlayedGameWindow.h; the pictures stay in the tests'
// artefacts folder as particles_<effect>.png): its particles show. A ball's
// strike and a mine's blast show at once and what they start has ended 2 s
// later.
//
// What an action started is told from what the level ran before it by the
// objects' addresses; the objects of before are held meanwhile, so that one
// that ends cannot leave its address to a new one (the heap hands freed
// memory out again, in an order that differs from run to run).
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../game/RealGameRun.h"
#include "PlayedGameWindow.h"
#include "game/campaign/Campaign.h"
#include "game/campaign/LevelData.h"
#include "game/play/bricks/Brick.h"
#include "game/play/bricks/BrickEffects.h"
#include "game/play/bricks/Gem.h"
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

/// Objects of one kind a level ran at one moment, held while this lives: an
/// object made since cannot have the address of one of them.
template <class T>
class Held
{
public:
    void Add(const T* object) { m_Objects.emplace(object, boost::intrusive_ptr<const T>(object)); }
    bool Has(const T* object) const { return m_Objects.count(object) != 0; }

private:
    std::map<const T*, boost::intrusive_ptr<const T>> m_Objects;
};

/// The particle effect of the level that was not there before, or null.
kd::CParticleEffect* NewParticleEffect(const kd::CLevel& level, const Held<kd::CEffect>& before)
{
    for (kd::CEffectOwner::EffectIterator it = level.GetEffects(); !it.AtEnd(); it.Next())
        if (auto* effect = dynamic_cast<kd::CParticleEffect*>(it.Get()))
            if (!before.Has(effect))
                return effect;
    return nullptr;
}

Held<kd::CEffect> EffectsOf(const kd::CLevel& level)
{
    Held<kd::CEffect> effects;
    for (kd::CEffectOwner::EffectIterator it = level.GetEffects(); !it.AtEnd(); it.Next())
        effects.Add(it.Get());
    return effects;
}

/// The level's free particle systems that were not there before (and run
/// that description, when one is given).
Composites NewSystems(const kd::CLevel& level, const Held<kd::CCompositeParticleSystem>& before,
                      const char* description = nullptr)
{
    Composites added;
    for (const auto& system : level.GetParticleSystems())
    {
        if (before.Has(system.get()))
            continue;
        bool runs = !description;
        for (const auto& s : system->GetSystems())
            runs = runs || s.System.GetDescription().Id.Compare(description) == 0;
        if (runs)
            added.push_back(system.get());
    }
    return added;
}

/// Those of `composites` that stand within the box round `centre` that
/// reaches `half` from it on each axis.
Composites Within(Composites composites, const Vec& centre, const Vec& half)
{
    composites.erase(std::remove_if(composites.begin(), composites.end(),
                                    [&](const kd::CCompositeParticleSystem* c) {
                                        const Vec p = c->GetPosition();
                                        return std::abs(p.X - centre.X) > half.X || std::abs(p.Y - centre.Y) > half.Y;
                                    }),
                     composites.end());
    return composites;
}

Held<kd::CCompositeParticleSystem> SystemsOf(const kd::CLevel& level)
{
    Held<kd::CCompositeParticleSystem> systems;
    for (const auto& system : level.GetParticleSystems())
        systems.Add(system.get());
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

/// The level's description of its brick `id`, or null.
const kd::le::Brick* BrickDescription(PlayedGameWindow& game, const std::string& id)
{
    if (game.Entry)
        for (const kd::le::Layer& layer : game.Entry->GetData().Layers)
            for (const kd::le::Brick& description : layer.Bricks)
                if (description.Id == id)
                    return &description;
    return nullptr;
}

/// A brick built from `description` as the level builds its bricks, but
/// standing at `at` (a point of the level); null when it cannot be built.
boost::intrusive_ptr<kd::CBrick> PlaceBrick(kd::CLevel& level, const kd::le::Brick& description, const Vec& at)
{
    kd::le::Brick placed = description;
    placed.Id = description.Id + "_placed";
    placed.Pos = at;
    boost::intrusive_ptr<kd::CBrick> brick(new kd::CBrick());
    brick->SetLevel(&level);
    if (!brick->Init(placed))
        return nullptr;
    level.AddBrick(brick);
    return brick;
}

/// Whether the box round `centre` that reaches `half` from it on each axis
/// stays `margin` pixels away from every ball and brick of the level.
bool ClearOfPlay(const kd::CLevel& level, const Vec& centre, const Vec& half, float margin)
{
    for (const auto& ball : level.GetBalls())
    {
        const Vec p = ball->GetPosition();
        const float dx = std::max(std::abs(p.X - centre.X) - half.X, 0.0f);
        const float dy = std::max(std::abs(p.Y - centre.Y) - half.Y, 0.0f);
        if (std::hypot(dx, dy) < ball->GetDiameter() / 2.0f + margin)
            return false;
    }
    for (const auto& brick : level.GetBricks())
    {
        const Vec p = brick->GetPosition(), size = brick->GetSize();
        if (std::abs(p.X - centre.X) < half.X + size.X / 2.0f + margin &&
            std::abs(p.Y - centre.Y) < half.Y + size.Y / 2.0f + margin)
            return false;
    }
    return true;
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
    Held<kd::CEffect> effects = EffectsOf(level);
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
    Held<kd::CCompositeParticleSystem> systems = SystemsOf(level);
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

    // The weapons, fired from under the bricks at a row of three of the
    // level's steel bricks placed where no ball hangs and no brick stands,
    // 160 to 300 pixels above the paddle so that the shots fly a while first
    // (under the middle of the bricks where there is room): the cannon's
    // balls strike the outer two, the first rocket blows up the middle one.
    const kd::le::Brick* steel = BrickDescription(game, "steel1");
    ASSERT_TRUE(steel) << "the level has a steel brick";
    const Vec rowHalf(steel->Size.X * 1.5f, steel->Size.Y / 2.0f);
    const float paddleY = board->GetPosition().Y;
    Vec rowAt;
    auto findRoom = [&] {
        for (float x : {425.0f, 375.0f, 475.0f, 325.0f, 525.0f, 275.0f, 575.0f})
        {
            game.MovePaddle(x); // the paddle follows the pointer at once
            for (float up = 300.0f; up >= 160.0f; up -= 10.0f)
                if (ClearOfPlay(level, rowAt = Vec(board->GetPosition().X, paddleY - up), rowHalf, 32.0f))
                    return true;
        }
        return false;
    };
    ASSERT_TRUE(findRoom()) << "room for a row of bricks above the paddle";
    frames(10);
    const Vec muzzle = board->GetPosition();
    boost::intrusive_ptr<kd::CBrick> target;
    for (float dx : {-steel->Size.X, steel->Size.X, 0.0f})
    {
        target = PlaceBrick(level, *steel, Vec(muzzle.X + dx, rowAt.Y));
        ASSERT_TRUE(target) << "a steel brick stands above the paddle";
    }
    ASSERT_TRUE(MountWeapon<kd::CCannonEffect>(game, "cannon", "cannon_effect")) << "the cannon is mounted";
    systems = SystemsOf(level);
    game.MouseDown(muzzle);
    kd::CCannonBullet* cannonBall = nullptr;
    ASSERT_TRUE(game.FramesUntil(60 * 2, [&] { return (cannonBall = FirstProjectile<kd::CCannonBullet>(level)); }))
        << "the cannon fires";
    game.MouseUp(muzzle);
    frames(10);
    ASSERT_TRUE((cannonBall = FirstProjectile<kd::CCannonBullet>(level))) << "the cannon ball flies";
    picture("cannon_trail", {&cannonBall->GetTrail()}, cannonBall->GetPosition());
    Composites hit;
    // What strikes the row starts its particles within 20 pixels of it.
    const Vec rowCentre(muzzle.X, rowAt.Y), struckRow = rowHalf + Vec(20.0f, 20.0f);
    ASSERT_TRUE(game.FramesUntil(60 * 3, [&] {
        return !(hit = Within(NewSystems(level, systems, "sparks"), rowCentre, struckRow)).empty();
    })) << "a cannon ball strikes a brick";
    frames(4);
    picture("cannon_hit", hit, hit.front()->GetPosition());

    ASSERT_TRUE(MountWeapon<kd::CRocketsEffect>(game, "rockets", "rockets_effect")) << "the rockets are mounted";
    ASSERT_FALSE(target->IsDead()) << "the steel brick above the launcher stands after the cannon's shot";
    systems = SystemsOf(level);
    game.MouseDown(muzzle);
    kd::CRocket* rocket = nullptr;
    ASSERT_TRUE(game.FramesUntil(60 * 2, [&] { return (rocket = FirstProjectile<kd::CRocket>(level)); }))
        << "a rocket flies";
    game.MouseUp(muzzle);
    frames(12);
    ASSERT_TRUE((rocket = FirstProjectile<kd::CRocket>(level))) << "the rocket flies";
    picture("rocket_trail", {&rocket->GetTrail()}, rocket->GetPosition());
    ASSERT_TRUE(game.FramesUntil(60 * 3, [&] {
        return !(hit = Within(NewSystems(level, systems, "brick_blast"), rowCentre, struckRow)).empty();
    })) << "a rocket blows up";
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
            if (!effects.Has(it.Get()) && (bolt = dynamic_cast<kd::CLightingDrawEffect*>(it.Get())))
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
    Held<kd::CCompositeParticleSystem> systems = SystemsOf(level);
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
    Held<kd::CEffect> effects = EffectsOf(level);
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
