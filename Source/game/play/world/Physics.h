#pragma once
// The physics glue: one Box2D world for the whole level, in metres, and the
// body wrapper level objects own, in level pixels (1 pixel = 0.09 metres).
//
// Box2D asserts (and Debian's build aborts) when a body, fixture or joint is
// created, destroyed, retyped, moved or disabled while the world is locked,
// that is inside a step and its contact callbacks. Every wrapper operation of
// that sort checks the lock first and, when locked, is queued and run once
// right after the step; bodies removed while locked are queued likewise.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/play/world/LevelLimits.h"
#include "qv/misc/HashTable.h"
#include "qv/misc/Matrix.h"
#include "qv/misc/Rect.h"
#include "qv/misc/Vector.h"

class b2Body;
class b2Fixture;
class b2Joint;
class b2Shape;
class b2World;
struct b2Vec2;

namespace qv {
namespace graphics {
class CRenderer;
}
} // namespace qv

namespace kd {

class CLevelObject;
class CContactFilter;

namespace physics {

class CPhysicsReport;
class CDebugRendererHost;

/// Metres per level pixel.
const float MetresPerPixel = 0.09f;
/// Level pixels to world metres and back: the only place the scale is applied.
inline float ToMetres(float pixels) { return pixels * MetresPerPixel; }
inline float ToPixels(float metres) { return metres / MetresPerPixel; }

/// Wrapper flags.
enum BodyFlag
{
    BodyFlagNoDamping = 1,
    BodyFlagKinematic = 2,
    BodyFlagSensor = 4,
    BodyFlagTrigger = 8,   ///< sensor, and contacts are reported when they begin
    BodyFlagRefiltered = 16
};

/// Object kinds the contact filter and report compare.
enum BodyKind
{
    KindNone = 0,
    KindBrick = 3,
    KindBall = 4,
    KindPaddle = 5,
    KindBonus = 6,
    KindBrickIgnoringBricks = 7,
    KindDeadBrick = 8,
    KindNothing = 9,
    KindGem = 10,
    KindCannonBullet = 11,
    KindDroid = 12,
    KindBlackHole = 13,
    KindLaserBullet = 14,
    KindPlasmaBullet = 15,
    KindRocket = 16,
    KindBallTransformer = 17,
    KindBallGenerator = 18,
    KindBallDirectionChanger = 19,
    KindEntrancePortal = 20
};

enum ShapeKind
{
    ShapeNone = 0,
    ShapeBox = 1,
    ShapeTriangle = 2,
    ShapeCircle = 3
};

enum RestrainMode
{
    RestrainFree = 0,
    RestrainPinned = 1,       ///< stays in place, turns freely
    RestrainNoRotation = 2,   ///< moves, never turns
    RestrainSlide = 3         ///< slides forward along the restraint direction only
};

/// Smallest size (pixels) and mass a body is given; data below them is raised
/// with a log line. A mass of 0 is kept, and a moving body without mass moves
/// as one of mass 1; a negative mass or one that is no number takes MinBodyMass.
const float MinBodySize = 1.0f;
const float MinBodyMass = 0.01f;
const float MaxBodyMass = 7.0f;

class CPhysicsWorld;

class CPhysicsBody
{
public:
    /// Creates the body in the world (after the running step when the world
    /// is locked). With `waitsForPlace` the body takes part in nothing until
    /// its first SetPosition: an object built in many steps (a brick from its
    /// description) then enters Box2D's broad phase once, where it is placed,
    /// instead of at each step of its building, every one of which the next
    /// step would search for pairs again.
    explicit CPhysicsBody(CLevelObject* owner, bool waitsForPlace = false);
    /// Leaves the world; inside a step the Box2D body lives on until the step ends.
    ~CPhysicsBody();
    CPhysicsBody(const CPhysicsBody&) = delete;
    CPhysicsBody& operator=(const CPhysicsBody&) = delete;

    /// 1 box (width, height), 2 triangle (side), 3 circle (diameter), pixels; keeps the mass.
    void SetShape(int kind, float a, float b = 0.0f);
    void SetBoxShape(float width, float height);
    void SetTriangleShape(float side);
    void SetCircleShape(float diameter);
    /// Resizes the current shape keeping the mass; changes below 0.1 pixel are ignored.
    void SetSize(float width, float height);
    /// min(mass, 7); changes below 0.001 are ignored.
    void SetMass(float mass);
    void SetKind(int kind) { m_Kind = kind; }
    void RaiseFlag(uint32_t bit);
    void ClearFlag(uint32_t bit);
    bool HasFlag(uint32_t bit) const { return (m_Flags & bit) != 0; }

