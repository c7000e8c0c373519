// Object groups: members placed in the group's frame, dead members dropped
// at the group's next update, and an animation that moves nothing.
#include "LevelBuildFixture.h"

#include "game/play/world/ObjectGroup.h"

namespace {

using namespace leveltest;

typedef LevelBuildFixture ObjectGroups;

// Member positions are written in level coordinates, and the group turns them into offsets from
// its own (100, 100): "a" gets (20, 0), "b" (-20, 30) and the lamp (0, -50). The second key would
// shift things by 300 px if the group applied it.
const char* kGroupWithKeys =
    "<layer><object_group pos=\"100 100\" angle=\"0\" layer=\"0\">"
    "<anim beh=\"1\"><state t=\"0\" ps=\"0 0\"/><state t=\"1\" ps=\"300 0\"/></anim>"
    "<brick id=\"a\" template=\"red\" size=\"50 26\" pos=\"120 100\"/>"
    "<brick id=\"b\" template=\"red\" size=\"50 26\" pos=\"80 130\"/>"
    "<point_light id=\"lamp\" pos=\"100 50\" color=\"#255 1 2 3\"/>"
    "</object_group></layer>";

TEST_F(ObjectGroups, MembersAreRecordedWithTheirPlacementSizeAngleAndColour)
{
    Level->Init(Entry(kGroupWithKeys));
    const kd::CObjectGroup& group = Level->GetObjectGroups().front();
    ASSERT_EQ(group.GetBricks().size(), 2u);
    // Members keep the order of the document, so the last brick is "b".
    const auto& b = group.GetBricks().back();
    EXPECT_EQ(b.Object->GetId(), "b");
    EXPECT_NEAR(b.LocalPosition.X, -20.0f, 1e-4f);
    EXPECT_NEAR(b.LocalPosition.Y, 30.0f, 1e-4f);
    EXPECT_NEAR(b.Size.Y, 26.0f, 1e-4f);
    const auto& lamp = group.GetLights().front();
    EXPECT_EQ(lamp.Color.Red, 1);
    // A light has no size to record, so its entry holds zero.
    EXPECT_EQ(lamp.Size.X, 0.0f);
    EXPECT_NEAR(lamp.LocalPosition.Y, -50.0f, 1e-4f);
}

TEST_F(ObjectGroups, TheAnimationClockRunsButNoMemberMoves)
{
    Level->Init(Entry(kGroupWithKeys));
    kd::CObjectGroup& group = Level->GetObjectGroups().front();
    group.PlayAnimation();
    const float before = group.GetAnimation().GetTime();
    for (int i = 0; i < 10; ++i)
        Frame(50.0f);
    // Shows that the animation really ran; without this, the unmoved members below would prove
    // nothing.
    EXPECT_GT(group.GetAnimation().GetTime(), before);
    for (const auto& member : group.GetBricks())
        EXPECT_NEAR(member.Object->GetPosition().Y, member.Object->GetId() == "a" ? 100.0f : 130.0f, 1e-3f);
    EXPECT_FLOAT_EQ(group.GetPosition().X, 100.0f);
    EXPECT_FLOAT_EQ(Level->GetLights().front()->GetPosition().Y, 50.0f);
}

TEST_F(ObjectGroups, AMemberKilledDuringAFrameLeavesAtTheGroupsNextUpdate)
{
    Level->Init(Entry(kGroupWithKeys));
    kd::CObjectGroup& group = Level->GetObjectGroups().front();
    // A counted reference, so the brick stays alive for this test after the group lets go of it.
    boost::intrusive_ptr<kd::CBrick> a = group.GetBricks().front().Object;
    a->SetDead(true);
    Level->GetLights().front()->SetDead(true);
    // Still held until the group looks again.
    EXPECT_EQ(group.GetBricks().size(), 2u);
    // Called directly and not through a frame, so the group's own update is what removes the dead
    // brick and the dead light.
    group.Update();
    EXPECT_EQ(group.GetBricks().size(), 1u);
    EXPECT_EQ(group.GetBricks().front().Object->GetId(), "b");
    EXPECT_TRUE(group.GetLights().empty());
}

// Copying a group copies its member records but not the objects behind them. Both groups point at
// the same bricks, so a change made to a brick through one is seen through the other.
TEST_F(ObjectGroups, ACopySharesItsMembers)
{
    Level->Init(Entry(kGroupWithKeys));
    const kd::CObjectGroup copy = Level->GetObjectGroups().front();
    ASSERT_EQ(copy.GetBricks().size(), 2u);
    EXPECT_EQ(copy.GetBricks().front().Object.get(), Level->GetObjectGroups().front().GetBricks().front().Object.get());
}

} // namespace
