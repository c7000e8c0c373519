#pragma once
// The plasma chain reaction: each plasma bullet that reaches a brick damages
// it and, while the reaction's life time lasts and its depth allows, fires
// new plasma bullets from that brick toward the nearest bricks that no other
// bullet of the reaction has claimed. The bullets of one reaction share one
// CPlasmaReaction: the claim list, the life timer and the settings every
// link passes on. A plasma bullet has no picture: its trail is its look.
//
// Claims hold their bricks (counted), so a brick that dies and is freed can
// never be mistaken for a new brick made at the same address; a dead brick's
// claim is dropped at the next bullet update, which lets the brick go.
#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/play/weapons/Bullet.h"
#include "qv/core/Timer.h"
#include "qv/misc/Vector.h"

namespace kd {

class CBrick;

/// What all bullets of one plasma reaction share.
class CPlasmaReaction
{
public:
    struct Claim
    {
        boost::intrusive_ptr<CBrick> Brick;
        int32_t Count;
    };
    typedef std::vector<Claim> ClaimList;

    /// A reaction whose life timer in "bonus_main_timer" holds `lifeTime` ms
    /// (truncated), runs backwards and stays paused until the first bullet
    /// reaches a brick.
    CPlasmaReaction(float lifeTime, int32_t branchCount, const qv::misc::Vector<float>& bulletSize,
                    const std::string& sound, const std::string& destructionEffect);
    /// Removes the life timer from the time manager.
    ~CPlasmaReaction();
    CPlasmaReaction(const CPlasmaReaction&) = delete;
    CPlasmaReaction& operator=(const CPlasmaReaction&) = delete;

    qv::core::CTimer& GetTimer() const { return *m_Timer; }
    ClaimList& GetClaims() { return m_Claims; }
    const ClaimList& GetClaims() const { return m_Claims; }
    /// Whether some claim on the brick has a count of 1 or more.
    bool IsClaimed(const CBrick* brick) const;
    /// A reached brick: the first claim on `reached` rises by 1 (a new claim
    /// of 1 when there is none) and every claim on `aim` (when given) falls by
    /// 1, so an aim reached keeps its one claim and an aim missed gives its
    /// claim back.
    void ClaimReached(CBrick* reached, const CBrick* aim);
    /// Drops the claims on dead bricks.
    void DropDeadClaims();

    int32_t GetBranchCount() const { return m_BranchCount; }
    const qv::misc::Vector<float>& GetBulletSize() const { return m_BulletSize; }
    const std::string& GetSound() const { return m_Sound; }
    const std::string& GetDestructionEffect() const { return m_DestructionEffect; }

private:
    qv::core::TimerPtr m_Timer;
    ClaimList m_Claims;
    int32_t m_BranchCount;
    qv::misc::Vector<float> m_BulletSize;
    std::string m_Sound;
    std::string m_DestructionEffect;
};

typedef std::shared_ptr<CPlasmaReaction> PlasmaReactionPtr;

class CPlasmaBullet : public CBullet
{
public:
    /// A box of the reaction's bullet size, body kind 15. `generations`:
    /// branchings still allowed below this bullet; `source`: the brick it
    /// starts from (its contacts are ignored); `target`: the brick it is
    /// aimed at (may be null).
    CPlasmaBullet(int32_t generations, CBrick* source, const PlasmaReactionPtr& reaction, CBrick* target);
    ~CPlasmaBullet() override;

    /// The leave test, the trail; then a pending hit is carried out: the
    /// bullet dies, the brick takes one hit (not an immortal one) with a
    /// particle effect when it survives or the reaction's destruction effect
    /// when it does not, the brick is claimed, and children go to the nearest
    /// unclaimed live bricks while the reaction lives and depth allows.
    void DoUpdate() override;
    /// While alive: the debug box and the trail.
    void Draw(qv::graphics::CRenderer* renderer) override;
    /// The first live brick that is not the source brick becomes the pending hit.
    void OnBrickContact(CLevelObject* brick) override;

    int32_t GetGenerations() const { return m_Generations; }
    CBrick* GetTarget() const { return m_Target.get(); }
    CBrick* GetSource() const { return m_Source.get(); }
    const PlasmaReactionPtr& GetReaction() const { return m_Reaction; }

private:
    void Branch(CBrick& reached);

    int32_t m_Generations;
    boost::intrusive_ptr<CBrick> m_Source;
    PlasmaReactionPtr m_Reaction;
    boost::intrusive_ptr<CBrick> m_Target;
    bool m_HitPending = false;
    boost::intrusive_ptr<CBrick> m_HitBrick;
};

} // namespace kd
