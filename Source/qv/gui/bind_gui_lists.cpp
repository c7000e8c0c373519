// The later widget kinds for scripts: the list, the scroll bar and the slider,
// the table and the tab widget, the radio group and the progress bar, each
// with its pointer class, then the widget written in Lua and the tool-tip
// helper that closes the namespace.
//
// Indexes from scripts: -1 is "none" wherever a selection is set; an index
// below that, a negative cell or panel index, and a cell beyond the cells a
// shorter row was loaded with are reported and change nothing (getters answer
// nil). Indexes past the end are no error: they change nothing, silently, as
// the widgets themselves treat them. A list emptied by ClearLines has no
// selection any more, so a later line never shows as selected by accident.
#include "qv/gui/bind_gui.h"

#include "qv/core/Settings.h"
#include "qv/graphics/Color.h"
#include "qv/graphics/Font.h"
#include "qv/graphics/Image.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/ListWidget.h"
#include "qv/gui/LuaWidget.h"
#include "qv/gui/ProgressBarWidget.h"
#include "qv/gui/RadioGroupWidget.h"
#include "qv/gui/ScrollWidget.h"
#include "qv/gui/SliderWidget.h"
#include "qv/gui/TabWidget.h"
#include "qv/gui/TableWidget.h"
#include "qv/gui/ToolTipHelperWidget.h"
#include "qv/lua/PointerClass.h"
#include "qv/lua/qvbind/Bind.h"

#include <string>

