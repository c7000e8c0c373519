/*
 * Runs a second paddle that plays by itself for a limited time, split between an effect and a
 * body. The effect's Update picks the ball to chase and slides the body sideways, while the body's
 * DoUpdate owns its height, bounces the balls queued by OnBallContact and runs the sink animation.
 * They share the contact offset: the body eases it towards a target, and the effect aims with the
 * eased value. The effect's clock decides the end, the blinking and when a new target is drawn.
 */
#include "game/play/paddle/DroidEffect.h"

#include <algorithm>
#include <cmath>

#include "game/play/paddle/Ball.h"
#include "game/play/paddle/Board.h"
#include "game/services/DataValues.h"
#include "game/services/Difficulty.h"
#include "game/services/GameHelpers.h"
#include "game/services/GameRandom.h"
#include "game/play/world/Level.h"
#include "game/services/SoundPlayer.h"
#include "qv/graphics/Renderer.h"

namespace kd {

namespace {

/// A uniform draw in (-1, 1].
float Signed() { return 1.0f - 2.0f * GameRandFraction(); }

float BoardConstant(const char* key, float def)
{
    return GetDataFloat(GetConstants().GetChild(qv::StringA88("board")).GetChild(qv::StringA88(key)), "value", def);
}

} // namespace

// --- the droid ----------------------------------------------------------------

CDroid::CDroid(CLevel* level, float offsetRange, float verticalOffset)
    : m_OffsetRange(offsetRange), m_VerticalOffset(verticalOffset)
{
    SetLevel(level);
    const qv::core::CSettingsGroup& board = GetConstants().GetChild(qv::StringA88("board"));
    // The paddle's own line defaults to 700; the droid sits one pixel below it.
    m_BaseY = GetDataFloat(board.GetChild(qv::StringA88("pos")), "y", 700.0f) + 1.0f;
    // The members already hold their in-class defaults here, so passing each as its own fallback
    // keeps 20, 0.05 or 0.03 when a key is missing. Speeds are pixels per millisecond: 20 pixels
    // down at 0.05 take 400 ms.
    m_MaxDepth = BoardConstant("max_down_deep", m_MaxDepth);
    m_SinkSpeed = BoardConstant("down_speed", m_SinkSpeed);
    m_RiseSpeed = BoardConstant("up_speed", m_RiseSpeed);
    m_Body.RaiseFlag(physics::BodyFlagNoDamping);
    m_Body.SetKind(physics::KindDroid);
    m_Clock.Start();
}

CDroid::~CDroid() = default;

CBoard* CDroid::LivePaddle() const
{
    const CLevel* level = GetLevel();
    CBoard* board = level ? level->GetBoard() : nullptr;
    return board && !board->IsDead() ? board : nullptr;
}

void CDroid::SetPos(float x, float y)
{
    m_Body.SetPosition(x, y);
    m_Body.SetVelocity(0.0f, 0.0f);
}

void CDroid::RandomTargetOffset() { m_TargetOffset = Signed() * m_OffsetRange; }

void CDroid::OnBallContact(CLevelObject* object)
{
    if (!object || !object->IsA(CBall::GetStaticTypeId()))
        return;
    CBall* ball = static_cast<CBall*>(object);
    // Y grows downwards, so only a falling ball passes, and one already sent up is not caught
    // again. The negated test also turns away a NaN speed.
    if (ball->HasStateFlag(CBall::StateHeld) || !(ball->GetVel().Y > 0.0f))
        return;
    CSoundPlayer::Instance().PlayAt(
        GetDataText(GetConstants().GetChild(qv::StringA88("collisions")).GetChild(qv::StringA88("sounds")),
                    "collision_ball_board", std::string()),
        ball->GetPosition());
    if (!LivePaddle())
        return;
    // The contact gives a bare pointer; the level's own list supplies the counted one, which keeps
    // the ball alive until the next DoUpdate. A ball missing from the list is not queued.
    for (const auto& b : GetLevel()->GetBalls())
    {
        if (b.get() == ball)
        {
            m_Pending.push_back(b);
            return;
        }
    }
}

// Moves the depth by one frame of dt milliseconds. With the defaults, depth 19.5 and dt 20, the
// step is 1, half a pixel too far; that is 10 ms of sinking, so the same frame rises 0.3 and ends
// at 19.7.
void CDroid::UpdateSink(float dt)
{
    if (m_SinkState == SinkDown)
    {
        const float step = m_SinkSpeed * dt;
        if (m_Depth + step >= m_MaxDepth)
        {
            // What is left of the frame after reaching the bottom is spent rising.
            const float left = m_SinkSpeed > 0.0f ? (m_Depth + step - m_MaxDepth) / m_SinkSpeed : 0.0f;
            m_Depth = m_MaxDepth;
            m_SinkState = SinkUp;
            dt = left;
        }
        else
            m_Depth += step;
    }
    if (m_SinkState == SinkUp)
    {
        const float step = m_RiseSpeed * dt;
        if (m_Depth - step <= 0.0f)
        {
            m_Depth = 0.0f;
            m_SinkState = SinkRest;
        }
        else
            m_Depth -= step;
    }
}

void CDroid::DoUpdate()
{
    const float dt = m_Clock.GetFrameDelta();
    const float gap = m_TargetOffset - m_CurrentOffset;
    if (std::fabs(gap) > 0.001f)
    {
        // The step is capped by the gap, so the offset lands on its target instead of swinging
        // around it. At 0.5 per second a 16 ms frame moves it by 0.008.
        const float step = std::min(m_OffsetSpeed * dt / 1000.0f, std::fabs(gap));
        m_CurrentOffset += gap > 0.0f ? step : -step;
    }
    const CBoard* board = LivePaddle();
    const qv::misc::Vector<float> at = GetPosition();
    for (const auto& ball : m_Pending)
    {
        if (!board)
            break;
        const float d = ball->GetDiameter();
        // Rests the ball on the paddle's top edge, not on the droid's. With the paddle at 700,
        // height 30 and diameter 20, y is 675 and the contact point below it is 685.
        const float y = board->GetPosition().Y - (board->GetSize().Y + d) * 0.5f;
        ball->SetPos(ball->GetPosition().X, y);
        const qv::misc::Vector<float> dir =
            board->GetBounceDirection(qv::misc::Vector<float>(ball->GetPosition().X, y + d * 0.5f), at);
        ball->SetDirection(dir.X, dir.Y);
        RandomTargetOffset();
        m_SinkState = SinkDown;
    }
    // Runs without a paddle too, so balls queued earlier are let go rather than bounced later.
    m_Pending.clear();
    UpdateSink(dt);
    // X stays as the effect left it; the height is rebuilt each time, by default 3 + 701 + depth.
    SetPos(at.X, m_VerticalOffset + m_BaseY + m_Depth);
}

// --- blinking ---------------------------------------------------------------

float DroidBlinkAlpha(float remaining, float blinkTime, float showTime, float invisibleTime, float visibleAlpha,
                      float invisibleAlpha)
{
    const float periodMs = std::trunc(showTime + invisibleTime);
    // A period under one millisecond has no blink phases to count (and no
    // whole number to divide by).
    if (!(remaining < blinkTime) || !(periodMs >= 1.0f) || !std::isfinite(remaining))
        return visibleAlpha;
    // The clamps keep both casts inside the range of long long; converting a larger float would be
    // undefined.
    const long long period = static_cast<long long>(std::min(periodMs, 1e15f));
    const long long left = static_cast<long long>(std::max(std::trunc(remaining), -1e15f));
    // Counting from the end puts an invisible phase last. With 200 + 200 ms, 3900 left gives 300,
    // visible, and 3700 gives 100, invisible. Past the end the remainder is zero or negative,
    // which is invisible for any positive invisible time.
    return static_cast<float>(left % period) < invisibleTime ? invisibleAlpha : visibleAlpha;
}

// --- the effect -------------------------------------------------------------

CDroidEffect::CDroidEffect(const std::string& name) : CBoardEffect(name) {}

CDroidEffect::~CDroidEffect() = default;

bool CDroidEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_Duration = GetDataFloat(group, "time", m_Duration);
    m_MaxDroidSpeed = GetDataFloat(group, "max_droid_speed", m_MaxDroidSpeed);
    m_BlinkTime = GetDataFloat(group, "blink_time", m_BlinkTime);
    m_BlinkShowTime = GetDataFloat(group, "blink_show_time", m_BlinkShowTime);
    m_BlinkInvisibleTime = GetDataFloat(group, "blink_invisible_time", m_BlinkInvisibleTime);
    m_VisibleAlpha = GetDataFloat(group, "visible_alpha", m_VisibleAlpha);
    m_InvisibleAlpha = GetDataFloat(group, "invisible_alpha", m_InvisibleAlpha);
    m_WorkSurfacePart = std::min(1.0f, std::max(0.0f, GetDataFloat(group, "work_surface_part", m_WorkSurfacePart)));
    m_VerticalOffset = GetDataFloat(group, "vertical_offset", m_VerticalOffset);
    m_MinRepointInterval = GetDataFloat(group, "min_repoint_interval", m_MinRepointInterval);
    m_MaxRepointInterval = GetDataFloat(group, "max_repoint_interval", m_MaxRepointInterval);
    return CBoardEffect::Load(group);
}

