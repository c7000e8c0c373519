/*
 * Shows a grid of cells, each made of a back picture, a container for content and a selection
 * picture, in a window that can scroll by rows. Load reads the settings and builds the grid
 * through AddRow; UpdateTableLayout then fits the scroll bar, and PositionCells writes the scroll
 * value into the cells' offsets. Hit tests and drawing both read those offsets, so PositionCells
 * has to run after a change of scroll value or cell size. Pointer events turn into a selection,
 * sounds and actions sent to the parent, while DoUpdate times the hint that DoDraw puts on top.
 */
#include "game/screens/FixedTableWidget.h"

#include <algorithm>
#include <cmath>

#include "game/services/GameHelpers.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/Font.h"
#include "qv/graphics/FontManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/ButtonSound.h"
#include "qv/gui/TemplateValues.h"

namespace kd {

using qv::gui::CImageWidget;
using qv::misc::Vector;

namespace {

/// A cell picture: a box image at whole pixels, drawn by the table only.
boost::intrusive_ptr<CImageWidget> MakeCellImage(const std::string& textureId)
{
    boost::intrusive_ptr<CImageWidget> image(new CImageWidget(qv::StringA88(textureId), qv::StringA88(), 0, 0));
    image->GetImage().SetFlags(image->GetImage().GetFlags() | qv::graphics::CImage::FlagBoxImage |
                               qv::graphics::CImage::FlagIntDest);
    image->AddFlags(qv::gui::CBaseWidget::FlagHidden);
    return image;
}

/// The cell index of a coordinate; false when the cell size is zero or the
/// quotient is not a usable number.
bool CellIndex(float offset, float cellSize, int& index)
{
    if (cellSize == 0.0f)
        return false;
    const float q = offset / cellSize;
    if (!std::isfinite(q) || std::fabs(q) > 1.0e9f)
        return false;
    // The cast truncates toward zero, so an offset of -5 with a cell size of 20 also gives index
    // 0. The caller therefore has to check that the point really lies in the cell.
    index = static_cast<int>(q);
    return true;
}

void PlaySound(const std::string& name)
{
    qv::gui::PlayGuiSound(qv::StringA88(name));
}

} // namespace

CFixedTableWidget::CFixedTableWidget()
    : qv::gui::CWidget(qv::StringA88(), 0, BroadcastOnMouseMove),
      m_HintTimer(GetTimeManager().AttachTimer(GetTimeManager().GetRoot()))
{
}

// The constructor registered the timer under the time manager's root, so it has to be taken out
// there as well.
CFixedTableWidget::~CFixedTableWidget()
{
    if (m_HintTimer)
        GetTimeManager().RemoveTimer(m_HintTimer.get());
}

// The row is tested first because the column test indexes m_Rows with it. Negative indexes, such
// as the -1 of an empty selection, count as outside.
bool CFixedTableWidget::IsInGrid(int row, int column) const
{
    return row >= 0 && row < static_cast<int>(m_Rows.size()) && column >= 0 &&
           column < static_cast<int>(m_Rows[static_cast<size_t>(row)].size());
}

// The pointer leads into m_Rows, so don't keep it across AddRow or Load, which change the rows.
CFixedTableWidget::Cell* CFixedTableWidget::FindCell(int row, int column)
{
    return IsInGrid(row, column) ? &m_Rows[static_cast<size_t>(row)][static_cast<size_t>(column)] : nullptr;
}

const CFixedTableWidget::Cell* CFixedTableWidget::FindCell(int row, int column) const
{
    return IsInGrid(row, column) ? &m_Rows[static_cast<size_t>(row)][static_cast<size_t>(column)] : nullptr;
}

// Gives an empty pointer for a place outside the grid.
qv::gui::WidgetPtr CFixedTableWidget::GetCell(int row, int column) const
{
    const Cell* cell = FindCell(row, column);
    return cell ? cell->Container : qv::gui::WidgetPtr();
}

// The three widgets of a cell share one size. The container's size matters beyond its content: hit
// tests use its outline, and DoDraw uses its height to skip rows out of view.
void CFixedTableWidget::SetCellSize(Cell& cell, const Vector<float>& size)
{
    cell.Size = size;
    cell.Container->SetSize(size.X, size.Y);
    cell.BackImage->SetSize(size.X, size.Y);
    cell.SelectedImage->SetSize(size.X, size.Y);
}

// Uses m_Columns, m_CellSize and the default picture ids, so Load sets these before the first
// call. m_RowCount grows together with m_Rows and must stay equal to its size.
void CFixedTableWidget::AddRow()
{
    Row row;
    for (int c = 0; c < m_Columns; ++c) {
        Cell cell;
        cell.Container.reset(new qv::gui::CWidget(qv::StringA88(), 0, 0));
        cell.Container->AddFlags(FlagHidden);
        cell.SelectedImage = MakeCellImage(m_DefaultSelectedCellImageId);
        cell.BackImage = MakeCellImage(m_DefaultCellImageId);
        cell.BackImageId = m_DefaultCellImageId;
        cell.SelectedImageId = m_DefaultSelectedCellImageId;
        // The back picture and the container become children; the selection picture is held by the
        // cell alone. Load removes exactly these two from the children when it empties the grid.
        AddWidget(cell.BackImage);
        AddWidget(cell.Container);
        SetCellSize(cell, m_CellSize);
        row.push_back(cell);
    }
    m_Rows.push_back(row);
    ++m_RowCount;
    UpdateTableLayout();
}

// A place outside the grid is ignored. No new layout is needed, because drawing and pointer
// handling read the flags afresh each time.
void CFixedTableWidget::SetFlagToCell(int row, int column, int flag, bool on)
{
    Cell* cell = FindCell(row, column);
    if (!cell)
        return;
    // Each bit on its own: clearing several flags never sets one of them.
    const unsigned bits = static_cast<unsigned>(flag);
    if (on)
        cell->Flags |= bits;
    else
        cell->Flags &= ~bits;
}

// Replaces the whole set of flags, where SetFlagToCell changes just the given bits.
void CFixedTableWidget::SetFlagsToCell(int row, int column, int flags)
{
    if (Cell* cell = FindCell(row, column))
        cell->Flags = static_cast<unsigned>(flags);
}

// The result 0 can mean a cell without flags or a place outside the grid.
int CFixedTableWidget::GetFlagsOfCell(int row, int column) const
{
    const Cell* cell = FindCell(row, column);
    return cell ? static_cast<int>(cell->Flags) : 0;
}

// A hint already on display keeps its old text, because OnMouseMove copies the text when it makes
// the hint pending.
void CFixedTableWidget::SetHintToCell(int row, int column, const std::wstring& hint)
{
    if (Cell* cell = FindCell(row, column))
        cell->Hint = hint;
}

// Changes the window onto the grid, not the grid itself: 3 rows of height 20 make the widget 60
// high however many rows exist. The size comes first, since the layout places the scroll bar by
// it.
void CFixedTableWidget::SetVisibleSizeInCells(int rows, int columns)
{
    m_VisibleRows = rows;
    m_VisibleColumns = columns;
    SetSize(static_cast<float>(columns) * m_CellSize.X, static_cast<float>(rows) * m_CellSize.Y);
    UpdateTableLayout();
}

void CFixedTableWidget::NotifyParent(const char* action)
{
    if (m_Parent)
        m_Parent->OnChildAction(action, this);
}

void CFixedTableWidget::SetSelectedCell(int row, int column, bool notify)
{
    // Selections are stored as X = column and Y = row, the reverse of the parameter order. A place
    // outside the grid clears the selection to (-1, -1).
    const Vector<int> selection = IsInGrid(row, column) ? Vector<int>(column, row) : Vector<int>(-1, -1);
    // A changed selection is reported even with notify false; notify just forces the report for an
    // unchanged one. A "cell_selected" handler must therefore not call back with notify true, or
    // the two would call each other without end.
    if (selection == m_Selected && !notify) {
        UpdateTableLayout();
        return;
    }
    // Stored before the report so that the parent can read the new selection. The layout follows
    // the report and so takes in what the handler changed.
    m_Selected = selection;
    NotifyParent("cell_selected");
    UpdateTableLayout();
}

void CFixedTableWidget::UpdateTableLayout()
{
    if (m_Columns <= 0 || m_RowCount <= 0)
        return;
    if (m_ScrollBar) {
        // The bar works in pixels. With 10 rows of height 20 and 4 of them visible, the maximum is
        // 200, the page 80, the wheel factor 10 and a button step 20.
        if (m_VisibleRows > 0 && m_VisibleRows < m_RowCount) {
            m_ScrollBar->RemFlags(FlagHidden | FlagDisabled);
            m_ScrollBar->SetMaxValue(static_cast<float>(m_RowCount) * m_CellSize.Y);
            m_ScrollBar->SetPageSize(static_cast<float>(m_VisibleRows) * m_CellSize.Y);
            m_ScrollBar->SetWheelFactor(m_CellSize.Y * 0.5f);
            m_ScrollBar->SetButtonValue(m_CellSize.Y);
            m_ScrollBar->SetOffset(m_Size.X - m_ScrollBar->GetSize().X, 0.0f);
            m_ScrollBar->SetSize(m_ScrollBar->GetSize().X, m_Size.Y - m_ScrollBar->GetOffset().Y);
        } else {
            m_ScrollBar->AddFlags(FlagHidden | FlagDisabled);
            // Back to the top, or PositionCells would keep the cells shifted by the old scroll
            // value with no bar to move them back.
            m_ScrollBar->SetValue(0.0f);
        }
    }
    PositionCells();
}

void CFixedTableWidget::PositionCells()
{
    // Scrolling moves the cells, not the table. With a scroll value of 30 and a cell height of 20,
    // the rows start at -30, -10, 10 and so on.
    float y = m_ScrollBar ? -m_ScrollBar->GetValue() : 0.0f;
    for (Row& row : m_Rows) {
        float x = 0.0f;
        for (Cell& cell : row) {
            cell.Container->SetOffset(x, y);
            cell.BackImage->SetOffset(x, y);
            cell.SelectedImage->SetOffset(x, y);
            x += m_CellSize.X;
        }
        y += m_CellSize.Y;
    }
}

void CFixedTableWidget::OnChildAction(const char* action, qv::gui::CWidget* sender)
{
    qv::gui::CWidget::OnChildAction(action, sender);
    // The test for a null sender is needed because a table without a scroll bar would otherwise
    // match it. A null action is compared as an empty string.
    if (sender && sender == m_ScrollBar.get() && std::string(action ? action : "") == "value_changed")
        PositionCells();
}

bool CFixedTableWidget::InTableRect(const Vector<int>& point, bool edgesIncluded) const
{
    const float x = static_cast<float>(point.X), y = static_cast<float>(point.Y);
    // Taking the minimum and maximum keeps the test valid for a negative size. At width 100, x 100
    // counts only when the edges are included, as the hint test asks; the sounds use the stricter
    // form.
    const float x0 = std::min(0.0f, m_Size.X), x1 = std::max(0.0f, m_Size.X);
    const float y0 = std::min(0.0f, m_Size.Y), y1 = std::max(0.0f, m_Size.Y);
    if (edgesIncluded)
        return x >= x0 && x <= x1 && y >= y0 && y <= y1;
    return x >= x0 && x < x1 && y >= y0 && y < y1;
}

// Returns the first match in row order and leaves row and column untouched when there is none.
// Flags are not looked at, so callers test FlagCellEnabled themselves.
bool CFixedTableWidget::CellAt(const Vector<int>& point, int& row, int& column) const
{
    const Vector<float> p(static_cast<float>(point.X), static_cast<float>(point.Y));
    for (size_t r = 0; r < m_Rows.size(); ++r)
        for (size_t c = 0; c < m_Rows[r].size(); ++c)
            if (m_Rows[r][c].Container && m_Rows[r][c].Container->GetPoly().IsContains(p)) {
                row = static_cast<int>(r);
                column = static_cast<int>(c);
                return true;
            }
    return false;
}

void CFixedTableWidget::SelectByPointer(const Vector<int>& point, int row, int column)
{
    // The comparison has to come before SetSelectedCell, which overwrites m_Selected. The sound is
    // for a new cell only, but the parent gets "cell_selected" for a repeated one too.
    if (Vector<int>(column, row) != m_Selected && InTableRect(point, false))
        PlaySound(m_SoundOnSelect);
    SetSelectedCell(row, column, true);
}

bool CFixedTableWidget::OnMouseMove(const Vector<int>& point, int keyboardState, bool broadcast)
{
    if (m_Rows.empty() || m_Rows.front().empty() || !m_Rows.front().front().Container)
        return false;
    // The first cell's offset already contains the scrolling, so the index comes straight from the
    // distance to it: with that cell at y -30 and a cell height of 20, a point at y 15 gives 45 /
    // 20 and thus row 2.
    const qv::gui::CWidget& first = *m_Rows.front().front().Container;
    int column = -1, row = -1;
    const bool indexed = CellIndex(static_cast<float>(point.X) - first.GetOffset().X, m_CellSize.X, column) &&
                         CellIndex(static_cast<float>(point.Y) - first.GetOffset().Y, m_CellSize.Y, row);
    const Cell* cell = indexed ? FindCell(row, column) : nullptr;
    if (cell && !(cell->Container && cell->Container->GetPoly().IsContains(
                                         Vector<float>(static_cast<float>(point.X), static_cast<float>(point.Y)))))
        cell = nullptr;

    if (!cell) {
        m_HintState = HintNone;
        m_HintTime = 0.0f;
        // Without a cell under the pointer, this mode has no selection. The parent is told on each
        // such move, even if the selection was empty before.
        if (m_SelectMode == ModeOverSelect)
            SetSelectedCell(-1, -1, true);
        m_Hovered = Vector<int>(-1, -1);
        return qv::gui::CWidget::OnMouseMove(point, keyboardState, broadcast);
    }

    const Vector<int> here(column, row);
    // In ModeOverSelect, SelectByPointer plays the selection sound instead, so one move doesn't
    // start both.
    if (here != m_Hovered && m_SelectMode != ModeOverSelect && InTableRect(point, false))
        PlaySound(m_SoundOnOver);
    // A handler reached from here must leave the rows in place, because cell is read again below
    // for the hint.
    if (m_SelectMode == ModeOverSelect) {
        if (cell->Flags & FlagCellEnabled)
            SelectByPointer(point, row, column);
        else
            SetSelectedCell(-1, -1, true);
    }
    // While the hint is pending, each move in the cell renews its text and position; once shown,
    // it stays where it is until the pointer leaves the cell.
    if (m_ShowHints && m_HintState != HintShown && (cell->Flags & FlagCellShowHint) && !cell->Hint.empty() &&
        InTableRect(point, true)) {
        m_HintText = cell->Hint;
        m_HintState = HintPending;
        m_HintPosition = Vector<float>(static_cast<float>(point.X) + m_HintFromCursor.X,
                                       static_cast<float>(point.Y) + m_HintFromCursor.Y);
    }
    // The first move into a cell thus never leaves a hint pending; a second move in the same cell
    // does. The delay still counts from the entry: with a delay of 0.5 and the second move at 0.2,
    // the hint appears once the time reaches 0.5.
    if (here != m_Hovered) {
        // Entering a cell starts its time again (and cancels a hint just made pending).
        m_HintState = HintNone;
        m_HintTime = 0.0f;
        m_Hovered = here;
    }
    return qv::gui::CWidget::OnMouseMove(point, keyboardState, broadcast);
}

bool CFixedTableWidget::OnMouseDown(const Vector<int>& point, MouseButtons button, int keyboardState,
                                    bool broadcast)
{
    if (button == LeftButton) {
        int row = -1, column = -1;
        // The order of the conditions matters: CellAt fills row and column, and after its success
        // FindCell cannot return null.
        if (m_SelectMode == ModeClickSelect && CellAt(point, row, column) &&
            (FindCell(row, column)->Flags & FlagCellEnabled))
            SelectByPointer(point, row, column);
        // Sent for a left press anywhere, with or without a cell, and after the selection so that
        // the parent finds it up to date.
        NotifyParent("mouse_click");
    }
    qv::gui::CWidget::OnMouseDown(point, button, keyboardState, broadcast);
    return true;
}

bool CFixedTableWidget::OnDoubleClick(const Vector<int>& point, int keyboardState, bool broadcast)
{
    int row = -1, column = -1;
    // Works in any select mode, but only on enabled cells. The parent gets "cell_selected" first
    // and "double_click" after it.
    if (CellAt(point, row, column) && (FindCell(row, column)->Flags & FlagCellEnabled)) {
        SelectByPointer(point, row, column);
        NotifyParent("double_click");
    }
    qv::gui::CWidget::OnDoubleClick(point, keyboardState, broadcast);
    return true;
}

bool CFixedTableWidget::OnMouseUp(const Vector<int>& point, MouseButtons button, int keyboardState, bool broadcast)
{
    // Brings the cell offsets in line with the scroll bar's value before the event is passed on.
    PositionCells();
    return qv::gui::CWidget::OnMouseUp(point, button, keyboardState, broadcast);
}

bool CFixedTableWidget::OnMouseWheel(const Vector<int>& point, int delta, int keyboardState, bool broadcast)
{
    PositionCells();
    if (qv::gui::CWidget::OnMouseWheel(point, delta, keyboardState, broadcast))
        return true;
    // A wheel event that nothing else took goes to the scroll bar, so the table also scrolls with
    // the pointer over its cells. A hidden or disabled bar is left alone.
    if (m_ScrollBar && !(m_ScrollBar->GetFlags() & (FlagHidden | FlagDisabled)))
        return m_ScrollBar->OnMouseWheel(point, delta, keyboardState, broadcast);
    return false;
}

void CFixedTableWidget::DoUpdate()
{
    // The time runs on whether or not a hint is pending; OnMouseMove sets it back on entering or
    // leaving a cell. A hint made pending after the delay has passed is therefore shown at the
    // next update.
    if (m_HintTimer)
        m_HintTime += m_HintTimer->GetFrameDelta();
    if (m_HintState == HintPending && m_HintTime >= m_HintDelay)
        m_HintState = HintShown;
    qv::gui::CWidget::DoUpdate();
}

void CFixedTableWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    if (element.IsValue("draw_selection_before_cell"))
        m_DrawSelectionBeforeCell = element.GetValue("draw_selection_before_cell") == "true";
    const qv::core::CSettingsGroup& tmpl = qv::gui::FindTemplate(element, templates, "fixed_table_template");
    qv::gui::CWidget::Load(element, templates);

