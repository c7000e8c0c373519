#pragma once
// Balls that leave things behind as they fly: a set number of bonuses or of
// new bricks, one at the first update after the pick-up and then one each
// time the interval has passed again. The countdown runs forwards here and
// serves as a stopwatch; the effect ends with its last item, not with a time.
#include <cstdint>
#include <string>

#include "game/play/paddle/BallEffect.h"

namespace kd {

/// What both kinds share: the count, the interval, the sound and the merging
/// of a second pick-up.
class CItemDropBallEffect : public CBallEffect
{
public:
    explicit CItemDropBallEffect(const std::string& name);

    /// "num_bonus_in_ball", "time_interval", "sound", then "name". True.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// A ball that already runs an effect of this name gets this one's count
    /// added, and this one is refused. A count of 0 or less is refused (and
    /// logged): it would never reach its end. Otherwise the stopwatch starts
    /// at the interval, so the first item comes at the first update.
    bool OnAttach() override;
    /// One item each time the stopwatch reaches the interval.
    void Update() override;
    /// A cyan cross over the ball while debug drawing is on.
    void PostRender(qv::graphics::CRenderer* renderer) override;

    int32_t GetCount() const { return m_Count; }
    int32_t GetMade() const { return m_Made; }
    float GetTimeInterval() const { return m_TimeInterval; }
    const std::string& GetSound() const { return m_Sound; }

protected:
    /// Leaves one item behind `ball`, playing `sound` when it was placed.
    virtual void DropItem(CBall& ball) = 0;
    void CopyDropFrom(const CItemDropBallEffect& source);

private:
    int32_t m_Count = 0;
    int32_t m_Made = 0;
    float m_TimeInterval = 0.0f;
    std::string m_Sound;
};

/// Drops bonuses of one kind from the ball's position.
class CBonusDropBallEffect : public CItemDropBallEffect
{
public:
    explicit CBonusDropBallEffect(const std::string& name);
    /// "bonus_id", "bonus_fall_velocity", then the shared keys. True.
    bool Load(const qv::core::CSettingsGroup& group) override;
    BallEffectPtr Clone() const override;

    const std::string& GetBonusId() const { return m_BonusId; }
    float GetFallVelocity() const { return m_FallVelocity; }

protected:
    void DropItem(CBall& ball) override;

private:
    std::string m_BonusId;
    float m_FallVelocity = 0.0f;
};

/// Lays new bricks of the campaign's bonus brick template behind the ball.
class CBonusBrickBallEffect : public CItemDropBallEffect
{
public:
    explicit CBonusBrickBallEffect(const std::string& name);
    BallEffectPtr Clone() const override;

    /// Where a brick of that shape (CBrick::ShapeRectangle, ShapeTriangle,
    /// ShapeCircle) and size goes behind a ball at `position` of radius
    /// `radius` flying in the unit `direction`.
    static qv::misc::Vector<float> LayingPosition(int shape, float width, float height,
                                                  const qv::misc::Vector<float>& position,
                                                  const qv::misc::Vector<float>& direction, float radius);

protected:
    void DropItem(CBall& ball) override;
};

} // namespace kd
