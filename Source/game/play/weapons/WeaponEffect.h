#pragma once
// The base of the paddle's weapons. A weapon is a board effect that fades in
// over its creation time, fires while the button is held (no faster than its
// reload delay), counts its ammunition through a charge that each shot
// lowers, and ends when the ammunition is spent. One kind of weapon is
// mounted at a time: mounting one ends the others, and the same weapon caught
// again hands its ammunition to the mounted one.
//
// All timers run in the group "bonus_main_timer", so pausing play stops the
// fade, the reload and with them the shots.
#include <cstdint>
#include <string>

#include "game/play/paddle/BoardEffect.h"
#include "qv/core/Timer.h"
#include "qv/misc/Vector.h"

namespace qv { namespace graphics { class CImage; class CRenderer; } }

namespace kd {

class CBoard;
class CEffectsFactory;

class CWeaponEffect : public CBoardEffect
{
public:
    /// The five weapon names: also the factory type names of the kinds.
    static const char* const WeaponNames[5];
    static constexpr int WeaponCount = 5;
    /// True for one of the five weapon names.
    static bool IsWeaponName(const std::string& name);

    explicit CWeaponEffect(const std::string& name);
    ~CWeaponEffect() override;

    /// "ammo", "reload_delay", "creation_time", "sound" (each when present);
    /// the reload timer starts full, so the first shot needs no reload; then
    /// the board effect's icon and name.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// The gun over the paddle (DrawGun) in a pushed renderer state, faded in
    /// while the weapon is being created.
    void PostRender(qv::graphics::CRenderer* renderer) override;
    /// Icon, creation fade, end at no ammunition, one shot when allowed.
    void Update() override;
    /// Ends the other weapons; merges into a mounted weapon of the same name
    /// (refused) or starts the timers (accepted). Refused on anything but a
    /// paddle.
    bool OnAttach() override;
    void OnMouseUp(int button) override;
    void OnMouseDown(const qv::misc::Vector<int>& point) override;

    /// Fires one shot; empty in the base.
    virtual void Shoot() {}

    int32_t GetAmmo() const { return m_Ammo; }
    void SetAmmo(int32_t ammo) { m_Ammo = ammo; }
    float GetCharge() const { return m_Charge; }
    float GetChargePerShot() const { return m_ChargePerShot; }
    float GetReloadDelay() const { return m_ReloadDelay; }
    float GetCreationTime() const { return m_CreationTime; }
    bool IsCreated() const { return m_Created; }
    bool IsBlocked() const { return m_Blocked; }
    void SetBlocked(bool blocked) { m_Blocked = blocked; }
    bool IsButtonHeld() const { return m_ButtonHeld; }
    qv::core::CTimer* GetReloadTimer() const { return m_ReloadTimer.get(); }
    qv::core::CTimer* GetCreationTimer() const { return m_CreationTimer.get(); }
    /// The handle of the last shot sound started (0 before any).
    uint32_t GetShotSoundId() const { return m_ShotSound; }

protected:
    /// Steps 1-3 of the update: shows the icon once, prints the ammunition
    /// on it and ends the creation fade. False while the weapon is still
    /// fading in.
    bool UpdateCreation();
    /// Fires when the button is held, the reload delay has passed, there is
    /// ammunition and the weapon is not blocked: shot sound, Shoot, charge,
    /// reload. True when it fired.
    bool TryShot();
    /// Draws the kind's gun on the paddle at `pos`, `size` its body size;
    /// nothing in the base.
    virtual void DrawGun(qv::graphics::CRenderer* /*renderer*/, const CBoard& /*board*/,
                         const qv::misc::Vector<float>& /*pos*/, const qv::misc::Vector<float>& /*size*/)
    {
    }
    /// While fading in: the renderer colour is white with the fade's alpha.
    void ApplyFadeInColor(qv::graphics::CRenderer* renderer) const;
    /// While reloading: the renderer colour is white with the reload's alpha.
    void ApplyReloadShading(qv::graphics::CRenderer* renderer) const;
    void SetChargePerShot(float charge) { m_ChargePerShot = charge; }
    bool IsIconShown() const { return m_IconShown; }

private:
    bool m_ButtonHeld = false;
    qv::core::TimerPtr m_ReloadTimer;
    float m_ReloadDelay = 1000.0f;
    int32_t m_Ammo = 1;
    qv::core::TimerPtr m_CreationTimer;
    float m_CreationTime = 400.0f;
    bool m_Blocked = false;
    bool m_Created = false;
    bool m_IconShown = false;
    std::string m_ShotSoundName;
    float m_ChargePerShot = 1.1f;
    float m_Charge = 1.0f;
    uint32_t m_ShotSound = 0;
};

/// Lowers `charge` by `perShot`; when it drops below 0.001 one unit of
/// ammunition is spent and the charge starts again at 1.1.
void UseWeaponCharge(float& charge, int32_t& ammo, float perShot);

/// Draws the picture with its top left corner at (x, y), in a pushed state.
void DrawPictureAt(qv::graphics::CRenderer* renderer, const qv::graphics::CImage& picture, float x, float y);
/// The picture mirrored about the vertical line through x: translated to
/// (x, y), flipped horizontally, then moved by `offset` in the flipped frame;
/// what the guns draw at the paddle's right end.
void DrawPictureMirrored(qv::graphics::CRenderer* renderer, const qv::graphics::CImage& picture, float x, float y,
                         const qv::misc::Vector<float>& offset);

/// The timer group "bonus_main_timer" of the game's tree (the root when the
/// tree has none).
qv::core::CGroupTimer* BonusTimerGroup();

} // namespace kd
