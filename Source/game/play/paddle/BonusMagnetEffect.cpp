/*
 * Steers bonuses towards the paddle by giving their physics bodies a horizontal impulse on each
 * Update. Loading turns the settings into a table of bonus entries and exclusion groups. Update
 * then wipes the table's marks, sets them again from the effects on the level, the paddle and the
 * balls, and only after that asks the table about each bonus. The marks are the state these steps
 * share, so their order matters.
 */
#include "game/play/paddle/BonusMagnetEffect.h"

#include <cmath>

#include "game/play/paddle/Ball.h"
#include "game/play/paddle/Board.h"
#include "game/play/bricks/Bonus.h"
#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"

namespace kd {

void CBonusMagnetTable::Load(const qv::core::CSettingsGroup& group)
{
    m_Entries.clear();
    m_Groups.clear();
    if (const qv::core::CSettingsGroup* effective = group.GetChildRef(qv::StringA88("effective_bonuses")))
    {
        for (const qv::core::CSettingsGroup* child = effective->GetFirstChildRef(); child;
             child = child->GetNextSiblingRef())
        {
            Entry entry;
            entry.BonusId = GetDataText(*child, "bonus_id", std::string());
            entry.EffectName = entry.BonusId + "_effect";
            m_Entries.push_back(entry);
        }
    }
    // The first "exclusion_group" and every sibling after it make a group each.
    for (const qv::core::CSettingsGroup* child = group.GetChildRef(qv::StringA88("exclusion_group")); child;
         child = child->GetNextSiblingRef())
    {
        // Taken before the group is appended, so it is the new group's own position. A group that
        // ends up without members still uses up an index.
        const int index = static_cast<int>(m_Groups.size());
        m_Groups.emplace_back();
        for (const qv::core::CSettingsGroup* member = child->GetFirstChildRef(); member;
             member = member->GetNextSiblingRef())
        {
            const std::string id = GetDataText(*member, "bonus_id", std::string());
            for (size_t i = 0; i < m_Entries.size(); ++i)
            {
                // The first group to name an id keeps it, because a later one finds Group already
                // set. An id that is not among the effective bonuses is dropped.
                if (m_Entries[i].BonusId == id && m_Entries[i].Group < 0)
                {
                    m_Entries[i].Group = index;
                    m_Groups.back().Members.push_back(i);
                }
            }
        }
    }
}

void CBonusMagnetTable::ClearMarks()
{
    for (Group& g : m_Groups)
        g.Active = false;
    for (Entry& e : m_Entries)
        e.Active = false;
}

void CBonusMagnetTable::MarkEffect(const std::string& effectName)
{
    for (Entry& e : m_Entries)
    {
        if (e.EffectName == effectName)
        {
            e.Active = true;
            if (e.Group >= 0)
                m_Groups[e.Group].Active = true;
            // With a duplicate id only the first entry is marked. FindEntry also stops at the
            // first match, so IsPulled reads the entry that carries the mark.
            return;
        }
    }
}

const CBonusMagnetTable::Entry* CBonusMagnetTable::FindEntry(const std::string& bonusId) const
{
    for (const Entry& e : m_Entries)
        if (e.BonusId == bonusId)
            return &e;
    return nullptr;
}

bool CBonusMagnetTable::IsPulled(const std::string& bonusId) const
{
    const Entry* e = FindEntry(bonusId);
    // With A and B in one group and A's effect running, A is still pulled by its own mark, while B
    // is not, since its group is active.
    return e && (e->Active || e->Group < 0 || !m_Groups[e->Group].Active);
}

float BonusMagnetImpulse(const qv::misc::Vector<float>& paddle, const qv::misc::Vector<float>& bonus, float vx,
                         float distanceGain, float brakingGain, float dtSeconds)
{
    const float dx = paddle.X - bonus.X;
    // Without this exit the sign below would come out as -1 and push a centred bonus to the left.
    if (dx == 0.0f)
        return 0.0f;
    const float dy = paddle.Y - bonus.Y;
    const float dist = std::sqrt(dx * dx + dy * dy);
    const float sign = dx > 0.0f ? 1.0f : -1.0f;
    // A bonus moving away from the paddle is braked; a resting one counts as moving right.
    const bool movingRight = vx >= 0.0f;
    // The brake keeps the sign of vx, so subtracting it adds to the pull. With dx 300, dy 400, vx
    // -20 and gains 0.1 and 0.5, the distance is 500 and the brake -10, so 0.02 s gives (50 + 10)
    // * 30 * 0.02 = 36.
    const float brake = movingRight != (dx > 0.0f) ? vx * brakingGain : 0.0f;
    return (sign * dist * distanceGain - brake) * 30.0f * std::fabs(dtSeconds);
}

CBonusMagnetEffect::CBonusMagnetEffect(const std::string& name) : CBoardEffect(name) {}

CBonusMagnetEffect::~CBonusMagnetEffect() = default;

bool CBonusMagnetEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_DistanceGain = GetDataFloat(group, "distance_to_speed_incres_koef", m_DistanceGain);
    m_BrakingGain = GetDataFloat(group, "speed_to_speed_decres_koef", m_BrakingGain);
    m_MaxSpeedRadius = GetDataFloat(group, "max_speed_radius", m_MaxSpeedRadius);
    m_MinSpeedRadius = GetDataFloat(group, "min_speed_radius", m_MinSpeedRadius);
    m_MaxSpeed = GetDataFloat(group, "max_speed", m_MaxSpeed);
    m_MinSpeed = GetDataFloat(group, "min_speed", m_MinSpeed);
    m_TargetPartOfBoard = GetDataFloat(group, "target_part_of_board", m_TargetPartOfBoard);
    m_Table.Load(group);
    return CBoardEffect::Load(group);
}

