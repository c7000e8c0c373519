/*
 * Decides what a hit does to a brick beyond the plain loss of a hit point, and plays the visible
 * answer to it. The hard-side strategy sorts hits by the side they land on and starts the brick's
 * feedback for those it withstands. The feedback strategies are small state machines: Start enters
 * a phase, Update adds frame time and leaves the phase when its time is up, and ApplyDrawTransform
 * turns the phase into a matrix. Elapsed time goes on growing in idle, so a Start from idle has to
 * clear it.
 */
#include "game/play/bricks/BrickStrategies.h"

#include <cmath>

#include "game/play/bricks/Brick.h"
#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "game/services/GameRandom.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/misc/Matrix.h"

namespace kd {

namespace {
namespace HpStrategy {

// Hits on the hard side do not wear the brick down until the N-th, which
// destroys it whatever its hit points; hits elsewhere count normally.
class CHardSideBrick : public CBrickHpStrategy
{
public:
    // The count runs down: with 3, the first two hard hits take m_Remaining to 2 and 1 and only
    // start the feedback; the third takes it to 0 and destroys the brick.
    explicit CHardSideBrick(int32_t hits) : m_Remaining(hits) {}

    void OnHit(CBrick& brick, const qv::misc::Vector<float>& point) override
    {
        // A hard hit after the destroying one sets the hit points to 0 once more and takes the
        // count to -1; from then on hits on either side are ignored.
        if (m_Remaining < 0)
            return;
        if (!IsHardSide(brick, point))
        {
            brick.SetHp(brick.GetHp() - 1);
            return;
        }
        const int32_t before = m_Remaining--;
        if (before >= 2)
        {
            if (CBrickFeedbackStrategy* feedback = brick.GetFeedbackStrategy())
                feedback->Start();
            return;
        }
        brick.SetHp(0);
    }

