#include "qv/gui/UndoHistory.h"

namespace qv {
namespace gui {

void CUndoHistory::Push(const std::wstring& text)
{
    if (!m_Entries.empty() && m_Entries[m_Position - 1] == text)
        return;
    if (m_Entries.size() > m_Limit)
    {
        m_Entries.pop_front();
        // The current state moved down with the rest; keeping the old position
        // would keep one redo state between it and the new text.
        if (m_Position > 0)
            --m_Position;
    }
    while (m_Entries.size() > m_Position)
        m_Entries.pop_back();
    m_Entries.push_back(text);
    m_Position = static_cast<uint32_t>(m_Entries.size());
}

bool CUndoHistory::Undo(std::wstring& text)
{
    if (m_Entries.empty() || m_Position < 2)
        return false;
    --m_Position;
    text = m_Entries[m_Position - 1];
    return true;
}

bool CUndoHistory::Redo(std::wstring& text)
{
    if (m_Entries.empty() || m_Position >= m_Entries.size())
        return false;
    ++m_Position;
    text = m_Entries[m_Position - 1];
    return true;
}

} // namespace gui
} // namespace qv
