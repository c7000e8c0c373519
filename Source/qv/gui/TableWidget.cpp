/*
 * Lays out rows of cells, each with a content widget and a back picture, and draws them with grid
 * lines cut from one strip. Load fills m_Rows through LoadRow and then calls FitCells; SetSize
 * measures the cells, shares out the width and goes on to UpdateScroll and LayoutCells, which give
 * the scroll bar its range and the cells their places. A move of the scroll bar returns through
 * OnChildAction to LayoutCells alone. Cells are children for input but carry FlagHidden, and
 * DoDraw paints them itself. m_RowHeights and m_ColumnWidths hold the last measurement, so adding
 * rows calls for a new SetSize.
 */
#include "qv/gui/TableWidget.h"

#include <algorithm>
#include <strings.h>

#include "qv/graphics/Renderer.h"
#include "qv/gui/LayoutBox.h"
#include "qv/gui/TemplateValues.h"

namespace qv {
namespace gui {

namespace {

typedef qv::misc::Vector<float> FloatPoint;

const uint32_t BackFlags = qv::graphics::CImage::FlagBoxImage | qv::graphics::CImage::FlagIntDest;

float Sum(const std::vector<float>& v, size_t count)
{
    float s = 0.0f;
    // A count beyond the end is cut off: for {20, 30, 40} a count of 2 gives 50 and a count of 5
    // gives 90.
    for (size_t i = 0; i < count && i < v.size(); ++i)
        s += v[i];
    return s;
}

} // namespace

// --- cell ---

void CTableWidget::Cell::SetSize(float w, float h)
{
    Width = w;
    Height = h;
    // Cells added by FillRows to pad a short row have neither content nor back picture, hence the
    // null checks here and wherever cells are walked.
    if (Content)
        Content->SetSize(w, h);
    if (Back)
        Back->SetSize(w, h);
}

void CTableWidget::Cell::SetOffset(float x, float y)
{
    if (Content)
        Content->SetOffset(x, y);
    if (Back)
        Back->SetOffset(x, y);
}

void CTableWidget::Cell::SetBackImage(bool useGiven, const qv::StringA88& textureId)
{
    if (!Back)
        return;
    // With useGiven false the cell returns to its own BackImage, which is how a row loses its
    // selection look.
    Back->SetImage(useGiven ? textureId : BackImage);
    Back->GetImage().SetFlags(Back->GetImage().GetFlags() | BackFlags);
}

// --- table ---

CTableWidget::CTableWidget() : CTableWidget(qv::StringA88(), 0, 0) {}

CTableWidget::CTableWidget(const qv::StringA88& id, uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask)
{
    // Scrolled rows are placed beyond the table's edges, so drawing has to be clipped to it.
    AddFlags(FlagClipDraw);
}

CTableWidget::~CTableWidget() = default;

CWidget* CTableWidget::GetCell(int row, int column) const
{
    if (row < 0 || column < 0 || row >= m_RowCount || column >= m_ColumnCount)
        return nullptr;
    const Row& r = m_Rows[static_cast<size_t>(row)];
    // A padding cell inside the grid also gives null, so callers must check the result even for
    // valid indices.
    return static_cast<size_t>(column) < r.size() ? r[static_cast<size_t>(column)].Content.get() : nullptr;
}

void CTableWidget::LoadRow(const qv::core::CSettingsGroup& row, const qv::core::CSettingsGroup& templates)
{
    Row cells;
    int walked = 0;
    for (const qv::core::CSettingsGroup* c = row.GetChildRef("cell"); c; c = c->GetNextSiblingRef())
    {
        // Every sibling passed counts towards the row's width, cell or not.
        ++walked;
        // Skipped siblings still widen the table. The children cell, note, cell make two cells but
        // a walked count of 3, and FillRows then pads the row with one empty cell.
        if (c->GetId() != qv::StringA88("cell"))
            continue;
        Cell cell;
        cell.Content.reset(new CWidget(qv::StringA88(), 0, 0));
        cell.Content->Load(*c, templates);
        // The hidden flag leaves the painting to DrawRow, which DoDraw calls in its own order and
        // under its own clip.
        cell.Content->AddFlags(FlagHidden);
        cell.BackImage = qv::StringA88(c->GetValue("back_image"));
        if (cell.BackImage.empty())
            cell.BackImage = m_DefaultBackImage;
        cell.Back.reset(new CImageWidget(cell.BackImage, qv::StringA88(), 0, 0));
        cell.Back->AddFlags(FlagHidden);
        cell.Back->GetImage().SetFlags(cell.Back->GetImage().GetFlags() | BackFlags);
        ReadInt(*c, "flex", cell.Flex);
        cells.push_back(cell);
        AddWidget(cell.Back);
        AddWidget(cell.Content);
    }
    m_Rows.push_back(std::move(cells));
    m_ColumnCount = std::max(m_ColumnCount, walked);
    ++m_RowCount;
    // A row wider than those before it makes the earlier rows short, so all are padded here.
    // Nothing is measured or placed yet: Load does that once with FitCells after the last row, and
    // a row added later gets its sizes with the next SetSize.
    FillRows();
}

void CTableWidget::FillRows()
{
    for (Row& r : m_Rows)
        if (r.size() < static_cast<size_t>(m_ColumnCount))
            r.resize(static_cast<size_t>(m_ColumnCount));
}

void CTableWidget::FitCells()
{
    // The preferred size comes from the cells' contents, and SetSize then does the whole layout
    // for it.
    const FloatPoint p = GetPreferredSize();
    SetSize(p.X, p.Y);
}

void CTableWidget::ClearTable()
{
    // The focus is given up before the cells are removed, so it cannot stay on one of them.
    if (m_RowCount != 0 && m_ColumnCount != 0)
        SetChildFocused(nullptr);
    for (Row& r : m_Rows)
        for (Cell& c : r)
        {
            if (c.Content)
                RemoveWidget(c.Content.get());
            if (c.Back)
                RemoveWidget(c.Back.get());
        }
    m_Rows.clear();
    m_RowCount = 0;
    m_ColumnCount = 0;
    // The stored sizes go together with the rows. The scroll bar and the row templates stay, so
    // LoadRowTemplate can still fill the emptied table.
    m_RowHeights.clear();
    m_ColumnWidths.clear();
    m_SelectedRow = -1;
}

void CTableWidget::SelectRow(int index)
{
    // The title row cannot be selected, and selecting the current row again sends no new report.
    if (index < 0 || index >= m_RowCount || index == m_SelectedRow || (index == 0 && m_HasTitle))
        return;
    if (m_SelectedRow >= 0 && m_SelectedRow < m_RowCount)
        for (Cell& c : m_Rows[static_cast<size_t>(m_SelectedRow)])
            c.SetBackImage(false);
    // The index is stored before OnRowSelected, so a listener asking for the selection gets the
    // new row.
    m_SelectedRow = index;
    for (Cell& c : m_Rows[static_cast<size_t>(index)])
        c.SetBackImage(true, m_SelectionBack);
    OnRowSelected();
}

void CTableWidget::OnRowSelected()
{
    if (m_Parent)
        m_Parent->OnChildAction("row_selected", this);
}

void CTableWidget::RemoveRow(int index)
{
    if (index < 0 || index >= m_RowCount)
        return;
    for (Cell& c : m_Rows[static_cast<size_t>(index)])
    {
        if (c.Content)
            RemoveWidget(c.Content.get());
        if (c.Back)
            RemoveWidget(c.Back.get());
    }
    m_Rows.erase(m_Rows.begin() + index);
    // The heights are erased in step with the rows, or every later row would take its neighbour's
    // height. The list may be shorter than the rows if some were added since the last measurement.
    if (static_cast<size_t>(index) < m_RowHeights.size())
        m_RowHeights.erase(m_RowHeights.begin() + index);
    --m_RowCount;
    m_ColumnCount = 0;
    // Rows are padded to full width, so the count drops only when the last row has gone, and then
    // to 0.
    for (const Row& r : m_Rows)
        m_ColumnCount = std::max(m_ColumnCount, static_cast<int32_t>(r.size()));
    // The selection stays with its row; a removed selected row leaves none.
    if (m_SelectedRow == index)
        m_SelectedRow = -1;
    else if (m_SelectedRow > index)
        --m_SelectedRow;
    // Closes the gap by moving the later rows up. The column widths stay as last measured.
    LayoutCells();
}

void CTableWidget::LoadRowTemplate(unsigned index)
{
    // An index without a template, or a call before any Load, adds nothing.
    if (index < m_RowTemplates.size() && m_RowTemplates[index] && m_Templates)
        LoadRow(*m_RowTemplates[index], *m_Templates);
}

// --- sizes ---

void CTableWidget::Measure(std::vector<float>& widths, std::vector<int>& flexes, std::vector<float>& heights) const
{
    widths.assign(static_cast<size_t>(m_ColumnCount), 0.0f);
    flexes.assign(static_cast<size_t>(m_ColumnCount), 0);
    heights.assign(static_cast<size_t>(m_RowCount), 0.0f);
    for (size_t i = 0; i < m_Rows.size(); ++i)
        for (size_t j = 0; j < m_Rows[i].size() && j < widths.size(); ++j)
        {
            const Cell& c = m_Rows[i][j];
            // Padding cells add neither size nor weight.
            if (!c.Content)
                continue;
            FloatPoint p;
            if (c.Content->GetLayoutBox())
                p = c.Content->GetLayoutBox()->CalcPreferredSize();
            heights[i] = std::max(heights[i], p.Y);
            // A column takes the widest preferred width and the largest flex found in any of its
            // rows, so one flexible cell makes the whole column flexible.
            widths[j] = std::max(widths[j], p.X);
            flexes[j] = std::max(flexes[j], c.Flex);
        }
}

float CTableWidget::VisibleHeight(const std::vector<float>& heights) const
{
    // m_TableHeight is a number of rows, not pixels. With ten rows of 20 and a table height of 3,
    // a scrolling table shows 60 of 200; the title row counts as one of the three.
    return Sum(heights, ScrollsRows() ? static_cast<size_t>(m_TableHeight) : heights.size());
}

void CTableWidget::SetSize(float w, float h)
{
    CBaseWidget::SetSize(w, h);
    std::vector<int> flexes;
    // The members are measured anew on every call, because the loop below overwrites the flexible
    // columns with their shares.
    Measure(m_ColumnWidths, flexes, m_RowHeights);
    // Negative weights from data count as fixed columns (the sum stays a safe divisor).
    long long flexSum = 0;
    float fixed = 0.0f;
    for (size_t j = 0; j < flexes.size(); ++j)
        if (flexes[j] > 0)
            flexSum += flexes[j];
        else
            fixed += m_ColumnWidths[j];
    // Flexible columns divide what the fixed ones leave, by weight. At width 400 with one fixed
    // column of 100 and weights 1 and 2, they get 100 and 200. Without weights the measured widths
    // stand.
    if (flexSum > 0)
        for (size_t j = 0; j < flexes.size(); ++j)
            if (flexes[j] > 0)
                m_ColumnWidths[j] = static_cast<float>(flexes[j]) * (m_Size.X - fixed) / static_cast<float>(flexSum);
    for (size_t i = 0; i < m_Rows.size(); ++i)
        for (size_t j = 0; j < m_Rows[i].size(); ++j)
            m_Rows[i][j].SetSize(ColumnWidth(static_cast<int>(j)), RowHeight(static_cast<int>(i)));
    // Ends in LayoutCells, so the cells are also moved to fit their new sizes.
    UpdateScroll();
}

FloatPoint CTableWidget::GetPreferredSize()
{
    // Measuring into locals keeps the current layout untouched by a mere question for the size.
    std::vector<float> widths, heights;
    std::vector<int> flexes;
    Measure(widths, flexes, heights);
    long long flexSum = 0;
    float fixed = 0.0f;
    for (size_t j = 0; j < flexes.size(); ++j)
        if (flexes[j] > 0)
            flexSum += flexes[j];
        else
            fixed += widths[j];
    float flexPart = 0.0f;
    // Finds the smallest share in which each flexible column still reaches its own width. Widths
    // 50 and 60 with weights 1 and 2 need 50 * 3 / 1 = 150 and 60 * 3 / 2 = 90; 150 wins, and
    // SetSize turns it into 50 and 100.
    for (size_t j = 0; j < flexes.size(); ++j)
        if (flexes[j] > 0)
            flexPart = std::max(flexPart, widths[j] * static_cast<float>(flexSum) / static_cast<float>(flexes[j]));
    const float scroll = m_Scroll ? m_Scroll->GetSize().X : 0.0f;
    return FloatPoint(fixed + flexPart + scroll, VisibleHeight(heights));
}

float CTableWidget::ColumnWidth(int j) const
{
    // A column not measured yet has width 0; RowHeight treats rows the same way.
    return j >= 0 && static_cast<size_t>(j) < m_ColumnWidths.size() ? m_ColumnWidths[static_cast<size_t>(j)] : 0.0f;
}

float CTableWidget::RowHeight(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < m_RowHeights.size() ? m_RowHeights[static_cast<size_t>(i)] : 0.0f;
}

void CTableWidget::UpdateScroll()
{
    if (m_ColumnCount < 1 || m_RowCount <= 0)
        return;
    if (m_Scroll)
    {
        if (ScrollsRows())
        {
            // The title does not scroll, so it is taken out of both the range and the page. Ten
            // rows of 20 with a table height of 4 and a title give a range of 180, a page of 60
            // and a wheel step of 12.
            float total = Sum(m_RowHeights, m_RowHeights.size());
            float visible = Sum(m_RowHeights, static_cast<size_t>(m_TableHeight));
            const float title = m_HasTitle ? RowHeight(0) : 0.0f;
            total -= title;
            visible -= title;
            m_Scroll->RemFlags(FlagHidden | FlagDisabled);
            m_Scroll->SetMaxValue(total);
            m_Scroll->SetPageSize(visible);
            // A wheel step moves a fifth of the visible rows.
            m_Scroll->SetWheelFactor(0.2f * visible);
            const float sw = m_Scroll->GetSize().X;
            // The bar stands at the right edge and starts below the title row.
            m_Scroll->SetOffset(m_Size.X - sw, title);
            m_Scroll->SetSize(sw, m_Size.Y - title);
        }
        else
        {
            // With nothing to scroll the range is emptied as well as the bar hidden.
            m_Scroll->SetMaxValue(0.0f);
            m_Scroll->SetPageSize(0.0f);
            m_Scroll->AddFlags(FlagHidden | FlagDisabled);
        }
    }
    // Runs with or without a bar, since SetSize relies on it to place the cells.
    LayoutCells();
}

void CTableWidget::LayoutCells()
{
    float a = m_Scroll ? -m_Scroll->GetValue() : 0.0f;
    for (size_t i = 0; i < m_Rows.size(); ++i)
    {
        // The title row never scrolls; the others slide under it.
        const float y = (m_HasTitle && i == 0) ? 0.0f : a;
        float x = 0.0f;
        for (size_t j = 0; j < m_Rows[i].size(); ++j)
        {
            m_Rows[i][j].SetOffset(x, y);
            x += ColumnWidth(static_cast<int>(j));
        }
        // The title's height is added although the title itself stays at 0, so the next row starts
        // below it. With a title, rows of 20 and a scroll value of 30, row 1 lands at -10 and row
        // 2 at 10.
        a += RowHeight(static_cast<int>(i));
    }
}

// --- input ---

void CTableWidget::OnChildAction(const char* action, CWidget* sender)
{
    CWidget::OnChildAction(action, sender);
    // Just the table's own bar counts; a "value_changed" from a slider in some cell moves nothing.
    if (m_Scroll && sender == m_Scroll.get() && action && ::strcasecmp(action, "value_changed") == 0)
        LayoutCells();
}

bool CTableWidget::OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                               bool broadcast)
{
    // A listener may drop the last reference to the table, so one is held until the method
    // returns. With a count of 0 nobody owns it by reference, and taking one here could destroy
    // the table on leaving.
    boost::intrusive_ptr<CTableWidget> keep(GetRefCount() > 0 ? this : nullptr);
    if (m_EnableSelection)
    {
        // Every row hit is selected in turn (no stop at the first hit), so a row
        // scrolled under the title row wins over the title. The hits are found
        // first: a script answering "row_selected" may change the rows.
        std::vector<int> hits;
        for (size_t i = 0; i < m_Rows.size(); ++i)
            for (const Cell& c : m_Rows[i])
                if (c.Content &&
                    c.Content->GetPoly().IsContains(static_cast<float>(point.X), static_cast<float>(point.Y)))
                    hits.push_back(static_cast<int>(i));
        // SelectRow checks the range again, so an index that no longer exists after a handler
        // removed rows is ignored.
        for (int i : hits)
            SelectRow(i);
    }
    return CBaseWidget::OnMouseDown(point, button, keyboardState, broadcast);
}

bool CTableWidget::OnDoubleClick(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast)
{
    boost::intrusive_ptr<CTableWidget> keep(GetRefCount() > 0 ? this : nullptr);
    int hits = 0;
    for (size_t i = (m_HasTitle ? 1 : 0); i < m_Rows.size(); ++i)
        for (const Cell& c : m_Rows[i])
            if (c.Content && c.Content->GetPoly().IsContains(static_cast<float>(point.X), static_cast<float>(point.Y)))
                ++hits;
    // The parent is tested in each round because a handler may detach the table.
    for (int k = 0; k < hits; ++k)
        if (m_Parent)
            m_Parent->OnChildAction("table_double_click", this);
    return CBaseWidget::OnDoubleClick(point, keyboardState, broadcast);
}

bool CTableWidget::OnMouseWheel(const qv::misc::Vector<int>& point, int delta, int keyboardState, bool broadcast)
{
    // Children get the wheel first, so a scrolling widget inside a cell takes precedence over the
    // table's bar.
    if (CBaseWidget::OnMouseWheel(point, delta, keyboardState, broadcast))
        return true;
    if (!m_Scroll)
        return false;
    // The bar's answer is ignored: a table with a bar consumes the wheel even when the bar does
    // not move.
    m_Scroll->OnMouseWheel(point, delta, keyboardState, broadcast);
    return true;
}

// --- loading ---

void CTableWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    // Makes a repeated Load replace the rows instead of appending to them.
    ClearTable();
    // This is a pointer to the caller's group, not a copy, so the group must outlive every later
    // LoadRowTemplate.
    m_Templates = &templates;
    const qv::core::CSettingsGroup& tmpl =
        templates.GetChildByAttribute("table_template", "id", element.GetValue("table_template"));
    m_DefaultBackImage = qv::StringA88(tmpl.GetValue("default_back_image"));

