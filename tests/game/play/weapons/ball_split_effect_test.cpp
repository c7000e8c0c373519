// The ball split: the level-wide half hands out per-ball splits, which fan
// clones of their ball over the full circle within the level's ball limit.
#include "PlayfieldFixture.h"

#include <cmath>

#include "game/play/weapons/BallSplitEffect.h"
#include "game/play/world/EffectsFactory.h"
#include "game/play/paddle/Ball.h"

namespace {

using namespace playfieldtest;

// Attaches splits to balls or to the level, updates them, then counts the balls and measures their
// directions. The level half hands per-ball halves to its balls as soon as it is added; a per-ball
// half makes the clones at the next update with its ball shown in the level. The ball limit sits
// in the installed constants, so the fixture sets one before each test and a test may replace it.
// New balls stand behind the older ones in the level's list, which tells clones from originals.
class BallSplit : public PlayfieldFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, so that the constants with the limit of 8 are the last ones
        // installed.
        PlayfieldFixture::SetUp();
        Limit(8);
    }
    /// The playfield's constants with that ball limit (0: the value is left out).
    static void Limit(int limit)
    {
        std::string level = leveltest::kLevelConstants;
        const std::string three = "<max_balls value=\"3\"";
        // The text must be found: with another default in kLevelConstants, find() returns npos and
        // replace() throws std::out_of_range.
        level.replace(level.find(three), three.size(),
                      limit > 0 ? "<max_balls value=\"" + std::to_string(limit) + "\"" : std::string("<max_balls"));
        gametest::InstallConstants(InsertInto(level, "ball", kBallConstants) + bricktest::kBrickConstants +
                                   kDifficultyConstants);
    }
    /// A ball of the level at (512, 500) flying with that velocity.
    boost::intrusive_ptr<kd::CBall> AddBall(const Vec& vel)
    {
        auto ball = MakeBall(512.0f, 500.0f);
        Launch(*ball, vel.X, vel.Y);
        return ball;
    }
    /// The angle in degrees, 0..360, from `from` to `to` (clockwise on screen).
    static float AngleBetween(const Vec& from, const Vec& to)
    {
        // atan2 gives -180..180 degrees, so a difference may be negative and then gains a full
        // turn. From left (180) to up (-90) is -270, hence 90.
        float a = (std::atan2(to.Y, to.X) - std::atan2(from.Y, from.X)) * 180.0f / 3.14159265f;
        return a < 0.0f ? a + 360.0f : a;
    }
    /// The angles of every ball but the first from the first one's direction.
    std::vector<float> FanAngles() const
    {
        std::vector<float> angles;
        const Vec d = Level->GetBalls().front()->GetDirection();
        for (auto it = std::next(Level->GetBalls().begin()); it != Level->GetBalls().end(); ++it)
            angles.push_back(AngleBetween(d, (*it)->GetDirection()));
        return angles;
    }
    boost::intrusive_ptr<kd::CBallSplitEffect> Split(int count, bool multiply)
    {
        return new kd::CBallSplitEffect(count, 0.0f, multiply, "ball_split_effect");
    }
};

TEST_F(BallSplit, TheClonesFanOutEvenlyWithinTheBallLimit)
{
    // New balls stand 360 / (n + 1) degrees apart, with the splitting ball at 0. With a limit of 8
    // and 6 present, 2 of the 4 fit, so the step is 360 / 3 = 120.
    struct Case
    {
        int Limit;
        int Present;
        int Count;
        std::vector<float> Angles; ///< of the new balls
    } cases[] = {
        {8, 1, 3, {90.0f, 180.0f, 270.0f}},
        {8, 6, 4, {120.0f, 240.0f}},  // only two more fit
        {8, 8, 2, {}},                // full: nothing happens
        {0, 9, 3, {90.0f, 180.0f, 270.0f}}, // no limit at all
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.Limit) + " " + std::to_string(c.Present) + " " + std::to_string(c.Count));
        Level->Clear();
        Limit(c.Limit);
        auto ball = AddBall(Vec(0.0f, -300.0f)); // straight up
        for (int i = 1; i < c.Present; ++i)
            AddBall(Vec(300.0f, 0.0f));
        auto split = Split(c.Count, false);
        ASSERT_TRUE(ball->AddEffect(split));
        Level->Update();
        const size_t before = static_cast<size_t>(c.Present);
        ASSERT_EQ(before + c.Angles.size(), Level->GetBalls().size());
        EXPECT_NEAR(0.0f, ball->GetDirection().X, 1e-4f); // the splitting ball keeps its course
        auto it = Level->GetBalls().begin();
        // Skips the balls that were there before; the clones follow in the order of their angles.
        std::advance(it, before);
        for (float expected : c.Angles)
        {
            EXPECT_NEAR(expected, AngleBetween(ball->GetDirection(), (*it)->GetDirection()), 0.2f);
            EXPECT_NEAR(300.0f, std::hypot((*it)->GetVel().X, (*it)->GetVel().Y), 0.5f);
            ++it;
        }
        // One particle system serves the whole split, however many clones it makes; a split
        // without clones shows none.
        EXPECT_EQ(c.Angles.empty() ? 0u : 1u, Level->GetParticleSystems().size());
        if (!Level->GetParticleSystems().empty())
        {
            EXPECT_EQ(227, Level->GetParticleSystems().front()->GetDrawOrder());
        }
        EXPECT_TRUE(split->IsFinished());
    }
}

