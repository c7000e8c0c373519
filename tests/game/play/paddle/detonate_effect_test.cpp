// The detonate chain: the level half's clocks and repeats, the ball halves
// that plant bombs, and the bombs that tick and go off together.
#include <gtest/gtest.h>

#include "LevelEffectFixture.h"
#include "TestTextures.h"
#include "game/play/bricks/Brick.h"
#include "game/play/paddle/DetonateEffect.h"

using namespace leveltest;
using kd::CBrickDetonateEffect;
using kd::CDetonateBallEffect;
using kd::CLevelDetonateEffect;

namespace {

const char* kDetonateEffects =
    "<effect id=\"detonate\" type=\"detonate_ball_effect\" name=\"detonate_ball_effect\" time=\"10000\""
    " time_after_end_ball_effect=\"3000\" detonate_time_light_speed=\"500\" delta_time_light_speed=\"500\""
    " explosion_effect=\"no_such_explosion\"/>"
    "<effect id=\"blinking\" type=\"detonate_ball_effect\" name=\"detonate_ball_effect\" texture_id=\"fx_anim\""
    " fast_blink_ms=\"100\" slow_blink_ms=\"800\"/>"
    "<effect id=\"unbounded\" type=\"detonate_ball_effect\" name=\"detonate_ball_effect\" texture_id=\"fx_anim\""
    " fast_blink_ms=\"\" slow_blink_ms=\"0\"/>";

const uint32_t kHarmless = kd::CBall::StateHarmless;

// Gives the tests a way to each link of the chain: the half on the level, the half on a ball and
// the bomb on a brick. The lookups return plain pointers that own nothing, so a test that detaches
// an effect and goes on using it must hold its own reference.
class DetonateChain : public LevelEffectFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, then the definitions are installed so that Create can
        // find them by id.
        LevelEffectFixture::SetUp();
        Install(kDetonateEffects);
    }

    CLevelDetonateEffect* LevelHalf() const { return FindEffect<CLevelDetonateEffect>(); }

    // Gives null both when the ball has no effect of that name and when the effect found is of
    // another type, so a null result serves as the check for "no half".
    static CDetonateBallEffect* BallHalf(kd::CBall& ball)
    {
        return dynamic_cast<CDetonateBallEffect*>(ball.FindEffect("detonate_ball_effect"));
    }

    // Three hit points let a normal hit show as 2 without killing the brick. The flags are raised
    // before the brick joins the level.
    boost::intrusive_ptr<kd::CBrick> Brick(float x, float y, uint32_t flags = 0)
    {
        auto brick = Make<kd::CBrick>();
        brick->SetPos(x, y);
        brick->SetHp(3);
        brick->RaiseFlag(flags);
        Level->AddBrick(brick);
        return brick;
    }

    static CBrickDetonateEffect* Bomb(kd::CBrick& brick)
    {
        return dynamic_cast<CBrickDetonateEffect*>(brick.FindEffect("brick_detonate_effect"));
    }
};

TEST_F(DetonateChain, BallsPlantForTenSecondsAndTheBombsGoOffThreeSecondsAfterTheHalvesEnd)
{
    auto a = AddBall("a", 100.0f, 300.0f, 0.0f, 100.0f);
    auto b = AddBall("b", 200.0f, 300.0f, 0.0f, 100.0f);
    auto hidden = AddBall("hidden", 300.0f, 300.0f, 0.0f, 100.0f);
    // Hidden before the effect is added, because the halves are handed out when the level takes
    // the effect.
    Level->HideBall(hidden);
    ASSERT_TRUE(Level->AddEffect(Create("detonate")));
    CLevelDetonateEffect* half = LevelHalf();
    EXPECT_FLOAT_EQ(10000.0f, half->GetBallTime());
    EXPECT_FLOAT_EQ(13000.0f, half->GetDetonationTime());
    // Visible balls only: their half and the harmless flag.
    EXPECT_EQ(2, half->GetBallHalves());
    ASSERT_NE(nullptr, BallHalf(*a));
    EXPECT_TRUE(a->HasStateFlag(kHarmless));
    EXPECT_EQ(nullptr, BallHalf(*hidden));
    EXPECT_FALSE(hidden->HasStateFlag(kHarmless));

    auto brick = Brick(100.0f, 100.0f);
    // Calls the ball half directly, without a collision, so only the planting is exercised here.
    BallHalf(*a)->OnBrickHit(brick.get(), qv::misc::Vector<float>(100.0f, 110.0f));
    ASSERT_NE(nullptr, Bomb(*brick));

    // Planting time over: the halves end and, once detached, start the wait.
    for (int i = 0; i < 10; ++i)
        Frame(1000.0f);
    // The first update may either just finish the half or already detach it, so the check after it
    // accepts both; after the second one it must be gone. No timer moves in between, which keeps
    // the start of the 3000 ms wait exact.
    Level->Update();
    EXPECT_TRUE(BallHalf(*a) == nullptr || BallHalf(*a)->IsFinished());
    Level->Update();
    EXPECT_EQ(nullptr, BallHalf(*a));
    EXPECT_FALSE(a->HasStateFlag(kHarmless));
    EXPECT_EQ(0, half->GetBallHalves());
    EXPECT_FLOAT_EQ(3000.0f, half->GetDetonationTime());

    // 2999 ms and then 1 more bracket the limit: the brick must survive the first update and be
    // gone in the second, at exactly 3000 ms.
    Timers.Tick(2999.0f);
    Level->Update();
    EXPECT_FALSE(brick->IsDead());
    Timers.Tick(1.0f);
    Level->Update();
    // An unknown explosion id: the brick goes all the same, without one.
    EXPECT_TRUE(brick->IsDead());
    EXPECT_EQ(nullptr, brick->GetDestructionEffect());
    EXPECT_TRUE(half->IsFinished());
}

