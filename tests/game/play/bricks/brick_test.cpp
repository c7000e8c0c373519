// The brick: built from a description and its template, its hit points,
// flags and physical states, its per-frame update and what its death causes.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "BrickFixture.h"
#include "EffectProbe.h"
#include "game/campaign/DataLimits.h"
#include "game/play/bricks/Bonus.h"
#include "game/services/GameRandom.h"
#include "game/screens/GameWindow.h"
#include "game/play/world/Level.h"
#include "game/play/paddle/Board.h"
#include "game/play/world/PlayerState.h"
#include "support/LogCapture.h"

using namespace bricktest;

namespace {

// A level with a player, for what bricks do to their level.
struct LevelHost
{
    // The level takes the addresses of the window and the player. Members are built in the order
    // they are declared below, whatever order this list has, so both must stay declared above the
    // level.
    LevelHost() : player(&window), level(new kd::CLevel(&window, &player)) {}
    // The body of a destructor runs before the members go, so the level is cleared while the
    // window and the player it points to still exist.
    ~LevelHost() { level->Clear(); }
    kd::CGameWindow window;
    kd::CPlayer player;
    boost::intrusive_ptr<kd::CLevel> level;
};

} // namespace

TEST_F(BrickTest, InitBuildsTheBodyFromTheDescriptionAndTheTemplatesShape)
{
    struct Case { int templateShape; int bodyKind; } cases[] = {
        {0, kd::CBrick::ShapeRectangle}, {1, kd::CBrick::ShapeTriangle}, {2, kd::CBrick::ShapeCircle}};
    // Position, hit points and identifier are not set in this test; the 200, 150, 3 and "b1"
    // expected below come from the fixture's defaults.
    for (const Case& c : cases)
    {
        // The template's score of 7 differs from the description's 40 on purpose: were the
        // template to win, the score check would show it.
        auto brick = Build("shape=\"" + std::to_string(c.templateShape) + "\" score=\"7\"", [](kd::le::Brick& d) {
            d.Size = Vec(60.0f, 30.0f);
            d.Mass = 2.5f;
            d.LightK = 0.25f;
            d.Score = 40;
            d.Angle = 0.5f;
            d.Color = qv::graphics::Color(200, 10, 20, 30);
        });
        EXPECT_EQ(brick->GetShape(), c.bodyKind) << c.templateShape;
        EXPECT_EQ(brick->GetBody().GetWidth(), 60.0f);
        EXPECT_NEAR(brick->GetPosition().X, 200.0f, 1e-3f);
        EXPECT_NEAR(brick->GetPosition().Y, 150.0f, 1e-3f);
        EXPECT_NEAR(brick->GetAngle(), 0.5f, 1e-5f);
        EXPECT_FLOAT_EQ(brick->GetMass(), 2.5f);
        EXPECT_FLOAT_EQ(brick->GetLightCoefficient(), 0.25f);
        EXPECT_EQ(brick->GetScore(), 40); // the description's, not the template's
        EXPECT_EQ(brick->GetHp(), 3);
        EXPECT_EQ(brick->GetId(), "b1");
        // The colour's constructor takes alpha first, so 200 is the alpha and the last number, 30,
        // is the blue.
        EXPECT_EQ(brick->GetColor().Alpha, 200);
        EXPECT_EQ(brick->GetColor().Blue, 30);
        EXPECT_EQ(brick->GetBody().GetKind(), kd::physics::KindBrick);
    }
}

TEST_F(BrickTest, DataSizesAndMassesTooSmallForThePhysicsAreRaised)
{
    // Zero and negative values are both tried: a width of 0 and a height of -3 must each come out
    // as at least 1, and a mass of -2 as more than 0.
    auto brick = Build("", [](kd::le::Brick& d) {
        d.Size = Vec(0.0f, -3.0f);
        d.Mass = -2.0f;
    });
    EXPECT_GE(brick->GetBody().GetWidth(), 1.0f);
    EXPECT_GE(brick->GetBody().GetHeight(), 1.0f);
    EXPECT_GT(brick->GetMass(), 0.0f);
    // No mass is no fault: it is kept, and the body moves with a mass of 1.
    auto massless = Build("", [](kd::le::Brick& d) { d.Mass = 0.0f; });
    EXPECT_EQ(massless->GetMass(), 0.0f);
    // The first GetBody gives the game's body, the second the Box2D body inside it. The brick goes
    // on reporting 0 while Box2D works with 1.
    EXPECT_FLOAT_EQ(massless->GetBody().GetBody()->GetMass(), 1.0f);
    World().Step(16.0f); // Box2D accepts the bodies
    World().ProcessEvents();
}

