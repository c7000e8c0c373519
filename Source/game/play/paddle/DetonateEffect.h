#pragma once
// The detonate chain: for a while every ball that touches a brick plants a
// blinking, ticking bomb on it instead of damaging it; when that time is
// over and a further delay has passed, all planted bombs go off together.
//
// Three effects work together. The level half (on the level) holds the
// settings, the clocks, the icon and the bomb particles, hands every ball its
// ball half and decides when the bombs go off. The ball half (a ball state
// effect) gives its ball the bomb-layer look, makes it harmless and plants
// the bombs. The bomb (on a brick) ticks, blinks and destroys its brick.
//
// Ball halves and bombs hold their level half by a counted reference: a ball
// that is hidden while it carries its half, or a bomb drawn in the frame its
// level half leaves the level, never reaches a freed level half.
#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

#include "game/play/paddle/BallStateEffects.h"
#include "game/play/world/BonusIconPanel.h"
#include "game/scene/CompositeParticleSystem.h"
#include "game/scene/Effect.h"
#include "qv/core/Timer.h"
#include "qv/graphics/Color.h"

namespace qv { namespace graphics { class CTexture; } }

namespace kd {

class CBrick;
class CLevel;

class CLevelDetonateEffect : public CEffect
{
public:
    /// Three clocks in "bonus_main_timer"; only the detonation clock waits,
    /// paused, for the attachment.
    explicit CLevelDetonateEffect(const std::string& name);
    ~CLevelDetonateEffect() override;

    bool Load(const qv::core::CSettingsGroup& group) override;
    /// Clocks, icon value and the blink speed.
    void Update() override;
    /// A running level half of this name takes this one's time and icon and
    /// this one is refused; either way the balls get their halves.
    bool OnAttach() override;
    void OnDetach() override;

    /// The blink clock's per-mille speed for the detonation clock at `b` ms:
    /// one blink cycle lasts the light speed, bounded by the two limits, and
    /// always fits the timer's 16-bit speed.
    int32_t BlinkSpeed(float b) const;

    float GetDetonationTime() const { return m_DetonationClock->GetTime(); }
    float GetBallTime() const { return m_BallClock->GetTime(); }
    float GetBlinkTime() const { return m_BlinkClock->GetTime(); }
    qv::core::CTimer& GetBlinkClock() const { return *m_BlinkClock; }
    float GetWaitAfterBalls() const { return m_WaitAfterBalls; }
    int32_t GetBallHalves() const { return m_BallHalves; }
    const std::string& GetExplosionEffect() const { return m_ExplosionEffect; }
    const std::string& GetSetBombSound() const { return m_SetBombSound; }
    const std::string& GetWorkBombSound() const { return m_WorkBombSound; }
    const qv::graphics::CTexture* GetBlinkTexture() const { return m_BlinkTexture; }
    const CCompositeParticleSystem& GetBombParticles() const { return m_BombParticles; }
    CCompositeParticleSystem& GetBombParticles() { return m_BombParticles; }
    const IconObjectPtr& GetIcon() const { return m_Icon; }
    float GetFastLimit() const { return m_FastLimit; }
    float GetSlowLimit() const { return m_SlowLimit; }

private:
    friend class CDetonateBallEffect;

    /// Gives every visible ball without a "detonate_ball_effect" a ball half
    /// with this effect's look, linked to `target`.
    void GiveBallsTheirHalf(CLevel& level, CLevelDetonateEffect& target) const;
    /// A ball half attached; and one left its ball: the last one starts the
    /// wait for the detonation and lets the icon fade.
    void OnBallHalfAttached() { ++m_BallHalves; }
    void OnBallHalfDetached();

    std::string m_SetBombSound;
    std::string m_WorkBombSound;
    int32_t m_BallHalves = 0;
    qv::core::TimerPtr m_DetonationClock;
    qv::core::TimerPtr m_BallClock;
    qv::core::TimerPtr m_BlinkClock;
    float m_LightSpeed = 0.0f;
    float m_LightSpeedDelta = 0.0f;
    float m_DeltaTime = 0.0f;
    float m_WaitAfterBalls = 0.0f;
    std::string m_ExplosionEffect;
    qv::graphics::Color m_LightColor{255, 255, 255, 255};
    std::string m_BallTexture;
    boost::shared_ptr<const qv::core::CSettingsGroup> m_TrailSettings;
    const qv::graphics::CTexture* m_BlinkTexture = nullptr;
    IconObjectPtr m_Icon;
    CCompositeParticleSystem m_BombParticles;
    float m_FastLimit = 1.0f;
    float m_SlowLimit = 1.0f;
};

typedef boost::intrusive_ptr<CLevelDetonateEffect> LevelDetonateEffectPtr;

class CDetonateBallEffect : public CBallStateEffect
{
public:
    /// Linked to `levelHalf`, which it keeps alive.
    CDetonateBallEffect(const std::string& name, CLevelDetonateEffect* levelHalf, const qv::graphics::Color& lightColor,
                        const std::string& ballTexture,
                        const boost::shared_ptr<const qv::core::CSettingsGroup>& trailSettings);
    ~CDetonateBallEffect() override;

    /// Ends with the level half's ball clock, not its own countdown.
    void Update() override;
    /// As every state effect; an accepted half counts at its level half.
    bool OnAttach() override;
    /// The ball harms bricks again; the level half hears of it.
    void OnDetach() override;
    /// Plants a bomb on every brick that is not immortal.
    void OnBrickHit(CBrick* brick, const qv::misc::Vector<float>& point) override;
    BallEffectPtr Clone() const override;

    CLevelDetonateEffect* GetLevelHalf() const { return m_LevelHalf.get(); }

private:
    LevelDetonateEffectPtr m_LevelHalf;
    bool m_Counted = false;
};

class CBrickDetonateEffect : public CEffect
{
public:
    /// Linked to `levelHalf`, which it keeps alive.
    CBrickDetonateEffect(const std::string& name, CLevelDetonateEffect* levelHalf);
    ~CBrickDetonateEffect() override;

    /// The bomb over its brick.
    void PostRender(qv::graphics::CRenderer* renderer) override;
    /// Ticks when the blink phase wraps; goes off with the detonation clock.
    void Update() override;
    /// One bomb per brick; refused on anything but a brick.
    bool OnAttach() override;

    float GetBlinkPeriod() const { return m_BlinkPeriod; }
    /// How often the bomb has ticked (its tick sound played).
    int32_t GetTicks() const { return m_Ticks; }

private:
    CBrick* GetBrick() const;

    LevelDetonateEffectPtr m_LevelHalf;
    const qv::graphics::CTexture* m_Texture;
    float m_FrameWidth;
    float m_FrameHeight;
    float m_BlinkPeriod;
    float m_LastPhase;
    int32_t m_Ticks = 0;
};

} // namespace kd