TEST_F(DetonateChain, ASecondPickUpAtFourSecondsRunsTheBallsTo16AndTheBombsTo19Seconds)
{
    auto a = AddBall("a", 100.0f, 300.0f, 0.0f, 100.0f);
    ASSERT_TRUE(Level->AddEffect(Create("detonate")));
    CLevelDetonateEffect* half = LevelHalf();
    Frame(4000.0f);
    kd::EffectPtr second = Create("detonate");
    // The level refuses the second effect, yet its time goes to the running half. 6000 ms of the
    // first 10000 are left, and 6000 + 10000 = 16000; the bombs follow 3000 later, at 19000.
    EXPECT_FALSE(Level->AddEffect(second));
    EXPECT_TRUE(second->IsFinished());
    EXPECT_EQ(1u, CountEffects<CLevelDetonateEffect>());
    EXPECT_FLOAT_EQ(16000.0f, half->GetBallTime());
    EXPECT_FLOAT_EQ(19000.0f, half->GetDetonationTime());
    // The ball keeps its one half.
    EXPECT_EQ(1, half->GetBallHalves());
}

TEST_F(DetonateChain, APickUpWhileTheBombsWaitRestartsThePlantingAndTakesTheNewIcon)
{
    auto a = AddBall("a", 100.0f, 300.0f, 0.0f, 100.0f);
    ASSERT_TRUE(Level->AddEffect(Create("detonate")));
    CLevelDetonateEffect* half = LevelHalf();
    // Runs the planting time out; the two bare updates then finish and detach the ball half
    // without moving the clock.
    Frame(10000.0f);
    Level->Update();
    Level->Update();
    ASSERT_EQ(0, half->GetBallHalves());
    EXPECT_EQ(nullptr, half->GetIcon());
    // One second into the three-second wait, so the bombs have not gone off and the level half is
    // still there to take the pick-up.
    Timers.Tick(1000.0f);

    kd::EffectPtr second = Create("detonate");
    EXPECT_FALSE(Level->AddEffect(second));
    // Nothing of the old planting time is left to add, so it starts again at the full 10000, and
    // the bombs' time is counted anew as 10000 + 3000 instead of keeping the 2000 ms that
    // remained.
    EXPECT_FLOAT_EQ(10000.0f, half->GetBallTime());
    EXPECT_FLOAT_EQ(13000.0f, half->GetDetonationTime());
    EXPECT_NE(nullptr, half->GetIcon());
    EXPECT_EQ(half->GetIcon(), Level->GetBonusIconPanel().GetIcons().back());
    ASSERT_NE(nullptr, BallHalf(*a));
    // The ball gets a new half, linked to the level half that was already running, not to the
    // refused second effect.
    EXPECT_EQ(half, BallHalf(*a)->GetLevelHalf());
}

