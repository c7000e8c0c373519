#pragma once
// The brick of the playfield: a rigid body that balls, bullets, explosions
// and scripts hit, push and destroy. A brick is built from its level
// description and the brick template that description names; it copies the
// template, so later edits of the template do not reach running bricks.
// Position, size, rotation and shape live in the physics body only.
#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>

#include "game/scene/Animation.h"
#include "game/play/bricks/BrickId.h"
#include "game/play/bricks/BrickStrategies.h"
#include "game/campaign/BrickTemplate.h"
#include "game/play/world/LevelObject.h"
#include "qv/graphics/Color.h"
#include "qv/graphics/Image.h"
#include "qv/misc/Matrix.h"

namespace kd {

class CBall;

namespace le {
struct Animation;
struct Brick;
} // namespace le

/// A brick's entry in the existence registry (see SafeBrick.h): its serial,
/// and whether the registry still holds it (held, and entered since the
/// registry's last reset).
struct ExistingBrickTicket
{
    uint64_t Serial = 0;
    uint64_t Epoch = 0;
    bool Held = false;
};

class CBrick : public CLevelObject, public CAnimatedObject
{
public:
    /// Brick flags. Only 16 and 32 act inside the brick; scripts read any with ReadFlag.
    enum
    {
        FlagNotNeedToWin = 1,
        FlagHaveHardSide = 2,
        FlagImmortal = 4,
        FlagNotPhysicalObject = 8,
        FlagIgnoreOtherBricks = 16,
        FlagIgnoreBalls = 32
    };
    /// Physical states: 0 to 3 are the body's restraint modes; 4 holds the body static.
    enum
    {
        PhysicalDynamic = 0,
        PhysicalNoMovement = 1,
        PhysicalNoRotation = 2,
        PhysicalRestrainMovement = 3,
        PhysicalStatic = 4
    };
    /// The body's shape kinds as scripts see them.
    enum
    {
        ShapeRectangle = 1,
        ShapeTriangle = 2,
        ShapeCircle = 3
    };

    /// The body takes part in no collision until the brick is first placed.
    CBrick();
    ~CBrick() override;

    static TypeId GetStaticTypeId();
    TypeId GetTypeId() const override { return GetStaticTypeId(); }
    size_t GetKeptBytes() const override;

    /// Builds the brick from its description and the description's template.
    /// A description without a template is refused (logged, false) and the
    /// brick is left as constructed. So is one that the level has no room
    /// for: it holds limits::MaxBricks, or as many as it allows lie at the
    /// brick's place (false; logged once a level).
    /// A brick that would move is made static past the level's limit, as
    /// SetPhysicalState does.
    bool Init(const le::Brick& description);

    // Hit points and hits -------------------------------------------------
    void SetHp(int32_t hp);
    int32_t GetHp() const { return m_Hp; }
    int32_t GetMaxHp() const { return m_Template.GetMaxHp(); }
    /// One hit by a ball or bullet at `point` (level pixels).
    void OnHit(const qv::misc::Vector<float>& point);
    bool IsHardSideHit(const qv::misc::Vector<float>& point) const;
    std::string GetHitSound() const;
    const std::string& GetInvulnerableSound() const { return m_Template.GetInvulnerableSound(); }

    // Flags, physical state, properties ------------------------------------
    void RaiseFlag(uint32_t bits);
    void ClearFlag(uint32_t bits);
    bool ReadFlag(uint32_t bits) const { return (m_Flags & bits) != 0; }
    uint32_t GetFlags() const { return m_Flags; }
    bool IsIgnoringBalls() const { return m_IgnoreBalls; }
    /// A state other than static may leave the brick static when the level
    /// holds as many bricks that move as it may (limits::MaxMovingBricks).
    void SetPhysicalState(int32_t state);
    int32_t GetPhysicalState() const;
    void SetScore(int32_t score) { m_Score = score; }
    int32_t GetScore() const { return m_Score; }
    void SetColor(const qv::graphics::Color& color) { m_Color = color; }
    const qv::graphics::Color& GetColor() const { return m_Color; }
    void SetMass(float mass) { m_Body.SetMass(mass); }
    float GetMass() const { return m_Body.GetMass(); }
    float GetLightCoefficient() const { return m_LightK; }
    const std::string& GetId() const { return m_Id.Text(); }
    /// The identifier as the brick's handles share it.
    const CBrickId& GetSharedId() const { return m_Id; }
    /// The body's shape kind (ShapeRectangle, ShapeTriangle, ShapeCircle).
    int GetShape() const { return m_Body.GetShapeKind(); }
    void SetDestructionEffect(const EffectPtr& effect);
    CEffect* GetDestructionEffect() const { return m_DestructionEffect.get(); }
    const std::map<std::string, float>& GetBonusChances() const { return m_BonusChances; }
    const CBrickTemplate& GetTemplate() const { return m_Template; }
    /// The three hook names: brick collision, ball collision, destroy.
    const std::string& GetHookName(int index) const { return m_Hooks[index]; }
    void SetHookName(int index, const std::string& name);

