#pragma once
// The ball split: a level-wide effect a bonus attaches to the level, which
// hands a per-ball split to one ball or to every ball and finishes at once;
// the per-ball split then fans clones of its ball out over the full circle,
// within the level's ball limit, as soon as the ball is visible.
#include <string>

#include "game/scene/Effect.h"

namespace kd {

class CBall;
class CLevel;

/// The level-wide half, made by name ("ball_split_effect") and attached to the
/// level. Settings: "new_balls_num", "new_direction_step_angle" and
/// "apply_to_all_bals" ("true": every ball, hidden ones too, gets a split that
/// multiplies with a split it already has).
class CLevelBallSplitEffect : public CEffect
{
public:
    explicit CLevelBallSplitEffect(const std::string& name);

    bool Load(const qv::core::CSettingsGroup& group) override;
    /// Refused by anything but a level; hands out the per-ball splits and
    /// finishes.
    bool OnAttach() override;

    int32_t GetNewBallsCount() const { return m_NewBalls; }
    bool IsAppliedToAll() const { return m_ApplyToAll; }

private:
    int32_t m_NewBalls = 0;
    float m_StepAngle = 0.0f;
    bool m_ApplyToAll = false;
};

/// The per-ball half, attached to a ball with the effect owner's AddEffect
/// under the instance name "ball_split_effect".
class CBallSplitEffect : public CEffect
{
public:
    /// The step angle is carried for the data's sake; the fan is always even.
    CBallSplitEffect(int32_t count, float stepAngle, bool multiply, const std::string& name);

    /// Refused by anything but a ball that belongs to a level. A split that
    /// finds another split on its ball merges its count into that one and
    /// finishes.
    bool OnAttach() override;
    /// Splits once the ball is no longer hidden, then finishes.
    void Update() override;
    /// Clones the ball into a fan: with n new balls, clone i leaves at
    /// i x 360 / (n + 1) degrees from the ball's direction. n is the count,
    /// cut to what the ball limit leaves free (a limit of 0 means none).
    void Split();

    int32_t GetCount() const { return m_Count; }
    bool IsMultiply() const { return m_Multiply; }

private:
    CBall* GetBall() const;

    int32_t m_Count;
    float m_StepAngle;
    bool m_Multiply;
    int32_t m_BallLimit = 0;
};

} // namespace kd
