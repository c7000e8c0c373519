/*
 * Text sits inline or in an owned heap buffer, and m_Length alone tells which, so length and
 * storage must always change together.
 */
#include "qv/lua/qvbind/ShortString.h"

#include <utility>

namespace qvbind {
namespace i {

// Overwrites the storage without releasing it, so the object must not own a heap buffer on entry.
void ShortString::Set(const char* text, size_t length)
{
    // Names and paths are short; anything beyond 16 bits of length is cut.
    if (length > 0xFFFF)
        length = 0xFFFF;
    m_Length = static_cast<uint16_t>(length);
    if (length <= InlineMax)
    {
        if (length)
            std::memcpy(m_Inline, text, length);
        m_Inline[length] = 0;
        return;
    }
    m_Heap = new char[length + 1];
    std::memcpy(m_Heap, text, length);
    m_Heap[length] = 0;
}

void ShortString::Free()
{
    if (m_Length > InlineMax)
        delete[] m_Heap;
}

void ShortString::Swap(ShortString& o)
{
    // The 16 bytes hold either inline text or the heap pointer, so ownership moves too.
    char tmp[16];
    std::memcpy(tmp, m_Inline, sizeof tmp);
    std::memcpy(m_Inline, o.m_Inline, sizeof tmp);
    std::memcpy(o.m_Inline, tmp, sizeof tmp);
    std::swap(m_Length, o.m_Length);
}

} // namespace i
} // namespace qvbind