// What a level script pays for keeping a brick alive counts the brick's
// texts, its identifier among them: a brick whose identifier has outgrown the
// text's own buffer costs at least that text and its end more than one of a
// short identifier, up to the longest identifier a level accepts.
TEST_F(BrickTest, KeepingABrickIsChargedItsIdentifier)
{
    // The brick is a temporary that goes at the end of this statement; just its cost is kept, as
    // the base for the longer identifiers.
    const size_t shortId = Build("", [](kd::le::Brick& d) { d.Id = "b"; })->GetKeptBytes();
    // 15 and 16 lie on either side of the length the test takes as the most a string holds in its
    // own buffer. The last one is the longest identifier allowed.
    const size_t lengths[] = {15, 16, 100, kd::le::MaxBrickIdBytes};
    size_t before = shortId;
    for (const size_t length : lengths)
    {
        auto brick = Build("", [length](kd::le::Brick& d) { d.Id = std::string(length, 'i'); });
        // An identifier cut short would make the cost comparison meaningless, so the test stops
        // here if the length was not kept.
        ASSERT_EQ(brick->GetId().size(), length);
        const size_t charged = brick->GetKeptBytes();
        if (length > 15)
        {
            // The extra 1 is the text's terminating zero: an identifier of 16 bytes must cost at
            // least 17 more than the short one.
            EXPECT_GE(charged, shortId + length + 1) << "an id of " << length << " bytes";
        }
        // A longer identifier may cost the same as the one before it but not less; at 15 bytes the
        // comparison is with the one-letter identifier.
        EXPECT_GE(charged, before) << "an id of " << length << " bytes";
        before = charged;
    }
}

TEST_F(BrickTest, ABrickWithoutTemplateIsRefusedAndLeftAsConstructed)
{
    kd::le::Brick d = Description(nullptr);
    // Hit points and size are given values unlike those of a new brick, so an Init that copied
    // some fields before refusing would show up in the checks below.
    d.Hp = 4;
    d.Size = Vec(80.0f, 40.0f);
    // The capture has to exist before Init runs, or the message would be gone by the time it is
    // counted.
    qvtest::CLogCapture log;
    boost::intrusive_ptr<kd::CBrick> brick(new kd::CBrick());
    EXPECT_FALSE(brick->Init(d));
    EXPECT_EQ(log.Count("\"b1\" names no known brick template"), 1);
    EXPECT_EQ(brick->GetHp(), 0);
    EXPECT_EQ(brick->GetBody().GetWidth(), 50.0f);
    EXPECT_EQ(brick->GetId(), "");
    EXPECT_EQ(brick->GetEffectCount(), 0u);
}

TEST_F(BrickTest, PhysicalStatesGoToTheBodyAndComeBack)
{
    for (int state = 0; state <= 4; ++state)
    {
        auto brick = Build("", [state](kd::le::Brick& d) {
            d.PhysicalState = state;
            // The direction has a length of 2 and is expected back with a length of 1, so it is
            // normalised on the way. It is checked for state 3 alone.
            d.RestrainDir = Vec(0.0f, 2.0f);
        });
        EXPECT_EQ(brick->GetPhysicalState(), state);
        // Of the five states just 4, the static one, makes the body kinematic.
        EXPECT_EQ(brick->GetBody().HasFlag(kd::physics::BodyFlagKinematic), state == 4);
        if (state == 3)
        {
            EXPECT_NEAR(brick->GetRestrainDirection().Y, 1.0f, 1e-5f);
        }
    }
    auto brick = Build("");
    brick->SetPhysicalState(kd::CBrick::PhysicalStatic);
    EXPECT_EQ(brick->GetPhysicalState(), 4);
    EXPECT_EQ(brick->GetBody().GetRestrainMode(), 0);
    // Leaving the static state must also take the kinematic flag off the body again, or the brick
    // would stay fixed while reporting state 2.
    brick->SetPhysicalState(kd::CBrick::PhysicalNoRotation);
    EXPECT_EQ(brick->GetPhysicalState(), 2);
    EXPECT_FALSE(brick->GetBody().HasFlag(kd::physics::BodyFlagKinematic));
}