    /// Moves the centre to (x, y) pixels; balls and bricks stop, bonuses and gems keep their velocity.
    void SetPosition(float x, float y, bool keep = false);
    /// Centre of mass in pixels; after LeaveWorld the place it left from,
    /// otherwise (0, 0) without a body.
    qv::misc::Vector<float> GetPosition() const;
    qv::misc::Vector<float> GetStoredPosition() const { return m_StoredPosition; }
    /// Pixels per second.
    void SetVelocity(float vx, float vy);
    qv::misc::Vector<float> GetVelocity() const;
    void SetAngularVelocity(float radiansPerSecond);
    float GetAngularVelocity() const;
    /// At the centre of mass, pixel units; dynamic bodies without flag 2 only.
    void ApplyImpulse(const qv::misc::Vector<float>& impulse);
    void ApplyForce(const qv::misc::Vector<float>& force);

    /// (cos, sin, 0; -sin, cos, 0; 0, 0, 1) of the body angle (the angle it
    /// left the world at, after LeaveWorld).
    qv::misc::FloatMatrix GetRotation() const;
    void SetRotation(const qv::misc::FloatMatrix& rotation);
    /// Scale of the body's art: drawn for a 50 x 26 brick.
    qv::misc::Vector<float> GetScale() const;
    /// From the centre back to the drawing box's top-left corner.
    qv::misc::Vector<float> GetDrawOffset() const;
    /// Drawing box corner to the body's place: offset, rotation, position.
    qv::misc::FloatMatrix GetTransform() const;

    void SetRestrainMode(int mode);
    int GetRestrainMode() const { return m_RestrainMode; }
    /// Normalised; (1, 0) when too short to have a direction.
    void SetRestrainDirection(const qv::misc::Vector<float>& direction);
    qv::misc::Vector<float> GetRestrainDirection() const { return m_RestrainDirection; }

    /// Whether `point` (pixels) lies within `margin` of the shape's outline.
    bool TestPoint(const qv::misc::Vector<float>& point, float margin) const;
    /// Leaves the world for good while the wrapper lives on: its restraint,
    /// joints, contacts and body go (the body after the running step when the
    /// world is locked), and every later call finds no body and does nothing;
    /// the place and angle it had are still answered.
    void LeaveWorld();
    /// Takes the body out of the world's steps and contacts (parked), or
    /// brings it back: an object kept outside a level (a ball or a bonus a
    /// script made, or holds after the level let it go) costs the world
    /// nothing. Placing a parked body leaves it parked.
    void SetParked(bool parked);
    /// Becomes a copy of `other` (a cloned ball), owned by `owner`.
    void CopyFrom(CLevelObject* owner, const CPhysicsBody& other);
    /// A body that is not dynamic and does not move sleeps: Box2D leaves it
    /// out of its steps until something touches, moves or wakes it, as it does
    /// by itself once a body has kept still for half a second. (Every awake
    /// body costs each step; a level of many still bricks would pay that for
    /// its first half second.) Nothing inside a step.
    void Sleep();
    /// From now on the body counts among the world's moving bricks whenever
    /// it is dynamic (see CPhysicsWorld::AdmitMovingBrick).
    void CountAsBrick();

    int GetShapeKind() const { return m_ShapeKind; }
    float GetWidth() const { return m_Width; }
    float GetHeight() const { return m_Height; }
    float GetMass() const { return m_Mass; }
    int GetKind() const { return m_Kind; }
    uint32_t GetFlags() const { return m_Flags; }
    bool IsTrigger() const { return m_Trigger; }
    CLevelObject* GetOwner() const { return m_Owner; }
    b2Body* GetBody() const { return m_Body; }

private:
    friend class CPhysicsWorld;

    bool DeferIfLocked(std::function<void()> op);
    void ReplaceFixture(const b2Shape& shape);
    void ApplyDensity();
    /// Gives a moving body without mass a mass of 1 after Box2D worked its
    /// mass out again (see Physics.cpp).
    void KeepMassOfBodyWithoutMass();
    void RebuildRestraint();
    void DestroyRestraint();
    void ApplyFlag(uint32_t bit, bool raised);

