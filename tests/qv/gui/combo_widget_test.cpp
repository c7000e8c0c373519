// The combo box: loading, the open and close paths and the reports each sends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ControlTestSupport.h"
#include "EditTestSupport.h"
#include "GuiTestSupport.h"
#include "qv/gui/ComboBoxWidget.h"
#include "qv/gui/LabelText.h"
#include "qv/gui/WidgetFactory.h"

using namespace qv::gui;
using namespace qv::gui::test;
using qv::misc::Vector;

namespace {

// Tests a combo box made of a label, a button and a drop-down list, loaded from XML with a test
// font. SetUp installs a font lookup, attaches the combo to a recording root, loads it and drops
// the reports made so far. The tests then press points on the combo itself or call its methods,
// and compare the open state, the height, the label text and the reports that reached the root.
// This pointer carries the fixture's font to the lookup function, so it must be set before loading
// and cleared afterwards.
const qv::graphics::CFont* g_ComboFont = nullptr;
// The lookup is handed over as a plain function pointer and cannot capture the fixture, so it
// reads the font from the file-level pointer. An id other than combo_font gives null.
const qv::graphics::CFont* FindComboFont(const char* id)
{
    return std::strcmp(id, "combo_font") == 0 ? g_ComboFont : nullptr;
}

class ComboTest : public ::testing::Test
{
protected:
    // The order matters: the textures and the font lookup must be in place before Load resolves
    // the names in the templates. The combo joins the root before loading, so reports sent
    // meanwhile can land in Actions, which is emptied last.
    void SetUp() override
    {
        ControlTextures();
        g_ComboFont = &font.Font;
        SetLabelTextCalls(LabelTextCalls{&FindComboFont, nullptr, nullptr, nullptr});
        RegisterStandardWidgets();
        auto doc = ParseXml(R"(<doc><combobox_widget id="c" combobox_template="ct" list_height="3">
                <strings><string text="zero"/><string text="one"/><string text="two"/></strings></combobox_widget>
            <templates>
              <combobox_template id="ct" button_template="b" label_template="lt" list_template="lt2"/>
              <button_template id="b" image="button20x24"/>
              <label_template id="lt" font="combo_font"/>
              <list_template id="lt2" font="combo_font" color_text_normal="#255 10 20 30"/>
            </templates></doc>)");
        root.reset(new CFocusRoot());
        combo.reset(new CComboBoxWidget());
        root->AddWidget(combo);
        combo->Load(doc->GetFirstChild().GetChild("combobox_widget"), doc->GetFirstChild().GetChild("templates"));
        root->Actions.clear();
    }
    // The lookup is global and would otherwise outlast the fixture's font, so it is reset before
    // the pointer is cleared.
    void TearDown() override
    {
        ResetLabelTextCalls();
        g_ComboFont = nullptr;
    }
    // Coordinates are relative to the combo, since the call goes straight to it and not through
    // the root. The result tells whether the combo took the press.
    bool Press(int x, int y, bool broadcast = false)
    {
        return combo->OnMouseDown(Vector<int>(x, y), CBaseWidget::LeftButton, 0, broadcast);
    }

