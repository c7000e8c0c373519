// The level's opening: the bricks creation sweep with its fade-in delays and
// the animation speed ramp, and the paddle creation sliding the paddle in and
// handing it the effect that brings the first ball.
#include "LevelFixture.h"

#include <cmath>

#include "game/play/paddle/Board.h"
#include "game/play/paddle/StartLevelBallEffect.h"
#include "game/play/bricks/BrickEffects.h"
#include "game/play/weapons/LevelStartEffects.h"
#include "qv/core/TimeManager.h"

namespace {

using namespace leveltest;

// The order matters to the random test, which expects templates by position: down 0, up 1, centre
// 2, tiny 3, quick 4. The tiny vector is about 0.007 long, and up runs along the same vector as
// down, inverted.
const char* const kBuildTemplates =
    "<Templates>"
    "<level_build_template id=\"down\" type=\"vector\" vector=\"0 1\" bricks_app_time=\"1000\""
    " brick_go_visible_time=\"200\" start_animation_time=\"1000\"/>"
    "<level_build_template id=\"up\" type=\"vector\" vector=\"0 1\" invert=\"true\" bricks_app_time=\"1000\"/>"
    "<level_build_template id=\"centre\" type=\"point\" point=\"400 300\" bricks_app_time=\"1000\"/>"
    "<level_build_template id=\"tiny\" type=\"vector\" vector=\"0.005 0.005\" bricks_app_time=\"1000\"/>"
    "<level_build_template id=\"quick\" type=\"vector\" vector=\"1 0\" bricks_app_time=\"100\""
    " start_animation_time=\"0\"/>"
    "</Templates>";

class LevelStart : public LevelFixture
{
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        gametest::InstallGroup("Templates", kBuildTemplates);
        Level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 800.0f, 600.0f));
    }
    void TearDown() override
    {
        LevelFixture::TearDown();
        // The timer group is still there after the base is torn down, and a test may leave it at
        // speed 0 or part-way up the ramp; full speed is put back so that the next test starts
        // with running animations.
        AnimationGroup()->SetK(1.0f);
    }
    static qv::core::CGroupTimer* AnimationGroup() { return gametest::GameTimerTree::Get("lvl_obj_anim_timer"); }

    boost::intrusive_ptr<kd::CBrick> AddBrickAt(float x, float y)
    {
        auto brick = Make<kd::CBrick>();
        brick->SetPos(x, y);
        Level->AddBrick(brick);
        return brick;
    }
    /// A bricks creation of that template attached to the level.
    boost::intrusive_ptr<kd::CBricksCreationEffect> Sweep(const std::string& id, bool random = false)
    {
        // The returned reference keeps the effect readable after the level drops it. The name,
        // double i included, is the key that a later FindEffect looks up.
        boost::intrusive_ptr<kd::CBricksCreationEffect> effect(
            new kd::CBricksCreationEffect(random, id, "brick_creatiion_effect"));
        EXPECT_TRUE(Level->AddEffect(effect));
        return effect;
    }
    static std::vector<float> Delays(const kd::CBricksCreationEffect& effect)
    {
        std::vector<float> delays;
        for (const auto& a : effect.GetAppearances())
            delays.push_back(a.Delay);
        return delays;
    }
};

