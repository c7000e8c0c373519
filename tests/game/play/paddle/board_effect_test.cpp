// Paddle effects: the priority list against the hook list, finished effects
// and the hooks, the icon without a Load, the steering rule, and the size
// change and life loss made by the factory from their definitions.
#include "BoardFixture.h"

#include <cmath>

#include "game/play/paddle/BoardSizeEffects.h"
#include "game/play/world/EffectsFactory.h"
#include "game/play/paddle/Ball.h"
#include "game/play/paddle/Board.h"
#include "support/LogCapture.h"

using namespace boardtest;

namespace {

// Empties the log as it reads it, so each expectation sees only the calls made since the previous
// Take.
std::string Take(std::vector<std::string>& log)
{
    std::string text = leveltest::Joined(log);
    log.clear();
    return text;
}

class BoardEffectTest : public BoardTest
{
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        // The definitions differ on purpose: shrink is the same type as grow with the grow
        // attribute off, grow_untimed has a name but no time, and life_loss_plain leaves out the
        // alpha that life_loss sets to 40.
        gametest::InstallGroup(
            "Effects",
            "<Effects><effect id=\"grow\" type=\"board_change_size_effect\" name=\"grow\" time=\"1\"/>"
            "<effect id=\"shrink\" type=\"board_change_size_effect\" grow=\"false\" time=\"1\"/>"
            "<effect id=\"grow_untimed\" type=\"board_change_size_effect\" name=\"untimed\"/>"
            "<effect id=\"life_loss\" type=\"life_loss_effect\" name=\"life_loss\" dead_board_alpha=\"40\"/>"
            "<effect id=\"life_loss_plain\" type=\"life_loss_effect\" name=\"life_loss\"/></Effects>");
    }
    void TearDown() override
    {
        // An empty group takes the place of the test's definitions, so their ids do not outlast
        // it.
        gametest::InstallGroup("Effects", "<Effects/>");
        BoardTest::TearDown();
    }
    static kd::EffectPtr Make(const char* id) { return kd::CEffectsFactory::Instance().CreateAndLoadEffect(id); }
    static kd::BoardEffectPtr MakeBoardEffect(const char* id)
    {
        // The temporary from Make lives to the end of the full expression, so the new pointer
        // takes hold of the effect before the first one lets go. An effect that is not a board
        // effect gives null.
        return kd::BoardEffectPtr(dynamic_cast<kd::CBoardEffect*>(Make(id).get()));
    }
    // One log shared by the recording effects of a test, which makes the order between effects
    // visible and not just the order within one.
    std::vector<std::string> Calls;
};

} // namespace

TEST_F(BoardEffectTest, UpdatesAndDrawingFollowThePriorityHooksFollowTheAttachment)
{
    auto board = MakeBoard();
    boost::intrusive_ptr<RecordingBoardEffect> a(new RecordingBoardEffect(Calls, "a"));
    // Only b gets a priority of its own. It is attached second yet updated last, while a and c
    // keep the default and tie.
    boost::intrusive_ptr<RecordingBoardEffect> b(new RecordingBoardEffect(Calls, "b", 200));
    boost::intrusive_ptr<RecordingBoardEffect> c(new RecordingBoardEffect(Calls, "c"));
    for (const auto& e : {a, b, c})
        ASSERT_TRUE(board->AddBoardEffect(e));

    Frame(*board, 16.0f);
    EXPECT_EQ(Take(Calls), "c:update a:update b:update") << "equal priorities: the later attached first";
    gametest::RecordingRenderer renderer;
    board->Render(renderer.get());
    EXPECT_EQ(Take(Calls), "c:pre a:pre b:pre");

    kd::CBall ball;
    board->OnMouseMove(Vec(100.0f, 5.0f));
    board->OnMouseDown(Vec(100.0f, 5.0f));
    board->OnMouseUp(0);
    board->OnBallHit(&ball);
    // Here attachment order decides, not priority, so b stands between a and c. Each hook runs
    // through the whole list before the next one starts.
    EXPECT_EQ(Take(Calls), "a:move b:move c:move a:down b:down c:down a:up b:up c:up a:hit b:hit c:hit");

    // A finished effect hears no more hooks, even before it is detached;
    // only the end of the level still reaches it.
    a->SetFinished();
    board->OnMouseMove(Vec(200.0f, 5.0f));
    board->OnBallHit(&ball);
    EXPECT_EQ(Take(Calls), "b:move c:move b:hit c:hit");
    // The hook list has already dropped a, but its detach is logged only in the next frame.
    // Between the two, a finished effect is still attached.
    EXPECT_EQ(board->GetBoardEffects().size(), 2u);
    b->SetFinished();
    // b was marked finished after the last hook ran, so it still hears the end of the level. a
    // left the hook list earlier and hears nothing.
    board->OnLevelFinished();
    EXPECT_EQ(Take(Calls), "b:finished c:finished");
    Frame(*board, 16.0f);
    // A finished effect gets no further update. The remaining one is updated first, then the
    // finished ones are detached.
    EXPECT_EQ(Take(Calls), "c:update a:detach b:detach");
    EXPECT_EQ(board->GetEffectCount(), 1u);
}

