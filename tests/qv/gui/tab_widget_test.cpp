// Tab widget: placement of the tab row, layers of selected and unselected tabs,
// panel selection by press and by call, equal panel sizes, appending Load.
#include <gtest/gtest.h>

#include <string>

#include "ControlTestSupport.h"
#include "GuiTestSupport.h"
#include "qv/gui/TabWidget.h"

using namespace qv::gui;
using namespace qv::gui::test;

namespace {

// Tab buttons 80 x 20: a quarter of the 320 x 20 strip of the button template.
const char* const Templates = R"(
  <templates>
    <button_template id="tabbtn" image="tab"/>
    <tab_template id="tabs" button_template="tabbtn" tab_offset_left="5" tab_space="10"/>
    <tab_template id="side" button_template="tabbtn" alignment_left="true"/>
  </templates>)";

// The string is built as BuildRoot's argument, so the textures made here exist before the widgets
// load. The templates stand beside the w element, not inside it.
std::string Doc(const std::string& widget)
{
    ControlTextures();
    return "<w>" + widget + "</w>" + Templates;
}

// The text in extra goes into the tab_widget element as further attributes. The second content is
// the widest (300) and the third the tallest (90), so a common panel size has to take its two
// sides from different tabs.
std::string ThreeTabs(const char* extra)
{
    return Doc(std::string(R"(<tab_widget id="t" tab_template="tabs" )") + extra + R"(>
        <tabs>
          <tab id="first" caption="One"><probe_widget id="p0" width="100" height="40"/></tab>
          <tab id="second" caption="Two"><probe_widget id="p1" width="300" height="30"/></tab>
          <tab id="third" caption="Three"><probe_widget id="p2" width="50" height="90"/></tab>
        </tabs>
      </tab_widget>)");
}

// A click needs both halves. The handlers are called straight on the button, past the parent's hit
// test, with a point in the button's own coordinates.
void Press(CWidget& w)
{
    w.OnMouseDown(qv::misc::Vector<int>(1, 1), CBaseWidget::LeftButton, 0, false);
    w.OnMouseUp(qv::misc::Vector<int>(1, 1), CBaseWidget::LeftButton, 0, false);
}

} // namespace

TEST(TabWidget, TabsOverlapByTheSpaceAndEarlierTabsLieInFront)
{
    auto root = BuildRoot(ThreeTabs(""), false);
    CTabWidget* tabs = Find<CTabWidget>(*root, "t");
    ASSERT_TRUE(tabs);
    ASSERT_EQ(3u, tabs->EnumPanels());
    // Each tab starts 80 - 10 = 70 after the one before it, from the left offset of 5: 5, 75, 145.
    const float xs[] = {5.0f, 75.0f, 145.0f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(xs[i], tabs->GetTabButton(i)->GetOffset().X) << i;
        EXPECT_EQ(0.0f, tabs->GetTabButton(i)->GetOffset().Y) << i;
        EXPECT_EQ(20.0f, tabs->GetPanelContent(i)->GetOffset().Y) << i;
        EXPECT_EQ(2u, tabs->GetPanelContent(i)->GetLayer());
    }
    // "selected" defaults to 0: the first tab is on top and disabled, the others n + 2 - i.
    EXPECT_EQ(0, tabs->GetSelectedPanel());
    // With n = 3, tab 1 gets 3 + 2 - 1 = 4 and tab 2 gets 3. Even the last tab thus lies above the
    // panels in layer 2, and these above the back picture in layer 1.
    EXPECT_EQ(CWidget::LayerAlwaysOnTop, tabs->GetTabButton(0)->GetLayer());
    EXPECT_EQ(4u, tabs->GetTabButton(1)->GetLayer());
    EXPECT_EQ(3u, tabs->GetTabButton(2)->GetLayer());
    EXPECT_EQ(1u, tabs->GetBackImage()->GetLayer());
    // Sorted front-most first: the second tab lies in front of the third where they overlap.
    root->Update();
    tabs->Update();
    std::vector<CWidget*> order;
    for (const WidgetPtr& w : tabs->GetWidgets())
        order.push_back(w.get());
    // A smaller position means nearer to the front. Hidden panels stay in the list, so panel 2 can
    // be compared as well.
    auto pos = [&](CWidget* w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
    EXPECT_LT(pos(tabs->GetTabButton(0)), pos(tabs->GetTabButton(1)));
    EXPECT_LT(pos(tabs->GetTabButton(1)), pos(tabs->GetTabButton(2)));
    EXPECT_LT(pos(tabs->GetTabButton(2)), pos(tabs->GetPanelContent(0)));
    EXPECT_LT(pos(tabs->GetPanelContent(2)), pos(tabs->GetBackImage()));
}

TEST(TabWidget, PressingATabSelectsItsPanelAndPutsTheOldTabBack)
{
    auto root = BuildRoot(ThreeTabs(R"(selected="1")"), false);
    CTabWidget* tabs = Find<CTabWidget>(*root, "t");
    ASSERT_TRUE(tabs);
    EXPECT_EQ(1, tabs->GetSelectedPanel());
    // The flags are compared whole: none on the shown panel, and on the others both hidden and
    // disabled, one of which alone would fail.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(i == 1 ? 0 : CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled,
                  tabs->GetPanelContent(i)->GetFlags()) << i;
    EXPECT_EQ(CButtonWidget::StateDisabled, tabs->GetTabButton(1)->GetButtonState());
    EXPECT_EQ(CWidget::LayerAlwaysOnTop, tabs->GetTabButton(1)->GetLayer());
    EXPECT_EQ(5u, tabs->GetTabButton(0)->GetLayer());

    root->Actions.clear();
    Press(*tabs->GetTabButton(0));
    EXPECT_EQ(0, tabs->GetSelectedPanel());
    EXPECT_EQ(0, tabs->GetPanelContent(0)->GetFlags());
    EXPECT_EQ(CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled, tabs->GetPanelContent(1)->GetFlags());
    EXPECT_EQ(CButtonWidget::StateNormal, tabs->GetTabButton(1)->GetButtonState());
    EXPECT_EQ(4u, tabs->GetTabButton(1)->GetLayer()); // n + 1
    EXPECT_EQ(CWidget::LayerAlwaysOnTop, tabs->GetTabButton(0)->GetLayer());
    // The parent sees the button's own press, then the selection.
    ASSERT_EQ(2u, root->Actions.size());
    EXPECT_EQ("pressed", root->Actions[0].first);
    EXPECT_EQ(tabs->GetTabButton(0), root->Actions[0].second);
    EXPECT_EQ("panel_selected", root->Actions[1].first);
    EXPECT_EQ(tabs, root->Actions[1].second);

    // The selected tab's button is disabled: pressing it again does nothing.
    root->Actions.clear();
    Press(*tabs->GetTabButton(0));
    EXPECT_TRUE(root->Actions.empty());
}

