/*
 * Gives a widget the size named in its element; drawing is empty and an update only sets the done
 * mark.
 */
#include "game/screens/BrickTemplateRendererWidget.h"

#include "game/services/DataValues.h"

namespace kd {

CBrickTemplateRendererWidget::CBrickTemplateRendererWidget() : CWidget(qv::StringA88(""), 0, 0) {}

CBrickTemplateRendererWidget::~CBrickTemplateRendererWidget() = default;

void CBrickTemplateRendererWidget::SetSize(float w, float h) { CWidget::SetSize(w, h); }

void CBrickTemplateRendererWidget::Load(const qv::core::CSettingsGroup& element,
                                        const qv::core::CSettingsGroup& templates)
{
    CWidget::Load(element, templates);
    // Set after the base load so that these keys decide the size: an element with only "size_x"
    // 200 becomes 200 by 0.
    SetSize(GetDataFloat(element, "size_x", 0.0f), GetDataFloat(element, "size_y", 0.0f));
}

void CBrickTemplateRendererWidget::DoDraw(qv::graphics::CRenderer*) {}

void CBrickTemplateRendererWidget::DoUpdate() { m_Done = true; }

} // namespace kd
