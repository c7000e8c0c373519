#include "game/play/world/Physics.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "game/services/GameHelpers.h"
#include "game/play/world/PhysicsFilter.h"
#include "game/play/world/PhysicsDebugDraw.h"
#include "game/play/world/PhysicsReport.h"
#include "game/play/world/PhysicsUnits.h"
#include "qv/core/Application.h"
#include "qv/diag/Log.h"
#include "qv/misc/HeapPolicy.h"

namespace kd {
namespace physics {

namespace {

const float Friction = 0.2f;
const float WallFriction = 0.5f;
const float Restitution = 1.0f;
const float DampingOn = 0.7f;
// Proxy removals between two steps that may search Box2D's move buffer as it
// stands; after them the buffer is emptied before each removal.
const int RemovalsBeforeFlush = 16;
// What a step takes from the heap past Box2D's own stack (its 2.4 series): a
// contact's position and velocity constraints and its place in the island,
// and a body's place in the island, its velocity, position and place on the
// island search's stack; rounded up.
const size_t StepBytesPerContact = 256;
const size_t StepBytesPerBody = 40;


void LogPhysics(const char* format, float value)
{
    qv::diag::CLog::Instance().Write("physics", qv::diag::LogError, format, static_cast<double>(value));
}

// Box2D aborts on shapes without area: a size from data below one pixel (or
// not a number) becomes one pixel, with a log line naming the value.
float ClampSize(float size)
{
    if (std::isfinite(size) && size >= MinBodySize)
        return size;
    LogPhysics("Body size %g is not usable; 1 pixel is used instead", size);
    return MinBodySize;
}

bool IsFinite(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

// Flag 16's filter data: changing it makes Box2D filter the body's contacts again.
b2Filter FilterData(bool refiltered)
{
    b2Filter filter;
    if (refiltered)
    {
        filter.categoryBits = 0;
        filter.maskBits = 0;
        filter.groupIndex = 1;
    }
    return filter;
}

} // namespace

// ---------------------------------------------------------------------------
// CPhysicsBody

CPhysicsBody::CPhysicsBody(CLevelObject* owner, bool waitsForPlace) : m_Owner(owner)
{
    m_WaitsForPlace = waitsForPlace;
    CPhysicsWorld& world = CPhysicsWorld::Instance();
    if (!DeferIfLocked([this, &world] { m_Body = world.CreateBody(*this); }))
        m_Body = world.CreateBody(*this);
}

CPhysicsBody::~CPhysicsBody() { LeaveWorld(); }

void CPhysicsBody::LeaveWorld()
{
    if (m_Body && !m_LeftWorld)
    {
        m_LeftPosition = ToPixels(m_Body->GetWorldCenter());
        m_LeftAngle = m_Body->GetAngle();
    }
    m_LeftWorld = true;
    DestroyRestraint();
    CPhysicsWorld::Instance().RemoveBody(*this);
}

bool CPhysicsBody::DeferIfLocked(std::function<void()> op)
{
    return CPhysicsWorld::Instance().DeferIfLocked(this, std::move(op));
}

void CPhysicsBody::ReplaceFixture(const b2Shape& shape)
{
    if (!m_Body)
        return;
    const bool sensor = HasFlag(BodyFlagSensor) || HasFlag(BodyFlagTrigger);
    b2Fixture* only = m_Body->GetFixtureList();
    if (only && !only->GetNext() && !m_Body->GetContactList() && only->GetType() == b2Shape::e_polygon &&
        shape.GetType() == b2Shape::e_polygon)
    {
        // A box given a new size before it met anything (a brick or a wall
        // being built) keeps its fixture and takes the new outline in place:
        // destroying the fixture would make the broad phase search every body
        // moved since the last step, which makes building a level quadratic.
        // Without contacts nothing else can tell the two ways apart.
        *static_cast<b2PolygonShape*>(only->GetShape()) = static_cast<const b2PolygonShape&>(shape);
        if (only->IsSensor() != sensor)
            only->SetSensor(sensor);
        const b2Filter filter = FilterData(HasFlag(BodyFlagRefiltered));
        const b2Filter& had = only->GetFilterData();
        if (had.categoryBits != filter.categoryBits || had.maskBits != filter.maskBits ||
            had.groupIndex != filter.groupIndex)
            only->SetFilterData(filter);
        // The broad phase takes the new bounds from the body's placement.
        m_Body->SetTransform(m_Body->GetPosition(), m_Body->GetAngle());
        ApplyDensity();
        return;
    }
    CPhysicsWorld& world = CPhysicsWorld::Instance();
    while (b2Fixture* f = m_Body->GetFixtureList())
    {
        world.BeforeProxiesLeave();
        m_Body->DestroyFixture(f);
    }
    b2FixtureDef def;
    def.shape = &shape;
    def.friction = Friction;
    def.restitution = Restitution;
    def.density = 1.0f;
    def.isSensor = sensor;
    def.filter = FilterData(HasFlag(BodyFlagRefiltered));
    m_Body->CreateFixture(&def);
    ApplyDensity();
}

void CPhysicsBody::ApplyDensity()
{
    b2Fixture* fixture = m_Body ? m_Body->GetFixtureList() : nullptr;
    if (!fixture)
        return;
    b2MassData unit;
    fixture->GetShape()->ComputeMass(&unit, 1.0f);
    // Sizes are clamped, so the unit mass is positive; the guard keeps a
    // non-finite density out of Box2D all the same.
    const float density = unit.mass > FLT_EPSILON ? m_Mass / unit.mass : 1.0f;
    fixture->SetDensity(density);
    m_Body->ResetMassData();
    KeepMassOfBodyWithoutMass();
}

// A body of mass 0 has fixtures without density. The Box2D the game was made
// with gave such a moving body a mass of 1 (at its origin, without rotational
// inertia, so it does not turn); Box2D 2.4 leaves it without mass, which no
// impulse, force or contact moves. Every Box2D call that works the mass out
// again (a new fixture, a new body type, rotation fixed or freed) is followed
// by this.
void CPhysicsBody::KeepMassOfBodyWithoutMass()
{
    if (!m_Body || m_Body->GetType() != b2_dynamicBody || m_Body->GetMass() > 0.0f ||
        m_Body->GetWorld()->IsLocked())
        return;
    b2MassData one;
    one.mass = 1.0f;
    one.center.SetZero();
    one.I = 0.0f;
    m_Body->SetMassData(&one);
}

void CPhysicsBody::SetShape(int kind, float a, float b)
{
    switch (kind)
    {
    case ShapeBox: SetBoxShape(a, b); break;
    case ShapeTriangle: SetTriangleShape(a); break;
    case ShapeCircle: SetCircleShape(a); break;
    default: break;
    }
}

void CPhysicsBody::SetBoxShape(float width, float height)
{
    if (DeferIfLocked([=] { SetBoxShape(width, height); }))
        return;
    m_ShapeKind = ShapeBox;
    m_Width = ClampSize(width);
    m_Height = ClampSize(height);
    b2PolygonShape box;
    box.SetAsBox(physics::ToMetres(m_Width / 2.0f), physics::ToMetres(m_Height / 2.0f));
    ReplaceFixture(box);
}

void CPhysicsBody::SetTriangleShape(float side)
{
    if (DeferIfLocked([=] { SetTriangleShape(side); }))
        return;
    m_ShapeKind = ShapeTriangle;
    const float s = ClampSize(side);
    const float h = s * 1.7320508f / 2.0f;
    m_Width = s;
    m_Height = h;
    const b2Vec2 corners[3] = {ToMetres(qv::misc::Vector<float>(-s / 2.0f, h / 3.0f)),
                               ToMetres(qv::misc::Vector<float>(0.0f, -2.0f * h / 3.0f)),
                               ToMetres(qv::misc::Vector<float>(s / 2.0f, h / 3.0f))};
    b2PolygonShape triangle;
    triangle.Set(corners, 3);
    ReplaceFixture(triangle);
}

void CPhysicsBody::SetCircleShape(float diameter)
{
    if (DeferIfLocked([=] { SetCircleShape(diameter); }))
        return;
    m_ShapeKind = ShapeCircle;
    m_Width = m_Height = ClampSize(diameter);
    b2CircleShape circle;
    circle.m_radius = physics::ToMetres(m_Width / 2.0f);
    ReplaceFixture(circle);
}

void CPhysicsBody::SetSize(float width, float height)
{
    const bool widthOnly = m_ShapeKind == ShapeTriangle || m_ShapeKind == ShapeCircle;
    if (std::fabs(width - m_Width) < 0.1f && (widthOnly || std::fabs(height - m_Height) < 0.1f))
        return;
    switch (m_ShapeKind)
    {
    case ShapeBox: SetBoxShape(width, height); break;
    case ShapeTriangle: SetTriangleShape(width); break;
    case ShapeCircle: SetCircleShape(width); break;
    default:
        m_Width = width;
        m_Height = height;
        break;
    }
}

void CPhysicsBody::SetMass(float mass)
{
    if (!m_Body || std::fabs(mass - m_Mass) < 0.001f)
        return;
    if (DeferIfLocked([=] { SetMass(mass); }))
        return;
    // A mass of 0 is kept: its fixture gets no density, and Box2D itself
    // gives a moving body without mass a mass of 1.
    if (!(std::isfinite(mass) && mass >= 0.0f))
    {
        LogPhysics("Body mass %g is not usable; the smallest mass is used instead", mass);
        mass = MinBodyMass;
    }
    m_Mass = std::min(mass, MaxBodyMass);
    ApplyDensity();
}

void CPhysicsBody::RaiseFlag(uint32_t bit)
{
    if (HasFlag(bit) || DeferIfLocked([=] { RaiseFlag(bit); }))
        return;
    m_Flags |= bit;
    ApplyFlag(bit, true);
}

void CPhysicsBody::ClearFlag(uint32_t bit)
{
    if (!HasFlag(bit) || DeferIfLocked([=] { ClearFlag(bit); }))
        return;
    m_Flags &= ~bit;
    ApplyFlag(bit, false);
}

void CPhysicsBody::ApplyFlag(uint32_t bit, bool raised)
{
    if (bit == BodyFlagTrigger)
        m_Trigger = raised;
    if (!m_Body)
        return;
    b2Fixture* fixture = m_Body->GetFixtureList();
    switch (bit)
    {
    case BodyFlagNoDamping:
        m_Body->SetLinearDamping(raised ? 0.0f : DampingOn);
        m_Body->SetAngularDamping(raised ? 0.0f : DampingOn);
        break;
    case BodyFlagKinematic:
        m_Body->SetType(raised ? b2_kinematicBody : b2_dynamicBody);
        KeepMassOfBodyWithoutMass();
        CPhysicsWorld::Instance().CountMoving(*this);
        break;
    case BodyFlagSensor:
    case BodyFlagTrigger:
        if (fixture)
            fixture->SetSensor(HasFlag(BodyFlagSensor) || HasFlag(BodyFlagTrigger));
        break;
    case BodyFlagRefiltered:
        if (fixture)
            fixture->SetFilterData(FilterData(raised));
        break;
    default: break;
    }
}

void CPhysicsBody::SetPosition(float x, float y, bool keep)
{
    if (!m_Body)
        return;
    if (!IsFinite(x, y))
    {
        LogPhysics("Body position with x = %g is not a number; the body stays", x);
        return;
    }
    if (DeferIfLocked([=] { SetPosition(x, y, keep); }))
        return;
    m_Body->SetTransform(ToMetres(qv::misc::Vector<float>(x, y)), m_Body->GetAngle());
    if (m_Kind != KindBonus && m_Kind != KindGem && m_Body->GetType() != b2_staticBody)
    {
        m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        m_Body->SetAngularVelocity(0.0f);
    }
    if (!(keep && HasFlag(BodyFlagKinematic)))
    {
        m_StoredPosition = qv::misc::Vector<float>(x, y);
        RebuildRestraint();
    }
    if (!m_Parked)
    {
        m_Body->SetEnabled(true);
        m_Body->SetAwake(true);
    }
}

void CPhysicsBody::SetParked(bool parked)
{
    m_Parked = parked;
    if (!m_Body || DeferIfLocked([this, parked] { SetParked(parked); }))
        return;
    m_Body->SetEnabled(!parked);
    if (!parked)
        m_Body->SetAwake(true);
}

qv::misc::Vector<float> CPhysicsBody::GetPosition() const
{
    if (m_Body)
        return ToPixels(m_Body->GetWorldCenter());
    return m_LeftWorld ? m_LeftPosition : qv::misc::Vector<float>(0.0f, 0.0f);
}

void CPhysicsBody::SetVelocity(float vx, float vy)
{
    if (!m_Body || HasFlag(BodyFlagKinematic) || m_Body->GetType() == b2_staticBody || !IsFinite(vx, vy))
        return;
    const b2Vec2 v = ToMetres(qv::misc::Vector<float>(vx, vy));
    m_Body->SetLinearVelocity(v);
    if (v.x != 0.0f || v.y != 0.0f)
        m_Body->SetAwake(true);
}

qv::misc::Vector<float> CPhysicsBody::GetVelocity() const
{
    return m_Body ? ToPixels(m_Body->GetLinearVelocity()) : qv::misc::Vector<float>(0.0f, 0.0f);
}

void CPhysicsBody::SetAngularVelocity(float radiansPerSecond)
{
    if (!m_Body || m_Body->GetType() == b2_staticBody || !std::isfinite(radiansPerSecond))
        return;
    m_Body->SetAngularVelocity(radiansPerSecond);
    if (radiansPerSecond != 0.0f)
        m_Body->SetAwake(true);
}

float CPhysicsBody::GetAngularVelocity() const { return m_Body ? m_Body->GetAngularVelocity() : 0.0f; }

void CPhysicsBody::ApplyImpulse(const qv::misc::Vector<float>& impulse)
{
    if (!m_Body || HasFlag(BodyFlagKinematic) || m_Body->GetType() != b2_dynamicBody || !IsFinite(impulse.X, impulse.Y))
        return;
    m_Body->ApplyLinearImpulseToCenter(ToMetres(impulse), true);
}

void CPhysicsBody::ApplyForce(const qv::misc::Vector<float>& force)
{
    if (!m_Body || HasFlag(BodyFlagKinematic) || m_Body->GetType() != b2_dynamicBody || !IsFinite(force.X, force.Y))
        return;
    m_Body->ApplyForceToCenter(ToMetres(force), true);
}

qv::misc::FloatMatrix CPhysicsBody::GetRotation() const
{
    return qv::misc::MatrixRotation(m_Body ? m_Body->GetAngle() : m_LeftWorld ? m_LeftAngle : 0.0f);
}

void CPhysicsBody::SetRotation(const qv::misc::FloatMatrix& rotation)
{
    if (!m_Body)
        return;
    const float angle = std::atan2(-rotation.m10, rotation.m00);
    if (!std::isfinite(angle) || DeferIfLocked([=] { SetRotation(rotation); }))
        return;
    m_Body->SetTransform(m_Body->GetPosition(), angle);
    RebuildRestraint();
}

qv::misc::Vector<float> CPhysicsBody::GetScale() const
{
    if (m_ShapeKind == ShapeBox)
        return qv::misc::Vector<float>(m_Width / 50.0f, m_Height / 26.0f);
    return qv::misc::Vector<float>(m_Width / 50.0f, m_Width / 50.0f);
}

qv::misc::Vector<float> CPhysicsBody::GetDrawOffset() const
{
    return qv::misc::Vector<float>(m_Width / 2.0f, m_Height / (m_ShapeKind == ShapeTriangle ? 1.5f : 2.0f));
}

qv::misc::FloatMatrix CPhysicsBody::GetTransform() const
{
    const qv::misc::Vector<float> offset = GetDrawOffset();
    const qv::misc::Vector<float> position = GetPosition();
    return qv::misc::MatrixTranslation(-offset.X, -offset.Y) * GetRotation() *
           qv::misc::MatrixTranslation(position.X, position.Y);
}

void CPhysicsBody::SetRestrainMode(int mode)
{
    if (mode == m_RestrainMode || DeferIfLocked([=] { SetRestrainMode(mode); }))
        return;
    m_RestrainMode = mode;
    RebuildRestraint();
}

void CPhysicsBody::SetRestrainDirection(const qv::misc::Vector<float>& direction)
{
    qv::misc::Vector<float> d(1.0f, 0.0f);
    const float length = std::sqrt(direction.X * direction.X + direction.Y * direction.Y);
    if (std::isfinite(length) && length >= 0.00001f)
        d = qv::misc::Vector<float>(direction.X / length, direction.Y / length);
    if (std::fabs(d.X - m_RestrainDirection.X) < 0.005f && std::fabs(d.Y - m_RestrainDirection.Y) < 0.005f)
        return;
    if (DeferIfLocked([=] { SetRestrainDirection(direction); }))
        return;
    m_RestrainDirection = d;
    RebuildRestraint();
}

void CPhysicsBody::DestroyRestraint()
{
    CPhysicsWorld& world = CPhysicsWorld::Instance();
    if (m_RestraintJoint && !world.IsLocked())
        world.GetWorld().DestroyJoint(m_RestraintJoint);
    // While locked the joint goes with its anchor at the end of the step.
    m_RestraintJoint = nullptr;
    if (m_Anchor)
        world.DestroyBodyWhenUnlocked(m_Anchor);
    m_Anchor = nullptr;
}

void CPhysicsBody::RebuildRestraint()
{
    if (!m_Body)
        return;
    DestroyRestraint();
    m_Body->SetFixedRotation(false);
    KeepMassOfBodyWithoutMass();
    b2World& world = CPhysicsWorld::Instance().GetWorld();
    const b2Vec2 centre = m_Body->GetWorldCenter();
    if (m_RestrainMode == RestrainNoRotation)
    {
        m_Body->SetFixedRotation(true);
        KeepMassOfBodyWithoutMass();
    }
    if (m_RestrainMode != RestrainPinned && m_RestrainMode != RestrainSlide)
        return;
    b2BodyDef anchorDef;
    anchorDef.type = b2_staticBody;
    anchorDef.position = centre;
    m_Anchor = world.CreateBody(&anchorDef);
    if (m_RestrainMode == RestrainPinned)
    {
        b2RevoluteJointDef def;
        def.Initialize(m_Anchor, m_Body, centre);
        m_RestraintJoint = world.CreateJoint(&def);
        return;
    }
    const b2Rot& q = m_Body->GetTransform().q;
    const b2Vec2 d(m_RestrainDirection.X, m_RestrainDirection.Y);
    b2Vec2 axis(b2Dot(q.GetXAxis(), d), -b2Dot(q.GetYAxis(), d));
    if (axis.Length() >= FLT_EPSILON)
        axis.Normalize();
    else
        axis.Set(1.0f, 0.0f);  // a zero axis would make the joint's solver divide by zero
    b2PrismaticJointDef def;
    def.Initialize(m_Anchor, m_Body, centre, axis);
    def.enableLimit = true;
    def.lowerTranslation = 0.0f;
    def.upperTranslation = 500.0f;
    m_RestraintJoint = world.CreateJoint(&def);
}

bool CPhysicsBody::TestPoint(const qv::misc::Vector<float>& point, float margin) const
{
    const qv::misc::Vector<float> centre = GetPosition();
    if (m_ShapeKind == ShapeCircle)
    {
        // Measured from the outline (the radius), so that a circle is reached
        // from as far as a box of the same width.
        const float dx = point.X - centre.X, dy = point.Y - centre.Y;
        const float reach = margin + m_Width / 2.0f;
        return reach * reach >= dx * dx + dy * dy;
    }
    std::vector<qv::misc::Vector<float>> corners;
    const float w = m_Width, h = m_Height;
    if (m_ShapeKind == ShapeBox)
        corners = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
    else if (m_ShapeKind == ShapeTriangle)
        corners = {{-w / 2, h / 3}, {0.0f, -2 * h / 3}, {w / 2, h / 3}};
    else
        return false;
    const qv::misc::FloatMatrix place = GetRotation() * qv::misc::MatrixTranslation(centre.X, centre.Y);
    for (qv::misc::Vector<float>& c : corners)
        c = place.Transform(c);
    // Inside the outline counts as within (the corners run one way round, so
    // the point is inside when it lies on the same side of every edge).
    bool allLeft = true, allRight = true;
    for (size_t i = 0; i < corners.size(); ++i)
    {
        const qv::misc::Vector<float>& a = corners[(i + corners.size() - 1) % corners.size()];
        const qv::misc::Vector<float>& b = corners[i];
        const float ex = b.X - a.X, ey = b.Y - a.Y;
        const float px = point.X - a.X, py = point.Y - a.Y;
        const float cross = ex * py - ey * px;
        allLeft = allLeft && cross >= 0.0f;
        allRight = allRight && cross <= 0.0f;
        const float lengthSq = ex * ex + ey * ey;
        float distance;
        const float t = lengthSq > 0.0f ? (px * ex + py * ey) / lengthSq : -1.0f;
        if (t >= 0.0f && t <= 1.0f)
            distance = std::fabs(cross) / std::sqrt(lengthSq);
        else
            distance = std::sqrt(std::min(px * px + py * py, (point.X - b.X) * (point.X - b.X) + (point.Y - b.Y) * (point.Y - b.Y)));
        if (distance <= margin)
            return true;
    }
    return allLeft || allRight;
}

void CPhysicsBody::CopyFrom(CLevelObject* owner, const CPhysicsBody& other)
{
    if (!m_Body || DeferIfLocked([this, owner, &other] {
            if (CPhysicsWorld::Instance().IsRegistered(&other))
                CopyFrom(owner, other);
        }))
        return;
    m_Trigger = other.m_Trigger;
    m_Owner = owner;
    m_RestrainMode = other.m_RestrainMode;
    m_RestrainDirection = other.m_RestrainDirection;
    m_StoredPosition = other.m_StoredPosition;
    SetShape(other.m_ShapeKind, other.m_Width, other.m_Height);
    m_Width = other.m_Width;
    m_Height = other.m_Height;
    SetMass(other.m_Mass);
    m_Kind = other.m_Kind;
    for (int i = 0; i < 32; ++i)
    {
        const uint32_t bit = 1u << i;
        if (other.HasFlag(bit))
            RaiseFlag(bit);
        else
            ClearFlag(bit);
    }
    if (other.m_Body)
    {
        m_Body->SetTransform(other.m_Body->GetWorldCenter() - (m_Body->GetWorldCenter() - m_Body->GetPosition()),
                             other.m_Body->GetAngle());
        if (m_Body->GetType() == b2_dynamicBody)
            m_Body->SetLinearVelocity(other.m_Body->GetLinearVelocity());
        if (m_Body->GetType() != b2_staticBody)
            m_Body->SetAngularVelocity(other.m_Body->GetAngularVelocity());
    }
    RebuildRestraint();
}

void CPhysicsBody::Sleep()
{
    if (!m_Body || m_Body->GetType() == b2_dynamicBody || CPhysicsWorld::Instance().IsLocked())
        return;
    const b2Vec2 v = m_Body->GetLinearVelocity();
    if (v.x == 0.0f && v.y == 0.0f && m_Body->GetAngularVelocity() == 0.0f)
        m_Body->SetAwake(false);
}

void CPhysicsBody::CountAsBrick()
{
    m_Brick = true;
    CPhysicsWorld::Instance().CountMoving(*this);
}

// ---------------------------------------------------------------------------
// CPhysicsWorld

CPhysicsWorld& CPhysicsWorld::Instance()
{
    static CPhysicsWorld world;
    return world;
}

CPhysicsWorld::CPhysicsWorld()
    : m_Filter(new CContactFilter()), m_Report(new CPhysicsReport(*m_Filter))
{
    // Each step frees and takes again its arrays (a megabyte and more at the
    // contact limit): the heap keeps them, rather than give their pages back
    // and fault them in again at the next step.
    qv::misc::KeepFreedHeap();
    MakeWorld(b2Vec2(0.0f, 0.0f));
}

void CPhysicsWorld::MakeWorld(const b2Vec2& gravity)
{
    m_World.reset(new b2World(gravity));
    m_World->SetAllowSleeping(true);
    m_World->SetWarmStarting(false);
    m_World->SetContinuousPhysics(false);
    m_World->SetContactFilter(m_Filter.get());
    m_World->SetContactListener(m_Report.get());
}

void CPhysicsWorld::Unlink(CPhysicsBody* wrapper)
{
    wrapper->m_Body = nullptr;
    wrapper->m_Anchor = nullptr;
    wrapper->m_RestraintJoint = nullptr;
    wrapper->m_RegisteredIn = nullptr;
    wrapper->m_JointCount = 0;
    wrapper->m_CountedBrick = false;
    wrapper->m_CountedMoving = false;
}

CPhysicsWorld::~CPhysicsWorld()
{
    // Wrappers still alive at exit keep no pointers into the freed world.
    m_Bodies.ForEach(&CPhysicsWorld::Unlink);
}

bool CPhysicsWorld::IsLocked() const { return m_World->IsLocked(); }

bool CPhysicsWorld::DeferIfLocked(const CPhysicsBody* wrapper, std::function<void()> op)
{
    if (!m_World->IsLocked())
        return false;
    m_Deferred.emplace_back(wrapper, std::move(op));
    return true;
}

void CPhysicsWorld::DestroyBodyWhenUnlocked(b2Body* body)
{
    // A body on its way out belongs to no wrapper: pairs found for it from
    // here on are refused.
    body->GetUserData().pointer = 0;
    if (m_World->IsLocked())
    {
        m_RemovalQueue.push_back(body);
        return;
    }
    if (body->GetFixtureList())
        BeforeProxiesLeave();
    m_World->DestroyBody(body);
}

void CPhysicsWorld::BeforeProxiesLeave()
{
    // Box2D's broad phase keeps the proxies created, moved or touched since it
    // last looked for new pairs, and every proxy destroyed searches all of
    // them. A frame that moves many bodies (a level's animated bricks, a
    // script placing them) and then removes many would search that buffer
    // once per removal. After a few removals the pairs are looked for at once
    // instead, as the next step would, which empties the buffer: each later
    // removal searches only what moved since the one before.
    // Never inside a step, whose contact lists the search would change.
    if (++m_ProxyRemovals > RemovalsBeforeFlush)
        FindNewPairs();
}

void CPhysicsWorld::FindNewPairs()
{
    if (!m_World->IsLocked())
        const_cast<b2ContactManager&>(m_World->GetContactManager()).FindNewContacts();
}

void CPhysicsWorld::ReadyStepMemory()
{
    const size_t contacts =
        std::max(static_cast<size_t>(m_World->GetContactCount()), static_cast<size_t>(limits::MaxContactsForBricks));
    const size_t bodies = static_cast<size_t>(m_World->GetBodyCount());
    qv::misc::WarmHeap(contacts * StepBytesPerContact + bodies * StepBytesPerBody);
}

void CPhysicsWorld::Step(float ms)
{
    if (!(std::isfinite(ms) && ms >= 0.0f))
    {
        LogPhysics("Physics step of %g ms is not usable; the world does not move", ms);
        ms = 0.0f;
    }
    m_InStep = true;
    m_World->Step(ms / 1000.0f, 4, 2);
    m_ProxyRemovals = 0;
    DrainQueues();
}

void CPhysicsWorld::DrainQueues()
{
    std::vector<b2Body*> removals;
    removals.swap(m_RemovalQueue);
    for (b2Body* body : removals)
        DestroyBodyWhenUnlocked(body);
    // Unlocked now: the ops run at once and queue nothing; a wrapper removed
    // by an op has its later ops blanked in place.
    for (size_t i = 0; i < m_Deferred.size(); ++i)
    {
        std::function<void()> op = std::move(m_Deferred[i].second);
        m_Deferred[i].first = nullptr;
        if (op)
            op();
    }
    m_Deferred.clear();
}

void CPhysicsWorld::ProcessEvents()
{
    m_InStep = false;
    m_Bodies.ForEach([](CPhysicsBody* wrapper) { wrapper->m_StoredPosition = wrapper->GetPosition(); });
}

void CPhysicsWorld::MakeWall(int index, float cx, float cy, float hx, float hy)
{
    if (m_Walls[index])
        m_World->DestroyBody(m_Walls[index]);
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position.Set(cx, cy);
    m_Walls[index] = m_World->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(hx, hy);
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.friction = WallFriction;
    fixture.restitution = Restitution;
    m_Walls[index]->CreateFixture(&fixture);
    m_Filter->SetWalls(m_Walls[3] ? m_Walls[3]->GetFixtureList() : nullptr,
                       m_Walls[1] ? m_Walls[1]->GetFixtureList() : nullptr,
                       m_Walls[0] ? m_Walls[0]->GetFixtureList() : nullptr,
                       m_Walls[2] ? m_Walls[2]->GetFixtureList() : nullptr);
}

void CPhysicsWorld::ResetWithWalls()
{
    Clear();
    if (IsLocked())
        return;
    // Metres: the inner faces lie at x = 0 and x = 1024 px, y = -11.11 px and
    // y = 779.11 px around the 1024 x 768 playfield.
    MakeWall(0, -9.0f, 34.56f, 9.0f, 69.12f);
    MakeWall(1, 46.08f, -10.0f, 92.16f, 9.0f);
    MakeWall(2, 101.16f, 34.56f, 9.0f, 69.12f);
    MakeWall(3, 46.08f, 79.12f, 92.16f, 9.0f);
}

void CPhysicsWorld::ResizeWalls(const qv::misc::Rect<float>& rect)
{
    const float w = rect.Width, h = rect.Height;
    if (!(std::isfinite(w) && std::isfinite(h) && w >= MinBodySize && h >= MinBodySize))
    {
        LogPhysics("Level width %g cannot hold walls; the walls stay", w);
        return;
    }
    if (DeferIfLocked(nullptr, [this, rect] { ResizeWalls(rect); }))
        return;
    MakeWall(2, physics::ToMetres(w) + 9.0f, physics::ToMetres(h) / 2.0f, 9.0f, physics::ToMetres(h));
    MakeWall(3, physics::ToMetres(w) / 2.0f, physics::ToMetres(h) + 0.1f, physics::ToMetres(w), 0.1f);
}

void CPhysicsWorld::Clear()
{
    if (IsLocked())
    {
        qv::diag::CLog::Instance().Write("physics", qv::diag::LogError, "The physics world cannot be cleared inside a step");
        return;
    }
    // A new world rather than one body after another: Box2D searches every
    // proxy moved since the last step for each body it destroys, so a level
    // of many bricks cleared before its first step took quadratic time. The
    // old world goes without reports of its contacts.
    const b2Vec2 gravity = m_World->GetGravity();
    m_World.reset();
    MakeWorld(gravity);
    for (b2Body*& wall : m_Walls)
        wall = nullptr;
    m_Filter->SetWalls(nullptr, nullptr, nullptr, nullptr);
    m_Report->ForgetPaddle();
    m_Bodies.ForEach(&CPhysicsWorld::Unlink);
    m_Bodies.Clear();
    m_BrickBodies = 0;
    m_MovingBricks = 0;
    m_MadeStatic.EndLevel();
    m_NotBuilt.EndLevel();
    m_NotJoined.EndLevel();
    m_Filter->EndLevel();
    m_Joints.clear();
    m_RemovalQueue.clear();
    m_Deferred.clear();
    m_ProxyRemovals = 0;
}

b2Body* CPhysicsWorld::CreateBody(CPhysicsBody& wrapper)
{
    if (wrapper.m_RegisteredIn != this)
    {
        m_Bodies.Insert(&wrapper, qv::misc::HashAddress(&wrapper));
        wrapper.m_RegisteredIn = this;
    }
    const bool kinematic = wrapper.HasFlag(BodyFlagKinematic);
    const float damping = wrapper.HasFlag(BodyFlagNoDamping) ? 0.0f : DampingOn;
    b2BodyDef def;
    def.type = kinematic ? b2_kinematicBody : b2_dynamicBody;
    def.linearDamping = damping;
    def.angularDamping = damping;
    def.allowSleep = true;
    def.awake = true;
    def.enabled = !wrapper.m_WaitsForPlace;
    def.bullet = false;
    def.fixedRotation = false;
    def.userData.pointer = reinterpret_cast<uintptr_t>(&wrapper);
    wrapper.m_Body = m_World->CreateBody(&def);
    // A 2 x 2 pixel placeholder until the owner gives the body its shape.
    b2PolygonShape placeholder;
    placeholder.SetAsBox(MetresPerPixel, MetresPerPixel);
    wrapper.ReplaceFixture(placeholder);
    CountMoving(wrapper);
    return wrapper.m_Body;
}

void CPhysicsWorld::RemoveBody(CPhysicsBody& wrapper)
{
    for (auto& op : m_Deferred)
        if (op.first == &wrapper)
            op = std::make_pair(nullptr, std::function<void()>());
    if (wrapper.m_RegisteredIn != this)
        return;
    m_Report->ForgetOwner(wrapper.GetOwner());
    // Only a wrapper with joints looks for them: the bricks of a level that
    // die together mostly have none.
    for (auto it = m_Joints.begin(); wrapper.m_JointCount > 0 && it != m_Joints.end();)
    {
        if (it->A == &wrapper || it->B == &wrapper)
        {
            // While locked the joint goes with the body at the end of the step.
            if (!IsLocked())
                m_World->DestroyJoint(it->Joint);
            --it->A->m_JointCount;
            --it->B->m_JointCount;
            it = m_Joints.erase(it);
        }
        else
            ++it;
    }
    m_Bodies.Remove(&wrapper, qv::misc::HashAddress(&wrapper));
    wrapper.m_RegisteredIn = nullptr;
    // A registered wrapper's body is in the world: every way a body leaves the
    // world (Clear, the world's end) empties the wrappers' links first. No
    // walk over the world's bodies here: a level's bricks that die together
    // would each walk all of them.
    if (wrapper.m_Body)
        DestroyBodyWhenUnlocked(wrapper.m_Body);
    wrapper.m_Body = nullptr;
    CountMoving(wrapper);
}

void CPhysicsWorld::CountMoving(CPhysicsBody& wrapper)
{
    auto count = [](bool now, bool& counted, size_t& total) {
        if (now == counted)
            return;
        counted = now;
        if (now)
            ++total;
        else
            --total;
    };
    const bool brick = wrapper.m_Brick && wrapper.m_RegisteredIn == this && wrapper.m_Body;
    count(brick, wrapper.m_CountedBrick, m_BrickBodies);
    count(brick && wrapper.m_Body->GetType() == b2_dynamicBody, wrapper.m_CountedMoving, m_MovingBricks);
}

bool CPhysicsWorld::AdmitBrickPlace(const CPhysicsBody& wrapper, const std::string& name)
{
    const size_t others = m_BrickBodies - (wrapper.m_CountedBrick ? 1 : 0);
    if (others >= limits::MaxBricks)
    {
        m_NotBuilt.Note("The level holds " + std::to_string(limits::MaxBricks) + " bricks, the most it may: brick \"" +
                        name + "\" is not built, nor any brick after it while it holds that many");
        return false;
    }
    const b2Fixture* fixture = wrapper.m_Body ? wrapper.m_Body->GetFixtureList() : nullptr;
    if (!fixture)
        return true;
    // From the shape where the body stands: a body not placed yet has no
    // bounds in the broad phase.
    b2AABB box;
    fixture->GetShape()->ComputeAABB(&box, wrapper.m_Body->GetTransform(), 0);
    // Counts the bricks' fixtures the broad phase finds over the box, up to
    // the limit: the search stops there, so it costs as much for a pile as
    // for a brick among its neighbours.
    struct Count : b2QueryCallback
    {
        const b2Body* Own = nullptr;
        size_t Found = 0;
        bool ReportFixture(b2Fixture* other) override
        {
            const CPhysicsBody* owner = WrapperOf(other);
            if (other->GetBody() != Own && owner && owner->m_Brick)
                ++Found;
            return Found < limits::MaxBricksAtOnePlace;
        }
    } count;
    count.Own = wrapper.m_Body;
    m_World->QueryAABB(&count, box);
    if (count.Found < limits::MaxBricksAtOnePlace)
        return true;
    m_NotBuilt.Note("Brick \"" + name + "\" would lie over " + std::to_string(limits::MaxBricksAtOnePlace) +
                    " bricks, the most one may: it is not built, nor any brick after it at such a place");
    return false;
}

bool CPhysicsWorld::AdmitMovingBrick(const std::string& name)
{
    if (m_MovingBricks <= limits::MaxMovingBricks)
        return true;
    m_MadeStatic.Note("The level holds " + std::to_string(limits::MaxMovingBricks) +
                      " bricks that move, the most it may: brick \"" + name +
                      "\" and every brick made to move after it while that many move are made static");
    return false;
}

void CPhysicsWorld::ConnectBodies(CPhysicsBody& a, CPhysicsBody& b, const qv::misc::Vector<float>& anchor)
{
    if (!a.m_Body || !b.m_Body || &a == &b || !IsFinite(anchor.X, anchor.Y))
        return;
    // The deferred join is dropped with `a`; `b` is checked when it runs.
    if (DeferIfLocked(&a, [this, &a, &b, anchor] {
            if (IsRegistered(&b))
                ConnectBodies(a, b, anchor);
        }))
        return;
    if (!AdmitJoint(""))
        return;
    b2RevoluteJointDef def;
    def.Initialize(a.m_Body, b.m_Body, ToMetres(anchor));
    def.collideConnected = true;
    m_Joints.push_back(JointRecord{&a, &b, m_World->CreateJoint(&def)});
    ++a.m_JointCount;
    ++b.m_JointCount;
}

bool CPhysicsWorld::AdmitJoint(const std::string& name)
{
    if (m_Joints.size() < limits::MaxJoints)
        return true;
    m_NotJoined.Note("The level holds " + std::to_string(limits::MaxJoints) + " joints, the most it may: " +
                     (name.empty() ? std::string("two bricks are") : "brick \"" + name + "\" is") +
                     " not joined, nor any after it while it holds that many");
    return false;
}

size_t CPhysicsWorld::GetJointCount(const CPhysicsBody& a, const CPhysicsBody& b) const
{
    return std::count_if(m_Joints.begin(), m_Joints.end(), [&](const JointRecord& r) {
        return (r.A == &a && r.B == &b) || (r.A == &b && r.B == &a);
    });
}

bool CPhysicsWorld::HasBody(const b2Body* body) const
{
    for (const b2Body* b = m_World->GetBodyList(); b; b = b->GetNext())
        if (b == body)
            return true;
    return false;
}

void CPhysicsWorld::DrawDebug()
{
    qv::core::CApplication* app = qv::core::CApplication::GetCurrent();
    if (app && IsDebugRenderEnabled())
        DrawDebug(app->GetRenderer());
}

void CPhysicsWorld::DrawDebug(qv::graphics::CRenderer& renderer)
{
    CDebugRenderer draw(DebugLinesTo(renderer));
    m_World->SetDebugDraw(&draw);
    m_World->DebugDraw();
    m_World->SetDebugDraw(nullptr);
}

} // namespace physics
} // namespace kd
