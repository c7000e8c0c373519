// The force field: its rule for the balls next to its walls (reflection into
// a wall, 45-degree turns along it, nothing outside the zones), and the
// effect on a real paddle.
#include "PaddleHelperFixture.h"

#include "game/services/Difficulty.h"
#include "game/play/paddle/ForceFieldEffect.h"

namespace {

using kd::ForceFieldPush;
using kd::ForceFieldRule;
using Vec = qv::misc::Vector<float>;

TEST(ForceFieldRule, ReflectsIntoTheWallsAndTurnsAlongThem)
{
    // Paddle from 400 to 600, top at 680, zones 50 deep, balls of diameter 20:
    // the left zone ends at 460, the right one starts at 540.
    struct Case
    {
        const char* What;
        Vec Pos;
        Vec Vel;
        bool Reflect;
        bool Turn;
        Vec Target;
    };
    const Case cases[] = {
        {"into the left wall", {430, 300}, {-100, -50}, true, false, {0, 0}},
        {"up along the left wall", {430, 300}, {0, -100}, false, true, {1, -1}},
        {"down along the left wall", {430, 300}, {10, 100}, false, true, {1, 1}},
        {"sideways away from the left wall", {430, 300}, {100, 0}, false, false, {0, 0}},
        {"into the right wall", {570, 300}, {100, 50}, true, false, {0, 0}},
        {"up along the right wall", {570, 300}, {0, -100}, false, true, {-1, -1}},
        {"down along the right wall", {570, 300}, {-10, 100}, false, true, {-1, 1}},
        {"between the zones", {500, 300}, {-100, -100}, false, false, {0, 0}},
        {"below the paddle's top", {430, 690}, {-100, -50}, false, false, {0, 0}},
        {"beside the paddle", {390, 300}, {-100, -50}, false, false, {0, 0}},
        {"on the paddle's end", {400, 300}, {-100, -50}, false, false, {0, 0}},
    };
    for (const Case& c : cases)
    {
        const ForceFieldPush push = ForceFieldRule(400.0f, 600.0f, 680.0f, 50.0f, c.Pos, 20.0f, c.Vel);
        EXPECT_EQ(push.Reflect, c.Reflect) << c.What;
        EXPECT_EQ(push.Turn, c.Turn) << c.What;
        if (c.Turn)
        {
            EXPECT_EQ(push.Target.X, c.Target.X) << c.What;
            EXPECT_EQ(push.Target.Y, c.Target.Y) << c.What;
        }
    }
}

TEST(ForceFieldRule, OnANarrowPaddleTheRightZoneDecidesTheTurn)
{
    // 80 wide with 50-deep zones: every ball above it lies in both.
    const ForceFieldPush up = ForceFieldRule(460.0f, 540.0f, 680.0f, 50.0f, Vec(500, 300), 20.0f, Vec(0, -100));
    EXPECT_TRUE(up.Turn);
    EXPECT_EQ(up.Target.X, -1.0f);
    EXPECT_EQ(up.Target.Y, -1.0f);
    // Flying left into the left wall reflects; the right zone then turns it by its vertical motion.
    const ForceFieldPush left = ForceFieldRule(460.0f, 540.0f, 680.0f, 50.0f, Vec(500, 300), 20.0f, Vec(-50, 100));
    EXPECT_TRUE(left.Reflect);
    EXPECT_TRUE(left.Turn);
    EXPECT_EQ(left.Target.X, -1.0f);
    EXPECT_EQ(left.Target.Y, 1.0f);
}

TEST(ForceFieldRule, AZeroBorderLeavesOnlyTheBallsRadius)
{
    // The zone is then half a ball wide.
    EXPECT_TRUE(ForceFieldRule(400.0f, 600.0f, 680.0f, 0.0f, Vec(409, 300), 20.0f, Vec(-1, 0)).Reflect);
    EXPECT_FALSE(ForceFieldRule(400.0f, 600.0f, 680.0f, 0.0f, Vec(411, 300), 20.0f, Vec(-1, 0)).Reflect);
}

// --- on a real paddle -------------------------------------------------------

using helpertest::PaddleHelperTest;

class ForceFieldTest : public PaddleHelperTest
{
};

TEST_F(ForceFieldTest, BallsFlyingIntoAWallAreReflectedAndOthersTurnTowardsTheDiagonal)
{
    auto field = Attach<kd::CForceFieldlEffect>("force_field");
    ASSERT_TRUE(field);
    EXPECT_FLOAT_EQ(field->GetTime(), 5000.0f);
    // The paddle spans 462..562 with its top at 680; the left zone ends at 522.
    auto into = AddBall(480.0f, 300.0f, Vec(-300.0f, -400.0f));
    auto along = AddBall(480.0f, 300.0f, Vec(0.0f, -500.0f));
    auto outside = AddBall(300.0f, 300.0f, Vec(-300.0f, -400.0f));
    auto below = AddBall(480.0f, 690.0f, Vec(-300.0f, 400.0f));
    auto held = AddBall(480.0f, 300.0f, Vec(-300.0f, -400.0f));
    held->RaiseFlag(kd::CBall::StateHeld);
    Frame();
    EXPECT_NEAR(into->GetDirection().X, 0.6f, 1e-4f);
    EXPECT_NEAR(into->GetDirection().Y, -0.8f, 1e-4f);
    EXPECT_EQ(Playing("field_bounce"), 1);
    // s = 1 rad/s x 20 ms: towards (1, -1).
    EXPECT_NEAR(AngleBetween(along->GetDirection(), Vec(0.0f, -1.0f)), 0.02f, 1e-4f);
    EXPECT_GT(along->GetDirection().X, 0.0f);
    EXPECT_NEAR(along->GetSpeed(), 500.0f, 1e-2f);
    for (const auto& ball : {outside, below, held})
        EXPECT_LT(ball->GetDirection().X, 0.0f);

    // Turned a frame at a time until it swings about the diagonal.
    for (int i = 0; i < 60; ++i)
        Frame();
    EXPECT_NEAR(AngleBetween(along->GetDirection(), Vec(1.0f, -1.0f)), 0.0f, 0.021f);
}

TEST_F(ForceFieldTest, TheTimeIsScaledAtLoadAndASecondPickUpAddsIt)
{
    ASSERT_TRUE(kd::CDifficulty::Instance().SetDifficultyLevel(3)); // expert: x 0.5
    kd::EffectPtr made = kd::CEffectsFactory::Instance().CreateAndLoadEffect("force_field");
    kd::CDifficulty::Instance().SetDifficultyLevel(1);
    auto* field = dynamic_cast<kd::CForceFieldlEffect*>(made.get());
    ASSERT_TRUE(field);
    EXPECT_FLOAT_EQ(field->GetTime(), 2500.0f);
    ASSERT_TRUE(Board->AddBoardEffect(kd::BoardEffectPtr(field)));
    Frame(500.0f);
    EXPECT_FALSE(Attach<kd::CForceFieldlEffect>("force_field"));
    EXPECT_FLOAT_EQ(field->GetTime(), 7000.0f);
    Frame(7000.0f);
    EXPECT_TRUE(field->IsFinished());

    auto negative = Attach<kd::CForceFieldlEffect>("force_field_negative");
    EXPECT_FALSE(negative) << "the first one is still attached";
    Frame();
    negative = Attach<kd::CForceFieldlEffect>("force_field_negative");
    ASSERT_TRUE(negative);
    EXPECT_FLOAT_EQ(negative->GetBorderWidth(), 0.0f);
}

} // namespace
