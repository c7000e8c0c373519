#include "game/play/bricks/BallDirectionChanger.h"

#include <cmath>

#include "game/play/paddle/BallSpeedEffects.h"
#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/play/paddle/Ball.h"
#include "game/services/SoundPlayer.h"
#include "game/campaign/ObjectDescriptions.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Renderer.h"

namespace kd {

namespace {

typedef qv::misc::Vector<float> Vec;

const char* const kSpeedEffectName = "ball_incres_speed_effect";

// Instance angles are given in degrees and have always been turned with
// pi taken as 3.1415.
const float kDegrees = 0.017452778f;

} // namespace

CBallDirectionChanger::CBallDirectionChanger(const std::string& name)
    : CSpecialObject(name), m_Timer(MakeTimer())
{
    m_Body.SetKind(physics::KindBallDirectionChanger);
}

CBallDirectionChanger::~CBallDirectionChanger() { m_Timer->Destroy(); }

bool CBallDirectionChanger::LoadTemplate(const qv::core::CSettingsGroup& group)
{
    // Read for its checks only: no behaviour depends on the side length.
    GetDataFloat(group, "side_length", 0.0f);
    m_BallDirectionSpread = GetDataFloat(group, "ball_direction_spread", m_BallDirectionSpread);
    // These four are read whether present or not: a missing one reads 0.
    m_SpeedIncresKoef = GetDataFloat(group, "speed_incres_koef", 0.0f);
    if (m_SpeedIncresKoef < 0.0f)
    {
        // A boost is a gain: a negative one would be taken off a speed
        // addition that cannot go below 0 and handed back in full at the end.
        qv::diag::CLog::Instance().Write("game", qv::diag::LogError,
                                         "direction changer \"%s\": negative speed_incres_koef %s read as 0",
                                         GetDataText(group, "id", std::string()).c_str(),
                                         GetDataText(group, "speed_incres_koef", std::string()).c_str());
        m_SpeedIncresKoef = 0.0f;
    }
    m_EffectTime = GetDataFloat(group, "effect_time", 0.0f);
    m_SpeedIncTime = GetDataFloat(group, "speed_inc_time", 0.0f);
    m_SpeedDecTime = GetDataFloat(group, "speed_dec_time", 0.0f);
    m_MinEmission = GetDataFloat(group, "min_emission", m_MinEmission);
    m_MaxEmission = GetDataFloat(group, "max_emission", m_MaxEmission);
    m_GoToMinEmissionTime = GetDataFloat(group, "go_to_min_emission_time", m_GoToMinEmissionTime);
    m_Sound = GetDataText(group, "sound", m_Sound);
    m_EmissionTime = m_GoToMinEmissionTime;

    LoadParticleSystem(m_ParticleSystem, GetDataText(group, "base_particle_system", std::string()));
    m_ParticleSystem.SetEmission(0.0f);
    m_ParticleSystem.Prewarm(2000.0f, 100.0f);

    m_ImageSize = LoadPicture(m_Image, GetDataText(group, "image_id", std::string()));
    return CSpecialObject::LoadTemplate(group);
}

bool CBallDirectionChanger::InitFromDescription(const le::SpecialObject& description)
{
    m_Body.SetBoxShape(description.Size.X, description.Size.Y);
    m_Angle = description.Angle;
    if (m_Angle != 0.0f)
    {
        if (std::fabs(m_Angle) > 0.001f)
            SetRotation(m_Angle);
        m_ParticleSystem.SetRotation(-m_Angle);
    }
    m_ParticleSystem.SetEmiterSize(description.Size.X, description.Size.Y);
    return CSpecialObject::InitFromDescription(description);
}

bool CBallDirectionChanger::LoadInstance(const qv::core::CSettingsGroup& group)
{
    // Only an angle the instance gives is in degrees; the stored one is
    // already in radians and stays as it is.
    if (group.IsValue(qv::StringA88("angle")))
    {
        m_Angle = GetDataFloat(group, "angle", m_Angle);
        if (m_Angle != 0.0f)
        {
            m_Angle *= kDegrees;
            if (std::fabs(m_Angle) > 0.001f)
                SetRotation(m_Angle);
        }
    }
    return CSpecialObject::LoadInstance(group);
}

void CBallDirectionChanger::SetRotation(float angle)
{
    m_Angle = angle;
    m_ParticleSystem.SetRotation(-angle);
    CSpecialObject::SetRotation(angle);
}

void CBallDirectionChanger::SetSize(float width, float height)
{
    m_Body.SetSize(width, height);
    m_ParticleSystem.SetEmiterSize(width, height);
}

void CBallDirectionChanger::OnBallContact(CLevelObject* ball)
{
    RememberBallInPlay(ball, m_Balls, true);
}

void CBallDirectionChanger::TurnBall(CBall& ball)
{
    CEffect* found = ball.FindEffect(kSpeedEffectName);
    auto* boost = dynamic_cast<CIncressBallSpeedEffect*>(found);
    const double r = RandomUnit();
    const double phi = m_Angle + m_BallDirectionSpread / 2.0 - r * m_BallDirectionSpread;
    ball.SetDirection(static_cast<float>(std::cos(phi)), static_cast<float>(std::sin(phi)));
    if (boost)
    {
        // The ball keeps the boost it has: it is neither renewed nor stacked.
        if (boost->GetDirectionChanger() != this)
        {
            CSoundPlayer::Instance().PlayAt(m_Sound, ball.GetPosition());
            boost->SetDirectionChanger(this);
        }
        return;
    }
    if (found)
        return; // an effect of that name of another kind: the ball keeps it and gets no boost
    const Vec v = ball.GetVel();
    const float speed = std::sqrt(v.X * v.X + v.Y * v.Y);
    EffectPtr effect(new CIncressBallSpeedEffect(m_EffectTime, m_SpeedIncresKoef * speed, m_SpeedIncTime,
                                                 m_SpeedDecTime, this, kSpeedEffectName));
    ball.AddEffect(effect);
    CSoundPlayer::Instance().PlayAt(m_Sound, ball.GetPosition());
}

void CBallDirectionChanger::DoUpdate()
{
    // The box is rebuilt every frame from its own size. This runs between
    // physics steps, so the fixture is never replaced inside one.
    m_Body.SetBoxShape(m_Body.GetWidth(), m_Body.GetHeight());
    std::vector<boost::intrusive_ptr<CBall>> balls;
    balls.swap(m_Balls);
    for (const boost::intrusive_ptr<CBall>& ball : balls)
    {
        TurnBall(*ball);
        m_EmissionTime = 0.0f;
    }
    m_ParticleSystem.SetPosition(m_Body.GetPosition());
    m_EmissionTime += m_Timer->GetFrameDelta();
    // A time of 0 or less to reach the minimum falls to it at once.
    if (m_EmissionTime > m_GoToMinEmissionTime || m_GoToMinEmissionTime <= 0.0f)
        m_EmissionRate = m_MinEmission;
    else
        m_EmissionRate = m_MaxEmission + (m_MinEmission - m_MaxEmission) * m_EmissionTime / m_GoToMinEmissionTime;
    m_ParticleSystem.SetEmission(m_EmissionRate);
    m_ParticleSystem.Update();
}

qv::misc::FloatMatrix CBallDirectionChanger::GetPictureTransform() const
{
    // A picture without a size has nothing to stretch.
    const float sx = m_ImageSize.X > 0.0f ? m_Body.GetWidth() / m_ImageSize.X : 1.0f;
    const float sy = m_ImageSize.Y > 0.0f ? m_Body.GetHeight() / m_ImageSize.Y : 1.0f;
    return qv::misc::MatrixScale(sx, sy) * m_Body.GetTransform();
}

void CBallDirectionChanger::Draw(qv::graphics::CRenderer* renderer)
{
    if (!renderer)
        return;
    CScopedRendererState outer(renderer);
    DrawDebugOverlay(renderer, 0.0f, 0, qv::graphics::Color(255, 255, 255, 255));
    {
        CScopedRendererState picture(renderer);
        renderer->ApplyMatrix(GetPictureTransform());
        m_Image.Draw(renderer);
        ApplyLighting(renderer, &m_Image, renderer->GetMatrix(), 1.0f, nullptr, nullptr);
    }
    m_ParticleSystem.Draw(renderer);
}

void CBallDirectionChanger::DrawShadow(qv::graphics::CRenderer* renderer)
{
    if (!renderer)
        return;
    {
        CScopedRendererState picture(renderer);
        renderer->ApplyMatrix(GetPictureTransform());
        const qv::misc::FloatMatrix inverse = qv::misc::MatrixInvert(renderer->GetMatrix());
        CastShadow(renderer, &m_Image, &inverse);
    }
    m_ParticleSystem.Draw(renderer);
}

} // namespace kd
