/*
 * Counts frames over samples of at least one second and keeps the rates above 2 in a newest-first
 * history.
 */
#include "qv/core/FpsMeter.h"

#include <algorithm>

namespace qv { namespace core {

void CFpsMeter::Update(int nowMs)
{
    ++m_Frames;
    if (!m_Started)
    {
        m_Started = true;
        m_SampleTime = nowMs;
        return;
    }
    int elapsed = nowMs - m_SampleTime;
    if (elapsed < 1000)
        return;
    // Whole frames per second over the sample, rounded.
    int rate = (m_Frames * 1000 + elapsed / 2) / elapsed;
    m_LastRate = static_cast<int16_t>(std::min(rate, 32767));
    m_Frames = 0;
    m_SampleTime = nowMs;
    if (m_LastRate > 2)
    {
        // Copied from the back because the ranges overlap; the oldest rate drops out.
        std::copy_backward(m_History, m_History + HistorySize - 1, m_History + HistorySize);
        m_History[0] = m_LastRate;
    }
}

}} // namespace qv::core
