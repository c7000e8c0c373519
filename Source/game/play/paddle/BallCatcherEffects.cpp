/*
 * Lets the paddle take hold of balls in two ways, by carrying those that touch it or by steering
 * those in flight. On attaching, each effect first ends its rival by name, then looks for an older
 * effect of its own kind; if there is one, that one takes over the slots or the charge and the
 * newcomer is refused. Hits and mouse events mostly just record state, and the per-frame Update
 * acts on it. A caught ball is listed on the hit, held in the next Update, placed anew whenever
 * the paddle moves, and let go on a button press or on detaching.
 */
#include "game/play/paddle/BallCatcherEffects.h"

#include <algorithm>
#include <cmath>

#include "game/play/paddle/Ball.h"
#include "game/play/paddle/Board.h"
#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/play/paddle/PaddleHelperEffects.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Renderer.h"
#include "qv/misc/Matrix.h"

namespace kd {

namespace {

// The effects find their rivals by these names, so they must match the names the effects are
// constructed with.
const char* const kCatcherName = "ball_catcher_effect";
const char* const kMagnetName = "balls_magnet_effect";

/// Ends the paddle's effect of that name, if it carries one.
void FinishBoardEffect(CBoard& board, const char* name)
{
    if (CEffect* rival = board.FindEffect(name))
        rival->SetFinished();
}

bool IsInLevel(const CLevel& level, const CBall* ball)
{
    // Compares addresses only, so it can be asked about a ball the level has already dropped.
    for (const auto& b : level.GetBalls())
        if (b.get() == ball)
            return true;
    return false;
}

/// An older effect that has finished but is not detached yet comes back to
/// life with what the new one carries; a running one adds it. True when it
/// was revived.
bool Revived(CBoardEffect& older)
{
    if (!older.IsFinished())
        return false;
    older.SetFinished(false);
    // Back on the paddle's hook list, so that pointer events reach the revived effect again.
    if (CBoard* board = older.GetBoard())
        board->RejoinHookList(&older);
    return true;
}

qv::misc::Vector<float> Truncated(const qv::misc::Vector<float>& p)
{
    // Cuts towards zero: 412.7 becomes 412 and -3.6 becomes -3.
    return qv::misc::Vector<float>(std::trunc(p.X), std::trunc(p.Y));
}

} // namespace

void DrawAtPaddleEnds(qv::graphics::CRenderer* renderer, const CBoard& board, const qv::graphics::CImage& picture,
                      const qv::misc::Vector<float>& offset)
{
    const qv::misc::Vector<float> at = board.GetPosition(), size = board.GetSize();
    const float top = at.Y - board.GetDepth() - size.Y / 2.0f;
    {
        // The inner scope ends before the right picture is drawn, so the left end's translation
        // does not add to the right one's.
        CScopedRendererState state(renderer);
        renderer->ApplyMatrix(qv::misc::MatrixTranslation(at.X - size.X / 2.0f + offset.X, top + offset.Y));
        picture.Draw(renderer);
    }
    CScopedRendererState state(renderer);
    renderer->ApplyMatrix(qv::misc::MatrixTranslation(at.X + size.X / 2.0f, top));
    // Mirrored about the right end before the offset is applied, so the offset counts inwards
    // there too. For a paddle 100 wide at x = 400 and an offset of 5, the pictures start at 355
    // and 445, the second running leftwards.
    renderer->ApplyMatrix(qv::misc::MatrixScale(-1.0f, 1.0f));
    renderer->ApplyMatrix(qv::misc::MatrixTranslation(offset.X, offset.Y));
    picture.Draw(renderer);
}

// --- ball catcher ---------------------------------------------------------

CBallCatcherEffect::CBallCatcherEffect(const std::string& name) : CBoardEffect(name)
{
    SetPriority(BoardEffectPriorityCatcher);
}

CBallCatcherEffect::~CBallCatcherEffect() = default;

bool CBallCatcherEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_PictureWidth = LoadBonusPicture(m_Picture, group, "effect_image_catcher").X;
    m_PictureOffset = GetDataVector(group, "effect_image_catcher_offset", m_PictureOffset);
    m_Slots = std::max(1, GetDataInt(group, "ball_slots_count", m_Slots));
    m_Sound = GetDataText(group, "sound", m_Sound);
    return CBoardEffect::Load(group);
}

bool CBallCatcherEffect::OnAttach()
{
    CBoard* board = AttachedBoard(*this);
    if (!board)
        return false;
    FinishBoardEffect(*board, kMagnetName);
    // Three new slots make a running catcher with two hold five, while a finished one comes back
    // with just the three. Returning false refuses this effect, and the catcher flag needs no
    // raising because the older one has not yet detached and lowered it.
    if (MergeIntoOlder(*this, [this](CBallCatcherEffect& older) {
            older.SetSlots(Revived(older) ? m_Slots : older.GetSlots() + m_Slots);
        }))
        return false;
    board->SetCatcherActive(true);
    return true;
}

