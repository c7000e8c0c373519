// Context menu: size from its item buttons, placement flipping at the edges of
// the drawing area, choosing an item, closing by an outside left click.
#include <gtest/gtest.h>

#include <memory>

#include "ControlTestSupport.h"
#include "GuiTestSupport.h"
#include "qv/gui/ContextMenu.h"

using namespace qv::gui;
using namespace qv::gui::test;

namespace {

// Tests a pop-up menu that turns a list of text and value pairs into a column of buttons. The
// fixture parses a one-button template, creates a recording root and a menu, fills the menu with
// three items and adds it to the root. Tests then check layout and placement directly, or send
// clicks through the root and call Update, which is where a closed menu leaves the tree. The
// fixture keeps its own reference, so the menu's selection can still be read after the root has
// dropped it.
class ContextMenuTest : public ::testing::Test
{
protected:
    // The comma operator makes ControlTextures() run before the document is parsed, and so before
    // the menu is created from its template.
    ContextMenuTest()
        // Item buttons 120 x 20: a quarter of the 480 x 20 strip.
        : m_Doc((ControlTextures(), ParseXml(R"(<doc><templates><button_template id="item" image="item"/></templates></doc>)"))),
          m_Root(new CTestRoot()),
          m_Menu(new CContextMenu("item", &m_Doc->GetFirstChild().GetChild("templates"), "menu", 0))
    {
        m_Menu->SetItems({{L"Open", 1}, {L"Save", 2}, {L"Quit", 3}});
        m_Root->AddWidget(m_Menu);
    }

    // Members are initialised in this order, and the menu's initialiser reads the document, so
    // m_Doc must stay ahead of m_Menu.
    std::unique_ptr<qv::core::CSettings> m_Doc;
    boost::intrusive_ptr<CTestRoot> m_Root;
    boost::intrusive_ptr<CContextMenu> m_Menu;
};

// Sends the press and then the release, both in a direct pass and in a broadcast pass. The
// broadcast pass is how a widget that does not lie under the pointer can learn of the click.
void Click(CBaseWidget& w, int x, int y, CBaseWidget::MouseButtons b)
{
    w.OnMouseDown(qv::misc::Vector<int>(x, y), b, 0, false);
    w.OnMouseDown(qv::misc::Vector<int>(x, y), b, 0, true);
    w.OnMouseUp(qv::misc::Vector<int>(x, y), b, 0, false);
    w.OnMouseUp(qv::misc::Vector<int>(x, y), b, 0, true);
}

} // namespace

TEST_F(ContextMenuTest, ButtonsAreStackedAndAsWideAsTheWidest)
{
    const auto& buttons = m_Menu->GetButtons();
    ASSERT_EQ(3u, buttons.size());
    // Three buttons of 120 x 20 on top of each other: 120 wide and 3 * 20 = 60 high.
    EXPECT_EQ(qv::misc::Vector<float>(120.0f, 60.0f), m_Menu->GetSize());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(120.0f, buttons[i]->GetSize().X);
        EXPECT_EQ(20.0f * i, buttons[i]->GetOffset().Y);
        // Anchoring to both sides makes a button follow the menu's width, while its height stays
        // its own.
        EXPECT_EQ(CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop, buttons[i]->GetAnchors());
    }

    // Buttons of 80 x 20, 120 x 20 and 100 x 24: (widest, sum of heights).
    const float sizes[3][2] = {{80, 20}, {120, 20}, {100, 24}};
    for (int i = 0; i < 3; ++i)
        buttons[i]->SetSize(sizes[i][0], sizes[i][1]);
    EXPECT_EQ(qv::misc::Vector<float>(120.0f, 64.0f), m_Menu->GetPreferredSize());
    // The menu is never smaller than its buttons.
    m_Menu->SetSize(10.0f, 10.0f);
    EXPECT_EQ(qv::misc::Vector<float>(120.0f, 64.0f), m_Menu->GetSize());
    // Width and height are limited separately: 200 exceeds the needed 120 and is kept, while 10 is
    // raised to 64.
    m_Menu->SetSize(200.0f, 10.0f);
    EXPECT_EQ(qv::misc::Vector<float>(200.0f, 64.0f), m_Menu->GetSize());
}

