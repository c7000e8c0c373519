/*
 * Connects the widget tree to the level: it hands over the rectangle, the mouse input and the draw
 * calls, and lets a tester drag level objects. A press goes to the level unless a light, a brick
 * or a ball is grabbed, tried in that order; the grab state it fills is read by later moves and
 * emptied by the release. Grabbed objects follow the raw pointer position, while the level
 * receives the one mapped through the pointer span. The level pointer is tested before use, so the
 * widget also works with none set.
 */
#include "game/screens/LevelWidget.h"

#include <algorithm>
#include <cmath>

#include "game/play/bricks/Brick.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/play/world/LevelGrab.h"
#include "game/play/world/Lights.h"
#include "game/play/paddle/Ball.h"
#include "game/services/SoundPlayer.h"

namespace kd {

namespace {

typedef qv::misc::Vector<float> Vec;

/// What a tester holds with the mouse (the level drops it when it is cleared).
typedef LevelGrab GrabState;

GrabState& Grab() { return GetLevelGrab(); }

// Only the exact text "true" counts as on; the setting is looked up again at each call.
bool IsSettingOn(const char* key) { return GetGameplaySettings().GetValue(qv::StringA88(key)) == "true"; }

} // namespace

CLevelWidget::CLevelWidget() : qv::gui::CWidget(qv::StringA88(""), 0, 0)
{
}

CPointLight* CLevelWidget::GetGrabbedLight() { return Grab().Light.get(); }

void CLevelWidget::ClearGrabState() { ClearLevelGrab(); }

void CLevelWidget::ShareRect()
{
    const Vec offset = GetOffset(), size = GetSize();
    if (m_Level)
        m_Level->SetRect(qv::misc::Rect<float>(offset.X, offset.Y, size.X, size.Y));
    CSoundPlayer::Instance().SetRect(offset.X, size.X);
}

void CLevelWidget::SetOffset(float x, float y)
{
    // The base call comes first: ShareRect reads the offset back through GetOffset and would
    // otherwise pass on the old one.
    CWidget::SetOffset(x, y);
    ShareRect();
}

void CLevelWidget::SetSize(float w, float h)
{
    CWidget::SetSize(w, h);
    ShareRect();
}

bool CLevelWidget::OnKeyDown(int, int, int, bool) { return false; }

void CLevelWidget::SetPointerSpan(float left, float right)
{
    // A span of no width would map every point to one edge.
    m_HasSpan = right > left;
    m_SpanLeft = left;
    m_SpanRight = right;
}

Vec CLevelWidget::ToFieldPoint(const qv::misc::Vector<int>& point) const
{
    const Vec p(static_cast<float>(point.X), static_cast<float>(point.Y));
    if (!m_HasSpan)
        return p;
    const float width = GetSize().X;
    // With a span of 100 to 900 and a field 1000 wide, pointer x 300 gives t = 0.25 and field x
    // 250; pointer x 50 gives a negative t, clamped to 0. SetPointerSpan sets m_HasSpan only when
    // right > left, so the divisor is above zero.
    const float t = (p.X - m_SpanLeft) / (m_SpanRight - m_SpanLeft);
    return Vec(std::min(std::max(t, 0.0f), 1.0f) * width, p.Y);
}

bool CLevelWidget::OnMouseMove(const qv::misc::Vector<int>& point, int, bool)
{
    const Vec p(static_cast<float>(point.X), static_cast<float>(point.Y));
    if (m_Level)
        m_Level->OnMouseMove(ToFieldPoint(point));
    GrabState& g = Grab();
    if (g.Light)
        g.Light->SetPosition(p);
    if (g.Brick && !g.Brick->IsDead())
    {
        physics::CPhysicsBody& body = g.Brick->GetBody();
        if (g.BrickMode == 1)
        {
            const Vec at = g.Brick->GetPosition();
            // Each move gives another impulse, as large as the pointer's distance from the brick's
            // centre: brick at (100, 100), pointer at (130, 90), impulse (30, -10).
            body.ApplyImpulse(Vec(p.X - at.X, p.Y - at.Y));
        }
        else
        {
            // A body that is not kinematic loses its motion before being placed, so that old
            // velocity does not pull it away from the pointer.
            if (!body.HasFlag(physics::BodyFlagKinematic))
            {
                body.SetVelocity(0.0f, 0.0f);
                body.SetAngularVelocity(0.0f);
            }
            g.Brick->SetPos(p.X + g.BrickOffset.X, p.Y + g.BrickOffset.Y);
        }
    }
    if (g.Ball && !g.Ball->IsDead())
    {
        if (g.BallMode == 1)
        {
            const Vec at = g.Ball->GetPosition();
            g.Ball->SetDirection(p.X - (at.X + g.BallOffset.X), p.Y - (at.Y + g.BallOffset.Y));
        }
        else
            g.Ball->SetPos(p.X + g.BallOffset.X, p.Y + g.BallOffset.Y);
    }
    return false;
}

bool CLevelWidget::OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int, bool)
{
    const Vec p(static_cast<float>(point.X), static_cast<float>(point.Y));
    const int b = static_cast<int>(button);
    auto toLevel = [&]() {
        if (m_Level)
            m_Level->OnMouseDown(ToFieldPoint(point), b);
        return true;
    };
    if (!IsSettingOn("allow_element_grab") || !m_Level)
        return toLevel();

    GrabState& g = Grab();
    g.Light.reset();
    for (const boost::intrusive_ptr<CPointLight>& light : m_Level->GetLights())
    {
        const Vec at = light->GetPosition();
        // The light is picked inside a 6 by 6 box that excludes its right and lower edges: a light
        // at x 100 answers to 97 up to, but not including, 103.
        if (at.X - 3.0f <= p.X && p.X < at.X + 3.0f && at.Y - 3.0f <= p.Y && p.Y < at.Y + 3.0f)
        {
            g.Light = light;
            return true;
        }
    }
    if (!IsSettingOn("cheats"))
        return toLevel();

    // A dead brick must be let go before the search, or the test after the loop would take the
    // press although no brick was hit.
    if (g.Brick && g.Brick->IsDead())
        g.Brick.reset();
    for (const boost::intrusive_ptr<CBrick>& brick : m_Level->GetBricks())
    {
        const Vec at = brick->GetPosition(), size = brick->GetSize();
        if (std::fabs(p.X - at.X) <= size.X / 2.0f && std::fabs(p.Y - at.Y) <= size.Y / 2.0f)
        {
            g.Brick = brick;
            // Button value 0 drags the brick; any other value selects the impulse mode of
            // OnMouseMove.
            g.BrickMode = b != 0 ? 1 : 0;
            g.BrickOffset = Vec(at.X - p.X, at.Y - p.Y);
            break;
        }
    }
    if (g.Brick)
    {
        if (b == 2)
        {
            g.Brick->SetDead(true);
            g.Brick.reset();
        }
        return true;
    }

    if (g.Ball && g.Ball->IsDead())
        g.Ball.reset();
    for (const boost::intrusive_ptr<CBall>& ball : m_Level->GetBalls())
    {
        const Vec at = ball->GetPosition();
        const float half = ball->GetBody().GetWidth() / 2.0f;
        if (std::fabs(p.X - at.X) <= half && std::fabs(p.Y - at.Y) <= half)
        {
            g.Ball = ball;
            g.BallMode = b != 0 ? 1 : 0;
            g.BallOffset = Vec(at.X - p.X, at.Y - p.Y);
            // Saved before the speed is set to zero, because OnMouseUp restores the ball's motion
            // from it.
            g.BallVelocity = ball->GetVel();
            if (g.BallMode == 0)
                ball->SetSpeed(0.0f);
            break;
        }
    }
    if (g.Ball)
        return true;
    return toLevel();
}

