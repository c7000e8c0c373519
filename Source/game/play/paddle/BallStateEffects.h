#pragma once
// Ball states a bonus gives for a while: two ball flags, the light colour,
// the picture and the particle trail, and with them how the ball treats the
// bricks it touches. A ball carries one state of the rival family at a time:
// a new state ends the running rivals, and an effect that runs out gives the
// ball its own state back.
#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>
#include <string>

#include "game/play/paddle/BallEffect.h"
#include "game/play/paddle/RadialForce.h"
#include "qv/graphics/Color.h"

namespace qv { namespace core { class CSettingsGroup; } }

namespace kd {

class CEffectsFactory;

class CBallStateEffect : public CBallEffect
{
public:
    /// The names a state effect ends on the ball when it attaches (its own
    /// name excepted), in this order.
    static const char* const RivalNames[6];

    /// `trailSettings` null means the ball's own trail.
    CBallStateEffect(const std::string& name, bool railBehavior, bool ignoreBricks,
                     const qv::graphics::Color& lightColor, const std::string& ballTexture,
                     const boost::shared_ptr<const qv::core::CSettingsGroup>& trailSettings);

    /// "time" and "name", then "ignore_bricks", "light_color", "ball_texture",
    /// "rail_behavior" when present, then the trail from "trail_effect" (an
    /// unknown or missing id gives an empty trail). True.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// The countdown; when it runs out the ball gets its own state back.
    void Update() override;
    /// A ball that runs an effect of this name gets this one's time instead;
    /// otherwise the rivals are finished and the ball takes this state.
    bool OnAttach() override;

    bool IsRailBehavior() const { return m_RailBehavior; }
    bool IsIgnoringBricks() const { return m_IgnoreBricks; }
    const qv::graphics::Color& GetLightColor() const { return m_LightColor; }
    const qv::graphics::Color& GetSavedLightColor() const { return m_SavedLightColor; }
    const std::string& GetBallTexture() const { return m_BallTexture; }
    /// Null for the ball's own trail.
    const qv::core::CSettingsGroup* GetTrailSettings() const { return m_TrailSettings.get(); }

protected:
    /// The base part of a copy: countdown, name and the state members.
    void CopyStateFrom(const CBallStateEffect& source);

private:
    void GiveStateBack(CBall& ball);

    bool m_RailBehavior;
    bool m_IgnoreBricks;
    qv::graphics::Color m_LightColor;
    qv::graphics::Color m_SavedLightColor{255, 255, 255, 255};
    std::string m_BallTexture;
    /// A copy of the description, shared with the copies of this effect, so
    /// a reloaded property tree cannot leave it dangling.
    boost::shared_ptr<const qv::core::CSettingsGroup> m_TrailSettings;
};

/// The ball passes through bricks and destroys every brick it touches.
class CRailBallEffect : public CBallStateEffect
{
public:
    explicit CRailBallEffect(const std::string& name);
    /// The state, then the time scaled by "green_bonuses_koef".
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// Destroys a live, mortal brick with a burst of particles at the point
    /// where the ball meets it; an immortal brick only shows its feedback.
    void OnBrickHit(CBrick* brick, const qv::misc::Vector<float>& point) override;
    BallEffectPtr Clone() const override;

    /// The particles a destroyed brick leaves: the composite description
    /// "RailBallBrickDestructionEffect" of "Effects", copied by the first rail
    /// effect made in the process (empty when there is none).
    static const qv::core::CSettingsGroup& GetBrickDestructionSettings();
};

/// Every brick the ball touches dies with an explosion effect.
class CExplosiveBallEffect : public CBallStateEffect
{
public:
    explicit CExplosiveBallEffect(const std::string& name);
    /// "explosion_effect", the state, then the time scaled by "green_bonuses_koef".
    bool Load(const qv::core::CSettingsGroup& group) override;
    void OnBrickHit(CBrick* brick, const qv::misc::Vector<float>& point) override;
    BallEffectPtr Clone() const override;

    const std::string& GetExplosionEffect() const { return m_ExplosionEffect; }

private:
    std::string m_ExplosionEffect;
};

/// The ball flies over the bricks and pushes the bricks around it with a
/// ring of force once per period.
class CAirBallEffect : public CBallStateEffect
{
public:
    explicit CAirBallEffect(const std::string& name);
    /// The force ring's settings, then the state (the time is not scaled).
    bool Load(const qv::core::CSettingsGroup& group) override;
    void Update() override;
    /// The ball lands again while it still exists.
    void OnDetach() override;
    /// The ring's two radii around the ball while debug drawing is on.
    void PostRender(qv::graphics::CRenderer* renderer) override;
    BallEffectPtr Clone() const override;

    const CForceApplier& GetForceApplier() const { return m_ForceApplier; }
    bool HasLiftedBall() const { return m_Lifted; }

private:
    CForceApplier m_ForceApplier;
    bool m_Lifted = false; ///< this effect has put its ball into the air
};

/// Every ball effect kind that is built (the state kinds, bonus dropping,
/// speed and size, wandering balls, the level-wide modifier) under its
/// factory name.
void RegisterBallEffects(CEffectsFactory& factory);

} // namespace kd
