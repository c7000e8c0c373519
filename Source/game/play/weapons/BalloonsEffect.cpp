/*
 * Runs two timed bonuses on the balls in the level's visible list: one turns their flight upwards,
 * the other applies a force from each ball to the level's bricks. Attaching scales the time first
 * and then offers it to a running effect of the same name; only an effect that is not merged shows
 * its icon. Each update runs the countdown, then asks for the acting level, which also refreshes
 * the icon and ends the effect once all balls are lost. A single particle system per effect is
 * drawn again at every ball.
 */
#include "game/play/weapons/BalloonsEffect.h"

#include <cmath>

#include "game/play/paddle/Ball.h"
#include "game/play/paddle/BallEffect.h"
#include "game/services/DataValues.h"
#include "game/services/Difficulty.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/play/weapons/TimedLevelEffects.h"
#include "qv/graphics/Renderer.h"

namespace kd {

namespace {

/// Countdown := remaining time x the difficulty value, whole milliseconds.
void ScaleTime(CTimerEffect& effect, const char* koefName)
{
    // This multiplies whatever time is set now, so it may run only once per attach; a second call
    // would scale the time twice.
    effect.SetTime(CDifficulty::GetValue(koefName) * effect.GetTime());
}

/// The level the effect acts on this frame: none without a level, and none
/// once every ball is lost, which ends the effect. The icon shows the whole
/// seconds left.
CLevel* ActingLevel(CTimerEffect& effect, CIconObject* icon)
{
    CLevel* level = LevelOwner(effect);
    if (!level)
        return nullptr;
    if (level->IsAllBallsLost())
    {
        effect.SetFinished();
        return nullptr;
    }
    // The cast drops the fraction: 2999 ms shows as 2, and the last second shows as 0.
    if (icon)
        icon->SetValue(static_cast<int>(effect.GetTime() / 1000.0f));
    return level;
}

} // namespace

// ---------------------------------------------------------------- balloons

CBalloonsEffect::CBalloonsEffect(const std::string& name) : CTimerEffect(name, FindTimerGroup("bonus_main_timer")) {}

CBalloonsEffect::~CBalloonsEffect() = default;

bool CBalloonsEffect::Load(const qv::core::CSettingsGroup& group)
{
    if (group.IsValue(qv::StringA88("effect_image")))
        m_Image.SetTexture(qv::StringA88(GetDataText(group, "effect_image", std::string()).c_str()), true);
    m_Offset = GetDataVector(group, "effect_image_offset", m_Offset);
    m_ReferenceDiameter = CBall::GetDiameterForSize(SizeMedium);
    m_TurnSpeed = GetDataFloat(group, "up_rotation_speed", m_TurnSpeed);
    m_Icon = LoadBonusIcon(group);
    LoadBonusParticles(m_Particles, GetDataText(group, "effect_system", std::string()));
    m_Particles.Prewarm(2000.0f, 20.0f);
    // The system stays at the origin because PostRender moves the renderer's matrix to each ball;
    // a position here would be added to every ball's.
    m_Particles.SetPosition(qv::misc::Vector<float>(0.0f, 0.0f));
    return CTimerEffect::Load(group);
}

bool CBalloonsEffect::OnAttach()
{
    if (!RequireLevelOwner(*this))
        return false;
    // Scaling comes before the merge below, so a running effect is lengthened by the time already
    // adjusted to the difficulty.
    ScaleTime(*this, kGreenBonusesKoef);
    CTimerEffect::OnAttach();
    if (ProlongSameEffect())
        return false;
    ShowBonusIcon(*this, m_Icon);
    return true;
}

void CBalloonsEffect::OnDetach() { ExpireBonusIcon(*this, m_Icon); }

qv::misc::Vector<float> CBalloonsEffect::TurnUp(const qv::misc::Vector<float>& d, float a)
{
    // Half a circle is the furthest any direction can be from straight up, so a larger step needs
    // no turning.
    if (a > 3.1415f)
        return qv::misc::Vector<float>(0.0f, -1.0f);
    const float c = std::cos(a), s = std::sin(a);
    // y grows downwards: a flight to the left turns clockwise, one to the
    // right counter-clockwise, both towards (0, -1).
    if (d.X <= 0.0f)
        return qv::misc::Vector<float>(d.X * c - d.Y * s, d.X * s + d.Y * c);
    // The mirror image of the left-hand turn: (1, 0) by 0.1 gives about (0.995, -0.1). The turn is
    // not cut off at straight up, so a ball closer to it than one step passes over and is turned
    // back on the next frame.
    return qv::misc::Vector<float>(d.X * c + d.Y * s, -d.X * s + d.Y * c);
}

void CBalloonsEffect::Update()
{
    CTimerEffect::Update();
    // Advanced once per frame, outside the ball loop, since all balls share this system; once per
    // ball would speed it up with the number of balls.
    m_Particles.Update();
    if (IsFinished())
        return;
    CLevel* level = ActingLevel(*this, m_Icon.get());
    if (!level)
        return;
    // The speed is in radians per second: 16 ms at a speed of 2 turn a ball by 0.032.
    const float angle = std::fabs(GetCountdown().GetTimer()->GetFrameDelta()) / 1000.0f * m_TurnSpeed;
    for (const auto& ball : level->GetBalls())
    {
        // Tested before the velocity is read, so this large step also sets the direction of a
        // resting ball, which the smaller steps skip.
        if (angle > 3.1415f)
        {
            ball->SetDirection(0.0f, -1.0f);
            continue;
        }
        const qv::misc::Vector<float> v = ball->GetVel();
        const float length = std::sqrt(v.X * v.X + v.Y * v.Y);
        if (length < 1e-4f)
            continue;
        const qv::misc::Vector<float> d = TurnUp(qv::misc::Vector<float>(v.X / length, v.Y / length), angle);
        ball->SetDirection(d.X, d.Y);
    }
}

void CBalloonsEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    CLevel* level = LevelOwner(*this);
    if (!renderer || !level)
        return;
    for (const auto& ball : level->GetBalls())
    {
        // Without a medium size to compare with, every ball counts as medium.
        const float e = m_ReferenceDiameter > 0.0f ? ball->GetDiameter() / m_ReferenceDiameter : 1.0f;
        const qv::misc::Vector<float> p = ball->GetPosition();
        CScopedRendererState state(renderer);
        // Scaling comes first and acts around the origin, so the ball's position is not scaled and
        // the offset has to be multiplied by hand. A ball of 30 against a medium size of 20 gives
        // 1.5, which turns an offset of -10 into -15.
        renderer->ApplyMatrix(qv::misc::MatrixScale(e, e) *
                              qv::misc::MatrixTranslation(p.X + m_Offset.X * e, p.Y + m_Offset.Y * e));
        m_Particles.Draw(renderer);
    }
}

