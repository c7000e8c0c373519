/*
 * Keeps a list of check boxes in which a click or a call of Check clears every box, checks one and
 * then tells the parent. The selection is not stored apart from the boxes: GetChecked finds it by
 * asking each for its state. Load builds the boxes from the settings, and Arrange places them in
 * columns and derives the group's size from them.
 */
#include "qv/gui/RadioGroupWidget.h"

#include <algorithm>

#include "qv/gui/TemplateValues.h"
#include "qv/misc/StringUtils.h"

namespace qv {
namespace gui {

using qv::misc::Vector;

CRadioButtonGroupWidget::CRadioButtonGroupWidget()
    : CRadioButtonGroupWidget(std::wstring(), std::wstring(), nullptr, qv::StringA88(), 0, 0)
{
}

CRadioButtonGroupWidget::CRadioButtonGroupWidget(const std::wstring&, const std::wstring&, const qv::graphics::CFont*,
                                                 const qv::StringA88& id, uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask)
{
}

CRadioButtonGroupWidget::~CRadioButtonGroupWidget() = default;

Vector<float> CRadioButtonGroupWidget::GetPreferredSize()
{
    Vector<float> size;
    for (const CheckboxWidgetPtr& c : m_Checkboxes)
    {
        size.X = std::max(size.X, c->GetOffset().X + c->GetSize().X);
        size.Y = std::max(size.Y, c->GetOffset().Y + c->GetSize().Y);
    }
    return size;
}

// The empty body keeps the boxes' own actions from the parent, which hears of a new selection
// through OnChangeChecked alone.
void CRadioButtonGroupWidget::OnChildAction(const char*, CWidget*) {}

int CRadioButtonGroupWidget::GetChecked() const
{
    for (size_t i = 0; i < m_Checkboxes.size(); ++i)
        if (m_Checkboxes[i]->GetCheckState() == 1)
            return static_cast<int>(i);
    return -1;
}

void CRadioButtonGroupWidget::Check(int index)
{
    UncheckAll();
    const long long ring = static_cast<long long>(m_Checkboxes.size()) + 1;
    // The remainder of a negative number is negative in C++, hence the second addition and
    // remainder. With 3 items the ring is 4: -1 becomes 3 (none), -2 becomes 2 (the last item) and
    // 4 becomes 0.
    const long long position = ((index % ring) + ring) % ring;
    if (position >= static_cast<long long>(m_Checkboxes.size()))
        return;
    m_Checkboxes[static_cast<size_t>(position)]->Check(true, true);
    OnChangeChecked();
}

void CRadioButtonGroupWidget::UncheckAll()
{
    for (const CheckboxWidgetPtr& c : m_Checkboxes)
        c->Check(false, true);
}

void CRadioButtonGroupWidget::OnChangeChecked()
{
    if (m_Parent)
        m_Parent->OnChildAction("change_checked", this);
}

bool CRadioButtonGroupWidget::OnMouseDown(const Vector<int>& point, MouseButtons, int, bool)
{
    // The copy holds a reference to each box, so the loop and c stay valid even if the parent
    // answers "change_checked" by loading this group again.
    const std::vector<CheckboxWidgetPtr> items = m_Checkboxes;
    for (const CheckboxWidgetPtr& c : items)
    {
        if (!c->GetPoly().IsContains(static_cast<float>(point.X), static_cast<float>(point.Y)))
            continue;
        // A click on the checked box neither unchecks it nor notifies; the search goes on, and the
        // answer is false if no other box lies under the point.
        if (c->GetCheckState() == 1)
            continue;
        UncheckAll();
        c->Check(true, true);
        OnChangeChecked();
        return true;
    }
    return false;
}

void CRadioButtonGroupWidget::Arrange()
{
    const size_t n = m_Checkboxes.size();
    const size_t m = std::max<uint32_t>(1, m_ColumnsCount);
    // Rounded up: 7 items in 3 columns give 3 per column, placed 3, 3 and 1. Fewer columns than
    // asked can result: 5 items in 4 columns give 2 per column and so 3 columns.
    const size_t k = (n + m - 1) / m;
    float x = 0.0f, y = 0.0f, w = 0.0f;
    size_t placed = 0;
    Vector<float> extent;
    for (const CheckboxWidgetPtr& c : m_Checkboxes)
    {
        // A full column moves x on by its widest box plus the gap, so columns may differ in width.
        if (placed == k)
        {
            x += w + 10.0f;
            y = 0.0f;
            w = 0.0f;
            placed = 0;
        }
        c->SetOffset(x, y);
        const Vector<float> s = c->GetSize();
        extent.X = std::max(extent.X, x + s.X);
        extent.Y = std::max(extent.Y, y + s.Y);
        y += s.Y;
        w = std::max(w, s.X);
        ++placed;
    }
    SetSize(extent.X, extent.Y);
}

void CRadioButtonGroupWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    unsigned columns = 0;
    ReadUnsigned(element, "columns_count", columns);
    m_ColumnsCount = columns == 0 ? 1 : columns;

    // Items of an earlier load stay children; only the list starts over.
    m_Checkboxes.clear();
    if (const qv::core::CSettingsGroup* buttons = element.GetChildRef("buttons"))
        for (const qv::core::CSettingsGroup* item = buttons->GetFirstChildRef(); item;
             item = item->GetNextSiblingRef())
        {
            CheckboxWidgetPtr c(new CCheckboxWidget());
            c->Load(element, templates);
            // Each box reads the same element, so its own caption has to be set after that Load.
            c->SetText(qv::misc::AsciiToWide(item->GetValue("caption")));
            c->SetCheckTime(5.0f);
            AddWidget(c);
            m_Checkboxes.push_back(c);
        }

    UncheckAll();
    Arrange();
    CWidget::Load(element, templates);
}

} // namespace gui
} // namespace qv
