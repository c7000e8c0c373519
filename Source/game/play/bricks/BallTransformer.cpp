/*
 * Gives a ball effect to a ball that touches the transformer and then recharges. Contacts are only
 * collected while it is charged; DoUpdate takes the collected balls, spends the charge on the
 * first one for which the effect can be made, and restarts the timer that measures the recharge.
 * The charged flag steers everything else: whether contacts count, and which of the active and
 * sleep particle systems emits.
 */
#include "game/play/bricks/BallTransformer.h"

#include "game/play/paddle/BallEffect.h"
#include "game/services/DataValues.h"
#include "game/play/world/EffectsFactory.h"
#include "game/services/GameHelpers.h"
#include "game/play/paddle/Ball.h"
#include "game/services/SoundPlayer.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Renderer.h"

namespace kd {

namespace {

const qv::graphics::Color kDebugColor(255, 255, 255, 255);
const int kDebugSegments = 10;

} // namespace

CBallTransformer::CBallTransformer(const std::string& name)
    : CSpecialObject(name), m_Timer(MakeTimer())
{
    m_Body.SetKind(physics::KindBallTransformer);
}

CBallTransformer::~CBallTransformer() { m_Timer->Destroy(); }

bool CBallTransformer::LoadTemplate(const qv::core::CSettingsGroup& group)
{
    m_Time = GetDataFloat(group, "time", m_Time);
    m_BallEffectId = GetDataText(group, "ball_effect_id", m_BallEffectId);
    m_Diameter = GetDataFloat(group, "diameter", m_Diameter);
    m_ActiveModeSystemId = GetDataText(group, "active_mode_system_id", m_ActiveModeSystemId);
    m_SleepModeSystemId = GetDataText(group, "sleep_mode_system_id", m_SleepModeSystemId);
    m_RegenerationSystemId = GetDataText(group, "regeneration_system", m_RegenerationSystemId);
    m_ReloadTime = GetDataFloat(group, "reload_time", m_ReloadTime);
    m_Sound = GetDataText(group, "sound", m_Sound);
    m_RestoreSoundName = GetDataText(group, "restore_sound_name", m_RestoreSoundName);

    LoadParticleSystem(m_ActiveModeSystem, m_ActiveModeSystemId);
    LoadParticleSystem(m_SleepModeSystem, m_SleepModeSystemId);
    LoadParticleSystem(m_RegenerationSystem, m_RegenerationSystemId);
    // The system is run ahead with its emission stopped and only then allowed to emit.
    m_RegenerationSystem.SetEmissionStopped(true);
    m_RegenerationSystem.Prewarm(2000.0f, 10.0f);
    m_RegenerationSystem.SetEmissionStopped(false);

    // Unlike the other kinds, the transformer's picture keeps its own
    // animation clock.
    m_Image.SetTexture(qv::StringA88(GetDataText(group, "image_id", std::string()).c_str()), true);
    m_ImageSize = qv::misc::Vector<float>(m_Image.GetRect().Width, m_Image.GetRect().Height);
    m_Body.SetCircleShape(m_Diameter);
    return CSpecialObject::LoadTemplate(group);
}

void CBallTransformer::SetPosition(float x, float y)
{
    // DoUpdate never repositions the systems, so they follow the body only through this method.
    CSpecialObject::SetPosition(x, y);
    const qv::misc::Vector<float> p(x, y);
    m_ActiveModeSystem.SetPosition(p);
    m_SleepModeSystem.SetPosition(p);
    m_RegenerationSystem.SetPosition(p);
}

void CBallTransformer::OnBallContact(CLevelObject* ball)
{
    if (m_Active)
        RememberBallInPlay(ball, m_Balls, false);
}

bool CBallTransformer::Transform(CBall& ball)
{
    // An effect id of "slow" makes the factory look up "slow_impl".
    const std::string id = m_BallEffectId + "_impl";
    EffectPtr made = CEffectsFactory::Instance().CreateAndLoadEffect(id);
    // The cast yields null both for a missing effect and for one of another type, so one branch
    // handles both; made is kept to tell them apart in the log.
    boost::intrusive_ptr<CBallEffect> effect(dynamic_cast<CBallEffect*>(made.get()));
    if (!effect)
    {
        // Text from data goes into the log as it is, never as a format.
        qv::diag::LogA("special_object", qv::diag::LogError,
                       ("ball transformer \"" + GetId() + "\": \"" + id +
                        (made ? "\" is not a ball effect" : "\" names no effect") + "; the transformer stays charged")
                           .c_str());
        return false;
    }
    // The duration is set before the ball receives the effect.
    effect->SetTime(m_Time);
    CSoundPlayer::Instance().PlayAt(m_Sound, GetPosition());
    // The ball may refuse the effect by the ball effects' own rules; the
    // charge is spent all the same.
    ball.AddBallEffect(effect);
    return true;
}

void CBallTransformer::DoUpdate()
{
    m_SleepModeSystem.Update();
    m_ActiveModeSystem.Update();
    m_RegenerationSystem.Update();
    // The timer was zeroed when the charge was spent, so it reads the time spent recharging.
    if (!m_Active && m_Timer->GetTime() > m_ReloadTime)
    {
        CSoundPlayer::Instance().PlayAt(m_RestoreSoundName, GetPosition());
        m_Active = true;
        m_RegenerationSystem.Reset();
    }
    std::vector<boost::intrusive_ptr<CBall>> balls;
    // Emptying the member first means a contact recorded during the loop waits for the next update
    // and cannot disturb the iteration.
    balls.swap(m_Balls);
    for (const boost::intrusive_ptr<CBall>& ball : balls)
    {
        // If three balls are waiting, the first takes the charge and the other two are dropped.
        // When the effect cannot be made the charge stays, and the next ball is tried.
        if (m_Active && Transform(*ball))
        {
            m_Active = false;
            m_Timer->SetTime(0.0f);
        }
    }
    // Set after recharging and spending, so the emission matches the state this update ends in.
    m_ActiveModeSystem.SetEmissionStopped(!m_Active);
    m_SleepModeSystem.SetEmissionStopped(m_Active);
}

void CBallTransformer::Draw(qv::graphics::CRenderer* renderer)
{
    if (!renderer)
        return;
    CScopedRendererState state(renderer);
    DrawDebugOverlay(renderer, m_Diameter / 2.0f, kDebugSegments, kDebugColor);
    DrawPicture(renderer, m_Image, m_ImageSize);
    m_ActiveModeSystem.Draw(renderer);
    m_SleepModeSystem.Draw(renderer);
    m_RegenerationSystem.Draw(renderer);
}

void CBallTransformer::DrawShadow(qv::graphics::CRenderer* renderer)
{
    if (renderer)
        DrawPictureShadow(renderer, m_Image, m_ImageSize);
}

} // namespace kd
