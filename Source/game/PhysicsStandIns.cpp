#include "game/PhysicsStandIns.h"

#include <cmath>

namespace kd {

CBall::CBall() : m_Body(this)
{
    SetDrawOrder(DrawOrderBall);
    m_Body.SetKind(physics::KindBall);
}

bool CBall::AddBallEffect(const boost::intrusive_ptr<CBallEffect>& effect)
{
    if (!AddEffect(effect))
        return false;
    m_BallEffects.push_back(effect);
    return true;
}

const char* CBall::GetStaticTypeId()
{
    static const char* const id = MakeTypeId("Source/game/ball", 33);
    return id;
}

void CBall::SetDirection(float x, float y)
{
    if (x * x + y * y < 0.01f)
        return;
    const qv::misc::Vector<float> v = GetVel();
    const float speed = std::sqrt(v.X * v.X + v.Y * v.Y);
    const float length = std::sqrt(x * x + y * y);
    m_Body.SetVelocity(x / length * speed, y / length * speed);
}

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