// A brick's delay is its share of the way from the nearest to the farthest one. Along (0, 1) the
// bricks lie between 300 and 500, so the one at 350 gets (350 - 300) / 200 * 1000 = 250 ms, or
// 1000 - 250 = 750 when inverted. The list follows the order of adding, not the order of the
// delays.
TEST_F(LevelStart, TheSweepSpreadsTheFadeInsOverTheAppearanceTime)
{
    struct Case
    {
        const char* Template;
        std::vector<float> Delays;
    } cases[] = {
        // Along (0, 1): top first, bottom after the appearance time.
        {"down", {0.0f, 500.0f, 1000.0f, 250.0f}},
        {"up", {1000.0f, 500.0f, 0.0f, 750.0f}},
        // From the centre outwards: 0, 100, 200 and 50 away.
        {"centre", {0.0f, 500.0f, 1000.0f, 250.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Template);
        Level->Clear();
        AddBrickAt(400.0f, 300.0f);
        AddBrickAt(400.0f, 400.0f);
        AddBrickAt(400.0f, 500.0f);
        AddBrickAt(400.0f, 350.0f);
        auto effect = Sweep(c.Template);
        EXPECT_EQ(c.Template, effect->GetTemplateId());
        const std::vector<float> delays = Delays(*effect);
        ASSERT_EQ(c.Delays.size(), delays.size());
        for (size_t i = 0; i < delays.size(); ++i)
            EXPECT_NEAR(c.Delays[i], delays[i], 0.5f) << i;
    }
}

TEST_F(LevelStart, EveryKindOfObjectFadesInFirstAndShowsByItsDelay)
{
    auto top = AddBrickAt(100.0f, 0.0f);
    auto bottom = AddBrickAt(100.0f, 500.0f);
    // Added before the sweep, so that the later check of the first effect shows the fade being put
    // in front and not appended.
    top->AddEffect(new TimedEffect("own", 1e6f));
    auto special = Make<ProbeSpecialObject>("special");
    Level->AddSpecialObject(special);
    auto image = Make<ProbeImage>("image");
    Level->GetLevelImages().push_back(image);
    auto effect = Sweep("down");
    ASSERT_EQ(4u, effect->GetAppearances().size());
    // Bricks, then special objects, then level images; each fade goes first.
    EXPECT_EQ(top.get(), effect->GetAppearances()[0].Effect->GetOwner());
    EXPECT_EQ(special.get(), effect->GetAppearances()[2].Effect->GetOwner());
    EXPECT_EQ(image.get(), effect->GetAppearances()[3].Effect->GetOwner());
    EXPECT_EQ(effect->GetAppearances()[0].Effect.get(), top->GetEffects().Get());

    // The top brick fades in over 200 ms at once, the bottom one 1000 ms later.
    for (int i = 0; i < 16; ++i) // 320 ms
        Frame();
    // At 320 ms the top fade, 0 + 200 ms, is over, while the bottom one still waits for its 1000
    // ms and must hold its brick invisible. It ends at 1000 + 200 = 1200 ms, before the second
    // check at 1320 ms.
    const auto& fadeTop = *effect->GetAppearances()[0].Effect;
    const auto& fadeBottom = *effect->GetAppearances()[1].Effect;
    EXPECT_TRUE(fadeTop.IsDone());
    EXPECT_FLOAT_EQ(0.0f, fadeBottom.GetAlpha());
    for (int i = 0; i < 50; ++i) // 1320 ms
        Frame();
    EXPECT_TRUE(fadeBottom.IsDone());
}

TEST_F(LevelStart, NoSweepLeavesTheObjectsAsTheyAre)
{
    // A vector too short to point anywhere, an unknown template, and a single
    // object that is its own nearest and farthest.
    for (const char* id : {"tiny", "nowhere"})
    {
        SCOPED_TRACE(id);
        Level->Clear();
        AddBrickAt(100.0f, 100.0f);
        AddBrickAt(200.0f, 300.0f);
        auto effect = Sweep(id);
        EXPECT_TRUE(effect->GetAppearances().empty());
        EXPECT_EQ(0, AnimationGroup()->GetSpeed()); // the ramp still runs
        EXPECT_EQ(0u, Level->GetBricks().front()->GetEffectCount());
    }
    Level->Clear();
    AddBrickAt(100.0f, 100.0f);
    auto single = Sweep("centre");
    ASSERT_EQ(1u, single->GetAppearances().size());
    // Nearest and farthest are the same distance, so the span is 0; the delay must be a plain 0
    // and not the result of 0 / 0, which would fail this comparison.
    EXPECT_EQ(0.0f, single->GetAppearances()[0].Delay);
}

TEST_F(LevelStart, TheAnimationsRampFromStillToFullSpeed)
{
    AddBrickAt(100.0f, 100.0f);
    auto effect = Sweep("down");
    EXPECT_EQ(0, AnimationGroup()->GetSpeed());
    std::vector<int> speeds;
    int frames = 0;
    while (!effect->IsFinished() && frames++ < 200)
    {
        Frame(50.0f);
        // Speeds are gathered from stage 1 on, so that index 0 is the start of the ramp and index
        // 10 stands for 10 * 50 = 500.
        if (effect->GetStage() == 1 || effect->IsFinished())
            speeds.push_back(AnimationGroup()->GetSpeed());
    }
    ASSERT_TRUE(effect->IsFinished());
    EXPECT_EQ(2, effect->GetStage());
    // Stage 1 starts with the timer at 0 and climbs in 50 ms steps of 50 per mille.
    ASSERT_GE(speeds.size(), 20u);
    EXPECT_EQ(0, speeds.front());
    EXPECT_EQ(500, speeds[10]);
    for (size_t i = 1; i < speeds.size(); ++i)
        EXPECT_GE(speeds[i], speeds[i - 1]);
    EXPECT_EQ(1000, speeds.back());
}

// The ramp time of this template is 0, so the speed cannot come from elapsed time divided by it;
// the group must go straight to 1000.
TEST_F(LevelStart, AZeroRampRunsAtFullSpeedAtOnce)
{
    AddBrickAt(100.0f, 100.0f);
    auto effect = Sweep("quick");
    for (int i = 0; i < 10 && !effect->IsFinished(); ++i)
        Frame(50.0f);
    EXPECT_TRUE(effect->IsFinished());
    EXPECT_EQ(1000, AnimationGroup()->GetSpeed());
}

TEST_F(LevelStart, EndingTheSweepEarlyShowsEverything)
{
    AddBrickAt(100.0f, 0.0f);
    AddBrickAt(100.0f, 500.0f);
    auto effect = Sweep("down");
    Frame();
    Level->OnMouseDown({0.0f, 0.0f}, 0); // a click skips the opening
    Frame();
    EXPECT_EQ(nullptr, Level->FindEffect("brick_creatiion_effect"));
    EXPECT_EQ(1000, AnimationGroup()->GetSpeed());
    // The fades end with the sweep, though the bottom brick's delay of 1000 ms had barely begun;
    // the bricks have dropped the finished fades after one more frame.
    for (const auto& a : effect->GetAppearances())
        EXPECT_TRUE(a.Effect->IsFinished());
    Frame();
    for (const auto& brick : Level->GetBricks())
        EXPECT_EQ(0u, brick->GetEffectCount());
}

TEST_F(LevelStart, TheRandomFlagPicksAmongTheTemplatesEvenly)
{
    gametest::ScriptedRandom random;
    // U = draw x 2^-31 over five templates.
    random.Script({0, 1 << 30, 0x7fffffff});
    AddBrickAt(100.0f, 100.0f);
    std::vector<std::string> picked;
    for (int i = 0; i < 3; ++i)
    {
        auto effect = Sweep("ignored", true);
        picked.push_back(effect->GetTemplateId());
        Level->RemoveEffect(effect.get());
    }
    EXPECT_EQ((std::vector<std::string>{"down", "centre", "quick"}), picked);
}

class PaddleStart : public LevelStart
{
protected:
    void SetUp() override
    {
        LevelStart::SetUp();
        gametest::InstallConstants(kLevelConstants + "<board pre_creation_ball_delay=\"300\"><pos y=\"560\"/></board>");
    }
    boost::intrusive_ptr<kd::CBoardCreationEffect> Slide()
    {
        boost::intrusive_ptr<kd::CBoardCreationEffect> effect(new kd::CBoardCreationEffect("board_creatiion_effect"));
        EXPECT_TRUE(Level->AddEffect(effect));
        return effect;
    }
    // Gives null for no paddle, no effect of that name and an effect of another type alike, so a
    // null check is enough to tell that the start effect has not been handed over.
    static kd::CStartLevelBoardEffect* StartEffect(kd::CBoard* board)
    {
        return board ? dynamic_cast<kd::CStartLevelBoardEffect*>(board->FindEffect("start_level_board_effect"))
                     : nullptr;
    }
};

// The paddle stays out of the level until stage 1, enters 200 pixels below its place and rises
// from there: after 500 of 1000 ms it is at 760 - 100 = 660.
TEST_F(PaddleStart, ThePaddleSlidesUpIntoPlaceThenGetsTheStartEffect)
{
    auto effect = Slide();
    kd::CBoard* board = effect->GetBoard();
    ASSERT_TRUE(board);
    EXPECT_EQ(nullptr, Level->GetBoard()); // not in the level until the slide starts
    EXPECT_FLOAT_EQ(400.0f, effect->GetRestPosition().X);
    EXPECT_FLOAT_EQ(560.0f, effect->GetRestPosition().Y);

    Frame(); // about 1 ms to wait
    Frame();
    ASSERT_EQ(1, effect->GetStage());
    EXPECT_EQ(board, Level->GetBoard());
    EXPECT_FLOAT_EQ(760.0f, board->GetPosition().Y); // 200 below its place
    EXPECT_FLOAT_EQ(400.0f, board->GetPosition().X);
    for (int i = 0; i < 25; ++i) // the slide's timer at 500 ms
        Frame();
    EXPECT_NEAR(660.0f, board->GetPosition().Y, 0.01f);
    for (int i = 0; i < 25; ++i) // 1000 ms: in place, not yet past
        Frame();
    EXPECT_NEAR(560.0f, board->GetPosition().Y, 0.01f);
    EXPECT_EQ(1, effect->GetStage());
    EXPECT_EQ(nullptr, StartEffect(board));
    Frame();
    EXPECT_EQ(2, effect->GetStage());
    Frame(); // about 1 ms more
    EXPECT_TRUE(effect->IsFinished());
    kd::CStartLevelBoardEffect* start = StartEffect(board);
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->GivesOccurrence());
    EXPECT_FLOAT_EQ(300.0f, start->GetBallDelay());
    EXPECT_FLOAT_EQ(560.0f, board->GetPosition().Y);
}

