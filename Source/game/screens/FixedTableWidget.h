#pragma once
// A grid of equal cells (a page of level or campaign buttons): a fixed number
// of columns, rows that only grow, a window of visible rows with an optional
// vertical scroll bar, one selected cell, flags and a hint text per cell. Each
// cell is an empty container widget into which the scripts put their own
// widgets; the table draws a back picture under every visible cell and the
// selection picture for the selected one, plays sounds when the pointer passes
// or selects cells, and tells its parent "cell_selected", "double_click" and
// "mouse_click". A cell's hint pops up once the pointer has rested on the cell
// for the hint delay. Factory type name "fixed_table_widget".
//
// Template "fixed_table_template": "sound_on_over", "sound_on_select",
// "hint_font", "hint_from_cursor_offset_x/y", "hint_text_offset_left/top/
// right/bottom", "hint_image_block", "show_hint_delay", "default_cell_back_image",
// "default_selected_cell_back_image", "scroll_template". Element keys:
// "fixed_table_template", "draw_selection_before_cell", "cell_size_x/y",
// "size_in_imagebox_x/y", "visible_height", "show_hints".
//
// Cell arguments are (row, column); selections and sizes are reported as
// (column, row).
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "qv/core/Timer.h"
#include "qv/gui/ImageWidget.h"
#include "qv/gui/ScrollWidget.h"
#include "qv/gui/Widget.h"
#include "qv/misc/Vector.h"

namespace qv {
namespace graphics {
class CFont;
}
} // namespace qv

namespace kd {

class CFixedTableWidget : public qv::gui::CWidget
{
public:
    enum CellFlags
    {
        FlagCellEnabled = 1,
        FlagCellVisible = 2,
        FlagCellShowHint = 4
    };
    enum SelectMode
    {
        ModeNoSelect = 1,
        ModeClickSelect = 2,
        ModeOverSelect = 3
    };
    enum HintState
    {
        HintPending = 1,
        HintShown = 2,
        HintNone = 4
    };

    /// Empty id, layer 0, BroadcastOnMouseMove (the table also hears the
    /// pointer outside itself).
    CFixedTableWidget();
    ~CFixedTableWidget() override;

    /// Passes every action on to the parent; the cells follow the scroll bar.
    void OnChildAction(const char* action, qv::gui::CWidget* sender) override;
    bool OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast) override;
    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                     bool broadcast) override;
    bool OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState, bool broadcast) override;
    bool OnDoubleClick(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast) override;
    /// The wheel scrolls the table anywhere over it.
    bool OnMouseWheel(const qv::misc::Vector<int>& point, int delta, int keyboardState, bool broadcast) override;
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    void DoDraw(qv::graphics::CRenderer* renderer) override;
    /// Counts the time on the hovered cell and shows a pending hint once the
    /// delay has passed.
    void DoUpdate() override;

    /// (columns, row count).
    qv::misc::Vector<int> GetSizeInCells() const { return qv::misc::Vector<int>(m_Columns, m_RowCount); }
    /// (column, row) of the selection, (-1, -1) when none.
    qv::misc::Vector<int> GetSelectedCell() const { return m_Selected; }
    qv::misc::Vector<float> GetCellSize() const { return m_CellSize; }
    /// Appends a row of empty cells.
    void AddRow();
    /// on: sets the flag's bits; off: clears them.
    void SetFlagToCell(int row, int column, int flag, bool on);
    void SetFlagsToCell(int row, int column, int flags);
    int GetFlagsOfCell(int row, int column) const;
    void SetHintToCell(int row, int column, const std::wstring& hint);
    /// Sizes the table to (columns x cell width, rows x cell height), without
    /// room for the scroll bar.
    void SetVisibleSizeInCells(int rows, int columns);
    void SetSelectMode(int mode) { m_SelectMode = mode; }
    int GetSelectMode() const { return m_SelectMode; }
    /// A cell outside the grid clears the selection. "cell_selected" goes to
    /// the parent when the selection changes, or always with notify.
    void SetSelectedCell(int row, int column, bool notify);
    /// The cell's container, null outside the grid.
    qv::gui::WidgetPtr GetCell(int row, int column) const;

    qv::gui::CScrollWidget* GetScrollBar() const { return m_ScrollBar.get(); }
    int GetHintState() const { return m_HintState; }
    const std::wstring& GetHintText() const { return m_HintText; }
    qv::misc::Vector<float> GetHintPosition() const { return m_HintPosition; }
    qv::misc::Vector<int> GetHoveredCell() const { return m_Hovered; }

private:
    typedef boost::intrusive_ptr<qv::gui::CImageWidget> ImagePtr;

    struct Cell
    {
        qv::gui::WidgetPtr Container;
        ImagePtr BackImage;
        ImagePtr SelectedImage;
        std::string BackImageId;
        std::string SelectedImageId;
        qv::misc::Vector<float> Size;
        unsigned Flags = FlagCellVisible;
        std::wstring Hint;
    };
    typedef std::vector<Cell> Row;

    bool IsInGrid(int row, int column) const;
    Cell* FindCell(int row, int column);
    const Cell* FindCell(int row, int column) const;
    /// The first cell whose container contains the point; false when none.
    bool CellAt(const qv::misc::Vector<int>& point, int& row, int& column) const;
    /// Whether the point lies in (0, 0) to the table's size, the far edges
    /// included or not.
    bool InTableRect(const qv::misc::Vector<int>& point, bool edgesIncluded) const;
    void SetCellSize(Cell& cell, const qv::misc::Vector<float>& size);
    void UpdateTableLayout();
    void PositionCells();
    /// The sound on select when (column, row) is not the selection and the
    /// point lies in the table; then the selection with notification.
    void SelectByPointer(const qv::misc::Vector<int>& point, int row, int column);
    void NotifyParent(const char* action);
    void DrawHint(qv::graphics::CRenderer* renderer);

    std::vector<Row> m_Rows;
    boost::intrusive_ptr<qv::gui::CScrollWidget> m_ScrollBar;
    int m_VisibleColumns = 0;
    int m_VisibleRows = 0;
    qv::misc::Vector<float> m_CellSize;
    ImagePtr m_DefaultSelectedCellImage;
    ImagePtr m_DefaultCellImage;
    ImagePtr m_HintBlock;
    qv::misc::Vector<int> m_Selected{-1, -1};
    int m_Columns = 0;
    int m_RowCount = 0;
    std::string m_DefaultCellImageId;
    std::string m_DefaultSelectedCellImageId;
    std::string m_HintBlockImageId;
    int m_SelectMode = ModeClickSelect;
    const qv::graphics::CFont* m_HintFont = nullptr;
    std::wstring m_HintText;
    qv::misc::Vector<float> m_HintPosition;
    qv::misc::Vector<int> m_Hovered{0, 0};
    qv::core::TimerPtr m_HintTimer;
    float m_HintDelay = 400.0f;
    float m_HintTime = 0.0f;
    int m_HintState = HintNone;
    float m_HintTextLeft = 0.0f, m_HintTextTop = 0.0f, m_HintTextRight = 0.0f, m_HintTextBottom = 0.0f;
    qv::misc::Vector<float> m_HintFromCursor;
    bool m_ShowHints = false;
    std::string m_SoundOnOver;
    std::string m_SoundOnSelect;
    bool m_DrawSelectionBeforeCell = true;
};

} // namespace kd
