#pragma once
// The paddle's weapons: the cannon (a pair of cannon balls per shot), the
// rockets (one accelerating rocket per shot), the laser gun (an instant beam
// that destroys the column above the paddle) and the flame thrower (a jet of
// flame particles that burns the bricks it reaches). Each is a weapon effect
// registered with the effects factory under its weapon name.
#include <cstddef>
#include <list>
#include <string>
#include <vector>

#include "game/scene/CompositeParticleSystem.h"
#include "game/play/world/Level.h"
#include "game/services/SoundPlayer.h"
#include "game/play/weapons/WeaponEffect.h"
#include "qv/core/Timer.h"
#include "qv/graphics/Image.h"
#include "qv/misc/Rect.h"
#include "qv/misc/Vector.h"

namespace qv { namespace graphics { struct Particle; } }

namespace kd {

class CEffectsFactory;

/// Velocity factors of a shot straight up: the cosine and the negative sine
/// of 90 degrees taken as 1.57075 (pi as 3.1415, in single precision), so
/// shots drift right by about 0.005 % of their speed.
constexpr float kShotUpX = 0.00004632870222867912f;
constexpr float kShotUpY = -0.9999999989268257f;
/// Speed of cannon balls and rockets whose description gives none, px/s.
constexpr float kDefaultShotSpeed = 400.0f;

/// Recoil of the cannon: 0 at rest, 1 going down, 2 coming back up.
struct CannonRecoil
{
    int State = 0;
    float Value = 0.0f;
    /// One frame of `dt` ms; a frame that ends the way down carries its
    /// remaining time into the way up. A phase time of 0 or less passes at once.
    void Step(float dt, float downTime, float upTime);
};

class CCannonEffect : public CWeaponEffect
{
public:
    explicit CCannonEffect(const std::string& name);
    ~CCannonEffect() override;

    bool Load(const qv::core::CSettingsGroup& group) override;
    /// Only while the weapon runs: both cannons (left, and mirrored at the
    /// right end), scrubbed by the recoil, then both muzzle bursts.
    void DrawGun(qv::graphics::CRenderer* renderer, const CBoard& board, const qv::misc::Vector<float>& pos,
                 const qv::misc::Vector<float>& size) override;
    void Update() override;
    /// Widens the paddle's side margin and places the paddle with it.
    bool OnAttach() override;
    /// Side margin back to 0 (the paddle stays where it is).
    void OnDetach() override;
    /// Two cannon balls straight up, bursts restarted, recoil begun.
    void Shoot() override;

    const CannonRecoil& GetRecoil() const { return m_Recoil; }
    float GetBulletSpeed() const { return m_BulletSpeed; }
    float GetSideMargin() const { return m_SideMargin; }

private:
    float m_BulletSpeed = kDefaultShotSpeed;
    qv::misc::Vector<float> m_BulletSize{0.0f, 0.0f};
    int32_t m_HitDamage = 1;
    qv::core::TimerPtr m_Timer;
    qv::graphics::CImage m_Picture;
    float m_PictureLength = 0.0f;
    qv::misc::Vector<float> m_PictureOffset{0.0f, 0.0f};
    float m_SideMargin = 0.0f;
    CannonRecoil m_Recoil;
    float m_DownTime = 0.0f;
    float m_UpTime = 0.0f;
    qv::misc::Vector<float> m_MuzzleOffset{0.0f, 0.0f};
    CCompositeParticleSystem m_LeftBurst;
    CCompositeParticleSystem m_RightBurst;
    qv::misc::Vector<float> m_BurstOffset{0.0f, 0.0f};
};

class CRocketsEffect : public CWeaponEffect
{
public:
    explicit CRocketsEffect(const std::string& name);
    ~CRocketsEffect() override;

    bool Load(const qv::core::CSettingsGroup& group) override;
    /// The launcher and the loaded rocket (fading back in while reloading),
    /// at the paddle's top edge at rest: they stay while the paddle sinks.
    void DrawGun(qv::graphics::CRenderer* renderer, const CBoard& board, const qv::misc::Vector<float>& pos,
                 const qv::misc::Vector<float>& size) override;
    /// One rocket from the paddle's centre, straight up.
    void Shoot() override;

    float GetRocketStartSpeed() const { return m_StartSpeed; }

private:
    float m_StartSpeed = kDefaultShotSpeed;
    qv::misc::Vector<float> m_RocketSize{0.0f, 0.0f};
    float m_Acceleration = 0.0f;
    std::string m_ExplosionId;
    qv::graphics::CImage m_Launcher;
    float m_LauncherWidth = 0.0f;
    qv::misc::Vector<float> m_LauncherOffset{0.0f, 0.0f};
    qv::graphics::CImage m_LoadedRocket;
    qv::misc::Vector<float> m_LoadedRocketOffset{0.0f, 0.0f};
    float m_LoadedRocketWidth = 0.0f;
    // Set by Load: each rocket then takes the explosion's description by
    // m_ExplosionId as it is shot, since the effect definitions may be
    // replaced in between (a script may remove the application's group of them).
    bool m_ExplosionLoaded = false;
};

class CLaserGunEffect : public CWeaponEffect
{
public:
    /// The beam over the column a shot destroyed: fades from opaque to
    /// transparent over the beam time, then ends.
    class CLaserGunShotEffect : public CEffect
    {
    public:
        CLaserGunShotEffect(float left, float top, float width, float height, const std::string& pictureId,
                            float beamTime, const std::string& name);
        ~CLaserGunShotEffect() override;