    if (tmpl.IsValue("sound_on_over"))
        m_SoundOnOver = tmpl.GetValue("sound_on_over");
    if (tmpl.IsValue("sound_on_select"))
        m_SoundOnSelect = tmpl.GetValue("sound_on_select");
    const std::string& font = tmpl.GetValue("hint_font");
    // Without a font name there is no font, and DoDraw then shows no hint.
    m_HintFont = font.empty() ? nullptr : qv::core::CFontManager::Instance().GetItem(font.c_str());
    const struct
    {
        const char* key;
        float* value;
    } floats[] = {{"hint_from_cursor_offset_x", &m_HintFromCursor.X},
                  {"hint_from_cursor_offset_y", &m_HintFromCursor.Y},
                  {"hint_text_offset_left", &m_HintTextLeft},
                  {"hint_text_offset_top", &m_HintTextTop},
                  {"hint_text_offset_right", &m_HintTextRight},
                  {"hint_text_offset_bottom", &m_HintTextBottom},
                  {"show_hint_delay", &m_HintDelay}};
    // Each value is set to 0 first, so nothing from an earlier Load stays behind.
    for (const auto& f : floats) {
        *f.value = 0.0f;
        qv::gui::ReadFloat(tmpl, f.key, *f.value);
    }
    m_HintBlockImageId = tmpl.GetValue("hint_image_block");
    m_HintBlock.reset(new CImageWidget(qv::StringA88(m_HintBlockImageId), qv::StringA88(), 0, 0));
    m_HintBlock->GetImage().SetFlags(m_HintBlock->GetImage().GetFlags() | qv::graphics::CImage::FlagBoxImage |
                                     qv::graphics::CImage::FlagIntDest);

