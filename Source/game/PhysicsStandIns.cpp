/*
 * Sets up the paddle's body, kind and draw order, and answers each bounce query with the same unit
 * vector, whatever the two positions are.
 */
#include "game/PhysicsStandIns.h"

namespace kd {

CBoard::CBoard() : m_Body(this)
{
    SetDrawOrder(DrawOrderBoard);
    m_Body.SetKind(physics::KindPaddle);
    m_Body.RaiseFlag(physics::BodyFlagTrigger);
}

const char* CBoard::GetStaticTypeId()
{
    static const char* const id = MakeTypeId("Source/game/board", 95);
    return id;
}

qv::misc::Vector<float> CBoard::GetBounceDirection(const qv::misc::Vector<float>&, const qv::misc::Vector<float>&) const
{
    return qv::misc::Vector<float>(0.0f, -1.0f);
}

} // namespace kd
