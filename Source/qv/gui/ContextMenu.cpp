/*
 * Builds a column of buttons from a list of items and turns a button press or an outside click
 * into closing the menu. SetItems makes, stacks and widens the buttons and sizes the menu from
 * them, so it must run before PlaceAtPoint, which decides on which side of the point to open from
 * that size. Buttons and items share their index, and that is how OnChildAction gets from the
 * pressed button back to its item.
 */
#include "qv/gui/ContextMenu.h"

#include <algorithm>
#include <strings.h>

#include "qv/gui/GuiHost.h"
#include "qv/graphics/Renderer.h"

namespace qv {
namespace gui {

CContextMenu::CContextMenu(const std::string& buttonTemplate, const qv::core::CSettingsGroup* templates,
                           const qv::StringA88& id, uint32_t layer)
    : CWidget(id, layer, BroadcastOnMouseDown), m_ButtonTemplate(buttonTemplate), m_Templates(templates)
{
}

CContextMenu::~CContextMenu() = default;

qv::misc::Vector<float> CContextMenu::GetPreferredSize()
{
    qv::misc::Vector<float> size;
    for (const ButtonWidgetPtr& b : m_Buttons)
    {
        size.X = std::max(size.X, b->GetSize().X);
        size.Y += b->GetSize().Y;
    }
    return size;
}

void CContextMenu::SetSize(float w, float h)
{
    const qv::misc::Vector<float> pref = GetPreferredSize();
    CBaseWidget::SetSize(std::max(pref.X, w), std::max(pref.Y, h));
}

void CContextMenu::SetItems(const std::vector<Item>& items)
{
    // The widgets are detached while m_Buttons still holds references to them; clearing the vector
    // first would lose the pointers needed here.
    for (const ButtonWidgetPtr& b : m_Buttons)
        RemoveWidget(b.get());
    m_Buttons.clear();
    m_Items = items;
    // The selection points into m_Items, whose elements have just been replaced.
    m_SelectedItem = nullptr;

    qv::core::CSettingsGroup element;
    element.AddValue("button_template", m_ButtonTemplate);
    const qv::core::CSettingsGroup& templates = m_Templates ? *m_Templates : qv::core::CSettingsGroup::Empty();
    float y = 0.0f;
    for (const Item& item : m_Items)
    {
        ButtonWidgetPtr button(new CButtonWidget());
        button->Load(element, templates);
        button->SetText(item.Text);
        const qv::misc::Vector<float> pref = button->GetPreferredSize();
        button->SetSize(pref.X, pref.Y);
        button->SetOffset(0.0f, y);
        m_Buttons.push_back(button);
        AddWidget(button);
        // Buttons 20 and 24 high land at y = 0 and y = 20, and the menu becomes 44 high.
        y += button->GetSize().Y;
    }

    const qv::misc::Vector<float> size = GetPreferredSize();
    SetSize(size.X, size.Y);
    // The common width is known only once every button has been measured, hence the second pass.
    for (const ButtonWidgetPtr& b : m_Buttons)
    {
        b->SetSize(m_Size.X, b->GetSize().Y);
        b->SetAnchors(AnchorLeft | AnchorRight | AnchorTop);
    }
}

void CContextMenu::PlaceAtPoint(const qv::misc::Vector<int>& point)
{
    CGuiHost* app = CGuiHost::GetCurrent();
    if (!app)
    {
        // No drawing area to keep inside: open at the point.
        SetOffset(static_cast<float>(point.X), static_cast<float>(point.Y));
        return;
    }
    const qv::misc::Rect<float> area = app->GetRenderer().GetActiveRect();
    PlaceAtPoint(point, area.Width, area.Height);
}

void CContextMenu::PlaceAtPoint(const qv::misc::Vector<int>& point, float areaWidth, float areaHeight)
{
    float x = static_cast<float>(point.X);
    float y = static_cast<float>(point.Y);
    // The axes flip independently. In an area 800 wide, a menu 120 wide opened at x = 750 has 50
    // left and moves to 630; at 680 it fits exactly and stays.
    if (m_Size.X > areaWidth - x)
        x -= m_Size.X;
    if (m_Size.Y > areaHeight - y)
        y -= m_Size.Y;
    SetOffset(x, y);
}

void CContextMenu::OnChildAction(const char* action, CWidget* sender)
{
    // Only a press is of interest; "overed" and "lost_over" of the items stay here.
    if (!action || strcasecmp(action, "pressed") != 0)
        return;
    for (size_t i = 0; i < m_Buttons.size(); ++i)
    {
        if (m_Buttons[i].get() != sender)
            continue;
        // Set before the report so that the parent can read GetSelectedItem inside its handler.
        m_SelectedItem = i < m_Items.size() ? &m_Items[i] : nullptr;
        if (m_Parent)
            m_Parent->OnChildAction("menu_item_selected", this);
        AddFlags(FlagDead);
        return;
    }
}

bool CContextMenu::OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                               bool broadcast)
{
    if (button == LeftButton)
    {
        // The point is relative to the menu's corner and the far edges are exclusive: with a width
        // of 120, x = 119 is inside and x = 120 is outside.
        const bool inside = point.X >= 0 && point.Y >= 0 && point.X < static_cast<int>(m_Size.X) &&
                            point.Y < static_cast<int>(m_Size.Y);
        if (!inside)
            AddFlags(FlagDead);
    }
    return CBaseWidget::OnMouseDown(point, button, keyboardState, broadcast);
}

} // namespace gui
} // namespace qv