TEST_F(BoardEffectTest, RefusedEffectsJoinNeitherList)
{
    auto board = MakeBoard();
    auto other = MakeBoard();
    boost::intrusive_ptr<RecordingBoardEffect> a(new RecordingBoardEffect(Calls, "a"));
    EXPECT_FALSE(board->AddBoardEffect(nullptr));
    // The other paddle has to take the effect first, since the refusal below depends on it already
    // having an owner.
    ASSERT_TRUE(other->AddBoardEffect(a));
    EXPECT_FALSE(board->AddBoardEffect(a)) << "owned already";
    EXPECT_EQ(board->GetEffectCount(), 0u);
    EXPECT_TRUE(board->GetBoardEffects().empty());
}

TEST_F(BoardEffectTest, TheIconIsOptionalUntilLoad)
{
    auto board = MakeBoard();
    boost::intrusive_ptr<RecordingBoardEffect> a(new RecordingBoardEffect(Calls, "a"));
    // No icon exists before Load, so these three calls must pass without effect.
    a->SetIconValue(12.0f);
    a->ShowIcon();
    a->HideIcon();
    EXPECT_FALSE(a->GetIcon());

    qv::core::CSettings tree;
    ASSERT_TRUE(tree.LoadXmlFromString("<?xml version=\"1.0\"?><effect name=\"iconic\" bonus_id=\"none\"/>"));
    a->Load(tree.GetChild(qv::StringA88("effect")));
    EXPECT_EQ(a->GetName(), "a") << "a name it has stays";
    ASSERT_TRUE(a->GetIcon());
    a->SetIconValue(12.9f);
    // The fraction is cut off, not rounded: 12.9 shows as 12.
    EXPECT_EQ(a->GetIcon()->GetValue(), 12);
    // Shown and hidden through the level's panel while attached.
    ASSERT_TRUE(board->AddBoardEffect(a));
    a->ShowIcon();
    ASSERT_EQ(Level->GetBonusIconPanel().GetIcons().size(), 1u);
    EXPECT_EQ(Level->GetBonusIconPanel().GetIcons().front(), a->GetIcon());
    EXPECT_FALSE(a->GetIcon()->IsExpired());
    // HideIcon is not called here. Finishing the effect and running one frame is enough to expire
    // its icon.
    a->SetFinished();
    Frame(*board, 16.0f);
    EXPECT_TRUE(a->GetIcon()->IsExpired());
}

