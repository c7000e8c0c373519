// The fixed-cell table: its scroll bar maths, the events of each select mode
// and the hint after the delay, driven by synthetic SDL mouse events through
// the real widget manager with the clock ticked by hand.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ActionRecorder.h"
#include "GuiTestApp.h"
#include "GameplayFixture.h"
#include "TestTextures.h"
#include "TinyFont.h"
#include "game/screens/FixedTableWidget.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/Font.h"
#include "qv/graphics/FontManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/TextureManager.h"
#include "qv/gui/ButtonSound.h"
#include "qv/gui/WidgetFactory.h"
#include "support/SdlMouse.h"

using kd::CFixedTableWidget;
// Integer pairs hold mouse positions and cells, and a cell held this way is (column, row). The
// table's methods that take two separate ints want the row first, so SetSelectedCell(1, 4, ...) is
// later read back as (4, 1). Mixing up the two orders still compiles.
typedef qv::misc::Vector<int> VI;
typedef qv::misc::Vector<float> VF;

namespace {

/// The table's parent: "cell_selected" lines carry the selection at that moment.
class SelectionRecorder : public gametest::ActionRecorder
{
public:
    // The selection is read while the action is being delivered, so each recorded line keeps the
    // value of that moment even if a later event changes it. The pair is written column first.
    // Senders that are not a table, and other actions, are recorded by their bare name.
    std::string Describe(const char* action, qv::gui::CWidget* sender) override
    {
        std::string line = action;
        CFixedTableWidget* t = dynamic_cast<CFixedTableWidget*>(sender);
        if (t && line == "cell_selected")
            line += " " + std::to_string(t->GetSelectedCell().X) + "," + std::to_string(t->GetSelectedCell().Y);
        return line;
    }
};

// Stands in for the sound player and keeps the names in the order they were asked for, so a test
// can check both which sounds came and how often.
class RecordingSounds : public qv::gui::CGuiSoundPlayer
{
public:
    void Play(const qv::StringA88& name) override { played.push_back(name.c_str()); }
    std::vector<std::string> played;
};

// "grid" has sounds, cell images and a scroll bar, "plain" has none of these, and "hinted" adds a
// font and text margins so that the size of the drawn hint can be computed. All three use a delay
// of 400 ms, which the timing tests count on.
const char* const kTableTemplates =
    "<templates>"
    "<fixed_table_template id=\"grid\" sound_on_over=\"over\" sound_on_select=\"select\" "
    "hint_from_cursor_offset_x=\"5\" hint_from_cursor_offset_y=\"7\" show_hint_delay=\"400\" "
    "hint_image_block=\"fx_still\" default_cell_back_image=\"bg_rock\" "
    "default_selected_cell_back_image=\"fx_still\" scroll_template=\"bar\"/>"
    "<fixed_table_template id=\"plain\" show_hint_delay=\"400\"/>"
    "<fixed_table_template id=\"hinted\" hint_font=\"tiny\" hint_text_offset_left=\"2\" "
    "hint_text_offset_top=\"3\" hint_text_offset_right=\"4\" hint_text_offset_bottom=\"5\" "
    "hint_from_cursor_offset_x=\"5\" hint_from_cursor_offset_y=\"7\" show_hint_delay=\"400\" "
    "hint_image_block=\"bg_spark\" default_cell_back_image=\"bg_rock\"/>"
    "<scroll_template id=\"bar\" vertical=\"true\" back_image=\"bg_spark\" thumb_image=\"bg_spark\" "
    "top_image=\"bg_spark\" bottom_image=\"bg_spark\"/>"
    "</templates>";

} // namespace

class FixedTable : public ::testing::Test
{
protected:
    // Builds the tree from the outside in: window, then the recording parent, then the manager's
    // main window. The closing Update runs one frame before a test adds its table.
    FixedTable()
    {
        // m_Declared is set by its member initialiser, so the textures have been declared before
        // this body runs and before the ScopedFrame members that follow it are made.
        EXPECT_TRUE(m_Declared);
        kd::RegisterGameWidgets();
        m_OldSounds = qv::gui::SetGuiSoundPlayer(&Sounds);
        Win.reset(new qv::gui::CWindow());
        Win->SetSize(1024, 768);
        // The tests compute every screen position from fixed offsets, so a press must not be able
        // to start moving the window.
        Win->SetCanDrag(false);
        Holder.reset(new SelectionRecorder());
        // This offset is the 100 + in the mouse positions below: screen point (175, 120) is (75,
        // 20) in the table.
        Holder->SetOffset(100, 100);
        Holder->SetSize(600, 400);
        Win->AddWidget(Holder);
        Gui.Manager().SetMainWindow(Win);
        Gui.Manager().Update();
    }
    // Sounds is a member and dies with the fixture, so the former player has to be put back while
    // this body runs, before the members are destroyed.
    ~FixedTable() override { qv::gui::SetGuiSoundPlayer(m_OldSounds); }