    int m_ShapeKind = ShapeNone;
    b2Body* m_Body = nullptr;
    bool m_Trigger = false;
    float m_Width = 0.0f;
    float m_Height = 0.0f;
    float m_Mass = 1.0f;
    uint32_t m_Flags = 0;
    int m_Kind = KindNone;
    b2Joint* m_RestraintJoint = nullptr;
    b2Body* m_Anchor = nullptr;
    int m_RestrainMode = RestrainFree;
    qv::misc::Vector<float> m_RestrainDirection{1.0f, 0.0f};
    qv::misc::Vector<float> m_StoredPosition{0.0f, 0.0f};
    bool m_Parked = false;
    // Where the body was when it left the world, answered from then on.
    bool m_LeftWorld = false;
    qv::misc::Vector<float> m_LeftPosition{0.0f, 0.0f};
    float m_LeftAngle = 0.0f;
    CLevelObject* m_Owner;
    // The world this wrapper is registered in (null when none), and how many
    // of that world's joint records name it.
    CPhysicsWorld* m_RegisteredIn = nullptr;
    mutable int m_JointCount = 0;
    // A brick's body, and whether the world counts it as a brick and as a
    // moving brick now.
    bool m_Brick = false;
    bool m_WaitsForPlace = false;
    bool m_CountedBrick = false;
    bool m_CountedMoving = false;
};

class CPhysicsWorld
{
public:
    /// The process-wide world, made on first use.
    static CPhysicsWorld& Instance();

    CPhysicsWorld();
    ~CPhysicsWorld();
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    /// One step of `ms` milliseconds; then the bodies removed and the changes
    /// requested during it are applied, each once, in the order they came.
    void Step(float ms);
    /// Ends the step's in-step period and stores every body's position.
    void ProcessEvents();
    bool IsInStep() const { return m_InStep; }
    /// True while Box2D is stepping (inside contact callbacks).
    bool IsLocked() const;

    /// Clear, then the four walls around a 1024 x 768 level.
    void ResetWithWalls();
    /// Fits the right and bottom walls to a level of rect's width and height.
    void ResizeWalls(const qv::misc::Rect<float>& rect);
    /// Destroys every joint and body; every wrapper is left without a body.
    void Clear();

    b2Body* CreateBody(CPhysicsBody& wrapper);
    void RemoveBody(CPhysicsBody& wrapper);
    /// A revolute joint at `anchor` (pixels); the two bodies keep colliding.
    void ConnectBodies(CPhysicsBody& a, CPhysicsBody& b, const qv::misc::Vector<float>& anchor);
    bool HasBody(const b2Body* body) const;
    /// Whether `wrapper` is a live wrapper of this world.
    /// Whether `wrapper` is registered here; the address may be a destroyed
    /// wrapper's, and is not read.
    bool IsRegistered(const CPhysicsBody* wrapper) const
    {
        return m_Bodies.Find(qv::misc::HashAddress(wrapper), [wrapper](const CPhysicsBody* b) { return b == wrapper; }) != nullptr;
    }
    /// Number of joints recorded between a and b.
    size_t GetJointCount(const CPhysicsBody& a, const CPhysicsBody& b) const;

    /// Draws the world's debug data when "debug_render" is on.
    void DrawDebug();
    /// Draws the world's debug data through `renderer`.
    void DrawDebug(qv::graphics::CRenderer& renderer);

    b2World& GetWorld() { return *m_World; }
    CContactFilter& GetFilter() { return *m_Filter; }
    CPhysicsReport& GetReport() { return *m_Report; }
    /// Wall bodies, in the order left, top, right, bottom (null before walls are made).
    b2Body* GetWall(int index) const { return m_Walls[index]; }

    /// Box2D's broad phase looks now for the pairs of the bodies made or moved
    /// since it last looked, as the next step would do first; nothing inside
    /// a step.
    void FindNewPairs();
    /// Makes the heap hold, with their pages in place, the arrays a step
    /// takes from it at the level's limits. Box2D's step takes its island's
    /// and contact solver's arrays from the heap once they pass the world's
    /// own stack of 100 KB (about 256 bytes a contact and 40 a body: a megabyte
    /// and a half at the contact limit), and a page the heap takes fresh is
    /// faulted in at its first touch (in a virtual machine, 5 to 15 ms more
    /// for the first step at the contact limit). Done as a level's start
    /// ends, the first step finds them there, and so does every later one
    /// (the heap keeps what they free, see qv::misc::KeepFreedHeap).
    void ReadyStepMemory();

