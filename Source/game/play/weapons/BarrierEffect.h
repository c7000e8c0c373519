#pragma once
// The barrier bonus: up to a few horizontal barriers across the level a
// little above its bottom edge. A ball falling onto the topmost active
// barrier is sent back up and uses one charge; a further barrier bonus adds
// a charge to the running one. Each barrier is the stretched barrier picture
// with a particle system along it.
#include <string>
#include <vector>

#include "game/play/world/BonusIconPanel.h"
#include "game/scene/CompositeParticleSystem.h"
#include "game/scene/Effect.h"
#include "qv/graphics/Image.h"
#include "qv/misc/Vector.h"

namespace kd {

class CLevel;

class CBarrierEffect : public CEffect
{
public:
    explicit CBarrierEffect(const std::string& name);
    ~CBarrierEffect() override;

    bool Load(const qv::core::CSettingsGroup& group) override;
    /// The active barriers' pictures, then every barrier's particles.
    void PreRender(qv::graphics::CRenderer* renderer) override;
    void Update() override;
    /// A barrier of this name already running takes one more charge and this
    /// one is refused.
    bool OnAttach() override;
    void OnDetach() override;

    int32_t GetCharges() const { return m_Charges; }
    /// The line of barrier `index` (0 the lowest) in a level `height` high.
    float BarrierLine(int32_t index, float height) const;
    /// The line balls bounce on: the topmost active barrier.
    float BounceLine(float height) const;
    /// How many barriers stand: min(charges, shown barriers), at least 0.
    int32_t ActiveBarriers() const;
    const std::vector<CompositeParticleSystemPtr>& GetParticleSystems() const { return m_Systems; }

private:
    int32_t m_Charges = 1;
    float m_FirstHeight = 100.0f;
    float m_Spacing = 70.0f;
    int32_t m_ShownBarriers = 3;
    qv::misc::Vector<float> m_ImageOffset{0.0f, 0.0f};
    float m_ParticleHeight = 0.0f;
    float m_ParticleOffset = 0.0f;
    std::string m_Sound;
    qv::graphics::CImage m_Image;
    float m_ImageWidth = 0.0f;
    float m_ImageHeight = 0.0f;
    std::string m_HitParticlesId;
    IconObjectPtr m_Icon;
    std::vector<CompositeParticleSystemPtr> m_Systems;
};

} // namespace kd
