/*
 * Checks the animation that brings a caught weapon to the paddle. A transformation holds a queue
 * of weapon ids, mounts them in the first update past the middle of its duration and finishes in
 * the first update past the end. One caught while another is running hands its id to the running
 * one and is finished itself; in the second half this also turns the time back, so that the middle
 * is passed again. Weapons already on the paddle are blocked meanwhile, or merged at once if the
 * same one is caught.
 */
#include "WeaponFixture.h"

#include "game/play/weapons/WeaponTransformEffect.h"
#include "game/play/weapons/Weapons.h"

namespace {

using weapontest::WeaponTest;

typedef boost::intrusive_ptr<kd::CWeaponTransformEffect> TransformPtr;

// Adds the steps for catching a weapon, so that each test can concentrate on the timing and on
// what the paddle carries afterwards.
class WeaponTransformTest : public WeaponTest
{
protected:
    /// A transformation (400 ms animation unless `id` says otherwise)
    /// bringing `weapon`, handed to the paddle; `accepted` is what the paddle said.
    TransformPtr Transform(const std::string& weapon, bool& accepted,
                           const std::string& id = "weapon_transform_effect")
    {
        TransformPtr t = Make<kd::CWeaponTransformEffect>(id);
        // On this path `accepted` keeps the value it had, which is why callers initialise it.
        if (!t)
            return t;
        // The id has to be set before the handover, because the paddle's answer already depends on
        // it: a carried weapon merges and others are blocked during that call.
        t->SetWeaponEffectId(weapon);
        accepted = board->AddBoardEffect(t);
        return t;
    }
    // Null both when nothing is mounted under the name and when the effect found there is not a
    // weapon.
    kd::CWeaponEffect* Weapon(const char* name) const { return dynamic_cast<kd::CWeaponEffect*>(Mounted(name)); }
};

TEST_F(WeaponTransformTest, MountsTheWeaponInTheFirstUpdatePastTheMiddleAndEndsPastTheEnd)
{
    bool accepted = false;
    TransformPtr t = Transform("cannon_effect", accepted);
    ASSERT_TRUE(accepted);
    EXPECT_FLOAT_EQ(t->GetDuration(), 400.0f);
    // The middle is at 200 ms, between the 12th frame and the 13th.
    Frames(12); // 192 ms
    EXPECT_EQ(Weapon("cannon_effect"), nullptr);
    Frame(); // 208 ms
    EXPECT_TRUE(t->IsWeaponsAttached());
    ASSERT_NE(Weapon("cannon_effect"), nullptr);
    EXPECT_TRUE(t->GetPendingWeapons().empty());
    Frames(12); // 400 ms
    EXPECT_FALSE(t->IsFinished());
    Frame(); // 416 ms
    EXPECT_TRUE(t->IsFinished());
}

TEST_F(WeaponTransformTest, AWeaponCaughtInTheSecondHalfRewindsToTheMirrorPoint)
{
    bool accepted = false;
    TransformPtr t = Transform("cannon_effect", accepted);
    Frames(20); // 320 ms: the cannon is mounted
    kd::CWeaponEffect* cannon = Weapon("cannon_effect");
    ASSERT_NE(cannon, nullptr);
    TransformPtr second = Transform("rockets_effect", accepted);
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(second->IsFinished());
    EXPECT_FLOAT_EQ(t->GetTime(), 80.0f); // 400 - 320
    EXPECT_FALSE(t->IsWeaponsAttached());
    EXPECT_TRUE(cannon->IsBlocked());
    ASSERT_EQ(t->GetPendingWeapons().size(), 1u);
    EXPECT_EQ(t->GetPendingWeapons().front(), "rockets_effect");
    // The time runs on from 80 ms: 80 + 7 x 16 = 192 is still short of the middle, and the eighth
    // frame passes it.
    Frames(7); // 192 ms
    EXPECT_EQ(Weapon("rockets_effect"), nullptr);
    Frame(); // 208 ms: the rockets come, and end the cannon
    EXPECT_NE(Weapon("rockets_effect"), nullptr);
    EXPECT_TRUE(cannon->IsFinished());
}

TEST_F(WeaponTransformTest, WeaponsCaughtInTheFirstHalfAreMountedTogetherInTheOrderCaught)
{
    bool accepted = false;
    TransformPtr t = Transform("cannon_effect", accepted);
    Frames(5);
    TransformPtr second = Transform("laser_gun_effect", accepted);
    EXPECT_FALSE(accepted);
    EXPECT_FLOAT_EQ(t->GetTime(), 80.0f); // no rewind in the first half
    ASSERT_EQ(t->GetPendingWeapons().size(), 2u);
    // 80 ms have passed already, and eight more frames make 208 ms.
    Frames(8);
    ASSERT_TRUE(t->IsWeaponsAttached());
    // Both were attached, in order: the laser, mounted second, ended the cannon.
    // (the same update walk let the ended cannon go).
    const std::list<kd::BoardEffectPtr>& hooks = board->GetBoardEffects();
    std::vector<std::string> names;
    for (const kd::BoardEffectPtr& e : hooks)
        names.push_back(e->GetName() + (e->IsFinished() ? " finished" : ""));
    // The hook list still holds the finished cannon, while the lookup by name below no longer
    // finds it, so the two are checked separately.
    EXPECT_EQ(names, (std::vector<std::string>{"weapon_transform_effect", "cannon_effect finished", "laser_gun_effect"}));
    EXPECT_EQ(Weapon("cannon_effect"), nullptr);
    EXPECT_NE(Weapon("laser_gun_effect"), nullptr);
}

TEST_F(WeaponTransformTest, TheWeaponThePaddleCarriesIsMountedAtOnceAndMerges)
{
    boost::intrusive_ptr<kd::CWeaponEffect> cannon = Mount("cannon_effect");
    ASSERT_TRUE(cannon);
    bool accepted = false;
    TransformPtr t = Transform("cannon_effect", accepted);
    // Accepted here does not mean that an animation will play: the ammunition is merged during the
    // call, 3 + 3 = 6, and the transformation is finished before its first update, with nothing
    // left to attach.
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(t->IsFinished());
    EXPECT_EQ(cannon->GetAmmo(), 6);
    EXPECT_FALSE(t->IsWeaponsAttached());
    Frame();
    EXPECT_EQ(Mounted("weapon_transform_effect"), nullptr);
}

TEST_F(WeaponTransformTest, OnlyTheFiveWeaponNamesBlockTheOthers)
{
    boost::intrusive_ptr<kd::CWeaponEffect> cannon = Mount("cannon_effect");
    ASSERT_TRUE(cannon);
    bool accepted = false;
    TransformPtr t = Transform("unknown_effect", accepted);
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(cannon->IsBlocked());
    Frames(13); // the midpoint: the factory makes nothing of the id
    EXPECT_TRUE(t->IsWeaponsAttached());
    // The cannon and the transformation only. An id that yields no weapon still counts as
    // attached, so the animation runs on to its normal end.
    EXPECT_EQ(board->GetBoardEffects().size(), 2u);
    Frames(13);
    EXPECT_TRUE(t->IsFinished());

    // The earlier transformation is finished, so it no longer absorbs a new one and this one is
    // accepted in its own right.
    TransformPtr laser = Transform("laser_gun_effect", accepted);
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(cannon->IsBlocked());
}

TEST_F(WeaponTransformTest, WithoutAnAnimationTheWeaponComesAndTheTransformationEndsInTheFirstUpdate)
{
    bool accepted = false;
    TransformPtr t = Transform("cannon_effect", accepted, "weapon_transform_still");
    ASSERT_TRUE(accepted);
    EXPECT_FLOAT_EQ(t->GetDuration(), 0.0f);
    // Time 0 is not past a middle of 0, so a first update without a timer tick must leave the
    // weapon pending. After one tick both the middle and the end have been passed, and one update
    // handles both.
    board->Update(); // the timer has not moved
    EXPECT_FALSE(t->IsWeaponsAttached());
    Frame();
    EXPECT_TRUE(t->IsWeaponsAttached());
    EXPECT_TRUE(t->IsFinished());
    EXPECT_NE(Weapon("cannon_effect"), nullptr);
}

TEST_F(WeaponTransformTest, WithoutAWeaponIdTheAnimationPlaysAndMountsNothing)
{
    TransformPtr t = Make<kd::CWeaponTransformEffect>("weapon_transform_effect");
    ASSERT_TRUE(board->AddBoardEffect(t));
    Frames(26);
    EXPECT_TRUE(t->IsFinished());
    // The one effect left is the finished transformation itself, which the paddle lets go in a
    // later frame.
    EXPECT_EQ(board->GetBoardEffects().size(), 1u);
}

} // namespace