    m_DefaultCellImageId = tmpl.GetValue("default_cell_back_image");
    m_DefaultSelectedCellImageId = tmpl.GetValue("default_selected_cell_back_image");
    m_DefaultCellImage.reset(new CImageWidget(qv::StringA88(m_DefaultCellImageId), qv::StringA88(), 0, 0));
    m_DefaultCellImage->SetStretchType(CImageWidget::StretchMaximum);
    m_DefaultSelectedCellImage.reset(
        new CImageWidget(qv::StringA88(m_DefaultSelectedCellImageId), qv::StringA88(), 0, 0));
    m_DefaultSelectedCellImage->SetStretchType(CImageWidget::StretchMaximum);

    m_CellSize = Vector<float>();
    qv::gui::ReadFloat(element, "cell_size_x", m_CellSize.X);
    qv::gui::ReadFloat(element, "cell_size_y", m_CellSize.Y);
    int columns = 0, rows = 0, visibleRows = 0;
    qv::gui::ReadInt(element, "size_in_imagebox_x", columns);
    qv::gui::ReadInt(element, "size_in_imagebox_y", rows);
    qv::gui::ReadInt(element, "visible_height", visibleRows);
    m_ShowHints = element.GetValue("show_hints") == "true";
    // A negative column count becomes 0. The visible columns start as the full width of the grid,
    // since only rows scroll.
    m_VisibleColumns = m_Columns = std::max(0, columns);
    m_VisibleRows = visibleRows;
    // Has to be reset along with m_Rows, because AddRow counts up from it.
    m_RowCount = 0;
    // A second Load starts from an empty grid.
    for (Row& row : m_Rows)
        for (Cell& cell : row) {
            RemoveWidget(cell.BackImage.get());
            RemoveWidget(cell.Container.get());
        }
    m_Rows.clear();
    // The old selection could point outside the new grid. It is cleared without telling the
    // parent.
    m_Selected = Vector<int>(-1, -1);

