// The ball split: the level-wide half hands the per-ball halves out, each
// per-ball half fans clones of its ball out.
#include "game/play/weapons/BallSplitEffect.h"

#include <algorithm>
#include <cmath>

#include "game/play/paddle/Ball.h"
#include "game/scene/CompositeParticleSystem.h"
#include "game/services/DataValues.h"
#include "game/scene/EffectDefinitions.h"
#include "game/play/world/EffectsFactory.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "qv/core/TimeManager.h"

namespace kd {

namespace {

const char* const kSplitName = "ball_split_effect";
/// Where the split's burst sits among the level's drawings.
const int32_t kSplitDrawOrder = 227;

bool Contains(const CLevel::BallList& balls, const CBall* ball)
{
    return std::any_of(balls.begin(), balls.end(),
                       [ball](const boost::intrusive_ptr<CBall>& b) { return b.get() == ball; });
}

} // namespace

// ---------------------------------------------------------------- level half

CLevelBallSplitEffect::CLevelBallSplitEffect(const std::string& name) : CEffect(name) {}

bool CLevelBallSplitEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_NewBalls = GetDataInt(group, "new_balls_num", m_NewBalls);
    m_StepAngle = GetDataFloat(group, "new_direction_step_angle", m_StepAngle);
    m_ApplyToAll = GetDataBool(group, "apply_to_all_bals", m_ApplyToAll);
    return CEffect::Load(group);
}

bool CLevelBallSplitEffect::OnAttach()
{
    CLevel* level = dynamic_cast<CLevel*>(GetOwner());
    if (!level)
        return false;
    auto give = [this](const boost::intrusive_ptr<CBall>& ball, bool multiply) {
        ball->AddEffect(EffectPtr(new CBallSplitEffect(m_NewBalls, m_StepAngle, multiply, kSplitName)));
    };
    if (m_ApplyToAll)
    {
        // Copies: a split attached now may change nothing in the lists, but
        // walking copies keeps that a non-question.
        const auto visible = level->GetBalls().Snapshot();
        const auto hidden = level->GetInvisibleBalls().Snapshot();
        for (const auto& ball : visible)
            give(ball, true);
        for (const auto& ball : hidden)
            give(ball, true);
    }
    else if (!level->GetBalls().empty())
        give(level->GetBalls().front(), false);
    else if (!level->GetInvisibleBalls().empty())
        give(level->GetInvisibleBalls().front(), false);
    SetFinished();
    return true;
}

// ---------------------------------------------------------------- per-ball half

CBallSplitEffect::CBallSplitEffect(int32_t count, float stepAngle, bool multiply, const std::string& name)
    : CEffect(name), m_Count(count), m_StepAngle(stepAngle), m_Multiply(multiply)
{
    m_BallLimit = GetDataInt(GetConstants().GetChild(qv::StringA88("ball")).GetChild(qv::StringA88("max_balls")),
                             "value", 0);
}

CBall* CBallSplitEffect::GetBall() const
{
    CEffectOwner* owner = GetOwner();
    return owner && owner->GetTypeId() == CBall::GetStaticTypeId() ? static_cast<CBall*>(owner) : nullptr;
}

bool CBallSplitEffect::OnAttach()
{
    CBall* ball = GetBall();
    if (!ball || !ball->GetLevel())
        return false;
    if (CBallSplitEffect* running = dynamic_cast<CBallSplitEffect*>(ball->FindEffect(kSplitName)))
    {
        running->m_Count = m_Multiply ? (running->m_Count + 1) * (m_Count + 1) : running->m_Count + m_Count;
        SetFinished();
    }
    return true;
}

void CBallSplitEffect::Update()
{
    CBall* ball = GetBall();
    if (!ball || !ball->GetLevel())
        return;
    // A ball inside a portal splits once it is out again.
    if (Contains(ball->GetLevel()->GetInvisibleBalls(), ball))
        return;
    Split();
    SetFinished();
}

void CBallSplitEffect::Split()
{
    CBall* ball = GetBall();
    CLevel* level = ball ? ball->GetLevel() : nullptr;
    if (!level)
        return;
    const qv::misc::Vector<float> d = ball->GetDirection();
    const int32_t total = static_cast<int32_t>(level->GetBalls().size() + level->GetInvisibleBalls().size());
    // A limit of 0 is what the level's AddBall reads as no limit at all.
    const int32_t n = m_BallLimit <= 0 || total + m_Count <= m_BallLimit ? m_Count : m_BallLimit - total;
    if (n <= 0)
        return;

    boost::intrusive_ptr<CCompositeParticleSystem> burst(new CCompositeParticleSystem());
    burst->Load(FindEffectDefinition("BallSplitEffect"));
    burst->SetTimerGroup(GetTimeManager().GetTimer("visual_effects_timer"));
    burst->SetPosition(ball->GetPosition());
    burst->SetDrawOrder(kSplitDrawOrder);
    level->AddParticleSystem(burst);

    const boost::intrusive_ptr<CBall> keep(ball); // the level's lists change below
    for (int32_t i = 1; i <= n; ++i)
    {
        const float angle = static_cast<float>(i) * (360.0f / static_cast<float>(n + 1)) / 360.0f * 6.283f;
        const float c = std::cos(angle), s = std::sin(angle);
        boost::intrusive_ptr<CBall> clone = ball->Clone();
        if (!clone)
            continue;
        clone->SetDirection(d.X * c - d.Y * s, d.X * s + d.Y * c);
        level->AddBall(clone); // a clone refused at the limit is dropped
    }
}

} // namespace kd
