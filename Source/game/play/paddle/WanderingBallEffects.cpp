/*
 * Steers a ball by rewriting its direction as it flies, either with a steady turn that changes
 * sides after a full swing or with random turns while the ball is near the bottom of the field.
 * Loading scales the effect's time by the difficulty, attaching merges into a running effect or
 * starts this one, and each update runs the base countdown before it touches the ball. The
 * positions recorded on the way serve the debug drawing only.
 */
#include "game/play/paddle/WanderingBallEffects.h"

#include <cmath>

#include "game/play/paddle/Ball.h"
#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "game/services/GameRandom.h"
#include "game/play/world/Level.h"
#include "qv/graphics/Renderer.h"

namespace kd {

namespace {

typedef qv::misc::Vector<float> Vec;

const float kPi = 3.1415f;
/// Below this length a velocity has no direction to turn.
const float kNoDirection = 1e-4f;

/// (x, y) turned by `angle` radians, worked out in double precision.
Vec Turn(const Vec& v, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return Vec(static_cast<float>(v.X * c - v.Y * s), static_cast<float>(v.Y * c + v.X * s));
}

/// A draw of the game's random source in [0, 1).
float RandomUnit() { return static_cast<float>(GameRand() / 2147483648.0); }

void DrawTrack(qv::graphics::CRenderer& renderer, const std::vector<Vec>& track)
{
    const qv::graphics::Color white(255, 255, 255);
    for (size_t i = 1; i < track.size(); ++i)
        renderer.RenderLine(track[i - 1], track[i], white);
}

} // namespace

// Crazy -------------------------------------------------------------------------

CCrazyBallEffect::CCrazyBallEffect(const std::string& name) : CBallEffect(name) {}

bool CCrazyBallEffect::Load(const qv::core::CSettingsGroup& group)
{
    CBallEffect::Load(group);
    ScaleTimeByDifficulty(kRedBonusesKoef);
    return true;
}

float CCrazyBallEffect::TurnRate(float swing, float waveLength, float speed)
{
    // swing / (wave length x pi / q) with q the speed in pixels per ms,
    // written so that a ball at rest gives 0 rather than a division by 0.
    const float q = speed / 1000.0f;
    // With a swing of 1.57075 and a wave length of 20 this is 0.025 radians per pixel flown, so
    // 400 pixels per second turn the ball by 0.01 radians per ms.
    return swing * q / (waveLength * kPi);
}

bool CCrazyBallEffect::OnAttach()
{
    if (!AttachOrProlong())
        return false;
    CBall& ball = *GetBall();
    const Vec v = ball.GetVel();
    const float length = ball.GetSpeed();
    if (length > kNoDirection)
    {
        // Starting half a swing back centres the zigzag on the old flight line: a swing of 1.57
        // runs from -0.785 to +0.785 around it.
        const Vec d = Turn(Vec(v.X / length, v.Y / length), -m_Swing / 2.0);
        ball.SetDirection(d.X, d.Y);
    }
    return true;
}

void CCrazyBallEffect::Update()
{
    CBallEffect::Update();
    CBall* ball = GetBall();
    if (IsFinished() || !ball)
        return;
    m_Track.push_back(ball->GetPosition());
    const Vec v = ball->GetVel();
    const float length = ball->GetSpeed();
    const float delta = std::fabs(GetCountdown().GetTimer()->GetFrameDelta());
    float g = TurnRate(m_Swing, m_WaveLength, length);
    m_SweptAngle += std::fabs(g) * delta;
    if (m_SweptAngle > std::fabs(m_Swing))
    {
        // The excess is kept for the next swing: 1.60 swept of 1.57 leaves 0.03. The rate was
        // worked out with the old sign, so it has to flip together with the swing.
        m_SweptAngle -= std::fabs(m_Swing);
        m_Swing = -m_Swing;
        g = -g;
    }
    if (length <= kNoDirection)
        return; // a ball at rest has no direction to turn
    const Vec d = Turn(Vec(v.X / length, v.Y / length), g * delta);
    ball->SetDirection(d.X, d.Y);
}

void CCrazyBallEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    if (renderer && IsDebugRenderEnabled())
        DrawTrack(*renderer, m_Track);
}

