#pragma once
// The bonus magnet: a paddle effect that pulls falling bonuses sideways
// towards the paddle. Only the bonuses its settings list are pulled, and a
// bonus whose effect would clash with one already running is left alone:
// bonuses sit in exclusion groups, and while one member's effect is attached
// anywhere (the level, the paddle or a ball) the other members fall freely.
// It has no duration of its own and stays until it is ended from outside.
#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "game/play/paddle/BoardEffect.h"
#include "game/play/paddle/PaddleHelperEffects.h"
#include "qv/misc/Vector.h"

namespace kd {

/// Which bonuses the magnet pulls: the effective bonuses in settings order,
/// each maybe in one exclusion group, with the marks of the effects running
/// now.
class CBonusMagnetTable
{
public:
    /// The "effective_bonuses" children (each by "bonus_id") and the
    /// exclusion groups: the first "exclusion_group" child and every later
    /// sibling make one group each, whose children's "bonus_id" take in the
    /// effective entries of that id that have no group yet.
    void Load(const qv::core::CSettingsGroup& group);
    /// Clears every entry's and every group's active mark.
    void ClearMarks();
    /// The first entry whose effect name (bonus id + "_effect") is `effectName`
    /// and its group become active.
    void MarkEffect(const std::string& effectName);
    /// True when the first entry of that bonus id exists and its effect is
    /// active, or it has no group, or its group is not active.
    bool IsPulled(const std::string& bonusId) const;

    size_t GetEntryCount() const { return m_Entries.size(); }
    size_t GetGroupCount() const { return m_Groups.size(); }

private:
    struct Entry
    {
        std::string BonusId;
        std::string EffectName;
        int Group = -1; ///< index into the groups, -1 for none
        bool Active = false;
    };
    struct Group
    {
        std::vector<size_t> Members; ///< indices into the entries
        bool Active = false;
    };

    const Entry* FindEntry(const std::string& bonusId) const;

    std::vector<Entry> m_Entries;
    std::vector<Group> m_Groups;
};

/// The sideways impulse for a bonus at `bonus` with horizontal velocity `vx`
/// towards the paddle at `paddle`: the straight-line distance times
/// `distanceGain` towards the paddle, less `vx` times `brakingGain` when the
/// bonus moves away (a zero vx counts as moving right), times 30 |dt|. 0 for a
/// bonus exactly level with the paddle's centre.
float BonusMagnetImpulse(const qv::misc::Vector<float>& paddle, const qv::misc::Vector<float>& bonus, float vx,
                         float distanceGain, float brakingGain, float dtSeconds);

class CBonusMagnetEffect : public CBoardEffect
{
public:
    explicit CBonusMagnetEffect(const std::string& name);
    ~CBonusMagnetEffect() override;

    /// The gains, the read-only radii and speeds, the table; then the base
    /// (icon, name). True.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// A cross at the paddle's centre when debug drawing is on.
    void PostRender(qv::graphics::CRenderer* renderer) override;
    /// Marks the running effects, then pulls every bonus the table lets through.
    void Update() override;
    /// Refused when the paddle runs one of this name; otherwise shows the
    /// icon and starts the timer.
    bool OnAttach() override;

    const CBonusMagnetTable& GetTable() const { return m_Table; }

private:
    void MarkRunningEffects(const CEffectOwner& owner);

    CBonusMagnetTable m_Table;
    float m_MaxSpeedRadius = 0.0f;
    float m_MinSpeedRadius = 0.0f;
    float m_MaxSpeed = 0.0f;
    float m_MinSpeed = 0.0f;
    float m_TargetPartOfBoard = 0.0f;
    CEffectClock m_Clock;
    float m_DistanceGain = 0.0f;
    float m_BrakingGain = 0.0f;
};

} // namespace kd