TEST_F(BoardEffectTest, SteeringTurnsByExactlyTheStepTowardsTheTarget)
{
    // The step is an angle in radians, as the cosine and sine below take it.
    const float s = 0.1f;
    struct Row { Vec d; Vec t; float angle; } rows[] = {
        {Vec(1.0f, 0.0f), Vec(0.0f, 1.0f), s},    // target on the positive side
        {Vec(1.0f, 0.0f), Vec(0.0f, -1.0f), -s},  // negative cross product
        {Vec(1.0f, 0.0f), Vec(1.0f, 0.0f), s},    // on course: still turns
        {Vec(0.0f, -1.0f), Vec(-1.0f, 0.0f), -s},
    };
    for (const Row& r : rows)
    {
        const Vec out = kd::SteerDirection(r.d, r.t, s);
        // The expected direction comes from turning the start angle by the signed step. The last
        // row has cross product 0 * 0 - (-1) * (-1) = -1, hence a negative turn.
        const float a0 = std::atan2(r.d.Y, r.d.X);
        EXPECT_NEAR(out.X, std::cos(a0 + r.angle), 1e-6f);
        EXPECT_NEAR(out.Y, std::sin(a0 + r.angle), 1e-6f);
    }
    // With a step of zero the direction must come back unchanged, even though the target lies
    // elsewhere.
    const Vec still = kd::SteerDirection(Vec(0.6f, 0.8f), Vec(1.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(still.X, 0.6f);
    EXPECT_FLOAT_EQ(still.Y, 0.8f);
}

TEST_F(BoardEffectTest, SizeChangesStepOnceAndAreRefusedAtTheEnds)
{
    auto board = MakeBoard(BoardTemplate("big"));
    auto grow = Make("grow");
    ASSERT_TRUE(grow);
    EXPECT_EQ(grow->GetName(), "grow");
    ASSERT_TRUE(board->AddEffect(grow));
    // The target changes on attachment and the effect is finished at once, despite its time. The
    // size itself arrives only after the paddle has had a frame to morph.
    EXPECT_EQ(board->GetTargetSizeState(), kd::SizeGiant);
    EXPECT_TRUE(grow->IsFinished());
    Frame(*board, 150.0f);
    EXPECT_EQ(board->GetSizeState(), kd::SizeGiant);
    EXPECT_EQ(board->GetEffectCount(), 0u) << "detached at the next update";

    EXPECT_FALSE(board->AddEffect(Make("grow"))) << "no size beyond giant";
    EXPECT_EQ(board->GetSizeState(), kd::SizeGiant);

    // Two shrinks in a row: two steps.
    EXPECT_TRUE(board->AddEffect(Make("shrink")));
    // The frame lets the first step complete, giant to big, before the second shrink takes big to
    // medium.
    Frame(*board, 150.0f);
    EXPECT_TRUE(board->AddEffect(Make("shrink")));
    Frame(*board, 150.0f);
    EXPECT_EQ(board->GetSizeState(), kd::SizeMedium);

    // Without a time the effect still works; it takes no name.
    auto untimed = Make("grow_untimed");
    ASSERT_TRUE(untimed);
    // The definition does carry a name, "untimed", yet it is not taken over. The timed grow above
    // does get its name.
    EXPECT_EQ(untimed->GetName(), "");
    EXPECT_TRUE(board->AddEffect(untimed));
    Frame(*board, 150.0f);
    EXPECT_EQ(board->GetSizeState(), kd::SizeBig);

    auto tiny = MakeBoard(BoardTemplate("tiny"));
    EXPECT_FALSE(tiny->AddEffect(Make("shrink")));
    EXPECT_EQ(tiny->GetSizeState(), kd::SizeTiny);

    // Any other owner is refused with a report.
    qvtest::CLogCapture log;
    kd::CEffectOwner owner;
    EXPECT_FALSE(owner.AddEffect(Make("grow")));
    EXPECT_EQ(log.Count("not the paddle"), 1);
}

TEST_F(BoardEffectTest, LifeLossEndsEveryOtherEffectUntilItIsEnded)
{
    auto board = MakeBoard();
    boost::intrusive_ptr<RecordingBoardEffect> a(new RecordingBoardEffect(Calls, "a"));
    // Neither the empty name nor the different priority spares this effect.
    boost::intrusive_ptr<RecordingBoardEffect> b(new RecordingBoardEffect(Calls, "", 300));
    ASSERT_TRUE(board->AddBoardEffect(a));
    ASSERT_TRUE(board->AddBoardEffect(b));
    auto loss = MakeBoardEffect("life_loss");
    ASSERT_TRUE(loss);
    ASSERT_TRUE(board->AddBoardEffect(loss));
    // The others are marked finished during attachment, before any frame runs. Their detach
    // follows in the next frame.
    EXPECT_TRUE(a->IsFinished());
    EXPECT_TRUE(b->IsFinished()) << "an effect without a name ends too";
    EXPECT_FALSE(loss->IsFinished());
    EXPECT_FLOAT_EQ(board->GetAlpha(), 40.0f);
    EXPECT_TRUE(board->IsLifeLossActive());
    Frame(*board, 16.0f);
    // The entry with nothing before the colon is b, whose name is empty. There are no updates,
    // because both were finished before the frame.
    EXPECT_EQ(Take(Calls), "a:detach :detach");
    EXPECT_EQ(board->GetEffectCount(), 1u);

    // A second one is refused and marks itself finished.
    auto second = MakeBoardEffect("life_loss_plain");
    EXPECT_FALSE(board->AddBoardEffect(second));
    EXPECT_TRUE(second->IsFinished());
    // The refused effect must not end the one already in force.
    EXPECT_FALSE(loss->IsFinished());

    // Ended from outside: the paddle comes back.
    loss->SetFinished();
    // The alpha and the life loss state are checked after this frame, in which the finished effect
    // is detached.
    Frame(*board, 16.0f);
    EXPECT_FLOAT_EQ(board->GetAlpha(), 255.0f);
    EXPECT_FALSE(board->IsLifeLossActive());
    EXPECT_EQ(board->GetEffectCount(), 0u);

    // The only other effect, of another kind, ends as well; the default alpha is 100.
    auto grow = MakeBoard(BoardTemplate("small"));
    boost::intrusive_ptr<RecordingBoardEffect> only(new RecordingBoardEffect(Calls, "only"));
    // In this part grow is a small paddle, not the effect of that name.
    ASSERT_TRUE(grow->AddBoardEffect(only));
    ASSERT_TRUE(grow->AddBoardEffect(MakeBoardEffect("life_loss_plain")));
    EXPECT_TRUE(only->IsFinished());
    EXPECT_FLOAT_EQ(grow->GetAlpha(), 100.0f);
}

TEST_F(BoardEffectTest, TheFactoryKnowsTheSizeChangeAndTheLifeLoss)
{
    // These checks pin positions in the name table, so inserting or reordering entries before them
    // breaks the test even if the factory still works.
    EXPECT_STREQ(kd::BoardEffectNames[0], "board_change_size_effect");
    EXPECT_STREQ(kd::BoardEffectNames[8], "life_loss_effect");
    EXPECT_TRUE(dynamic_cast<kd::CBoardChangeSizeEffect*>(Make("grow").get()));
    EXPECT_TRUE(dynamic_cast<kd::CLifeLossEffect*>(Make("life_loss").get()));
}