TEST_F(ContextMenuTest, PlacementFlipsWhereTheAreaEnds)
{
    // The needed height is 60, so 64 is accepted as it is and gives the cases below their numbers.
    m_Menu->SetSize(120.0f, 64.0f);
    ASSERT_EQ(qv::misc::Vector<float>(120.0f, 64.0f), m_Menu->GetSize());
    struct Case
    {
        int X, Y;
        float ExpectX, ExpectY;
    };
    // The area is 1024 x 768. A menu that would cross an edge moves to the other side of the
    // point, on that axis alone: 1000 + 120 passes 1024, so x becomes 1000 - 120 = 880. Ending
    // exactly on the edge, as 904 + 120 = 1024 does, still fits.
    const Case cases[] = {
        {1000, 720, 880, 656}, // both edges crossed
        {100, 100, 100, 100},  // room everywhere
        {904, 704, 904, 704},  // exactly fits
        {905, 100, 785, 100},  // one unit too far right
        {100, 705, 100, 641},  // one unit too low
    };
    for (const Case& c : cases)
    {
        m_Menu->PlaceAtPoint(qv::misc::Vector<int>(c.X, c.Y), 1024.0f, 768.0f);
        EXPECT_EQ(qv::misc::Vector<float>(c.ExpectX, c.ExpectY), m_Menu->GetOffset()) << c.X << "," << c.Y;
    }
}

TEST_F(ContextMenuTest, PressingAnItemReportsItOnceAndClosesTheMenu)
{
    ASSERT_EQ(qv::misc::Vector<float>(120.0f, 60.0f), m_Menu->GetSize());
    m_Menu->SetOffset(200.0f, 100.0f);
    EXPECT_EQ(nullptr, m_Menu->GetSelectedItem());
    // The point is (30, 25) inside the menu, and 25 / 20 gives button 1, the one labelled Save.
    Click(*m_Root, 230, 125, CBaseWidget::LeftButton); // the second item
    ASSERT_TRUE(m_Menu->GetSelectedItem());
    EXPECT_EQ(std::wstring(L"Save"), m_Menu->GetSelectedItem()->Text);
    EXPECT_EQ(2u, m_Menu->GetSelectedItem()->Value);
    // The click went through both passes, yet the choice is reported once, with the menu and not
    // the button as sender.
    ASSERT_EQ(1u, m_Root->Actions.size());
    EXPECT_EQ("menu_item_selected", m_Root->Actions[0].first);
    EXPECT_EQ(m_Menu.get(), m_Root->Actions[0].second);
    // Choosing marks the menu for removal; the root takes it out in Update.
    m_Root->Update();
    EXPECT_TRUE(m_Root->GetWidgets().empty());
}

TEST_F(ContextMenuTest, OnlyALeftClickOutsideClosesItWithoutAReport)
{
    // A right click at the same far point leaves the menu open, so the button decides here and not
    // the place.
    Click(*m_Root, 500, 500, CBaseWidget::RightButton);
    m_Root->Update();
    EXPECT_EQ(1u, m_Root->GetWidgets().size());
    Click(*m_Root, 500, 500, CBaseWidget::LeftButton);
    m_Root->Update();
    EXPECT_TRUE(m_Root->GetWidgets().empty());
    EXPECT_TRUE(m_Root->Actions.empty());
    EXPECT_EQ(nullptr, m_Menu->GetSelectedItem());
}

TEST_F(ContextMenuTest, NewItemsReplaceTheButtonsAndClearTheSelection)
{
    // A copy of the list keeps references to the old buttons, so they can still be examined after
    // SetItems replaces them.
    const auto old = m_Menu->GetButtons();
    m_Menu->OnChildAction("pressed", old[0].get());
    ASSERT_TRUE(m_Menu->GetSelectedItem());
    // The press marked the menu dead. Taking the flag back lets the same menu be filled again and
    // updated.
    m_Menu->RemFlags(CBaseWidget::FlagDead);
    m_Menu->SetItems({{L"Only", 9}});
    EXPECT_EQ(nullptr, m_Menu->GetSelectedItem());
    // The old buttons are gone from the child list once Update has run, so the children are
    // counted after it.
    m_Menu->Update();
    ASSERT_EQ(1u, m_Menu->GetWidgets().size());
    EXPECT_EQ(m_Menu->GetButtons()[0].get(), m_Menu->GetWidgets().front().get());
    for (const auto& b : old)
        EXPECT_EQ(nullptr, b->GetParentWidget());
    // Actions other than a press stay inside the menu; a stale button's press is ignored.
    m_Root->Actions.clear();
    m_Menu->OnChildAction("overed", m_Menu->GetButtons()[0].get());
    m_Menu->OnChildAction("pressed", old[1].get());
    EXPECT_TRUE(m_Root->Actions.empty());
    EXPECT_EQ(nullptr, m_Menu->GetSelectedItem());
}
