/*
 * Keeps pairs of a button and a panel in m_Tabs and shows the panel at m_SelectedPanel. Load
 * builds the pairs, gives all panels one common size, fits the back picture around them and makes
 * the first selection. Later a button's "pressed" arrives in OnChildAction, which finds the pair
 * by pointer and calls SelectPanel; that swaps flags and layers and reports to the parent. The
 * order in Load matters: SizePanels needs the buttons placed and the back picture created, and the
 * back picture's final place needs the widget's own size.
 */
#include "qv/gui/TabWidget.h"

#include <algorithm>
#include <strings.h>

#include "qv/gui/TemplateValues.h"
#include "qv/misc/StringUtils.h"

namespace qv {
namespace gui {

namespace {

const int AllAnchors = CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;

/// A float of the template read only when present; an empty value gives 0.
void ReadPresentFloat(const qv::core::CSettingsGroup& g, const char* key, float& value)
{
    // Without the key the member keeps its value, so a repeated Load with a shorter template goes
    // on with the earlier offsets.
    if (g.IsValue(key))
        ReadFloat(g, key, value);
}

} // namespace

CTabWidget::CTabWidget() : CTabWidget(qv::StringA88(), 0, 0) {}

CTabWidget::CTabWidget(const qv::StringA88& id, uint32_t layer, int broadcastMask) : CWidget(id, layer, broadcastMask) {}

CTabWidget::~CTabWidget() = default;

CWidget* CTabWidget::GetPanelContent(int index) const
{
    return index >= 0 && index < static_cast<int>(m_Tabs.size()) ? m_Tabs[index].second.get() : nullptr;
}

CWidget* CTabWidget::GetPanelContent(const qv::StringA88& name) const
{
    // An unknown name gives index -1, which the range check of the other overload turns into null.
    return GetPanelContent(GetPanelIndex(name));
}

CButtonWidget* CTabWidget::GetTabButton(int index) const
{
    return index >= 0 && index < static_cast<int>(m_Tabs.size()) ? m_Tabs[index].first.get() : nullptr;
}

int CTabWidget::GetPanelIndex(const qv::StringA88& name) const
{
    // The ids compared are those of the panels, not the captions on the buttons.
    for (size_t i = 0; i < m_Tabs.size(); ++i)
        if (m_Tabs[i].second->GetId() == name)
            return static_cast<int>(i);
    return -1;
}

void CTabWidget::SelectPanel(int index)
{
    // Choosing the current tab again ends here, so it sends no second "panel_selected".
    if (index < 0 || index >= static_cast<int>(m_Tabs.size()) || index == m_SelectedPanel)
        return;
    const Tab& tab = m_Tabs[index];
    tab.second->RemFlags(FlagHidden | FlagDisabled);
    // The disabled picture is the look of the current tab; it cannot be pressed again.
    tab.first->DisableButton(true);
    tab.first->SetLayer(LayerAlwaysOnTop);
    // The index is -1 until the first selection, when there is no former tab to put back.
    if (m_SelectedPanel >= 0)
    {
        const Tab& old = m_Tabs[m_SelectedPanel];
        old.second->AddFlags(FlagHidden | FlagDisabled);
        old.first->DisableButton(false);
        // The former tab returns to its place in the row. Of three tabs, the tabs 0, 1 and 2 have
        // layers 5, 4 and 3, all above the panels at 2.
        old.first->SetLayer(TabLayer(m_SelectedPanel));
    }
    // The index changes before the report, so a listener calling GetSelectedPanel gets the new
    // tab.
    m_SelectedPanel = index;
    OnPanelSelected();
}

void CTabWidget::OnPanelSelected()
{
    if (m_Parent)
        m_Parent->OnChildAction("panel_selected", this);
}

void CTabWidget::OnChildAction(const char* action, CWidget* sender)
{
    CWidget::OnChildAction(action, sender);
    if (!action || strcasecmp(action, "pressed") != 0)
        return;
    // The sender is compared with the tab buttons by address, so a "pressed" coming from some
    // other widget selects nothing.
    for (size_t i = 0; i < m_Tabs.size(); ++i)
        if (m_Tabs[i].first.get() == sender)
        {
            SelectPanel(static_cast<int>(i));
            return;
        }
}

qv::misc::Vector<float> CTabWidget::GetPreferredSize()
{
    if (m_Tabs.empty())
        return qv::misc::Vector<float>();
    // The last tab can speak for all because SizePanels gives every panel the same size. A button
    // of 80x24 and a panel of 300x200 give (300, 224) with tabs on top and (380, 200) with tabs on
    // the left.
    const qv::misc::Vector<float>& b = m_Tabs.back().first->GetSize();
    const qv::misc::Vector<float>& p = m_Tabs.back().second->GetSize();
    if (m_AlignmentLeft)
        return qv::misc::Vector<float>(p.X + b.X, p.Y);
    return qv::misc::Vector<float>(p.X, b.Y + p.Y);
}

void CTabWidget::SizePanels()
{
    if (m_Tabs.empty())
        return;
    // The end of the last button marks the length of the whole row or column, since each button is
    // placed after the one before it.
    const CButtonWidget& last = *m_Tabs.back().first;
    const qv::misc::Vector<float>& bp = last.GetOffset();
    const qv::misc::Vector<float>& bs = last.GetSize();
    const qv::misc::Vector<float> back = m_BackImage ? m_BackImage->GetSize() : qv::misc::Vector<float>();
    float w, h;
    if (m_AlignmentLeft)
    {
        w = back.X - m_TabOffsetBottom;
        h = std::max(bp.Y + bs.Y + m_TabOffsetRight, back.Y);
    }
    else
    {
        // The row may be longer than the back picture is wide. A last button at x = 160, 80 wide,
        // with a right offset of 10 asks for 250; a back picture 300 wide then wins.
        w = std::max(bp.X + bs.X + m_TabOffsetRight, back.X);
        h = back.Y - m_TabOffsetBottom;
    }
    for (const Tab& t : m_Tabs)
    {
        t.second->UpdateLayout();
        w = std::max(w, t.second->GetSize().X);
        h = std::max(h, t.second->GetSize().Y);
    }
    // This needs its own loop: the largest size is known only after every panel has been measured.
    for (const Tab& t : m_Tabs)
    {
        t.second->SetSize(w, h);
        t.second->UpdateLayoutOffsets();
    }
}

void CTabWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    const qv::core::CSettingsGroup& tmpl =
        templates.GetChildByAttribute("tab_template", "id", element.GetValue("tab_template"));