    // The strip holds 15 pieces side by side; a one-pixel margin around each
    // piece is never drawn. A strip too narrow for pieces draws no lines.
    {
        qv::graphics::CImage strip(qv::StringA88(tmpl.GetValue("lines_image")));
        strip.SetFlags(qv::graphics::CImage::FlagIntDest);
        unsigned tw = 0, th = 0;
        if (strip.GetTexture())
            strip.GetTextureSize(tw, th);
        // A strip 150 wide gives a = 10: piece 0 is taken from x = 1 with width 8, and piece 14
        // from x = 141. A piece needs a > 2, or nothing would be left between its margins.
        const int a = static_cast<int>(tw / LinePieceCount);
        const int b = static_cast<int>(th);
        const bool usable = strip.GetTexture() && a > 2 && b > 0;
        for (int i = 0; i < LinePieceCount; ++i)
        {
            m_Pieces[static_cast<size_t>(i)] = usable ? strip : qv::graphics::CImage();
            if (usable)
                m_Pieces[static_cast<size_t>(i)].SetSourceRect(qv::misc::Rect<int>(1 + i * a, 0, a - 2, b));
        }
        m_PieceWidth = usable ? static_cast<float>(a - 2) : 0.0f;
        m_PieceHeight = usable ? static_cast<float>(b) : 0.0f;
    }

