/*
 * Keeps balls above the paddle from drifting past its ends by pushing them back inwards for a
 * limited time. ForceFieldRule decides from numbers alone what should happen to one ball; Update
 * asks it for each free ball, applies the answer and plays the sound. Load must come before
 * OnAttach, which freezes the emitter size and offsets that Update later uses to place both
 * particle systems.
 */
#include "game/play/paddle/ForceFieldEffect.h"

#include <algorithm>
#include <cmath>

#include "game/play/paddle/Ball.h"
#include "game/play/paddle/Board.h"
#include "game/services/DataValues.h"
#include "game/services/Difficulty.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/play/paddle/PaddleHelperEffects.h"
#include "game/services/SoundPlayer.h"
#include "qv/graphics/Renderer.h"
#include "qv/misc/Matrix.h"

namespace kd {

ForceFieldPush ForceFieldRule(float left, float right, float top, float borderWidth,
                              const qv::misc::Vector<float>& position, float diameter,
                              const qv::misc::Vector<float>& velocity)
{
    ForceFieldPush push;
    if (!(position.X > left && position.X < right && position.Y < top))
        return push;
    const float vx = velocity.X, vy = velocity.Y;
    // Adding half the diameter makes the test on the centre true as soon as the ball's near edge
    // enters the border. Paddle from 300 to 400, border 50, diameter 20: this zone ends at 360 and
    // the right one starts at 340, so a narrow paddle has both at once.
    if (position.X < left + diameter / 2.0f + borderWidth)
    {
        // A ball flying level and not into the wall has no up or down to choose a diagonal by, so
        // it is left alone.
        if (vx < 0.0f)
            push.Reflect = true;
        else if (vy != 0.0f)
        {
            push.Turn = true;
            push.Target = qv::misc::Vector<float>(1.0f, vy < 0.0f ? -1.0f : 1.0f);
        }
    }
    if (position.X > right - diameter / 2.0f - borderWidth)
    {
        // Where the zones overlap both flags can be set: at X 350 with velocity (-3, 4) the left
        // zone asks for a reflection and this one for a turn towards (-1, 1).
        if (vx > 0.0f)
            push.Reflect = true;
        else if (vy != 0.0f)
        {
            push.Turn = true;
            push.Target = qv::misc::Vector<float>(-1.0f, vy < 0.0f ? -1.0f : 1.0f);
        }
    }
    return push;
}

CForceFieldlEffect::CForceFieldlEffect(const std::string& name)
    : CBoardEffect(name), m_Countdown(FindTimerGroup("bonus_main_timer"))
{
}

CForceFieldlEffect::~CForceFieldlEffect() = default;

bool CForceFieldlEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_PictureOffset = GetDataVector(group, "field_image_offset", m_PictureOffset);
    m_Sound = GetDataText(group, "sound", m_Sound);
    m_PictureSize = LoadBonusPicture(m_Picture, group, "field_image_id");
    m_ParticleSystemWidth = GetDataFloat(group, "field_particle_system_width", m_ParticleSystemWidth);
    const qv::misc::Rect<float> offsets =
        GetDataRect(group, "field_particle_offsets",
                    qv::misc::Rect<float>(m_ParticleOffsets[0], m_ParticleOffsets[1], m_ParticleOffsets[2],
                                          m_ParticleOffsets[3]));
    m_ParticleOffsets[0] = offsets.X;
    m_ParticleOffsets[1] = offsets.Y;
    m_ParticleOffsets[2] = offsets.Width;
    m_ParticleOffsets[3] = offsets.Height;
    m_Countdown.Load(group);
    // Must follow the countdown's Load, which reads the time that is scaled here. Only whole
    // milliseconds are kept: 10001 with a factor of 1.25 becomes 12501.
    m_Countdown.GetTimer()->SetTime(std::trunc(GetTime() * CDifficulty::GetValue("green_bonuses_koef")));
    m_BorderWidth = std::max(0.0f, GetDataFloat(group, "border_width", m_BorderWidth));
    m_BallRotationSpeed = GetDataFloat(group, "ball_rotation_speed", m_BallRotationSpeed);
    const std::string systemId = GetDataText(group, "field_particle_system", std::string());
    LoadBonusParticleSystem(m_LeftSystem, systemId);
    LoadBonusParticleSystem(m_RightSystem, systemId);
    return CBoardEffect::Load(group);
}

bool CForceFieldlEffect::OnAttach()
{
    m_Countdown.Start();
    CBoard* board = AttachedBoard(*this);
    if (!board)
        return false;
    if (MergeIntoOlder(*this, [this](CForceFieldlEffect& older) { older.AddTime(GetTime()); }))
        return false;
    ShowIcon();
    const float y = board->GetPosition().Y, h = board->GetSize().Y;
    for (int i = 0; i < 4; ++i)
        m_AttachOffsets[i] = m_ParticleOffsets[i];
    // The height reaches from the level's top at 0 to the paddle's top edge. Width 40 and offsets
    // 5, 10, -5, 0 with the edge at 685 give 30 by 675. It is taken once, so a later change of the
    // paddle moves the emitters but does not resize them.
    m_EmitterSize = qv::misc::Vector<float>(m_ParticleSystemWidth - m_AttachOffsets[0] + m_AttachOffsets[2],
                                            y - h / 2.0f - m_AttachOffsets[1] + m_AttachOffsets[3]);
    m_LeftSystem.SetEmissionDirection(1.57f);
    m_RightSystem.SetEmissionDirection(-1.57f);
    m_LeftSystem.SetEmiterSize(m_EmitterSize.X, m_EmitterSize.Y);
    m_RightSystem.SetEmiterSize(m_EmitterSize.X, m_EmitterSize.Y);
    return true;
}

