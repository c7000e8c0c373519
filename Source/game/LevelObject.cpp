/*
 * Supplies the type identifiers of level objects and triggers, each made on first request and then
 * reused, and sets up a trigger's body.
 */
#include "game/LevelObject.h"

namespace kd {

TypeId CLevelObject::GetStaticTypeId()
{
    static const TypeId id = MakeTypeId("Source/game/levelobject", 20);
    return id;
}

CTriggerObject::CTriggerObject() : m_Body(this)
{
    SetDrawOrder(DrawOrderTrigger);
    m_Body.RaiseFlag(physics::BodyFlagTrigger);
}

TypeId CTriggerObject::GetStaticTypeId()
{
    static const TypeId id = MakeTypeId("Source/game/triggerobject", 16);
    return id;
}

} // namespace kd