TEST_F(BallSplit, ASecondSplitOnOneBallMergesIntoTheFirst)
{
    // Under the fixture's limit of 8 the multiplying case could not reach its 10 balls.
    Limit(0);
    struct Case
    {
        bool Multiply;
        // New balls after two splits of 2: multiplying gives (2 + 1) * (2 + 1) = 9, adding gives 2
        // + 2 = 4. The splitting ball comes on top.
        int Count;
    } cases[] = {{true, 9}, {false, 4}};
    for (const Case& c : cases)
    {
        Level->Clear();
        auto ball = AddBall(Vec(0.0f, -300.0f));
        auto first = Split(2, c.Multiply);
        auto second = Split(2, c.Multiply);
        ASSERT_TRUE(ball->AddEffect(first));
        // The second split is accepted, yet its count goes to the first and it is finished before
        // any update.
        ASSERT_TRUE(ball->AddEffect(second));
        EXPECT_TRUE(second->IsFinished());
        EXPECT_EQ(c.Count, first->GetCount());
        Level->Update();
        EXPECT_EQ(static_cast<size_t>(1 + c.Count), Level->GetBalls().size());
    }
}

TEST_F(BallSplit, AHiddenBallSplitsOnceItIsBack)
{
    auto ball = AddBall(Vec(0.0f, -300.0f));
    Level->HideBall(ball);
    ASSERT_TRUE(ball->AddEffect(Split(2, false)));
    // Updated directly, since a hidden ball is missing from the level's list. The split must stay
    // attached and unspent.
    ball->Update();
    EXPECT_EQ(0u, Level->GetBalls().size());
    EXPECT_NE(nullptr, ball->FindEffect("ball_split_effect"));
    Level->ShowBall(ball);
    ball->Update();
    EXPECT_EQ(3u, Level->GetBalls().size());
}

TEST_F(BallSplit, TheLevelHalfGivesOneBallOrEveryBallASplit)
{
    auto first = AddBall(Vec(0.0f, -300.0f));
    auto second = AddBall(Vec(300.0f, 0.0f));
    auto hidden = AddBall(Vec(300.0f, 0.0f));
    Level->HideBall(hidden);
    struct Case
    {
        const char* Definition;
        // In the order first, second, hidden: applying to all reaches the hidden ball too.
        std::vector<bool> Given;
        bool Multiply;
    } cases[] = {
        {"<effect id=\"split\" type=\"ball_split_effect\" new_balls_num=\"2\"/>", {true, false, false}, false},
        {"<effect id=\"split\" type=\"ball_split_effect\" new_balls_num=\"2\" apply_to_all_bals=\"true\"/>",
         {true, true, true}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Definition);
        gametest::InstallGroup("Effects", std::string("<Effects>") + c.Definition + "</Effects>");
        kd::EffectPtr split = kd::CEffectsFactory::Instance().CreateAndLoadEffect("split");
        ASSERT_TRUE(dynamic_cast<kd::CLevelBallSplitEffect*>(split.get()));
        ASSERT_TRUE(Level->AddEffect(split));
        // No level update runs here, so the splits handed out are still on their balls and can be
        // inspected.
        EXPECT_TRUE(split->IsFinished());
        const kd::CBall* balls[] = {first.get(), second.get(), hidden.get()};
        for (int i = 0; i < 3; ++i)
        {
            auto* given = dynamic_cast<kd::CBallSplitEffect*>(balls[i]->FindEffect("ball_split_effect"));
            EXPECT_EQ(c.Given[i], given != nullptr) << i;
            if (given)
            {
                EXPECT_EQ(2, given->GetCount());
                EXPECT_EQ(c.Multiply, given->IsMultiply());
                // Taken off so that the next case's split does not merge into this one.
                const_cast<kd::CBall*>(balls[i])->RemoveEffect(given);
            }
        }
        Level->RemoveEffect(split.get());
    }
}

TEST_F(BallSplit, OnlyTheRightOwnersTakeASplit)
{
    // The level half wants the level; without balls it does nothing.
    kd::EffectPtr levelHalf(new kd::CLevelBallSplitEffect(""));
    auto ball = AddBall(Vec(0.0f, -300.0f));
    EXPECT_FALSE(ball->AddEffect(levelHalf));
    Level->Clear();
    kd::EffectPtr empty(new kd::CLevelBallSplitEffect(""));
    EXPECT_TRUE(Level->AddEffect(empty));
    EXPECT_TRUE(empty->IsFinished());
    // The ball half wants a ball in a level.
    EXPECT_FALSE(Level->AddEffect(Split(2, false)));
    // This ball belongs to no level, so there is nowhere for clones to go.
    boost::intrusive_ptr<kd::CBall> loose(new kd::CBall());
    EXPECT_FALSE(loose->AddEffect(Split(2, false)));
}

} // namespace