    CBrickHpStrategy* GetHpStrategy() const { return m_HpStrategy.get(); }
    CBrickFeedbackStrategy* GetFeedbackStrategy() const { return m_Feedback.get(); }
    bool HasDeadTimeFeedback() const { return m_DeadTimeFeedback; }
    const qv::graphics::CImage& GetHpImage() const { return m_HpImage; }

    // Life cycle ------------------------------------------------------------
    bool IsReadyToRemove() const;
    /// The consequences of a death; the level calls it once, right before removal.
    void OnDestroyed();
    /// The brick leaves play, whoever still holds it: its body (with its
    /// joints and contacts) leaves the physics world, so nothing meets it any
    /// more, and its effects are let go, so what plays out in the level (the
    /// live particles of a particle system) goes to the level now. While
    /// anything holds it, it still exists for handles and scripts, which act
    /// on it; it stops existing when it is destroyed or the level is reset.
    void LeaveLevel();
    bool HasLeftLevel() const { return m_LeftLevel; }
    /// The brick is as good as destroyed before its memory goes (nothing but
    /// the level's queue of bricks to release holds it): handles find it gone.
    void StopExisting();
    const ExistingBrickTicket& GetExistingTicket() const { return m_Existing; }
    /// The brick's place in its level's brick union, noted by the level so
    /// that the brick leaves it without a search; no union: none.
    struct UnionPlace
    {
        std::list<boost::intrusive_ptr<CBrick>>* Union = nullptr;
        std::list<boost::intrusive_ptr<CBrick>>::iterator At;
    };
    UnionPlace& GetUnionPlace() { return m_UnionPlace; }
    /// A dead brick stops colliding, whatever killed it.
    void MakeNonSolid() { m_Body.SetKind(physics::KindDeadBrick); }
    void RefreshHpImage();
    /// Per frame, for live and dying bricks: the animation, then the effect owner's update.
    virtual void Tick();
    void DoUpdate() override;

    /// The bonus a roll of `r` (0 to 99.99) chooses: the chances are walked in
    /// order, each taken from r, and the first that brings r to 0 or below is
    /// chosen; the last entry takes whatever the others leave. Empty for no chances.
    static std::string ChooseBonus(const std::map<std::string, float>& chances, float r);

    // Collision hooks of the contact report ---------------------------------
    /// Starts the ball-collision hook; also for a dead brick.
    virtual void OnBallCollision(CBall* ball);
    /// A live brick restrained to slide dies on touching another brick; then
    /// the brick-collision hook starts.
    virtual void OnBrickCollision(CBrick* other);
    /// A brick restrained to slide dies on touching a wall.
    virtual void OnSideCollision();
    /// Joins this brick and `other` with a joint (and a drawn link unless fixed).
    void Connect(CBrick* other, bool fixed);

