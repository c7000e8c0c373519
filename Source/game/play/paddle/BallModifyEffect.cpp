/*
 * Hands a separate copy of one ball effect to each ball of a level and keeps a level timer beside
 * them. OnAttach creates the ball effects, then either lengthens a level effect that is already
 * running or starts its own icon and timer. Update compares the level timer with what the balls
 * still carry and finishes once none keeps up. OnDetach lets go of the icon.
 */
#include "game/play/paddle/BallModifyEffect.h"

#include <cmath>

#include "game/play/paddle/Ball.h"
#include "game/services/DataValues.h"
#include "game/play/world/EffectsFactory.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/scene/TimerEffect.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"

namespace kd {

namespace {

void LogModifyError(const std::string& text) { qv::diag::LogA("effects", qv::diag::LogError, text.c_str()); }

/// The remaining time of a timed effect; 0 for any other.
float RemainingTime(const CEffect* effect)
{
    const auto* timed = dynamic_cast<const CTimerEffect*>(effect);
    return timed ? timed->GetTime() : 0.0f;
}

} // namespace

const char* const CBallsModifyLevelEffect::RivalNames[5] = {"level_vacuum_ball_effect", "level_air_ball_effect",
                                                            "level_plasma_ball_effect", "level_fire_ball_effect",
                                                            "level_rail_ball_effect"};

CBallsModifyLevelEffect::CBallsModifyLevelEffect(const std::string& name)
    : CEffect(name), m_Timer(GetTimeManager().AttachTimer(FindTimerGroup("bonus_main_timer")))
{
    m_Timer->Pause(true);
}

// The time manager was given the timer in the constructor, so it has to be told to drop it here.
CBallsModifyLevelEffect::~CBallsModifyLevelEffect() { GetTimeManager().RemoveTimer(m_Timer.get()); }

bool CBallsModifyLevelEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_BallEffectName = GetDataText(group, "ball_effect_name", m_BallEffectName);
    m_Icon = new CIconObject();
    m_Icon->Load(group);
    return CEffect::Load(group);
}

CLevel* CBallsModifyLevelEffect::GetLevel() const { return dynamic_cast<CLevel*>(GetOwner()); }

float CBallsModifyLevelEffect::GetTime() const { return m_Timer->GetTime(); }

bool CBallsModifyLevelEffect::OnAttach()
{
    CLevel* level = GetLevel();
    if (!level)
    {
        LogModifyError("level effect \"" + GetName() + "\" refused: its owner is not a level");
        return false;
    }
    for (const char* rival : RivalNames)
        if (GetName() == rival)
        {
            FinishOwnerEffects(RivalNames, 5);
            break;
        }

    const std::string implId = m_BallEffectName + "_impl";
    float t = 0.0f;
    int balls = 0, given = 0;
    for (CLevel::BallList* list : {&level->GetBalls(), &level->GetInvisibleBalls()})
        for (const boost::intrusive_ptr<CBall>& ball : *list)
        {
            ++balls;
            // An effect has a single owner, so each ball needs its own object. The cast yields
            // null for a missing effect and for one of another kind; both are skipped and not
            // counted as given.
            EffectPtr made = CEffectsFactory::Instance().CreateAndLoadEffect(implId);
            BallEffectPtr effect(dynamic_cast<CBallEffect*>(made.get()));
            if (!effect)
                continue;
            ++given;
            // Read before the hand-over, so nothing the ball does with the effect can change it.
            // The last effect made decides the level's time.
            t = effect->GetTime();
            ball->AddBallEffect(effect);
        }
    // A level without balls is no error: it passes with t at 0, and a newly attached effect then
    // finishes on its first Update.
    if (balls > 0 && given == 0)
    {
        // Nothing to hand out: no icon for an effect no ball can have.
        LogModifyError("level effect \"" + GetName() + "\": no ball effect \"" + implId + "\" to give the balls");
        SetFinished();
        return false;
    }

    if (auto* running = dynamic_cast<CBallsModifyLevelEffect*>(level->FindEffect(GetName())))
    {
        // With 4200.7 ms left and 10000 new ones, the running timer goes to 14200.
        running->m_Timer->SetTime(std::trunc(running->m_Timer->GetTime() + t));
        SetFinished();
        return false;
    }
    if (m_Icon)
        level->GetBonusIconPanel().AddIcon(m_Icon);
    m_Timer->SetTime(std::trunc(t));
    // The negative factor makes the timer run down, which the test for t <= 0 in Update depends
    // on.
    m_Timer->SetK(-1.0f);
    m_Timer->Pause(false);
    return true;
}

void CBallsModifyLevelEffect::Update()
{
    const float t = m_Timer->GetTime();
    CLevel* level = GetLevel();
    if (t <= 0.0f || !level)
    {
        SetFinished();
        return;
    }
    bool carried = false;
    for (const CLevel::BallList* list : {&level->GetBalls(), &level->GetInvisibleBalls()})
        for (const boost::intrusive_ptr<CBall>& ball : *list)
        {
            const CEffect* effect = ball->FindEffect(m_BallEffectName);
            // With t at 3000, a ball effect with 3000 ms left counts and one with 2500 does not.
            // An untimed effect reports 0 and can't count, because t is above 0 here.
            if (effect && RemainingTime(effect) >= t)
                carried = true;
        }
    if (!carried)
    {
        SetFinished();
        return;
    }
    // Whole seconds, cut and not rounded: 4999 ms shows 4, and the last second shows 0.
    if (m_Icon)
        m_Icon->SetValue(static_cast<int>(t / 1000.0f));
}

void CBallsModifyLevelEffect::OnDetach()
{
    // The icon is made in Load, so an effect that was never loaded has none to expire.
    if (!m_Icon)
        return;
    if (CLevel* level = GetLevel())
        level->GetBonusIconPanel().ExpireIcon(m_Icon);
}

} // namespace kd
