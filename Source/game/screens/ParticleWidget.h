#pragma once
// A widget that shows one of the game's composite particle effects (the
// "effect" groups of "Effects") at its own position. The effect runs on a
// timer group of the widget's own, which its owner may move under another
// group so that pausing that group freezes the particles. Loading prewarms
// the effect so it is in full flow when first shown. Window templates get it
// as the widget type "particle_widget".
#include "game/scene/CompositeParticleSystem.h"
#include "qv/core/Timer.h"
#include "qv/gui/Widget.h"

namespace kd {

class CParticleWidget : public qv::gui::CWidget
{
public:
    /// Empty id, layer 0, mouse-move broadcasts; an empty effect on a new
    /// unnamed timer group in the root group.
    CParticleWidget();
    /// Destroys the timer group with its timers.
    ~CParticleWidget() override;

    /// The widget keys, then the effect named by "particle_system_id",
    /// simulated ahead for 10 s in 10 ms steps.
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    /// The particles in the parent's coordinates (where they were emitted);
    /// children are not drawn.
    void DoDraw(qv::graphics::CRenderer* renderer) override;
    /// Moves the emitters to the widget's offset and advances the effect.
    void DoUpdate() override;

    int GetLifeParticlesCount() const { return m_Particles.GetLifeParticlesCount(); }
    void SetEmissionStopped(bool stopped) { m_Particles.SetEmissionStopped(stopped); }
    /// Moves the widget's timer group under `group`.
    void SetTimerParent(qv::core::CGroupTimer* group);
    void Reset() { m_Particles.Reset(); }
    /// Every sub-system emits again (bursts fire once more).
    void Restart() { m_Particles.Restart(); }

    const CCompositeParticleSystem& GetParticles() const { return m_Particles; }
    qv::core::CGroupTimer* GetTimerGroup() const { return m_TimerGroup.get(); }

private:
    CCompositeParticleSystem m_Particles;
    qv::core::GroupTimerPtr m_TimerGroup;
};

} // namespace kd