    for (int i = 0; i < rows; ++i)
        AddRow();
    for (Row& row : m_Rows)
        for (Cell& cell : row)
            SetCellSize(cell, m_CellSize);
    m_DefaultCellImage->SetSize(m_CellSize.X, m_CellSize.Y);
    m_DefaultSelectedCellImage->SetSize(m_CellSize.X, m_CellSize.Y);

    if (m_ScrollBar) {
        RemoveWidget(m_ScrollBar.get());
        m_ScrollBar.reset();
    }
    // The scroll bar exists only if the template names one; the code that uses it therefore tests
    // the pointer first.
    if (!tmpl.GetValue("scroll_template").empty()) {
        m_ScrollBar.reset(new qv::gui::CScrollWidget());
        m_ScrollBar->Load(tmpl, templates);
        m_ScrollBar->AddFlags(FlagHidden | FlagDisabled);
    }
    const float visibleWidth = static_cast<float>(m_VisibleColumns) * m_CellSize.X;
    const float visibleHeight = static_cast<float>(m_VisibleRows) * m_CellSize.Y;
    if (m_ScrollBar) {
        m_ScrollBar->SetLayer(GetLayer());
        m_ScrollBar->RemFlags(FlagHidden | FlagDisabled);
        m_ScrollBar->SetWheelFactor(1.0f);
        m_ScrollBar->SetValue(0.0f);
        m_ScrollBar->SetAnchors(AnchorTop | AnchorBottom);
        m_ScrollBar->SetSize(m_ScrollBar->GetSize().X, visibleHeight);
        m_ScrollBar->SetPageSize(static_cast<float>(m_VisibleRows));
        m_ScrollBar->SetOffset(visibleWidth, 0.0f);
        // The bar's width is added to that of the cells: 4 columns of 50 with a bar 16 wide make
        // 216, and the bar starts at 200.
        SetSize(visibleWidth + m_ScrollBar->GetSize().X, visibleHeight);
        AddWidget(m_ScrollBar);
        // Replaces the starting values above with pixel values if the rows don't fit, or hides the
        // bar if they do. A grid without rows or columns is left as set here.
        UpdateTableLayout();
    } else {
        SetSize(visibleWidth, visibleHeight);
    }
    PositionCells();
}

