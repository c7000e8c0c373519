/*
 * Decides what a Box2D contact does to balls, bricks, paddles, bonuses and triggers. Contacts with
 * a trigger body are handled as they begin, through BeginContact and Dispatch; the others in
 * PreSolve, before the solver runs, where CollisionResponse turns the ball itself. Both paths
 * share m_LastPaddle: Dispatch records the paddle touched last, and CollisionResponse uses its box
 * to keep a ball out of the gap beside it. Fixtures lead to level objects through their body
 * wrapper; PreSolve asks the filter whether one without a wrapper is a wall.
 */
#include "game/play/world/PhysicsReport.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstdlib>

#include "game/play/bricks/Brick.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Physics.h"
#include "game/play/world/PhysicsFilter.h"
#include "game/play/bricks/Bonus.h"
#include "game/play/paddle/Board.h"
#include "game/play/paddle/Ball.h"
#include "game/services/SoundPlayer.h"
#include "qv/core/Settings.h"

namespace kd {
namespace physics {

namespace {

typedef qv::misc::Vector<float> Vec;

CLevelObject* ObjectOf(const b2Fixture* fixture)
{
    const CPhysicsBody* wrapper = WrapperOf(fixture);
    return wrapper ? wrapper->GetOwner() : nullptr;
}

template <class T>
T* As(CLevelObject* object)
{
    return object && object->IsA(T::GetStaticTypeId()) ? static_cast<T*>(object) : nullptr;
}

float Length(const Vec& v) { return std::sqrt(v.X * v.X + v.Y * v.Y); }

// Degrees to radians as the bounce deviation has always turned them (pi as 3.1415).
const float BounceDegree = 0.017452778f;

} // namespace

CPhysicsReport::CPhysicsReport(const CContactFilter& filter) : m_Filter(filter) {}

// CollisionResponse dereferences m_LastPaddle long after the contact that set it, so this must run
// before a paddle is destroyed.
void CPhysicsReport::ForgetOwner(const CLevelObject* object)
{
    if (object && object == m_LastPaddle)
        m_LastPaddle = nullptr;
}

void CPhysicsReport::SetBounceAngle(float degrees)
{
    m_AngleRead = true;
    m_MaxAngle = std::isfinite(degrees) ? degrees * BounceDegree : 0.0f;
}

float CPhysicsReport::MaxBounceAngle()
{
    if (!m_AngleRead)
    {
        const std::string& text = GetConstants().GetChild("ball").GetChild("bounce_random").GetValue("angle");
        char* end = nullptr;
        const float degrees = text.empty() ? 0.0f : std::strtof(text.c_str(), &end);
        // The whole text has to be a number: "5" gives 5 degrees, while "5x" stops at the x and
        // gives 0, as does an empty text, which leaves end null.
        SetBounceAngle(end && *end == '\0' ? degrees : 0.0f);
    }
    return m_MaxAngle;
}

void CPhysicsReport::PlaySound(const char* key, const Vec& position)
{
    if (m_Sound)
    {
        m_Sound(key, position);
        return;
    }
    const std::string& name = GetConstants().GetChild("collisions").GetChild("sounds").GetValue(key);
    CSoundPlayer::Instance().PlayAt(name, position);
}

bool CPhysicsReport::Reflect(const Vec& n, Vec& v)
{
    const float f = v.X * n.X + v.Y * n.Y;
    const float speed = Length(v);
    // f / speed is the cosine between v and n, so a value clearly above 0 means the ball is
    // already leaving. Written as a negation, the speed test also rejects NaN, and a zero speed
    // never reaches the division.
    if (!(speed > 0.0f) || f / speed > 0.0001f)
        return false;
    // With n (0, -1) and v (3, 4), f is -4 and r is (3, -4): the speed stays 5 as long as n has
    // unit length.
    const Vec r(v.X - 2.0f * f * n.X, v.Y - 2.0f * f * n.Y);
    const bool side = n.Y * r.X - n.X * r.Y >= 0.0001f;
    // The sign depends on which side of the normal r lies, so a positive maximum leans r away from
    // the normal: for r (3, -4) side is false, a is negative, and X grows from 3 while Y moves
    // from -4 towards 0.
    const float a = static_cast<float>(std::rand()) / 2147483648.0f * MaxBounceAngle() * (side ? 1.0f : -1.0f);
    const float c = std::cos(a), s = std::sin(a);
    v = Vec(r.X * c + r.Y * s, r.Y * c - r.X * s);
    return true;
}

void CPhysicsReport::BeginContact(b2Contact* contact)
{
    const CPhysicsBody* a = WrapperOf(contact->GetFixtureA());
    const CPhysicsBody* b = WrapperOf(contact->GetFixtureB());
    if ((a && a->IsTrigger()) || (b && b->IsTrigger()))
    {
        // The second, repeat pass bounces a ball again only if the first left
        // it moving down; catches and deaths hold after the first.
        Dispatch(contact, Full);
        Dispatch(contact, Repeat);
    }
}

void CPhysicsReport::Dispatch(b2Contact* contact, Mode mode)
{
    CLevelObject* objectA = ObjectOf(contact->GetFixtureA());
    CLevelObject* objectB = ObjectOf(contact->GetFixtureB());
    if (!objectA || !objectB)
        return;
    // The trigger or paddle has to be the primary, whichever fixture Box2D put it in; if both
    // sides qualify, B wins.
    const bool bPrimary = objectB->IsA(CTriggerObject::GetStaticTypeId()) || objectB->IsA(CBoard::GetStaticTypeId());
    CLevelObject* primary = bPrimary ? objectB : objectA;
    CLevelObject* other = bPrimary ? objectA : objectB;
    const CPhysicsBody* primaryBody = WrapperOf(bPrimary ? contact->GetFixtureB() : contact->GetFixtureA());

    if (primaryBody->GetKind() == KindBall && mode == Full)
    {
        CBall* ball = As<CBall>(primary);
        CBrick* brick = As<CBrick>(other);
        if (ball && brick)
        {
            ball->OnBrickHit(brick, Vec(0.0f, 0.0f), Vec(0.0f, 0.0f));
            brick->OnBallCollision(ball);
        }
        return;
    }
    CBoard* paddle = As<CBoard>(primary);
    if (!paddle)
    {
        CTriggerObject* trigger = As<CTriggerObject>(primary);
        if (trigger && mode == Full)
        {
            if (other->IsA(CBrick::GetStaticTypeId()))
                trigger->OnBrickContact(other);
            else if (other->IsA(CBall::GetStaticTypeId()))
                trigger->OnBallContact(other);
            else if (other->IsA(CBoard::GetStaticTypeId()))
                trigger->OnBoardContact(other);
        }
        return;
    }
    // Recorded before the other object is looked at, so a caught bonus updates it as well as a
    // ball.
    m_LastPaddle = paddle;
    CBall* ball = As<CBall>(other);
    if (!ball)
    {
        if (CBrick* brick = As<CBrick>(other))
            brick->SetDead(true);
        else if (CBonus* bonus = As<CBonus>(other))
            bonus->Catch(paddle);
        return;
    }
    if (ball->HasStateFlag(CBall::StateNoPaddleBounce))
        return;
    const Vec ballPos = ball->GetPosition();
    const Vec paddlePos = paddle->GetPosition();
    const float paddleHeight = paddle->GetBody().GetHeight();
    // Y grows downwards. With a paddle at Y 500 that is 20 high, a ball at 498 gives -2, above the
    // limit of -3, and is ignored; a falling one at 490 bounces. A ball already rising faster than
    // 1 is left alone, which stops the repeat pass after an upward bounce.
    if (ballPos.Y - paddlePos.Y > -0.15f * paddleHeight || ball->GetVel().Y < -1.0f)
        return;
    const Vec direction = paddle->GetBounceDirection(ballPos, paddlePos);
    paddle->OnBallHit(ball);
    ball->SetDirection(direction.X, direction.Y);
    if (mode == Full)
        ball->AddSparkEffect(Vec(ballPos.X, paddlePos.Y - paddleHeight / 2.0f), Vec(0.0f, -1.0f));
}

void CPhysicsReport::PreSolve(b2Contact* contact, const b2Manifold*)
{
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    const CPhysicsBody* a = WrapperOf(fa);
    const CPhysicsBody* b = WrapperOf(fb);
    // A body removed during this step has lost its wrapper but stays in the
    // world until the step ends: it is no wall, and nothing bounces off it.
    if ((!a && !m_Filter.IsWall(fa)) || (!b && !m_Filter.IsWall(fb)))
    {
        // Box2D enables a contact again at every step, so this has to be repeated on each call.
        contact->SetEnabled(false);
        return;
    }
    // Runs before the pass-through test, so a brick still takes its hit from a ball that then
    // flies through it.
    if (!(a && a->IsTrigger()) && !(b && b->IsTrigger()))
        CollisionResponse(contact);
    // A wall without a wrapper skips this, so a pass-through ball is still stopped by walls.
    if (a && b)
    {
        for (const CPhysicsBody* w : {a, b})
        {
            const CBall* ball = As<CBall>(w->GetOwner());
            if (w->GetKind() == KindBall && ball && ball->HasStateFlag(CBall::StatePassThrough))
                contact->SetEnabled(false);
        }
    }
}

void CPhysicsReport::CollisionResponse(b2Contact* contact)
{
    CLevelObject* objectA = ObjectOf(contact->GetFixtureA());
    CLevelObject* objectB = ObjectOf(contact->GetFixtureB());
    CBall* ballA = As<CBall>(objectA);
    CBall* ball = ballA ? ballA : As<CBall>(objectB);
    CBrick* brickA = As<CBrick>(objectA);
    CBrick* brick = brickA ? brickA : As<CBrick>(objectB);
    if (!ball)
    {
        if (!brick)
            return;
        CLevelObject* otherObject = brick == brickA ? objectB : objectA;
        CBrick* other = As<CBrick>(otherObject);
        if (other && other != brick)
        {
            brick->OnBrickCollision(other);
            other->OnBrickCollision(brick);
            // The relative velocity counts: bricks moving together make no sound at any speed,
            // while 100 against -90 on one axis gives 190 and does.
            const Vec dv = brick->GetBody().GetVelocity() - other->GetBody().GetVelocity();
            if (Length(dv) > 180.0f)
                PlaySound("collision_brick_brick", brick->GetPosition());
            return;
        }
        if (Length(brick->GetBody().GetVelocity()) > 80.0f)
            PlaySound("collision_brick_side", brick->GetPosition());
        brick->OnSideCollision();
        return;
    }

    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    // ToPixels scales the normal as well, so it is brought back to unit length below, which
    // Reflect relies on.
    Vec normal(ToPixels(manifold.normal.x), ToPixels(manifold.normal.y));
    const Vec point(ToPixels(manifold.points[0].x), ToPixels(manifold.points[0].y));
    const float length = Length(normal);
    if (length > 0.0f)
        normal = Vec(normal.X / length, normal.Y / length);
    // Box2D's normal points from A to B; ours from the surface to the ball.
    if (ball == ballA)
        normal = -normal;

    Vec direction = ball->GetVel();
    if (brick)
    {
        // The direction is set before the hit callbacks, and those run even when the ball passes
        // through or already moves away.
        if (!ball->HasStateFlag(CBall::StatePassThrough) && Reflect(normal, direction))
            ball->SetDirection(direction.X, direction.Y);
        ball->OnBrickHit(brick, point, normal);
        brick->OnBallCollision(ball);
        return;
    }
    // A contact may last several steps; once the ball moves away the call ends here, so sparks and
    // sound are not repeated.
    if (!Reflect(normal, direction))
        return;
    CBoard* paddle = m_LastPaddle;
    const b2Body* paddleBody = paddle ? paddle->GetBody().GetBody() : nullptr;
    const b2Fixture* paddleFixture = paddleBody ? paddleBody->GetFixtureList() : nullptr;
    // The type test guards the cast to a polygon below; direction.Y above 0 means the reflected
    // ball is heading down.
    if (paddleFixture && paddleFixture->GetType() == b2Shape::e_polygon && !paddle->IsLifeLossActive() &&
        !paddle->IsCatcherActive() && direction.Y > 0.0f)
    {
        // Keeps the ball out of the gap beside the paddle's ends. The first
        // vertex of a box is its (-hx, -hy) corner, hence the absolute values.
        const b2Vec2 corner = static_cast<const b2PolygonShape*>(paddleFixture->GetShape())->m_vertices[0];
        const float hx = ToPixels(std::fabs(corner.x)), hy = ToPixels(std::fabs(corner.y));
        const Vec ballPos = ball->GetPosition();
        const Vec paddlePos = paddle->GetPosition();
        // For hx 50, hy 10 and a paddle at (400, 500), a ball at (455, 510) is 10 off in height
        // (limit 25) and 5 from the right end (limit 20), so it is sent back up.
        if (std::fabs(ballPos.Y - paddlePos.Y) < 2.5f * hy &&
            (std::fabs(ballPos.X - (paddlePos.X + hx)) < 2.0f * hy || std::fabs(ballPos.X - (paddlePos.X - hx)) < 2.0f * hy))
            direction.Y = -direction.Y;
    }
    ball->SetDirection(direction.X, direction.Y);
    ball->AddSparkEffect(point, normal);
    PlaySound("collision_ball_side", ball->GetPosition());
}

} // namespace physics
} // namespace kd