    /// A table of 5 columns of 50 x 40 cells at (100, 100) on the screen.
    boost::intrusive_ptr<CFixedTableWidget> Make(const std::string& tmpl, int rows, int visibleRows,
                                                 const std::string& extra = "")
    {
        // The document is held by the fixture so that it outlives this call; the next Make
        // replaces it.
        m_Doc = std::make_unique<qv::core::CSettings>();
        // The widget element has to come first and the templates after it, because Load below is
        // given the first child and looks the templates up by name. The text in extra is pasted in
        // as it stands, so it must be complete attributes such as show_hints="true".
        m_Doc->LoadXmlFromString(
            "<?xml version=\"1.0\"?><doc><fixed_table_widget fixed_table_template=\"" + tmpl +
            "\" cell_size_x=\"50\" cell_size_y=\"40\" size_in_imagebox_x=\"5\" size_in_imagebox_y=\"" +
            std::to_string(rows) + "\" visible_height=\"" + std::to_string(visibleRows) + "\" " + extra + "/>" +
            kTableTemplates + "</doc>");
        const qv::core::CSettingsGroup& top = m_Doc->GetFirstChild();
        boost::intrusive_ptr<CFixedTableWidget> t(new CFixedTableWidget());
        // The table gets its parent before it loads, so actions sent during loading reach Holder
        // too. They are thrown away after Load, and a test starts with an empty record.
        Holder->AddWidget(t);
        t->Load(top.GetFirstChild(), top.GetChild("templates"));
        Holder->actions.clear();
        return t;
    }

    void Send(Uint32 type, int x, int y)
    {
        // Positions are screen pixels with y growing downwards, unlike the wheel call in the
        // scroll bar test, which counts y from the bottom.
        const qv::core::EventRecord r = qvtest::SdlMouse(type, x, y);
        Gui.Manager().OnEvent(&r);
    }
    void Click(int x, int y)
    {
        Send(SDL_MOUSEBUTTONDOWN, x, y);
        Send(SDL_MOUSEBUTTONUP, x, y);
    }
    /// Advances the clock by ms and runs one frame of the widget tree.
    void Frame(float ms)
    {
        // The clock moves before the update, so the frame already sees the new time. With the
        // opposite order a delay would seem to end one frame late.
        qv::core::CTimeManager::Instance().GetRoot()->Tick(ms);
        Gui.Manager().Update();
    }
    /// The actions heard since the last call. Every layout pass of a table
    /// whose scroll bar is not needed sets the bar to 0, which reports
    /// "value_changed": left out unless asked for.
    std::vector<std::string> Take(bool withScrollBar = false)
    {
        std::vector<std::string> out;
        for (const std::string& a : Holder->actions)
            if (withScrollBar || a != "value_changed")
                out.push_back(a);
        // The whole record is cleared, including the "value_changed" entries that were filtered
        // out, so a later Take(true) cannot bring those back.
        Holder->actions.clear();
        return out;
    }

    // Members are made in this order and destroyed in reverse: the application comes before the
    // textures and widgets, and outlives the fixture's own references to them.
    gametest::GuiTestApp Gui;
    const bool m_Declared = gametest::DeclareTestTextures();
    // The two numbers are the picture's width and height. The names match those in the templates
    // above; "fx_still" serves both as the selected cell's back and as the hint block of "grid".
    gametest::ScopedFrame m_Cell{"bg_rock", 20, 10};
    gametest::ScopedFrame m_Selected{"fx_still", 40, 10};
    gametest::ScopedFrame m_Bar{"bg_spark", 4, 4};
    RecordingSounds Sounds;
    qv::gui::CGuiSoundPlayer* m_OldSounds = nullptr;
    qv::gui::WindowPtr Win;
    boost::intrusive_ptr<SelectionRecorder> Holder;
    std::unique_ptr<qv::core::CSettings> m_Doc;
};