TEST(TabWidget, SelectingTheCurrentOrAnOutOfRangePanelChangesNothing)
{
    auto root = BuildRoot(ThreeTabs(""), false);
    CTabWidget* tabs = Find<CTabWidget>(*root, "t");
    ASSERT_TRUE(tabs);
    root->Actions.clear();
    // 0 is the panel already shown, 3 is one past the last of the three, -1 lies below the range.
    for (int index : {0, 3, -1})
    {
        tabs->SelectPanel(index);
        EXPECT_EQ(0, tabs->GetSelectedPanel()) << index;
    }
    EXPECT_TRUE(root->Actions.empty());
    // The accessors answer null for an index outside the range, so a caller can test the result
    // instead of the index.
    EXPECT_EQ(nullptr, tabs->GetPanelContent(3));
    EXPECT_EQ(nullptr, tabs->GetTabButton(-1));

    // A selection by call sends one action, where a click on the tab sends two, the button's own
    // coming first.
    tabs->SelectPanel(2);
    EXPECT_EQ(2, tabs->GetSelectedPanel());
    ASSERT_EQ(1u, root->Actions.size());
    EXPECT_EQ("panel_selected", root->Actions[0].first);
}

TEST(TabWidget, PanelsShareTheSizeOfTheLargestContent)
{
    auto root = BuildRoot(ThreeTabs(""), false);
    CTabWidget* tabs = Find<CTabWidget>(*root, "t");
    ASSERT_TRUE(tabs);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(300.0f, tabs->GetPanelContent(i)->GetSize().X) << i;
        EXPECT_EQ(90.0f, tabs->GetPanelContent(i)->GetSize().Y) << i;
    }
    // Tabs on top: (panel width, button height + panel height).
    EXPECT_EQ(qv::misc::Vector<float>(300.0f, 110.0f), tabs->GetSize());
    // The back picture lies behind the panels.
    EXPECT_EQ(qv::misc::Vector<float>(0.0f, 20.0f), tabs->GetBackImage()->GetOffset());
    // The row of tabs ends at 145 + 80 = 225, short of 300, so the panels set the width; the
    // picture leaves out the 20 of the buttons.
    EXPECT_EQ(qv::misc::Vector<float>(300.0f, 90.0f), tabs->GetBackImage()->GetSize());
}

TEST(TabWidget, PanelsAreFoundByTheIdOfTheirTabGroup)
{
    auto root = BuildRoot(ThreeTabs(""), false);
    CTabWidget* tabs = Find<CTabWidget>(*root, "t");
    ASSERT_TRUE(tabs);
    // A panel is looked up by the id of its tab element, not that of the widget in it. An unknown
    // id gives null from GetPanelContent and -1 from GetPanelIndex.
    EXPECT_EQ(tabs->GetPanelContent(1), tabs->GetPanelContent(qv::StringA88("second")));
    EXPECT_EQ(2, tabs->GetPanelIndex("third"));
    EXPECT_EQ(-1, tabs->GetPanelIndex("fourth"));
    EXPECT_EQ(nullptr, tabs->GetPanelContent(qv::StringA88("fourth")));
    EXPECT_TRUE(tabs->GetPanelContent(0)->GetWidget("p0"));
}