    FloatInsets insets;
    if (const qv::core::CSettingsGroup* in = NamedOrChild(tmpl, "tab_insets"))
    {
        ReadFloat(*in, "left", insets.Left);
        ReadFloat(*in, "top", insets.Top);
        ReadFloat(*in, "right", insets.Right);
        ReadFloat(*in, "bottom", insets.Bottom);
    }
    ReadPresentFloat(tmpl, "tab_offset_left", m_TabOffsetLeft);
    ReadPresentFloat(tmpl, "tab_offset_right", m_TabOffsetRight);
    ReadPresentFloat(tmpl, "tab_offset_bottom", m_TabOffsetBottom);
    // Unlike the offsets this is a local, so it starts from 0 in every Load.
    float tabSpace = 0.0f;
    ReadFloat(tmpl, "tab_space", tabSpace);
    if (tmpl.IsValue("alignment_left"))
        m_AlignmentLeft = tmpl.GetValue("alignment_left") == "true";

    // A second Load appends: the new tabs continue the row after the present ones.
    const size_t firstNew = m_Tabs.size();
    if (const qv::core::CSettingsGroup* tabs = NamedOrChild(element, "tabs"))
    {
        for (const qv::core::CSettingsGroup* g = tabs->GetFirstChildRef(); g; g = g->GetNextSiblingRef())
        {
            if (!(g->GetId() == "tab"))
                continue;
            ButtonWidgetPtr button(new CButtonWidget());
            // The button reads its keys from the tab template, not from the tab's own group; that
            // group supplies the caption and the panel.
            button->Load(tmpl, templates);
            button->SetAnchors(AnchorLeft | AnchorTop);
            button->SetText(qv::misc::AsciiToWide(g->GetValue("caption")));
            const qv::misc::Vector<float> pref = button->GetPreferredSize();
            // The size must be set now, because the next tab's offset is computed from it.
            button->SetSize(pref.X, pref.Y);

            float x = 0.0f, y = 0.0f;
            if (m_Tabs.empty())
                (m_AlignmentLeft ? y : x) = m_TabOffsetLeft;
            else
            {
                // Each tab starts where the one before ends, less the overlap. With a left offset
                // of 5, buttons 80 wide and a tab_space of 3, the tabs start at 5, 82 and 159.
                const CButtonWidget& prev = *m_Tabs.back().first;
                if (m_AlignmentLeft)
                    y = prev.GetOffset().Y + prev.GetSize().Y - tabSpace;
                else
                    x = prev.GetOffset().X + prev.GetSize().X - tabSpace;
            }
            button->SetOffset(x, y);

            WidgetPtr panel(new CWidget(qv::StringA88(), 0, 0));
            panel->Load(*g, templates);
            // Insets, offset and layer are set after the panel's own Load, so the values of the
            // tab widget have the last word.
            panel->SetInsets(insets);
            if (m_AlignmentLeft)
                panel->SetOffset(button->GetSize().X, 0.0f);
            else
                panel->SetOffset(0.0f, button->GetSize().Y);
            panel->SetLayer(2);
            m_Tabs.emplace_back(button, panel);
        }
    }
    // Layers follow the whole row: tab i of n gets n + 2 - i (the selected one stays on top).
    for (size_t i = 0; i < m_Tabs.size(); ++i)
        if (static_cast<int>(i) != m_SelectedPanel)
            m_Tabs[i].first->SetLayer(TabLayer(static_cast<int>(i)));