// In the EXPECT_EQ calls a list of two or more entries needs its own parentheses, since the macro
// would otherwise split it at the commas. A list of one entry does without.
typedef std::vector<std::string> Lines;

TEST_F(FixedTable, ScrollBarShowsForMoreRowsThanVisibleAndFollowsTheCells)
{
    // Two rows with one visible is the smallest table that has to scroll.
    boost::intrusive_ptr<CFixedTableWidget> t = Make("grid", 2, 1);
    qv::gui::CScrollWidget* bar = t->GetScrollBar();
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(VI(5, 2), t->GetSizeInCells());
    EXPECT_EQ(VF(50, 40), t->GetCellSize());
    EXPECT_EQ(0, bar->GetFlags() & (qv::gui::CBaseWidget::FlagHidden | qv::gui::CBaseWidget::FlagDisabled));
    // The range is the height of all rows, 2 x 40 = 80, and the page is the height of the visible
    // ones, 1 x 40. One wheel step is half a cell and one press of a bar button is a whole cell.
    EXPECT_FLOAT_EQ(80.0f, bar->GetMaxValue());
    EXPECT_FLOAT_EQ(40.0f, bar->GetPageSize());
    EXPECT_FLOAT_EQ(20.0f, bar->GetWheelFactor());
    EXPECT_FLOAT_EQ(40.0f, bar->GetButtonValue());
    // The bar's width is read back rather than fixed here; the table must be wider by just that
    // much, with the bar starting where the five columns end, at 5 x 50 = 250.
    const float sw = bar->GetSize().X;
    EXPECT_GT(sw, 0.0f);
    EXPECT_EQ(VF(250 + sw, 40), t->GetSize());
    EXPECT_EQ(VF(250, 0), bar->GetOffset());
    EXPECT_EQ(t.get(), bar->GetParentWidget());

    // The bar's value moves the cells; the parent hears the bar too.
    bar->SetValue(40.0f);
    // A cell sits at (column x 50, row x 40 - bar value). With the bar at 40, row 0 moves up to
    // -40, out of view, and row 1 takes its place at 0.
    EXPECT_EQ(VF(100, -40), t->GetCell(0, 2)->GetOffset());
    EXPECT_EQ(VF(100, 0), t->GetCell(1, 2)->GetOffset());
    EXPECT_EQ(Lines{"value_changed"}, Take(true));

    // The wheel over a cell scrolls by the delta times half a cell height.
    bar->SetValue(0.0f);
    // The wheel call takes y from the bottom of the 768 pixel window. The point is (60, 10) in the
    // table, and a delta of -1 raises the value from 0 to 20.
    Gui.Manager().OnScrollWheel(100 + 60, 768 - (100 + 10), -1);
    EXPECT_FLOAT_EQ(20.0f, bar->GetValue());
    EXPECT_EQ(VF(0, -20), t->GetCell(0, 0)->GetOffset());

    // One row that fits: the bar hides and goes back to 0.
    boost::intrusive_ptr<CFixedTableWidget> one = Make("grid", 1, 1);
    ASSERT_NE(nullptr, one->GetScrollBar());
    // Both flags are checked, because a bar that is hidden but still enabled would be in a
    // different state from the one promised here.
    EXPECT_TRUE(one->GetScrollBar()->GetFlags() & qv::gui::CBaseWidget::FlagHidden);
    EXPECT_TRUE(one->GetScrollBar()->GetFlags() & qv::gui::CBaseWidget::FlagDisabled);
    EXPECT_FLOAT_EQ(0.0f, one->GetScrollBar()->GetValue());
    // Adding a row has to run the layout again: 2 x 40 no longer fits in 40, so the bar returns
    // without another load, and the new cell is placed below the visible one.
    one->AddRow();
    EXPECT_EQ(0, one->GetScrollBar()->GetFlags() & qv::gui::CBaseWidget::FlagHidden) << "a second row needs the bar";
    EXPECT_EQ(VF(0, 40), one->GetCell(1, 0)->GetOffset());

    // No scroll template: the table is exactly the visible cells.
    boost::intrusive_ptr<CFixedTableWidget> plain = Make("plain", 3, 2);
    EXPECT_EQ(nullptr, plain->GetScrollBar());
    // Height follows the visible rows, 2 x 40, and not the three that exist.
    EXPECT_EQ(VF(250, 80), plain->GetSize());
    // The arguments are rows, then columns: one row of two columns gives 100 x 40.
    plain->SetVisibleSizeInCells(1, 2);
    EXPECT_EQ(VF(100, 40), plain->GetSize());
}