bool CBonusMagnetEffect::OnAttach()
{
    // The merge callback is empty because a magnet has no remaining time to hand over. A refused
    // magnet leaves before it shows an icon or starts its clock.
    if (!AttachedBoard(*this) || MergeIntoOlder(*this, [](CBonusMagnetEffect&) {}))
        return false;
    ShowIcon();
    m_Clock.Start();
    return true;
}

void CBonusMagnetEffect::MarkRunningEffects(const CEffectOwner& owner)
{
    for (CEffectOwner::EffectIterator it = owner.GetEffects(); !it.AtEnd(); it.Next())
        m_Table.MarkEffect(it.Get()->GetName());
}

void CBonusMagnetEffect::Update()
{
    CBoard* board = GetBoard();
    CLevel* level = board ? board->GetLevel() : nullptr;
    if (!level)
        return;
    const float dt = m_Clock.GetFrameDelta() / 1000.0f;
    SetIconValue(dt);

    // Marks are rebuilt from nothing each time, so a group opens again as soon as the effect that
    // blocked it is gone.
    m_Table.ClearMarks();
    MarkRunningEffects(*level);
    MarkRunningEffects(*board);
    for (const auto& ball : level->GetBalls())
        MarkRunningEffects(*ball);

    const qv::misc::Vector<float> paddle = board->GetPosition();
    for (const auto& bonus : level->GetBonuses())
    {
        if (!m_Table.IsPulled(bonus->GetId()))
            continue;
        physics::CPhysicsBody& body = bonus->GetBody();
        const float impulse = BonusMagnetImpulse(paddle, bonus->GetPosition(), body.GetVelocity().X, m_DistanceGain,
                                                 m_BrakingGain, dt);
        if (impulse != 0.0f)
            body.ApplyImpulse(qv::misc::Vector<float>(impulse, 0.0f));
    }
}

void CBonusMagnetEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    if (IsDebugRenderEnabled() && GetBoard())
        DrawDebugCross(renderer, GetBoard()->GetPosition());
}

} // namespace kd
