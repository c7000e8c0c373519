#pragma once
// The ball of a level. The physics engine never decides its speed: the ball
// keeps its own velocity, accelerates it every frame between the limits of
// the current difficulty and pushes it to its body; bounces only turn it. A
// flag word on the ball says how bricks, the paddle and the drawing treat it.
#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <list>
#include <memory>

#include "game/play/paddle/BallEffect.h"
#include "game/scene/CompositeParticleSystem.h"
#include "game/play/world/LevelObject.h"
#include "game/play/paddle/SizeClass.h"
#include "qv/core/Timer.h"
#include "qv/graphics/Color.h"
#include "qv/graphics/Image.h"
#include "qv/misc/Matrix.h"

namespace qv { namespace core { class CSettingsGroup; } }
namespace qv { namespace graphics { class CTexture; } }

namespace kd {

class CBrick;
class CPointLight;

class CBall : public CLevelObject
{
public:
    /// Bits of the flag word.
    enum : uint32_t
    {
        StateHidden = 1,          ///< the picture is not drawn (the trail still is)
        StateHeld = 2,            ///< the body stands still and kinematic; velocity changes are kept for the release
        StateNoPaddleBounce = 2,  ///< the paddle does not bounce a held ball
        StateHarmless = 4,        ///< brick hits take no hit points
        StateTrailHidden = 8,     ///< the trail is not drawn
        StatePassThrough = 16,    ///< a sensor copy of the body exists; bricks only reach the ball effects
        StateMarker = 32,         ///< raised and cleared by effects; the ball itself never tests it
        StateInExit = 32          ///< the marker as portals use it: waits inside an exit portal
    };

    /// A ball of medium size at rest; with a level its light joins the level.
    explicit CBall(CLevel* level = nullptr);
    ~CBall() override;

    static TypeId GetStaticTypeId();
    TypeId GetTypeId() const override { return GetStaticTypeId(); }
    size_t GetKeptBytes() const override;
    void SetParked(bool parked) override;

    /// Builds the ball from a "ball_template" group; always true (missing keys keep the defaults).
    bool Load(const qv::core::CSettingsGroup& group);

    /// The body's centre in pixels.
    qv::misc::Vector<float> GetPosition() const override { return m_Body.GetPosition(); }
    /// Moves the body (and the sensor copy); the stored velocity stays.
    void SetPos(float x, float y);

    /// Keeps the direction (a ball at rest goes right); pushes the velocity
    /// unless the world is inside its step or the ball is held. A speed that
    /// is not a finite number is refused with a log line.
    void SetSpeed(float speed);
    /// Length of the stored velocity, pixels per second.
    float GetSpeed() const;
    /// Turns the stored velocity to (x, y) at the stored speed; nothing when
    /// x² + y² < 0.01 or either is not finite.
    void SetDirection(float x, float y);
    /// The stored velocity made unit, or (0, 0) when it is not longer than 0.0001.
    qv::misc::Vector<float> GetDirection() const;
    /// The stored velocity, pixels per second (also while held).
    qv::misc::Vector<float> GetVel() const { return m_Velocity; }

    /// Multiplies the velocity pushed to the body from the next push on.
    virtual void SetSpeedFactor(float factor) { m_SpeedFactor = factor; }
    float GetSpeedFactor() const { return m_SpeedFactor; }
    /// Added to the pushed speed; never negative.
    void SetSpeedAddition(float addition);
    float GetSpeedAddition() const { return m_SpeedAddition; }

    /// Sets a bit of the flag word with its side effects (16: the sensor copy
    /// of the body; 2: the body stops and turns kinematic).
    void RaiseFlag(uint32_t bit);
    /// Clears a bit with its side effects (16: the copy goes; 2: the body moves
    /// again at the stored velocity).
    void ClearFlag(uint32_t bit);
    bool HasStateFlag(uint32_t bit) const { return (m_Flags & bit) != 0; }
    uint32_t GetFlags() const { return m_Flags; }

    /// In the air the ball passes over bricks (it still meets the paddle and the walls).
    virtual bool IsInAir() const { return m_InAir; }
    void SetInAir(bool inAir) { m_InAir = inAir; }

    /// Stores the size index (0..4, others refused); with `apply` the body takes that size's diameter.
    void SetSize(int32_t index, bool apply);
    int32_t GetSize() const { return m_Size; }
    /// The body (and its copy) take diameter d; a diameter that is not above 0 is refused.
    void SetDiameter(float diameter);
    float GetDiameter() const { return m_Body.GetWidth(); }
    /// Constants "ball" / "sizes" / <size name>; 0 when missing or out of range.
    static float GetDiameterForSize(int32_t index);
    /// Constants "ball" / "mass" / <size name>; 0 when missing or out of range.
    static float GetMassForSize(int32_t index);
    /// The body and its copy (capped at 7 by the body).
    void SetMass(float mass);
    float GetMass() const { return m_Body.GetMass(); }