        void PostRender(qv::graphics::CRenderer* renderer) override;
        void Update() override;
        /// Starts the countdown from the beam time.
        bool OnAttach() override;

        const qv::misc::Rect<float>& GetRect() const { return m_Rect; }
        float GetTime() const { return m_Timer->GetTime(); }

    private:
        qv::core::TimerPtr m_Timer;
        qv::misc::Rect<float> m_Rect;
        qv::graphics::CImage m_Picture;
        qv::misc::Rect<float> m_PictureRect;
        float m_BeamTime;
    };

    explicit CLaserGunEffect(const std::string& name);
    ~CLaserGunEffect() override;

    bool Load(const qv::core::CSettingsGroup& group) override;
    /// Emitters at both ends, the narrow glow of the emitter's frame and the
    /// wide glow fading back in while reloading.
    void DrawGun(qv::graphics::CRenderer* renderer, const CBoard& board, const qv::misc::Vector<float>& pos,
                 const qv::misc::Vector<float>& size) override;
    /// Destroys every brick whose centre is within half a paddle width of the
    /// paddle's centre (immortal ones excepted) and adds a beam to the level.
    void Shoot() override;

    const std::vector<qv::misc::Vector<float>>& GetFrameOffsets() const { return m_FrameOffsets; }
    /// The narrow glow's offset for an emitter frame; (0, 0) for a frame the
    /// description gives no offset for.
    qv::misc::Vector<float> GetFrameOffset(int frame) const;

private:
    std::vector<qv::misc::Vector<float>> m_FrameOffsets;
    qv::graphics::CImage m_Emitter;
    qv::misc::Vector<float> m_EmitterOffset{0.0f, 0.0f};
    qv::graphics::CImage m_Glow;
    qv::misc::Rect<float> m_GlowRect{1.0f, 1.0f, 1.0f, 1.0f};
    qv::misc::Vector<float> m_GlowOffset{0.0f, 0.0f};
    qv::graphics::CImage m_NarrowGlow;
    qv::misc::Rect<float> m_NarrowGlowRect{1.0f, 1.0f, 1.0f, 1.0f};
    std::string m_BeamPictureId;
    float m_BeamTime = 500.0f;
    qv::misc::Vector<float> m_BeamOffset{0.0f, 0.0f};
};

/// Destroys (hit points 0) the bricks whose centre x is strictly within
/// `halfWidth` of `x`, at any height; immortal bricks are left. Returns how
/// many were hit.
int DestroyBrickColumn(CLevel::BrickList& bricks, float x, float halfWidth);

/// Flame damage window around the paddle: bricks this far or farther to
/// either side, or above or below, are never burnt.
constexpr float kFlameReachX = 530.0f;
constexpr float kFlameReachY = 430.0f;
/// A brick burns when its centre is closer than this to a flame particle.
constexpr float kFlameBurnDistance = 30.0f;

/// One damage tick of the flame: every brick in the window around `centre`
/// that is neither immortal nor ignores balls, and whose centre lies closer
/// than kFlameBurnDistance to one of `particles`, gets hit points 0. Returns
/// how many bricks were burnt.
int BurnBricksNearParticles(CLevel::BrickList& bricks, const qv::graphics::Particle* particles, size_t count,
                            const qv::misc::Vector<float>& centre);

class CFlameThrowerEffect : public CWeaponEffect
{
public:
    explicit CFlameThrowerEffect(const std::string& name);
    ~CFlameThrowerEffect() override;

    bool Load(const qv::core::CSettingsGroup& group) override;
    void DrawGun(qv::graphics::CRenderer* renderer, const CBoard& board, const qv::misc::Vector<float>& pos,
                 const qv::misc::Vector<float>& size) override;
    /// One shot try per frame, the flame and the damage tick; spent fuel
    /// stops the flame, which burns out before the weapon ends.
    void Update() override;
    /// The base attach, then the flame starts at its lowest launch speed.
    bool OnAttach() override;
    /// Stops the fire sound.
    void OnLevelFinished() override;
    /// Lets the flame emit, raises its launch speed, starts the fire sound.
    void Shoot() override;

    float GetLaunchSpeed() const { return m_LaunchSpeed; }
    float GetDamageTick() const { return m_DamageTick; }
    CCompositeParticleSystem& GetFlame() { return m_Flame; }
    /// The flame's sub-system whose particles burn; null without one.
    const qv::graphics::CParticleSystem* GetDamageLayer() const;
    bool IsFireSoundPlaying() const { return m_FireSound.get() != nullptr; }

private:
    void SetLaunchSpeed(float speed);
    /// Burns what the damage layer reaches, once the damage tick has passed.
    void UpdateDamage(CBoard& board);

    qv::core::TimerPtr m_Timer;
    CCompositeParticleSystem m_Flame;
    float m_DamageTick = 50.0f;
    std::string m_DamageId;
    float m_MinSpeed = 60.0f;
    float m_MaxSpeed = 300.0f;
    float m_SpeedGrowth = 150.0f;
    float m_LaunchSpeed = 0.0f;
    qv::graphics::CImage m_Nozzle;
    float m_NozzleWidth = 0.0f;
    qv::misc::Vector<float> m_NozzleOffset{0.0f, 0.0f};
    qv::misc::Vector<float> m_FlameOffset{0.0f, 0.0f};
    CCompositeParticleSystem m_PreGun;
    SoundOwner m_FireSound;
    std::string m_FireSoundName;
    bool m_IconHidden = false;
};

/// Registers the weapons and the weapon transformation with the factory.
void RegisterWeaponEffects(CEffectsFactory& factory);

} // namespace kd
