// Layout boxes built from templates: flexible sizes, alignment, packing,
// spacers, nesting, absolute positions and removal.
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "qv/gui/LayoutBox.h"

using namespace qv::gui;
using namespace qv::gui::test;
using qv::misc::Vector;

namespace {

// Builds small widget trees from XML strings and checks where the layout puts the widgets and how
// large it makes them. BuildRoot lays the tree out at once unless a test passes false, and the two
// lookup helpers then read an offset or a size by id. They answer (-999, -999) for an unknown id,
// so a failed lookup shows up as a mismatch and not as a null access. A test that changes a tree
// afterwards has to run the layout again, and after a removal it needs an Update first.
Vector<float> At(const CBaseWidget& root, const char* id)
{
    CWidget* w = Find(root, id);
    return w ? w->GetOffset() : Vector<float>(-999, -999);
}

Vector<float> SizeOf(const CBaseWidget& root, const char* id)
{
    CWidget* w = Find(root, id);
    return w ? w->GetSize() : Vector<float>(-999, -999);
}

} // namespace

TEST(Layout, FlexibleChildrenShareTheFreeSpace)
{
    auto root = BuildRoot(R"(<w width="300" height="50">
        <insets left="10" right="10"/>
        <probe_widget id="f" width="80"/>
        <probe_widget id="a" flex="1"/>
        <probe_widget id="b" flex="2"/>
    </w>)");
    EXPECT_EQ(root->GetSize(), Vector<float>(300, 50));
    // The insets take 20 and "f" takes 80 of the 300, which leaves 200 to split 1 to 2.
    EXPECT_NEAR(SizeOf(*root, "a").X, 66.67f, 0.01f);
    EXPECT_NEAR(SizeOf(*root, "b").X, 133.33f, 0.01f);
    EXPECT_FLOAT_EQ(SizeOf(*root, "f").X, 80);
    EXPECT_FLOAT_EQ(SizeOf(*root, "a").Y, 50) << "stretched across";
    EXPECT_FLOAT_EQ(At(*root, "f").X, 10);
    EXPECT_FLOAT_EQ(At(*root, "a").X, 90);
    // The offsets add up along the row: 10 for the inset, 80 for "f" and 66.67 for "a".
    EXPECT_NEAR(At(*root, "b").X, 156.67f, 0.01f);
}

TEST(Layout, AlignCenterInAVerticalBox)
{
    auto root = BuildRoot(R"(<w width="120" height="100" orient="vertical" align="center">
        <insets left="10" right="10" top="4"/>
        <probe_widget id="c" width="40" height="20"/>
    </w>)");
    // The insets leave 100 of the width, so a child 40 wide has 60 to spare, half of it on each
    // side.
    EXPECT_FLOAT_EQ(At(*root, "c").X, 10 + 30);
    EXPECT_FLOAT_EQ(At(*root, "c").Y, 4);
    EXPECT_EQ(SizeOf(*root, "c"), Vector<float>(40, 20)) << "not stretched";
}

TEST(Layout, PackEndAndCenter)
{
    const char* xml = R"(<w width="220" height="30" pack="%s">
        <insets left="10" right="10"/>
        <probe_widget id="a" width="50"/>
        <probe_widget id="b" width="70"/>
    </w>)";
    // The XML doubles as a printf format, so a literal percent sign added to it would have to be
    // doubled.
    char buf[512];
    snprintf(buf, sizeof buf, xml, "end");
    auto end = BuildRoot(buf);
    // The children use 120 of the inner 200. "end" puts the remaining 80 in front of the first
    // child, "center" only half of it, and the children stay next to each other either way.
    EXPECT_FLOAT_EQ(At(*end, "a").X, 10 + 80);
    EXPECT_FLOAT_EQ(At(*end, "b").X, 10 + 80 + 50);
    snprintf(buf, sizeof buf, xml, "center");
    auto center = BuildRoot(buf);
    EXPECT_FLOAT_EQ(At(*center, "a").X, 10 + 40);
}

