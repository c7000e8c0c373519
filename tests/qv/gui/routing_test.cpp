// Input routing through the widget tree: the normal pass by position, the
// broadcast pass by mask, keys to every interested widget.
#include <gtest/gtest.h>

#include "GuiTestSupport.h"

using namespace qv::gui;
using namespace qv::gui::test;
using qv::misc::Vector;

namespace {

// Expected journal entries; the vectors are compared in order, so each check also fixes who was
// asked first.
typedef std::vector<std::string> Ids;

// A tree from a template: every probe is placed by its own x and y.
boost::intrusive_ptr<CTestRoot> Tree(const std::string& body)
{
    // The root covers 400 x 300, so a point such as (300, 250) is inside it and yet over no probe.
    // The journal is shared by all trees and is emptied once loading is done.
    auto root = BuildRoot("<w width=\"400\" height=\"300\">" + body + "</w>");
    Journal().clear();
    return root;
}

// Sends one left press without keys and returns whether some widget took it.
bool DownPass(CBaseWidget& root, int x, int y, bool broadcast = false)
{
    return root.OnMouseDown(Vector<int>(x, y), CBaseWidget::LeftButton, 0, broadcast);
}

} // namespace

TEST(Routing, FrontMostFirstThenFallsThrough)
{
    auto root = Tree(R"(
        <probe_widget id="back" abs_pos="true" x="0" y="0" width="100" height="100" layer="1"/>
        <probe_widget id="front" abs_pos="true" x="50" y="50" width="100" height="100" layer="2" takes="false"/>)");
    EXPECT_TRUE(DownPass(*root, 60, 70));
    // Each probe notes the point in its own coordinates: (60, 70) less the front widget's offset
    // of 50, 50 is (10, 20). It declines, so the one behind is asked too.
    EXPECT_EQ(Journal(), (Ids{"front:down 10 20", "back:down 60 70"}));

    Journal().clear();
    Find<CProbeWidget>(*root, "front")->TakesMouse = true;
    EXPECT_TRUE(DownPass(*root, 60, 70));
    EXPECT_EQ(Journal(), (Ids{"front:down 10 20"}));

    Journal().clear();
    EXPECT_FALSE(DownPass(*root, 300, 250)) << "nothing under the pointer";
    EXPECT_TRUE(Journal().empty());
}

TEST(Routing, HiddenGetsInputDisabledAndDeadDoNotNorTheirDescendants)
{
    auto root = Tree(R"(
        <probe_widget id="a" abs_pos="true" x="0" y="0" width="50" height="50" layer="1"/>
        <probe_widget id="b" abs_pos="true" x="100" y="0" width="50" height="50" layer="1">
            <probe_widget id="b_child" abs_pos="true" x="0" y="0" width="50" height="50"/>
        </probe_widget>
        <probe_widget id="c" abs_pos="true" x="200" y="0" width="50" height="50" layer="1"/>)");
    Find(*root, "a")->AddFlags(CBaseWidget::FlagHidden);
    Find(*root, "b")->AddFlags(CBaseWidget::FlagDisabled);
    // Flags and removal come before the journal is emptied, so only the presses below are
    // recorded.
    root->RemoveWidget(Find(*root, "c"));
    Journal().clear();
    EXPECT_TRUE(DownPass(*root, 10, 10));
    // The point lies in b and in b_child alike, so the empty result shows that a disabled parent
    // also shuts off its child.
    EXPECT_FALSE(DownPass(*root, 110, 10));
    EXPECT_FALSE(DownPass(*root, 210, 10));
    EXPECT_EQ(Journal(), (Ids{"a:down 10 10"}));
}

TEST(Routing, PointOnTheBorderDoesNotHit)
{
    auto root = Tree(R"(<probe_widget id="w" abs_pos="true" x="10" y="10" width="20" height="20"/>)");
    // The widget spans 10 to 30 both ways: x 10 and x 30 are its left and right edges and y 10 its
    // top. x 11 is the first whole unit inside.
    EXPECT_FALSE(DownPass(*root, 10, 15));
    EXPECT_FALSE(DownPass(*root, 30, 15));
    EXPECT_FALSE(DownPass(*root, 15, 10));
    EXPECT_TRUE(DownPass(*root, 11, 15));
    EXPECT_EQ(Journal(), (Ids{"w:down 1 5"}));
}

