#pragma once
// Object groups: a level designer's set of bricks, point lights, special
// objects and images of one layer. The members live in the level's ordinary
// lists; the group also records each one with its placement relative to the
// group. Each frame the group forgets members that died and runs its own
// animation clock. Showing a key state of a group changes nothing, so a
// group's animation moves neither its members nor anything else.
//
// The level keeps its groups by value; a copy shares the members (the
// references are copied) and clones its animation timer into the same group.
#include <boost/intrusive_ptr.hpp>
#include <list>

#include "game/scene/Animation.h"
#include "qv/graphics/Color.h"
#include "qv/misc/Vector.h"

namespace kd {

class CBrick;
class CLevel;
class CLevelImage;
class CPointLight;
class CSpecialObject;
namespace le { struct ObjectGroup; }

class CObjectGroup : public CAnimatedObject
{
public:
    /// One member and its placement in the group's frame.
    template <class T>
    struct Member
    {
        boost::intrusive_ptr<T> Object;
        qv::misc::Vector<float> LocalPosition;
        qv::misc::Vector<float> Size;
        float LocalAngle = 0.0f;
        qv::graphics::Color Color;
    };

    /// Runs on the "animation_timer" group.
    CObjectGroup();

    /// The description's animation, then angle, size, position and colour,
    /// then the level path the animation names (none for an empty or unknown
    /// name). Answers whether the path binding changed.
    bool Load(const le::ObjectGroup& description, CLevel* level);

    void AddLight(const boost::intrusive_ptr<CPointLight>& light);
    void AddBrick(const boost::intrusive_ptr<CBrick>& brick);
    void AddSpecialObject(const boost::intrusive_ptr<CSpecialObject>& object);
    void AddImage(const boost::intrusive_ptr<CLevelImage>& image);

    /// Drops dead lights, bricks and special objects (and images whose
    /// removal flag is set, which never happens in play), then advances the
    /// animation.
    void Update();
    /// Answers true and changes nothing.
    bool ApplyState(const CAnimatedObjectState* state, const CAnimatedObjectState* next, float fraction) override;

    void SetPosition(const qv::misc::Vector<float>& position) { m_Position = position; }
    const qv::misc::Vector<float>& GetPosition() const { return m_Position; }
    void SetSize(const qv::misc::Vector<float>& size) { m_Size = size; }
    const qv::misc::Vector<float>& GetSize() const { return m_Size; }
    void SetAngle(float radians) { m_Angle = radians; }
    float GetAngle() const { return m_Angle; }
    void SetColor(const qv::graphics::Color& color) { m_Color = color; }
    const qv::graphics::Color& GetColor() const { return m_Color; }

    const std::list<Member<CPointLight>>& GetLights() const { return m_Lights; }
    const std::list<Member<CBrick>>& GetBricks() const { return m_Bricks; }
    const std::list<Member<CSpecialObject>>& GetSpecialObjects() const { return m_SpecialObjects; }
    const std::list<Member<CLevelImage>>& GetImages() const { return m_Images; }

private:
    /// The record of an object at `position`: the offset from the group turned
    /// into the group's frame, and the angle relative to the group's.
    template <class T>
    Member<T> MakeMember(const boost::intrusive_ptr<T>& object, const qv::misc::Vector<float>& position,
                         const qv::misc::Vector<float>& size, float angle, const qv::graphics::Color& color) const;

    std::list<Member<CPointLight>> m_Lights;
    std::list<Member<CBrick>> m_Bricks;
    std::list<Member<CSpecialObject>> m_SpecialObjects;
    std::list<Member<CLevelImage>> m_Images;
    qv::misc::Vector<float> m_Position{0.0f, 0.0f};
    qv::misc::Vector<float> m_Size{0.0f, 0.0f};
    float m_Angle = 0.0f;
    qv::graphics::Color m_Color{255, 255, 255, 255};
};

} // namespace kd