TEST_F(BrickTest, InitWalksAllThirtyTwoFlagBits)
{
    // With all bits set, both 16 and 32 take effect, because Init handles the bits one at a time.
    // Bits 0, 30 and 31 are stored but change neither the body's kind nor the ignoring of balls.
    struct Case { uint32_t flags; int kind; bool ignoreBalls; } cases[] = {
        {0u, kd::physics::KindBrick, false},
        {0xFFFFFFFFu, kd::physics::KindBrickIgnoringBricks, true},
        {0x80000001u, kd::physics::KindBrick, false},
        {16u | 0x40000000u, kd::physics::KindBrickIgnoringBricks, false},
    };
    for (const Case& c : cases)
    {
        auto brick = Build("", [&c](kd::le::Brick& d) { d.Flags = c.flags; });
        EXPECT_EQ(brick->GetFlags(), c.flags);
        EXPECT_EQ(brick->GetBody().GetKind(), c.kind) << std::hex << c.flags;
        EXPECT_EQ(brick->IsIgnoringBalls(), c.ignoreBalls) << std::hex << c.flags;
    }
}

TEST_F(BrickTest, OnlyTheSingleFlagsSixteenAndThirtyTwoActOnTheBrick)
{
    auto brick = Build("");
    // Flag 8 is remembered, yet the body's kind stays as it was.
    brick->RaiseFlag(8);
    EXPECT_EQ(brick->GetFlags(), 8u);
    EXPECT_EQ(brick->GetBody().GetKind(), kd::physics::KindBrick);

    brick->RaiseFlag(16);
    // The kind is put back by hand while flag 16 stays raised. If the second raise acted again,
    // the kind would change and the next check would fail.
    brick->GetBody().SetKind(kd::physics::KindBrick); // a second raise must not set it again
    brick->RaiseFlag(16);
    EXPECT_EQ(brick->GetBody().GetKind(), kd::physics::KindBrick);
    brick->ClearFlag(16);
    brick->ClearFlag(32); // not raised: nothing
    EXPECT_FALSE(brick->IsIgnoringBalls());

    auto both = Build("");
    // 48 is 16 and 32 together. RaiseFlag stores both bits but acts on neither, since it looks at
    // the value as a whole; the same two bits given to Init would both act.
    both->RaiseFlag(48);
    EXPECT_EQ(both->GetFlags(), 48u);
    EXPECT_EQ(both->GetBody().GetKind(), kd::physics::KindBrick);
    EXPECT_FALSE(both->IsIgnoringBalls());
    // Clearing works on the stored bits, so taking 32 from 48 leaves 16.
    both->ClearFlag(32);
    EXPECT_EQ(both->GetFlags(), 16u);

    auto single = Build("");
    single->RaiseFlag(32);
    EXPECT_TRUE(single->IsIgnoringBalls());
    EXPECT_TRUE(single->ReadFlag(32));
    single->ClearFlag(32);
    EXPECT_FALSE(single->IsIgnoringBalls());
}

TEST_F(BrickTest, SetHpFollowsImmortalityAndNeverGoesBelowZero)
{
    // Immortality blocks the values that would kill, not all changes: from 3, both -5 and 0 leave
    // 3, while 1 is accepted. A mortal brick given -5 stops at 0 and is dead.
    struct Case { int start; bool immortal; int value; int hp; bool dead; } cases[] = {
        {3, false, -5, 0, true}, {3, true, -5, 3, false}, {3, true, 0, 3, false},
        {3, true, 1, 1, false},  {3, false, 5, 5, false}, {3, false, 0, 0, true},
    };
    for (const Case& c : cases)
    {
        auto brick = Build("", [&c](kd::le::Brick& d) {
            d.Hp = c.start;
            d.Flags = c.immortal ? static_cast<uint32_t>(kd::CBrick::FlagImmortal) : 0u;
        });
        brick->SetHp(c.value);
        EXPECT_EQ(brick->GetHp(), c.hp) << c.start << " " << c.immortal << " " << c.value;
        EXPECT_EQ(brick->IsDead(), c.dead) << c.start << " " << c.immortal << " " << c.value;
    }

    // The same value changes nothing: no feedback starts.
    auto brick = Build("");
    // The fixture's brick already has 3 hit points.
    brick->SetHp(3);
    EXPECT_FALSE(brick->GetFeedbackStrategy()->IsActive());
    // Hits do nothing to an immortal brick.
    auto immortal = Build("", [](kd::le::Brick& d) { d.Flags = kd::CBrick::FlagImmortal; });
    // SetHp can still lower an immortal brick, as the cases above show, but a hit takes nothing
    // from it.
    immortal->OnHit(Vec(200.0f, 140.0f));
    EXPECT_EQ(immortal->GetHp(), 3);
}

