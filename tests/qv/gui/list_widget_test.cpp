// The list widget: line geometry, scrolling in lines, colours, selection and
// removal reports, hit testing, loading.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ControlTestSupport.h"
#include "EditTestSupport.h"
#include "GuiTestSupport.h"
#include "qv/gui/LabelText.h"
#include "qv/gui/ListWidget.h"
#include "qv/gui/WidgetFactory.h"

using namespace qv::gui;
using namespace qv::gui::test;
using qv::graphics::Color;
using qv::misc::Vector;

namespace {

// Checks how a list places its lines, when it shows its scroll widget, how it colours lines and
// what it reports to its parent. The fixture loads a list with its templates, adds it to a root
// that records the actions it receives, and sizes it to 100 x 100, so most checks compare numbers
// or action names after a step. The font is found by id through a global pointer, which has to be
// set before the load and is cleared again afterwards. The load test for justification words works
// outside the fixture and sets the same pointer itself.
const qv::graphics::CFont* g_ListFont = nullptr;
// The text calls are plain function pointers and cannot carry a fixture along, so the font of the
// running test is read from the global at each lookup.
const qv::graphics::CFont* FindListFont(const char* id)
{
    return std::strcmp(id, "list_font") == 0 ? g_ListFont : nullptr;
}

// The expected colours repeat those of the template below, with the four numbers in the same
// order. White is what "-1" for the normal text colour comes to.
const Color kNormal(255, 255, 255, 255), kSelected(255, 0, 255, 0), kOver(255, 255, 0, 0), kSelection(255, 0, 0, 255);

class ListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ControlTextures();
        g_ListFont = &font.Font;
        SetLabelTextCalls(LabelTextCalls{&FindListFont, nullptr, nullptr, nullptr});
        RegisterStandardWidgets();
        auto doc = ParseXml(R"(<doc><list_widget id="l" list_template="t" list_height="3" selected="-1"/>
            <templates><list_template id="t" font="list_font" scroll_template="s" color_text_normal="-1"
                color_text_selected="#255 0 255 0" color_text_over="#255 255 0 0" color_selection="#255 0 0 255">
                <insets top="5" bottom="5"/><label_insets top="2" bottom="2"/></list_template>
              <scroll_template id="s" vertical="true" thumb_image="sthumb" top_image="arrow"
                bottom_image="arrow" back_image="trough"/></templates></doc>)");
        list.reset(new CListWidget());
        root.reset(new CFocusRoot());
        list->Load(doc->GetFirstChild().GetChild("list_widget"), doc->GetFirstChild().GetChild("templates"));
        root->AddWidget(list);
        list->SetSize(100, 100);
        // Drops what was reported while the list was added and sized, so that a test starts with
        // an empty record.
        root->Actions.clear();
    }
    void TearDown() override
    {
        ResetLabelTextCalls();
        g_ListFont = nullptr;
    }
    void Fill(int n)
    {
        for (int i = 0; i < n; ++i)
            list->AddLine(L"line " + std::to_wstring(i));
    }

    CTestFont font{20};
    boost::intrusive_ptr<CFocusRoot> root;
    boost::intrusive_ptr<CListWidget> list;
};

TEST_F(ListTest, LineGeometry)
{
    // A line is the font's 20 plus the label insets of 2 + 2.
    EXPECT_FLOAT_EQ(list->GetLineHeight(), 24);
    // Three lines of 24 plus the list's own insets of 5 + 5.
    EXPECT_FLOAT_EQ(list->CalcHeightToFitLines(3), 82);
    Fill(3);
    // The top inset of 5 plus two lines of 24.
    EXPECT_FLOAT_EQ(list->GetLines()[2]->GetOffset().Y, 53);
    EXPECT_FLOAT_EQ(list->GetLines()[2]->GetSize().Y, 24);
    EXPECT_FLOAT_EQ(list->GetLines()[2]->GetInsets().Top, 2);
    // Preferred height: list height 3 x 24 + insets.
    EXPECT_FLOAT_EQ(list->GetPreferredSize().Y, 82);
}

