#include "game/BallEffectStandIns.h"

#include "game/EffectsFactory.h"
#include "game/GameHelpers.h"
#include "qv/core/TimeManager.h"

namespace kd {

CBallEffectStandIn::CBallEffectStandIn(const std::string& name) : CBallEffect(name) {}

bool CBallEffectStandIn::OnAttach() { return AttachOrProlong(); }

BallEffectPtr CBallEffectStandIn::Clone() const
{
    boost::intrusive_ptr<CBallEffectStandIn> copy(new CBallEffectStandIn(GetName()));
    copy->CopyBaseFrom(*this);
    return copy;
}

CIncressBallSpeedEffect::CIncressBallSpeedEffect(float totalTime, float speedDelta, float rampUpTime,
                                                 float rampDownTime, const CBallDirectionChanger* directionChanger,
                                                 const std::string& name)
    : CEffect(name),
      m_Timer(GetTimeManager().AttachTimer(FindTimerGroup("bonus_main_timer"))),
      m_TotalTime(totalTime),
      m_SpeedDelta(speedDelta),
      m_RampUpTime(rampUpTime),
      m_RampDownTime(rampDownTime),
      m_DirectionChanger(directionChanger)
{
    // Ramps that do not fit into the total time are dropped.
    if (m_TotalTime < m_RampUpTime + m_RampDownTime)
        m_RampUpTime = m_RampDownTime = 0.0f;
    m_Timer->SetTime(0.0f);
    m_Timer->Pause(true);
}

CIncressBallSpeedEffect::~CIncressBallSpeedEffect() { GetTimeManager().RemoveTimer(m_Timer.get()); }

bool CIncressBallSpeedEffect::OnAttach()
{
    m_Timer->Pause(false);
    return true;
}

void CIncressBallSpeedEffect::Update()
{
    if (m_Timer->GetTime() >= m_TotalTime)
        SetFinished();
}

namespace {

EffectPtr CreateBallEffect(const std::string& name) { return EffectPtr(new CBallEffectStandIn(name)); }

/// The names whose real kinds are no ball effects: a size change rides the
/// ball's plain effect list, the modifier and the detonate chain the level's.
EffectPtr CreateTimedEffect(const std::string& name)
{
    return EffectPtr(new CTimerEffect(name, FindTimerGroup("bonus_main_timer")));
}

} // namespace

void RegisterBallEffectStandIns(CEffectsFactory& factory)
{
    factory.RegisterEffect("ball_change_size_effect", &CreateTimedEffect);
    for (const char* type : {"ball_change_speed_effect", "bonus_drop_ball_effect", "bonus_brick_ball_effect",
                             "crazy_ball_effect", "rail_ball_effect", "explosive_ball_effect", "air_ball_effect",
                             "angry_ball_effect", "plasma_ball_effect"})
        factory.RegisterEffect(type, &CreateBallEffect);
    factory.RegisterEffect("ball_modify_effect", &CreateTimedEffect);
    factory.RegisterEffect("detonate_ball_effect", &CreateTimedEffect);
}

} // namespace kd