    /// Bodies counted as bricks (CountAsBrick), and those of them dynamic now.
    size_t GetBricks() const { return m_BrickBodies; }
    size_t GetMovingBricks() const { return m_MovingBricks; }
    /// Whether a brick that is dynamic now (and so counted) may stay so:
    /// false past the level's limit of moving bricks, the first time in a
    /// level with a log line naming `name`; the caller then makes it static.
    bool AdmitMovingBrick(const std::string& name);
    /// Bricks refused by AdmitMovingBrick since the world was last cleared.
    size_t GetBricksMadeStatic() const { return m_MadeStatic.GetCount(); }
    /// Whether a brick may be built where `wrapper`'s body lies: false when
    /// the world counts limits::MaxBricks bricks already, or when the
    /// bounding boxes of limits::MaxBricksAtOnePlace of them overlap its own;
    /// the first time in a level with a log line naming `name`. The caller
    /// then does not build it.
    bool AdmitBrickPlace(const CPhysicsBody& wrapper, const std::string& name);
    /// Bricks refused by AdmitBrickPlace since the world was last cleared.
    size_t GetBricksNotBuilt() const { return m_NotBuilt.GetCount(); }
    /// Whether one more joint may be made: false when the world holds
    /// limits::MaxJoints, the first time in a level with a log line naming
    /// `name` (a brick joined). ConnectBodies asks it too.
    bool AdmitJoint(const std::string& name);
    /// Joints refused by AdmitJoint since the world was last cleared.
    size_t GetJointsNotMade() const { return m_NotJoined.GetCount(); }

    /// Queues `op` for the end of the running step when locked; false (and
    /// nothing queued) when unlocked. Ops of a wrapper that goes are dropped.
    bool DeferIfLocked(const CPhysicsBody* wrapper, std::function<void()> op);
    /// Destroys a body now, or at the end of the step while locked.
    void DestroyBodyWhenUnlocked(b2Body* body);

private:
    struct JointRecord
    {
        const CPhysicsBody* A;
        const CPhysicsBody* B;
        b2Joint* Joint;
    };

    friend class CPhysicsBody;

    /// Leaves the wrapper without a body, restraint, joints or counts, as a
    /// world that goes or is cleared leaves every wrapper.
    static void Unlink(CPhysicsBody* wrapper);
    /// A new, empty Box2D world with the settings, filter and report of this one.
    void MakeWorld(const b2Vec2& gravity);
    /// Called before proxies leave the broad phase outside a step (a body or
    /// fixture destroyed): keeps many removals from each searching the
    /// buffer of bodies moved since the step.
    void BeforeProxiesLeave();
    void MakeWall(int index, float cx, float cy, float hx, float hy);
    void DrainQueues();
    /// Counts the wrapper among the bricks and the moving bricks, or stops
    /// counting it, as it stands now.
    void CountMoving(CPhysicsBody& wrapper);

    std::unique_ptr<b2World> m_World;
    // The registered wrappers by address. A level's bricks may all come and
    // go in one frame: entering, leaving and looking up take constant time.
    qv::misc::CProbeTable<CPhysicsBody> m_Bodies{1024};
    std::vector<JointRecord> m_Joints;
    b2Body* m_Walls[4] = {nullptr, nullptr, nullptr, nullptr};
    std::unique_ptr<CContactFilter> m_Filter;
    std::unique_ptr<CPhysicsReport> m_Report;
    bool m_InStep = false;
    // Proxies that left the broad phase since the last step.
    int m_ProxyRemovals = 0;
    size_t m_BrickBodies = 0;
    size_t m_MovingBricks = 0;
    limits::CLimitNotice m_MadeStatic{"bricks of the level were made static: it holds too many bricks that move"};
    limits::CLimitNotice m_NotBuilt{"bricks of the level were not built: it had no room for them"};
    limits::CLimitNotice m_NotJoined{"joints of the level were not made: it held as many as it may"};
    std::vector<b2Body*> m_RemovalQueue;
    std::vector<std::pair<const CPhysicsBody*, std::function<void()>>> m_Deferred;
};

} // namespace physics
} // namespace kd
