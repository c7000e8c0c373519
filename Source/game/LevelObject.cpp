#include "game/LevelObject.h"

#include <deque>
#include <string>

namespace kd {

const char* MakeTypeId(const char* header, int number)
{
    // A deque never moves its elements, so every handed-out pointer stays valid.
    static std::deque<std::string> ids;
    ids.push_back(std::string(header) + std::to_string(number));
    return ids.back().c_str();
}

const char* CLevelObject::GetStaticTypeId()
{
    static const char* const id = MakeTypeId("Source/game/levelobject", 20);
    return id;
}

CTriggerObject::CTriggerObject() : m_Body(this)
{
    SetDrawOrder(DrawOrderTrigger);
    m_Body.RaiseFlag(physics::BodyFlagTrigger);
}

const char* CTriggerObject::GetStaticTypeId()
{
    static const char* const id = MakeTypeId("Source/game/triggerobject", 16);
    return id;
}

} // namespace kd