    if (m_AlignmentLeft)
    {
        // In a column all buttons take the width of the widest, and the panels start right of it.
        // This replaces the offsets given in the loop above and covers tabs from earlier loads
        // too.
        float widest = 0.0f;
        for (const Tab& t : m_Tabs)
            widest = std::max(widest, t.first->GetSize().X);
        for (const Tab& t : m_Tabs)
        {
            t.first->SetSize(widest, t.first->GetSize().Y);
            t.second->SetOffset(widest, 0.0f);
        }
    }

    // Without tabs loading ends here: no back picture, no selection, no CWidget::Load.
    if (m_Tabs.empty())
        return;

    // A repeated Load replaces the back picture instead of stacking a second one.
    if (m_BackImage)
        RemoveWidget(m_BackImage.get());
    m_BackImage.reset(new CImageWidget(tmpl.GetValue("back_image"), qv::StringA88(), 0, 0));

    for (const Tab& t : m_Tabs)
        t.second->SetAnchors(AllAnchors);
    for (const Tab& t : m_Tabs)
        AddWidget(t.first);

    // The order is fixed: the panels get their common size, the preferred size is derived from it,
    // and the back picture below is fitted to the resulting m_Size.
    SizePanels();
    const qv::misc::Vector<float> size = GetPreferredSize();
    SetSize(size.X, size.Y);

    m_BackImage->SetLayer(1);
    m_BackImage->GetImage().SetFlags(qv::graphics::CImage::FlagBoxImage | qv::graphics::CImage::FlagIntDest);
    m_BackImage->SetAnchors(AllAnchors);
    const qv::misc::Vector<float>& pp = m_Tabs.back().second->GetOffset();
    if (m_AlignmentLeft)
    {
        m_BackImage->SetOffset(pp.X - m_TabOffsetBottom, 0.0f);
        m_BackImage->SetSize(m_Size.X - pp.X + m_TabOffsetBottom, m_Size.Y);
    }
    else
    {
        // The back picture reaches under the tabs by the bottom offset. With buttons 24 high, a
        // back picture 200 high and an offset of 4, the panels get 196 and the widget 220 if no
        // content is higher; the picture then sits at y = 20 with its full height of 200.
        m_BackImage->SetOffset(0.0f, pp.Y - m_TabOffsetBottom);
        m_BackImage->SetSize(m_Size.X, m_Size.Y - pp.Y + m_TabOffsetBottom);
    }
    AddWidget(m_BackImage);

    // Only the panels of this Load start hidden: a repeated Load keeps the shown one.
    for (size_t i = firstNew; i < m_Tabs.size(); ++i)
    {
        m_Tabs[i].second->AddFlags(FlagHidden | FlagDisabled);
        AddWidget(m_Tabs[i].second);
    }

    int selected = 0;
    ReadInt(element, "selected", selected);
    // SelectPanel hides just the former panel, so the new ones had to be hidden first. An index
    // out of range changes nothing, which after a first Load leaves every panel hidden.
    SelectPanel(selected);

    CWidget::Load(element, templates);
}

} // namespace gui
} // namespace qv
