/*
 * Copies a ball that touches the generator, holds the copy at the centre for the clone time and
 * then lets it go in a slightly turned direction. The work is a cycle of ready, creating and
 * sleeping: a contact only stores the ball, and DoUpdate does the copying, releasing and
 * recharging. One state timer serves the whole cycle and is set back to zero at each change of
 * state, so it reads the age of the current state. The decoration balls run beside the cycle and
 * meet it at one point: an arriving ball refreshes the opacity at which the copy is drawn.
 */
#include "game/play/bricks/BallGenerator.h"

#include <algorithm>
#include <cmath>

#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/play/paddle/Ball.h"
#include "game/services/SoundPlayer.h"
#include "qv/core/Settings.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Texture.h"

namespace kd {

namespace {

typedef qv::misc::Vector<float> Vec;

/// Indices of the particle systems.
enum
{
    // The first three values equal the generator's states, which lets SetState index m_Systems by
    // state. The regeneration system lies outside that range and is left alone there.
    SystemReady = 0,
    SystemCreating = 1,
    SystemSleeping = 2,
    SystemRegeneration = 3
};

/// The turn that points a picture's up side along the unit direction d.
qv::misc::FloatMatrix TurnToward(const Vec& d)
{
    // With d of unit length this is a pure rotation, and d = (0, 1) gives the identity. A d of
    // another length would also scale the picture.
    return qv::misc::FloatMatrix(d.Y, -d.X, 0.0f, d.X, d.Y, 0.0f, 0.0f, 0.0f, 1.0f);
}

} // namespace

CBallGenerator::CBallGenerator(const std::string& name)
    : CSpecialObject(name), m_StateTimer(MakeTimer()), m_PictureTimer(MakeTimer())
{
    m_Body.SetKind(physics::KindBallGenerator);
    m_CentralAlpha = m_CentralBallStartAlpha;
    // The ball limit comes from the shared constants, not from the template; the member's initial
    // 30 is the fallback.
    m_MaxBalls = GetDataInt(GetConstants().GetChild(qv::StringA88("ball")).GetChild(qv::StringA88("max_balls")),
                            "value", m_MaxBalls);
}

CBallGenerator::~CBallGenerator()
{
    m_StateTimer->Destroy();
    m_PictureTimer->Destroy();
}

bool CBallGenerator::LoadTemplate(const qv::core::CSettingsGroup& group)
{
    m_FirstStartRadius = GetDataFloat(group, "first_start_radius", m_FirstStartRadius);
    m_Sound = GetDataText(group, "sound", m_Sound);
    m_RestoreSoundName = GetDataText(group, "restore_sound_name", m_RestoreSoundName);
    m_SecondStartRadius = GetDataFloat(group, "second_start_radius", m_SecondStartRadius);
    m_EndRadius = GetDataFloat(group, "end_radius", m_EndRadius);
    m_MinBallAddDelay = GetDataFloat(group, "min_ball_add_delay", m_MinBallAddDelay);
    m_MaxBallAddDelay = GetDataFloat(group, "max_ball_adddelay", m_MaxBallAddDelay);
    m_MinSpeed = GetDataFloat(group, "min_speed", m_MinSpeed);
    m_MaxSpeed = GetDataFloat(group, "max_speed", m_MaxSpeed);
    m_MinAlpha = GetDataFloat(group, "min_alpha", m_MinAlpha);
    m_MaxAlpha = GetDataFloat(group, "max_alpha", m_MaxAlpha);
    m_CentralBallStartAlpha = GetDataFloat(group, "central_ball_start_alpha", m_CentralBallStartAlpha);
    m_CentralBallEndAlpha = GetDataFloat(group, "central_ball_end_alpha", m_CentralBallEndAlpha);
    m_MaxRadialBallsCount = GetDataInt(group, "max_radial_balls_count", m_MaxRadialBallsCount);
    m_Diameter = GetDataFloat(group, "diameter", m_Diameter);
    m_ReloadTime = GetDataFloat(group, "reload_time", m_ReloadTime);
    m_CloneTime = GetDataFloat(group, "clone_time", m_CloneTime);
    m_NewBallDirectionSpread = GetDataFloat(group, "new_ball_direction_spread", m_NewBallDirectionSpread);
    // The copy shows at the template's start alpha until radial balls reach it.
    m_CentralAlpha = m_CentralBallStartAlpha;

    // Only the ready picture's size is kept, and Draw uses it for the pictures of all three
    // states.
    m_PictureSize = LoadPicture(m_Pictures[StateReady], GetDataText(group, "ready_state_image_id", std::string()));
    LoadPicture(m_Pictures[StateCreating], GetDataText(group, "create_state_iamge_id", std::string()));
    LoadPicture(m_Pictures[StateSleeping], GetDataText(group, "image_id", std::string()));
    m_Body.SetCircleShape(m_Diameter);

    LoadParticleSystem(m_Systems[SystemSleeping], GetDataText(group, "sleep_state_system", std::string()));
    LoadParticleSystem(m_Systems[SystemReady], GetDataText(group, "ready_state_system", std::string()));
    LoadParticleSystem(m_Systems[SystemCreating], GetDataText(group, "create_state_system", std::string()));
    LoadParticleSystem(m_Systems[SystemRegeneration], GetDataText(group, "regeneration_system", std::string()));
    // The systems start as if they had been running for two seconds.
    for (CCompositeParticleSystem& system : m_Systems)
    {
        system.SetEmissionStopped(true);
        system.Prewarm(2000.0f, 10.0f);
        system.SetEmissionStopped(false);
    }
    // The loop above leaves every system emitting, so the state is applied again to silence those
    // of the other states.
    SetState(m_State);
    return CSpecialObject::LoadTemplate(group);
}

// A state outside 0..2 silences all three state systems. The state timer is not touched here, so
// each change of state in play has to reset it as well.
void CBallGenerator::SetState(int32_t state)
{
    m_State = state;
    for (int i = SystemReady; i <= SystemSleeping; ++i)
        m_Systems[i].SetEmissionStopped(true);
    if (state >= SystemReady && state <= SystemSleeping)
        m_Systems[state].SetEmissionStopped(false);
}

float CBallGenerator::GetCreationProgress() const
{
    // With a clone time of 1000 ms, 500 ms into the creating state gives 0.5.
    return m_State == StateCreating ? m_StateTimer->GetTime() / m_CloneTime : 0.0f;
}

unsigned CBallGenerator::CountBalls() const
{
    // The copy under construction is in the hidden list, so it takes up a place under the limit
    // from StartCopy on.
    const CLevel* level = GetLevel();
    return level ? level->EnumBalls() + level->EnumInvisibleBalls() : 0;
}

void CBallGenerator::OnBallContact(CLevelObject* object)
{
    CLevel* level = GetLevel();
    // The limit is clamped before the cast, since -1 would turn into a huge unsigned number and
    // lift the limit altogether.
    if (m_State != StateReady || !level || CountBalls() >= static_cast<unsigned>(std::max(m_MaxBalls, 0)))
        return;
    if (boost::intrusive_ptr<CBall> ball = FindBallInPlay(object))
    {
        m_Balls.clear();
        m_Balls.push_back(ball);
    }
}

void CBallGenerator::DoUpdate()
{
    // Both readings are taken before any change of state below resets the timer.
    const float t = m_StateTimer->GetTime();
    const float step = m_StateTimer->GetFrameDelta();
    const unsigned maxBalls = static_cast<unsigned>(std::max(m_MaxBalls, 0));
    if (m_State == StateSleeping && t >= m_ReloadTime)
    {
        CSoundPlayer::Instance().PlayAt(m_RestoreSoundName, GetPosition());
        m_StateTimer->SetTime(0.0f);
        SetState(StateReady);
        // Restarts the regeneration effect at the moment the generator becomes ready again.
        m_Systems[SystemRegeneration].Reset();
    }
    if (m_State == StateCreating && m_NewBall)
    {
        // The level does not update hidden balls: their holder does.
        m_NewBall->Update();
        // Placed after the update, so the copy stays on the generator's centre whatever its own
        // update did to its position.
        const Vec p = GetPosition();
        m_NewBall->SetPos(p.X, p.Y);
        if (t >= m_CloneTime)
            ReleaseCopy();
    }
    // This must stay below the creating step: t still holds the age of the ready state, and a copy
    // started earlier in this update could be released at once. If the level has filled up since
    // the contact, the stored ball waits here until there is room.
    if (m_State == StateReady && !m_Balls.empty() && CountBalls() < maxBalls)
    {
        const boost::intrusive_ptr<CBall> source = m_Balls.back();
        m_Balls.clear();
        // A ball that left the play since it touched the generator is not copied.
        if (FindBallInPlay(source.get()))
            StartCopy(source);
    }
    const Vec p = GetPosition();
    for (CCompositeParticleSystem& system : m_Systems)
    {
        system.SetPosition(p);
        system.Update();
    }
    UpdateRadialBalls(step);
}

void CBallGenerator::StartCopy(const boost::intrusive_ptr<CBall>& source)
{
    const Vec p = GetPosition();
    CSoundPlayer::Instance().PlayAt(m_Sound, p);
    m_NewBall = source->Clone();
    m_NewBall->SetPos(p.X, p.Y);
    m_NewBall->RaiseFlag(CBall::StateHeld);
    m_NewBall->SetEmissionStopped(true);
    m_NewBall->RaiseFlag(CBall::StateTrailHidden);
    m_EntryDirection = source->GetDirection();
    // The exit direction is drawn once, at the start, so the copy is already shown turned the way
    // it will leave.
    m_ExitDirection = TurnBySpread(m_EntryDirection, m_NewBallDirectionSpread);
    m_ExitRotation = TurnToward(m_ExitDirection);
    // Hidden, the copy counts toward the ball limit but is neither updated
    // nor drawn by the level.
    GetLevel()->HideBall(m_NewBall);
    SetState(StateCreating);
    m_StateTimer->SetTime(0.0f);
}

// Undoes what StartCopy set up: emission, the two flags and the hidden listing. The pointer is
// dropped only after the level has shown the ball.
void CBallGenerator::ReleaseCopy()
{
    m_NewBall->SetDirection(m_ExitDirection.X, m_ExitDirection.Y);
    m_NewBall->SetEmissionStopped(false);
    m_NewBall->ClearFlag(CBall::StateHeld);
    m_NewBall->ClearFlag(CBall::StateTrailHidden);
    CLevel* level = GetLevel();
    if (level)
    {
        level->ShowBall(m_NewBall);
        // Counted after the ball has been shown; the level is told only when the total is exactly
        // the limit.
        if (static_cast<int32_t>(CountBalls()) == m_MaxBalls)
            level->OnMaxBalls();
    }
    m_NewBall.reset();
    m_StateTimer->SetTime(0.0f);
    SetState(StateSleeping);
}

void CBallGenerator::UpdateRadialBalls(float stepMs)
{
    // Runs on even when the list is full, so a freed place is filled without a new wait. At most
    // one ball is added per update.
    m_RadialCountdown -= stepMs;
    if (static_cast<int32_t>(m_RadialBalls.size()) < m_MaxRadialBallsCount && m_RadialCountdown < 0.0f)
    {
        // With delays of 50 and 100 ms, a random value of 0.5 gives 75 ms until the next ball.
        m_RadialCountdown = m_MinBallAddDelay + (m_MaxBallAddDelay - m_MinBallAddDelay) * RandomUnit();
        const float theta = RandomUnit() * 3.14f * 2.0f;
        RadialBall ball;
        // Direction and offset use the same angle with opposite signs, so the ball starts on the
        // circle and flies straight through the centre.
        ball.direction = Vec(-std::cos(theta), -std::sin(theta));
        ball.offset = Vec(std::cos(theta) * m_FirstStartRadius, std::sin(theta) * m_FirstStartRadius);
        ball.alpha = m_MinAlpha + (m_MaxAlpha - m_MinAlpha) * RandomUnit();
        ball.speed = m_MinSpeed + (m_MaxSpeed - m_MinSpeed) * RandomUnit();
        m_RadialBalls.push_back(ball);
    }
    const float dt = stepMs / 1000.0f;
    // The index advances only when nothing is erased, because erasing moves the next ball into the
    // current place.
    for (size_t i = 0; i < m_RadialBalls.size();)
    {
        RadialBall& ball = m_RadialBalls[i];
        ball.offset.X += ball.direction.X * ball.speed * dt;
        ball.offset.Y += ball.direction.Y * ball.speed * dt;
        // Offset and direction have opposite signs until the centre is crossed. From offset (25,
        // 0) with direction (-1, 0), the product is negative up to x = 0 and turns positive at x =
        // -1.
        if (ball.offset.X * ball.direction.X > 0.0f || ball.offset.Y * ball.direction.Y > 0.0f)
        {
            // Past the centre: the ball has joined the copy, which shows more.
            m_RadialBalls.erase(m_RadialBalls.begin() + static_cast<std::ptrdiff_t>(i));
            // With alphas of 10 and 255 and the copy half done, this gives 132.5. Outside the
            // creating state the progress is 0, so an arrival puts the alpha back to its start
            // value.
            m_CentralAlpha = m_CentralBallStartAlpha +
                             (m_CentralBallEndAlpha - m_CentralBallStartAlpha) * GetCreationProgress();
            continue;
        }
        ++i;
    }
}

void CBallGenerator::Draw(qv::graphics::CRenderer* renderer)
{
    CScopedRendererState state(renderer);
    DrawDebugOverlay(renderer, m_Diameter / 2.0f, 10, qv::graphics::Color(255, 255, 255, 255));
    if (m_State >= StateReady && m_State <= StateSleeping)
        DrawPicture(renderer, m_Pictures[m_State], m_PictureSize);
    // A texture without width is skipped, as the scale below divides by it.
    const qv::graphics::CTexture* texture = m_NewBall ? m_NewBall->GetTexture() : nullptr;
    if (m_State == StateCreating && texture && texture->GetWidth() > 0)
    {
        const Vec p = GetPosition();
        // Scales the texture to the ball's body: a 64 pixel texture on a body 16 wide gives 0.25,
        // and half of the drawn width is then 8.
        const float d = m_NewBall->GetBody().GetWidth() / texture->GetWidth();
        const Vec half(texture->GetWidth() * 0.5f * d, texture->GetHeight() * 0.5f * d);
        // The animation has its own timer, since the state timer jumps back to zero at each change
        // of state.
        const unsigned frame = static_cast<unsigned>(texture->GetFrameByTime(static_cast<int>(m_PictureTimer->GetTime())));
        const qv::misc::FloatMatrix toCentre = qv::misc::MatrixTranslation(-half.X, -half.Y);
        const qv::misc::FloatMatrix back = qv::misc::MatrixTranslation(half.X, half.Y);
        auto drawBall = [&](const Vec& at, const qv::misc::FloatMatrix& turn, float alpha) {
            CScopedRendererState ballState(renderer);
            // Moves to the picture's top left corner, turns about its middle, then scales. The
            // turn works in drawn pixels because half already includes the scale.
            renderer->ApplyMatrix(qv::misc::MatrixTranslation(at.X - half.X, at.Y - half.Y));
            renderer->ApplyMatrix(toCentre * turn * back);
            renderer->ApplyMatrix(qv::misc::MatrixScale(d, d));
            renderer->RenderTexture(texture, 0.0f, 0.0f, frame,
                                    qv::graphics::Color(static_cast<int16_t>(alpha), 255, 255, 255));
        };
        for (const RadialBall& ball : m_RadialBalls)
            drawBall(Vec(p.X + ball.offset.X, p.Y + ball.offset.Y), TurnToward(ball.direction), ball.alpha);
        // Drawn after the radial balls, so the copy lies on top of them.
        drawBall(p, m_ExitRotation, m_CentralAlpha);
    }
    for (CCompositeParticleSystem& system : m_Systems)
        system.Draw(renderer);
}

void CBallGenerator::DrawShadow(qv::graphics::CRenderer* renderer)
{
    if (m_State >= StateReady && m_State <= StateSleeping)
        DrawPictureShadow(renderer, m_Pictures[m_State], m_PictureSize);
}

} // namespace kd