void CFixedTableWidget::DoDraw(qv::graphics::CRenderer* renderer)
{
    qv::gui::CWidget::DoDraw(renderer);
    const float shownHeight = static_cast<float>(m_VisibleRows) * m_CellSize.Y;
    renderer->PushState();
    // Cuts off rows that are scrolled partly out of view, so they don't show above or below the
    // window.
    renderer->SetClipPoly(qv::misc::Poly<4>(
        Vector<float>(0.0f, 0.0f), Vector<float>(static_cast<float>(m_Columns) * m_CellSize.X, 0.0f),
        Vector<float>(static_cast<float>(m_Columns) * m_CellSize.X, shownHeight), Vector<float>(0.0f, shownHeight)));
    for (size_t r = 0; r < m_Rows.size(); ++r) {
        const Row& row = m_Rows[r];
        if (row.empty() || !row.front().Container)
            continue;
        const qv::gui::CWidget& first = *row.front().Container;
        const float top = first.GetOffset().Y;
        // Skips rows wholly outside the window. With a row height of 20 and 60 shown, a row at -20
        // or 60 is skipped, while one at -10 is drawn and clipped.
        if (top + first.GetSize().Y <= 0.0f || top >= shownHeight)
            continue;
        for (size_t c = 0; c < row.size(); ++c) {
            const Cell& cell = row[c];
            if (!(cell.Flags & FlagCellVisible))
                continue;
            const bool selected = m_Selected == Vector<int>(static_cast<int>(c), static_cast<int>(r));
            cell.BackImage->Draw(renderer);
            // The selection lies either between the back picture and the content or over both, as
            // "draw_selection_before_cell" chose in Load.
            if (m_DrawSelectionBeforeCell && selected)
                cell.SelectedImage->Draw(renderer);
            cell.Container->Draw(renderer);
            if (!m_DrawSelectionBeforeCell && selected)
                cell.SelectedImage->Draw(renderer);
        }
    }
    // The clip is lifted before the hint is drawn, since the hint may reach past the cells.
    renderer->PopState();
    if (m_HintState == HintShown && m_HintFont)
        DrawHint(renderer);
}