    // Position, size, rotation, forces, queries ------------------------------
    qv::misc::Vector<float> GetPosition() const override { return m_Body.GetPosition(); }
    void SetPos(float x, float y) { m_Body.SetPosition(x, y); }
    void SetSize(const qv::misc::Vector<float>& size) { m_Body.SetSize(size.X, size.Y); }
    void SetSize(float width, float height) { m_Body.SetSize(width, height); }
    qv::misc::Vector<float> GetSize() const { return qv::misc::Vector<float>(m_Body.GetWidth(), m_Body.GetHeight()); }
    void SetRotation(const qv::misc::FloatMatrix& rotation) { m_Body.SetRotation(rotation); }
    void SetRotationAngle(float radians);
    float GetAngle() const;
    void SetRestrainDirection(float x, float y) { m_Body.SetRestrainDirection(qv::misc::Vector<float>(x, y)); }
    qv::misc::Vector<float> GetRestrainDirection() const { return m_Body.GetRestrainDirection(); }
    void ApplyImpulse(const qv::misc::Vector<float>& impulse) { m_Body.ApplyImpulse(impulse); }
    /// Every impulse acts at the centre of mass: the point adds no turn.
    void ApplyImpulseAtPoint(const qv::misc::Vector<float>& impulse, const qv::misc::Vector<float>& /*point*/)
    {
        m_Body.ApplyImpulse(impulse);
    }
    void ApplyForce(const qv::misc::Vector<float>& force) { m_Body.ApplyForce(force); }
    bool IsInRadius(const qv::misc::Vector<float>& point, float radius) const { return m_Body.TestPoint(point, radius); }
    /// Whether the segment a-b meets the brick's shape (rotation included);
    /// `hit` receives the first point of the shape along the segment from a.
    bool IntersectsSegment(const qv::misc::Vector<float>& a, const qv::misc::Vector<float>& b,
                           qv::misc::Vector<float>& hit) const;

    // Drawing and animation -----------------------------------------------------
    void Draw(qv::graphics::CRenderer* renderer) override;
    void DrawShadow(qv::graphics::CRenderer* renderer) override;
    /// The body's drawing scale times its drawing transform.
    qv::misc::FloatMatrix GetDrawMatrix() const;
    bool ApplyState(const CAnimatedObjectState* state, const CAnimatedObjectState* next, float fraction) override;

    physics::CPhysicsBody& GetBody() { return m_Body; }
    const physics::CPhysicsBody& GetBody() const { return m_Body; }

    /// Whether `brick` is constructed and not yet destroyed.
    static bool IsExists(const CBrick* brick);
    /// Forgets every live brick (the level's Clear).
    static void ClearLiveBricks();

protected:
    CBrickId m_Id;
    physics::CPhysicsBody m_Body;

private:
    void SetFlagBits(uint32_t bits, bool raised);
    void MakeStatic();
    /// Makes the brick static when it moves and the world counts more moving
    /// bricks than the level may hold.
    void BoundMovingBricks();
    /// The particle effect that shows the brick holds a bonus (not attached
    /// past the level's bound on bonus markers).
    void AddBonusMarker();
    /// Counts what the brick's texts and bonus chances take on the heap (GetKeptBytes).
    void CountTextBytes();
    void DropBonus();
    void StartDestroyHook();
    /// The drawing matrix (`draw`, GetDrawMatrix's), the feedback's transform
    /// and the brick's colour.
    void ApplyDrawState(qv::graphics::CRenderer* renderer, const qv::misc::FloatMatrix& draw, bool shadow);

    int32_t m_Hp = 0;
    int32_t m_Score = 0;
    uint32_t m_Flags = 0;
    qv::graphics::Color m_Color;
    float m_LightK = 1.0f;
    std::string m_Hooks[3];
    std::map<std::string, float> m_BonusChances;
    /// What the identifier, the template's texts, the hook names and the
    /// bonus chances take on the heap, counted as they are set.
    size_t m_TextBytes = 0;
    qv::graphics::CImage m_HpImage;
    EffectPtr m_DestructionEffect;
    BrickHpStrategyPtr m_HpStrategy;
    BrickFeedbackStrategyPtr m_Feedback;
    bool m_Killed = false;
    bool m_DeadTimeFeedback = false;
    bool m_IgnoreBalls = false;
    bool m_LeftLevel = false;
    ExistingBrickTicket m_Existing;
    UnionPlace m_UnionPlace;
    CBrickTemplate m_Template;
};

typedef boost::intrusive_ptr<CBrick> BrickPtr;

/// Hands a level animation description to an animated object: behaviour,
/// snap, path position, then one key state per description state (the
/// animation keeps them in time order). Binds no path and starts nothing.
void ApplyAnimation(const le::Animation& description, CAnimatedObject* object, CAnimation* animation);

} // namespace kd