TEST(Layout, AbsolutePositionIsNeitherMeasuredNorMoved)
{
    auto root = BuildRoot(R"(<w height="10">
        <probe_widget id="a" width="30"/>
        <probe_widget id="abs" abs_pos="true" x="5" y="6" width="500" height="400"/>
        <probe_widget id="b" width="30"/>
    </w>)");
    EXPECT_EQ(At(*root, "abs"), Vector<float>(5, 6));
    EXPECT_EQ(SizeOf(*root, "abs"), Vector<float>(500, 400));
    EXPECT_FLOAT_EQ(At(*root, "b").X, 30);
    // The row is 30 + 30 wide and keeps its height of 10, although the absolute widget is 500 x
    // 400.
    EXPECT_EQ(root->GetSize(), Vector<float>(60, 10));
}

TEST(Layout, Spacers)
{
    auto fixed = BuildRoot(R"(<w height="10">
        <probe_widget id="a" width="30"/><spacer width="20"/><probe_widget id="b" width="30"/>
    </w>)");
    EXPECT_FLOAT_EQ(At(*fixed, "b").X, 50);

    auto flexible = BuildRoot(R"(<w width="200" height="10">
        <probe_widget id="a" width="30"/><spacer flex="1"/><probe_widget id="b" width="30"/>
    </w>)");
    // The spacer takes all the free space, 200 - 60 = 140, which pushes "b" to 30 + 140.
    EXPECT_FLOAT_EQ(At(*flexible, "b").X, 170);
}

TEST(Layout, WidgetsInNestedBoxesAreDirectChildrenPlacedInTheOwnersCoordinates)
{
    auto root = BuildRoot(R"(<w>
        <insets left="5" top="3"/>
        <vbox>
            <hbox><insets left="7" top="1"/><probe_widget id="deep" width="10" height="10"/></hbox>
        </vbox>
        <probe_widget id="after" width="4" height="4"/>
    </w>)");
    CWidget* deep = Find(*root, "deep");
    ASSERT_TRUE(deep);
    // The boxes are not widgets, so a widget two boxes down still has the root as its parent, and
    // its offset is counted from the root.
    EXPECT_EQ(deep->GetParentWidget(), root.get());
    // The insets of the root and the inner box add up: 5 + 7 across and 3 + 1 down.
    EXPECT_EQ(At(*root, "deep"), Vector<float>(12, 4));
    // The nested box is 17 wide, its own inset of 7 plus the widget's 10, and the next widget
    // starts after it.
    EXPECT_FLOAT_EQ(At(*root, "after").X, 5 + 17);
}

TEST(Layout, OrientOfAWidgetElement)
{
    auto vertical = BuildRoot(R"(<w orient="vertical">
        <probe_widget id="a" width="5" height="10"/><probe_widget id="b" width="5" height="20"/>
    </w>)");
    EXPECT_EQ(At(*vertical, "b"), Vector<float>(0, 10));
    auto horizontal = BuildRoot(R"(<w>
        <probe_widget id="a" width="5" height="10"/><probe_widget id="b" width="5" height="20"/>
    </w>)");
    EXPECT_EQ(At(*horizontal, "b"), Vector<float>(5, 0));
    // A "vbox" element may be turned horizontal by its own "orient".
    auto turned = BuildRoot(R"(<w><vbox orient="horizontal">
        <probe_widget id="a" width="5" height="10"/><probe_widget id="b" width="5" height="20"/>
    </vbox></w>)");
    EXPECT_EQ(At(*turned, "b"), Vector<float>(5, 0));
}

