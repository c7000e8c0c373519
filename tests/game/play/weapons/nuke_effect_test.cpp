// The nuke's three stages on the balls' speed factor, its explosions and the
// level shake, on a headless level ticked by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "LevelEffectFixture.h"
#include "game/play/world/ExplosionEffect.h"
#include "game/play/weapons/NukeEffect.h"

using namespace leveltest;
using kd::CNukeEffect;
using kd::CShakeLevelEffect;

namespace {

// The nukes share the name "nuke_effect" on purpose: a new nuke finds the running one by name, not
// by id, so "nuke" can replace "quick_nuke". "no_such_blast" matches no definition here.
const char* kNukeEffects =
    "<effect id=\"nuke\" type=\"nuke_effect\" name=\"nuke_effect\" pre_time=\"1000\" nuke_time=\"500\""
    " after_time=\"400\" sin_period=\"100\" sin_radius=\"8\" shake_time=\"300\" random_offset_interval=\"4 2\""
    " explosion_effect=\"nuke_blast\" explosion_sound_name=\"boom\"/>"
    "<effect id=\"quick_nuke\" type=\"nuke_effect\" name=\"nuke_effect\" pre_time=\"100\" nuke_time=\"100\""
    " after_time=\"0\" explosion_effect=\"no_such_blast\"/>"
    "<effect id=\"no_pre_time\" type=\"nuke_effect\" name=\"nuke_effect\" nuke_time=\"100\" after_time=\"100\"/>"
    "<effect id=\"nuke_blast\" type=\"brick_explosion_effect\" time=\"1000\"/>";

class NukeEffect : public LevelEffectFixture
{
protected:
    void SetUp() override
    {
        LevelEffectFixture::SetUp();
        Install(kNukeEffects);
    }

    /// The speed factor of every ball, visible then hidden, joined.
    std::string Factors() const
    {
        // Factors are cut to four characters, not rounded: 0.75 prints as "0.750000" and gives
        // "0.75", but 0.999 would give "0.99". Tests that need an exact value compare the float
        // itself.
        std::string text;
        for (const kd::CLevel::BallList* list : {&Level->GetBalls(), &Level->GetInvisibleBalls()})
            for (const auto& ball : *list)
                text += (text.empty() ? "" : " ") + std::to_string(ball->GetSpeedFactor()).substr(0, 4);
        return text;
    }