TEST_F(FixedTable, ClickSelectSelectsEnabledCellsAndAlwaysReportsTheClick)
{
    // No mode is set here, so this runs in the default one, which is click select.
    boost::intrusive_ptr<CFixedTableWidget> t = Make("plain", 2, 2);
    t->SetFlagToCell(0, 1, CFixedTableWidget::FlagCellEnabled, true);
    t->SetFlagToCell(1, 0, CFixedTableWidget::FlagCellEnabled, true);
    Click(100 + 75, 100 + 20); // cell (row 0, column 1)
    // The selection is reported before the click, so a parent that handles "mouse_click" already
    // finds the new cell in GetSelectedCell.
    EXPECT_EQ((Lines{"cell_selected 1,0", "mouse_click"}), Take());
    EXPECT_EQ(VI(1, 0), t->GetSelectedCell());
    Click(100 + 75, 100 + 20); // the same cell again: notify forces the event
    EXPECT_EQ((Lines{"cell_selected 1,0", "mouse_click"}), Take());
    // Column 2 has no enabled flag. The click is still reported and the old selection stays,
    // whereas over select clears it on such a cell.
    Click(100 + 125, 100 + 20); // not enabled
    EXPECT_EQ((Lines{"mouse_click"}), Take());
    EXPECT_EQ(VI(1, 0), t->GetSelectedCell());

    // A double click selects an enabled cell in every mode.
    for (int mode : {CFixedTableWidget::ModeNoSelect, CFixedTableWidget::ModeClickSelect,
                     CFixedTableWidget::ModeOverSelect}) {
        SCOPED_TRACE(mode);
        t->SetSelectMode(mode);
        // Clearing makes the next double click a real change in each mode. The clearing itself
        // sends "cell_selected -1,-1" although notify is false, and the Take after it removes that
        // line.
        t->SetSelectedCell(-1, -1, false);
        Take();
        Gui.Manager().OnDoubleClick(VI(100 + 25, 100 + 60), 0); // row 1, column 0
        EXPECT_EQ((Lines{"cell_selected 0,1", "double_click"}), Take());
        // For a cell that is not enabled even "double_click" is held back, unlike the single click
        // above.
        Gui.Manager().OnDoubleClick(VI(100 + 125, 100 + 60), 0); // not enabled
        EXPECT_TRUE(Take().empty());
    }

    // Presses never select in the other modes.
    for (int mode : {CFixedTableWidget::ModeNoSelect, CFixedTableWidget::ModeOverSelect}) {
        SCOPED_TRACE(mode);
        t->SetSelectMode(mode);
        t->SetSelectedCell(-1, -1, false);
        Take();
        // The press is sent without its release so that the actions can be looked at in between.
        const qv::core::EventRecord down = qvtest::SdlMouse(SDL_MOUSEBUTTONDOWN, 100 + 75, 100 + 20);
        Gui.Manager().OnEvent(&down);
        std::vector<std::string> got = Take();
        EXPECT_EQ(VI(-1, -1), t->GetSelectedCell());
        ASSERT_FALSE(got.empty());
        // Just the last action is checked, which leaves room for others before it. The ASSERT
        // above keeps back() from being called on an empty list.
        EXPECT_EQ("mouse_click", got.back());
        // Without the release the button would still be down when the next mode is tried.
        Send(SDL_MOUSEBUTTONUP, 100 + 75, 100 + 20);
    }
    EXPECT_EQ(std::count(Sounds.played.begin(), Sounds.played.end(), std::string("select")), 0)
        << "the plain template has no sounds";
}