    // Turns the offset from the brick's centre back into the brick's own axes, so the hard side
    // rotates with the brick. Y grows downwards, so on an unrotated brick the hard side is the
    // lower one. A point exactly on the threshold counts as hard.
    bool IsHardSide(const CBrick& brick, const qv::misc::Vector<float>& point) const override
    {
        const physics::CPhysicsBody& body = brick.GetBody();
        const qv::misc::Vector<float> centre = brick.GetPosition();
        const qv::misc::Vector<float> d(point.X - centre.X, point.Y - centre.Y);
        // A rotation's inverse is its transpose.
        const qv::misc::FloatMatrix r = body.GetRotation();
        const float y = d.X * r.m10 + d.Y * r.m11;
        // For a triangle the dividing line lies a sixth of the height past the body's position:
        // with a height of 60, y must reach 10. Other shapes are divided at the position itself.
        const float threshold = body.GetShapeKind() == physics::ShapeTriangle ? body.GetHeight() / 6.0f : 0.0f;
        return y >= threshold;
    }

private:
    int32_t m_Remaining;
};

} // namespace HpStrategy

// Phases this short or shorter count as instant and are not used as divisors.
const float MinPhase = 0.001f;

} // namespace

BrickHpStrategyPtr MakeHardSideStrategy(int32_t hits) { return BrickHpStrategyPtr(new HpStrategy::CHardSideBrick(hits)); }

// ---------------------------------------------------------------------------

CBrickFeedbackStrategy::CBrickFeedbackStrategy(CBrick* brick)
    : m_Brick(brick), m_Timer(GetTimeManager().GetTimer("brick_feedback_timer"))
{
}

bool CBrickFeedbackStrategy::Advance()
{
    if (!m_Timer)
        return false;
    m_Elapsed += m_Timer->GetFrameDelta();
    return true;
}

// Growth and offset keep their last values here; the drawing code ignores them once the state is
// idle.
void CBrickFeedbackStrategy::Finish()
{
    if (m_Brick)
        m_Brick->RefreshHpImage();
    m_State = StateIdle;
    m_Elapsed = 0.0f;
}

// ---------------------------------------------------------------------------

CSizeFeedback::CSizeFeedback(CBrick* brick, float awakingTime, float sleepingTime, float resizeX, float resizeY)
    : CBrickFeedbackStrategy(brick), m_AwakingTime(awakingTime), m_SleepingTime(sleepingTime), m_ResizeX(resizeX),
      m_ResizeY(resizeY)
{
}

void CSizeFeedback::Start()
{
    switch (m_State)
    {
    case StateSecond:
    {
        // Hit while shrinking: grow again from the size it has now.
        if (m_Brick)
            m_Brick->RefreshHpImage();
        // f is the part of the shrinking already done. With an awaking time of 100 and a sleeping
        // time of 200, a hit 50 into the shrinking gives f = 0.25 and an elapsed time of 75, so
        // the growth is 0.75 of the full swelling before and after the turn. The min keeps the new
        // elapsed time from becoming negative.
        const float f = m_SleepingTime > MinPhase ? std::min(m_SleepingTime, m_Elapsed) / m_SleepingTime : 0.0f;
        m_State = StateFirst;
        m_Elapsed = (1.0f - f) * m_AwakingTime;
        break;
    }
    // Growing goes on undisturbed; clearing the time here would make the brick snap back to its
    // normal size.
    case StateFirst:
        if (m_Brick)
            m_Brick->RefreshHpImage();
        break;
    default:
        m_State = StateFirst;
        m_Elapsed = 0.0f;
        break;
    }
}

void CSizeFeedback::Update()
{
    if (!Advance())
        return;
    if (m_State == StateFirst)
    {
        // A phase of no length is over at once (and never divides by zero).
        const float k = m_AwakingTime > MinPhase ? m_Elapsed / m_AwakingTime : 1.0f;
        m_GrowthX = m_ResizeX * k;
        m_GrowthY = m_ResizeY * k;
        if (m_Elapsed > m_AwakingTime)
        {
            m_State = StateSecond;
            m_Elapsed = 0.0f;
        }
    }
    else if (m_State == StateSecond)
    {
        // A last frame that passes the end makes k negative, but Finish then sets the state to
        // idle in the same call, so that size is not drawn.
        const float k = m_SleepingTime > MinPhase ? 1.0f - m_Elapsed / m_SleepingTime : 0.0f;
        m_GrowthX = m_ResizeX * k;
        m_GrowthY = m_ResizeY * k;
        if (m_Elapsed > m_SleepingTime)
            Finish();
    }
}

void CSizeFeedback::ApplyDrawTransform(qv::graphics::CRenderer* renderer)
{
    if (m_State == StateIdle || !m_Brick || !renderer)
        return;
    // Swells about the middle of the drawing box. The brick's art is drawn
    // for a 50 x 26 brick and scaled to the body afterwards, so the middle is
    // taken in the art's units: the body's half size over its drawing scale.
    const physics::CPhysicsBody& body = m_Brick->GetBody();
    const qv::misc::Vector<float> scale = body.GetScale();
    const float cx = scale.X > 0.0f ? body.GetWidth() / scale.X / 2.0f : 0.0f;
    const float cy = scale.Y > 0.0f ? body.GetHeight() / scale.Y / 2.0f : 0.0f;
    // The two shifts keep the middle in place while the edges move. A body 100 wide at scale 2
    // gives cx = 25, and a growth of 0.2 moves the edges from 0 and 50 to -5 and 55.
    renderer->ApplyMatrix(qv::misc::MatrixTranslation(cx, cy));
    renderer->ApplyMatrix(qv::misc::MatrixScale(1.0f + m_GrowthX, 1.0f + m_GrowthY));
    renderer->ApplyMatrix(qv::misc::MatrixTranslation(-cx, -cy));
}

// ---------------------------------------------------------------------------

CDeadTimeFeedback::CDeadTimeFeedback(CBrick* brick, float delay) : CBrickFeedbackStrategy(brick), m_Delay(delay) {}

void CDeadTimeFeedback::Start()
{
    // A second hit during the wait does not lengthen it: the delay counts from the hit that began
    // the phase.
    if (m_State == StateFirst)
        return;
    m_State = StateFirst;
    m_Elapsed = 0.0f;
}

void CDeadTimeFeedback::Update()
{
    if (!Advance() || m_State != StateFirst)
        return;
    // For a living brick the phase ends at the next update, which just refreshes the picture. A
    // dead one stays active until more than m_Delay has passed.
    if (m_Brick && m_Brick->IsDead() && m_Elapsed <= m_Delay)
        return;
    Finish();
}

// ---------------------------------------------------------------------------

CPosFeedback::CPosFeedback(CBrick* brick, float shakeTime, float newPosTime, const qv::misc::Vector<float>& range,
                           const qv::misc::Vector<float>& minimum)
    : CBrickFeedbackStrategy(brick), m_ShakeTime(shakeTime), m_NewPosTime(newPosTime), m_RangeX(range.X),
      m_RangeY(range.Y), m_MinX(minimum.X), m_MinY(minimum.Y)
{
}

void CPosFeedback::Start()
{
    // A hit during the shake starts the full shake time anew and holds the present offset for a
    // whole new-position time. From idle m_SinceNewOffset is left as it is: it went on counting,
    // so after a long enough rest the first update draws a new offset at once.
    if (m_State == StateFirst)
    {
        m_Elapsed = 0.0f;
        m_SinceNewOffset = 0.0f;
        return;
    }
    m_State = StateFirst;
    m_Elapsed = 0.0f;
}

float CPosFeedback::Draw(float range, float minimum) const
{
    // The sign picks the direction and the minimum is added on that side, so small draws still
    // move visibly. With range 10 and minimum 4, e = 0.25 gives 1.5 + 4 = 5.5 and e = -0.25 gives
    // -5.5; e = 0 gives no offset.
    const float e = 0.5f - GameRandFraction();
    const float sign = e > 0.0f ? 1.0f : (e < 0.0f ? -1.0f : 0.0f);
    return (range - minimum) * e + minimum * sign;
}

void CPosFeedback::Update()
{
    if (!m_Timer)
        return;
    // The delta is added here and not through Advance because the clock of the current offset has
    // to move along with the elapsed time.
    const float delta = m_Timer->GetFrameDelta();
    m_Elapsed += delta;
    m_SinceNewOffset += delta;
    if (m_State != StateFirst)
        return;
    if (m_SinceNewOffset > m_NewPosTime)
    {
        m_OffsetX = Draw(m_RangeX, m_MinX);
        m_OffsetY = Draw(m_RangeY, m_MinY);
        m_SinceNewOffset = 0.0f;
    }
    if (m_Elapsed > m_ShakeTime)
        Finish();
}

void CPosFeedback::ApplyDrawTransform(qv::graphics::CRenderer* renderer)
{
    if (m_State == StateIdle || !m_Brick || !renderer)
        return;
    renderer->ApplyMatrix(qv::misc::MatrixTranslation(m_OffsetX, m_OffsetY));
}

// ---------------------------------------------------------------------------

BrickFeedbackStrategyPtr MakeFeedbackStrategy(CBrick* brick, const std::string& feedBackId, bool& deadTime)
{
    // Set first, so that the early returns below report false.
    deadTime = false;
    // Without the group Update could never finish a phase, and a brick that died after a Start
    // would stay active and never be removed.
    if (!GetTimeManager().GetTimer("brick_feedback_timer"))
        return BrickFeedbackStrategyPtr();
    if (feedBackId.empty())
    {
        const qv::core::CSettingsGroup& bricks =
            GetConstants().GetChild(qv::StringA88("feed_back_bricks")).GetChild(qv::StringA88("phisycal_bricks"));
        const float delay = GetDataFloat(bricks, "pre_dead_delay", 0.0f);
        if (brick->GetBody().HasFlag(physics::BodyFlagKinematic))
            return BrickFeedbackStrategyPtr();
        deadTime = true;
        return BrickFeedbackStrategyPtr(new CDeadTimeFeedback(brick, delay));
    }
    const qv::core::CSettingsGroup* group =
        GetTemplates()
            .GetChild(qv::StringA88("feed_back_templates"))
            .GetChildByAttributeRef(qv::StringA88("feed_back_template"), qv::StringA88("id"), feedBackId);
    if (!group)
        return BrickFeedbackStrategyPtr();
    // Numbers missing from the template become 0, which gives a resize without growth or a shake
    // without offset. An unknown type gives no strategy.
    const std::string type = GetDataText(*group, "type", "");
    if (type == "resize")
        return BrickFeedbackStrategyPtr(new CSizeFeedback(
            brick, GetDataFloat(*group, "awaking_time", 0.0f), GetDataFloat(*group, "sleeping_time", 0.0f),
            GetDataFloat(*group, "resize_x", 0.0f), GetDataFloat(*group, "resize_y", 0.0f)));
    if (type == "random_shake")
    {
        const qv::misc::Vector<float> zero(0.0f, 0.0f);
        return BrickFeedbackStrategyPtr(new CPosFeedback(
            brick, GetDataFloat(*group, "shake_time", 0.0f), GetDataFloat(*group, "new_pos_time", 0.0f),
            GetDataVector(*group, "random_offset_interval", zero), GetDataVector(*group, "random_min_limit", zero)));
    }
    return BrickFeedbackStrategyPtr();
}

} // namespace kd
