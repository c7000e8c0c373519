// The bonus magnet: which bonuses it pulls (effective bonuses, exclusion
// groups marked by the effects running on the level, the paddle and the
// balls) and the sideways impulse it gives them.
#include "PaddleHelperFixture.h"

#include "game/play/bricks/Bonus.h"
#include "game/play/paddle/BonusMagnetEffect.h"

namespace {

using kd::CBonusMagnetTable;
using Vec = qv::misc::Vector<float>;

CBonusMagnetTable TableOf(const std::string& inner)
{
    qv::core::CSettings settings;
    EXPECT_TRUE(settings.LoadXmlFromString("<?xml version=\"1.0\"?><effect>" + inner + "</effect>"));
    CBonusMagnetTable table;
    table.Load(settings.GetFirstChild());
    return table;
}

const char* const kTable =
    "<effective_bonuses><b bonus_id=\"a\"/><b bonus_id=\"b\"/><b bonus_id=\"a\"/><b bonus_id=\"c\"/>"
    "<b bonus_id=\"d\"/></effective_bonuses>"
    "<exclusion_group><m bonus_id=\"a\"/><m bonus_id=\"b\"/><m bonus_id=\"unknown\"/></exclusion_group>"
    "<exclusion_group><m bonus_id=\"a\"/><m bonus_id=\"c\"/></exclusion_group>";

TEST(BonusMagnetTable, ExclusionGroupsLetOnlyTheRunningMemberThrough)
{
    CBonusMagnetTable table = TableOf(kTable);
    EXPECT_EQ(table.GetEntryCount(), 5u);
    EXPECT_EQ(table.GetGroupCount(), 2u);

    // Nothing runs: every effective bonus is pulled, others never.
    for (const char* id : {"a", "b", "c", "d"})
        EXPECT_TRUE(table.IsPulled(id)) << id;
    EXPECT_FALSE(table.IsPulled("e"));
    EXPECT_FALSE(table.IsPulled(""));

    // "a_effect" runs: a (its own effect) and d (no group) still fall to the
    // paddle, b (a's group) does not; the second "a" entry joined the second
    // group, so c is unaffected.
    table.MarkEffect("a_effect");
    EXPECT_TRUE(table.IsPulled("a"));
    EXPECT_FALSE(table.IsPulled("b"));
    EXPECT_TRUE(table.IsPulled("c"));
    EXPECT_TRUE(table.IsPulled("d"));
    // A name that is not an effect name of the table marks nothing.
    table.ClearMarks();
    table.MarkEffect("a");
    table.MarkEffect("zzz_effect");
    for (const char* id : {"a", "b", "c", "d"})
        EXPECT_TRUE(table.IsPulled(id)) << id;

    // c runs: the second group is active, but a belongs to the first only.
    table.MarkEffect("c_effect");
    EXPECT_TRUE(table.IsPulled("a"));
    EXPECT_TRUE(table.IsPulled("c"));
}

TEST(BonusMagnetTable, GroupsStartAtTheFirstExclusionGroupAndTakeEveryLaterSibling)
{
    // Children before the first "exclusion_group" make no group; every later
    // sibling does, whatever its name.
    CBonusMagnetTable table = TableOf("<effective_bonuses><b bonus_id=\"x\"/><b bonus_id=\"y\"/></effective_bonuses>"
                                      "<exclusion_group><m bonus_id=\"x\"/></exclusion_group>"
                                      "<other><m bonus_id=\"y\"/></other>");
    EXPECT_EQ(table.GetGroupCount(), 2u);
    table.MarkEffect("x_effect");
    EXPECT_TRUE(table.IsPulled("y"));
    table.MarkEffect("y_effect");
    EXPECT_TRUE(table.IsPulled("x"));

    // Without effective bonuses nothing is ever pulled.
    CBonusMagnetTable empty = TableOf("<exclusion_group><m bonus_id=\"x\"/></exclusion_group>");
    EXPECT_EQ(empty.GetEntryCount(), 0u);
    EXPECT_FALSE(empty.IsPulled("x"));
}

TEST(BonusMagnetImpulse, PullsTowardsThePaddleAndBrakesOnlyWhatMovesAway)
{
    const Vec paddle(500.0f, 700.0f);
    const float dt = 0.02f; // 20 ms
    struct Case
    {
        Vec Bonus;
        float Vx;
        float Expected;
    };
    // distance gain 2, braking gain 0.5: (sign x dist x 2 - brake) x 30 x 0.02
    const Case cases[] = {
        {{400.0f, 700.0f}, 0.0f, 100.0f * 2.0f * 0.6f},            // to the left, at rest: no brake
        {{600.0f, 700.0f}, 0.0f, (-200.0f - 0.0f) * 0.6f},          // to the right, at rest counts as moving right: braked by 0
        {{400.0f, 700.0f}, -40.0f, (200.0f + 20.0f) * 0.6f},        // moving away to the left: braked
        {{400.0f, 700.0f}, 40.0f, 200.0f * 0.6f},                   // moving towards the paddle: not braked
        {{600.0f, 700.0f}, 40.0f, (-200.0f - 20.0f) * 0.6f},        // moving away to the right
        {{600.0f, 700.0f}, -40.0f, -200.0f * 0.6f},                 // towards
        {{440.0f, 620.0f}, 0.0f, 100.0f * 2.0f * 0.6f},             // the straight-line distance counts (60, 80 -> 100)
        {{500.0f, 100.0f}, 50.0f, 0.0f},                            // level with the paddle: nothing
    };
    for (const Case& c : cases)
        EXPECT_NEAR(kd::BonusMagnetImpulse(paddle, c.Bonus, c.Vx, 2.0f, 0.5f, dt), c.Expected, 1e-3f)
            << c.Bonus.X << "," << c.Bonus.Y << " vx " << c.Vx;

    // A far bonus is pulled harder than a near one; a paused timer gives nothing.
    EXPECT_GT(kd::BonusMagnetImpulse(paddle, Vec(100.0f, 300.0f), 0.0f, 2.0f, 0.5f, dt),
              kd::BonusMagnetImpulse(paddle, Vec(450.0f, 650.0f), 0.0f, 2.0f, 0.5f, dt));
    EXPECT_EQ(kd::BonusMagnetImpulse(paddle, Vec(100.0f, 300.0f), -10.0f, 2.0f, 0.5f, 0.0f), 0.0f);
    // Missing gains: nothing moves.
    EXPECT_EQ(kd::BonusMagnetImpulse(paddle, Vec(100.0f, 300.0f), 0.0f, 0.0f, 0.0f, dt), 0.0f);
}

// --- on a real paddle -------------------------------------------------------

class BonusMagnetTest : public helpertest::PaddleHelperTest
{
protected:
    boost::intrusive_ptr<kd::CBonus> Drop(const std::string& id, float x, float y)
    {
        boost::intrusive_ptr<kd::CBonus> bonus(new kd::CBonus(id, Vec(x, y), 100.0f, false));
        Level->AddBonus(bonus);
        return bonus;
    }
    /// Every bonus falls straight again.
    void Straighten()
    {
        for (const auto& b : Level->GetBonuses())
            b->SetVelocity(0.0f, 100.0f);
    }
    gametest::ScopedGroup Bonuses{"Bonuses", "paddle_helper_bonuses.xml"};
};

TEST_F(BonusMagnetTest, ItPullsTheListedBonusesUnlessARivalOfTheirGroupRuns)
{
    auto magnet = Attach<kd::CBonusMagnetEffect>("bonus_magnet");
    ASSERT_TRUE(magnet);
    EXPECT_EQ(magnet->GetTable().GetEntryCount(), 3u);
    auto big = Drop("big", 300.0f, 300.0f);
    auto small = Drop("small", 300.0f, 400.0f);
    auto life = Drop("life", 700.0f, 300.0f);
    auto other = Drop("other", 300.0f, 500.0f);
    auto ball = AddBall(100.0f, 100.0f);

    Frame();
    EXPECT_GT(big->GetBody().GetVelocity().X, 0.0f);
    EXPECT_GT(small->GetBody().GetVelocity().X, 0.0f);
    EXPECT_LT(life->GetBody().GetVelocity().X, 0.0f);
    EXPECT_EQ(other->GetBody().GetVelocity().X, 0.0f) << "not listed";
    // The far one is pulled harder than the near one.
    EXPECT_GT(big->GetBody().GetVelocity().X, small->GetBody().GetVelocity().X);

    // "big_effect" runs on the level: big bonuses still come, small ones not.
    struct Case
    {
        const char* What;
        kd::CEffectOwner* Owner;
        const char* Effect;
        bool Big;
        bool Small;
    };
    const Case cases[] = {{"on the level", Level.get(), "big_effect", true, false},
                          {"on the paddle", Board.get(), "small_effect", false, true},
                          {"on a ball", ball.get(), "big_effect", true, false},
                          {"not in the table", ball.get(), "bonus_magnet_effect_x", true, true}};
    for (const Case& c : cases)
    {
        kd::EffectPtr running(new kd::CEffect(c.Effect));
        ASSERT_TRUE(c.Owner->AddEffect(running)) << c.What;
        Straighten();
        Frame();
        EXPECT_EQ(big->GetBody().GetVelocity().X > 0.0f, c.Big) << c.What;
        EXPECT_EQ(small->GetBody().GetVelocity().X > 0.0f, c.Small) << c.What;
        EXPECT_LT(life->GetBody().GetVelocity().X, 0.0f) << c.What;
        c.Owner->RemoveEffect(running.get());
    }

    // Paused bonus timers: no pull. A second magnet is refused and changes nothing.
    Straighten();
    gametest::GameTimerTree::Get("bonus_main_timer")->Pause(true);
    Frame();
    EXPECT_EQ(big->GetBody().GetVelocity().X, 0.0f);
    gametest::GameTimerTree::Get("bonus_main_timer")->Pause(false);
    EXPECT_FALSE(Attach<kd::CBonusMagnetEffect>("bonus_magnet"));
    EXPECT_EQ(magnet->GetOwner(), Board.get());
}

} // namespace
