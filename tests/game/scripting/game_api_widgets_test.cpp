// The game's widgets as the main state's scripts build and drive them: the
// table and the slider loaded from templates and answering synthetic input
// through the real widget manager, with their actions reaching the window's
// Lua handler; the background widget's stop mark; the credits laid out from
// their mark-up and scrolling on a hand-moved clock.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>

#include "../GameTestEnv.h"
#include "../GuiTestApp.h"
#include "../SdlInput.h"
#include "../TestTextures.h"
#include "../TinyFont.h"
#include "../WidgetClock.h"
#include "GameApiFixture.h"
#include "LuaObjects.h"
#include "game/screens/CreditsWidget.h"
#include "game/screens/FixedSliderWidget.h"
#include "game/screens/FixedTableWidget.h"
#include "qv/core/Settings.h"
#include "qv/gui/LabelWidget.h"
#include "qv/gui/Window.h"

namespace {

using kd::CFixedTableWidget;

// The order of the elements matters, because Element(n) picks them by position: 1 is the table, 2
// the six-value slider, 3 the editable one, 4 the background. A new element put before these
// shifts the numbers the scripts use; the templates are found by name.
const char* const kDocument =
    "<?xml version=\"1.0\"?><doc>"
    "<fixed_table_widget fixed_table_template=\"plain\" cell_size_x=\"50\" cell_size_y=\"20\" "
    "size_in_imagebox_x=\"3\" size_in_imagebox_y=\"2\" visible_height=\"2\"/>"
    "<fixed_slider_widget fixed_slider_template=\"steps\" value=\"2\"/>"
    "<fixed_slider_widget fixed_slider_template=\"ten\" editable_flag=\"true\"/>"
    "<background_widget/>"
    "<templates>"
    "<fixed_table_template id=\"plain\" show_hint_delay=\"400\"/>"
    "<fixed_slider_template id=\"steps\" min_value=\"0\" max_value=\"5\" back_image=\"fx_still\" "
    "select_image=\"bg_rock\" blink_image=\"fx_anim\"/>"
    "<fixed_slider_template id=\"ten\" min_value=\"0\" max_value=\"10\" back_image=\"fx_still\" "
    "select_image=\"bg_rock\" blink_image=\"fx_anim\"/>"
    "</templates></doc>";

// Parsed on first use and kept in a static, so the references that Element and Templates hand to
// Lua stay valid from one test to the next.
qv::core::CSettings& Document()
{
    static qv::core::CSettings doc;
    // A document without a first child has not been loaded yet; later calls skip the parsing.
    if (!doc.GetFirstChildRef())
        doc.LoadXmlFromString(kDocument);
    return doc;
}
/// The n-th element of the document (from 1).
const qv::core::CSettingsGroup& Element(int n)
{
    const qv::core::CSettingsGroup* e = Document().GetFirstChild().GetFirstChildRef();
    // The count drops before the test, so Element(3) takes two steps from the first element. An n
    // of 0 or less gives the first element.
    while (e && --n > 0)
        e = e->GetNextSiblingRef();
    // Past the end the shared empty group is returned, so the caller still gets a valid reference.
    return e ? *e : qv::core::CSettingsGroup::Empty();
}
const qv::core::CSettingsGroup& Templates() { return Document().GetFirstChild().GetChild("templates"); }

// The window lives in a function static because the functions bound to Lua are plain ones and
// cannot reach the fixture. The fixture's constructor fills it and its destructor empties it.
boost::intrusive_ptr<qv::gui::CWindow>& TheWindowPtr()
{
    static boost::intrusive_ptr<qv::gui::CWindow> window;
    return window;
}
// Lends the window to the scripts; TheWindowPtr keeps the ownership.
qv::gui::CWindow* TheWindow() { return TheWindowPtr().get(); }

/// The main state, a full-screen window whose Lua handlers are the table
/// `dlg` (actions land in `actions`), and the document's elements for Load.
class WidgetsApi : public gametest::GameApiTest
{
protected:
    WidgetsApi()
    {
        kd::RegisterGameWidgets();
        TheWindowPtr() = new qv::gui::CWindow();
        TheWindow()->SetSize(1024, 768);
        TheWindow()->SetCanDrag(false);
        TheWindow()->SetLua(&Lua());
        // The handler table is given by name. The script at the end of this constructor creates
        // `dlg`, before a test adds its widgets.
        TheWindow()->SetLuaOverloadTable("dlg");
        Gui.Manager().SetMainWindow(TheWindowPtr());
        // `fixture.Element(n)` and `fixture.Templates()` supply the two arguments of a widget's
        // Load, and `fixture.Window()` the parent to add it to.
        Declare([](qv::lua::CLua& lua) {
            qvbind::i::Namespace* ns = qvbind::NewNamespace("fixture");
            qvbind::AddFunction(ns, qvbind::Function("Window", &TheWindow));
            qvbind::AddFunction(ns, qvbind::Function("Element", &Element));
            qvbind::AddFunction(ns, qvbind::Function("Templates", &Templates));
            lua.Insert(ns);
        });
        // A value_changed from a sender with "scroll" in its id is dropped, so scroll bars do not
        // disturb the checks. take() joins the recorded actions with spaces and empties the list,
        // so a check sees just what happened since the last take(). EXPECT is used because a
        // constructor cannot hold a fatal ASSERT.
        EXPECT_TRUE(Run(R"lua(
dlg = {}
actions = {}
function dlg.OnChildAction(w, action, sender)
  if action ~= "value_changed" or not sender.GetId().c_str():find("scroll") then
    actions[#actions + 1] = action
  end
end
function take()
  local got = table.concat(actions, " ")
  actions = {}
  return got
end
)lua"));
    }
    ~WidgetsApi() override
    {
        // The static pointer would otherwise keep the window, with its pointer to this fixture's
        // Lua state, alive after that state is gone.
        Gui.Manager().Clear();
        TheWindowPtr().reset();
    }

    gametest::GuiTestApp Gui;
    // Built from Gui's manager, so it must stay declared after Gui: members are initialised in the
    // order of declaration.
    gametest::SdlInput Input{Gui.Manager()};
};


TEST_F(WidgetsApi, TheTableLoadsGrowsAndReportsItsSelectionToTheScript)
{
    // Cells are addressed as row, column, but sizes and the selection come back as X for columns
    // and Y for rows: SetSelectedCell(1, 2) reads back as X 2, Y 1. SetVisibleSizeInCells(4, 3)
    // likewise means 4 rows of 20 and 3 columns of 50, hence 150 by 80, although the grid has 3
    // rows. The table is the global `t` so that the C++ checks below can fetch it.
    ASSERT_TRUE(Run(R"lua(
local T = kd.CFixedTableWidget
test.eq(T.FlagCellEnabled, 1) test.eq(T.FlagCellVisible, 2) test.eq(T.FlagCellShowHint, 4)
test.eq(T.ModeNoSelect, 1) test.eq(T.ModeClickSelect, 2) test.eq(T.ModeOverSelect, 3)
t = kd.CFixedTableWidget()
test.eq(t.GetSizeInCells().X, 0)
test.eq(t.GetSelectedCell().X, -1)
test.eq(t.GetSelectMode(), T.ModeClickSelect)
fixture.Window().AddWidget(t)
t.SetOffset(100, 100)
t.Load(fixture.Element(1), fixture.Templates())
take()
local s = t.GetSizeInCells() test.eq(s.X, 3) test.eq(s.Y, 2)
local c = t.GetCellSize() test.eq(c.X, 50) test.eq(c.Y, 20)
t.AddRow()
s = t.GetSizeInCells() test.eq(s.X, 3) test.eq(s.Y, 3)
assert(t.GetCell(2, 2) ~= nil)
test.eq(t.GetCell(3, 0), nil) test.eq(t.GetCell(0, 3), nil) test.eq(t.GetCell(-1, 0), nil)
-- the cell's container takes the script's widgets
t.GetCell(0, 0).AddWidget(qv.gui.CWidget("content", 0, 0))
take()
t.SetSelectedCell(1, 2, false)
local sel = t.GetSelectedCell() test.eq(sel.X, 2) test.eq(sel.Y, 1)
test.eq(take(), "cell_selected")
t.SetSelectedCell(1, 2, false)
test.eq(take(), "", "the same cell again: nothing")
t.SetSelectedCell(1, 2, true)
test.eq(take(), "cell_selected", "forced")
t.SetSelectedCell(5, 0, false)
sel = t.GetSelectedCell() test.eq(sel.X, -1) test.eq(sel.Y, -1)
test.eq(take(), "cell_selected", "outside clears and reports")
t.SetVisibleSizeInCells(4, 3)
local size = t.GetSize() test.eq(size.X, 150) test.eq(size.Y, 80)
t.SetSelectMode(7)
test.eq(t.GetSelectMode(), 7, "stored without a range check")
t.SetSelectMode(T.ModeClickSelect)
t.SetHintToCell(0, 1, "hint")
)lua"));
    CFixedTableWidget* table = gametest::ObjectIn<CFixedTableWidget>(L(), "t");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(1u, table->GetCell(0, 0)->GetWidgets().size());

    // Flags: each bit on its own; clearing two never sets one.
    struct Case
    {
        const char* name;
        const char* calls;
        // The whole flag word expected for row 0, column 1 after the calls, not just the bits they
        // touch.
        int flags;
    } cases[] = {
        {"a new cell is visible only", "", 2},
        {"enable twice", "t.SetFlagToCell(0, 1, 1, true) t.SetFlagToCell(0, 1, 1, true)", 3},
        {"clear enabled and visible of a visible cell", "t.SetFlagToCell(0, 1, 3, false)", 0},
        {"set two bits one of which is set", "t.SetFlagsToCell(0, 1, 3) t.SetFlagToCell(0, 1, 5, true)", 7},
        {"the whole word", "t.SetFlagsToCell(0, 1, 4)", 4},
        {"outside the grid: ignored", "t.SetFlagToCell(9, 9, 1, true) t.SetFlagsToCell(-1, 0, 1)", 4},
    };
    // The cases build on each other, so their order is part of the test. The word goes 2, then 2|1
    // = 3, then 0 once both bits are cleared, then 3|5 = 7, then 4 by plain assignment, and stays
    // 4 when the calls miss the grid. The first case also shows that the hint text set above does
    // not switch on the hint bit.
    for (const Case& c : cases)
    {
        ASSERT_TRUE(Run(c.calls)) << c.name;
        EXPECT_EQ(c.flags, table->GetFlagsOfCell(0, 1)) << c.name;
    }
}

TEST_F(WidgetsApi, ThePointerSelectsOnlyEnabledCellsByTheScriptsMode)
{
    ASSERT_TRUE(Run(R"lua(
t = kd.CFixedTableWidget()
fixture.Window().AddWidget(t)
t.SetOffset(100, 100)
t.Load(fixture.Element(1), fixture.Templates())
take()
)lua"));
    Gui.Manager().Update();
    // Cell (row 0, column 1) lies at x 150..200, y 100..120 on the screen.
    Input.Click(175, 110, SDL_BUTTON_LEFT);
    // The click is still reported, but the selection stays empty because the cell lacks the
    // enabled bit.
    EXPECT_TRUE(Run("test.eq(take(), 'mouse_click', 'a visible cell that is not enabled') "
                    "test.eq(t.GetSelectedCell().X, -1)"));
    ASSERT_TRUE(Run("t.SetFlagToCell(0, 1, kd.CFixedTableWidget.FlagCellEnabled, true)"));
    Input.Click(175, 110, SDL_BUTTON_LEFT);
    // The order is checked too: the selection is reported before the click, so a handler of
    // mouse_click already finds the new cell.
    EXPECT_TRUE(Run("test.eq(take(), 'cell_selected mouse_click') "
                    "local s = t.GetSelectedCell() test.eq(s.X, 1) test.eq(s.Y, 0)"));
    // Enabled but not visible: not drawn, still selected by the pointer.
    ASSERT_TRUE(Run("t.SetFlagsToCell(1, 2, kd.CFixedTableWidget.FlagCellEnabled)"));
    // Column (225 - 100) / 50 = 2 and row (130 - 100) / 20 = 1, the cell whose flags were just
    // replaced.
    Input.Click(225, 130, SDL_BUTTON_LEFT);
    EXPECT_TRUE(Run("test.eq(take(), 'cell_selected mouse_click') test.eq(t.GetSelectedCell().Y, 1)"));

    // Clearing the selection reports an action of its own; the closing take() throws it away
    // before the next click.
    ASSERT_TRUE(Run("t.SetSelectMode(kd.CFixedTableWidget.ModeNoSelect) t.SetSelectedCell(-1, -1, false) take()"));
    Input.Click(175, 110, SDL_BUTTON_LEFT);
    EXPECT_TRUE(Run("test.eq(take(), 'mouse_click') test.eq(t.GetSelectedCell().X, -1)"));
    // A double click selects the cell even in ModeNoSelect, where the single click just before
    // left the selection empty.
    Gui.Manager().OnDoubleClick(qv::misc::Vector<int>(175, 110), 0);
    EXPECT_TRUE(Run("test.eq(take(), 'cell_selected double_click') test.eq(t.GetSelectedCell().X, 1)"));
}

/// `slider(n)`: a slider of the test pictures in the window, loaded from the
/// document's n-th element.
class SliderApi : public WidgetsApi
{
protected:
    SliderApi()
    {
        // Load must follow AddWidget here, so that the value it reports reaches the window's
        // handler. The size is checked before the load, while it still comes from the 40 by 10
        // pictures.
        EXPECT_TRUE(Run(R"lua(
function slider(n)
  local img = qv.graphics.CImage
  local s = kd.CFixedSliderWidget(img("fx_still"), img("bg_rock"), img("fx_anim"), "slider", 0, 0)
  fixture.Window().AddWidget(s)
  local size = s.GetSize() test.eq(size.X, 40, "the track's size") test.eq(size.Y, 10)
  s.Load(fixture.Element(n), fixture.Templates())
  return s
end
)lua"));
    }

    // Initialised before the frames below, which refer to these textures by name. The result is
    // kept so that the tests can assert it, as a member initialiser cannot.
    const bool m_Declared = gametest::DeclareTestTextures();
    gametest::ScopedFrame m_Back{"fx_still", 40, 10};
    gametest::ScopedFrame m_Select{"bg_rock", 40, 10};
    gametest::ScopedFrame m_Blink{"fx_anim", 40, 10};
};

TEST_F(SliderApi, SetValueClampsAndReportsOnlyWhenAsked)
{
    ASSERT_TRUE(m_Declared);
    // Element 2 allows 0 to 5, so 7 becomes 5 and -1 becomes 0. The second argument decides
    // whether the change is reported: the clamped 7 stays silent, the clamped -1 does not.
    ASSERT_TRUE(Run(R"lua(
s = slider(2)
test.eq(take(), "value_changed", "the load reports its value")
test.eq(s.GetValue(), 2)
s.SetValue(7, false)
test.eq(s.GetValue(), 5) test.eq(take(), "")
s.SetValue(-1, true)
test.eq(s.GetValue(), 0) test.eq(take(), "value_changed")
)lua"));
    kd::CFixedSliderWidget* slider = gametest::ObjectIn<kd::CFixedSliderWidget>(L(), "s");
    ASSERT_NE(slider, nullptr);
    const int broadcasts = qv::gui::CWidget::BroadcastOnMouseMove | qv::gui::CWidget::BroadcastOnMouseUp;
    // Masked first, so both bits must be set while other broadcast bits may be present.
    EXPECT_EQ(broadcasts, slider->GetBroadcastMask() & broadcasts);
}

TEST_F(SliderApi, APressOnAnEditableSliderSetsTheStepUnderThePointer)
{
    ASSERT_TRUE(m_Declared);
    // Stretching the slider to 100 for the range 0 to 10 makes a step 10 wide, so the expected
    // values can be read off the x positions. The take() drops what the load reported.
    ASSERT_TRUE(Run(R"lua(
s = slider(3)
s.SetOffset(200, 300)
s.SetSize(100, 10)
take()
)lua"));
    Gui.Manager().Update();
    struct Case
    {
        int x;
        // Positions between two steps are not cut down: 35 gives 4 and 99 gives 10, where
        // truncation would give 3 and 9.
        int value;
    } cases[] = {{30, 3}, {35, 4}, {20, 2}, {99, 10}};
    for (const Case& c : cases)
    {
        Input.Click(200 + c.x, 305, SDL_BUTTON_LEFT);
        EXPECT_TRUE(Run("test.eq(s.GetValue(), " + std::to_string(c.value) + ") test.eq(take(), 'value_changed')"))
            << "x " << c.x;
    }
}

TEST_F(WidgetsApi, TheBackgroundWidgetStopsOncePerPlay)
{
    // Stop() answers true just when it ends a running play, so a second call gives false. Flags
    // are tested by arithmetic: the remainder by twice the flag drops the higher bits, and what is
    // left reaches the flag's value exactly when its bit is set. With a flag of 4, 13 % 8 = 5
    // passes and 9 % 8 = 1 does not.
    ASSERT_TRUE(Run(R"lua(
local b = kd.CBackgroundWidgetPtrT(kd.CBackgroundWidget())
fixture.Window().AddWidget(b)
test.eq(b.Stop(), false, "a new widget is stopped")
b.Play()
test.eq(b.Stop(), true)
test.eq(b.Stop(), false)
local hidden = qv.gui.CBaseWidget.FlagHidden
test.eq(b.GetFlags() % (2 * hidden) >= hidden, true, "hidden while stopped")
b.Play()
test.eq(b.GetFlags() % (2 * hidden) >= hidden, false)
b.Stop()
b.Load(fixture.Element(4), fixture.Templates())
test.eq(b.Stop(), true, "a template load clears the stop mark")
test.eq(b.GetBackgroundId().c_str(), "")
b.SetBackgroundId("no_such_background")
test.eq(b.GetBackgroundId().c_str(), "", "an unknown id keeps the old one")
b.Reset() b.Pause()
-- the start-up logo and the template preview are widgets too
local logo = kd.CBranchPtrT(kd.CBranch("unused"))
fixture.Window().AddWidget(logo)
fixture.Window().AddWidget(kd.CBrickTemplateRendererWidget())
test.eq(kd.CBranchPtrT(nil).get(), nil)
)lua"));
}

class CreditsApi : public WidgetsApi
{
protected:
    // The speed of 50 set here is the one the scroll time in the test is computed with; change
    // both together.
    CreditsApi() { gametest::InstallConstants("<credits><speed value=\"50\"/></credits>"); }
    // Empties the constants again so that this speed does not leak into other tests.
    ~CreditsApi() override { gametest::InstallConstants(""); }

    gametest::TinyFont Font;
    gametest::WidgetClock Clock;
};

TEST_F(CreditsApi, DetectLaysOutTheMarkupAndTheCreditsRepeat)
{
    // The colour tag and the scale {2} hold for the lines after them as well. The first line break
    // ends "Title" and the second makes a blank line with a label of its own, which gives three
    // labels.
    ASSERT_TRUE(Run(R"lua(
credits = kd.CTextSlideWidgetPtrT(kd.CTextSlideWidget())
fixture.Window().AddWidget(credits)
credits.SetSize(200, 600)
-- colour tags give alpha first, as the credits text is written
credits.Detect("<255 255 0 0>{2}Title\n\nName", "tiny")
)lua"));
    kd::CTextSlideWidget* slide = gametest::HeldIn<kd::CTextSlideWidget>(L(), "credits");
    ASSERT_NE(slide, nullptr);
    ASSERT_EQ(3u, slide->GetWidgets().size());
    float lines = 0.0f;
    const wchar_t* texts[] = {L"Title", L"\n", L"Name"};
    int i = 0;
    // The newest label stands first in the widget list, so walking it backwards gives the order of
    // the text.
    for (auto it = slide->GetWidgets().rbegin(); it != slide->GetWidgets().rend(); ++it, ++i)
    {
        auto* label = dynamic_cast<qv::gui::CLabelWidget*>(it->get());
        ASSERT_NE(label, nullptr) << i;
        EXPECT_EQ(std::wstring(texts[i]), label->GetText()) << i;
        EXPECT_FLOAT_EQ(2.0f, label->GetFontScale()) << i;
        EXPECT_EQ(255, label->GetColor().Red) << i;
        EXPECT_EQ(0, label->GetColor().Green) << i;
        lines += label->GetPreferredSize().Y;
    }
    EXPECT_FLOAT_EQ(2.0f * lines, slide->GetYCursor());
    // Distance over speed, in milliseconds: a column of 100 at 50 per second takes 2000.
    const float time = slide->GetYCursor() / 50.0f * 1000.0f;
    EXPECT_FLOAT_EQ(time, slide->GetScrollTime());

    // Once every line has left at the top, the column is built again.
    Clock.Advance(time + 100.0);
    ASSERT_TRUE(Run("credits.Update() credits.Update()"));
    // Still three labels and the same cursor: the old column was replaced, not added to, which
    // would have given six.
    EXPECT_EQ(3u, slide->GetWidgets().size());
    EXPECT_FLOAT_EQ(2.0f * lines, slide->GetYCursor());
}

} // namespace
