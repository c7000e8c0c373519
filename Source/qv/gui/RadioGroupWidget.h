#pragma once
// A set of check boxes built from a list of captions, arranged in columns,
// keeping exactly one checked on click and sending "change_checked" to the
// parent. The check boxes' own actions stop at the group. Factory type name
// "radio_group_widget".
//
// Keys: element "columns_count" and child "buttons", whose child groups are the
// items (key "caption"); every item reads the check box keys of the element.
#include <cstdint>
#include <string>
#include <vector>

#include "qv/gui/CheckBoxWidget.h"
#include "qv/gui/Widget.h"

namespace qv {
namespace graphics {
class CFont;
}
namespace gui {

class CRadioButtonGroupWidget : public CWidget
{
public:
    /// Empty id, layer 0, mask 0 (the factory's group).
    CRadioButtonGroupWidget();
    /// The first three arguments are not used.
    CRadioButtonGroupWidget(const std::wstring& unused1, const std::wstring& unused2,
                            const qv::graphics::CFont* unused3, const qv::StringA88& id, uint32_t layer,
                            int broadcastMask);
    ~CRadioButtonGroupWidget() override;

    /// The lower right corner over all items; (0, 0) when empty.
    qv::misc::Vector<float> GetPreferredSize() override;
    /// Actions of the items stop here.
    void OnChildAction(const char* action, CWidget* sender) override;
    /// Selects the first item under the point that is not checked yet (either pass).
    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                     bool broadcast) override;
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;

    /// Index of the first checked item, -1 when none.
    int GetChecked() const;
    /// Unchecks all, then checks the item at ring position index mod (n + 1)
    /// (position n is "none": -1 and n only uncheck, -2 picks the last item)
    /// and sends "change_checked" when an item was picked.
    void Check(int index);
    void UncheckAll();
    /// Sends "change_checked" to the parent.
    void OnChangeChecked();
    /// Columns of ceil(n / columns) items, 10 units apart; the group takes their extent.
    void Arrange();

    const std::vector<CheckboxWidgetPtr>& GetCheckboxes() const { return m_Checkboxes; }
    unsigned GetColumnsCount() const { return m_ColumnsCount; }

private:
    std::vector<CheckboxWidgetPtr> m_Checkboxes;
    uint32_t m_ColumnsCount = 1;
};

} // namespace gui
} // namespace qv
