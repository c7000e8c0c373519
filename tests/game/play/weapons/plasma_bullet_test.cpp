// The plasma chain reaction over real bricks: the tree it grows, the claims
// it keeps, its life timer, and the single bullets' rules.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "BulletFixture.h"
#include "game/play/bricks/BrickEffects.h"
#include "game/play/weapons/PlasmaBullet.h"

using namespace bullettest;

namespace {

class PlasmaTest : public BulletTest
{
protected:
    kd::PlasmaReactionPtr Reaction(float life = 1000.0f, int32_t branches = 2)
    {
        return std::make_shared<kd::CPlasmaReaction>(life, branches, Vec(5.0f, 5.0f), "zap", "plasma_blast");
    }

    /// Frames until no projectile is left (at most `limit`).
    int RunOut(int limit = 300)
    {
        int n = 0;
        while (Level->EnumProjectiles() > 0 && n < limit)
        {
            Frame();
            ++n;
        }
        return n;
    }

    /// The claim list as (grid index, count) pairs.
    std::vector<std::pair<int, int>> Claims(const kd::CPlasmaReaction& reaction,
                                             const std::vector<boost::intrusive_ptr<kd::CBrick>>& grid)
    {
        std::vector<std::pair<int, int>> out;
        for (const auto& claim : reaction.GetClaims())
        {
            int index = -1;
            for (size_t i = 0; i < grid.size(); ++i)
                if (grid[i] == claim.Brick)
                    index = static_cast<int>(i);
            out.emplace_back(index, claim.Count);
        }
        return out;
    }
};

TEST_F(PlasmaTest, TreeOverAGridHitsAndClaimsAFixedSet)
{
    // 5 x 5 bricks listed row by row, their gaps widening to the right and
    // downwards so that no two distances tie. The reaction starts from the
    // centre brick (index 12) toward its upper neighbour (index 7) with
    // branch 2 and depth 3.
    std::vector<boost::intrusive_ptr<kd::CBrick>> grid;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            grid.push_back(AddBrick(100.0f + 60.0f * c + 4.0f * c * c, 100.0f + 70.0f * r + 6.0f * r * r, 3));
    kd::PlasmaReactionPtr reaction = Reaction();
    Fire(new kd::CPlasmaBullet(3, grid[12].get(), reaction, nullptr), grid[12]->GetPosition(), Vec(0, -300));
    RunOut();
    ASSERT_EQ(Level->EnumProjectiles(), 0u);

    // 7 branches to 6 and 2 (the two nearest); 6 to 5 and 1, 2 to 3 and 8;
    // 5 to 0 and 10, 1 to 11 and 12, 3 to 4 and 9, 8 to 13 and 14. The
    // bullet sent from 1 down to 11 meets 6 on its way: 6 is hit twice, 11
    // never, and 11's claim is given back while 6 keeps two.
    std::string hits;
    for (int i = 0; i < 25; ++i)
        hits += std::to_string(3 - grid[i]->GetHp());
    EXPECT_EQ(hits, "11111" "12111" "10111" "00000" "00000");
    const std::vector<std::pair<int, int>> claims = {{7, 1},  {6, 2},  {2, 1},  {5, 1}, {1, 1},
                                                     {3, 1},  {8, 1},  {0, 1},  {10, 1}, {11, 0},
                                                     {12, 1}, {4, 1},  {9, 1},  {13, 1}, {14, 1}};
    EXPECT_EQ(Claims(*reaction, grid), claims);
}

TEST_F(PlasmaTest, ReachedBrickTakesOneHitAndGetsItsEffect)
{
    auto survivor = AddBrick(300.0f, 300.0f, 2);
    auto fragile = AddBrick(500.0f, 300.0f, 1);
    auto immortal = AddBrick(700.0f, 300.0f, 1);
    immortal->RaiseFlag(kd::CBrick::FlagImmortal);
    kd::PlasmaReactionPtr reaction = Reaction(1000.0f, 0);
    for (auto* brick : {survivor.get(), fragile.get(), immortal.get()})
    {
        auto bullet = Fire(new kd::CPlasmaBullet(0, nullptr, reaction, nullptr), brick->GetPosition(), Vec(0, 0));
        bullet->OnBrickContact(brick);
    }
    Frame();
    EXPECT_EQ(survivor->GetHp(), 1);
    size_t particles = 0;
    for (auto it = survivor->GetEffects(); !it.AtEnd(); it.Next())
        particles += dynamic_cast<kd::CBrickParticleSystem*>(it.Get()) != nullptr;
    EXPECT_EQ(particles, 1u);
    EXPECT_TRUE(fragile->IsDead());
    ASSERT_NE(fragile->GetDestructionEffect(), nullptr) << "goes with the reaction's destruction effect";
    EXPECT_EQ(immortal->GetHp(), 1) << "no damage";
    EXPECT_EQ(immortal->GetEffectCount(), 0u) << "and no effect";
    EXPECT_TRUE(reaction->IsClaimed(immortal.get())) << "but claimed";
    EXPECT_FALSE(reaction->IsClaimed(fragile.get())) << "a dead brick's claim is let go";
    EXPECT_EQ(Level->EnumProjectiles(), 0u);
}

TEST_F(PlasmaTest, ContactRules)
{
    auto source = AddBrick(300.0f, 300.0f, 3);
    auto a = AddBrick(400.0f, 300.0f, 3);
    auto b = AddBrick(500.0f, 300.0f, 3);
    auto ignoring = AddBrick(600.0f, 300.0f, 3);
    ignoring->RaiseFlag(kd::CBrick::FlagIgnoreBalls);
    kd::PlasmaReactionPtr reaction = Reaction(1000.0f, 0);
    auto bullet = Fire(new kd::CPlasmaBullet(0, source.get(), reaction, nullptr), Vec(300, 300), Vec(0, 0));
    bullet->OnBrickContact(source.get());    // its own source: never
    bullet->OnBrickContact(ignoring.get());  // ignores balls
    bullet->OnBrickContact(a.get());         // the first accepted
    bullet->OnBrickContact(b.get());         // one hit per bullet
    Frame();
    EXPECT_EQ(source->GetHp(), 3);
    EXPECT_EQ(ignoring->GetHp(), 3);
    EXPECT_EQ(a->GetHp(), 2);
    EXPECT_EQ(b->GetHp(), 3);
}

TEST_F(PlasmaTest, BranchesOnlyWhileTheReactionLivesAndBricksAreFree)
{
    auto hit = AddBrick(300.0f, 300.0f, 3);
    auto near = AddBrick(360.0f, 300.0f, 3);
    auto far = AddBrick(300.0f, 500.0f, 3);
    // Branch 3 with two free bricks: two children, one sound.
    kd::PlasmaReactionPtr reaction = Reaction(1000.0f, 3);
    EXPECT_TRUE(reaction->GetTimer().IsPaused()) << "paused until a brick is reached";
    auto bullet = Fire(new kd::CPlasmaBullet(2, nullptr, reaction, nullptr), Vec(300, 300), Vec(0, -250));
    bullet->OnBrickContact(hit.get());
    Level->Update();
    EXPECT_FALSE(reaction->GetTimer().IsPaused());
    ASSERT_EQ(Level->EnumProjectiles(), 2u);
    EXPECT_EQ(Playing("zap"), 1);
    std::vector<kd::CPlasmaBullet*> children;
    for (const auto& p : Level->GetProjectiles())
        children.push_back(static_cast<kd::CPlasmaBullet*>(p.get()));
    EXPECT_EQ(children[0]->GetTarget(), near.get()) << "nearest first";
    EXPECT_EQ(children[1]->GetTarget(), far.get());
    for (kd::CPlasmaBullet* child : children)
    {
        EXPECT_EQ(child->GetGenerations(), 1);
        EXPECT_EQ(child->GetSource(), hit.get());
        EXPECT_NEAR(child->GetPosition().X, hit->GetPosition().X, 1e-3f) << "from the reached brick's centre";
        EXPECT_NEAR(child->GetPosition().Y, hit->GetPosition().Y, 1e-3f);
        const Vec v = child->GetVel();
        EXPECT_NEAR(std::sqrt(v.X * v.X + v.Y * v.Y), 250.0f, 1e-2f) << "at the parent's speed";
    }
    EXPECT_NEAR(children[0]->GetVel().X, 250.0f, 1e-2f);
    EXPECT_NEAR(children[1]->GetVel().Y, 250.0f, 1e-2f);

    // A run-down reaction damages but fires nothing.
    kd::PlasmaReactionPtr spent = Reaction(1.0f, 3);
    auto late = AddBrick(800.0f, 300.0f, 3);
    auto lateBullet = Fire(new kd::CPlasmaBullet(2, nullptr, spent, nullptr), Vec(800, 300), Vec(0, -250));
    lateBullet->OnBrickContact(late.get());
    spent->GetTimer().Pause(false);
    Timers.Tick(20.0f);  // the life runs down before the bullet's update
    const size_t before = Level->EnumProjectiles();
    Level->Update();
    EXPECT_EQ(late->GetHp(), 2);
    EXPECT_EQ(Level->EnumProjectiles(), before - 1) << "the bullet went and no child came";
}

TEST_F(PlasmaTest, ChildWhoseTargetDiesKeepsItsClaim)
{
    auto from = AddBrick(300.0f, 300.0f, 3);
    auto aim = AddBrick(400.0f, 300.0f, 3);
    auto reached = AddBrick(500.0f, 300.0f, 3);
    kd::PlasmaReactionPtr reaction = Reaction(1000.0f, 0);
    reaction->GetClaims().push_back(kd::CPlasmaReaction::Claim{aim, 1});
    // Aimed at one brick, reaching another first: the aim's claim is given back.
    auto missed = Fire(new kd::CPlasmaBullet(0, from.get(), reaction, aim.get()), Vec(500, 300), Vec(0, 0));
    missed->OnBrickContact(reached.get());
    Frame();
    EXPECT_FALSE(reaction->IsClaimed(aim.get()));
    EXPECT_TRUE(reaction->IsClaimed(reached.get()));

    // A target destroyed before arrival stops counting as the target.
    auto doomed = AddBrick(700.0f, 300.0f, 1);
    auto other = AddBrick(800.0f, 300.0f, 3);
    auto child = Fire(new kd::CPlasmaBullet(0, from.get(), reaction, doomed.get()), Vec(800, 300), Vec(0, 0));
    doomed->SetHp(0);
    child->OnBrickContact(other.get());
    Frame();
    EXPECT_EQ(child->GetTarget(), nullptr);
    EXPECT_TRUE(reaction->IsClaimed(other.get()));
}

TEST_F(PlasmaTest, PlasmaThatReachesNothingLeavesTheLevel)
{
    kd::PlasmaReactionPtr reaction = Reaction();
    auto stray = Fire(new kd::CPlasmaBullet(3, nullptr, reaction, nullptr), Vec(500, 30), Vec(0, -600));
    Frames(10);
    EXPECT_TRUE(stray->IsDead());
    EXPECT_EQ(Level->EnumProjectiles(), 0u);
}

TEST_F(PlasmaTest, LifeTimerLeavesTheTimeManagerWithTheLastHolder)
{
    const size_t timers = qv::core::CTimeManager::Instance().GetTimerCount();
    kd::PlasmaReactionPtr reaction = Reaction();
    boost::intrusive_ptr<kd::CPlasmaBullet> bullet(new kd::CPlasmaBullet(1, nullptr, reaction, nullptr));
    reaction.reset();
    EXPECT_EQ(qv::core::CTimeManager::Instance().GetTimerCount(), timers + 1);
    bullet.reset();
    EXPECT_EQ(qv::core::CTimeManager::Instance().GetTimerCount(), timers);
}

} // namespace