TEST_F(ListTest, ScrollWidgetShowsWhenTheLinesDoNotFit)
{
    CScrollWidget* s = list->GetScrollWidget();
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(list->GetScrollWidth(), 8);
    Fill(3); // 90 / 24 = 3.75 visible
    // Three lines fit into 3.75, so the scroll widget stays hidden and the background has the full
    // width. The fourth line brings it up, and its 8 are taken off the background, leaving 92.
    EXPECT_TRUE(s->GetFlags() & CBaseWidget::FlagHidden);
    EXPECT_FLOAT_EQ(list->GetBackground()->GetSize().X, 100);
    list->AddLine(L"four");
    EXPECT_FALSE(s->GetFlags() & (CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled));
    // The scroll widget counts in lines: the maximum is the number of lines, and the page is the
    // whole lines that fit, 3 out of 3.75.
    EXPECT_FLOAT_EQ(s->GetMaxValue(), 4);
    EXPECT_FLOAT_EQ(s->GetPageSize(), 3);
    EXPECT_FLOAT_EQ(list->GetBackground()->GetSize().X, 92);
    list->AddLine(L"five");
    s->SetValue(1.5f); // reported "value_changed": lines move up 1.5 lines
    // The value is turned into a distance by the line height: 1.5 x 24 = 36.
    EXPECT_FLOAT_EQ(list->GetScrollOffset(), 36);
    EXPECT_FLOAT_EQ(list->GetLines()[0]->GetOffset().Y, 5 - 36);
    EXPECT_EQ(root->Count("value_changed"), 1u); // the parent sees the scroll report too
    // The wheel goes to the scroll widget.
    EXPECT_TRUE(list->OnMouseWheel(Vector<int>(10, 10), 1, 0, false));
    // One wheel step moves by one line, from 1.5 to 0.5. The scroll position counts whole lines
    // only, so it is 0.
    EXPECT_FLOAT_EQ(s->GetValue(), 0.5f);
    EXPECT_EQ(list->GetScrollPosition(), 0);
    // Clearing resets the scroll.
    list->ClearLines();
    EXPECT_FLOAT_EQ(list->GetScrollOffset(), 0);
    EXPECT_TRUE(s->GetFlags() & CBaseWidget::FlagHidden);
}

TEST_F(ListTest, SelectingAndRemovingReport)
{
    Fill(5);
    root->Actions.clear();
    // There are five lines, so index 7 is out of range; the call changes nothing and reports
    // nothing.
    list->SelectLine(7, true);
    EXPECT_TRUE(root->Actions.empty());
    list->SelectLine(3, true);
    EXPECT_EQ(root->Names(), std::vector<std::string>{"line_selected"});
    EXPECT_EQ(root->Actions[0].second, list.get());
    root->Actions.clear();
    list->RemoveLine(1);
    // Removing a line above the selected one moves the index from 3 to 2, so the same text stays
    // selected, and the new index is reported.
    EXPECT_EQ(list->GetSelectedLine(), 2);
    EXPECT_EQ(root->Count("line_selected"), 1u);
    list->RemoveLine(2); // the selected one
    EXPECT_EQ(list->GetSelectedLine(), -1);
    EXPECT_EQ(root->Count("line_selected"), 2u);
    list->SelectLine(2, false);
    list->RemoveLine(9);
    list->RemoveLine(0);
    list->RemoveLine(0);
    EXPECT_EQ(list->GetSelectedLine(), 0);
    // 4294967295, the largest 32-bit value, is the answer for a text that is not in the list.
    EXPECT_EQ(list->FindLine(L"absent"), 4294967295ul);
    EXPECT_EQ(list->FindLine(L"line 4"), 0ul);
    list->SelectLine(-1, true);
    EXPECT_EQ(list->GetSelectedLine(), -1);
}

TEST_F(ListTest, SelectionSurvivesClearLinesWithoutPointingIntoNothing)
{
    Fill(4);
    list->SelectLine(2, false);
    list->ClearLines();
    // The index outlives the lines it referred to. Until there are lines again, GetLine(2) has to
    // answer an empty text.
    EXPECT_EQ(list->GetSelectedLine(), 2);
    EXPECT_EQ(list->EnumLines(), 0ul);
    EXPECT_EQ(list->GetLine(2), L"");
    // With three new lines index 2 is valid again, so the new third line gets the selection
    // colour.
    Fill(3);
    list->UpdateLineColors();
    EXPECT_EQ(list->GetLines()[2]->GetColor(), kSelected);
    EXPECT_EQ(list->GetLines()[1]->GetColor(), kNormal);
}

