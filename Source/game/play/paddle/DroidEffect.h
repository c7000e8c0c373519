#pragma once
// The droid: a paddle effect that adds a second, computer-driven paddle for a
// limited time. The droid itself is a trigger object in the level's
// projectile list, the paddle's size, a little below the paddle's line; it
// follows the lowest ball above the paddle at a capped speed, meets it with a
// random part of its surface and sends it back up with the paddle's own
// bounce rule. It is drawn as a semi-transparent copy of the paddle with
// flames of its own, and blinks during its last seconds.
//
// The droid reaches the paddle through its level each time it needs it, so a
// paddle replaced or destroyed meanwhile is never touched.
#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "game/play/paddle/BoardEffect.h"
#include "game/play/paddle/BoardFlames.h"
#include "game/play/world/LevelObject.h"
#include "game/play/paddle/PaddleHelperEffects.h"
#include "qv/misc/Vector.h"

namespace kd {

class CBall;
class CBoard;

class CDroid : public CTriggerObject
{
public:
    /// Sink states (the paddle's numbers).
    enum
    {
        SinkRest = 0,
        SinkDown = 1,
        SinkUp = 3
    };

    /// In `level`, meeting balls within `offsetRange` of half its width,
    /// `verticalOffset` below the paddle's line. Reads the paddle constants
    /// "board": "pos" y (700 when missing), "max_down_deep", "down_speed",
    /// "up_speed".
    CDroid(CLevel* level, float offsetRange, float verticalOffset);
    ~CDroid() override;

    /// The offset follows its target; the balls that hit it since the last
    /// update leave by the paddle's bounce rule; the sink animation; the
    /// droid keeps to its line.
    void DoUpdate() override;
    /// A ball flying down into the droid is bounced in its next update.
    void OnBallContact(CLevelObject* ball) override;
    /// Moves the body; its velocities are zeroed.
    void SetPos(float x, float y);

    float GetTargetOffset() const { return m_TargetOffset; }
    void SetTargetOffset(float offset) { m_TargetOffset = offset; }
    float GetCurrentOffset() const { return m_CurrentOffset; }
    /// A new random target within the offset range.
    void RandomTargetOffset();
    float GetDepth() const { return m_Depth; }
    int32_t GetSinkState() const { return m_SinkState; }
    float GetBaseY() const { return m_BaseY; }
    size_t GetPendingCount() const { return m_Pending.size(); }

private:
    /// The level's current paddle, or null when there is none or it is dead.
    CBoard* LivePaddle() const;
    void UpdateSink(float dt);

    std::vector<boost::intrusive_ptr<CBall>> m_Pending;
    CEffectClock m_Clock;
    float m_TargetOffset = 0.0f;
    float m_CurrentOffset = 0.0f;
    float m_OffsetSpeed = 0.5f;
    float m_OffsetRange;
    float m_BaseY = 701.0f;
    float m_MaxDepth = 20.0f;
    float m_SinkSpeed = 0.05f;
    float m_RiseSpeed = 0.03f;
    float m_Depth = 0.0f;
    int32_t m_SinkState = SinkRest;
    float m_VerticalOffset;
};

typedef boost::intrusive_ptr<CDroid> DroidPtr;

/// The droid's alpha `remaining` ms before its end: the invisible alpha for
/// the blink invisible time of every blink period counted from the end,
/// during the last `blinkTime` ms. A period (show + invisible, truncated)
/// below 1 ms does not blink.
float DroidBlinkAlpha(float remaining, float blinkTime, float showTime, float invisibleTime, float visibleAlpha,
                      float invisibleAlpha);

class CDroidEffect : public CBoardEffect, public CBoardParticleSystems
{
public:
    explicit CDroidEffect(const std::string& name);
    ~CDroidEffect() override;

    /// The numbers of the effect ("work_surface_part" clamped to 0..1); a
    /// missing "time" gives 0. Then the base. True.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// The droid, drawn under the paddle.
    void PreRender(qv::graphics::CRenderer* renderer) override;
    /// A cross at the paddle's centre when debug drawing is on.
    void PostRender(qv::graphics::CRenderer* renderer) override;
    /// Ends the droid at the end of the duration; moves it under the lowest
    /// ball above the paddle.
    void Update() override;
    /// Scales the duration by "green_bonuses_koef"; an older droid effect of
    /// this name takes the duration instead; otherwise the droid joins the
    /// level's projectiles.
    bool OnAttach() override;
    /// The droid dies with the effect.
    void OnDetach() override;

    CDroid* GetDroid() const { return m_Droid.get(); }
    CBall* GetFollowedBall() const { return m_Followed.get(); }
    float GetDuration() const { return m_Duration; }
    void AddDuration(float ms) { m_Duration += ms; }
    float GetElapsed() const { return m_Clock.GetTime(); }
    /// The alpha the droid is drawn with now.
    float GetAlpha() const;

private:
    /// The lowest free ball above the paddle, or null.
    CBall* ChooseBall(const CBoard& board) const;

    DroidPtr m_Droid;
    CEffectClock m_Clock;
    float m_Duration = 0.0f;
    boost::intrusive_ptr<CBall> m_Followed;
    float m_MaxDroidSpeed = 2000.0f;
    float m_BlinkTime = 4000.0f;
    float m_BlinkShowTime = 200.0f;
    float m_BlinkInvisibleTime = 200.0f;
    float m_VisibleAlpha = 220.0f;
    float m_InvisibleAlpha = 70.0f;
    float m_VerticalOffset = 3.0f;
    float m_WorkSurfacePart = 0.5f;
    float m_MaxRepointInterval = 100.0f;
    float m_MinRepointInterval = 100.0f;
    float m_NextRepointTime = 0.0f;
};

} // namespace kd