void CBallCatcherEffect::OnDetach()
{
    if (CBoard* board = GetBoard())
    {
        board->SetCatcherActive(false);
        // Comes before the base class detaches, since ReleaseAll needs the paddle and does nothing
        // without it; the balls would stay held.
        ReleaseAll();
    }
    CBoardEffect::OnDetach();
}

void CBallCatcherEffect::OnBallHit(CBall* ball)
{
    CBoard* board = GetBoard();
    // Nothing is caught while the button is down, so a ball just released is not caught again by
    // the same press.
    if (!ball || !board || m_ReleaseRequested || static_cast<int32_t>(m_Caught.size()) >= m_Slots)
        return;
    if (!board->GetLevel() || !IsInLevel(*board->GetLevel(), ball))
        return;
    // A ball can touch the paddle again before Update holds it; a second entry would use up
    // another slot.
    for (const CaughtBall& c : m_Caught)
        if (c.Ball.get() == ball)
            return;
    const float halfWidth = board->GetSize().X * 0.5f;
    // A ball at x = 430 on a paddle 120 wide centred at 400 gets 30 / 60 = 0.5. The clamp covers a
    // ball whose centre lies beyond the paddle's end, and a paddle without width puts it in the
    // middle.
    float u = halfWidth > 0.0f ? (ball->GetPosition().X - board->GetPosition().X) / halfWidth : 0.0f;
    u = std::min(1.0f, std::max(-1.0f, u));
    // Straight down onto the paddle at the stored speed; the flag that holds the ball is raised
    // only in the next Update.
    ball->SetDirection(0.0f, 1.0f);
    CaughtBall caught;
    caught.U = u;
    caught.Ball = ball;
    caught.Lift = std::max(0.0f, board->GetSurfaceOffset(u));
    m_Caught.push_back(caught);
}

void CBallCatcherEffect::Update()
{
    if (!m_IconShown)
    {
        m_IconShown = true;
        ShowIcon();
    }
    // Done before the loop below, so balls caught since the last Update leave too, without being
    // held or heard first.
    if (m_ReleaseRequested)
        ReleaseAll();
    for (CaughtBall& c : m_Caught)
    {
        // The sound mark also tells that the ball is already held, so both happen once per catch.
        if (c.SoundPlayed)
            continue;
        CSoundPlayer::Instance().PlayAt(m_Sound, c.Ball->GetPosition());
        c.Ball->RaiseFlag(CBall::StateHeld);
        c.Ball->SetDynamicEmissionStopped(true);
        c.SoundPlayed = true;
    }
    // Set every frame because a merged catcher can change the slot count at any time.
    SetIconValue(static_cast<float>(m_Slots));
    PlaceCaughtBalls();
}

void CBallCatcherEffect::PlaceCaughtBalls()
{
    CBoard* board = GetBoard();
    if (!board)
        return;
    const qv::misc::Vector<float> at = board->GetPosition(), size = board->GetSize();
    // The position is worked out from the paddle's present size, so a ball keeps its relative spot
    // when the paddle grows or shrinks. With the paddle at (400, 560), 120 by 20, a ball of
    // diameter 16, U 0.5 and Lift 3, the ball sits at x = 430 and y = 560 - 18 + 3 = 545.
    for (CaughtBall& c : m_Caught)
        c.Ball->SetPos(at.X + size.X * 0.5f * c.U, at.Y - (size.Y + c.Ball->GetDiameter()) * 0.5f + c.Lift);
}

void CBallCatcherEffect::ReleaseAll()
{
    CBoard* board = GetBoard();
    if (!board)
        return;
    // Brings the balls to the paddle's latest position first, because the bounce below is computed
    // from where each ball sits.
    PlaceCaughtBalls();
    for (CaughtBall& c : m_Caught)
    {
        CBall& ball = *c.Ball;
        // Clearing the flag sets the body moving at the stored velocity, which still points down
        // from the catch; the new direction below turns it away.
        ball.ClearFlag(CBall::StateHeld);
        const qv::misc::Vector<float> p = ball.GetPosition();
        // One pixel up, off the paddle's surface. The contact point below still uses the position
        // before this step: the ball's lowest point, half a diameter under its centre.
        ball.SetPos(p.X, p.Y - 1.0f);
        const qv::misc::Vector<float> d = board->GetBounceDirection(
            qv::misc::Vector<float>(p.X, p.Y + ball.GetDiameter() * 0.5f), board->GetPosition());
        ball.SetDirection(d.X, d.Y);
        ball.SetDynamicEmissionStopped(false);
    }
    m_Caught.clear();
}