TEST_F(DetonateChain, OneBombPerBrickNoneOnImmortalOnesAndTheyTickWhenThePhaseWraps)
{
    auto a = AddBall("a", 100.0f, 300.0f, 0.0f, 100.0f);
    ASSERT_TRUE(Level->AddEffect(Create("detonate")));
    auto brick = Brick(100.0f, 100.0f);
    auto immortal = Brick(200.0f, 100.0f, kd::CBrick::FlagImmortal);
    CDetonateBallEffect* ballHalf = BallHalf(*a);
    // The second hit on the same brick must not add another bomb, and the immortal brick must not
    // get one at all.
    ballHalf->OnBrickHit(brick.get(), qv::misc::Vector<float>());
    ballHalf->OnBrickHit(brick.get(), qv::misc::Vector<float>());
    ballHalf->OnBrickHit(immortal.get(), qv::misc::Vector<float>());
    EXPECT_EQ(1u, brick->GetEffectCount());
    EXPECT_EQ(nullptr, Bomb(*immortal));

    CBrickDetonateEffect* bomb = Bomb(*brick);
    ASSERT_NE(nullptr, bomb);
    EXPECT_FLOAT_EQ(500.0f, bomb->GetBlinkPeriod());
    // Light speed 500 over a 500 ms period: the blink clock at normal speed.
    // The first update always ticks; then once per 500 ms of blink time.
    std::string ticks;
    // The count is read after the update and before the tick, so digit i belongs to i * 100 ms. It
    // goes from 1 to 2 at i = 5 (500 ms) and from 2 to 3 at i = 10 (1000 ms).
    for (int i = 0; i < 12; ++i)
    {
        Level->Update();
        ticks += std::to_string(bomb->GetTicks());
        Timers.Tick(100.0f);
    }
    EXPECT_EQ("111112222233", ticks);
}

TEST_F(DetonateChain, TheBallPlantsInsteadOfDamagingUntilItsHalfEnds)
{
    auto a = AddBall("a", 100.0f, 300.0f, 0.0f, 100.0f);
    ASSERT_TRUE(Level->AddEffect(Create("detonate")));
    auto brick = Brick(100.0f, 100.0f);
    const qv::misc::Vector<float> point(100.0f, 113.0f), normal(0.0f, 1.0f);
    // Goes through the ball's own hit handling, unlike the tests that call the half directly,
    // because the point is that the half replaces the damage.
    a->OnBrickHit(brick.get(), point, normal);
    EXPECT_EQ(3, brick->GetHp());
    EXPECT_NE(nullptr, Bomb(*brick));

    Frame(10000.0f);
    Level->Update();
    Level->Update();
    ASSERT_EQ(nullptr, BallHalf(*a));
    // A fresh brick, since the first one already carries a bomb and could not show that none was
    // planted.
    auto other = Brick(200.0f, 100.0f);
    a->OnBrickHit(other.get(), point, normal);
    EXPECT_EQ(2, other->GetHp());
    EXPECT_EQ(nullptr, Bomb(*other));
}

TEST_F(DetonateChain, TheLevelHalfLivesAsLongAsAHalfOrABombRefersToIt)
{
    auto a = AddBall("a", 100.0f, 300.0f, 0.0f, 100.0f);
    ASSERT_TRUE(Level->AddEffect(Create("detonate")));
    // An owning reference taken while the half is still attached; it keeps the object alive after
    // RemoveEffect below. The bomb is held in the same way.
    kd::BallEffectPtr ballHalf(BallHalf(*a));
    auto brick = Brick(100.0f, 100.0f);
    ballHalf->OnBrickHit(brick.get(), qv::misc::Vector<float>());
    boost::intrusive_ptr<CBrickDetonateEffect> bomb(Bomb(*brick));
    // The level lets its half go; the ball half and the bomb still reach it.
    Level->ClearEffects();
    EXPECT_EQ(0u, CountEffects<CLevelDetonateEffect>());
    // Detaching makes the ball half report to the level half, whose count drops to 0 although the
    // level has already let it go.
    a->RemoveEffect(ballHalf.get());
    ASSERT_NE(nullptr, static_cast<CDetonateBallEffect&>(*ballHalf).GetLevelHalf());
    EXPECT_EQ(0, static_cast<CDetonateBallEffect&>(*ballHalf).GetLevelHalf()->GetBallHalves());
    // Nothing is asserted on these calls. They make the bomb update and draw after the level has
    // dropped its half, which works only if the bomb keeps that half alive.
    bomb->Update();
    gametest::RecordingRenderer renderer;
    bomb->PostRender(renderer.get());
}

