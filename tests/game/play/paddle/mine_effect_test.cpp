// Mines on a real paddle: one mine per free ball per volley, the reload wait,
// ammunition, explosions after "mine_time" (at once when it is missing), and
// the shared level effect that outlives the setter until its last mine.
#include "PaddleHelperFixture.h"

#include "game/play/world/ExplosionEffect.h"
#include "game/play/paddle/MineEffect.h"

namespace {

using helpertest::PaddleHelperTest;
using helpertest::Vec;
using kd::CMineLevelEffect;
using kd::CMineSetterEffect;
typedef CMineSetterEffect::CMineEffect Mine;

class MineEffectTest : public PaddleHelperTest
{
};

TEST_F(MineEffectTest, EachVolleySetsOneMinePerFreeBallForOneUnit)
{
    auto setter = Attach<CMineSetterEffect>("mines");
    ASSERT_TRUE(setter);
    EXPECT_EQ(setter->GetPriority(), 100);
    ASSERT_EQ(LevelEffects<CMineLevelEffect>().size(), 1u);
    auto a = AddBall(300.0f, 300.0f);
    auto b = AddBall(600.0f, 200.0f);
    auto held = AddBall(512.0f, 670.0f);
    held->RaiseFlag(kd::CBall::StateHeld);

    Frame();
    EXPECT_TRUE(LevelEffects<Mine>().empty()) << "the button is not down";
    // The reload wait starts full: the first volley goes at once.
    Board->OnMouseDown(Vec(512.0f, 300.0f));
    Frame();
    std::vector<Mine*> mines = LevelEffects<Mine>();
    ASSERT_EQ(mines.size(), 2u);
    EXPECT_NEAR(mines[0]->GetPosition().X, 300.0f, 1e-3f);
    EXPECT_NEAR(mines[1]->GetPosition().Y, 200.0f, 1e-3f);
    EXPECT_EQ(mines[0]->GetName(), "mine_effect");
    EXPECT_EQ(setter->GetAmmo(), 1);
    EXPECT_EQ(setter->GetLevelEffect()->GetMineCount(), 2);
    EXPECT_EQ(Playing("mine_set"), 2);
    EXPECT_EQ(Playing("mine_work"), 2);

    // Held down: the next volley after the reload delay (500 ms).
    for (int i = 0; i < 24; ++i)
        Frame();
    EXPECT_EQ(LevelEffects<Mine>().size(), 2u);
    Frame(20.0f);
    Frame(20.0f);
    EXPECT_EQ(setter->GetAmmo(), 0);
    EXPECT_EQ(setter->GetLevelEffect()->GetMineCount(), 4);
    Frame();
    EXPECT_TRUE(setter->IsFinished());
}

TEST_F(MineEffectTest, HeldBallsRestartTheWaitAndNoBallsKeepItRunning)
{
    auto setter = Attach<CMineSetterEffect>("mines");
    ASSERT_TRUE(setter);
    Board->OnMouseDown(Vec(512.0f, 300.0f));
    // No ball at all: nothing changes, the wait keeps counting.
    Frame();
    EXPECT_GT(setter->GetReloadTime(), 500.0f);
    EXPECT_EQ(setter->GetAmmo(), 2);
    // Only held balls: no ammunition spent, the wait starts again.
    auto held = AddBall(512.0f, 670.0f);
    held->RaiseFlag(kd::CBall::StateHeld);
    Frame();
    EXPECT_EQ(setter->GetAmmo(), 2);
    EXPECT_LE(setter->GetReloadTime(), 20.0f);
    EXPECT_TRUE(LevelEffects<Mine>().empty());
    // A second setter adds its ammunition.
    EXPECT_FALSE(Attach<CMineSetterEffect>("mines"));
    EXPECT_EQ(setter->GetAmmo(), 4);
    EXPECT_EQ(LevelEffects<CMineLevelEffect>().size(), 1u);
}

TEST_F(MineEffectTest, MinesExplodeAfterTheirTimeAndTheSharedEffectEndsAfterTheLast)
{
    auto setter = Attach<CMineSetterEffect>("mines");
    ASSERT_TRUE(setter);
    boost::intrusive_ptr<CMineLevelEffect> shared(setter->GetLevelEffect());
    auto ball = AddBall(300.0f, 300.0f);
    Board->OnMouseDown(Vec(512.0f, 300.0f));
    Frame();
    ASSERT_EQ(LevelEffects<Mine>().size(), 1u);
    Board->OnMouseUp(1);
    // The setter ends (life lost, say); its mines stay.
    Board->RemoveEffect(setter.get());
    EXPECT_TRUE(shared->IsSetterGone());
    Frame(500.0f);
    EXPECT_EQ(LevelEffects<Mine>().size(), 1u);
    EXPECT_TRUE(LevelEffects<kd::CExplosionEffect>().empty());
    EXPECT_FALSE(shared->IsFinished());

    // After 1000 ms: the explosion joins the level at the mine, the work sound stops.
    Frame(520.0f);
    std::vector<kd::CExplosionEffect*> explosions = LevelEffects<kd::CExplosionEffect>();
    ASSERT_EQ(explosions.size(), 1u);
    EXPECT_NEAR(explosions[0]->GetPosition().X, 300.0f, 1e-3f);
    EXPECT_EQ(Playing("mine_work"), 0);
    Frame();
    EXPECT_TRUE(LevelEffects<Mine>().empty());
    EXPECT_EQ(shared->GetMineCount(), 0);
    Frame();
    EXPECT_TRUE(shared->IsFinished());
}

TEST_F(MineEffectTest, WithoutMineTimeAMineGoesOffAtOnceAndAnUnknownExplosionJustVanishes)
{
    auto setter = Attach<CMineSetterEffect>("mines_untimed");
    ASSERT_TRUE(setter);
    EXPECT_EQ(setter->GetMineSettings().MineTime, 0.0f);
    AddBall(300.0f, 300.0f);
    Board->OnMouseDown(Vec(512.0f, 300.0f));
    // Set and updated in the same walk of the level's effects: it goes off at once.
    Frame();
    ASSERT_EQ(LevelEffects<Mine>().size(), 1u);
    EXPECT_TRUE(LevelEffects<Mine>().front()->IsFinished());
    EXPECT_TRUE(LevelEffects<kd::CExplosionEffect>().empty());
    EXPECT_EQ(Playing("mine_work"), 1);
    Frame();
    EXPECT_TRUE(LevelEffects<Mine>().empty());
    EXPECT_EQ(Playing("mine_work"), 0) << "released: its sound stopped";
}

TEST_F(MineEffectTest, TheLevelMayReleaseTheSharedEffectBeforeItsMines)
{
    auto setter = Attach<CMineSetterEffect>("mines");
    ASSERT_TRUE(setter);
    AddBall(300.0f, 300.0f);
    Board->OnMouseDown(Vec(512.0f, 300.0f));
    Frame();
    ASSERT_EQ(LevelEffects<Mine>().size(), 1u);
    // Tear-down order of the level: its effects in list order, the shared one first.
    Board->ClearEffects();
    setter.reset();
    Level->ClearEffects();
    EXPECT_TRUE(LevelEffects<Mine>().empty());
}

} // namespace
