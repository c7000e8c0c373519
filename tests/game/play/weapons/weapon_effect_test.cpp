/*
 * Checks the rules shared by weapons on the paddle: how charge and ammunition are spent, when a
 * shot may leave, and how a weapon merges, is replaced or ends. The tests mount a weapon, set the
 * button state and step 16 ms frames, then read the projectile count and the weapon's state. A
 * shot needs the creation time to be over, the button held, the reload done, ammunition left and
 * no block. Frame counts are chosen to land just before and just after each threshold, so changing
 * a duration or the frame length shifts the expected values.
 */
#include "WeaponFixture.h"

#include "game/play/weapons/Weapons.h"

namespace {

using weapontest::WeaponTest;

typedef boost::intrusive_ptr<kd::CWeaponEffect> WeaponPtr;

TEST(WeaponChargeTest, EachShotSpendsItsShareOfAUnitAndAFreshUnitStartsAt1_1)
{
    // With 0.5 a shot, 1.0 is gone after two shots, while 1.1 still holds 0.1 after two and needs
    // a third. With 0.03, 1.0 / 0.03 = 33.3 gives 34 shots and 1.1 / 0.03 = 36.7 gives 37.
    struct Case
    {
        float perShot;
        int firstUnitShots; // from the charge 1.0 a weapon starts with
        int laterUnitShots; // from 1.1
    } cases[] = {{1.1f, 1, 1}, {0.03f, 34, 37}, {0.5f, 2, 3}};
    for (const Case& c : cases)
    {
        float charge = 1.0f;
        int32_t ammo = 3;
        int shots = 0;
        while (ammo == 3)
        {
            kd::UseWeaponCharge(charge, ammo, c.perShot);
            ++shots;
        }
        EXPECT_EQ(shots, c.firstUnitShots) << c.perShot;
        // The new unit starts at exactly 1.1: what the last shot overspent, such as 0.1 for a cost
        // of 1.1 out of 1.0, is not taken from it.
        EXPECT_FLOAT_EQ(charge, 1.1f);
        shots = 0;
        while (ammo == 2)
        {
            kd::UseWeaponCharge(charge, ammo, c.perShot);
            ++shots;
        }
        EXPECT_EQ(shots, c.laterUnitShots) << c.perShot;
    }
}

TEST_F(WeaponTest, NoShotWhileFadingInThenPairsEveryReloadDelayUntilTheAmmunitionIsSpent)
{
    // Ammunition 3, reload 200 ms, creation 400 ms, 16 ms frames, the button
    // held from the start.
    WeaponPtr cannon = Mount("cannon_effect");
    ASSERT_TRUE(cannon);
    EXPECT_EQ(cannon->GetPriority(), 300);
    Press();
    Frames(25); // 400 ms: not past the creation time yet
    EXPECT_FALSE(cannon->IsCreated());
    EXPECT_EQ(Projectiles(), 0u);
    Frame(); // 416 ms: created, and the reload timer has run since the attach
    EXPECT_TRUE(cannon->IsCreated());
    EXPECT_EQ(Projectiles(), 2u);
    EXPECT_EQ(cannon->GetAmmo(), 2);
    Frames(12); // 192 ms since the shot
    EXPECT_EQ(Projectiles(), 2u);
    Frame(); // 208 ms
    EXPECT_EQ(Projectiles(), 4u);
    Frames(13);
    EXPECT_EQ(Projectiles(), 6u);
    EXPECT_EQ(cannon->GetAmmo(), 0);
    EXPECT_FALSE(cannon->IsFinished());
    Frame(); // the update after the last shot ends it ...
    EXPECT_TRUE(cannon->IsFinished());
    EXPECT_EQ(Mounted("cannon_effect"), cannon.get());
    Frame(); // ... and the paddle lets it go in the next one
    EXPECT_EQ(Mounted("cannon_effect"), nullptr);
    EXPECT_EQ(Projectiles(), 6u);
}

TEST_F(WeaponTest, ReleasingTheButtonStopsFiringAndPressingFiresAsSoonAsReloaded)
{
    WeaponPtr cannon = Mount("cannon_five");
    ASSERT_TRUE(cannon);
    Frames(26); // created, button up: nothing fired
    EXPECT_EQ(Projectiles(), 0u);
    Press();
    Frame();
    EXPECT_EQ(Projectiles(), 2u);
    Release();
    // 480 ms pass, well over two reload delays, so only the released button can be holding the
    // fire back.
    Frames(30);
    EXPECT_EQ(Projectiles(), 2u);
    Press();
    Frame(); // reloaded long ago: at once
    EXPECT_EQ(Projectiles(), 4u);
}

TEST_F(WeaponTest, AWeaponWithoutAmmunitionEndsInItsFirstUpdateAfterTheCreationTime)
{
    WeaponPtr cannon = Mount("cannon_empty");
    ASSERT_TRUE(cannon);
    Press();
    Frames(25);
    EXPECT_FALSE(cannon->IsFinished());
    Frame();
    EXPECT_TRUE(cannon->IsFinished());
    EXPECT_EQ(Projectiles(), 0u);
}

TEST_F(WeaponTest, ABlockedWeaponKeepsItsAmmunitionAndFiresOnceUnblocked)
{
    WeaponPtr cannon = Mount("cannon_effect");
    ASSERT_TRUE(cannon);
    cannon->SetBlocked(true);
    Press();
    // 640 ms cover both the creation time and the reload, which leaves the block as the only
    // obstacle. Unblocking then yields one pair of shots, not a backlog.
    Frames(40);
    EXPECT_EQ(Projectiles(), 0u);
    EXPECT_EQ(cannon->GetAmmo(), 3);
    cannon->SetBlocked(false);
    Frame();
    EXPECT_EQ(Projectiles(), 2u);
}

TEST_F(WeaponTest, TheSameWeaponCaughtAgainAddsItsAmmunitionAndKeepsTheFadeGoing)
{
    WeaponPtr cannon = Mount("cannon_effect");
    ASSERT_TRUE(cannon);
    Frames(10);
    cannon->SetBlocked(true);
    WeaponPtr second = Make<kd::CWeaponEffect>("cannon_five");
    // False means the paddle did not take the second object: its ammunition went to the mounted
    // weapon and it was finished on the spot. The merge also lifts the block, but leaves the
    // creation timer at its 10 x 16 = 160 ms.
    EXPECT_FALSE(board->AddBoardEffect(second));
    EXPECT_TRUE(second->IsFinished());
    EXPECT_EQ(cannon->GetAmmo(), 3 + 5);
    EXPECT_FALSE(cannon->IsBlocked());
    EXPECT_FLOAT_EQ(cannon->GetCreationTimer()->GetTime(), 160.0f);
    EXPECT_EQ(board->GetBoardEffects().size(), 1u);
}

TEST_F(WeaponTest, TheSameWeaponCaughtInTheFrameItRanOutRevivesWithExactlyTheNewAmmunition)
{
    WeaponPtr cannon = Mount("cannon_empty");
    ASSERT_TRUE(cannon);
    Frames(26);
    ASSERT_TRUE(cannon->IsFinished());
    // A pointer event lets the finished weapon go from the paddle's hooks; the
    // revived one must hear the next press all the same.
    board->OnMouseUp(0);
    EXPECT_FALSE(board->AddBoardEffect(Make<kd::CWeaponEffect>("cannon_effect")));
    EXPECT_FALSE(cannon->IsFinished());
    EXPECT_EQ(cannon->GetAmmo(), 3);
    Press();
    Frame();
    // The very same object is back in service, although it was mounted from another definition and
    // had already finished.
    EXPECT_EQ(Mounted("cannon_effect"), cannon.get());
    EXPECT_EQ(Projectiles(), 2u);
}

TEST_F(WeaponTest, AnotherWeaponEndsTheMountedOne)
{
    WeaponPtr cannon = Mount("cannon_effect");
    ASSERT_TRUE(cannon);
    Frames(3);
    WeaponPtr laser = Mount("laser_gun_effect");
    ASSERT_TRUE(laser);
    EXPECT_TRUE(cannon->IsFinished());
    EXPECT_FALSE(laser->IsFinished());
    Frame();
    EXPECT_EQ(Mounted("cannon_effect"), nullptr);
    EXPECT_EQ(Mounted("laser_gun_effect"), laser.get());
}

TEST_F(WeaponTest, AWeaponRefusesAnOwnerThatIsNotThePaddle)
{
    WeaponPtr cannon = Make<kd::CWeaponEffect>("cannon_effect");
    // The refusal also finishes the weapon, so it cannot be offered to the paddle afterwards as if
    // it were new.
    EXPECT_FALSE(level->AddEffect(cannon));
    EXPECT_TRUE(cannon->IsFinished());
}

TEST_F(WeaponTest, PausingTheBonusTimersStopsTheFadeAndTheShots)
{
    WeaponPtr cannon = Mount("cannon_effect");
    ASSERT_TRUE(cannon);
    Press();
    qv::core::CGroupTimer* bonus = gametest::GameTimerTree::Get("bonus_main_timer");
    bonus->Pause(true);
    Frames(60);
    EXPECT_FALSE(cannon->IsCreated());
    EXPECT_EQ(Projectiles(), 0u);
    bonus->Pause(false);
    // The 960 ms spent paused count for nothing: the fade still needs its full 26 frames, or 416
    // ms, before the first pair leaves.
    Frames(26);
    EXPECT_EQ(Projectiles(), 2u);
}

} // namespace
