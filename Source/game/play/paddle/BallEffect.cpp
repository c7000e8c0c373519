/*
 * Finds the ball behind a timed effect and holds the steps its kinds share. The type check in
 * GetBall carries the rest: OnAttach refuses when it yields null, and AttachOrProlong builds on
 * that refusal.
 */
#include "game/play/paddle/BallEffect.h"

#include "game/services/Difficulty.h"
#include "game/play/paddle/Ball.h"
#include "qv/diag/Log.h"

namespace kd {

const char* const kGreenBonusesKoef = "green_bonuses_koef";
const char* const kRedBonusesKoef = "red_bonuses_koef";

CBallEffect::CBallEffect(const std::string& name) : CTimerEffect(name, FindTimerGroup("bonus_main_timer")) {}

bool CBallEffect::OnAttach()
{
    if (!GetBall())
    {
        // Text from data goes into the log as it is, never as a format.
        qv::diag::LogA("effects", qv::diag::LogError,
                       ("ball effect \"" + GetName() + "\" refused: its owner is not a ball").c_str());
        return false;
    }
    return CTimerEffect::OnAttach();
}

CBall* CBallEffect::GetBall() const
{
    CEffectOwner* owner = GetOwner();
    if (!owner || owner->GetTypeId() != CBall::GetStaticTypeId())
        return nullptr;
    return static_cast<CBall*>(owner);
}

bool CBallEffect::AttachOrProlong()
{
    // The class is named in the call on purpose. An unqualified OnAttach would go to the derived
    // override that called this method and recurse without end.
    if (!CBallEffect::OnAttach())
        return false;
    return ProlongSameEffect() == nullptr;
}

void CBallEffect::ScaleTimeByDifficulty(const char* koefName)
{
    // Needs the time already loaded, and multiplies again on each call: 8000 ms at 1.25 becomes
    // 10000.
    SetTime(GetTime() * CDifficulty::GetValue(koefName));
}

void CBallEffect::CopyBaseFrom(const CBallEffect& source)
{
    GetCountdown().CopyFrom(source.GetCountdown());
    SetFinished(source.IsFinished());
    SetName(source.GetName());
}

} // namespace kd