TEST_F(BrickTest, ThePictureFollowsTheHitPointsAndWaitsForTheFeedback)
{
    // Pictures for 1 and 3 hit points, told apart by their rectangles.
    const std::string pictures = "<image hp=\"1\" rect=\"0 0 11 11\"/><image hp=\"3\" rect=\"0 0 33 33\"/>";
    // The picture is the one with the highest key not above the hit points: 2 falls back to the
    // picture of 1, and 5 to that of 3.
    struct Case { int hp; float width; } cases[] = {{1, 11}, {2, 11}, {3, 33}, {5, 33}};
    for (const Case& c : cases)
    {
        kd::le::Brick d = Description(MakeTemplate("max_hp=\"5\" feed_back=\"spin\"", pictures));
        d.Hp = c.hp;
        boost::intrusive_ptr<kd::CBrick> brick(new kd::CBrick());
        ASSERT_TRUE(brick->Init(d));
        EXPECT_EQ(brick->GetHpImage().GetRect().Width, c.width) << c.hp;
    }
    // A template whose lowest key is 2 shows nothing at 1.
    kd::le::Brick low = Description(MakeTemplate("max_hp=\"5\"", "<image hp=\"2\" rect=\"0 0 22 22\"/>"));
    low.Hp = 1;
    boost::intrusive_ptr<kd::CBrick> lowBrick(new kd::CBrick());
    ASSERT_TRUE(lowBrick->Init(low));
    // A width of 0 stands for no picture, as there is no lower key to fall back to.
    EXPECT_EQ(lowBrick->GetHpImage().GetRect().Width, 0.0f);

    // With a feedback the hit from 3 to 2 keeps the picture of 3 until the swell ends.
    kd::le::Brick swelling = Description(MakeTemplate("max_hp=\"5\" feed_back=\"swell\"", pictures));
    boost::intrusive_ptr<kd::CBrick> brick(new kd::CBrick());
    ASSERT_TRUE(brick->Init(swelling));
    brick->OnHit(Vec(200.0f, 140.0f));
    EXPECT_EQ(brick->GetHp(), 2);
    EXPECT_EQ(brick->GetHpImage().GetRect().Width, 33.0f);
    // At most 20 frames of 20 ms are run, so a feedback that did not end would fail the check
    // below rather than hang the test.
    for (int i = 0; i < 20 && brick->GetFeedbackStrategy()->IsActive(); ++i)
        Frame(*brick, 20.0f);
    // With 2 hit points left the picture of 1 is due, since there is none for 2.
    EXPECT_EQ(brick->GetHpImage().GetRect().Width, 11.0f);
}

TEST_F(BrickTest, HitSoundsComeFromTheTemplateOrTheHitPoints)
{
    // From 3 hit points upwards the sound is the same, so 3 and 7 share one.
    struct Case { int hp; const char* sound; } cases[] = {{1, "hit_one"}, {2, "hit_two"}, {3, "hit_many"}, {7, "hit_many"}};
    for (const Case& c : cases)
    {
        auto brick = Build("invulnerable_sound=\"clank\"", [&c](kd::le::Brick& d) { d.Hp = c.hp; });
        EXPECT_EQ(brick->GetHitSound(), c.sound) << c.hp;
        EXPECT_EQ(brick->GetInvulnerableSound(), "clank");
    }
    // A sound named by the template wins over those chosen by hit points.
    EXPECT_EQ(Build("sound=\"bong\"")->GetHitSound(), "bong");
}

TEST_F(BrickTest, DeathTurnsTheBodyIntoADeadBrickAtTheNextUpdate)
{
    auto brick = Build("", [](kd::le::Brick& d) { d.Hp = 1; });
    brick->OnHit(Vec(200.0f, 140.0f));
    EXPECT_TRUE(brick->IsDead());
    // The brick counts as dead at once, but its body keeps the live kind until the next frame.
    // Code that looks at the body between the two still sees an ordinary brick.
    EXPECT_EQ(brick->GetBody().GetKind(), kd::physics::KindBrick);
    Frame(*brick, 16.0f);
    EXPECT_EQ(brick->GetBody().GetKind(), kd::physics::KindDeadBrick);
    // Further hits on the dead change nothing.
    brick->OnHit(Vec(200.0f, 140.0f));
    EXPECT_EQ(brick->GetHp(), 0);
}

