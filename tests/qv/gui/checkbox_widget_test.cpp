// Check box (toggle, sounds, hover reports, check fade, unspecified state)
// and radio group (columns, ring index, clicks).
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "qv/gui/CheckBoxWidget.h"
#include "qv/gui/RadioGroupWidget.h"

using namespace qv::gui;
using namespace qv::gui::test;
using qv::misc::Vector;

namespace {

// Builds check boxes and radio groups from short XML strings, drives them with synthetic pointer
// events and reads back state, layout, sounds and reported actions. The helpers join a widget
// element to these shared templates, and BuildRoot returns the root that owns the tree and records
// reports in its Actions. Template t has the three sound names and no fade; template fade has a
// 100 check time and puts its text on the left. The radio tests use t as well, so a change to it
// moves their expected sizes too.
const char kCheckboxTemplates[] = R"(<templates>
    <checkbox_template id="t" box_image="box" check_image="check" gray_box_image="graybox"
        gray_check_image="graycheck" sound_on_check="snd" sound_on_check_true="on" sound_on_check_false="off"/>
    <checkbox_template id="fade" box_image="box" check_image="check" gray_box_image="graybox"
        gray_check_image="graycheck" check_time="100" indent="3" text_loc="left"/>
</templates>)";

// The attributes go into the element unchanged, so they must be well-formed XML. ControlTextures()
// runs first because the templates name its pictures.
boost::intrusive_ptr<CTestRoot> CheckboxRoot(const std::string& attrs)
{
    ControlTextures();
    return BuildRoot("<w><checkbox_widget id=\"c\" abs_pos=\"true\" " + attrs + "/></w>" + kCheckboxTemplates);
}

// Reads the widget's own hidden flag and not its alpha, so a picture that is fully transparent
// still counts as shown.
bool Shown(const CWidget* w)
{
    return !(w->GetFlags() & CBaseWidget::FlagHidden);
}

} // namespace

TEST(CheckboxWidget, ClickTogglesPlaysSoundsAndReports)
{
    CSoundRecorder sounds;
    auto root = CheckboxRoot("checkbox_template=\"t\"");
    CCheckboxWidget* c = Find<CCheckboxWidget>(*root, "c");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetSize(), Vector<float>(8, 8)); // no font: an empty label
    EXPECT_FALSE(c->IsChecked());
    EXPECT_FALSE(Shown(c->GetCheckImage()));
    EXPECT_EQ(c->GetCheckImage()->GetOffset(), Vector<float>(2, 2));

    Down(*root, 3, 3);
    EXPECT_TRUE(c->IsChecked());
    EXPECT_TRUE(Shown(c->GetCheckImage()));
    Down(*root, 3, 3);
    EXPECT_FALSE(c->IsChecked());
    // A toggle plays the general sound first and then the one for the new state, so two clicks
    // give four names in this order.
    EXPECT_EQ(sounds.Played, (std::vector<std::string>{"snd", "on", "snd", "off"}));
    EXPECT_EQ(ActionNames(*root), (std::vector<std::string>{"check_changed", "check_changed"}));
    // The last argument marks the broadcast pass, which the box does not take even though the
    // point lies inside it.
    EXPECT_FALSE(c->OnMouseDown(Vector<int>(3, 3), CBaseWidget::LeftButton, 0, true));
}

TEST(CheckboxWidget, HoverIsReportedOnceEachWay)
{
    auto root = CheckboxRoot("checkbox_template=\"t\"");
    // Two moves land inside the 8 x 8 box and two outside it. Just the first of each pair crosses
    // the edge, so four moves give two reports.
    Move(*root, 3, 3);
    Move(*root, 4, 4);
    Move(*root, 30, 30);
    Move(*root, 31, 30);
    EXPECT_EQ(ActionNames(*root), (std::vector<std::string>{"overed", "lost_over"}));
}

TEST(CheckboxWidget, CheckFadeAndUnspecifiedState)
{
    auto root = CheckboxRoot("checkbox_template=\"fade\" checked=\"true\"");
    CCheckboxWidget* c = Find<CCheckboxWidget>(*root, "c");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetCheckTime(), 100);
    // A box loaded as checked starts with its fade timer already running.
    EXPECT_FALSE(c->GetCheckTimer()->IsPaused());
    EXPECT_EQ(c->GetCheckTimer()->GetSpeed(), 1000);
    // Text on the left: empty label, indent 3, then the box.
    EXPECT_EQ(c->GetBoxImage()->GetOffset(), Vector<float>(3, 0));
    EXPECT_EQ(c->GetSize(), Vector<float>(11, 8));

    // Half of the check time gives half of full alpha, cut to an integer: 255 * 50 / 100 = 127.5,
    // so 127.
    c->GetCheckTimer()->SetTime(50.0f);
    root->Update();
    EXPECT_EQ(c->GetCheckImage()->GetColor().Alpha, 127);
    // A time past the end is brought back to the check time by Update, and the alpha stays at 255
    // instead of overshooting.
    c->GetCheckTimer()->SetTime(400.0f);
    root->Update();
    EXPECT_FLOAT_EQ(c->GetCheckTimer()->GetTime(), 100.0f);
    EXPECT_EQ(c->GetCheckImage()->GetColor().Alpha, 255);

    // The third state is 2, beside checked and unchecked. It swaps the normal box for the gray
    // one, and the next Update takes the mark's alpha to 0.
    c->SetUnspecifiedState();
    EXPECT_EQ(c->GetCheckState(), 2);
    EXPECT_TRUE(Shown(c->GetGrayBoxImage()));
    EXPECT_FALSE(Shown(c->GetBoxImage()));
    root->Update();
    EXPECT_EQ(c->GetCheckImage()->GetColor().Alpha, 0);
    root->Actions.clear();
    // With the text on the left the box spans x 3 to 11, so this press at 6 lands on it.
    Down(*root, 6, 3);
    EXPECT_TRUE(c->IsChecked());
    root->Update();
    EXPECT_EQ(c->GetCheckImage()->GetColor().Alpha, 255); // at once, from the unspecified state
    EXPECT_FALSE(Shown(c->GetGrayBoxImage()));
}

