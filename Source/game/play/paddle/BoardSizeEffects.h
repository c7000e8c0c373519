#pragma once
// Two small effects that change the paddle's own state: the size change
// (one size larger or smaller, then done; a timed effect, not a board effect,
// attached with the paddle's plain AddEffect) and the life loss (the paddle
// is dead while a life is being lost: every other paddle effect ends, the
// paddle fades to a low alpha and collides with nothing, until the effect is
// ended from outside).
#include "game/play/paddle/BoardEffect.h"
#include "game/scene/TimerEffect.h"

namespace kd {

class CBoard;
class CEffectsFactory;

class CBoardChangeSizeEffect : public CTimerEffect
{
public:
    explicit CBoardChangeSizeEffect(const std::string& name);

    /// "grow" and "time"; false (and no name taken) unless the time is above 0.
    bool Load(const qv::core::CSettingsGroup& group) override;
    void Update() override {}
    /// One size step on the paddle, then finished; refused at either end and
    /// on an owner that is not a paddle.
    bool OnAttach() override;

    bool IsGrowing() const { return m_Grow; }

private:
    float m_Time = 0.0f;
    bool m_Grow = true;
};

class CLifeLossEffect : public CBoardEffect
{
public:
    explicit CLifeLossEffect(const std::string& name);
    ~CLifeLossEffect() override;

    /// "dead_board_alpha", then the base's icon and name.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// Refused when an older one runs; otherwise ends every other paddle
    /// effect, fades the paddle and raises its life-loss flag.
    bool OnAttach() override;
    /// Alpha 255 and the flag cleared.
    void OnDetach() override;

    float GetDeadAlpha() const { return m_DeadAlpha; }

private:
    float m_DeadAlpha = 100.0f;
};

/// "board_change_size_effect" and "life_loss_effect".
void RegisterBoardSizeEffects(CEffectsFactory& factory);

} // namespace kd