TEST_F(FixedTable, OverSelectFollowsThePointerOnEveryMove)
{
    boost::intrusive_ptr<CFixedTableWidget> t = Make("grid", 2, 2);
    t->SetSelectMode(CFixedTableWidget::ModeOverSelect);
    t->SetFlagToCell(0, 0, CFixedTableWidget::FlagCellEnabled, true);
    t->SetFlagToCell(0, 1, CFixedTableWidget::FlagCellEnabled, true);
    // Sounds are dropped after the set-up so that the final list counts those of the moves alone.
    Sounds.played.clear();
    // A move over the table reaches it twice (the normal pass and, for its
    // broadcast mask, the broadcast pass); a move beside it only once.
    Send(SDL_MOUSEMOTION, 100 + 10, 100 + 10);
    EXPECT_EQ((Lines{"cell_selected 0,0", "cell_selected 0,0"}), Take());
    Send(SDL_MOUSEMOTION, 100 + 12, 100 + 10); // the same cell: sent again
    EXPECT_EQ((Lines{"cell_selected 0,0", "cell_selected 0,0"}), Take());
    Send(SDL_MOUSEMOTION, 100 + 60, 100 + 10);
    EXPECT_EQ((Lines{"cell_selected 1,0", "cell_selected 1,0"}), Take());
    Send(SDL_MOUSEMOTION, 100 + 110, 100 + 10); // not enabled
    // Over select clears the selection on a cell that is not enabled. The second pass finds it
    // already cleared and still sends the event.
    EXPECT_EQ((Lines{"cell_selected -1,-1", "cell_selected -1,-1"}), Take());
    Send(SDL_MOUSEMOTION, 100 + 60, 100 + 300); // beside the table
    // Local y 300 is below the two rows, which end at 80, but still inside Holder, which is 400
    // high. The table gets just the broadcast pass, hence the single line.
    EXPECT_EQ((Lines{"cell_selected -1,-1"}), Take());
    // Nine events give two sounds: the first pass onto (0, 0) and the first pass onto (1, 0).
    // Repeats of the same cell and clearing are silent.
    EXPECT_EQ((Lines{"select", "select"}), Sounds.played) << "select sounds on a new selection; no over sound";
}

TEST_F(FixedTable, OverSoundPlaysOnEnteringACellInTheOtherModes)
{
    boost::intrusive_ptr<CFixedTableWidget> t = Make("grid", 2, 2);
    Sounds.played.clear();
    Send(SDL_MOUSEMOTION, 100 + 60, 100 + 10);
    Send(SDL_MOUSEMOTION, 100 + 70, 100 + 10);
    Send(SDL_MOUSEMOTION, 100 + 110, 100 + 10);
    // Columns are 50 wide, so x = 60 and x = 70 are both column 1 and x = 110 is column 2: three
    // moves, two entries. The cells are not enabled, so this sound does not depend on that flag,
    // and the broadcast pass does not repeat it.
    EXPECT_EQ((Lines{"over", "over"}), Sounds.played);
    EXPECT_EQ(VI(2, 0), t->GetHoveredCell());
    t->SetFlagToCell(0, 2, CFixedTableWidget::FlagCellEnabled, true);
    // The pointer is already over this cell, so the click adds no further "over", just the sound
    // of the selection.
    Click(100 + 110, 100 + 10);
    EXPECT_EQ((Lines{"over", "over", "select"}), Sounds.played);
}

TEST_F(FixedTable, HintShowsAfterTheDelayOnTheSameCell)
{
    boost::intrusive_ptr<CFixedTableWidget> t = Make("grid", 2, 2, "show_hints=\"true\"");
    // A hint needs three things: show_hints on the table, this flag on the cell, and a text. The
    // cell in column 2 below has the flag but no text.
    t->SetFlagToCell(0, 1, CFixedTableWidget::FlagCellShowHint, true);
    t->SetHintToCell(0, 1, L"Level two");
    t->SetFlagToCell(0, 2, CFixedTableWidget::FlagCellShowHint, true); // no hint text
    Frame(0);
    Send(SDL_MOUSEMOTION, 100 + 60, 100 + 10); // enters the cell
    EXPECT_EQ(CFixedTableWidget::HintPending, t->GetHintState()) << "the broadcast pass is a second move inside";
    // The position is the pointer in the table plus the template's cursor offset: (60, 10) + (5,
    // 7) = (65, 17).
    EXPECT_EQ(VF(60 + 5, 10 + 7), t->GetHintPosition());
    // This time counts towards the delay. The next move within the cell shifts the pending hint
    // but does not restart the clock: 100 + 299 + 1 reaches 400.
    Frame(100);
    Send(SDL_MOUSEMOTION, 100 + 62, 100 + 11); // a move inside makes it pending
    EXPECT_EQ(CFixedTableWidget::HintPending, t->GetHintState());
    EXPECT_EQ(VF(62 + 5, 11 + 7), t->GetHintPosition());
    EXPECT_EQ(L"Level two", t->GetHintText());
    Frame(299);
    EXPECT_EQ(CFixedTableWidget::HintPending, t->GetHintState()) << "399 ms on the cell";
    Frame(1);
    EXPECT_EQ(CFixedTableWidget::HintShown, t->GetHintState()) << "400 ms on the cell";
    // Once shown, the hint no longer follows the pointer, so this move must leave both its state
    // and its position alone.
    Send(SDL_MOUSEMOTION, 100 + 70, 100 + 20);
    EXPECT_EQ(CFixedTableWidget::HintShown, t->GetHintState());
    EXPECT_EQ(VF(62 + 5, 11 + 7), t->GetHintPosition()) << "a shown hint stays where it was";

    // Another cell ends it; a cell with an empty hint never shows one.
    Send(SDL_MOUSEMOTION, 100 + 110, 100 + 10);
    Send(SDL_MOUSEMOTION, 100 + 111, 100 + 10);
    Frame(1000);
    EXPECT_EQ(CFixedTableWidget::HintNone, t->GetHintState());
    // Leaving the cells ends it too.
    Send(SDL_MOUSEMOTION, 100 + 60, 100 + 10);
    Send(SDL_MOUSEMOTION, 100 + 61, 100 + 10);
    // This point is outside Holder, so the table learns of it through the broadcast pass. Without
    // that pass the cell would stay hovered and its hint would still come up.
    Send(SDL_MOUSEMOTION, 50, 50);
    // Far longer than the 400 ms delay, so a hint left pending by mistake would be showing by now.
    Frame(1000);
    EXPECT_EQ(CFixedTableWidget::HintNone, t->GetHintState());
    EXPECT_EQ(VI(-1, -1), t->GetHoveredCell());
}