    // Gives null once the level has let the nuke go, which the tests use to see that it has left.
    CNukeEffect* Nuke() const { return FindEffect<CNukeEffect>(); }
};

TEST_F(NukeEffect, SlowsStopsAndSpeedsUpEveryBallIncludingHiddenOnes)
{
    AddBall("a", 100, 200);
    auto hidden = AddBall("hidden", 300, 200);
    Level->HideBall(hidden);
    ASSERT_TRUE(Level->AddEffect(Create("nuke")));
    ASSERT_NE(Nuke(), nullptr);
    EXPECT_EQ(CNukeEffect::StageSlowDown, Nuke()->GetStage());

    // Slow-down: 1000 ms; after 250 ms the factor is 0.75.
    Frame(250.0f);
    // A frame updates first and lets its time pass afterwards, so the 250 ms are seen only by this
    // second, zero-length frame: 1 - 250/1000 = 0.75.
    Frame(0.0f);
    EXPECT_EQ("0.75 0.75", Factors());
    // Brings the total to 1000 ms, but the last 250 have not been seen by an update yet, so there
    // is still no shake below.
    for (int i = 0; i < 3; ++i)
        Frame(250.0f);
    // 1000 ms: factor 0, the blast starts in this very update.
    EXPECT_EQ(0u, CountEffects<CShakeLevelEffect>());
    Level->Update();
    EXPECT_EQ("0.00 0.00", Factors());
    EXPECT_EQ(CNukeEffect::StageBlast, Nuke()->GetStage());
    EXPECT_EQ(1u, CountEffects<CShakeLevelEffect>());
    // Only the visible ball gets an explosion, at its place.
    ASSERT_EQ(1u, CountEffects<kd::CExplosionEffect>());
    EXPECT_FLOAT_EQ(100.0f, FindEffect<kd::CExplosionEffect>()->GetPosition().X);

    // Blast: 500 ms at factor 0.
    Timers.Tick(499.0f);
    // The clock moved without an update, so this one sees 499 of the 500 ms. The single
    // millisecond added next shows that the stage ends at exactly 500.
    Frame(0.0f);
    EXPECT_EQ("0.00 0.00", Factors());
    EXPECT_EQ(CNukeEffect::StageBlast, Nuke()->GetStage());
    Timers.Tick(1.0f);
    Frame(0.0f);
    EXPECT_EQ(CNukeEffect::StageSpeedUp, Nuke()->GetStage());

    // Speed-up: 400 ms, linear, then exactly 1 whatever the last frame.
    Frame(100.0f);
    // The speed-up is timed from its own start: 100/400 = 0.25.
    Frame(0.0f);
    EXPECT_EQ("0.25 0.25", Factors());
    // Overshoots on purpose: 100 + 333.3 = 433.3 of 400 ms would give about 1.08 if the factor
    // were not held at 1, hence the exact comparison below.
    Frame(333.3f);
    Level->Update();
    EXPECT_EQ(1.0f, Level->GetBalls().front()->GetSpeedFactor());
    EXPECT_EQ(1.0f, Level->GetInvisibleBalls().front()->GetSpeedFactor());
    EXPECT_TRUE(Nuke()->IsFinished());
    // A finished effect stays in the level until the next update, which is why Nuke() could still
    // be asked above.
    Level->Update();
    EXPECT_EQ(nullptr, Nuke());
}

TEST_F(NukeEffect, ZeroSpeedUpTimeFinishesAtFactorOneAndAMissingExplosionOnlyShakes)
{
    AddBall("a", 100, 200);
    ASSERT_TRUE(Level->AddEffect(Create("quick_nuke")));
    Frame(100.0f);
    Level->Update();
    EXPECT_EQ(CNukeEffect::StageBlast, Nuke()->GetStage());
    EXPECT_EQ(0u, CountEffects<kd::CExplosionEffect>());
    EXPECT_EQ(1u, CountEffects<CShakeLevelEffect>());
    Frame(100.0f);
    Level->Update();
    EXPECT_EQ(CNukeEffect::StageSpeedUp, Nuke()->GetStage());
    EXPECT_EQ("0.00", Factors());
    // No time passes before this update. A speed-up of 0 ms still takes an update of its own: the
    // stage is entered at factor 0, and the next update sets 1 and finishes.
    Level->Update();
    EXPECT_EQ("1.00", Factors());
    EXPECT_TRUE(Nuke()->IsFinished());
}

TEST_F(NukeEffect, ASecondNukeIsRefusedUntilTheFirstSpeedsUpAndThenReplacesIt)
{
    AddBall("a", 100, 200);
    ASSERT_TRUE(Level->AddEffect(Create("quick_nuke")));
    // A plain pointer is enough: the level holds the nuke, and no update that could let it go runs
    // between its replacement and the last check on it.
    CNukeEffect* first = Nuke();
    // Slow-down and blast: refused.
    kd::EffectPtr early = Create("quick_nuke");
    // A refused nuke is also marked finished, so whoever still holds it does not take it for a
    // running one.
    EXPECT_FALSE(Level->AddEffect(early));
    EXPECT_TRUE(early->IsFinished());
    Frame(100.0f);
    Level->Update();
    ASSERT_EQ(CNukeEffect::StageBlast, first->GetStage());
    EXPECT_FALSE(Level->AddEffect(Create("quick_nuke")));
    Frame(100.0f);
    Level->Update();
    ASSERT_EQ(CNukeEffect::StageSpeedUp, first->GetStage());

    // In the speed-up stage the running one ends and the new one starts over.
    kd::EffectPtr second = Create("nuke");
    EXPECT_TRUE(Level->AddEffect(second));
    EXPECT_TRUE(first->IsFinished());
    EXPECT_EQ(CNukeEffect::StageSlowDown, static_cast<CNukeEffect&>(*second).GetStage());
}

TEST_F(NukeEffect, ANukeEndedEarlyGivesTheBallsTheirSpeedBack)
{
    AddBall("a", 100, 200);
    auto hidden = AddBall("hidden", 300, 200);
    Level->HideBall(hidden);
    ASSERT_TRUE(Level->AddEffect(Create("nuke")));
    Frame(500.0f);
    Frame(0.0f);
    EXPECT_EQ("0.50 0.50", Factors());
    // No update follows, so the removal itself must restore the factors, for the hidden ball too.
    // Otherwise the balls would stay at half speed.
    Level->RemoveEffect(Nuke());
    EXPECT_EQ("1.00 1.00", Factors());
}

TEST_F(NukeEffect, WithoutPositivePreTimeTheNukeHasNoNameAndBlastsAtOnce)
{
    AddBall("a", 100, 200);
    // The definition does carry a name; the missing pre_time is what leaves the effect without
    // one.
    kd::EffectPtr nuke = Create("no_pre_time");
    ASSERT_NE(nullptr, nuke);
    EXPECT_EQ("", nuke->GetName());
    ASSERT_TRUE(Level->AddEffect(nuke));
    Level->Update();
    EXPECT_EQ("0.00", Factors());
    EXPECT_EQ(CNukeEffect::StageBlast, static_cast<CNukeEffect&>(*nuke).GetStage());
    // Nameless: a later nuke never finds it.
    EXPECT_TRUE(Level->AddEffect(Create("nuke")));
}

// ---------------------------------------------------------------- shake

TEST(ShakeOffset, CirclesBackwardsWithJitterAndAZeroPeriodGivesAngleZero)
{
    // Full widths of the jitter. Each axis adds width * (0.5 - U), so U = 0 gives 8 + 4 * 0.5 = 10
    // across and 2 * 0.5 = 1 down.
    const qv::misc::Vector<float> jitter(4.0f, 2.0f);
    struct Case
    {
        // The angle comes from the time left within the period, so it falls as time runs: 25 of
        // 100 left gives 0.25 * 6.28 = 1.57, and a full 100 wraps to 0.
        float Remaining, Period, U1, U2, X, Y;
    } cases[] = {
        // angle 0: (radius, 0) with the jitter centred at U = 0.5.
        {100.0f, 100.0f, 0.5f, 0.5f, 8.0f, 0.0f},
        // a quarter period left: angle 1.57.
        {25.0f, 100.0f, 0.5f, 0.5f, 8.0f * std::cos(1.57f), 8.0f * std::sin(1.57f)},
        // jitter: +half at U = 0, -half at U -> 1.
        {100.0f, 100.0f, 0.0f, 0.0f, 10.0f, 1.0f},
        {100.0f, 100.0f, 1.0f, 1.0f, 6.0f, -1.0f},
        // period 0 (and negative): angle 0, never a remainder by zero.
        {37.0f, 0.0f, 0.5f, 0.5f, 8.0f, 0.0f},
        {37.0f, -5.0f, 0.5f, 0.5f, 8.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        const qv::misc::Vector<float> o = CShakeLevelEffect::Offset(c.Remaining, c.Period, 8.0f, jitter, c.U1, c.U2);
        // The tolerance is tight enough to tell 1.57 from an exact quarter turn: X is about 0.0064
        // here, where the exact angle would give 0.
        EXPECT_NEAR(c.X, o.X, 1e-4f) << c.Remaining << " / " << c.Period;
        EXPECT_NEAR(c.Y, o.Y, 1e-4f) << c.Remaining << " / " << c.Period;
    }
}

TEST_F(NukeEffect, ShakeMovesTheViewForItsWholeMillisecondsThenLeavesIdentity)
{
    gametest::ScriptedRandom random;
    // A view other than the identity shows that the shake replaces the matrix instead of
    // multiplying into it: the scale is gone after the first update.
    Level->SetViewTransform(qv::misc::MatrixScale(2.0f, 2.0f));
    ASSERT_TRUE(Level->AddEffect(kd::EffectPtr(new CShakeLevelEffect(500.7f, 8.0f, 0.0f, 4.0f, 2.0f, "shake"))));
    // 1073741824 is half of 2^31 and so gives U2 = 0.5. X becomes 8 + 4 * 0.5 = 10, and Y gets no
    // jitter.
    random.Script({0, 1073741824});
    Level->Update();
    // Period 0: angle 0; U1 = 0, U2 = 0.5.
    EXPECT_EQ(qv::misc::MatrixTranslation(10.0f, 0.0f), Level->GetViewTransform());
    Frame(499.0f);
    Level->Update();
    // The draws are no longer scripted, but at angle 0 the X offset stays between 6 and 10, so the
    // view cannot be the identity by chance.
    EXPECT_NE(qv::misc::MatrixIdentity(), Level->GetViewTransform());
    // 500 ms, not 500.7: the end leaves the identity, not the earlier view.
    Timers.Tick(1.0f);
    Level->Update();
    EXPECT_EQ(qv::misc::MatrixIdentity(), Level->GetViewTransform());
    CShakeLevelEffect* shake = FindEffect<CShakeLevelEffect>();
    ASSERT_NE(nullptr, shake);
    EXPECT_TRUE(shake->IsFinished());
}

TEST_F(NukeEffect, ShakeStandsStillWhileTheGameIsPaused)
{
    // Without jitter the offset depends on time alone: 100 ms left with a period of 50 is angle 0,
    // an offset of (8, 0).
    ASSERT_TRUE(Level->AddEffect(kd::EffectPtr(new CShakeLevelEffect(100.0f, 8.0f, 50.0f, 0.0f, 0.0f, "shake"))));
    gametest::GameTimerTree::Get("game")->Pause(true);
    // Ten times the shake's life. Had it counted, the next update would have left the identity.
    Timers.Tick(1000.0f);
    Level->Update();
    EXPECT_NE(qv::misc::MatrixIdentity(), Level->GetViewTransform());
    gametest::GameTimerTree::Get("game")->Pause(false);
    // Exactly the whole life, which shows that nothing was used up during the pause.
    Timers.Tick(100.0f);
    Level->Update();
    EXPECT_EQ(qv::misc::MatrixIdentity(), Level->GetViewTransform());
}

} // namespace
