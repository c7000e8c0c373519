/*
 * Tells Box2D which pairs of fixtures may make a contact. ShouldCollide fetches the wrapper of
 * each body: a fixture without one is compared with the stored walls, while two wrapped ones are
 * judged by kind and by the present state of their owners, and bricks also by the number of
 * contacts. Box2D asks when a pair is new or marked for filtering again, so a changed state does
 * not by itself end a contact that exists.
 */
#include "game/play/world/PhysicsFilter.h"

#include <box2d/box2d.h>

#include <string>

#include "game/play/bricks/Brick.h"
#include "game/play/world/Physics.h"
#include "game/play/paddle/Board.h"
#include "game/play/paddle/Ball.h"

namespace kd {

namespace physics {

CPhysicsBody* WrapperOf(const b2Fixture* fixture)
{
    // The user data holds the wrapper's address as an integer; 0 gives the null that ShouldCollide
    // tests for.
    return reinterpret_cast<CPhysicsBody*>(const_cast<b2Fixture*>(fixture)->GetBody()->GetUserData().pointer);
}

} // namespace physics

using namespace physics;

namespace {

// The type check must come before the static_cast. A missing owner or one of another type gives
// null, which the helpers below read as "state not set".
template <class T>
T* ObjectAs(const CPhysicsBody& body)
{
    CLevelObject* owner = body.GetOwner();
    return owner && owner->IsA(T::GetStaticTypeId()) ? static_cast<T*>(owner) : nullptr;
}

bool BallInAir(const CPhysicsBody& ball)
{
    const CBall* object = ObjectAs<CBall>(ball);
    return object && object->IsInAir();
}

bool BrickFlag(const CPhysicsBody& brick, uint32_t bit)
{
    const CBrick* object = ObjectAs<CBrick>(brick);
    return object && object->ReadFlag(bit);
}

bool LifeLoss(const CPhysicsBody& paddle)
{
    const CBoard* object = ObjectAs<CBoard>(paddle);
    return object && object->IsLifeLossActive();
}

bool IsBullet(int kind)
{
    return kind == KindCannonBullet || kind == KindLaserBullet || kind == KindPlasmaBullet || kind == KindRocket;
}

bool IsBrickKind(int kind) { return kind == KindBrick || kind == KindBrickIgnoringBricks; }

bool IsBallToucher(int kind)
{
    // The range covers kinds 17 to 20 and relies on their values staying consecutive in BodyKind.
    return kind == KindDroid || kind == KindBlackHole || (kind >= KindBallTransformer && kind <= KindEntrancePortal);
}

// One order of the pair; KindsCollide asks both.
bool OrderedCollide(const CPhysicsBody& a, const CPhysicsBody& b)
{
    const int ka = a.GetKind(), kb = b.GetKind();
    if (ka == KindBrick)
    {
        if (kb == KindBrick || kb == KindPaddle)
            return true;
        if (kb == KindBall)
            return !BallInAir(b) && !BrickFlag(a, CBrick::FlagIgnoreBalls);
        // Here the flag is read from b, the brick of the special kind, and not from the plain
        // brick a.
        if (kb == KindBrickIgnoringBricks)
            return !BrickFlag(b, CBrick::FlagIgnoreOtherBricks);
        // Bullets obey the same flag as balls, so a brick that ignores balls lets bullets through
        // too.
        if (IsBullet(kb))
            return !BrickFlag(a, CBrick::FlagIgnoreBalls);
    }
    if (ka == KindBrickIgnoringBricks && kb == KindBall)
        return !BallInAir(b) && !BrickFlag(a, CBrick::FlagIgnoreBalls);
    // While life loss is active, balls, bonuses and gems pass through the paddle.
    if (kb == KindPaddle && (ka == KindBall || ka == KindBonus || ka == KindGem))
        return !LifeLoss(b);
    if (ka == KindBall && IsBallToucher(kb))
        return true;
    // Pairs without a rule in either order do not collide, such as two balls.
    return false;
}

} // namespace

bool CContactFilter::KindsCollide(const CPhysicsBody& a, const CPhysicsBody& b)
{
    const int ka = a.GetKind(), kb = b.GetKind();
    if (ka == KindNone || ka == KindNothing || kb == KindNone || kb == KindNothing)
        return false;
    // Rules are written for one order only: (paddle, ball) finds none at first, then matches as
    // (ball, paddle).
    return OrderedCollide(a, b) || OrderedCollide(b, a);
}

bool CContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b)
{
    const CPhysicsBody* wa = WrapperOf(a);
    const CPhysicsBody* wb = WrapperOf(b);
    if (!wa && !wb)
        return false;
    // A body without a wrapper need not be a wall; WallCollides refuses a fixture that is none of
    // the four.
    if (!wa)
        return WallCollides(a, wb->GetKind());
    if (!wb)
        return WallCollides(b, wa->GetKind());
    if (!KindsCollide(*wa, *wb))
        return false;
    // Two bricks that overlap make a contact Box2D solves every step, and a
    // pile of them makes one for every pair: past the limit bricks that meet
    // pass through each other. Balls, the paddle and the rest still meet
    // everything, so play goes on. Box2D counts its contacts, so the check
    // costs nothing. (A contact Box2D filters again, after flag 16 changed,
    // is judged as a new one.)
    if (IsBrickKind(wa->GetKind()) && IsBrickKind(wb->GetKind()) &&
        a->GetBody()->GetWorld()->GetContactCount() >= limits::MaxContactsForBricks)
    {
        m_BrickPairsRefused.Note("The level's physics holds " + std::to_string(limits::MaxContactsForBricks) +
                                 " contacts, the most it may: bricks that meet from now on pass through each other "
                                 "while it holds that many");
        return false;
    }
    return true;
}

void CContactFilter::SetWalls(b2Fixture* bottom, b2Fixture* top, b2Fixture* left, b2Fixture* right)
{
    m_Bottom = bottom;
    m_Top = top;
    m_Left = left;
    m_Right = right;
}

bool CContactFilter::IsWall(const b2Fixture* fixture) const
{
    // The null test matters before walls are set, when a null fixture would equal the null
    // members.
    return fixture && (fixture == m_Bottom || fixture == m_Top || fixture == m_Left || fixture == m_Right);
}

bool CContactFilter::WallCollides(const b2Fixture* wall, int kind) const
{
    if (!wall)
        return false;
    // Balls are absent here, so they drop out through the bottom while the other three walls stop
    // them. Kinds not listed for a wall, such as bonuses, pass through it.
    if (wall == m_Bottom)
        return kind == KindBrick || kind == KindDeadBrick;
    if (wall == m_Left || wall == m_Top || wall == m_Right)
        return kind == KindBrick || kind == KindBall || kind == KindDeadBrick;
    return false;
}

} // namespace kd
