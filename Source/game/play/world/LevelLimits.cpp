/*
 * Logs a level's first pass over a limit and only counts later ones until the level ends.
 */
#include "game/play/world/LevelLimits.h"

#include "qv/diag/Log.h"

namespace kd {
namespace limits {

void CLimitNotice::Note(const std::string& text)
{
    if (m_Count++ == 0)
        qv::diag::CLog::Instance().Write("level", qv::diag::LogWarning, "%s", text.c_str());
}

void CLimitNotice::EndLevel()
{
    // A single pass already has its line from Note; five passes log 5 and the summary.
    if (!m_Summary.empty() && m_Count > 1)
        qv::diag::CLog::Instance().Write("level", qv::diag::LogWarning, "%zu %s", m_Count, m_Summary.c_str());
    m_Count = 0;
}

} // namespace limits
} // namespace kd