    /// Scales the trail's particle sizes.
    void SetParticleScale(float scale);
    /// The picture's texture without resetting its animation; null returns to the template's.
    void SetTexture(const qv::graphics::CTexture* texture);
    const qv::graphics::CTexture* GetTexture() const { return m_Picture.GetTexture(); }
    const qv::graphics::CTexture* GetFlareTexture() const { return m_FlareTexture; }

    /// The light's colour; all four channels 0 returns to the template's light colour.
    void SetLightColor(const qv::graphics::Color& color);
    qv::graphics::Color GetLightColor() const;
    /// Light radii as multiples of the medium diameter; recomputes the light.
    void SetLightCircles(float inner, float outer);
    CPointLight* GetLight() const { return m_Light.get(); }

    /// The trail from `group` (null: the template's trail), at the ball, on "visual_effects_timer".
    void LoadTrail(const qv::core::CSettingsGroup* group);
    virtual void SetEmissionStopped(bool stopped);
    /// Stops or resumes the trail's sub-systems that are not drawn at a fixed place.
    virtual void SetDynamicEmissionStopped(bool stopped);
    /// Hides or shows the trail's parts drawn at a fixed place.
    virtual void SetTrailStaticHidden(bool hidden);
    /// Hands the running trail to the level to play out and restarts its own.
    virtual void DropParticleTrail();
    const CCompositeParticleSystem& GetTrail() const { return m_Trail; }

    /// Attaches through the effect owner and, when accepted, keeps the effect
    /// in the ball's own list (in order of adding); false when refused.
    virtual bool AddBallEffect(const BallEffectPtr& effect);
    const std::list<BallEffectPtr>& GetBallEffects() const { return m_BallEffects; }

    /// A contact with a brick: the ball effects first, then (unless the ball
    /// passes through) the brick's sound, its hit (unless harmless) and a spark.
    virtual void OnBrickHit(CBrick* brick, const qv::misc::Vector<float>& point, const qv::misc::Vector<float>& normal);
    /// The "spark_effect" at the point, turned along the normal, in the level's effects.
    virtual void AddSparkEffect(const qv::misc::Vector<float>& point, const qv::misc::Vector<float>& normal);

    /// A copy in the same level (not added to it): body, velocity, flags and
    /// their side effects, copies of the ball effects; never held.
    virtual boost::intrusive_ptr<CBall> Clone() const;

    void Draw(qv::graphics::CRenderer* renderer) override;
    void DrawShadow(qv::graphics::CRenderer* renderer) override;
    /// Acceleration, loss below the playfield, rolling animation, light and trail.
    void DoUpdate() override;
    /// Hands the trail to the level.
    void OnRemove() override { DropParticleTrail(); }

    physics::CPhysicsBody& GetBody() { return m_Body; }
    const physics::CPhysicsBody& GetBody() const { return m_Body; }
    /// The sensor copy of the body; exists exactly while flag 16 is raised.
    const physics::CPhysicsBody* GetSecondBody() const { return m_SecondBody.get(); }
    const qv::misc::FloatMatrix& GetOrientation() const { return m_Orientation; }
    const qv::graphics::CImage& GetPicture() const { return m_Picture; }

protected:
    /// Pushes (vx, vy) x speed factor, stretched by the speed addition, to the body (and the copy).
    void ApplyVelocity(float vx, float vy);
    void UpdateLightRadii();
    /// Whether a velocity change may reach the body now.
    bool CanPushVelocity() const;
    /// Body size / picture size; false for a picture without texture.
    bool PictureScale(qv::misc::Vector<float>& scale) const;

    qv::graphics::CImage m_Picture;
    physics::CPhysicsBody m_Body;
    float m_SpeedSquared = 10.0f;
    qv::misc::Vector<float> m_Velocity{0.0f, 0.0f};
    qv::misc::FloatMatrix m_Orientation;
    int32_t m_Size = SizeMedium;
    std::unique_ptr<physics::CPhysicsBody> m_SecondBody;
    std::list<BallEffectPtr> m_BallEffects;
    boost::intrusive_ptr<CPointLight> m_Light;
    float m_LightInnerCircle = 0.0f;
    float m_LightOuterCircle = 0.0f;
    CCompositeParticleSystem m_Trail;
    qv::graphics::Color m_LightColor{0, 0, 0, 0};
    const qv::graphics::CTexture* m_TemplateTexture = nullptr;
    const qv::graphics::CTexture* m_FlareTexture = nullptr;
    std::unique_ptr<qv::core::CSettingsGroup> m_TrailSettings;
    std::unique_ptr<qv::core::CSettingsGroup> m_SparkSettings;
    float m_SpeedFactor = 1.0f;
    float m_SpeedAddition = 0.0f;
    uint32_t m_Flags = 0;
    qv::core::TimerPtr m_Timer;
    float m_Acceleration = 0.0f;
    float m_MaxSpeed = 0.0f;
    float m_MinSpeed = 0.0f;
    float m_FullRotationTime = 1000.0f;
    float m_StoppedRotationTime = 500.0f;
    float m_AnimationMultiplier = 1.0f;
    float m_AnimationIncrement = 0.0f;
    bool m_InAir = false;
};

typedef boost::intrusive_ptr<CBall> BallPtr;

} // namespace kd
