#pragma once
// A widget kind reserved for a brick template preview ("brick_template_renderer_widget"
// in window templates). It keeps a slot for the renderer of the preview and
// the lights it would be lit by, but nothing fills them in yet: every widget
// of this kind takes its size from its element and draws nothing.
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "qv/gui/Widget.h"
#include "qv/misc/RefCounted.h"

namespace kd {

class CLight;

/// What would draw a brick template's preview into the widget; no widget
/// holds one yet.
class CBrickTemplatePreviewRenderer : public qv::misc::CRefCountedObj
{
};

class CBrickTemplateRendererWidget : public qv::gui::CWidget
{
public:
    /// Empty id, layer 0, mask 0, no preview renderer, no lights (the factory's widget).
    CBrickTemplateRendererWidget();
    ~CBrickTemplateRendererWidget() override;

    void SetSize(float w, float h) override;
    /// The base keys, then "size_x" and "size_y" (absent or empty: 0).
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    /// Draws nothing.
    void DoDraw(qv::graphics::CRenderer* renderer) override;
    void DoUpdate() override;

    bool IsDone() const { return m_Done; }
    /// Null in every widget.
    const boost::intrusive_ptr<CBrickTemplatePreviewRenderer>& GetPreviewRenderer() const { return m_PreviewRenderer; }
    /// Empty in every widget; the lights are not owned.
    const std::vector<CLight*>& GetLights() const { return m_Lights; }

private:
    bool m_Done = true;
    boost::intrusive_ptr<CBrickTemplatePreviewRenderer> m_PreviewRenderer;
    std::vector<CLight*> m_Lights;
};

} // namespace kd