TEST_F(FixedTable, SelectionAndFlagRules)
{
    boost::intrusive_ptr<CFixedTableWidget> t = Make("plain", 2, 2);
    // A cell outside the table is turned into (-1, -1), which is already the selection here, so
    // there is no change to report.
    t->SetSelectedCell(9, 9, false); // nothing selected, nothing changes: no event
    EXPECT_TRUE(Take().empty());
    // With notify set the event goes out even though the selection is the same as before.
    t->SetSelectedCell(9, 9, true);
    EXPECT_EQ(Lines{"cell_selected -1,-1"}, Take());
    t->SetSelectedCell(1, 4, false);
    EXPECT_EQ(Lines{"cell_selected 4,1"}, Take()) << "a change always notifies";
    t->SetSelectedCell(1, 4, false);
    EXPECT_TRUE(Take().empty());
    // Rows run from 0 to 1, so row 2 is the first one outside.
    t->SetSelectedCell(2, 0, false); // outside clears the selection
    EXPECT_EQ(Lines{"cell_selected -1,-1"}, Take());
    // A lookup outside the grid, past the end or negative, gives an empty pointer, so callers can
    // test the result instead of checking the range first.
    EXPECT_FALSE(t->GetCell(2, 0));
    EXPECT_FALSE(t->GetCell(0, -1));

    const int visible = CFixedTableWidget::FlagCellVisible, enabled = CFixedTableWidget::FlagCellEnabled;
    // A new cell is visible but not enabled, which is why the other tests set the enabled flag
    // before they expect a selection.
    EXPECT_EQ(visible, t->GetFlagsOfCell(0, 0));
    t->SetFlagToCell(0, 0, enabled, true);
    EXPECT_EQ(visible | enabled, t->GetFlagsOfCell(0, 0));
    // Setting a flag that is already set must change nothing: it is neither added twice nor
    // toggled.
    t->SetFlagToCell(0, 0, enabled, true);
    EXPECT_EQ(visible | enabled, t->GetFlagsOfCell(0, 0));
    t->SetFlagToCell(0, 0, enabled, false);
    EXPECT_EQ(visible, t->GetFlagsOfCell(0, 0));
    // Unlike SetFlagToCell, which changes one flag and keeps the rest, this replaces the whole
    // set.
    t->SetFlagsToCell(0, 0, 7);
    EXPECT_EQ(7, t->GetFlagsOfCell(0, 0));
    // There is nothing to compare afterwards; getting past this call is the check.
    t->SetFlagToCell(5, 5, enabled, true); // outside: ignored
}