    // Here and for the two switches below, a missing key keeps the value from before.
    if (element.IsValue("table_height"))
        ReadInt(element, "table_height", m_TableHeight);
    if (element.IsValue("has_title"))
        m_HasTitle = element.GetValue("has_title") == "true";
    if (element.IsValue("enable_selection"))
        m_EnableSelection = element.GetValue("enable_selection") == "true";
    m_SelectionBack = qv::StringA88(element.GetValue("selection_back"));
    if (m_SelectionBack.empty())
        m_SelectionBack = qv::StringA88(tmpl.GetValue("default_selection_back"));

    if (!tmpl.GetValue("scroll_template").empty())
    {
        if (m_Scroll)
            RemoveWidget(m_Scroll.get());
        m_Scroll.reset(new CScrollWidget(qv::graphics::CImage(), qv::graphics::CImage(), qv::graphics::CImage(),
                                         qv::graphics::CImage(), true, qv::StringA88(), 0, 0));
        // The bar is loaded from the table's template, the group where "scroll_template" was found
        // above.
        m_Scroll->Load(tmpl, templates);
        m_Scroll->AddFlags(FlagHidden | FlagDisabled);
        m_Scroll->SetButtonValue(35.0f); // pixels per arrow press
    }

    if (const qv::core::CSettingsGroup* rows = NamedOrChild(element, "rows"))
    {
        m_RowTemplates.clear();
        for (const qv::core::CSettingsGroup* r = rows->GetChildRef("row"); r; r = r->GetNextSiblingRef())
        {
            if (r->GetId() != qv::StringA88("row"))
                continue;
            // Kept at the row's own index, so LoadRowTemplate(i) repeats row i.
            std::unique_ptr<qv::core::CSettingsGroup> copy(new qv::core::CSettingsGroup());
            // LoadRowTemplate needs the row after this call, when the caller's element may be
            // gone, so it is copied.
            r->CopyTo(*copy);
            m_RowTemplates.push_back(std::move(copy));
            LoadRow(*r, templates);
            // ClearTable reset the count, so 1 means that row 0 has just been loaded.
            if (m_RowCount == 1 && m_HasTitle)
                for (Cell& c : m_Rows[0])
                {
                    // Title cells come first when input is routed to the children.
                    if (c.Content)
                        c.Content->SetLayer(LayerAlwaysOnTop);
                    if (c.Back)
                        c.Back->SetLayer(LayerAlwaysOnTop);
                }
        }
    }
    FillRows();