namespace qv {
namespace lua {

namespace {

using namespace qvbind;
using gui::CListWidget;
using gui::CLuaWidget;
using gui::CProgressBarWidget;
using gui::CRadioButtonGroupWidget;
using gui::CScrollWidget;
using gui::CSliderWidget;
using gui::CTabWidget;
using gui::CTableWidget;
using gui::CToolTipHelperWidget;
using gui::CWidget;
using qv::graphics::CImage;

// Both integers are always handed to the host, so a format with a single %i simply leaves `b` at
// 0. The formats used with it end in a newline of their own, because nothing is appended here.
void Report(const char* format, int a, int b = 0)
{
    // Without a current host the message is dropped. Callers don't depend on it: they return right
    // after reporting, so a refused call stays refused even when nobody hears of it.
    if (CHost* host = CHost::GetCurrentHost())
        host->ReportError(format, a, b);
}

// --- CListWidget ---

float CalcHeightToFitLines(CListWidget& list, unsigned long count)
{
    return list.CalcHeightToFitLines(count);
}

void ClearLines(CListWidget& list)
{
    list.ClearLines();
    if (list.GetSelectedLine() != -1)
        list.SelectLine(-1, false);
}

void SelectLine(CListWidget& list, int index, bool notify)
{
    // Only the lower bound is tested. -1 passes and clears the selection, -2 is reported, and a
    // large index goes on to the list unchanged.
    if (index < -1)
    {
        Report("CListWidget::SelectLine: the line index %i is below -1 (none); the selection stays.\n", index);
        return;
    }
    list.SelectLine(index, notify);
}

// Needs CWidget declared beforehand, as it is named as the base. The constructor also names
// CScrollWidget, whose own class is only declared by the next function that
// DeclareListsAndLuaWidgets runs.
void DeclareList(i::Namespace* gui)
{
    i::CCl<CListWidget>* c = Class<CListWidget>("CListWidget");
    c->Base<CWidget>();
    c->Constant("ListColorTextNormal", 0.0)
        .Constant("ListColorTextSelected", 1.0)
        .Constant("ListColorTextOver", 2.0)
        .Constant("ListColorSelection", 3.0);
    // The scroll bar is taken as a counted pointer, so whoever holds that pointer shares ownership
    // of the bar.
    c->Constructor<const CImage&, boost::intrusive_ptr<CScrollWidget>, const qv::graphics::CFont*, const qv::StringA88&,
                   uint32_t, int>();
    // An unqualified name such as &SelectLine is the checking function above, while
    // &CListWidget::... binds the member directly. Replacing &SelectLine or &ClearLines by the
    // member of the same name would lose the test for indexes below -1 or the reset of the
    // selection.
    c->Method("CalcHeightToFitLines", &CalcHeightToFitLines)
        .Method("SetListHeight", &CListWidget::SetListHeight)
        .Method("EnumLines", &CListWidget::EnumLines)
        .Method("ClearLines", &ClearLines)
        .Method("AddLine", &CListWidget::AddLine)
        .Method("GetLine", &CListWidget::GetLine)
        .Method("FindLine", &CListWidget::FindLine)
        .Method("SetLine", &CListWidget::SetLine)
        .Method("RemoveLine", &CListWidget::RemoveLine)
        .Method("SelectLine", &SelectLine)
        .Method("GetSelectedLine", &CListWidget::GetSelectedLine)
        .Method("GetScrollWidth", &CListWidget::GetScrollWidth)
        .Method("SetLineJustifications", &CListWidget::SetLineJustifications)
        .Method("SetListColors", &CListWidget::SetListColors)
        .Method("OnLineSelected", &CListWidget::OnLineSelected);
    AddClass(gui, c);
    AddClass(gui, DeclarePointerClass<CListWidget>("CListWidgetPtrT"));
}

// --- CScrollWidget and CSliderWidget ---

void DeclareScrollAndSlider(i::Namespace* gui)
{
    i::CCl<CScrollWidget>* scroll = Class<CScrollWidget>("CScrollWidget");
    scroll->Base<CWidget>();
    scroll->Constructor<const CImage&, const CImage&, const CImage&, const CImage&, bool, const qv::StringA88&, uint32_t,
                        int>();
    scroll->Method("SetValue", &CScrollWidget::SetValue)
        .Method("GetValue", &CScrollWidget::GetValue)
        .Method("SetMaxValue", &CScrollWidget::SetMaxValue)
        .Method("GetMaxValue", &CScrollWidget::GetMaxValue)
        .Method("SetPageSize", &CScrollWidget::SetPageSize)
        .Method("GetPageSize", &CScrollWidget::GetPageSize)
        .Method("OnValueChanged", &CScrollWidget::OnValueChanged)
        .Method("SetButtonValue", &CScrollWidget::SetButtonValue);
    AddClass(gui, scroll);
    AddClass(gui, DeclarePointerClass<CScrollWidget>("CScrollWidgetPtrT"));

    // Scripts get a smaller interface here than for the scroll bar: the value can be set and read,
    // but no maximum, page size or button value is offered.
    i::CCl<CSliderWidget>* slider = Class<CSliderWidget>("CSliderWidget");
    slider->Base<CWidget>();
    slider->Constructor<const CImage&, const CImage&, const qv::StringA88&, uint32_t, int>();
    slider->Method("SetValue", &CSliderWidget::SetValue)
        .Method("GetValue", &CSliderWidget::GetValue)
        .Method("OnValueChanged", &CSliderWidget::OnValueChanged);
    AddClass(gui, slider);
    AddClass(gui, DeclarePointerClass<CSliderWidget>("CSliderWidgetPtrT"));
}

// --- CTableWidget and CTabWidget ---

/// The number of cells the row was loaded with; the table pads shorter rows
/// with empty places up to the widest row, and those hold no cell.
int LoadedCells(const CTableWidget& table, int row)
{
    // `row` must already be known to exist. A negative one would turn into a huge index through
    // the cast, and nothing here tests the upper end; GetCell checks both before it calls.
    const CTableWidget::Row& cells = table.GetRows()[static_cast<size_t>(row)];
    int n = 0;
    // The size test stands first so that a completely filled row ends the loop before an element
    // past its end is read. Counting stops at the first place without content: a row of four
    // places with the first two filled gives 2.
    while (static_cast<size_t>(n) < cells.size() && cells[static_cast<size_t>(n)].Content)
        ++n;
    return n;
}

// Separates three kinds of missing cell: a negative index is reported, a place outside the table
// gives null silently, and an empty place inside it is reported with the row's real length. The
// tests build on each other, so their order matters.
CWidget* GetCell(CTableWidget& table, int row, int column)
{
    if (row < 0 || column < 0)
    {
        Report("CTableWidget::GetCell: negative cell index (row %i, column %i); there is no such cell.\n", row, column);
        return nullptr;
    }
    const qv::misc::Vector<int> counts = table.GetCellsCount();
    // X counts the columns and Y the rows, so `row` is compared with Y. With 3 rows and 4 columns,
    // (3, 0) ends here without a report, while (1, 3) goes on to the next test.
    if (row >= counts.Y || column >= counts.X)
        return nullptr;
    const int loaded = LoadedCells(table, row);
    // In that table, if row 1 was loaded with 2 cells, asking for (1, 3) gives `loaded` = 2 and is
    // reported. Without this test the table would be asked for a place that has no content.
    if (column >= loaded)
    {
        Report("CTableWidget::GetCell: row %i holds only %i cell(s); the place asked for is empty.\n", row, loaded);
        return nullptr;
    }
    return table.GetCell(row, column);
}

void SelectRow(CTableWidget& table, int row)
{
    // Same rule as for the lines of a list: -1 is let through as "none", and only lower values are
    // refused.
    if (row < -1)
    {
        Report("CTableWidget::SelectRow: the row index %i is below -1 (none); the selection stays.\n", row);
        return;
    }
    table.SelectRow(row);
}

unsigned long EnumPanels(const CTabWidget& tab)
{
    return tab.EnumPanels();
}

void SelectPanel(CTabWidget& tab, int index)
{
    // The limit is 0 here, not -1 as for lines and rows: a tab widget is given no "none" value, so
    // SelectPanel(-1) is reported as well.
    if (index < 0)
    {
        Report("CTabWidget::SelectPanel: negative panel index %i; the selection stays.\n", index);
        return;
    }
    tab.SelectPanel(index);
}

CWidget* GetPanelContent(const CTabWidget& tab, int index)
{
    // Only negative indexes are stopped. One past the last panel is passed on, and the tab
    // widget's own answer is returned.
    if (index < 0)
    {
        Report("CTabWidget::GetPanelContent: negative panel index %i; there is no such panel.\n", index);
        return nullptr;
    }
    return tab.GetPanelContent(index);
}

// Has a name of its own so that &GetPanelContent still means exactly one function when the methods
// are registered. A string has no range to check, so it is passed straight on.
CWidget* GetPanelContentById(const CTabWidget& tab, const qv::StringA88& id)
{
    return tab.GetPanelContent(id);
}

void DeclareTableAndTab(i::Namespace* gui)
{
    i::CCl<CTableWidget>* table = Class<CTableWidget>("CTableWidget");
    table->Base<CWidget>();
    table->Constructor<const qv::StringA88&, uint32_t, int>();
    table->Method("GetCell", &GetCell)
        .Method("LoadRow", &CTableWidget::LoadRow)
        .Method("FitCells", &CTableWidget::FitCells)
        .Method("GetCellsCount", &CTableWidget::GetCellsCount)
        .Method("ClearTable", &CTableWidget::ClearTable)
        .Method("SelectRow", &SelectRow)
        .Method("GetSelectedRow", &CTableWidget::GetSelectedRow);
    AddClass(gui, table);
    AddClass(gui, DeclarePointerClass<CTableWidget>("CTableWidgetPtrT"));

    i::CCl<CTabWidget>* tab = Class<CTabWidget>("CTabWidget");
    tab->Base<CWidget>();
    tab->Constructor<const qv::StringA88&, uint32_t, int>();
    // The last two entries share one script name and differ in their parameter: an int index or a
    // string.
    tab->Method("EnumPanels", &EnumPanels)
        .Method("SelectPanel", &SelectPanel)
        .Method("GetSelectedPanel", &CTabWidget::GetSelectedPanel)
        .Method("GetPanelContent", &GetPanelContent)
        .Method("GetPanelContent", &GetPanelContentById);
    AddClass(gui, tab);
    AddClass(gui, DeclarePointerClass<CTabWidget>("CTabWidgetPtrT"));
}

// --- CRadioButtonGroupWidget and CProgressBarWidget ---

int GetChecked(CRadioButtonGroupWidget& group)
{
    return group.GetChecked();
}

void DeclareRadioGroupAndProgressBar(i::Namespace* gui)
{
    i::CCl<CRadioButtonGroupWidget>* radio = Class<CRadioButtonGroupWidget>("CRadioButtonGroupWidget");
    radio->Base<CWidget>();
    radio->Constructor<const std::wstring&, const std::wstring&, const qv::graphics::CFont*, const qv::StringA88&,
                       uint32_t, int>();
    radio->Method("GetChecked", &GetChecked)
        .Method("Check", &CRadioButtonGroupWidget::Check)
        .Method("OnChangeChecked", &CRadioButtonGroupWidget::OnChangeChecked);
    AddClass(gui, radio);
    AddClass(gui, DeclarePointerClass<CRadioButtonGroupWidget>("CRadioButtonGroupWidgetPtrT"));

    i::CCl<CProgressBarWidget>* progress = Class<CProgressBarWidget>("CProgressBarWidget");
    progress->Base<CWidget>();
    progress->Constructor<>();
    progress->Constructor<const qv::StringA88&, uint32_t, int>();
    progress->Method("SetImages", &CProgressBarWidget::SetImages).Method("SetValue", &CProgressBarWidget::SetValue);
    AddClass(gui, progress);
    AddClass(gui, DeclarePointerClass<CProgressBarWidget>("CProgressBarWidgetPtrT"));
}

// --- CLuaWidget and CToolTipHelperWidget ---

void BaseDoDraw(const CLuaWidget& widget, qv::graphics::CRenderer* renderer)
{
    // Stops a null renderer before it reaches the widget's drawing code. The call then ends with a
    // report and the script carries on.
    if (!renderer)
    {
        // Goes to the host directly because Report only carries integers. The text is passed as an
        // argument to "%s", so it is not itself read as a format.
        if (CHost* host = CHost::GetCurrentHost())
            host->ReportError("%s", "CLuaWidget::BaseDoDraw: no renderer was given; nothing is drawn.\n");
        return;
    }
    widget.BaseDoDraw(renderer);
}

void DeclareLuaWidgetAndToolTipHelper(i::Namespace* gui)
{
    // No pointer class: where a counted widget pointer is wanted, CWidgetPtrT
    // is built from the object.
    i::CCl<CLuaWidget>* lua = Class<CLuaWidget>("CLuaWidget");
    lua->Base<CWidget>();
    lua->Constructor<const qv::StringA88&, uint32_t, int>();
    // BaseDoDraw is the one entry that goes through a function of this file, for its null check;
    // the others bind the members directly.
    lua->Method("SetLua", &CLuaWidget::SetLua)
        .Method("SetOverloadTable", &CLuaWidget::SetOverloadTable)
        .Method("GetOverloadTable", &CLuaWidget::GetOverloadTable)
        .Method("BaseDoUpdate", &CLuaWidget::BaseDoUpdate)
        .Method("BaseDoDraw", &BaseDoDraw);
    AddClass(gui, lua);

    i::CCl<CToolTipHelperWidget>* helper = Class<CToolTipHelperWidget>("CToolTipHelperWidget");
    helper->Base<CWidget>();
    helper->Constructor<>();
    helper->Method("StopShowToolTip", &CToolTipHelperWidget::StopShowToolTip);
    AddClass(gui, helper);
    AddClass(gui, DeclarePointerClass<CToolTipHelperWidget>("CToolTipHelperWidgetPtrT"));
}

} // namespace

// Each class declared here names CWidget as its base and none derives from another of the group,
// so DeclareWidget has to run first, as BindGui arranges. The calls follow the order the header
// promises for the namespace.
void DeclareListsAndLuaWidgets(i::Namespace* gui)
{
    DeclareList(gui);
    DeclareScrollAndSlider(gui);
    DeclareTableAndTab(gui);
    DeclareRadioGroupAndProgressBar(gui);
    DeclareLuaWidgetAndToolTipHelper(gui);
}

} // namespace lua
} // namespace qv