    // Declared before the widgets, so it is destroyed after them.
    CTestFont font{20};
    boost::intrusive_ptr<CFocusRoot> root;
    boost::intrusive_ptr<CComboBoxWidget> combo;
};

TEST_F(ComboTest, LoadsClosedShowingTheFirstLine)
{
    EXPECT_FALSE(combo->IsListOpen());
    EXPECT_EQ(combo->EnumLines(), 3ul);
    EXPECT_EQ(combo->GetSelectedLine(), 0);
    EXPECT_EQ(combo->GetLabel()->GetText(), L"zero");
    // The label template gives no colour; the value comes from color_text_normal in the list
    // template, alpha first.
    EXPECT_EQ(combo->GetLabel()->GetColor(), qv::graphics::Color(255, 10, 20, 30));
    // Width: button 20 + the widest line (4 x 8); height: the button's.
    EXPECT_FLOAT_EQ(combo->GetSize().X, 52);
    EXPECT_FLOAT_EQ(combo->GetSize().Y, 24);
    // The button stands to the right of the text: 52 wide in all less its own 20 leaves 32.
    EXPECT_FLOAT_EQ(combo->GetButton()->GetOffset().X, 32);
    EXPECT_EQ(combo->GetList()->GetListHeight(), 3);
    // Three visible lines of 20 each.
    EXPECT_FLOAT_EQ(combo->GetList()->GetSize().Y, 60);
}

TEST_F(ComboTest, ChoosingALineReportsTwiceAndCloses)
{
    EXPECT_TRUE(Press(5, 5)); // on the label
    EXPECT_TRUE(combo->IsListOpen());
    // The open list hangs below the 24-high closed part and adds its whole height.
    EXPECT_FLOAT_EQ(combo->GetSize().Y, 24 + 60);
    EXPECT_EQ(root->Names(), std::vector<std::string>{"list_showed"});
    root->Actions.clear();

    EXPECT_TRUE(Press(10, 24 + 50)); // line 2 of the list
    // The list's own report passes up to the root first, and the combo then adds one under the
    // same name. A listener must look at the sender to tell them apart.
    ASSERT_EQ(root->Names(), (std::vector<std::string>{"line_selected", "line_selected"}));
    EXPECT_EQ(root->Actions[0].second, combo->GetList());
    EXPECT_EQ(root->Actions[1].second, combo.get());
    EXPECT_FALSE(combo->IsListOpen());
    EXPECT_FLOAT_EQ(combo->GetSize().Y, 24);
    EXPECT_EQ(combo->GetLabel()->GetText(), L"two");
}

TEST_F(ComboTest, LabelClicksToggleAndTheButtonOpensOnRelease)
{
    Press(5, 5);
    EXPECT_TRUE(combo->IsListOpen());
    Press(5, 5);
    EXPECT_FALSE(combo->IsListOpen());
    root->Actions.clear();

    // The button covers x 32 to 52. It takes the press, but the list waits for the release below.
    EXPECT_TRUE(Press(40, 5)); // the button takes the press
    EXPECT_FALSE(combo->IsListOpen());
    combo->OnMouseUp(Vector<int>(40, 5), CBaseWidget::LeftButton, 0, false);
    EXPECT_TRUE(combo->IsListOpen());
    EXPECT_EQ(root->Names(), (std::vector<std::string>{"pressed", "list_showed"}));
}

TEST_F(ComboTest, APressOutsideClosesSilently)
{
    combo->ShowList(true);
    root->Actions.clear();
    // An outside press arrives in the broadcast pass. The combo closes but returns false, so it
    // does not claim the press.
    EXPECT_FALSE(Press(500, 500, true));
    EXPECT_FALSE(combo->IsListOpen());
    EXPECT_FLOAT_EQ(combo->GetSize().Y, 24);
    EXPECT_TRUE(root->Actions.empty());
}

TEST_F(ComboTest, SelectWithoutNotifyAndClearLines)
{
    combo->ShowList(true);
    root->Actions.clear();
    combo->SelectLine(1, false);
    EXPECT_FALSE(combo->IsListOpen());
    EXPECT_EQ(combo->GetLabel()->GetText(), L"one");
    // Lines run from 0 to 2, so 9 is ignored and the earlier choice stays.
    combo->SelectLine(9, false);
    EXPECT_EQ(combo->GetSelectedLine(), 1);
    EXPECT_EQ(combo->GetLabel()->GetText(), L"one");
    EXPECT_TRUE(root->Actions.empty());

    // Clearing empties the label and sends one report, but the selected index keeps its old value
    // 1, so that index alone does not prove that a line exists.
    combo->ClearLines();
    EXPECT_EQ(combo->GetLabel()->GetText(), L"");
    EXPECT_EQ(combo->GetSelectedLine(), 1);
    EXPECT_EQ(root->Names(), std::vector<std::string>{"line_selected"});
}

TEST_F(ComboTest, RemovingTheSelectedLineReachesTheComboThroughTheList)
{
    combo->RemoveLine(0);
    EXPECT_EQ(combo->GetSelectedLine(), -1);
    EXPECT_EQ(root->Count("line_selected"), 2u);
    EXPECT_EQ(combo->GetLabel()->GetText(), L"");
}

} // namespace