bool CDroidEffect::OnAttach()
{
    // Scaled before the merge below, so an older effect receives time that already includes the
    // difficulty.
    m_Duration *= CDifficulty::GetValue("green_bonuses_koef");
    m_Clock.Start();
    CBoard* board = AttachedBoard(*this);
    CLevel* level = board ? board->GetLevel() : nullptr;
    if (!level)
        return false;
    if (MergeIntoOlder(*this, [this](CDroidEffect& older) { older.AddDuration(m_Duration); }))
        return false;
    ShowIcon();
    m_Droid.reset(new CDroid(level, m_WorkSurfacePart, m_VerticalOffset));
    const qv::misc::Vector<float> at = board->GetPosition(), size = board->GetSize();
    m_Droid->SetPos(at.X, at.Y + m_VerticalOffset);
    m_Droid->GetBody().SetBoxShape(size.X, size.Y);
    level->AddBullet(m_Droid);
    return true;
}

void CDroidEffect::OnDetach()
{
    if (m_Droid)
        m_Droid->SetDead(true);
    CBoardEffect::OnDetach();
}

CBall* CDroidEffect::ChooseBall(const CBoard& board) const
{
    const CLevel* level = board.GetLevel();
    if (!level)
        return nullptr;
    // A ball's centre must be more than 5 pixels above the paddle's top edge: at 700 with height
    // 30 the limit is 680. Among balls at 300, 650 and 690 the one at 650 wins, and equal heights
    // keep the first found.
    const float limit = board.GetPosition().Y - board.GetSize().Y / 2.0f - 5.0f;
    CBall* chosen = nullptr;
    float lowest = 0.0f;
    for (const auto& ball : level->GetBalls())
    {
        if (ball->HasStateFlag(CBall::StateHeld))
            continue;
        const float y = ball->GetPosition().Y;
        if (y > 0.0f && y < limit && (!chosen || y > lowest))
        {
            chosen = ball.get();
            lowest = y;
        }
    }
    return chosen;
}