TEST(CheckboxWidget, ConstructedWithoutCheckTimeShowsNoMark)
{
    ControlTextures();
    using qv::graphics::CImage;
    CCheckboxWidget c(CImage(qv::StringA88("box")), CImage(qv::StringA88("check")), nullptr, L"", "c", 0, 0);
    // Checking removes the hidden flag, yet the alpha stays 0. The flag alone therefore does not
    // tell whether the mark can be seen.
    c.Check(true, false);
    EXPECT_TRUE(Shown(c.GetCheckImage()));
    EXPECT_EQ(c.GetCheckImage()->GetColor().Alpha, 0);
    EXPECT_EQ(c.GetPreferredSize(), Vector<float>(8, 8));
}

namespace {

// Makes a group whose items are captioned c0, c1 and so on. The returned root owns the group, so a
// test must hold it while using the pointer that Find gives.
boost::intrusive_ptr<CTestRoot> Radio(int items, int columns)
{
    ControlTextures();
    std::string xml = "<w><radio_group_widget id=\"r\" abs_pos=\"true\" checkbox_template=\"t\" columns_count=\"" +
                      std::to_string(columns) + "\"><buttons>";
    for (int i = 0; i < items; ++i)
        xml += "<b caption=\"c" + std::to_string(i) + "\"/>";
    return BuildRoot(xml + "</buttons></radio_group_widget></w>" + kCheckboxTemplates);
}

} // namespace

TEST(RadioGroupWidget, ColumnsOfCeilItems)
{
    auto root = Radio(5, 2);
    CRadioButtonGroupWidget* r = Find<CRadioButtonGroupWidget>(*root, "r");
    ASSERT_TRUE(r);
    const auto& items = r->GetCheckboxes();
    ASSERT_EQ(items.size(), 5u);
    // Five items in two columns make ceil(5 / 2) = 3 rows. Items 0 to 2 fill the first column and
    // items 3 and 4 start the second at x 18, so the whole is 18 + 8 = 26 wide and 3 * 8 = 24
    // high.
    const Vector<float> expected[] = {{0, 0}, {0, 8}, {0, 16}, {18, 0}, {18, 8}};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(items[i]->GetOffset(), expected[i]) << i;
    EXPECT_EQ(r->GetSize(), Vector<float>(26, 24));
    EXPECT_EQ(r->GetPreferredSize(), Vector<float>(26, 24));
    EXPECT_EQ(items[0]->GetCheckTime(), 5);
    EXPECT_EQ(r->GetChecked(), -1);
}

// The index runs round a ring of item count + 1 places, where -1 means no choice. With 3 items the
// result is (index + 1) mod 4 - 1: 3 gives -1, 4 gives 0 and -2 gives 2.
TEST(RadioGroupWidget, RingIndex)
{
    auto root = Radio(3, 1);
    CRadioButtonGroupWidget* r = Find<CRadioButtonGroupWidget>(*root, "r");
    ASSERT_TRUE(r);
    root->Actions.clear();
    r->Check(1);
    EXPECT_EQ(r->GetChecked(), 1);
    r->Check(3);
    EXPECT_EQ(r->GetChecked(), -1);
    r->Check(-1);
    EXPECT_EQ(r->GetChecked(), -1);
    r->Check(4);
    EXPECT_EQ(r->GetChecked(), 0);
    r->Check(-2);
    EXPECT_EQ(r->GetChecked(), 2);
    // Only the picks report; the items' own reports stop at the group.
    EXPECT_EQ(ActionNames(*root), (std::vector<std::string>(3, "change_checked")));
}

TEST(RadioGroupWidget, ClicksSelectAndACheckedItemIgnoresThem)
{
    auto root = Radio(3, 1);
    CRadioButtonGroupWidget* r = Find<CRadioButtonGroupWidget>(*root, "r");
    root->Actions.clear();
    // Items are 8 high in one column, so y 11 falls in item 1 and, further down, y 19 in item 2.
    Down(*root, 3, 11);
    EXPECT_EQ(r->GetChecked(), 1);
    // A press on the item already chosen is not taken, so a click cannot clear the choice, and it
    // adds no report to the two counted below.
    EXPECT_FALSE(r->OnMouseDown(Vector<int>(3, 11), CBaseWidget::LeftButton, 0, false));
    Down(*root, 3, 19);
    EXPECT_EQ(r->GetChecked(), 2);
    EXPECT_EQ(ActionNames(*root), (std::vector<std::string>(2, "change_checked")));
}

TEST(RadioGroupWidget, WithoutButtonsIsEmpty)
{
    auto root = BuildRoot(R"(<w><radio_group_widget id="r"/></w>)");
    CRadioButtonGroupWidget* r = Find<CRadioButtonGroupWidget>(*root, "r");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetSize(), Vector<float>(0, 0));
    EXPECT_EQ(r->GetChecked(), -1);
    // With no items the ring has the single place -1, so index 0 wraps back to it.
    r->Check(0);
    EXPECT_EQ(r->GetChecked(), -1);
    EXPECT_EQ(r->GetColumnsCount(), 1u);
}