TEST_F(BrickTest, FreeBricksAreHeldToTheMaximumSpeed)
{
    // States 0 and 2 are held to 400; state 1 is not capped and keeps its speed.
    struct Case { int state; float speed; } cases[] = {{0, 400.0f}, {2, 400.0f}, {1, 1000.0f}};
    for (const Case& c : cases)
    {
        auto brick = Build("", [&c](kd::le::Brick& d) { d.PhysicalState = c.state; });
        // 600 and 800 make a speed of exactly 1000, well above the maximum of 400.
        brick->GetBody().SetVelocity(600.0f, 800.0f);
        const Vec before = brick->GetBody().GetVelocity();
        Frame(*brick, 16.0f);
        const Vec v = brick->GetBody().GetVelocity();
        // The expected speed starts from what the body reports, not from what was set. For state 0
        // it is the smaller of 400 and about 1000, so 400.
        const float expected = std::min(c.speed, std::sqrt(before.X * before.X + before.Y * before.Y));
        EXPECT_NEAR(std::sqrt(v.X * v.X + v.Y * v.Y), expected, 1.0f) << c.state;
    }
}

TEST_F(BrickTest, TheSpeedCapFollowsTheConstantsLoadedAgain)
{
    // The game loads a changed constants file again while it runs: its
    // "Constants" group is replaced, and the next frame holds free bricks to
    // the new maximum.
    auto brick = Build("");
    // The same brick goes through all three maxima, so a value remembered when it was built would
    // fail at 200. The final 0 switches the cap off and the speed stays at 1000.
    for (float max : {400.0f, 200.0f, 0.0f})
    {
        // Each round starts from the unchanged text; otherwise the search for the old value would
        // find nothing the second time, and replace would throw.
        std::string constants = kBrickConstants;
        const std::string old = "max_vel=\"400\"";
        constants.replace(constants.find(old), old.size(), "max_vel=\"" + std::to_string(max) + "\"");
        gametest::InstallConstants(constants);
        // The frame before has slowed the brick, so the speed is set anew for each maximum.
        brick->GetBody().SetVelocity(600.0f, 800.0f);
        Frame(*brick, 16.0f);
        const Vec v = brick->GetBody().GetVelocity();
        EXPECT_NEAR(std::sqrt(v.X * v.X + v.Y * v.Y), max == 0.0f ? 1000.0f : max, 1.0f) << max << " (0: no cap)";
    }
}

TEST_F(BrickTest, ABrickAtRestBelowThePaddleDiesWithItsHitPoints)
{
    LevelHost host;
    boost::intrusive_ptr<kd::CBoard> board(new kd::CBoard());
    // Y grows downwards here: with the paddle at 100, a brick at 150 is below it and one at 80
    // above.
    board->SetPos(200.0f, 100.0f);
    host.level->SetBoard(board);

    struct Case { float y; Vec velocity; bool dead; } cases[] = {
        {150.0f, {0.0f, 0.0f}, true},   // below and still
        {150.0f, {0.0f, 30.0f}, false}, // below, still falling
        {80.0f, {0.0f, 0.0f}, false},   // above the paddle
    };
    for (const Case& c : cases)
    {
        boost::intrusive_ptr<kd::CBrick> brick(new kd::CBrick());
        brick->SetLevel(host.level.get());
        kd::le::Brick d = Description(MakeTemplate(""));
        d.Pos = Vec(200.0f, c.y);
        ASSERT_TRUE(brick->Init(d));
        brick->GetBody().SetVelocity(c.velocity.X, c.velocity.Y);
        brick->DoUpdate();
        EXPECT_EQ(brick->IsDead(), c.dead) << c.y << " " << c.velocity.Y;
        // This death leaves the hit points alone, so IsDead can be true with 3 left; code must not
        // take hit points above zero as proof of life.
        EXPECT_EQ(brick->GetHp(), 3);
    }
}