void CForceFieldlEffect::Update()
{
    if (m_Countdown.Update(*this))
        return;
    CBoard* board = GetBoard();
    CLevel* level = board ? board->GetLevel() : nullptr;
    if (!level)
        return;
    const float dt = std::fabs(m_Countdown.GetTimer()->GetFrameDelta());
    SetIconValue(GetTime() / 1000.0f);
    const qv::misc::Vector<float> at = board->GetPosition(), size = board->GetSize();
    const float left = at.X - size.X / 2.0f, right = at.X + size.X / 2.0f, top = at.Y - size.Y / 2.0f;
    const float step = m_BallRotationSpeed * dt / 1000.0f;
    for (const auto& ball : level->GetBalls())
    {
        if (ball->HasStateFlag(CBall::StateHeld))
            continue;
        // Both are read before any change, because a reflection alters the ball's direction while
        // the turn still needs the old one. With both flags set, the turn comes last and stands.
        const qv::misc::Vector<float> velocity = ball->GetVel(), direction = ball->GetDirection();
        const ForceFieldPush push =
            ForceFieldRule(left, right, top, m_BorderWidth, ball->GetPosition(), ball->GetDiameter(), velocity);
        if (push.Reflect)
        {
            ball->SetDirection(-velocity.X, velocity.Y);
            CSoundPlayer::Instance().PlayAt(m_Sound, ball->GetPosition());
        }
        if (push.Turn)
        {
            // The turn starts from the direction the ball had before this frame's push.
            const qv::misc::Vector<float> d = SteerDirection(direction, push.Target, step);
            ball->SetDirection(d.X, d.Y);
        }
    }
    const float* o = m_AttachOffsets;
    // The emitter's position is its centre, hence the half sizes: with offsets 5 and 10 and a 30
    // by 675 emitter, the left one sits at left + 21 and 347.5.
    m_LeftSystem.SetPosition(
        qv::misc::Vector<float>(left + 1.0f + o[0] + m_EmitterSize.X / 2.0f, o[1] + m_EmitterSize.Y / 2.0f));
    m_RightSystem.SetPosition(
        qv::misc::Vector<float>(right - o[0] - m_EmitterSize.X / 2.0f, o[1] + m_EmitterSize.Y / 2.0f));
    m_LeftSystem.Update();
    m_RightSystem.Update();
}

void CForceFieldlEffect::PreRender(qv::graphics::CRenderer* renderer)
{
    CBoard* board = GetBoard();
    if (!renderer || !board)
        return;
    const qv::misc::Vector<float> at = board->GetPosition(), size = board->GetSize();
    const float left = at.X - size.X / 2.0f, right = at.X + size.X / 2.0f, top = at.Y - size.Y / 2.0f;
    const float pw = m_PictureSize.X, ph = m_PictureSize.Y;
    // Without a texture there is no height to stretch from: no walls.
    if (ph > 0.0f)
    {
        // Makes the wall end m_WallOverhang below the paddle's top, before the picture's own Y
        // offset: with the edge at 685 and a picture height of 139 the factor is 5.
        const float stretch = (top + m_WallOverhang) / ph;
        {
            CScopedRendererState state(renderer);
            // Mirroring throws the picture to the left of its origin, so its width is added back
            // and it covers the pixels from left plus the offset onwards.
            renderer->ApplyMatrix(qv::misc::MatrixScale(-1.0f, stretch) *
                                  qv::misc::MatrixTranslation(left + m_PictureOffset.X + pw, m_PictureOffset.Y));
            m_Picture.Draw(renderer);
        }
        {
            CScopedRendererState state(renderer);
            renderer->ApplyMatrix(qv::misc::MatrixScale(1.0f, stretch) *
                                  qv::misc::MatrixTranslation(right - m_PictureOffset.X - pw + 1.0f,
                                                              m_PictureOffset.Y));
            m_Picture.Draw(renderer);
        }
    }
    if (IsDebugRenderEnabled())
    {
        DrawDebugCross(renderer, at);
        const qv::graphics::Color white(255, 255, 255, 255);
        // The inner lines mark where a ball's near edge, not its centre, enters a zone.
        for (float x : {left, left + m_BorderWidth, right, right - m_BorderWidth})
            renderer->RenderLine(qv::misc::Vector<float>(x, top), qv::misc::Vector<float>(x, 0.0f), white);
    }
    m_LeftSystem.Draw(renderer);
    m_RightSystem.Draw(renderer);
}

} // namespace kd