TEST(Routing, RotatedChildIsHitInsideItsOutlineAndGetsItsOwnCoordinates)
{
    auto root = Tree(R"(<probe_widget id="w" abs_pos="true" x="100" y="100" width="40" height="10"/>)");
    // A quarter turn: the 40 x 10 widget now covers x 90..100, y 100..140.
    Find(*root, "w")->SetRotation(qv::misc::FloatMatrix(0, 1, 0, -1, 0, 0, 0, 0, 1));
    EXPECT_FALSE(DownPass(*root, 120, 105)) << "where the unrotated widget would be";
    // The matrix takes a local point (lx, ly) to (100 - ly, 100 + lx). Going back from (95, 130)
    // gives lx = 30 and ly = 5, the point the probe notes.
    EXPECT_TRUE(DownPass(*root, 95, 130));
    EXPECT_EQ(Journal(), (Ids{"w:down 30 5"}));
}

TEST(Routing, NestedPointsAreInEachWidgetsCoordinates)
{
    auto root = Tree(R"(
        <probe_widget id="outer" abs_pos="true" x="10" y="10" width="100" height="100" takes="false">
            <probe_widget id="inner" abs_pos="true" x="5" y="5" width="10" height="10"/>
        </probe_widget>)");
    EXPECT_TRUE(DownPass(*root, 20, 20));
    // 20 - 10 = 10 for the outer widget, then 10 - 5 = 5 for the inner one. The outer is asked
    // before its child and has to decline for the child to get the press.
    EXPECT_EQ(Journal(), (Ids{"outer:down 10 10", "inner:down 5 5"}));
}

TEST(Routing, BroadcastReachesAGrandchildPastAParentThatDoesNotAsk)
{
    auto root = Tree(R"(
        <probe_widget id="parent" abs_pos="true" x="10" y="10" width="50" height="50">
            <probe_widget id="grandchild" abs_pos="true" x="5" y="5" width="10" height="10" mask="64"/>
        </probe_widget>
        <probe_widget id="deaf" abs_pos="true" x="200" y="200" width="10" height="10"/>)");
    // The parent's own mask is not set; this one holds what its descendants ask for, and through
    // it the broadcast finds its way down.
    ASSERT_EQ(Find(*root, "parent")->GetChildrenBroadcastMask(), CWidget::BroadcastOnMouseUp);
    EXPECT_FALSE(root->OnMouseUp(Vector<int>(300, 300), CBaseWidget::LeftButton, 0, true));
    // The position does not filter a broadcast: 300 - 10 - 5 = 285 is far outside the 10 x 10
    // grandchild. The "b" marks a broadcast, and the pass answers false even though a widget was
    // reached.
    EXPECT_EQ(Journal(), (Ids{"grandchild:up 285 285 b"}));

    // A widget that asks itself gets the broadcast in its own handler.
    Journal().clear();
    auto asks = Tree(R"(<probe_widget id="asks" abs_pos="true" x="1" y="2" width="5" height="5" mask="8"/>)");
    asks->OnMouseMove(Vector<int>(0, 0), 0, true);
    EXPECT_EQ(Journal(), (Ids{"asks:move -1 -2 b"}));
}

TEST(Routing, KeysGoToEveryInterestedWidgetAndTheBaseAnswersFalse)
{
    auto root = Tree(R"(
        <probe_widget id="a" mask="2"/>
        <probe_widget id="b"/>
        <probe_widget id="c" mask="2"/>
        <probe_widget id="off" mask="2"/>
        <probe_widget id="parent"><probe_widget id="kid" mask="2"/></probe_widget>)");
    Find(*root, "off")->AddFlags(CBaseWidget::FlagDisabled);
    Journal().clear();
    // Keys are sent with broadcast false, yet the probes note "b": the tree hands them on as a
    // broadcast.
    EXPECT_FALSE(root->OnKeyDown(65, 0, 0, false));
    // Front-most first: the last loaded of equal layers is in front.
    EXPECT_EQ(Journal(), (Ids{"parent:key 65 b", "kid:key 65 b", "c:key 65 b", "a:key 65 b"}));
    Journal().clear();
    EXPECT_FALSE(root->OnKeyUp(65, 0, 0, false));
    EXPECT_FALSE(root->OnChar(97, 0, 0, false));
    EXPECT_TRUE(Journal().empty()) << "nobody asked for key-up or characters";
}