TEST(TabWidget, WithoutTabsTheWidgetStaysUnloaded)
{
    for (const char* body : {"", "<tabs/>"})
    {
        auto root = BuildRoot(Doc(std::string(R"(<tab_widget id="t" x="30" tab_template="tabs">)") + body +
                                  "</tab_widget>"),
                              false);
        ASSERT_EQ(1u, root->GetWidgets().size());
        // The widget is in the root's list, but its id was not taken over, so a search for t would
        // miss it; hence the cast of the first child.
        CTabWidget* tabs = dynamic_cast<CTabWidget*>(root->GetWidgets().front().get());
        ASSERT_TRUE(tabs);
        EXPECT_EQ(qv::StringA88(), tabs->GetId()) << body;
        // The x of 30 in the element is not applied either, nor is a back picture made.
        EXPECT_EQ(0.0f, tabs->GetOffset().X);
        EXPECT_EQ(qv::misc::Vector<float>(), tabs->GetSize());
        EXPECT_EQ(0u, tabs->EnumPanels());
        EXPECT_EQ(-1, tabs->GetSelectedPanel());
        EXPECT_FALSE(tabs->GetBackImage());
    }
}

TEST(TabWidget, LeftAlignmentStacksTheTabsAndGivesThemOneWidth)
{
    auto root = BuildRoot(Doc(R"(<tab_widget id="t" tab_template="side">
        <tabs><tab caption="A"><probe_widget id="a" width="100" height="30"/></tab>
              <tab caption="B"><probe_widget id="b" width="60" height="10"/></tab></tabs>
      </tab_widget>)"),
                          false);
    CTabWidget* tabs = Find<CTabWidget>(*root, "t");
    ASSERT_TRUE(tabs);
    EXPECT_TRUE(tabs->IsAlignmentLeft());
    EXPECT_EQ(qv::misc::Vector<float>(0.0f, 0.0f), tabs->GetTabButton(0)->GetOffset());
    EXPECT_EQ(qv::misc::Vector<float>(0.0f, 20.0f), tabs->GetTabButton(1)->GetOffset());
    for (int i = 0; i < 2; ++i)
    {
        // The panels start beside the column, at the button width of 80. Contents of 30 and 10 are
        // lower than the two tabs together, so the height is 40.
        EXPECT_EQ(qv::misc::Vector<float>(80.0f, 0.0f), tabs->GetPanelContent(i)->GetOffset());
        // The panels cover the whole tab column (two tabs of 20) and the widest content.
        EXPECT_EQ(qv::misc::Vector<float>(100.0f, 40.0f), tabs->GetPanelContent(i)->GetSize());
    }
    EXPECT_EQ(qv::misc::Vector<float>(180.0f, 40.0f), tabs->GetSize());
}

TEST(TabWidget, ASecondLoadAppendsTabsAndKeepsTheShownPanel)
{
    ControlTextures();
    auto doc = ParseXml(std::string("<doc>") + Templates + R"(
        <more><tabs><tab id="fourth" caption="Four"/></tabs></more></doc>)");
    const qv::core::CSettingsGroup& top = doc->GetFirstChild();
    auto root = BuildRoot(ThreeTabs(R"(selected="2")"), false);
    CTabWidget* tabs = Find<CTabWidget>(*root, "t");
    ASSERT_TRUE(tabs);
    CImageWidget* firstBack = tabs->GetBackImage();
    // A copy of the more element holds the new tab; with the two values added it reads like a
    // tab_widget element. top refers into doc, which therefore has to live until Load is done.
    qv::core::CSettingsGroup element;
    top.GetChild("more").CopyTo(element);
    element.AddValue("tab_template", "tabs");
    element.AddValue("selected", "2");
    tabs->Load(element, top.GetChild("templates"));
    ASSERT_EQ(4u, tabs->EnumPanels());
    // The new tab goes on in the same row: 5 + 3 x 70 = 215.
    EXPECT_EQ(215.0f, tabs->GetTabButton(3)->GetOffset().X);
    EXPECT_EQ(2, tabs->GetSelectedPanel());
    EXPECT_EQ(0, tabs->GetPanelContent(2)->GetFlags());
    EXPECT_EQ(CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled, tabs->GetPanelContent(3)->GetFlags());
    EXPECT_EQ(3u, tabs->GetTabButton(3)->GetLayer()); // n + 2 - i with n = 4
    // The older tabs are layered anew for four: 4 + 2 - 0 = 6, where three tabs gave 5.
    EXPECT_EQ(6u, tabs->GetTabButton(0)->GetLayer());
    // The old back picture leaves; the new one takes its place.
    EXPECT_NE(firstBack, tabs->GetBackImage());
    tabs->Update();
    // Counts the children that are pictures; one left after Update shows that the first back
    // picture has gone from the list.
    int backs = 0;
    for (const WidgetPtr& w : tabs->GetWidgets())
        backs += dynamic_cast<CImageWidget*>(w.get()) != nullptr;
    EXPECT_EQ(1, backs);
}
