/*
 * Pulls and swirls nearby bricks for a limited time after a ball touches the hole. The states run
 * ready, active, sleeping and back to ready, timed by one timer that restarts at each change.
 * While active, DoUpdate derives an intensity from the timer that rises at the start and falls at
 * the end; it scales both the drawn size and the impulses PullBricks gives to the bricks. The
 * turning direction from the level description decides the side of the swirl, the spin of the
 * picture and whether the picture is mirrored.
 */
#include "game/play/bricks/BlackHole.h"

#include <cmath>

#include "game/play/bricks/Brick.h"
#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/campaign/ObjectDescriptions.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Renderer.h"
#include "qv/sound/AudioManager.h"

namespace kd {

namespace {

typedef qv::misc::Vector<float> Vec;

// The quarter turn of the swirl, kept at the single-precision value of 1.57
// the swirl has always used.
const double kQuarterTurn = static_cast<double>(1.57f);

// Circle outlines of the debug overlay.
const qv::graphics::Color kHoleDebugColor(170, 170, 255, 255);
const int kHoleDebugSegments = 20;

} // namespace

CBlackHole::CBlackHole(const std::string& name)
    : CSpecialObject(name), m_Timer(MakeTimer())
{
    SetDrawOrder(DrawOrderBlackHole);
    m_Body.SetKind(physics::KindBlackHole);
}

CBlackHole::~CBlackHole() { m_Timer->Destroy(); }

bool CBlackHole::LoadTemplate(const qv::core::CSettingsGroup& group)
{
    m_Diameter = GetDataFloat(group, "diameter", m_Diameter);
    m_Sound = GetDataText(group, "sound", m_Sound);
    m_ActiveSoundName = GetDataText(group, "active_sound", m_ActiveSoundName);
    m_ActivateTime = GetDataFloat(group, "activate_time", m_ActivateTime);
    m_GoSleepTime = GetDataFloat(group, "go_sleep_time", m_GoSleepTime);
    m_EffectTime = GetDataFloat(group, "effect_time", m_EffectTime);
    m_ReloadTime = GetDataFloat(group, "reload_time", m_ReloadTime);
    m_BrickRotationSpeed = GetDataFloat(group, "brick_rotation_speed", m_BrickRotationSpeed);
    m_FarCenterSpeed = GetDataFloat(group, "far_center_speed", m_FarCenterSpeed);
    m_FarRadialSpeed = GetDataFloat(group, "far_radial_speed", m_FarRadialSpeed);
    m_NearCenterSpeed = GetDataFloat(group, "near_center_speed", m_NearCenterSpeed);
    m_NearRadialSpeed = GetDataFloat(group, "near_radial_speed", m_NearRadialSpeed);
    m_FarDistance = GetDataFloat(group, "far_distance", m_FarDistance);
    m_NearDistance = GetDataFloat(group, "near_distance", m_NearDistance);
    // The hole starts at its idle size; only the active state makes it differ.
    m_PictureSize = m_IdlePictureSize;
    m_Body.SetCircleShape(m_Diameter);
    m_ImageSize = LoadPicture(m_Image, GetDataText(group, "image_id", std::string()));
    m_PictureAngle = 0.0f;
    m_ImageRadialSpeed = GetDataFloat(group, "image_radial_speed", m_ImageRadialSpeed);
    LoadParticleSystem(m_ParticleSystem, GetDataText(group, "particle_system", std::string()));
    return CSpecialObject::LoadTemplate(group);
}

bool CBlackHole::InitFromDescription(const le::SpecialObject& description)
{
    // Only a description made for a black-hole template carries the turning
    // direction; any other keeps the hole's own (counter-clockwise).
    if (const auto* params = dynamic_cast<const le::CBlackHoleParam*>(description.Params.get()))
        m_CounterClockwise = !params->Clockwise;
    else
        qv::diag::LogA("special_object", qv::diag::LogWarning,
                       ("black hole \"" + description.Id +
                        "\": its description has no black-hole parameters; it turns counter-clockwise")
                           .c_str());
    return CSpecialObject::InitFromDescription(description);
}

void CBlackHole::OnBallContact(CLevelObject* ball)
{
    // The ball serves only as a trigger: its contact wakes the hole, and the stored balls are then
    // forgotten.
    if (m_State == StateReady)
        RememberBallInPlay(ball, m_Balls, false);
}

void CBlackHole::Wake()
{
    m_State = StateActive;
    m_Timer->SetTime(0.0f);
    m_Balls.clear();
    const Vec p = GetPosition();
    CSoundPlayer::Instance().PlayAt(m_Sound, p);
    // The handle of this sound is kept, so DoUpdate can fade it and GoToSleep can stop it.
    StartSoundAt(m_ActiveSound, m_ActiveSoundName, p);
}

void CBlackHole::GoToSleep()
{
    StopSound(m_ActiveSound);
    m_State = StateSleeping;
    m_Timer->SetTime(0.0f);
    m_PictureSize = m_IdlePictureSize;
}

void CBlackHole::DoUpdate()
{
    const float step = m_Timer->GetFrameDelta();
    if (m_State == StateReady && !m_Balls.empty())
        Wake();
    // Read after Wake has zeroed the timer. The age of the ready state could exceed the effect
    // time and send the hole straight to sleep.
    const float t = m_Timer->GetTime();
    if (m_State == StateActive)
    {
        if (t > m_EffectTime)
        {
            GoToSleep();
            return; // the picture rests for this frame
        }
        m_Intensity = 1.0f;
        if (m_ActivateTime > 0.001f && t < m_ActivateTime)
        {
            // With an activate time of 500 ms, t = 250 gives 0.5. The flag set here arms a single
            // volume fade for this activation.
            m_Intensity = t / m_ActivateTime;
            m_FadePending = true;
        }
        // Comes after the rise, so the fall wins where the two overlap. With an effect time of
        // 3000 ms and a go-sleep time of 1000 ms, t = 2500 gives 0.5.
        if (m_ActivateTime > 0.001f && t > m_EffectTime - m_GoSleepTime)
        {
            if (m_FadePending)
            {
                m_FadePending = false;
                if (m_ActiveSound)
                    qv::core::CAudioManager::Instance().SetVolume(m_ActiveSound->GetId(), 0.0f, m_GoSleepTime, 0.0f);
            }
            // t lies within the last go_sleep_time ms here, so go_sleep_time is above 0.
            m_Intensity = (m_EffectTime - t) / m_GoSleepTime;
        }
        // Idle 40 and active 100 at half intensity give a size of 70.
        m_PictureSize = m_IdlePictureSize + (m_ActivePictureSize - m_IdlePictureSize) * m_Intensity;
        PullBricks(step);
    }
    else if (m_State == StateSleeping && t > m_ReloadTime)
    {
        m_State = StateReady;
        m_Timer->SetTime(0.0f);
    }
    // The step is in milliseconds, so the radial speed is an angle per millisecond. The picture
    // turns in every state.
    m_PictureAngle += m_CounterClockwise ? -step * m_ImageRadialSpeed : step * m_ImageRadialSpeed;
    m_ParticleSystem.Update();
}

// Gives each brick within the far distance an impulse made of a sideways part and an inward part,
// scaled by the intensity and the frame time.
void CBlackHole::PullBricks(float step)
{
    CLevel* level = GetLevel();
    if (!level)
        return;
    const Vec p = GetPosition();
    const float span = m_FarDistance - m_NearDistance;
    const double alpha = m_CounterClockwise ? kQuarterTurn : -kQuarterTurn;
    const double ca = std::cos(alpha), sa = std::sin(alpha);
    for (const boost::intrusive_ptr<CBrick>& brick : level->GetBricks())
    {
        const Vec q = brick->GetPosition();
        const Vec d = q - p;
        const float a = std::sqrt(d.X * d.X + d.Y * d.Y);
        // Written as a negated "less than" so that a distance that is not a number is skipped too.
        if (!(a < m_FarDistance))
            continue;
        // Equal near and far distances leave no band to interpolate over: the
        // brick is taken to be at the near edge.
        const float s = std::fabs(span) > 1e-6f ? (a - m_NearDistance) / span : 0.0f;
        // The factor s is 0 at the near edge and 1 at the far edge. Closer in, the centre speed
        // drops to 0 while the radial speed is extrapolated: with near 50, far 150 and radial
        // speeds of 100 near and 20 far, a distance of 25 gives s = -0.25 and a radial speed of
        // 120.
        const float center = a < m_NearDistance ? 0.0f : m_NearCenterSpeed + (m_FarCenterSpeed - m_NearCenterSpeed) * s;
        const float radial = m_NearRadialSpeed + (m_FarRadialSpeed - m_NearRadialSpeed) * s;
        // The unit vector from the hole to the brick. It is zero for a brick almost on the centre,
        // which avoids dividing by a tiny distance and leaves that brick without an impulse.
        const Vec u = a > 0.01f ? d / a : Vec(0.0f, 0.0f);
        // The same vector given a quarter turn, to one side or the other depending on the turning
        // direction.
        const Vec w(static_cast<float>(u.X * ca + u.Y * sa), static_cast<float>(u.Y * ca - u.X * sa));
        // The radial speed counts in both parts, so a sideways push always comes with an equal
        // pull inward. Radial 100 and centre 40 at full intensity over 20 ms give 2 sideways and
        // 2.8 inward.
        const Vec impulse = (w * radial - u * (center + radial)) * (m_Intensity * step / 1000.0f);
        brick->ApplyImpulseAtPoint(impulse, q);
    }
}

void CBlackHole::Draw(qv::graphics::CRenderer* renderer)
{
    if (!renderer)
        return;
    CScopedRendererState outer(renderer);
    const Vec p = GetPosition();
    const float k = m_PictureSize;
    {
        CScopedRendererState picture(renderer);
        // A picture without a size is not drawn; the particle system still
        // sits at the centre, turned with the picture.
        const bool sized = m_ImageSize.X > 0.0f && m_ImageSize.Y > 0.0f;
        // Without a picture the box becomes k by k, so the scale is 1 and the particle system is
        // still centred.
        const float w = sized ? m_ImageSize.X : k;
        const float h = sized ? m_ImageSize.Y : k;
        const float scale = k / w;
        // Half the drawn height: a 200 by 100 picture at k = 50 has scale 0.25 and half height
        // 12.5.
        const float halfHeight = k * h / (2.0f * w);
        // The mirrored case scales x by a negative factor, so its origin is moved to the right
        // edge; both cases cover the same box around p.
        qv::misc::FloatMatrix m = m_CounterClockwise
                                      ? qv::misc::MatrixScale(-scale, scale) * qv::misc::MatrixTranslation(p.X + k / 2.0f, p.Y - halfHeight)
                                      : qv::misc::MatrixScale(scale, scale) * qv::misc::MatrixTranslation(p.X - k / 2.0f, p.Y - halfHeight);
        m = m * qv::misc::MatrixRotation(m_PictureAngle, p.X, p.Y);
        renderer->ApplyMatrix(m);
        if (sized)
            m_Image.Draw(renderer);
        // Moves from the picture's corner to its middle in unscaled picture units, so the
        // particles share its scale, mirroring and turn.
        renderer->ApplyMatrix(qv::misc::MatrixTranslation(w / 2.0f, h / 2.0f));
        m_ParticleSystem.Draw(renderer);
    }
    renderer->SetColor(qv::graphics::Color(255, 255, 255, 100));
    // Drawn after the inner state has ended, so the circles use plain positions and not the
    // picture's transform.
    DrawDebugOverlay(renderer, k / 2.0f, kHoleDebugSegments, kHoleDebugColor);
    if (IsDebugRenderEnabled())
    {
        DrawCircle(*renderer, p, m_FarDistance, kHoleDebugSegments, kHoleDebugColor);
        DrawCircle(*renderer, p, m_NearDistance, kHoleDebugSegments, kHoleDebugColor);
    }
}

// Left empty on purpose of the override: the hole casts no shadow.
void CBlackHole::DrawShadow(qv::graphics::CRenderer* /*renderer*/) {}

} // namespace kd
