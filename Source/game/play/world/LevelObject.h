#pragma once
// Level objects: everything a level owns, updates, draws and removes. Kinds tell
// each other apart by a type identifier: a text made once per class and
// compared by its pointer only, never by content.
#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <memory>

#include "game/scene/Effect.h"
#include "game/play/world/Physics.h"
#include "qv/misc/Vector.h"

namespace qv { namespace graphics { class CImage; class CRenderer; class CTexture; } }
namespace qv { namespace misc { struct FloatMatrix; } }

namespace kd {

class CLevel;
class CLight;
template <class T>
class CLevelObjectList;

/// Draw orders of the level's kinds (ascending: drawn first).
enum DrawOrder
{
    DrawOrderLevelImage = 0,
    DrawOrderBlackHole = 70,
    DrawOrderBrick = 100,
    DrawOrderSpecialObject = 150,
    DrawOrderBall = 200,
    DrawOrderBoard = 205,
    DrawOrderTrigger = 250,
    DrawOrderBonus = 300,
    DrawOrderGem = 350,
    DrawOrderPointLight = 400
};

class CLevelObject : public CEffectOwner
{
public:
    explicit CLevelObject(CLevel* level = nullptr) : m_Level(level) {}

    static TypeId GetStaticTypeId();
    TypeId GetTypeId() const override { return GetStaticTypeId(); }

    /// Called by the level just before a dead ball, bonus, gem or projectile leaves its lists.
    virtual void OnRemove() {}
    /// Called by the level's AddBonus and AddGem once the object is in its list.
    virtual void OnAddToLevel() {}
    /// Centre in level pixels; (0, 0) for objects without a place.
    virtual qv::misc::Vector<float> GetPosition() const { return qv::misc::Vector<float>(0.0f, 0.0f); }

    void SetDead(bool dead) { m_Dead = dead; }
    bool IsDead() const { return m_Dead; }
    CLevel* GetLevel() { return m_Level; }
    const CLevel* GetLevel() const { return m_Level; }
    void SetLevel(CLevel* level) { m_Level = level; }

    /// The image's drop shadow from the level's directional light; `transform`
    /// is the inverse of the object's drawing transform. Nothing without a level.
    void CastShadow(qv::graphics::CRenderer* renderer, const qv::graphics::CImage* image,
                    const qv::misc::FloatMatrix* transform);
    /// Asks the level's lights, the directional one first, to light the image
    /// (a point light never lights itself: `excluded`); `drawTransform` is the
    /// object's drawing transform, the lights get its inverse. Only a light
    /// texture gives them anything to draw, so without one the lights are not
    /// asked and nothing is computed.
    void ApplyLighting(qv::graphics::CRenderer* renderer, const qv::graphics::CImage* image,
                       const qv::misc::FloatMatrix& drawTransform, float intensity,
                       const qv::graphics::CTexture* lightTexture, const CLight* excluded);

    /// True when this object's class answers `typeId` (pointer comparison).
    bool IsA(TypeId typeId) const { return GetTypeId() == typeId; }

    /// What keeping the object alive costs on the heap: its own block, what
    /// it owns and its effects. A level script that holds the object (it may
    /// hold it long after the level let it go) pays this from its share of
    /// the script pool. Classes that own more than their block say so.
    virtual size_t GetKeptBytes() const;
    /// Takes the object's bodies out of the physics world's steps and
    /// contacts, or brings them back (CPhysicsBody::SetParked): the level
    /// brings back what it takes in and parks what it lets go of, which a
    /// script may keep. Objects without a body of their own do nothing.
    virtual void SetParked(bool /*parked*/) {}

private:
    template <class T>
    friend class CLevelObjectList;
    /// The entry of a CLevelObjectList the object sits in, kept by that list
    /// alone (LevelObjectList.h). A copy of an object sits in no list, so the
    /// place is never copied.
    struct ListPlace
    {
        ListPlace() = default;
        ListPlace(const ListPlace&) {}
        ListPlace& operator=(const ListPlace&) { return *this; }
        void Clear()
        {
            List = nullptr;
            Entry = nullptr;
            Link = 0;
        }

        const void* List = nullptr;
        const void* Entry = nullptr;
        uint64_t Link = 0; ///< 0: in no list
    };

    CLevel* m_Level;
    bool m_Dead = false;
    ListPlace m_ListPlace;
};

typedef boost::intrusive_ptr<CLevelObject> LevelObjectPtr;

/// What one attached effect costs on the heap, at most, for GetKeptBytes:
/// the effect objects of bricks, balls and bonuses take a few hundred bytes.
constexpr size_t KeptBytesPerEffect = 512;
/// What the effects attached to `owner` cost on the heap (GetKeptBytes).
size_t EffectsKeptBytes(const CEffectOwner& owner);

/// A level object that senses contacts instead of bouncing: its body is a
/// sensor trigger whose contacts with bricks, balls and the paddle reach the
/// three hooks below when they begin.
class CTriggerObject : public CLevelObject
{
public:
    CTriggerObject();

    static TypeId GetStaticTypeId();
    TypeId GetTypeId() const override { return GetStaticTypeId(); }
    qv::misc::Vector<float> GetPosition() const override { return m_Body.GetPosition(); }

    virtual void OnBrickContact(CLevelObject* /*brick*/) {}
    virtual void OnBallContact(CLevelObject* /*ball*/) {}
    virtual void OnBoardContact(CLevelObject* /*board*/) {}

    physics::CPhysicsBody& GetBody() { return m_Body; }
    const physics::CPhysicsBody& GetBody() const { return m_Body; }

protected:
    physics::CPhysicsBody m_Body;
};

} // namespace kd