BallEffectPtr CCrazyBallEffect::Clone() const
{
    // The signed swing and the swept angle belong together: with both, the copy goes on from the
    // same point of the zigzag. The track is left behind.
    boost::intrusive_ptr<CCrazyBallEffect> copy(new CCrazyBallEffect(GetName()));
    copy->CopyBaseFrom(*this);
    copy->m_WaveLength = m_WaveLength;
    copy->m_Swing = m_Swing;
    copy->m_SweptAngle = m_SweptAngle;
    return copy;
}

// Angry -------------------------------------------------------------------------

CAngryBallEffect::CAngryBallEffect(const std::string& name) : CBallEffect(name) {}

bool CAngryBallEffect::Load(const qv::core::CSettingsGroup& group)
{
    // Every key is set, present or not: a missing one gives 0.
    m_MinTime = GetDataFloat(group, "min_change_direction_time", 0.0f);
    m_MaxTime = GetDataFloat(group, "max_change_direction_time", 0.0f);
    m_Spread = GetDataFloat(group, "change_direction_spread", 0.0f);
    m_ActiveHeight = GetDataFloat(group, "effect_active_height", 0.0f);
    CBallEffect::Load(group);
    ScaleTimeByDifficulty(kRedBonusesKoef);
    return true;
}

bool CAngryBallEffect::OnAttach() { return AttachOrProlong(); }

void CAngryBallEffect::Update()
{
    CBallEffect::Update();
    CBall* ball = GetBall();
    if (IsFinished() || !ball || !ball->GetLevel())
        return;
    const Vec p = ball->GetPosition();
    m_Track.push_back(p);
    const qv::misc::Rect<float>& field = ball->GetLevel()->GetRect();
    // y grows downwards, so with a bottom at 600 and an active height of 100 the ball is turned
    // only below y = 500.
    const float bottom = field.Y + field.Height;
    if (!(m_ActiveHeight > bottom - p.Y))
        return;
    const float delta = std::fabs(GetCountdown().GetTimer()->GetFrameDelta());
    // Drawn before the wait is tested, so the random source advances on every low frame, even one
    // without a turn.
    const float u = RandomUnit();
    // The wait runs down only while the ball is low. It starts at 0, so the first low frame with a
    // non-zero delta turns the ball at once.
    m_TimeToNextTurn -= delta;
    if (m_TimeToNextTurn >= 0.0f)
        return;
    // The draw is spread evenly around straight ahead: a spread of 2.5 gives at most 1.25 radians
    // to either side, and a draw of 0.5 gives no turn.
    const float angle = m_Spread * 0.5f - u * m_Spread;
    const Vec d = Turn(ball->GetDirection(), -static_cast<double>(angle));
    ball->SetDirection(d.X, d.Y);
    // A fresh wait replaces the overrun one: limits of 200 and 600 with a draw of 0.5 give 400 ms.
    m_TimeToNextTurn = m_MinTime + (m_MaxTime - m_MinTime) * RandomUnit();
}

void CAngryBallEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    CBall* ball = GetBall();
    if (!renderer || !IsDebugRenderEnabled())
        return;
    DrawTrack(*renderer, m_Track);
    if (!ball || !ball->GetLevel())
        return;
    const qv::misc::Rect<float>& field = ball->GetLevel()->GetRect();
    const float y = field.Y + field.Height - m_ActiveHeight;
    renderer->RenderLine(Vec(0.0f, y), Vec(field.Width, y), qv::graphics::Color(255, 255, 255));
}

BallEffectPtr CAngryBallEffect::Clone() const
{
    // The remaining wait is not copied, so the copy starts at 0 and is due for a turn on its first
    // low frame.
    boost::intrusive_ptr<CAngryBallEffect> copy(new CAngryBallEffect(GetName()));
    copy->CopyBaseFrom(*this);
    copy->m_MinTime = m_MinTime;
    copy->m_MaxTime = m_MaxTime;
    copy->m_Spread = m_Spread;
    copy->m_ActiveHeight = m_ActiveHeight;
    return copy;
}

} // namespace kd