// ---------------------------------------------------------------- gravitation

CGravitationBallEffect::CGravitationBallEffect(const std::string& name)
    : CTimerEffect(name, FindTimerGroup("bonus_main_timer"))
{
}

CGravitationBallEffect::~CGravitationBallEffect() = default;

bool CGravitationBallEffect::Load(const qv::core::CSettingsGroup& group)
{
    LoadBonusParticles(m_Particles, GetDataText(group, "ball_particle_system", std::string()));
    m_Particles.SetPosition(qv::misc::Vector<float>(0.0f, 0.0f));
    m_Particles.Prewarm(2000.0f, 100.0f);
    if (group.IsValue(qv::StringA88("bonus_type")))
    {
        const std::string kind = GetDataText(group, "bonus_type", std::string());
        // Any other text gives KindOther, whose time is left unscaled on attach; without the key
        // the kind stays as it was.
        m_Kind = kind == "red" ? KindRed : kind == "green" ? KindGreen : KindOther;
    }
    m_Force.Load(group);
    m_Icon = LoadBonusIcon(group);
    return CTimerEffect::Load(group);
}

bool CGravitationBallEffect::OnAttach()
{
    if (!RequireLevelOwner(*this))
        return false;
    if (m_Kind == KindRed)
        ScaleTime(*this, kRedBonusesKoef);
    else if (m_Kind == KindGreen)
        ScaleTime(*this, kGreenBonusesKoef);
    CTimerEffect::OnAttach();
    if (ProlongSameEffect())
        return false;
    // Rivals are ended only after the merge has been ruled out. The list holds this effect's own
    // name too, so ending them earlier could finish the very effect that should be prolonged.
    static const char* const rivals[] = {"gravitation_ball_effect", "anti_gravitation_ball_effect"};
    FinishOwnerEffects(rivals, 2);
    ShowBonusIcon(*this, m_Icon);
    return true;
}

void CGravitationBallEffect::OnDetach() { ExpireBonusIcon(*this, m_Icon); }

void CGravitationBallEffect::Update()
{
    CTimerEffect::Update();
    if (IsFinished())
        return;
    // Most of the work waits for the force to be due: the check for lost balls, the icon and the
    // particles below also advance only on those frames.
    if (!m_Force.Update(*GetCountdown().GetTimer()))
        return;
    CLevel* level = ActingLevel(*this, m_Icon.get());
    if (!level)
        return;
    for (const auto& ball : level->GetBalls())
        m_Force.Apply(*ball, level->GetBricks());
    m_Particles.Update();
}

void CGravitationBallEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    CLevel* level = LevelOwner(*this);
    if (!renderer || !level)
        return;
    for (const auto& ball : level->GetBalls())
    {
        const qv::misc::Vector<float> p = ball->GetPosition();
        CScopedRendererState state(renderer);
        renderer->ApplyMatrix(qv::misc::MatrixTranslation(p.X, p.Y));
        m_Particles.Draw(renderer);
    }
    // A second pass, so the debug shapes are drawn outside the per-ball matrix and over the
    // particles of all balls.
    if (IsDebugRenderEnabled())
        for (const auto& ball : level->GetBalls())
            m_Force.DrawDebug(*renderer, *ball);
}

} // namespace kd
