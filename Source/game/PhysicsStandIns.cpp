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
    if (HasStateFlag(StateHeld))
        m_HeldVelocity = qv::misc::Vector<float>(x / length * speed, y / length * speed);
    else
        m_Body.SetVelocity(x / length * speed, y / length * speed);
}

void CBall::RaiseFlag(uint32_t bit)
{
    if (HasStateFlag(bit))
        return;
    if (bit == StateHeld)
    {
        m_HeldVelocity = m_Body.GetVelocity();
        m_Body.SetVelocity(0.0f, 0.0f);
        m_Body.RaiseFlag(physics::BodyFlagKinematic);
    }
    SetStateFlag(bit, true);
}

void CBall::ClearFlag(uint32_t bit)
{
    if (!HasStateFlag(bit))
        return;
    SetStateFlag(bit, false);
    if (bit == StateHeld)
    {
        m_Body.ClearFlag(physics::BodyFlagKinematic);
        m_Body.SetVelocity(m_HeldVelocity.X, m_HeldVelocity.Y);
    }
}

qv::misc::Vector<float> CBall::GetDirection() const
{
    const qv::misc::Vector<float> v = GetVel();
    const float length = std::sqrt(v.X * v.X + v.Y * v.Y);
    if (!(length > 0.0001f))
        return qv::misc::Vector<float>(0.0f, 0.0f);
    return qv::misc::Vector<float>(v.X / length, v.Y / length);
}

void CBall::SetPos(float x, float y)
{
    const qv::misc::Vector<float> v = m_Body.GetVelocity();
    m_Body.SetPosition(x, y);
    if (!HasStateFlag(StateHeld))
        m_Body.SetVelocity(v.X, v.Y);
}

boost::intrusive_ptr<CBall> CBall::Clone() const
{
    boost::intrusive_ptr<CBall> copy(new CBall());
    copy->SetLevel(const_cast<CLevel*>(GetLevel()));
    copy->m_Body.CopyFrom(copy.get(), m_Body);
    copy->m_State = m_State;
    copy->m_SpeedFactor = m_SpeedFactor;
    copy->m_HeldVelocity = m_HeldVelocity;
    copy->ClearFlag(StateHeld);
    return copy;
}

} // namespace kd
