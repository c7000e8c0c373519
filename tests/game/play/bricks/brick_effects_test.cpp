// The effects that act on one brick, on real bricks in a real physics world
// with the game's timer tree ticked by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "BrickFixture.h"
#include "TestTextures.h"
#include "game/play/bricks/BrickEffects.h"
#include "game/screens/GameWindow.h"
#include "game/play/bricks/Gem.h"
#include "game/services/GameRandom.h"
#include "game/play/world/Level.h"
#include "game/play/world/PlayerState.h"

using namespace bricktest;

namespace {

const float Pi = 3.14159265f;

/// A renderer that hides on demand and tints its owner.
class SwitchRenderer : public kd::CBaseEffectRenderer
{
public:
    // The phasing test runs three frames through this renderer and still sees the last change
    // arrive, so returning false does not end the effect.
    bool Update(kd::EffectRenderParams& params) override
    {
        // The public switch only counts once Update has copied it here, so a test that flips
        // Hidden has to run a frame before it checks the brick.
        m_Hidden = Hidden;
        params.Color.Alpha = Hidden ? 40 : 255;
        return false;
    }
    bool Hidden = false;
};

// CreateRenderer hands out the one renderer held here rather than a new one, so the test keeps a
// handle on the very object the brick's effect uses. Two bricks built from the same data would
// share the switch.
class SwitchData : public kd::CBaseEffectData
{
public:
    SwitchData() : CBaseEffectData("switch", "phasing_effect") {}
    kd::EffectRendererPtr CreateRenderer() override { return Renderer; }
    boost::intrusive_ptr<SwitchRenderer> Renderer{new SwitchRenderer()};
};

/// A renderer that moves, grows and recolours its owner.
class ShiftRenderer : public kd::CBaseEffectRenderer
{
public:
    // X is added to while width and colour are set outright, so the resulting place depends on
    // where the owner stood. Y and height stay untouched, which lets a test check that they
    // survive. The colour's first argument is alpha, so red is 10 here.
    bool Update(kd::EffectRenderParams& params) override
    {
        params.X += 10.0f;
        params.Width = 60.0f;
        params.Color = qv::graphics::Color(200, 10, 20, 30);
        return false;
    }
};

class ShiftData : public kd::CBaseEffectData
{
public:
    ShiftData() : CBaseEffectData("shift", "image_effect") {}
    kd::EffectRendererPtr CreateRenderer() override { return kd::EffectRendererPtr(new ShiftRenderer()); }
};

class BrickEffectsTest : public BrickTest
{
protected:
    // The expected numbers below start from the place this brick is built at, (200, 150), and from
    // its size of 50 x 26. The push test builds its brick without this state, because it needs a
    // body that a force can set moving.
    boost::intrusive_ptr<kd::CBrick> Static() { return Build("", [](kd::le::Brick& d) { d.PhysicalState = 4; }); }
};

TEST_F(BrickEffectsTest, MoveIsAQuarterOfTheWayAfterAQuarterOfItsTime)
{
    auto brick = Static();
    // The arguments are name, target and duration in milliseconds. From (200, 150) to (300, 250)
    // is 100 on each axis, so 250 of 1000 ms gives 200 + 25 = 225 and 150 + 25 = 175.
    boost::intrusive_ptr<kd::CBrickMoveEffect> move(new kd::CBrickMoveEffect("move", 300.0f, 250.0f, 1000.0f));
    ASSERT_TRUE(brick->AddEffect(move));
    Frame(*brick, 250.0f);
    EXPECT_NEAR(brick->GetPosition().X, 225.0f, 0.01f);
    EXPECT_NEAR(brick->GetPosition().Y, 175.0f, 0.01f);
    EXPECT_FALSE(move->IsFinished());
    // 250 + 750 ms is exactly the duration, and the move must both arrive and report itself
    // finished in that same frame.
    Frame(*brick, 750.0f);
    EXPECT_NEAR(brick->GetPosition().X, 300.0f, 0.01f);
    EXPECT_NEAR(brick->GetPosition().Y, 250.0f, 0.01f);
    EXPECT_TRUE(move->IsFinished());
}

TEST_F(BrickEffectsTest, ASecondMoveOfTheSameNameReplacesTheFirstFromWhereTheBrickStands)
{
    auto brick = Static();
    boost::intrusive_ptr<kd::CBrickMoveEffect> first(new kd::CBrickMoveEffect("move", 600.0f, 150.0f, 1000.0f));
    brick->AddEffect(first);
    Frame(*brick, 500.0f); // at (400, 150)
    // The new target has the X the brick already stands at, so any pull left over from the first
    // move would show as an X beyond 400. Y goes from 150 to 350 and is at 250 after half the
    // time.
    boost::intrusive_ptr<kd::CBrickMoveEffect> second(new kd::CBrickMoveEffect("move", 400.0f, 350.0f, 1000.0f));
    ASSERT_TRUE(brick->AddEffect(second));
    // The first move ends as soon as the second is added, without waiting for a frame.
    EXPECT_TRUE(first->IsFinished());
    Frame(*brick, 500.0f);
    EXPECT_NEAR(brick->GetPosition().X, 400.0f, 0.01f) << "the finished move no longer pulls";
    EXPECT_NEAR(brick->GetPosition().Y, 250.0f, 0.01f);
    // A differently named effect is left alone.
    boost::intrusive_ptr<kd::CBrickRotateEffect> turn(new kd::CBrickRotateEffect("turn", 0, 0, 0, 1000, false));
    brick->AddEffect(turn);
    EXPECT_FALSE(second->IsFinished());
}

TEST_F(BrickEffectsTest, RotateAboutItsOwnPositionTurnsInPlace)
{
    auto brick = Static();
    // The centre is the brick's own position, so the radius is zero and the place cannot change.
    // The last argument, true, is what makes the brick's own angle follow the turn.
    boost::intrusive_ptr<kd::CBrickRotateEffect> turn(
        new kd::CBrickRotateEffect("rotate", 200.0f, 150.0f, Pi / 2, 1000.0f, true));
    ASSERT_TRUE(brick->AddEffect(turn));
    Frame(*brick, 1000.0f);
    EXPECT_NEAR(brick->GetPosition().X, 200.0f, 0.01f);
    EXPECT_NEAR(brick->GetPosition().Y, 150.0f, 0.01f);
    EXPECT_NEAR(brick->GetAngle(), Pi / 2, 0.001f);
    EXPECT_TRUE(turn->IsFinished());
}

// The brick starts 100 to the right of the centre, so its offset ends at (100 cos, 100 sin) of the
// angle, which is (0, 100) for a quarter turn. With the last argument false, only the place moves
// and the angle stays at zero.
TEST_F(BrickEffectsTest, RotateAboutAnotherCentreCarriesTheBrickAlongTheCircle)
{
    auto brick = Static();
    // Row-vector turn by +pi/2 about (100, 150): (200, 150) -> (100, 250).
    brick->AddEffect(new kd::CBrickRotateEffect("rotate", 100.0f, 150.0f, Pi / 2, 1000.0f, false));
    Frame(*brick, 1000.0f);
    EXPECT_NEAR(brick->GetPosition().X, 100.0f, 0.01f);
    EXPECT_NEAR(brick->GetPosition().Y, 250.0f, 0.01f);
    EXPECT_NEAR(brick->GetAngle(), 0.0f, 0.001f) << "the brick itself is not turned";
}

TEST_F(BrickEffectsTest, PushWithPeriodZeroStepsEveryFiveMilliseconds)
{
    auto brick = Build("");
    // The force is worked out from the velocity afterwards, and damping would lower that velocity
    // and make the force look too small.
    brick->GetBody().RaiseFlag(kd::physics::BodyFlagNoDamping);
    boost::intrusive_ptr<kd::CBrickApplyForceOverTimeEffect> push(
        new kd::CBrickApplyForceOverTimeEffect("push", 10.0f, 0.0f, 0, 100.0f));
    ASSERT_TRUE(brick->AddEffect(push));
    // 50 ms hold ten steps of 5 ms, each adding 10 x 5 / 1000 = 0.05, which makes the 0.5 expected
    // below. The world step must come after this frame, since it turns the gathered force into
    // velocity.
    Frame(*brick, 50.0f);
    World().Step(100.0f);
    World().ProcessEvents();
    // (10 x 10 x 5 / 1000, 0): the velocity after 0.1 s is F / m x 0.1.
    const float force = brick->GetBody().GetVelocity().X * brick->GetBody().GetMass() / 0.1f;
    EXPECT_NEAR(force, 0.5f, 0.01f);
    EXPECT_NEAR(brick->GetBody().GetVelocity().Y, 0.0f, 0.001f);
    // 50 + 60 ms passes the push's duration of 100 ms.
    Frame(*brick, 60.0f);
    EXPECT_TRUE(push->IsFinished());
}

TEST_F(BrickEffectsTest, ScriptedEffectsRefuseOwnersThatAreNotBricks)
{
    kd::EffectOwnerPtr owner(new kd::CEffectOwner());
    EXPECT_FALSE(owner->AddEffect(new kd::CBrickMoveEffect("move", 1, 1, 10)));
    EXPECT_FALSE(owner->AddEffect(new kd::CBrickRotateEffect("rotate", 1, 1, 1, 10, true)));
    EXPECT_FALSE(owner->AddEffect(new kd::CBrickApplyForceOverTimeEffect("push", 1, 1, 1, 10)));
    EXPECT_FALSE(owner->AddEffect(new kd::CBrickDataEffect(new ShiftData(), "")));
    // Returning false is not enough: a refused effect must not stay in the owner's list either.
    EXPECT_EQ(owner->GetEffectCount(), 0u);
}

TEST_F(BrickEffectsTest, OccurrenceHidesForTheDelayThenFadesIn)
{
    auto brick = Static();
    boost::intrusive_ptr<kd::CBrickOccurrenceEffect> fade(new kd::CBrickOccurrenceEffect(300.0f, 200.0f));
    ASSERT_TRUE(brick->AddEffect(fade));
    // The frame that leaves the delay does not count towards the fade: if its 1 ms did, alpha
    // would be 255 / 200 = 1.275 instead of 0. The next 100 of 200 ms give 127.5. Full alpha is
    // reached one frame before the effect reports that it is done.
    const struct { float ms, alpha; bool done; } table[] = {
        {300, 0, false}, {1, 0, false}, {100, 127.5f, false}, {100, 255, false}, {5, 255, true}};
    for (const auto& row : table)
    {
        Frame(*brick, row.ms);
        EXPECT_NEAR(fade->GetAlpha(), row.alpha, 0.01f) << "after " << row.ms;
        EXPECT_EQ(fade->IsDone(), row.done) << "after " << row.ms;
    }
    EXPECT_TRUE(fade->IsFinished());
    EXPECT_LE(fade->GetAlpha(), 255.0f) << "the last frame is clamped";
}

TEST_F(BrickEffectsTest, PhasingLetsBallsThroughWhileHidden)
{
    boost::intrusive_ptr<SwitchData> data(new SwitchData());
    // The effect comes in through the brick's description, so Build creates it and the test only
    // touches the renderer it kept.
    auto brick = Build("", [&](kd::le::Brick& d) { d.Effects.push_back(data); });
    Frame(*brick, 10.0f);
    EXPECT_FALSE(brick->IsIgnoringBalls());
    data->Renderer->Hidden = true;
    Frame(*brick, 10.0f);
    EXPECT_TRUE(brick->IsIgnoringBalls());
    // Alpha 40 shows that the renderer's colour reached the brick, apart from the change in how it
    // treats balls.
    EXPECT_EQ(brick->GetColor().Alpha, 40);
    data->Renderer->Hidden = false;
    Frame(*brick, 10.0f);
    EXPECT_FALSE(brick->IsIgnoringBalls());
}

TEST_F(BrickEffectsTest, DataEffectWritesTheRenderersChangesBack)
{
    auto brick = Static();
    ASSERT_TRUE(brick->AddEffect(new kd::CBrickDataEffect(new ShiftData(), "")));
    // One frame means one update: X goes from 200 to 210 and width from 50 to 60, while height
    // keeps its 26.
    Frame(*brick, 10.0f);
    EXPECT_NEAR(brick->GetPosition().X, 210.0f, 0.01f);
    EXPECT_NEAR(brick->GetSize().X, 60.0f, 0.01f);
    EXPECT_NEAR(brick->GetSize().Y, 26.0f, 0.01f);
    EXPECT_EQ(brick->GetColor().Red, 10);
}

TEST_F(BrickEffectsTest, ParticleSystemWithoutDefinitionFinishesAtOnce)
{
    auto brick = Static();
    boost::intrusive_ptr<kd::CBrickParticleSystem> sparks(new kd::CBrickParticleSystem("no such effect", "sparks"));
    // A missing definition is no reason to refuse the effect; it is accepted and ends on its first
    // frame.
    ASSERT_TRUE(brick->AddEffect(sparks));
    Frame(*brick, 10.0f);
    EXPECT_TRUE(sparks->IsFinished());
}

TEST_F(BrickEffectsTest, ConnectionLinkEndsWhenTheOtherBrickDies)
{
    auto brick = Static();
    auto other = Static();
    boost::intrusive_ptr<kd::CBrickConnectionEffect> link(
        new kd::CBrickConnectionEffect(other, Vec(5.0f, 0.0f), qv::String<char, 88>("")));
    ASSERT_TRUE(brick->AddEffect(link));
    Frame(*brick, 10.0f);
    EXPECT_FALSE(link->IsFinished());
    // Only the linked brick is marked dead, and only the link's owner gets a frame, so the link
    // itself has to notice the death during its update.
    other->SetDead(true);
    Frame(*brick, 10.0f);
    EXPECT_TRUE(link->IsFinished());
}

TEST_F(BrickEffectsTest, GemBrickDropsOneGemAtTheBrickWhenItDiesInALevel)
{
    // The level is given pointers to the window and the player, so both are declared first and
    // outlive it.
    kd::CGameWindow window;
    kd::CPlayer player(&window);
    boost::intrusive_ptr<kd::CLevel> level(new kd::CLevel(&window, &player));
    const bool textures = gametest::DeclareTestTextures(); // before the record looks its picture up
    boost::intrusive_ptr<kd::CImageEffectData> gem(new kd::CImageEffectData("g", "gem_brick_effect"));
    gem->SetImageId(qv::StringA88("fx_still"));
    auto brick = Build("", [&](kd::le::Brick& d) { d.Effects.push_back(gem); });
    ASSERT_NE(brick->FindEffect("gem_brick_effect"), nullptr);
    // The brick has to be in the level before it is told of its destruction, because the gem is
    // looked for in that level.
    level->AddBrick(brick);
    // The drop should use up the first three numbers, leaving 777 as the next draw. One draw more
    // or fewer would make the check at the end fail.
    random.Script({1, 2, 3, 777});
    brick->NotifyOwnerDestroyed();
    ASSERT_EQ(level->GetGems().size(), 1u);
    const kd::CGem& dropped = *level->GetGems().front();
    EXPECT_NEAR(dropped.GetPosition().X, 200.0f, 0.01f);
    EXPECT_NEAR(dropped.GetPosition().Y, 150.0f, 0.01f);
    EXPECT_EQ(kd::GameRand(), 777) << "speed, side and spread take one draw each";
    // The gem wears the picture of the effect's image record.
    if (textures)
    {
        EXPECT_EQ(dropped.GetImage().GetTexture(), qv::core::CTextureManager::Instance().GetItem("fx_still"));
    }
    level->Clear();
}

} // namespace
