/*
 * Ties a composite particle effect to a widget's place on the screen. Load picks the effect and
 * runs it ahead on the widget's own timer group; after that each update carries the emitters to
 * the widget, and each draw takes the widget's offset out again.
 */
#include "game/screens/ParticleWidget.h"

#include "game/services/GameHelpers.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Renderer.h"
#include "qv/misc/Matrix.h"

namespace kd {

CParticleWidget::CParticleWidget()
    : qv::gui::CWidget(qv::StringA88(), 0, BroadcastOnMouseMove),
      m_TimerGroup(GetTimeManager().AttachGroupTimer("", GetTimeManager().GetRoot()))
{
    // The screens' particles are no level's: they are never refused.
    m_Particles.SetBudgeted(false);
}

CParticleWidget::~CParticleWidget()
{
    if (m_TimerGroup)
        m_TimerGroup->Destroy();
}

void CParticleWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    qv::gui::CWidget::Load(element, templates);
    const std::string& id = element.GetValue(qv::StringA88("particle_system_id"));
    const qv::core::CSettingsGroup* effect =
        GetEffectsSettings().GetChildByAttributeRef(qv::StringA88("effect"), qv::StringA88("id"), id, false);
    if (!effect)
    {
        // An unknown id is only logged: the widget's own keys are loaded by then, and it goes on
        // with an empty effect.
        qv::diag::CLog::Instance().Write("game", qv::diag::LogError,
                                         "CParticleWidget: no effect \"%s\" under \"Effects\"", id.c_str());
        return;
    }
    m_Particles.Load(*effect);
    m_Particles.SetTimerGroup(m_TimerGroup.get());
    // 10000 / 10 makes 1000 simulation steps.
    m_Particles.Prewarm(10000.0f, 10.0f);
}

void CParticleWidget::SetTimerParent(qv::core::CGroupTimer* group)
{
    if (m_TimerGroup)
        m_TimerGroup->SetParent(group);
}

void CParticleWidget::DoUpdate()
{
    // Moved before the update, so that particles born in this step start from the present offset.
    m_Particles.SetPosition(GetOffset());
    m_Particles.Update();
    qv::gui::CBaseWidget::DoUpdate();
}

void CParticleWidget::DoDraw(qv::graphics::CRenderer* renderer)
{
    const qv::misc::Vector<float>& offset = GetOffset();
    // Particle positions already contain the offset. A particle at (100, 50) under a widget at
    // (100, 50) would otherwise land at (200, 100).
    renderer->ApplyMatrix(qv::misc::MatrixTranslation(-offset.X, -offset.Y));
    m_Particles.Render(renderer);
}

} // namespace kd