// Moves the balls along at once instead of leaving them behind the paddle until the next Update.
void CBallCatcherEffect::OnMouseMove(const qv::misc::Vector<int>&) { PlaceCaughtBalls(); }

void CBallCatcherEffect::OnMouseUp(int) { m_ReleaseRequested = false; }

void CBallCatcherEffect::OnMouseDown(const qv::misc::Vector<int>&) { m_ReleaseRequested = true; }

void CBallCatcherEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    // A finished effect can still be on the paddle until it is detached, so it is kept from
    // drawing.
    if (IsFinished() || !renderer || !GetBoard())
        return;
    DrawAtPaddleEnds(renderer, *GetBoard(), m_Picture, m_PictureOffset);
}

// --- balls magnet ---------------------------------------------------------

CBallsMagnetEffect::CBallsMagnetEffect(const std::string& name)
    : CBoardEffect(name), m_FrameTimer(FindTimerGroup("bonus_main_timer"))
{
}

CBallsMagnetEffect::~CBallsMagnetEffect() = default;

bool CBallsMagnetEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_EffectPictureSize = LoadBonusPicture(m_EffectPicture, group, "effect_image");
    m_Sound = GetDataText(group, "sound", m_Sound);
    m_BeamOffset = GetDataVector(group, "effect_image_offset", m_BeamOffset);
    LoadBonusPicture(m_MagnetPicture, group, "effect_image_magnet");
    m_MagnetOffset = GetDataVector(group, "effect_image_magnet_offset", m_MagnetOffset);
    m_PathRadius = GetDataFloat(group, "path_radius", m_PathRadius);
    m_Charge = GetDataFloat(group, "charge", m_Charge);
    m_ChargeUseSpeed = GetDataFloat(group, "charge_use_speed", m_ChargeUseSpeed);
    m_BottomHeightLimit = GetDataFloat(group, "bottom_height_limit", m_BottomHeightLimit);
    // The beam is drawn at its own scale for a ball of size index 2; PostRender scales it for the
    // others.
    m_ReferenceDiameter = CBall::GetDiameterForSize(2);
    if (LoadBonusParticleSystem(m_Beam, GetDataText(group, "effect_system", std::string())))
    {
        m_Beam.Prewarm(2000.0f, 20.0f);
        // Kept at the origin because PostRender places the beam by matrices, once for each ball.
        m_Beam.SetPosition(qv::misc::Vector<float>(0.0f, 0.0f));
    }
    return CBoardEffect::Load(group);
}

bool CBallsMagnetEffect::OnAttach()
{
    m_FrameTimer.Start();
    CBoard* board = AttachedBoard(*this);
    if (!board)
        return false;
    FinishBoardEffect(*board, kCatcherName);
    // A running magnet with charge 12 left goes to 32 when one with 20 is picked up; a finished
    // one restarts at 20.
    if (MergeIntoOlder(*this, [this](CBallsMagnetEffect& older) {
            older.SetCharge(Revived(older) ? m_Charge : older.GetCharge() + m_Charge);
        }))
        return false;
    // Gives the magnet a target at once, before the mouse has moved.
    FollowPaddle();
    return true;
}

void CBallsMagnetEffect::OnDetach()
{
    StopSound(m_SoundHandle);
    CBoardEffect::OnDetach();
}

void CBallsMagnetEffect::FollowPaddle()
{
    if (CBoard* board = GetBoard())
    {
        const qv::misc::Vector<float> p = Truncated(board->GetPosition());
        m_Target = qv::misc::Vector<int>(static_cast<int>(p.X), static_cast<int>(p.Y));
    }
}

void CBallsMagnetEffect::OnMouseMove(const qv::misc::Vector<int>&)
{
    FollowPaddle();
    if (CBoard* board = GetBoard())
        UpdateSoundPosition(m_SoundHandle, board->GetPosition());
}

void CBallsMagnetEffect::OnMouseDown(const qv::misc::Vector<int>&)
{
    m_Active = true;
    if (CBoard* board = GetBoard())
        StartSoundAt(m_SoundHandle, m_Sound, board->GetPosition());
}

void CBallsMagnetEffect::OnMouseUp(int)
{
    m_Active = false;
    StopSound(m_SoundHandle);
}

float CBallsMagnetEffect::LimitLine() const
{
    const CBoard* board = GetBoard();
    const CLevel* level = board ? board->GetLevel() : nullptr;
    // With the bottom edge at 600 and a height limit of 150 the line is at y = 450. Without a
    // level it is 0, and no ball is tested against it.
    return level ? level->GetRect().Bottom() - m_BottomHeightLimit : 0.0f;
}

