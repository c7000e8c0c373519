#pragma once
// The undo history of an edit field: a bounded list of text states, oldest
// first, with the position of the current one. Undo and redo move the position
// and answer the state to show; recording a new state drops the states that
// could have been redone.
#include <cstdint>
#include <deque>
#include <string>

namespace qv {
namespace gui {

class CUndoHistory
{
public:
    /// At most limit + 1 states are kept (41 with the default 40): the oldest is
    /// dropped only when more than `limit` are present before a new one is added.
    explicit CUndoHistory(uint32_t limit = 40) : m_Limit(limit) {}

    /// Records `text` as the current state. A text equal to the current state
    /// records nothing (so undo and redo, which set texts already current, add
    /// nothing).
    void Push(const std::wstring& text);
    /// Steps back; false (nothing changed) when there is no earlier state.
    /// On success `text` is the state now current.
    bool Undo(std::wstring& text);
    /// Steps forward; false when there is no later state.
    bool Redo(std::wstring& text);

    bool IsEmpty() const { return m_Entries.empty(); }
    /// Number of states up to and including the current one (0 when empty).
    uint32_t GetPosition() const { return m_Position; }
    uint32_t GetLimit() const { return m_Limit; }
    const std::deque<std::wstring>& GetEntries() const { return m_Entries; }

private:
    std::deque<std::wstring> m_Entries;
    uint32_t m_Position = 0;
    uint32_t m_Limit;
};

} // namespace gui
} // namespace qv
