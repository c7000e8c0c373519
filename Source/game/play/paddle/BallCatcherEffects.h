#pragma once
// Two paddle effects that take control of the balls near the paddle and
// exclude each other (attaching one ends the other):
// - the ball catcher makes the paddle sticky: a ball that hits it stays at
//   the spot where it hit and moves with the paddle until the player presses
//   the button; then every caught ball leaves as if it had bounced at that
//   spot. It holds at most as many balls at once as it has slots.
// - the balls magnet pulls the balls towards the paddle while the player
//   holds the button, spending its charge only then; it ends when the charge
//   is spent. A beam runs from each pulled ball to the paddle.
// Both draw their picture at the two ends of the paddle, the right one mirrored.
#include <boost/intrusive_ptr.hpp>
#include <list>
#include <string>

#include "game/play/paddle/BoardEffect.h"
#include "game/scene/CompositeParticleSystem.h"
#include "game/services/SoundPlayer.h"
#include "game/scene/TimerEffect.h"
#include "qv/graphics/Image.h"
#include "qv/misc/Vector.h"

namespace kd {

class CBall;

class CBallCatcherEffect : public CBoardEffect
{
public:
    /// One caught ball: where across the paddle it sits (-1 left end .. 1
    /// right end) and how far the surface lifts it there.
    struct CaughtBall
    {
        bool SoundPlayed = false;
        float U = 0.0f;
        boost::intrusive_ptr<CBall> Ball;
        float Lift = 0.0f;
    };

    explicit CBallCatcherEffect(const std::string& name);
    ~CBallCatcherEffect() override;

    /// "effect_image_catcher", its offset, "ball_slots_count" (at least 1),
    /// "sound"; then the base. True.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// The catcher picture at both ends of the paddle.
    void PostRender(qv::graphics::CRenderer* renderer) override;
    /// Releases while the button is down; holds the newly caught balls;
    /// keeps them on the paddle.
    void Update() override;
    /// Ends a balls magnet; an older catcher of this name takes the slots
    /// (revived when it had finished) instead. Raises the paddle's catcher flag.
    bool OnAttach() override;
    /// Lowers the catcher flag and releases every caught ball.
    void OnDetach() override;
    void OnMouseMove(const qv::misc::Vector<int>& point) override;
    void OnMouseUp(int button) override;
    void OnMouseDown(const qv::misc::Vector<int>& point) override;
    /// Catches the ball at the spot it hit, while a slot is free.
    void OnBallHit(CBall* ball) override;

    int32_t GetSlots() const { return m_Slots; }
    void SetSlots(int32_t slots) { m_Slots = slots; }
    const std::list<CaughtBall>& GetCaughtBalls() const { return m_Caught; }

private:
    void PlaceCaughtBalls();
    void ReleaseAll();

    int32_t m_Slots = 1;
    std::list<CaughtBall> m_Caught;
    bool m_ReleaseRequested = false;
    qv::graphics::CImage m_Picture;
    float m_PictureWidth = 0.0f;
    qv::misc::Vector<float> m_PictureOffset{0.0f, 0.0f};
    bool m_IconShown = false;
    std::string m_Sound;
};

class CBallsMagnetEffect : public CBoardEffect
{
public:
    explicit CBallsMagnetEffect(const std::string& name);
    ~CBallsMagnetEffect() override;

    /// The pictures and offsets, "path_radius", "charge",
    /// "charge_use_speed", "bottom_height_limit", the beam; then the base. True.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// Beams from the pulled balls, the magnet pictures, debug markers.
    void PostRender(qv::graphics::CRenderer* renderer) override;
    /// Ends when the charge is below 1; while the button is held spends
    /// charge and turns the balls above the limit line towards the paddle.
    void Update() override;
    /// Ends a ball catcher; an older magnet of this name takes the charge
    /// (revived when it had finished) instead.
    bool OnAttach() override;
    /// Its sound stops as it leaves the paddle (the paddle's hook list may
    /// hold the effect until its next pointer event).
    void OnDetach() override;
    void OnMouseMove(const qv::misc::Vector<int>& point) override;
    void OnMouseUp(int button) override;
    void OnMouseDown(const qv::misc::Vector<int>& point) override;

    float GetCharge() const { return m_Charge; }
    void SetCharge(float charge) { m_Charge = charge; }
    bool IsActive() const { return m_Active; }
    const qv::misc::Vector<int>& GetTarget() const { return m_Target; }
    bool IsSoundPlaying() const { return m_SoundHandle.get() != nullptr; }

private:
    /// The y below which balls are not pulled: the level's bottom edge less
    /// the bottom height limit.
    float LimitLine() const;
    void FollowPaddle();

    CCountdownTimer m_FrameTimer;
    qv::misc::Vector<int> m_Target{0, 0};
    float m_PathRadius = 100.0f;
    bool m_Active = false;
    float m_Charge = 20.0f;
    float m_ChargeUseSpeed = 10.0f;
    float m_BottomHeightLimit = 150.0f;
    qv::graphics::CImage m_MagnetPicture;
    qv::misc::Vector<float> m_MagnetOffset{0.0f, 0.0f};
    bool m_IconShown = false;
    qv::graphics::CImage m_EffectPicture;
    qv::misc::Vector<float> m_EffectPictureSize{0.0f, 0.0f};
    qv::misc::Vector<float> m_BeamOffset{0.0f, 0.0f};
    float m_ReferenceDiameter = 0.0f;
    std::string m_Sound;
    SoundOwner m_SoundHandle;
    CCompositeParticleSystem m_Beam;
};

/// Draws `picture` at both ends of the paddle, `offset` from its top corners
/// (the right one mirrored), lowered by the paddle's sink depth.
void DrawAtPaddleEnds(qv::graphics::CRenderer* renderer, const CBoard& board, const qv::graphics::CImage& picture,
                      const qv::misc::Vector<float>& offset);

} // namespace kd