TEST_F(FixedTable, ZeroCellSizeNeverDivides)
{
    // Make always writes a cell size of 50 x 40, so this document is built by hand without one and
    // without a template.
    m_Doc = std::make_unique<qv::core::CSettings>();
    m_Doc->LoadXmlFromString("<?xml version=\"1.0\"?><doc><fixed_table_widget size_in_imagebox_x=\"3\" "
                             "size_in_imagebox_y=\"2\" visible_height=\"1\"/><templates/></doc>");
    const qv::core::CSettingsGroup& top = m_Doc->GetFirstChild();
    boost::intrusive_ptr<CFixedTableWidget> t(new CFixedTableWidget());
    Holder->AddWidget(t);
    t->Load(top.GetFirstChild(), top.GetChild("templates"));
    // In this mode a move looks for a cell both to hover and to select, so one call covers the
    // two.
    t->SetSelectMode(CFixedTableWidget::ModeOverSelect);
    Holder->actions.clear();
    // Cells of size 0 lie under no point (the sanitizers catch a division
    // whose infinite quotient reached an int).
    for (const VI& p : {VI(5, 5), VI(-5, 5), VI(0, 0)}) {
        // The points go straight to the table in its own coordinates. They cover a positive and a
        // negative value over zero, and 0 over 0, which in floating point is not a number rather
        // than infinite.
        t->OnMouseMove(p, 0, false);
        EXPECT_EQ(VI(-1, -1), t->GetSelectedCell());
        EXPECT_EQ(VI(-1, -1), t->GetHoveredCell());
    }
}

TEST_F(FixedTable, FactoryMakesTheKind)
{
    // The kind is known to the factory because the fixture's constructor registered the game's
    // widgets.
    qv::gui::WidgetPtr w = qv::gui::CWidgetFactory::Instance().Create(qv::StringA88("fixed_table_widget"));
    CFixedTableWidget* t = dynamic_cast<CFixedTableWidget*>(w.get());
    ASSERT_NE(nullptr, t);
    // This mask is what gives a table its second call for a move over it and its one call for a
    // move beside it.
    EXPECT_EQ(qv::gui::CWidget::BroadcastOnMouseMove, t->GetBroadcastMask());
    EXPECT_EQ(CFixedTableWidget::ModeClickSelect, t->GetSelectMode());
    EXPECT_EQ(VI(-1, -1), t->GetSelectedCell());
}

namespace {

// Corners of a box, smallest x and y first. The widget is drawn by itself, without its parents, so
// the values are relative to the table.
struct DrawBox
{
    float x0, y0, x1, y1;
};

/// The bounding boxes of the draws a draw of `w` sends to the device.
std::vector<DrawBox> DrawBoxes(qv::gui::CWidget& w)
{
    gametest::RecordingRenderer r;
    // The same size as the window, so the recorded positions can be compared with widget pixels
    // directly.
    r->SetSourceResolution(1024, 768);
    w.Draw(r.get());
    std::vector<DrawBox> out;
    for (const auto& v : r.Device->Draws()) {
        // A draw without vertices has no first vertex to start the box from. Skipping it also
        // means an index into the result counts just the draws that have some.
        if (v.empty())
            continue;
        // Starting from the first vertex instead of zero keeps the origin from being pulled into a
        // box that lies away from it.
        DrawBox b{v[0].x, v[0].y, v[0].x, v[0].y};
        for (const auto& p : v) {
            b.x0 = std::min(b.x0, p.x);
            b.y0 = std::min(b.y0, p.y);
            b.x1 = std::max(b.x1, p.x);
            b.y1 = std::max(b.y1, p.y);
        }
        out.push_back(b);
    }
    return out;
}

/// Index of the first draw covering exactly (x, y, w, h); -1 when none.
int FindDraw(const std::vector<DrawBox>& boxes, float x, float y, float w, float h)
{
    // Position and size both have to match within half a pixel, so a larger picture starting at
    // the same corner is not taken for the one looked for.
    for (size_t i = 0; i < boxes.size(); ++i)
        if (std::fabs(boxes[i].x0 - x) < 0.5f && std::fabs(boxes[i].y0 - y) < 0.5f &&
            std::fabs(boxes[i].x1 - x - w) < 0.5f && std::fabs(boxes[i].y1 - y - h) < 0.5f)
            return static_cast<int>(i);
    return -1;
}

} // namespace