TEST(Layout, NegativeFreeSpaceGivesFlexibleChildrenTheirMinimum)
{
    auto root = BuildRoot(R"(<w height="10">
        <probe_widget id="f" width="150"/><probe_widget id="a" flex="1" width="5"/>
    </w>)",
                          false);
    // The fixed widget alone needs 150 of the 100, so the free space is -50. A share of that would
    // make "a" narrower than its width of 5, which acts as its minimum.
    root->SetSize(100, 10);
    EXPECT_FLOAT_EQ(SizeOf(*root, "a").X, 5);
}

TEST(Layout, RemovedWidgetLeavesTheLayout)
{
    auto root = BuildRoot(R"(<w height="10">
        <probe_widget id="a" width="30"/><probe_widget id="b" width="30"/><probe_widget id="c" width="30"/>
    </w>)");
    EXPECT_FLOAT_EQ(At(*root, "c").X, 60);
    // This reference keeps "b" alive after the root lets go of it.
    WidgetPtr b = root->GetWidget("b");
    root->RemoveWidget(b);
    root->UpdateLayout();
    EXPECT_FLOAT_EQ(At(*root, "c").X, 60) << "still laid out until the next update";
    // Removal reaches the layout in two steps: Update drops the box of "b", and the layout after
    // it closes the gap, moving "c" from 60 to 30.
    root->Update();
    root->UpdateLayout();
    EXPECT_FLOAT_EQ(At(*root, "c").X, 30);
}

TEST(Layout, ReloadedChildDoesNotLeaveAStaleBoxBehind)
{
    auto root = BuildRoot(R"(<w height="10"><probe_widget id="a" width="30"/><probe_widget id="b" width="30"/></w>)");
    WidgetPtr a = root->GetWidget("a");
    // Loading again gives "a" a new root box; the parent's tree keeps the old
    // one, which no longer refers to the widget.
    auto doc = ParseXml(R"(<probe_widget id="a" width="30"/>)");
    a->Load(doc->GetFirstChild(), qv::core::CSettingsGroup::Empty());
    root->RemoveWidget(a);
    // The order matters: once Update has made the root let go, the reset below drops the last
    // reference and the widget is gone before the layout runs.
    root->Update();
    a.reset();
    root->UpdateLayout(); // must not touch the freed widget
    // The stale box takes up no room either, otherwise "b" would still start at 30.
    EXPECT_FLOAT_EQ(At(*root, "b").X, 0);
}

TEST(Layout, PreferredSizeWithoutResizing)
{
    auto root = BuildRoot(R"(<w height="12">
        <insets left="10" right="10"/>
        <probe_widget id="a" width="80"/><probe_widget id="b" width="40" height="30"/>
    </w>)",
                          false);
    const Vector<float> pref = root->GetLayoutBox()->CalcPreferredSize();
    // Widths add up along the row, 20 of insets + 80 + 40. Across it the tallest child counts, so
    // 30 wins over the root's own height of 12.
    EXPECT_EQ(pref, Vector<float>(140, 30));
    EXPECT_EQ(root->GetSize(), Vector<float>(0, 12)) << "nothing resized";

    // A pure box with nothing in it prefers (0, 0), not its minimum.
    CBaseWidget::CLayoutBox empty(nullptr);
    empty.SetMinSize(50, 50);
    EXPECT_EQ(empty.CalcPreferredSize(), Vector<float>(0, 0));
}

TEST(Layout, BadNumbersInLayoutKeysAreLogged)
{
    // The capture has to exist before the tree is built, because the messages are logged during
    // loading.
    CLogCapture log;
    auto root = BuildRoot(R"(<w height="10">
        <insets left="x"/>
        <probe_widget id="a" width="30" flex="lots"/><probe_widget id="b" width="30"/>
    </w>)");
    // Neither bad value has an effect: "a" keeps its width of 30 as if it had no flex, and the
    // left inset stays 0.
    EXPECT_FLOAT_EQ(At(*root, "b").X, 30);
    EXPECT_TRUE(log.Contains("\"lots\" of \"flex\""));
    EXPECT_TRUE(log.Contains("\"x\" of \"left\""));
}
