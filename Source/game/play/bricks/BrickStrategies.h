#pragma once
// How a brick takes a hit. The hit-point strategy replaces the plain "one hit
// point per hit" for bricks with a hard side; the feedback strategy is the
// visible answer to a hit (swell, shake, or linger a moment after death).
// A brick owns at most one of each, chosen when it is built from its template.
// Feedback time runs on the "brick_feedback_timer" group, so pausing or
// scaling that group pauses or scales every brick's feedback.
#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "qv/misc/Vector.h"

namespace qv {
namespace core {
class CGroupTimer;
class CSettingsGroup;
} // namespace core
namespace graphics {
class CRenderer;
}
} // namespace qv

namespace kd {

class CBrick;

class CBrickHpStrategy
{
public:
    virtual ~CBrickHpStrategy() = default;
    /// One hit on a live, mortal brick at `point` (level pixels).
    virtual void OnHit(CBrick& brick, const qv::misc::Vector<float>& point) = 0;
    virtual bool IsHardSide(const CBrick& /*brick*/, const qv::misc::Vector<float>& /*point*/) const { return false; }
};

typedef boost::shared_ptr<CBrickHpStrategy> BrickHpStrategyPtr;

/// The hard-side rule with `hits` hits from the hard side (at least 1).
BrickHpStrategyPtr MakeHardSideStrategy(int32_t hits);

class CBrickFeedbackStrategy
{
public:
    enum State
    {
        StateIdle = 0,
        StateFirst = 1,   ///< growing, shaking or lingering
        StateSecond = 2   ///< shrinking
    };

    explicit CBrickFeedbackStrategy(CBrick* brick);
    virtual ~CBrickFeedbackStrategy() = default;

    /// A hit happened.
    virtual void Start() = 0;
    /// Once per frame, from the brick's update.
    virtual void Update() = 0;
    /// After the brick's own transform, before its picture is drawn.
    virtual void ApplyDrawTransform(qv::graphics::CRenderer* /*renderer*/) {}
    virtual void ApplyShadowTransform(qv::graphics::CRenderer* renderer) { ApplyDrawTransform(renderer); }
    /// A dead brick is not removed while its strategy is active.
    bool IsActive() const { return m_State != StateIdle; }
    int32_t GetState() const { return m_State; }
    float GetElapsed() const { return m_Elapsed; }

protected:
    /// Adds the group's frame delta to the elapsed time; false without a group.
    bool Advance();
    /// Back to idle, showing the picture of the current hit points.
    void Finish();

    int32_t m_State = StateIdle;
    CBrick* m_Brick;
    qv::core::CGroupTimer* m_Timer;
    float m_Elapsed = 0.0f;
};

typedef boost::shared_ptr<CBrickFeedbackStrategy> BrickFeedbackStrategyPtr;

/// Swells by (resize x, resize y) over the awaking time and shrinks back over the sleeping time.
class CSizeFeedback : public CBrickFeedbackStrategy
{
public:
    CSizeFeedback(CBrick* brick, float awakingTime, float sleepingTime, float resizeX, float resizeY);
    void Start() override;
    void Update() override;
    void ApplyDrawTransform(qv::graphics::CRenderer* renderer) override;
    qv::misc::Vector<float> GetGrowth() const { return qv::misc::Vector<float>(m_GrowthX, m_GrowthY); }

private:
    float m_AwakingTime;
    float m_SleepingTime;
    float m_GrowthX = 0.0f;
    float m_GrowthY = 0.0f;
    float m_ResizeX;
    float m_ResizeY;
};

/// The default: keeps a dead brick in the level for `delay` milliseconds.
class CDeadTimeFeedback : public CBrickFeedbackStrategy
{
public:
    CDeadTimeFeedback(CBrick* brick, float delay);
    void Start() override;
    void Update() override;

private:
    float m_Delay;
};

/// Shakes the brick by random offsets, a new one every new-position time, for the shake time.
class CPosFeedback : public CBrickFeedbackStrategy
{
public:
    CPosFeedback(CBrick* brick, float shakeTime, float newPosTime, const qv::misc::Vector<float>& range,
                 const qv::misc::Vector<float>& minimum);
    void Start() override;
    void Update() override;
    void ApplyDrawTransform(qv::graphics::CRenderer* renderer) override;
    qv::misc::Vector<float> GetOffset() const { return qv::misc::Vector<float>(m_OffsetX, m_OffsetY); }

private:
    float Draw(float range, float minimum) const;

    float m_ShakeTime;
    float m_NewPosTime;
    float m_SinceNewOffset = 0.0f;
    float m_RangeX;
    float m_RangeY;
    float m_OffsetX = 0.0f;
    float m_OffsetY = 0.0f;
    float m_MinX;
    float m_MinY;
};

/// The feedback strategy for `brick` from its template's feed_back identifier
/// (empty: the dead-time feedback for a non-static brick). Null when the
/// identifier names no usable template or the time manager has no
/// "brick_feedback_timer" group. `deadTime` tells whether the dead-time
/// feedback was made.
BrickFeedbackStrategyPtr MakeFeedbackStrategy(CBrick* brick, const std::string& feedBackId, bool& deadTime);

} // namespace kd