TEST_F(FixedTable, TheSelectionIsDrawnUnderOrOverTheCellsWidgets)
{
    gametest::ScopedFrame mark("fx_anim", 4, 4);
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "selection before the cell" : "selection over the cell");
        boost::intrusive_ptr<CFixedTableWidget> t =
            Make("grid", 2, 2, std::string("draw_selection_before_cell=\"") + (before ? "true" : "false") + "\"");
        // The mark goes into row 0, column 1, so it is drawn at (50, 0) with the size of its 4 x 4
        // frame, which is what FindDraw is asked for below.
        t->GetCell(0, 1)->AddWidget(new qv::gui::CImageWidget(qv::StringA88("fx_anim"), qv::StringA88(), 0, 0));
        // Drawn once without a selection as the measure: whatever the second drawing has in
        // addition belongs to the selection.
        const std::vector<DrawBox> plain = DrawBoxes(*t);
        t->SetSelectedCell(0, 1, false);
        const std::vector<DrawBox> selected = DrawBoxes(*t);
        const int markPlain = FindDraw(plain, 50, 0, 4, 4), markSelected = FindDraw(selected, 50, 0, 4, 4);
        ASSERT_GE(markPlain, 0) << "the widget in the cell is drawn";
        const int selectionDraws = static_cast<int>(selected.size() - plain.size());
        ASSERT_GT(selectionDraws, 0);
        // Drawn under the cell's widgets, the selection's draws come before the widget's.
        EXPECT_EQ(before ? markPlain + selectionDraws : markPlain, markSelected);
    }
}

TEST_F(FixedTable, AHintNearTheScreensEdgeIsShiftedBackInside)
{
    // Has to exist before "tiny" is looked up in the next line, and stays alive while the hints
    // are drawn with it.
    gametest::TinyFont font;
    const qv::graphics::CFont* tiny = qv::core::CFontManager::Instance().GetItem("tiny");
    ASSERT_NE(nullptr, tiny);
    // The hint block is the text plus the margins of the "hinted" template: 2 left and 4 right
    // here, 3 above and 5 below in the height.
    const float w = static_cast<float>(tiny->GetStringWidth(L"AB")) + 2 + 4;
    const float h = static_cast<float>(tiny->PixHeight) + 3 + 5;
    const struct
    {
        const char* what;
        float holderX, holderY;
        // Inside the screen the block starts at the pointer plus the offset, (240, 30) + (5, 7) =
        // (245, 37). With the parent at (900, 740) that would be screen point (1145, 777), past
        // 1024 x 768, so the block is moved until its far edges touch the screen's.
        float blockX, blockY; // in the table
    } cases[] = {
        {"inside", 100, 100, 245, 37},
        {"past the right and bottom edges", 900, 740, 1024 - 900 - w, 768 - 740 - h},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Holder->SetOffset(c.holderX, c.holderY);
        boost::intrusive_ptr<CFixedTableWidget> t = Make("hinted", 2, 2, "show_hints=\"true\"");
        // Column 4 covers x from 200 to 250, so the pointer at (240, 30) is in it.
        t->SetFlagToCell(0, 4, CFixedTableWidget::FlagCellShowHint, true);
        t->SetHintToCell(0, 4, L"AB");
        // These two calls take the place of the two passes a routed move makes: the first enters
        // the cell, the second makes the hint pending.
        t->OnMouseMove(VI(240, 30), 0, false); // enters
        t->OnMouseMove(VI(240, 30), 0, true);  // pending
        // Counted while the hint is still pending, so this is the number of draws the table makes
        // on its own. The hint is drawn last, and so everything from this index on is its.
        const size_t withoutHint = DrawBoxes(*t).size();
        qv::core::CTimeManager::Instance().GetRoot()->Tick(400);
        t->Update();
        ASSERT_EQ(CFixedTableWidget::HintShown, t->GetHintState());
        // The draws added by the hint: its block with the text inside.
        const std::vector<DrawBox> boxes = DrawBoxes(*t);
        ASSERT_GT(boxes.size(), withoutHint);
        // The block and its text are separate draws, so their boxes are joined into one. Text
        // sticking out of the block would make the box larger than w x h and fail the size checks.
        DrawBox hint = boxes[withoutHint];
        for (size_t i = withoutHint; i < boxes.size(); ++i) {
            hint.x0 = std::min(hint.x0, boxes[i].x0);
            hint.y0 = std::min(hint.y0, boxes[i].y0);
            hint.x1 = std::max(hint.x1, boxes[i].x1);
            hint.y1 = std::max(hint.y1, boxes[i].y1);
        }
        EXPECT_NEAR(c.blockX, hint.x0, 0.5f);
        EXPECT_NEAR(c.blockY, hint.y0, 0.5f);
        EXPECT_NEAR(w, hint.x1 - hint.x0, 0.5f);
        EXPECT_NEAR(h, hint.y1 - hint.y0, 0.5f);
    }
}
