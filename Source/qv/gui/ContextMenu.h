#pragma once
// A pop-up column of buttons, one per item, all made from one button template.
// Pressing an item records it as the selected item, reports
// "menu_item_selected" to the menu's parent and closes the menu (FlagDead, so
// the parent drops it at its next Update); a left click outside the menu closes
// it without a report. The menu hears presses in the broadcast pass, so it sees
// clicks anywhere in the window. Not made by the widget factory.
#include <cstdint>
#include <string>
#include <vector>

#include "qv/gui/ButtonWidget.h"
#include "qv/gui/ImageWidget.h"
#include "qv/gui/Widget.h"

namespace qv {
namespace gui {

typedef boost::intrusive_ptr<CButtonWidget> ButtonWidgetPtr;
typedef boost::intrusive_ptr<CImageWidget> ImageWidgetPtr;

class CContextMenu : public CWidget
{
public:
    struct Item
    {
        std::wstring Text; ///< the button's caption
        uint32_t Value;    ///< the caller's value; the menu only copies it
    };

    /// `templates` (the GUI templates group, may be null) is handed to every
    /// button's Load and must outlive the menu. Mask BroadcastOnMouseDown only.
    CContextMenu(const std::string& buttonTemplate, const qv::core::CSettingsGroup* templates,
                 const qv::StringA88& id, uint32_t layer);
    ~CContextMenu() override;

    /// Never smaller than the buttons: at least the preferred size.
    void SetSize(float w, float h) override;
    /// (widest button width, sum of the button heights).
    qv::misc::Vector<float> GetPreferredSize() override;
    /// "pressed" of an item button selects it; other button actions stay here.
    void OnChildAction(const char* action, CWidget* sender) override;
    /// A left press outside the menu closes it; the press is then routed to the buttons.
    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                     bool broadcast) override;

    /// Replaces the items and their buttons (stacked from y = 0, all as wide as
    /// the widest) and clears the selection.
    void SetItems(const std::vector<Item>& items);
    const std::vector<Item>& GetItems() const { return m_Items; }
    /// The item whose button was pressed; null before any press and after SetItems.
    const Item* GetSelectedItem() const { return m_SelectedItem; }
    /// Opens to the right and downwards from the point (virtual-screen units),
    /// flipping left or up where the application's drawing area has no room.
    void PlaceAtPoint(const qv::misc::Vector<int>& point);
    /// The same placement within a drawing area of the given size.
    void PlaceAtPoint(const qv::misc::Vector<int>& point, float areaWidth, float areaHeight);
    const std::vector<ButtonWidgetPtr>& GetButtons() const { return m_Buttons; }

private:
    std::vector<Item> m_Items;
    std::vector<ButtonWidgetPtr> m_Buttons;
    const Item* m_SelectedItem = nullptr;
    std::string m_ButtonTemplate;
    const qv::core::CSettingsGroup* m_Templates;
};

} // namespace gui
} // namespace qv
