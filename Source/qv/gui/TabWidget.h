#pragma once
// A row (or, with left alignment, a column) of tab buttons over a back picture
// and one content panel per tab; at most one panel is shown. Pressing a tab's
// button selects its panel, reported to the parent as "panel_selected".
// Factory type name "tab_widget".
//
// Layers: of n tabs, tab i gets n + 2 - i (earlier tabs lie in front where they
// overlap), the selected tab LayerAlwaysOnTop; every panel 2; the back picture 1.
//
// Template keys ("tab_template"): "tab_insets" (child: "left", "top", "right",
// "bottom"), "tab_offset_left", "tab_offset_right", "tab_offset_bottom",
// "tab_space" (overlap of neighbouring tabs), "alignment_left", "back_image",
// and the button keys every tab button reads. Element keys: "tab_template",
// "tabs" (one "tab" group per tab: "caption" and the panel's own keys), "selected".
#include <cstdint>
#include <utility>
#include <vector>

#include "qv/gui/ButtonWidget.h"
#include "qv/gui/ImageWidget.h"
#include "qv/gui/Widget.h"

namespace qv {
namespace gui {

typedef boost::intrusive_ptr<CButtonWidget> ButtonWidgetPtr;
typedef boost::intrusive_ptr<CImageWidget> ImageWidgetPtr;

class CTabWidget : public CWidget
{
public:
    typedef std::pair<ButtonWidgetPtr, WidgetPtr> Tab;

    /// Empty id, layer 0, mask 0 (the factory's widget).
    CTabWidget();
    CTabWidget(const qv::StringA88& id, uint32_t layer, int broadcastMask);
    ~CTabWidget() override;

    /// (0, 0) without tabs; else from the last tab: with the tabs on top
    /// (panel width, button height + panel height), on the left
    /// (panel width + button width, panel height).
    qv::misc::Vector<float> GetPreferredSize() override;
    /// The parent hears every child action; a "pressed" of a tab button then selects its panel.
    void OnChildAction(const char* action, CWidget* sender) override;
    /// Appends the tabs of the element's "tabs" group to the existing ones.
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    /// Tells the parent "panel_selected".
    virtual void OnPanelSelected();

    unsigned EnumPanels() const { return static_cast<unsigned>(m_Tabs.size()); }
    /// Shows the panel of that index and hides the previous one; nothing for an
    /// index out of range or the selected one.
    void SelectPanel(int index);
    int GetSelectedPanel() const { return m_SelectedPanel; }
    /// The panel, or null out of range.
    CWidget* GetPanelContent(int index) const;
    /// The first panel whose id equals the name, or null.
    CWidget* GetPanelContent(const qv::StringA88& name) const;
    /// The tab button, or null out of range.
    CButtonWidget* GetTabButton(int index) const;
    /// Index of the first panel whose id equals the name, or -1.
    int GetPanelIndex(const qv::StringA88& name) const;
    CImageWidget* GetBackImage() const { return m_BackImage.get(); }
    bool IsAlignmentLeft() const { return m_AlignmentLeft; }

private:
    /// Makes all panels equally large: large enough for the widest content and the whole tab row.
    void SizePanels();
    uint32_t TabLayer(int index) const { return static_cast<uint32_t>(static_cast<int>(m_Tabs.size()) + 2 - index); }

    ImageWidgetPtr m_BackImage;
    std::vector<Tab> m_Tabs;
    int32_t m_SelectedPanel = -1;
    float m_TabOffsetLeft = 0.0f;
    float m_TabOffsetRight = 0.0f;
    float m_TabOffsetBottom = 0.0f;
    bool m_AlignmentLeft = false;
};

} // namespace gui
} // namespace qv