void CDroidEffect::Update()
{
    CBoard* board = GetBoard();
    const float elapsed = m_Clock.GetTime();
    if (elapsed > m_Duration)
    {
        if (m_Droid)
            m_Droid->SetDead(true);
        SetFinished();
        return;
    }
    if (!m_Droid || !board)
        return;
    if (elapsed > m_NextRepointTime)
    {
        m_Droid->SetTargetOffset(Signed() * m_WorkSurfacePart);
        // Adds to the planned time, not the current one, so a late frame does not shift the
        // schedule; after a long stall it catches up by one repoint per update. Equal bounds, as
        // by default, give a fixed 100 ms.
        m_NextRepointTime += m_MinRepointInterval + (m_MaxRepointInterval - m_MinRepointInterval) * GameRandFraction();
    }
    SetIconValue((m_Duration - elapsed) / 1000.0f);
    const qv::misc::Vector<float> size = board->GetSize();
    const float w = size.X;
    m_Droid->GetBody().SetSize(w, size.Y);
    if (CBall* chosen = ChooseBall(*board))
    {
        // The counted reference keeps the old ball's memory in use, so its address cannot pass for
        // a new ball in the comparison.
        if (!m_Followed || m_Followed->IsDead() || m_Followed.get() != chosen)
        {
            m_Followed = chosen;
            m_Droid->SetTargetOffset(Signed() * m_WorkSurfacePart);
        }
        // Aims the droid's centre beside the ball so that the chosen part of its surface meets it.
        // Ball at 400, offset 0.5, width 120: the goal is 370, 30 pixels to the left.
        float goal = m_Followed->GetPosition().X - m_Droid->GetCurrentOffset() * w * 0.5f;
        const float right = board->GetLevel() ? board->GetLevel()->GetRect().Right() : goal + w / 2.0f;
        if (goal + w / 2.0f > right)
            goal = right - w / 2.0f;
        else if (goal - w / 2.0f < 0.0f)
            goal = w / 2.0f;
        const qv::misc::Vector<float> at = m_Droid->GetPosition();
        const float distance = std::fabs(goal - at.X);
        if (distance > 0.001f)
        {
            const float step = std::min(distance, m_Clock.GetFrameDelta() * m_MaxDroidSpeed / 1000.0f);
            m_Droid->SetPos(at.X + (goal > at.X ? step : -step), at.Y);
        }
    }
    CBoardParticleSystems::Update(m_Droid->GetPosition(), size, m_Droid->GetDepth());
}