// Needs m_HintFont, which DoDraw has checked. The block is the text's size plus the margins on its
// four sides.
void CFixedTableWidget::DrawHint(qv::graphics::CRenderer* renderer)
{
    const float tw = static_cast<float>(m_HintFont->GetStringWidth(m_HintText));
    const float th = static_cast<float>(m_HintFont->PixHeight);
    const Vector<float> screen = GetAbsPos(true);
    const float w = tw + m_HintTextLeft + m_HintTextRight;
    const float h = th + m_HintTextTop + m_HintTextBottom;
    float x = m_HintPosition.X, y = m_HintPosition.Y;
    // Keep the block on the virtual screen.
    const Vector<int> res = renderer->GetSourceResolution();
    // The hint position is relative to the table, so the table's place on the screen is added for
    // the test. With a screen 1024 wide, the table at 800, the hint at 150 and a block width of
    // 100, the overhang is 26 and x becomes 124.
    const float overRight = x + w + screen.X - static_cast<float>(res.X);
    if (overRight > 0.0f)
        x -= overRight;
    const float overBottom = y + h + screen.Y - static_cast<float>(res.Y);
    if (overBottom > 0.0f)
        y -= overBottom;
    if (m_HintBlock) {
        m_HintBlock->SetOffset(x, y);
        m_HintBlock->SetSize(w, h);
        m_HintBlock->Draw(renderer);
    }
    renderer->RenderString(m_HintFont, m_HintText, x + m_HintTextLeft, y + m_HintTextTop, 2, 2, 1.0f,
                           qv::graphics::Color(255, 255, 255, 255), qv::graphics::Color(0, 0, 0, 0));
}

} // namespace kd