// Removal has to finish what the slide would have done: put the paddle into the level, at its
// place, and hand over the start effect. The ball delay becomes 0 in place of the configured 300.
TEST_F(PaddleStart, ASlideCutShortStillPutsThePaddleInPlaceWithItsStartEffect)
{
    auto effect = Slide();
    kd::CBoard* board = effect->GetBoard();
    Level->RemoveEffect(effect.get()); // before the slide began
    EXPECT_EQ(board, Level->GetBoard());
    EXPECT_FLOAT_EQ(560.0f, board->GetPosition().Y);
    kd::CStartLevelBoardEffect* start = StartEffect(board);
    ASSERT_TRUE(start);
    EXPECT_FALSE(start->GivesOccurrence()); // no fade-in for a ball that must come at once
    EXPECT_FLOAT_EQ(0.0f, start->GetBallDelay());
    EXPECT_EQ(3, effect->GetStage());
}

// Removing an opening puts its paddle into the level, as the test above shows. Clear ends an
// opening too, yet must leave no paddle behind, neither as the level's board nor in the draw list.
TEST_F(PaddleStart, AClearedLevelKeepsNoPaddleFromAnOpeningCutShort)
{
    Slide();
    Level->Clear();
    EXPECT_EQ(nullptr, Level->GetBoard());
    EXPECT_TRUE(Level->GetDrawList().empty());
}

} // namespace