float CDroidEffect::GetAlpha() const
{
    return DroidBlinkAlpha(m_Duration - m_Clock.GetTime(), m_BlinkTime, m_BlinkShowTime, m_BlinkInvisibleTime,
                           m_VisibleAlpha, m_InvisibleAlpha);
}

void CDroidEffect::PreRender(qv::graphics::CRenderer* renderer)
{
    CBoard* board = GetBoard();
    if (!renderer || !board || !m_Droid)
        return;
    const qv::misc::Vector<float> at = m_Droid->GetPosition(), size = board->GetSize();
    // The alphas come from data, so they are limited before the narrowing to int16_t.
    const float alpha = std::min(255.0f, std::max(0.0f, GetAlpha()));
    CScopedRendererState state(renderer);
    renderer->SetColor(qv::graphics::Color(static_cast<int16_t>(alpha), 250, 250, 250));
    board->DrawPiecesAt(renderer, at, m_Droid->GetDepth());
    CBoardParticleSystems::Draw(renderer);
    if (IsDebugRenderEnabled())
    {
        const float top = at.Y - size.Y / 2.0f;
        DrawDebugCross(renderer, qv::misc::Vector<float>(at.X + m_Droid->GetTargetOffset() * size.X * 0.5f, top),
                       10.0f);
        DrawDebugCross(renderer, qv::misc::Vector<float>(at.X + m_Droid->GetCurrentOffset() * size.X * 0.5f, top),
                       10.0f);
    }
}

void CDroidEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    if (IsDebugRenderEnabled() && GetBoard())
        DrawDebugCross(renderer, GetBoard()->GetPosition());
}

} // namespace kd
