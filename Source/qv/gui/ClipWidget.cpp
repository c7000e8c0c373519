/*
 * Forwards widget calls to the clip member: sizing, drawing, updating and a change of parent each
 * drive the clip, while Load takes the widget's size from the clip's view.
 */
#include "qv/gui/ClipWidget.h"

#include "qv/graphics/Renderer.h"
#include "qv/misc/Matrix.h"

namespace qv {
namespace gui {

CClipWidget::CClipWidget() : CClipWidget(qv::StringA88(), 0, 0) {}

CClipWidget::CClipWidget(const qv::StringA88& id, uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask)
{
}

CClipWidget::~CClipWidget() = default;

void CClipWidget::SetSize(float w, float h)
{
    CBaseWidget::SetSize(w, h);
    // Uses the size the base class has just stored, so the base call comes first.
    m_Clip.SetSize(m_Size);
}

qv::misc::Vector<float> CClipWidget::GetPreferredSize()
{
    return m_Clip.GetViewSize();
}

void CClipWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    const std::string& id = element.GetValue("clip");
    if (!id.empty())
        m_Clip.Load(id.c_str(), true);
    const qv::misc::Vector<float> pref = GetPreferredSize();
    SetSize(pref.X, pref.Y);
    CWidget::Load(element, templates);
}

void CClipWidget::DoDraw(qv::graphics::CRenderer* renderer)
{
    const qv::misc::Vector<float>& size = m_Clip.GetSize();
    // Moves the origin to the middle of the clip's area before drawing; a 100x60 clip is shifted
    // by (50, 30).
    renderer->ApplyMatrix(qv::misc::MatrixTranslation(size.X * 0.5f, size.Y * 0.5f));
    m_Clip.Draw(renderer);
}

void CClipWidget::DoUpdate()
{
    m_Clip.Update();
}

void CClipWidget::SetParentWidget(CBaseWidget* parent)
{
    m_Clip.Stop();
    m_Clip.Play();
    CWidget::SetParentWidget(parent);
}

} // namespace gui
} // namespace qv
