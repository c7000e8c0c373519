#pragma once
// The paddle's transformation into a weapon: an animation over the paddle (a
// central picture and one at each end) on the timer group "animation_timer".
// Halfway through it mounts the weapons it has collected, through the effects
// factory; it ends with the animation. A weapon caught while it runs joins it
// (in the second half the animation rewinds to the mirror point before the
// middle, so the paddle transforms again); a weapon the paddle already
// carries is mounted at once and merges there.
#include <list>
#include <string>

#include "game/play/paddle/BoardEffect.h"
#include "qv/core/Timer.h"
#include "qv/graphics/Image.h"
#include "qv/misc/Vector.h"

namespace kd {

class CBoard;

class CWeaponTransformEffect : public CBoardEffect
{
public:
    explicit CWeaponTransformEffect(const std::string& name);
    ~CWeaponTransformEffect() override;

    /// The weapon this transformation brings (an effect id such as
    /// "cannon_effect"); set before attaching.
    void SetWeaponEffectId(const std::string& id) { m_WeaponEffectId = id; }
    const std::string& GetWeaponEffectId() const { return m_WeaponEffectId; }

    /// "side_transformation", "central_transformation" (its animation length
    /// becomes the duration), the two offsets when present; both pictures are
    /// driven by the effect's own timer.
    bool Load(const qv::core::CSettingsGroup& group) override;
    void PostRender(qv::graphics::CRenderer* renderer) override;
    /// Mounts the pending weapons once past the middle; finished past the end.
    void Update() override;
    /// Joins a running transformation, mounts a weapon the paddle carries at
    /// once, or starts (see the file comment). Refused on anything but a paddle.
    bool OnAttach() override;
    /// No icon to hide.
    void OnDetach() override {}

    /// Animation time, ms.
    float GetTime() const { return m_Timer->GetTime(); }
    void SetTime(float ms) { m_Timer->SetTime(ms); }
    float GetDuration() const { return m_Duration; }
    bool IsWeaponsAttached() const { return m_WeaponsAttached; }
    const std::list<std::string>& GetPendingWeapons() const { return m_PendingWeapons; }

private:
    /// Raises the blocked flag of the mounted weapons other than this one's.
    void BlockOtherWeapons() const;
    /// Creates the weapon of that id and hands it to the paddle.
    void MountWeapon(const std::string& id) const;

    std::list<std::string> m_PendingWeapons;
    std::string m_WeaponEffectId;
    qv::core::TimerPtr m_Timer;
    qv::graphics::CImage m_SidePicture;
    qv::graphics::CImage m_CentralPicture;
    float m_CentralWidth = 0.0f;
    qv::misc::Vector<float> m_CentralOffset{0.0f, 0.0f};
    qv::misc::Vector<float> m_SideOffset{0.0f, 0.0f};
    float m_Duration = 4000.0f;
    bool m_WeaponsAttached = false;
};

} // namespace kd