TEST_F(DetonateChain, ACloneOfABallCarriesAHalfLinkedToTheSameLevelHalf)
{
    auto a = AddBall("a", 100.0f, 300.0f, 0.0f, 100.0f);
    ASSERT_TRUE(Level->AddEffect(Create("detonate")));
    kd::BallEffectPtr copy = BallHalf(*a)->Clone();
    // Added after the level effect, so this ball has no half yet and can accept the clone; once
    // attached, the clone is counted as the second half.
    auto b = AddBall("b", 200.0f, 300.0f, 0.0f, 100.0f);
    ASSERT_TRUE(b->AddBallEffect(copy));
    EXPECT_EQ(LevelHalf(), static_cast<CDetonateBallEffect&>(*copy).GetLevelHalf());
    EXPECT_EQ(2, LevelHalf()->GetBallHalves());
    EXPECT_EQ("detonate_ball_effect", copy->GetName());
}

TEST_F(DetonateChain, BlinkSpeedsAreBoundedFiniteAndFitSixteenBits)
{
    // The textures must be declared before Create, because the limits are worked out from the
    // running time of the animation. The effects here are never added to the level.
    ASSERT_TRUE(gametest::DeclareTestTextures());
    // "fx_anim" runs 400 ms: fast limit 400 / 100 = 4, slow 400 / 800 = 0.5.
    kd::EffectPtr bounded = Create("blinking");
    auto& b = static_cast<CLevelDetonateEffect&>(*bounded);
    EXPECT_FLOAT_EQ(4.0f, b.GetFastLimit());
    EXPECT_FLOAT_EQ(0.5f, b.GetSlowLimit());
    // An empty or zero value would be an infinite bound: the factor of the
    // 16-bit speed's full scale.
    kd::EffectPtr unbounded = Create("unbounded");
    auto& u = static_cast<CLevelDetonateEffect&>(*unbounded);
    // Normal speed is stored as 1000, so a factor of 32.768 stands for 32768, the edge of the
    // signed 16-bit range.
    EXPECT_FLOAT_EQ(32.768f, u.GetFastLimit());
    EXPECT_FLOAT_EQ(32.768f, u.GetSlowLimit());
    // Without light speeds k is 0: the blink clock stands still.
    EXPECT_EQ(0, b.BlinkSpeed(0.0f));
    EXPECT_EQ(0, u.BlinkSpeed(1000.0f));
}

struct LightCase
{
    // Kept as text because it is pasted into the effect's XML attribute.
    const char* Light; // detonate_time_light_speed
    int32_t Expected;
};

TEST_F(DetonateChain, BlinkSpeedFollowsTheLightSpeedWithinItsBounds)
{
    ASSERT_TRUE(gametest::DeclareTestTextures());
    // The factor is the 400 ms animation time divided by the light speed, held between 0.5 and 4
    // in size and then scaled by 1000. For "10" that is 400 / 10 = 40, cut to 4, so 4000; for
    // "10000" it is 0.04, raised to 0.5, so 500. The sign survives the bounding.
    const LightCase cases[] = {
        {"400", 1000},    // one cycle per 400 ms: normal speed
        {"10", 4000},     // too fast: the fast bound
        {"10000", 500},   // too slow: the slow bound
        {"-10", -4000},   // negative light speed: backwards, bounded
        {"0.001", 4000},  // near zero: still bounded, never infinite
    };
    for (const LightCase& c : cases)
    {
        // Every pass installs its definition under the same id, so it has to come before Create
        // for the new light speed to be used.
        Install(std::string("<effect id=\"x\" type=\"detonate_ball_effect\" texture_id=\"fx_anim\""
                            " fast_blink_ms=\"100\" slow_blink_ms=\"800\" delta_time_light_speed=\"1\""
                            " detonate_time_light_speed=\"") +
                c.Light + "\"/>");
        kd::EffectPtr e = Create("x");
        EXPECT_EQ(c.Expected, static_cast<CLevelDetonateEffect&>(*e).BlinkSpeed(0.0f)) << c.Light;
    }
    // Unbounded: the speed is cut to what 16 bits hold.
    Install("<effect id=\"x\" type=\"detonate_ball_effect\" texture_id=\"fx_anim\" fast_blink_ms=\"\""
            " slow_blink_ms=\"\" delta_time_light_speed=\"1\" detonate_time_light_speed=\"0.0001\"/>");
    kd::EffectPtr e = Create("x");
    // 400 / 0.0001 is 4,000,000, cut to the factor 32.768. That would be 32768, one more than a
    // signed 16-bit value can hold, hence 32767.
    EXPECT_EQ(32767, static_cast<CLevelDetonateEffect&>(*e).BlinkSpeed(0.0f));
}

} // namespace
