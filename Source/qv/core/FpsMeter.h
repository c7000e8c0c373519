#pragma once
// Frames-per-second meter of the application, sampled once a second.
#include <cstdint>

namespace qv { namespace core {

class CFpsMeter
{
public:
    enum { HistorySize = 60 };

    /// One frame; nowMs is the time manager's current time in whole ms.
    void Update(int nowMs);

    /// Rate of the last completed one-second sample (frames per second).
    int16_t GetLastRate() const { return m_LastRate; }
    /// History entry i (0 = newest) of the rates above 2.
    int16_t GetHistory(int i) const { return (i >= 0 && i < HistorySize) ? m_History[i] : 0; }

private:
    int m_SampleTime = -1000;
    int m_Frames = 0;
    int16_t m_LastRate = 0;
    int16_t m_History[HistorySize] = {};
    bool m_Started = false;
};

}} // namespace qv::core
