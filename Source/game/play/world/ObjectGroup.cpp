/*
 * Records level objects together with their placement relative to a group. Load sets the group's
 * own position and angle, and the Add methods then pass each object through MakeMember, which
 * converts its level placement into the group's frame. Load therefore has to come first: moving or
 * turning the group later does not recompute the records. Update drops members that have gone and
 * then advances the group's animation.
 */
#include "game/play/world/ObjectGroup.h"

#include <cmath>

#include "game/play/bricks/Brick.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/play/world/LevelImage.h"
#include "game/play/world/Lights.h"
#include "game/play/bricks/SpecialObject.h"
#include "game/campaign/LevelData.h"
#include "qv/core/TimeManager.h"

namespace kd {

CObjectGroup::CObjectGroup() : CAnimatedObject(GetTimeManager().GetTimer("animation_timer")) {}

bool CObjectGroup::Load(const le::ObjectGroup& d, CLevel* level)
{
    ApplyAnimation(d.Anim, this, &GetAnimation());
    m_Angle = d.Angle;
    m_Size = d.Size;
    m_Position = d.Pos;
    m_Color = d.Color;
    return SetPath(FindLevelPath(level, d.Anim.Path));
}

template <class T>
CObjectGroup::Member<T> CObjectGroup::MakeMember(const boost::intrusive_ptr<T>& object,
                                                 const qv::misc::Vector<float>& position,
                                                 const qv::misc::Vector<float>& size, float angle,
                                                 const qv::graphics::Color& color) const
{
    // Turns the offset by minus the group's angle. For a group at (100, 50) turned by 90 degrees,
    // an object at (100, 70) has the offset (0, 20) and the local position (20, 0).
    const float dx = position.X - m_Position.X, dy = position.Y - m_Position.Y;
    const float c = std::cos(m_Angle), s = std::sin(m_Angle);
    Member<T> m;
    m.Object = object;
    m.LocalPosition = qv::misc::Vector<float>(c * dx + s * dy, -s * dx + c * dy);
    m.Size = size;
    m.LocalAngle = angle - m_Angle;
    m.Color = color;
    return m;
}

void CObjectGroup::AddLight(const boost::intrusive_ptr<CPointLight>& light)
{
    // A light is recorded without size and with angle 0, so its local angle is the negative of the
    // group's.
    m_Lights.push_back(MakeMember(light, light->GetPosition(), qv::misc::Vector<float>(0.0f, 0.0f), 0.0f,
                                  light->GetColor()));
}

void CObjectGroup::AddBrick(const boost::intrusive_ptr<CBrick>& brick)
{
    m_Bricks.push_back(MakeMember(brick, brick->GetPosition(), brick->GetSize(), brick->GetAngle(), brick->GetColor()));
}

void CObjectGroup::AddSpecialObject(const boost::intrusive_ptr<CSpecialObject>& object)
{
    // Size zero and opaque white are fixed fillers here, not values read from the object.
    m_SpecialObjects.push_back(MakeMember(object, object->GetPosition(), qv::misc::Vector<float>(0.0f, 0.0f),
                                          object->GetAngle(), qv::graphics::Color(255, 255, 255, 255)));
}

void CObjectGroup::AddImage(const boost::intrusive_ptr<CLevelImage>& image)
{
    m_Images.push_back(MakeMember(image, image->GetPosition(), image->GetSize(), image->GetAngle(), image->GetColor()));
}

void CObjectGroup::Update()
{
    // The records hold counted references, so a dead object stays in memory at least until it is
    // removed here.
    auto dead = [](const auto& member) { return member.Object->IsDead(); };
    m_Lights.remove_if(dead);
    m_Bricks.remove_if(dead);
    m_SpecialObjects.remove_if(dead);
    // Images leave only by their own removal flag, which nothing sets in play.
    m_Images.remove_if([](const Member<CLevelImage>& member) { return member.Object->IsRemoved(); });
    UpdateAnimation();
}

bool CObjectGroup::ApplyState(const CAnimatedObjectState*, const CAnimatedObjectState*, float) { return true; }

} // namespace kd
