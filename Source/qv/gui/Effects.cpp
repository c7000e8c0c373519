/*
 * Runs position, colour and flag changes on a widget against a timer that each effect creates in
 * its constructor and destroys in its destructor. The start time first holds only the delay;
 * InitWidget adds the timer's current time, so it must run once before the first UpdateWidget.
 * Each update then waits, blends or applies the end state and marks the effect dead. A detached
 * timer leads straight to the end state, even during the delay.
 */
#include "qv/gui/Effects.h"

#include <cmath>

#include "qv/core/TimeManager.h"

namespace qv {
namespace gui {

void CEffect::InitWidget(CBaseWidget&) {}
void CEffect::UpdateWidget(CBaseWidget&) {}
void CEffect::PreDraw(CBaseWidget&, qv::graphics::CRenderer*) {}
void CEffect::PostDraw(CBaseWidget&, qv::graphics::CRenderer*) {}

namespace {

qv::core::TimerPtr NewTimer(qv::core::CGroupTimer* group)
{
    return group ? group->AttachTimer() : qv::core::CTimeManager::Instance().AttachTimer();
}

void DestroyTimer(const qv::core::TimerPtr& timer)
{
    if (timer)
        timer->Destroy();
}

// Truncates toward zero: 255 to 0 at progress 0.25 gives 191.25, stored as 191.
int16_t BlendChannel(int16_t from, int16_t to, float progress)
{
    const float v = from + (to - from) * progress;
    // Written as a negated test so that a NaN also ends up as 0.
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<int16_t>(v);
}

} // namespace

// --- position ---

CPositionChangeEffect::CPositionChangeEffect(const qv::misc::Vector<float>& target, float duration, float delay,
                                             qv::core::CGroupTimer* group)
    : m_Target(target), m_StartTime(delay), m_Duration(duration), m_Timer(NewTimer(group))
{
}

CPositionChangeEffect::~CPositionChangeEffect()
{
    DestroyTimer(m_Timer);
}

void CPositionChangeEffect::InitWidget(CBaseWidget& widget)
{
    m_Start = widget.GetOffset();
    // Turns the delay into a point on the timer: delay 200 at time 1000 gives 1200. A second call
    // would add the time again.
    m_StartTime += m_Timer->GetTime();
}

void CPositionChangeEffect::UpdateWidget(CBaseWidget& widget)
{
    const float t = m_Timer->GetTime();
    // A timer whose group was removed never advances again: finish now.
    if (!m_Timer->IsAttached() || t >= m_StartTime + m_Duration)
    {
        widget.SetOffset(m_Target.X, m_Target.Y);
        OnFinished();
    }
    else if (m_Duration != 0.0f && t >= m_StartTime)
    {
        // Runs from 0 to just under 1: start 1200, duration 400 and time 1300 give 0.25.
        const float k = (t - m_StartTime) / m_Duration;
        widget.SetOffset(m_Start.X + (m_Target.X - m_Start.X) * k, m_Start.Y + (m_Target.Y - m_Start.Y) * k);
    }
}

void CPositionChangeEffect::OnFinished()
{
    // An override that leaves the effect alive is called again at the next update, since the end
    // condition still holds.
    SetDead(true);
}

// --- colour ---

CColorChangeEffect::CColorChangeEffect(const qv::graphics::Color& target, float duration, float delay,
                                       qv::core::CGroupTimer* group)
    : m_Target(target), m_Start(255, 255, 255, 255), m_StartTime(delay), m_Duration(duration),
      m_Timer(NewTimer(group))
{
}

CColorChangeEffect::~CColorChangeEffect()
{
    DestroyTimer(m_Timer);
}

void CColorChangeEffect::InitWidget(CBaseWidget& widget)
{
    m_Start = widget.GetColor();
    m_StartTime += m_Timer->GetTime();
}

void CColorChangeEffect::UpdateWidget(CBaseWidget& widget)
{
    const float t = m_Timer->GetTime();
    if (!m_Timer->IsAttached() || t >= m_StartTime + m_Duration)
    {
        // Sets the exact target, as the blend below stops short of progress 1.
        widget.SetColor(m_Target);
        SetDead(true);
    }
    else if (m_Duration != 0.0f && t >= m_StartTime)
    {
        const float k = (t - m_StartTime) / m_Duration;
        qv::graphics::Color c;
        c.Red = BlendChannel(m_Start.Red, m_Target.Red, k);
        c.Green = BlendChannel(m_Start.Green, m_Target.Green, k);
        c.Blue = BlendChannel(m_Start.Blue, m_Target.Blue, k);
        c.Alpha = BlendChannel(m_Start.Alpha, m_Target.Alpha, k);
        widget.SetColor(c);
    }
}

// --- flags ---

CFlagsChangeEffect::CFlagsChangeEffect(int flagBits, bool set, float delay, qv::core::CGroupTimer* group)
    : m_Bits(flagBits), m_Set(set), m_StartTime(delay), m_Timer(NewTimer(group))
{
}

CFlagsChangeEffect::~CFlagsChangeEffect()
{
    DestroyTimer(m_Timer);
}

void CFlagsChangeEffect::InitWidget(CBaseWidget&)
{
    m_StartTime += m_Timer->GetTime();
}

void CFlagsChangeEffect::UpdateWidget(CBaseWidget& widget)
{
    if (!m_Timer->IsAttached() || m_Timer->GetTime() >= m_StartTime)
    {
        // Touches only the given bits of the widget's present flags: with flags 5 and bits 4,
        // clearing leaves 1.
        widget.SetFlags(m_Set ? (widget.GetFlags() | m_Bits) : (widget.GetFlags() & ~m_Bits));
        SetDead(true);
    }
}

} // namespace gui
} // namespace qv
