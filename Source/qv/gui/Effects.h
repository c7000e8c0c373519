#pragma once
// The engine's three GUI effects. Each runs on a timer of its own, attached to
// the time manager in the given group (the root group when none), so pausing or
// slowing that group pauses or slows the effect. Times are milliseconds of that
// timer.
//
// The timer is held through a counted handle: when its group is removed from
// the time manager while the effect still runs, the effect does not touch freed
// memory; it finishes at its next update (applies its end state and ends).
#include "qv/core/Timer.h"
#include "qv/graphics/Color.h"
#include "qv/gui/Effect.h"
#include "qv/misc/Vector.h"

namespace qv {
namespace gui {

/// Moves the widget's offset from where it is when added to `target`.
class CPositionChangeEffect : public CEffect
{
public:
    /// duration and delay in ms; group null: the root group.
    CPositionChangeEffect(const qv::misc::Vector<float>& target, float duration, float delay,
                          qv::core::CGroupTimer* group = nullptr);
    ~CPositionChangeEffect() override;

    void InitWidget(CBaseWidget& widget) override;
    /// At or after start + duration: the target, then OnFinished. From the
    /// start on: the linear blend. During the delay: nothing.
    void UpdateWidget(CBaseWidget& widget) override;
    /// Called once the target is reached; marks the effect dead.
    virtual void OnFinished();

    const qv::core::TimerPtr& GetTimer() const { return m_Timer; }

private:
    qv::misc::Vector<float> m_Target;
    qv::misc::Vector<float> m_Start;
    float m_StartTime;
    float m_Duration;
    qv::core::TimerPtr m_Timer;
};

/// Fades the widget's colour from its colour when added to `target`.
class CColorChangeEffect : public CEffect
{
public:
    CColorChangeEffect(const qv::graphics::Color& target, float duration, float delay,
                       qv::core::CGroupTimer* group = nullptr);
    ~CColorChangeEffect() override;

    void InitWidget(CBaseWidget& widget) override;
    /// Each channel start + (target - start) x progress, truncated and clamped to 0..255.
    void UpdateWidget(CBaseWidget& widget) override;

    const qv::core::TimerPtr& GetTimer() const { return m_Timer; }

private:
    qv::graphics::Color m_Target;
    qv::graphics::Color m_Start;
    float m_StartTime;
    float m_Duration;
    qv::core::TimerPtr m_Timer;
};

/// Sets (or clears) flag bits of the widget once `delay` ms have passed.
class CFlagsChangeEffect : public CEffect
{
public:
    CFlagsChangeEffect(int flagBits, bool set, float delay, qv::core::CGroupTimer* group = nullptr);
    ~CFlagsChangeEffect() override;

    void InitWidget(CBaseWidget& widget) override;
    void UpdateWidget(CBaseWidget& widget) override;

    const qv::core::TimerPtr& GetTimer() const { return m_Timer; }

private:
    int m_Bits;
    bool m_Set;
    float m_StartTime;
    qv::core::TimerPtr m_Timer;
};

} // namespace gui
} // namespace qv
