/*
 * Carries a plasma hit from brick to brick. A contact is only noted; the bullet's next update
 * damages the brick, settles the claims and, if time and depth allow, sends child bullets to the
 * nearest unclaimed bricks. All bullets of one reaction share its claim list and life timer, so
 * each hit affects what the others may still aim at. Claims have to be settled before branching,
 * because the search for targets skips claimed bricks.
 */
#include "game/play/weapons/PlasmaBullet.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "game/play/bricks/Brick.h"
#include "game/play/bricks/BrickEffects.h"
#include "game/services/DataValues.h"
#include "game/play/world/EffectsFactory.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/services/SoundPlayer.h"
#include "game/scene/TimerEffect.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"

namespace kd {

namespace {

typedef qv::misc::Vector<float> Vec;

const qv::core::CSettingsGroup& PlasmaConstants()
{
    return GetConstants().GetChild(qv::StringA88("bullets")).GetChild(qv::StringA88("plasma_bullet"));
}

/// The "hit_system" id, read by the first bullet that finds it empty.
std::string& HitSystemId()
{
    static std::string id;
    return id;
}

float Distance(const Vec& a, const Vec& b) { return std::sqrt((b.X - a.X) * (b.X - a.X) + (b.Y - a.Y) * (b.Y - a.Y)); }

} // namespace

// ---------------------------------------------------------------- reaction

CPlasmaReaction::CPlasmaReaction(float lifeTime, int32_t branchCount, const Vec& bulletSize, const std::string& sound,
                                 const std::string& destructionEffect)
    : m_Timer(qv::core::CTimeManager::Instance().AttachTimer(FindTimerGroup("bonus_main_timer"))),
      m_BranchCount(branchCount), m_BulletSize(bulletSize), m_Sound(sound), m_DestructionEffect(destructionEffect)
{
    // Whole ms only: 1500.7 becomes 1500. NaN or infinity becomes 0, and then the first hit still
    // does its damage but no bullet branches.
    m_Timer->SetTime(std::isfinite(lifeTime) ? std::trunc(lifeTime) : 0.0f);
    // The time runs down, so DoUpdate reads it as the life that is left.
    m_Timer->SetK(-1.0f);
    m_Timer->Pause(true);
}

CPlasmaReaction::~CPlasmaReaction() { m_Timer->Destroy(); }

bool CPlasmaReaction::IsClaimed(const CBrick* brick) const
{
    // A claim whose count has fallen to 0 may stay in the list; it no longer protects the brick,
    // which can be aimed at again.
    for (const Claim& claim : m_Claims)
        if (claim.Brick.get() == brick && claim.Count >= 1)
            return true;
    return false;
}

void CPlasmaReaction::ClaimReached(CBrick* reached, const CBrick* aim)
{
    bool raised = false;
    for (Claim& claim : m_Claims)
    {
        // With one claim of 1 on the aim, reaching it gives 2 and then 1 again. If another,
        // unclaimed brick is reached, the aim falls to 0 and the reached brick gets a new claim.
        if (!raised && claim.Brick.get() == reached)
        {
            ++claim.Count;
            raised = true;
        }
        if (aim && claim.Brick.get() == aim)
            --claim.Count;
    }
    // Added after the loop, since growing the vector inside it would invalidate the loop's
    // iterators.
    if (!raised)
        m_Claims.push_back(Claim{reached, 1});
}

void CPlasmaReaction::DropDeadClaims()
{
    m_Claims.erase(std::remove_if(m_Claims.begin(), m_Claims.end(), [](const Claim& c) { return c.Brick->IsDead(); }),
                   m_Claims.end());
}

// ---------------------------------------------------------------- bullet

CPlasmaBullet::CPlasmaBullet(int32_t generations, CBrick* source, const PlasmaReactionPtr& reaction, CBrick* target)
    : m_Generations(generations), m_Source(source), m_Reaction(reaction), m_Target(target)
{
    m_Body.SetShape(physics::ShapeBox, reaction->GetBulletSize().X, reaction->GetBulletSize().Y);
    const qv::core::CSettingsGroup& kind = PlasmaConstants();
    if (HitSystemId().empty())
        HitSystemId() = GetDataText(kind, "hit_system", "");
    LoadTrail(kind, "dinamic_particle_system");
    m_Body.SetKind(physics::KindPlasmaBullet);
}

CPlasmaBullet::~CPlasmaBullet() = default;

void CPlasmaBullet::OnBrickContact(CLevelObject* object)
{
    CBrick* brick = LiveBrick(object);
    // A child starts at the centre of its source brick, so without the source test it would hit
    // that brick at once. Later contacts are ignored while one is pending.
    if (!brick || m_HitPending || brick == m_Source.get())
        return;
    // The counted pointer keeps the brick in memory until DoUpdate carries out the hit.
    m_HitBrick = brick;
    m_HitPending = true;
}

void CPlasmaBullet::Draw(qv::graphics::CRenderer* renderer)
{
    if (IsDead())
        return;
    DrawDebugBox(renderer);
    m_Trail.Draw(renderer);
}

void CPlasmaBullet::DoUpdate()
{
    // Plasma leaves the level like every bullet: one that reaches no brick
    // would otherwise fly on outside it until the level ends.
    CBullet::DoUpdate();
    MoveTrail();
    if (m_Target && m_Target->IsDead())
        m_Target.reset();
    if (m_Source && m_Source->IsDead())
        m_Source.reset();
    if (!m_HitPending)
        return;
    m_HitPending = false;
    // The bullet is spent even if the brick has died since the contact; in that case nothing is
    // damaged, and neither timer nor branching starts from here.
    SetDead(true);
    // The move empties the member, while the local pointer holds the brick through the damage and
    // branching below.
    boost::intrusive_ptr<CBrick> reached = std::move(m_HitBrick);
    if (!reached || reached->IsDead())
        return;
    // Only the first hit of the reaction changes anything here. An immortal brick takes no damage
    // but starts the timer and branches as well.
    m_Reaction->GetTimer().Pause(false);
    if (!reached->ReadFlag(CBrick::FlagImmortal))
    {
        reached->OnHit(GetPosition());
        // Read after OnHit, so the hit points left decide between the hit particles and the
        // destruction effect.
        if (reached->GetHp() > 0)
            reached->AddEffect(EffectPtr(new CBrickParticleSystem(HitSystemId(), "")));
        else
            reached->SetDestructionEffect(CEffectsFactory::Instance().CreateAndLoadEffect(m_Reaction->GetDestructionEffect()));
    }
    m_Reaction->ClaimReached(reached.get(), m_Target.get());
    m_Reaction->DropDeadClaims();
    // Starting at 2, the children have 1 and the grandchildren 0, which do not branch. A negative
    // count moves away from 0, so depth then sets no limit.
    if (m_Reaction->GetTimer().GetTime() > 0.001f && m_Generations != 0)
        Branch(*reached);
}

void CPlasmaBullet::Branch(CBrick& reached)
{
    CLevel* level = GetLevel();
    if (!level)
        return;
    const Vec from = reached.GetPosition();
    std::vector<std::pair<float, CBrick*>> candidates;
    for (const boost::intrusive_ptr<CBrick>& brick : level->GetBricks())
    {
        // A dead brick leaves the level at the end of this frame: no bullet
        // is sent after it.
        if (brick.get() == &reached || brick->IsDead() || m_Reaction->IsClaimed(brick.get()))
            continue;
        candidates.emplace_back(Distance(from, brick->GetPosition()), brick.get());
    }
    // Stable, so bricks at equal distance keep the level's order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const std::pair<float, CBrick*>& a, const std::pair<float, CBrick*>& b) { return a.first < b.first; });
    const Vec v = GetVel();
    const float speed = std::sqrt(v.X * v.X + v.Y * v.Y);
    // The lower bound of 0 comes before the cast, because a negative count would turn into a huge
    // size_t. With 3 branches and 2 candidates, 2 bullets start.
    const size_t count = std::min(candidates.size(), static_cast<size_t>(std::max(0, m_Reaction->GetBranchCount())));
    for (size_t i = 0; i < count; ++i)
    {
        const float d = candidates[i].first;
        CBrick* target = candidates[i].second;
        // Dividing by the distance gives a unit vector: from (100, 100) to (130, 140) the distance
        // is 50 and the direction (0.6, 0.8), so at speed 400 the child flies at (240, 320).
        const Vec to = target->GetPosition();
        // A target on the reached brick's centre has no direction: straight up.
        const Vec direction = d > 0.001f ? Vec((to.X - from.X) / d, (to.Y - from.Y) / d) : Vec(0.0f, -1.0f);
        boost::intrusive_ptr<CPlasmaBullet> child(new CPlasmaBullet(m_Generations - 1, &reached, m_Reaction, target));
        child->SetPos(from.X, from.Y);
        child->SetVel(direction.X * speed, direction.Y * speed);
        level->AddBullet(child);
        // Claimed at launch rather than on arrival, so other bullets branching meanwhile choose
        // different bricks.
        m_Reaction->GetClaims().push_back(CPlasmaReaction::Claim{target, 1});
    }
    if (count > 0)
        CSoundPlayer::Instance().PlayAt(m_Reaction->GetSound(), from);
}

} // namespace kd