    FitCells();

    if (m_Scroll)
    {
        m_Scroll->SetValue(0.0f);
        m_Scroll->SetAnchors(AnchorRight | AnchorTop | AnchorBottom);
        m_Scroll->SetOffset(m_Size.X - m_Scroll->GetSize().X, 0.0f);
        m_Scroll->SetSize(0.0f, m_Size.Y);
        AddWidget(m_Scroll);
        // FitCells ran before the bar was moved and reset, so its range, place and visibility are
        // worked out again here.
        UpdateScroll();
    }

    CWidget::Load(element, templates);
}

// --- drawing ---

void CTableWidget::DrawPiece(qv::graphics::CRenderer* renderer, int piece, float x, float y, float w, float h) const
{
    const qv::graphics::CImage& image = m_Pieces[static_cast<size_t>(piece)];
    // Pieces left empty by Load have no texture, so a table without a usable strip simply draws no
    // lines.
    if (image.GetTexture())
        image.Draw(renderer, qv::misc::Rect<float>(x, y, w, h));
}

void CTableWidget::DrawRow(qv::graphics::CRenderer* renderer, int i) const
{
    for (const Cell& c : m_Rows[static_cast<size_t>(i)])
    {
        // The back picture goes first so that the content lies on top of it.
        if (c.Back)
            c.Back->Draw(renderer);
        if (c.Content)
            c.Content->Draw(renderer);
    }
}