bool CLevelWidget::OnMouseUp(const qv::misc::Vector<int>&, MouseButtons button, int, bool broadcast)
{
    // The level hears of each release, even when the press before it went to a grab.
    if (m_Level)
        m_Level->OnMouseUp(static_cast<int>(button), broadcast);
    GrabState& g = Grab();
    g.Light.reset();
    g.Brick.reset();
    // Only a dragged ball was stopped by the press, so only that one gets its motion back; a saved
    // velocity of (300, 400) returns as speed 500 in direction (300, 400).
    if (g.Ball && g.BallMode == 0 && !g.Ball->IsDead())
    {
        g.Ball->SetSpeed(std::sqrt(g.BallVelocity.X * g.BallVelocity.X + g.BallVelocity.Y * g.BallVelocity.Y));
        g.Ball->SetDirection(g.BallVelocity.X, g.BallVelocity.Y);
    }
    g.Ball.reset();
    return false;
}

bool CLevelWidget::OnDoubleClick(const qv::misc::Vector<int>&, int, bool)
{
    if (m_Level)
        m_Level->OnDoubleClick();
    return true;
}

void CLevelWidget::DoDraw(qv::graphics::CRenderer* renderer)
{
    if (m_Level && renderer)
    {
        m_Level->DrawBackground(renderer);
        m_Level->Render(renderer);
    }
    CWidget::DoDraw(renderer);
}

} // namespace kd
