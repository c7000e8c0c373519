#pragma once
// The paddle's engine flames: pairs of particle systems at the paddle's two
// ends whose emission swells on the trailing side and shrinks on the leading
// side while the paddle moves, then settles back, and one central system
// spread over the paddle's body. A plain base of the paddle and of the droid,
// which carry the same flames. Everything is read from the constants group
// "board"; the particle descriptions come from the "Effects" group.
#include <vector>

#include "game/scene/CompositeParticleSystem.h"
#include "qv/core/Timer.h"
#include "qv/misc/Vector.h"

namespace qv { namespace core { class CSettingsGroup; } }
namespace qv { namespace graphics { class CRenderer; } }

namespace kd {

class CBoardParticleSystems
{
public:
    struct FlameSystem
    {
        qv::misc::Vector<float> Offset{0.0f, 0.0f}; ///< "flame_offset"
        float Angle = 0.0f;                         ///< "flame_angle", radians
        float Drive = 0.0f;                         ///< signed, moved by the paddle's motion
        float SleepFactor = 1.0f;                   ///< "sleep_koef": what is left of the drive after a second
        float MoveFactor = 1.0f;                    ///< "move_corelation_koef"
        float SlowFactor = 1.0f;                    ///< "flame_koef_slow"
        float SpeedUpFactor = 1.0f;                 ///< "flame_koef_acc"
        float Minimum = 1.0f;                       ///< "min_flame_value"
        float Maximum = 1.0f;                       ///< "max_flame_value"
        float StopFactor = 1.0f;                    ///< "stop_mul_koef"
        CCompositeParticleSystem Left;
        CCompositeParticleSystem Right;
    };

    /// Reads the constants group "board"; the timer runs in "bonus_main_timer".
    CBoardParticleSystems();

    /// Follows the paddle: centre, body size and how far it is sunk.
    void Update(const qv::misc::Vector<float>& centre, const qv::misc::Vector<float>& size, float depth);
    /// Each pair's left and then right system, in order.
    void Draw(qv::graphics::CRenderer* renderer);
    /// The central system (its owner draws it after the flames).
    void DrawCentral(qv::graphics::CRenderer* renderer);

    /// The damped and the swelled emission scale for a drive (exposed for its
    /// checks). A maximum of 1 swells nothing: the swelled scale is then g.
    static void EmissionScales(const FlameSystem& system, float& damped, float& swelled);

    const std::vector<FlameSystem>& GetFlameSystems() const { return m_FlameSystems; }
    const CCompositeParticleSystem& GetCentralSystem() const { return m_CentralSystem; }

protected:
    std::vector<FlameSystem> m_FlameSystems;
    float m_CentralOffset[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    CCompositeParticleSystem m_CentralSystem;
    qv::misc::Vector<float> m_LastPosition{-1.0f, -1.0f};
    qv::core::TimerPtr m_Timer;

private:
    void LoadFlameSystem(const qv::core::CSettingsGroup& group);
};

} // namespace kd