void CTableWidget::DoDraw(qv::graphics::CRenderer* renderer)
{
    CBaseWidget::DoDraw(renderer);
    if (m_Rows.empty())
        return;

    const float pw = m_PieceWidth, ph = m_PieceHeight;
    // A disabled bar counts as unscrolled, so the lines then start from 0.
    const float s = (m_Scroll && !(m_Scroll->GetFlags() & FlagDisabled)) ? m_Scroll->GetValue() : 0.0f;
    const float W = Sum(m_ColumnWidths, m_ColumnWidths.size());
    const float H = VisibleHeight(m_RowHeights);
    const float total = Sum(m_RowHeights, m_RowHeights.size());
    std::vector<float> xs, ys;
    for (int k = 1; k < m_ColumnCount; ++k)
        xs.push_back(Sum(m_ColumnWidths, static_cast<size_t>(k)));
    // The inner row lines move with the rows. With heights of 20 and a scroll value of 30 the
    // first is at -10, where LayoutCells puts row 1 below a title.
    for (int r = 1; r < m_RowCount; ++r)
        ys.push_back(Sum(m_RowHeights, static_cast<size_t>(r)) - s);

    const bool titlePart = m_HasTitle && ScrollsRows();
    int first = 0;
    if (titlePart)
    {
        const float h0 = RowHeight(0);
        // The title row and its lines are drawn before the clip is set, because that clip shuts
        // out everything above h0.
        DrawRow(renderer, 0);
        DrawPiece(renderer, 9, 0, 0, W, ph);
        DrawPiece(renderer, 11, 0, 0, pw, H);
        DrawPiece(renderer, 12, W - pw, 0, pw, H);
        // Half the line height is taken off so that the line straddles the boundary: with h0 = 24
        // and ph = 8 it covers 20 to 28.
        DrawPiece(renderer, 13, 0, h0 - ph / 2, W, ph);
        for (float x : xs)
        {
            DrawPiece(renderer, 14, x - pw / 2, 0, pw, h0);
            DrawPiece(renderer, 8, x - pw / 2, h0 - ph / 2, pw, ph);
        }
        DrawPiece(renderer, 4, 0, h0 - ph / 2, pw, ph);
        DrawPiece(renderer, 6, W - pw, h0 - ph / 2, pw, ph);
        // Saves the clip for the PopState at the end. Both hang on titlePart, so a return added in
        // between would leave the renderer's state unbalanced.
        renderer->PushState();
        qv::misc::Poly<4> clip;
        clip[0] = FloatPoint(0, h0);
        clip[1] = FloatPoint(W, h0);
        clip[2] = FloatPoint(W, H);
        clip[3] = FloatPoint(0, H);
        renderer->SetClipPoly(clip);
        first = 1;
    }

    // Going from the last row to the first lets an upper row cover a lower one where their
    // pictures overlap.
    for (int i = m_RowCount - 1; i >= first; --i)
        DrawRow(renderer, i);

    for (float y : ys)
        DrawPiece(renderer, 13, 0, y - ph / 2, W, ph);
    // These lines span all rows and start at -s, so they scroll along with the content.
    for (float x : xs)
        DrawPiece(renderer, 14, x - pw / 2, -s, pw, total);
    for (float y : ys)
        for (float x : xs)
            DrawPiece(renderer, 8, x - pw / 2, y - ph / 2, pw, ph);

    // The outer frame uses no scroll offset and is drawn after the inner lines, covering their
    // ends. With a scrolling title its upper part falls outside the clip; the title block has
    // drawn that already.
    DrawPiece(renderer, 9, 0, 0, W, ph);
    DrawPiece(renderer, 10, 0, H - ph, W, ph);
    DrawPiece(renderer, 11, 0, 0, pw, H);
    DrawPiece(renderer, 12, W - pw, 0, pw, H);

    for (float x : xs)
    {
        DrawPiece(renderer, 5, x - pw / 2, 0, pw, ph);
        DrawPiece(renderer, 7, x - pw / 2, H - ph, pw, ph);
    }
    for (float y : ys)
    {
        DrawPiece(renderer, 4, 0, y - ph / 2, pw, ph);
        DrawPiece(renderer, 6, W - pw, y - ph / 2, pw, ph);
    }

    // The corners come last because the edge pieces run across the full width and height and would
    // otherwise cover them.
    DrawPiece(renderer, 0, 0, 0, pw, ph);
    DrawPiece(renderer, 1, W - pw, 0, pw, ph);
    DrawPiece(renderer, 3, W - pw, H - ph, pw, ph);
    DrawPiece(renderer, 2, 0, H - ph, pw, ph);

    if (titlePart)
        renderer->PopState();
}

} // namespace gui
} // namespace qv