TEST_F(BrickTest, TheBonusRollWalksTheChancesAndTheLastTakesTheRest)
{
    // The map is walked in key order, so "a" covers rolls up to and including 30, and "b" has its
    // bound at 30 + 20 = 50. Rolls beyond that fall to "b" as the last entry.
    const std::map<std::string, float> chances = {{"a", 30.0f}, {"b", 20.0f}};
    struct Case { float roll; const char* bonus; } cases[] = {
        {0.0f, "a"}, {29.99f, "a"}, {30.0f, "a"}, {30.01f, "b"}, {50.0f, "b"}, {50.01f, "b"}, {99.99f, "b"}};
    for (const Case& c : cases)
        EXPECT_EQ(kd::CBrick::ChooseBonus(chances, c.roll), c.bonus) << c.roll;
    // With no chances there is no last entry to take the rest, so the name is empty.
    EXPECT_EQ(kd::CBrick::ChooseBonus({}, 10.0f), "");
}

TEST_F(BrickTest, DeathScoresDropsOneBonusAndNotifiesTheEffects)
{
    gametest::Journal journal; // outlives the brick, whose effects write to it until they go
    LevelHost host;
    host.player.SetScore(100);
    boost::intrusive_ptr<kd::CBrick> brick(new kd::CBrick());
    brick->SetLevel(host.level.get());
    kd::le::Brick d = Description(MakeTemplate(""));
    d.Score = 25;
    d.Bonuses = {{"a", 30.0f}, {"b", 20.0f}};
    ASSERT_TRUE(brick->Init(d));
    // A script's destruction effect replaces the earlier one and hears of the death.
    brick->SetDestructionEffect(new gametest::CProbeEffect(journal, "first"));
    brick->SetDestructionEffect(new gametest::CProbeEffect(journal, "boom"));
    EXPECT_EQ(brick->GetDestructionEffect()->GetName(), "boom");
    EXPECT_FALSE(brick->FindEffect("first"));

    // The roll (3000 % 10000 / 100 = 30.00), the fall speed, then the three
    // draws of the bonus's launch fan; the next draw is untouched.
    random.Script({3000, 0, 0, 0, 0, 4242});
    brick->SetHp(0);
    brick->OnDestroyed();
    // 100 plus the brick's 25: the score is added once over the two calls above.
    EXPECT_EQ(host.player.GetScore(), 125);
    ASSERT_EQ(host.level->EnumBonuses(), 1u);
    const Vec at = host.level->GetBonuses().front()->GetPosition();
    EXPECT_NEAR(at.X, 200.0f, 1e-3f);
    EXPECT_NEAR(at.Y, 150.0f, 1e-3f);
    // Getting 4242 here shows that exactly the five values before it were used up. A draw added to
    // or removed from the death code would shift this.
    EXPECT_EQ(kd::GameRand(), 4242);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "destroyed boom"), journal.end());

    // Without chances nothing is drawn and nothing drops.
    boost::intrusive_ptr<kd::CBrick> plain(new kd::CBrick());
    plain->SetLevel(host.level.get());
    ASSERT_TRUE(plain->Init(Description(MakeTemplate(""))));
    // The single scripted value must still be there after the death, which shows that no roll was
    // made.
    random.Script({77});
    plain->OnDestroyed();
    // The one bonus is still that of the first brick.
    EXPECT_EQ(host.level->EnumBonuses(), 1u);
    EXPECT_EQ(kd::GameRand(), 77);
}

TEST_F(BrickTest, BricksWithBonusChancesCarryTheMarkerOfTheirShape)
{
    struct Case { int shape; const char* marker; } cases[] = {
        {0, "marker_rectangle"}, {1, "marker_triangle"}, {2, "marker_circle"}};
    for (const Case& c : cases)
    {
        auto brick = Build("shape=\"" + std::to_string(c.shape) + "\"",
                           [](kd::le::Brick& d) { d.Bonuses = {{"x", 10.0f}}; });
        // The second brick has the same shape but no chances, so the marker depends on the chances
        // and the shape only picks which one.
        EXPECT_TRUE(brick->FindEffect(c.marker)) << c.marker;
        auto none = Build("shape=\"" + std::to_string(c.shape) + "\"");
        EXPECT_FALSE(none->FindEffect(c.marker)) << c.marker;
    }
}

TEST_F(BrickTest, LiveBricksAreKnownUntilTheyGo)
{
    // The address is declared outside the inner block so that it can still be asked about once the
    // brick is gone. It is compared, not followed, on this side.
    const kd::CBrick* address;
    {
        auto brick = Build("");
        address = brick.get();
        EXPECT_TRUE(kd::CBrick::IsExists(address));
    }
    EXPECT_FALSE(kd::CBrick::IsExists(address));
    EXPECT_FALSE(kd::CBrick::IsExists(nullptr));
}