void CBallsMagnetEffect::Update()
{
    if (!m_IconShown)
    {
        m_IconShown = true;
        ShowIcon();
    }
    // The limit is 1, not 0, and is tested before this frame's spending, so the frame that drops
    // below it still pulls and the next one ends the effect.
    if (m_Charge < 1.0f)
    {
        StopSound(m_SoundHandle);
        SetFinished();
        return;
    }
    SetIconValue(m_Charge);
    // Runs with the button up as well, so the beam's particles are already in motion when the next
    // pull starts.
    m_Beam.Update();
    CBoard* board = GetBoard();
    CLevel* level = board ? board->GetLevel() : nullptr;
    if (!m_Active || !level)
        return;
    // The absolute value keeps a negative frame time from adding charge.
    const float dt = std::fabs(m_FrameTimer.GetTimer()->GetFrameDelta());
    // The speed is charge per second and dt is in milliseconds: at speed 10 a frame of 16 ms costs
    // 0.16. It is spent while the button is held, whether or not a ball is above the line.
    m_Charge -= m_ChargeUseSpeed * dt / 1000.0f;
    const float limit = LimitLine();
    for (const auto& ball : level->GetBalls())
    {
        const qv::misc::Vector<float> p = ball->GetPosition();
        // The y axis points down, so a greater y is nearer the bottom; such balls keep their own
        // course.
        if (p.Y > limit)
            continue;
        SteerBallAlongPath(*ball, qv::misc::Vector<float>(m_Target.X - p.X, m_Target.Y - p.Y), m_PathRadius, dt);
    }
}

void CBallsMagnetEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    CBoard* board = GetBoard();
    if (IsFinished() || !renderer || !board)
        return;
    const qv::misc::Vector<float> at = board->GetPosition(), size = board->GetSize();
    const float limit = LimitLine();
    if (m_Active && board->GetLevel())
    {
        const qv::misc::Vector<float> anchor(at.X, at.Y - board->GetDepth());
        for (const auto& ball : board->GetLevel()->GetBalls())
        {
            const qv::misc::Vector<float> p = ball->GetPosition();
            if (p.Y > limit)
                continue;
            // A ball of diameter 24 against a reference of 16 gives a beam 1.5 times as large; a
            // missing reference leaves it unscaled.
            const float k = m_ReferenceDiameter > 0.0f ? ball->GetDiameter() / m_ReferenceDiameter : 1.0f;
            // The length only makes the direction a unit vector; the beam is not stretched to the
            // distance. A ball right at the anchor has no direction, so the x axis is used.
            const float dx = anchor.X - p.X, dy = anchor.Y - p.Y, len = std::sqrt(dx * dx + dy * dy);
            // The beam runs along its own x axis, turned to point from the ball to the paddle.
            const float ux = len > 1e-4f ? dx / len : 1.0f, uy = len > 1e-4f ? dy / len : 0.0f;
            {
                CScopedRendererState state(renderer);
                renderer->ApplyMatrix(
                    qv::misc::MatrixTranslation(p.X + m_BeamOffset.X * k, p.Y + m_BeamOffset.Y * k));
                // Turns about the beam offset, moved there by the translation above and back by
                // the one below. For a ball straight above the anchor (ux, uy) is (0, 1), and the
                // beam runs straight down.
                renderer->ApplyMatrix(qv::misc::FloatMatrix(ux, uy, 0.0f, -uy, ux, 0.0f, 0.0f, 0.0f, 1.0f));
                renderer->ApplyMatrix(qv::misc::MatrixTranslation(-m_BeamOffset.X * k, -m_BeamOffset.Y * k));
                renderer->ApplyMatrix(qv::misc::MatrixScale(k, k));
                // The same particle system is drawn for each ball, so the beams differ only in
                // place, angle and scale.
                m_Beam.Draw(renderer);
            }
            if (IsDebugRenderEnabled())
                DrawDebugCross(renderer, p);
        }
    }
    else
        m_MagnetPicture.SetTime(0);
    DrawAtPaddleEnds(renderer, *board, m_MagnetPicture, m_MagnetOffset);
    if (IsDebugRenderEnabled())
    {
        const qv::graphics::Color white;
        const float width = board->GetLevel() ? board->GetLevel()->GetRect().Width : 0.0f;
        renderer->RenderLine(qv::misc::Vector<float>(0.0f, limit), qv::misc::Vector<float>(width, limit), white);
        // The charge as a bar 10 pixels under the paddle, two pixels per unit: 20 gives 40 pixels,
        // and from 100 upwards it stays at 200.
        const float barY = at.Y + size.Y / 2.0f + 10.0f, barX = at.X - size.X / 2.0f;
        renderer->RenderLine(qv::misc::Vector<float>(barX, barY),
                             qv::misc::Vector<float>(barX + std::min(2.0f * m_Charge, 200.0f), barY), white);
        DrawDebugCross(renderer, at);
    }
}

} // namespace kd
