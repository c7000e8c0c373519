#pragma once
// stand-in until the paddle lands with its real class: it keeps only the type
// identifier, the body and the operations the contact filter and report
// call, with the same names. The hooks are virtual here so that tests can
// watch them. The ball is real (Ball.h).
#include <boost/intrusive_ptr.hpp>
#include <list>

#include "game/Ball.h"
#include "game/LevelObject.h"
#include "qv/graphics/Color.h"

namespace qv { namespace graphics { class CTexture; } }

namespace kd {

class CBoard : public CLevelObject
{
public:
    CBoard();
    static const char* GetStaticTypeId();
    const char* GetTypeId() const override { return GetStaticTypeId(); }
    qv::misc::Vector<float> GetPosition() const override { return m_Body.GetPosition(); }

    /// Unit direction a ball at ballPos leaves the paddle at paddlePos with.
    virtual qv::misc::Vector<float> GetBounceDirection(const qv::misc::Vector<float>& ballPos,
                                                       const qv::misc::Vector<float>& paddlePos) const;
    virtual void OnBallHit(CBall* /*ball*/) {}
    virtual bool IsLifeLossActive() const { return false; }
    virtual bool IsCatcherActive() const { return false; }
    /// Builds the paddle from a "board_template" group; false when it cannot.
    virtual bool Load(const qv::core::CSettingsGroup& /*group*/) { return true; }
    virtual void OnMouseMove(const qv::misc::Vector<float>& /*point*/) {}
    virtual void OnMouseDown(const qv::misc::Vector<float>& /*point*/) {}
    virtual void OnMouseUp(int /*button*/) {}
    /// Tells the paddle's effects that the level is finished.
    virtual void OnLevelFinished() {}
    /// Attaches a paddle effect; false when it was not accepted.
    virtual bool AddBoardEffect(const EffectPtr& effect) { return AddEffect(effect); }

    physics::CPhysicsBody& GetBody() { return m_Body; }
    const physics::CPhysicsBody& GetBody() const { return m_Body; }

protected:
    physics::CPhysicsBody m_Body;
};

} // namespace kd
