#pragma once
// A widget kind reserved for a brick template preview ("brick_template_renderer_widget"
// in window templates). Nothing fills a preview in yet: every widget of this
// kind takes its size from its element and draws nothing.
#include "qv/gui/Widget.h"

namespace kd {

class CBrickTemplateRendererWidget : public qv::gui::CWidget
{
public:
    /// Empty id, layer 0, mask 0 (the factory's widget).
    CBrickTemplateRendererWidget();
    ~CBrickTemplateRendererWidget() override;

    void SetSize(float w, float h) override;
    /// The base keys, then "size_x" and "size_y" (absent or empty: 0).
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    /// Draws nothing.
    void DoDraw(qv::graphics::CRenderer* renderer) override;
    void DoUpdate() override;

    bool IsDone() const { return m_Done; }

private:
    bool m_Done = true;
};

} // namespace kd
