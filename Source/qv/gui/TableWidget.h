#pragma once
// A grid of cells in rows and columns, framed and ruled with pieces cut from
// one picture strip, with an optional title row that stays in place while the
// other rows scroll vertically through a scroll widget. Each cell holds a
// container widget loaded from the cell's element and a back picture behind
// it. A click can select a whole row ("row_selected", the selection picture
// behind its cells); a double click reports "table_double_click". Columns take
// the cells' preferred widths and share the free width by integer flex
// weights; rows take the height of their tallest cell. Factory type name
// "table_widget".
//
// The cell widgets are children of the table so that mouse input reaches
// them, but they are hidden: only the table's own drawing shows them (title
// row first and on top of input routing, LayerAlwaysOnTop).
//
// Element keys: "table_template", "table_height", "has_title",
// "enable_selection", "selection_back", "rows" -> "row" -> "cell" (cell keys
// "back_image", "flex" and any widget keys and children). Template keys:
// "default_back_image", "default_selection_back", "lines_image" (15 pieces
// side by side: corners, border junctions, crossing, borders, row and column
// lines), "scroll_template".
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "qv/core/Settings.h"
#include "qv/graphics/Image.h"
#include "qv/gui/ImageWidget.h"
#include "qv/gui/ScrollWidget.h"
#include "qv/gui/Widget.h"

namespace qv {
namespace gui {

class CTableWidget : public CWidget
{
public:
    enum
    {
        LinePieceCount = 15
    };

    struct Cell
    {
        WidgetPtr Content;                          ///< null in an empty cell
        boost::intrusive_ptr<CImageWidget> Back;    ///< null in an empty cell
        int32_t Flex = 0;                           ///< share of the free width; 0 = fixed
        qv::StringA88 BackImage;                    ///< the cell's own back picture
        float Width = 0.0f, Height = 0.0f;

        /// Stores the size and gives it to both widgets.
        void SetSize(float w, float h);
        void SetOffset(float x, float y);
        /// The given texture, or the cell's own back picture when `useGiven` is false.
        void SetBackImage(bool useGiven, const qv::StringA88& textureId = qv::StringA88());
    };
    typedef std::vector<Cell> Row;

    /// Empty id, layer 0, mask 0 (the factory's table).
    CTableWidget();
    /// Draws only inside its own rectangle (FlagClipDraw).
    CTableWidget(const qv::StringA88& id, uint32_t layer, int broadcastMask);
    ~CTableWidget() override;

    /// The cell's content; null outside the grid and for an empty cell.
    CWidget* GetCell(int row, int column) const;
    /// (column count, row count).
    qv::misc::Vector<int> GetCellsCount() const { return qv::misc::Vector<int>(m_ColumnCount, m_RowCount); }
    /// Appends one row from a "row" element and fills every row up to the
    /// column count with empty cells. Lays nothing out: follow it with FitCells.
    void LoadRow(const qv::core::CSettingsGroup& row, const qv::core::CSettingsGroup& templates);
    /// SetSize(GetPreferredSize()).
    void FitCells();
    /// Removes every cell (the keyboard focus leaves them first); no selection.
    void ClearTable();
    /// Ignores indices outside the rows, the selected row and a title row.
    void SelectRow(int index);
    int GetSelectedRow() const { return m_SelectedRow; }
    /// Sends "row_selected" to the parent.
    virtual void OnRowSelected();
    /// Removes the row's cells and lays out again. The selection follows its
    /// row (cleared when that row goes). Indices outside the rows: nothing.
    void RemoveRow(int index);
    /// Loads the index-th "row" element of the last Load again as a new row.
    void LoadRowTemplate(unsigned index);

    /// Column widths from the preferred widths and flexes, row heights from the
    /// tallest cells; then the scroll widget and the cell placement.
    void SetSize(float w, float h) override;
    /// Fixed widths + the widest flex column scaled up to the whole flex sum +
    /// the scroll width; the visible rows' height.
    qv::misc::Vector<float> GetPreferredSize() override;
    void OnChildAction(const char* action, CWidget* sender) override;
    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                     bool broadcast) override;
    bool OnDoubleClick(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast) override;
    bool OnMouseWheel(const qv::misc::Vector<int>& point, int delta, int keyboardState, bool broadcast) override;
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    void DoDraw(qv::graphics::CRenderer* renderer) override;

    const std::vector<float>& GetColumnWidths() const { return m_ColumnWidths; }
    const std::vector<float>& GetRowHeights() const { return m_RowHeights; }
    const std::vector<Row>& GetRows() const { return m_Rows; }
    CScrollWidget* GetScrollWidget() const { return m_Scroll.get(); }
    const qv::graphics::CImage& GetLinePiece(int i) const { return m_Pieces[static_cast<size_t>(i)]; }
    float GetPieceWidth() const { return m_PieceWidth; }
    float GetPieceHeight() const { return m_PieceHeight; }
    bool HasTitle() const { return m_HasTitle; }
    bool IsSelectionEnabled() const { return m_EnableSelection; }
    int GetTableHeight() const { return m_TableHeight; }
    const qv::StringA88& GetSelectionBack() const { return m_SelectionBack; }
    const qv::StringA88& GetDefaultBackImage() const { return m_DefaultBackImage; }
    size_t GetRowTemplateCount() const { return m_RowTemplates.size(); }

private:
    /// Preferred column widths, column flexes and row heights of the cells with content.
    void Measure(std::vector<float>& widths, std::vector<int>& flexes, std::vector<float>& heights) const;
    /// Rows 0 .. table height - 1 when the table height limits the rows, else all rows.
    float VisibleHeight(const std::vector<float>& heights) const;
    bool ScrollsRows() const { return m_TableHeight > 0 && m_TableHeight < m_RowCount; }
    void FillRows();
    void UpdateScroll();
    void LayoutCells();
    float ColumnWidth(int j) const;
    float RowHeight(int i) const;
    void DrawRow(qv::graphics::CRenderer* renderer, int i) const;
    void DrawPiece(qv::graphics::CRenderer* renderer, int piece, float x, float y, float w, float h) const;

    std::vector<Row> m_Rows;
    qv::StringA88 m_DefaultBackImage;
    int32_t m_ColumnCount = 0;
    int32_t m_RowCount = 0;
    std::vector<float> m_ColumnWidths;
    std::vector<float> m_RowHeights;
    int32_t m_TableHeight = 0;
    boost::intrusive_ptr<CScrollWidget> m_Scroll;
    bool m_HasTitle = false;
    bool m_EnableSelection = false;
    qv::StringA88 m_SelectionBack;
    int32_t m_SelectedRow = -1;
    std::array<qv::graphics::CImage, LinePieceCount> m_Pieces;
    float m_PieceWidth = 0.0f;
    float m_PieceHeight = 0.0f;
    /// Deep copies of the "row" elements of the last Load, each at its row's index.
    std::vector<std::unique_ptr<qv::core::CSettingsGroup>> m_RowTemplates;
    const qv::core::CSettingsGroup* m_Templates = nullptr;
};

} // namespace gui
} // namespace qv