TEST_F(ListTest, PointerHighlightsAndClicksSelect)
{
    Fill(5);
    list->SelectLine(1, false);
    // Line 1 spans y 29..53; the hit test takes the top inset off the point.
    EXPECT_TRUE(list->OnMouseMove(Vector<int>(20, 40), 0, false));
    EXPECT_EQ(list->GetOverLine(), 1);
    EXPECT_EQ(list->GetLines()[1]->GetColor(), kOver); // over wins over selected
    // A point outside the list ends the highlight, and the line goes back to its selection colour.
    list->OnMouseMove(Vector<int>(500, 500), 0, true);
    EXPECT_EQ(list->GetOverLine(), -1);
    EXPECT_EQ(list->GetLines()[1]->GetColor(), kSelected);

    root->Actions.clear();
    EXPECT_TRUE(list->OnMouseDown(Vector<int>(20, 64), CBaseWidget::RightButton, 0, false));
    EXPECT_EQ(list->GetSelectedLine(), 2);
    EXPECT_EQ(root->Names(), std::vector<std::string>{"line_selected"});
    // The scroll column is shown with five lines: its trough takes a click there (a page down)...
    root->Actions.clear();
    EXPECT_TRUE(list->OnMouseDown(Vector<int>(95, 64), CBaseWidget::LeftButton, 0, false));
    EXPECT_EQ(list->GetSelectedLine(), 2);
    // A page is three lines, but the value stops at 2, where the last three of the five lines are
    // shown.
    EXPECT_FLOAT_EQ(list->GetScrollWidget()->GetValue(), 2);
    EXPECT_EQ(root->Count("line_selected"), 0u);
    // ...and a point right of the lines that no child takes selects nothing and is not handled.
    EXPECT_FALSE(list->OnMouseDown(Vector<int>(105, 64), CBaseWidget::LeftButton, 0, false));
    EXPECT_EQ(list->GetSelectedLine(), 2);
}

TEST(ListLoad, JustificationWordsAndStrings)
{
    CTestFont font;
    g_ListFont = &font.Font;
    SetLabelTextCalls(LabelTextCalls{&FindListFont, nullptr, nullptr, nullptr});
    // "bottom" alone leaves the list centred horizontally, unlike a label, where the missing axis
    // gets no flag at all.
    struct Case
    {
        const char* text;
        JustificationH h;
        JustificationV v;
    } cases[] = {{"left top", JustifyLeft, JustifyTop},
                 {"center", JustifyCenterH, JustifyCenterV},
                 {"bottom", JustifyCenterH, JustifyBottom}};
    for (const Case& c : cases)
    {
        auto root = BuildRoot(std::string(R"(<w><list_widget id="l" list_template="t">
              <strings><string text="one"/><string text="two"/></strings></list_widget></w>
            <templates><list_template id="t" font="list_font" justification=")") +
                              c.text + R"("/></templates>)");
        CListWidget* l = Find<CListWidget>(*root, "l");
        ASSERT_TRUE(l);
        EXPECT_EQ(l->GetJustificationH(), c.h) << c.text;
        EXPECT_EQ(l->GetJustificationV(), c.v) << c.text;
        EXPECT_EQ(l->EnumLines(), 2ul);
        EXPECT_EQ(l->GetLine(1), L"two");
        // Without a "selected" attribute the first line is selected, and without "list_height" the
        // height is 5 lines.
        EXPECT_EQ(l->GetSelectedLine(), 0);
        EXPECT_EQ(l->GetListHeight(), 5);
    }
    ResetLabelTextCalls();
    g_ListFont = nullptr;
}

TEST(ListLoad, WithoutAFontNothingIsAdded)
{
    CListWidget l;
    // Without a font there is no line height, so the line is dropped and the height for three
    // lines is 0.
    l.AddLine(L"x");
    EXPECT_EQ(l.EnumLines(), 0ul);
    EXPECT_FLOAT_EQ(l.CalcHeightToFitLines(3), 0);
    // Zero is not taken as a height; the list answers 5, the same as one loaded without the
    // attribute.
    l.SetListHeight(0);
    EXPECT_EQ(l.GetListHeight(), 5);
}

} // namespace
