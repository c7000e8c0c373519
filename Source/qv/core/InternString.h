#pragma once
// Interned names: one pooled, exact-size, never-freed copy per text, so that
// groups, declarations and resource maps hold a single pointer per name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qv/misc/String.h"

namespace qv {
namespace misc { struct UberXMLSpan; }
namespace core {

/// Memory from the name arena (64 KB blocks, never freed), 8-byte aligned.
void* NameArenaAlloc(size_t bytes);

/// The pooled copy of a text of `length` bytes; `hash` is the source string's
/// stored hash (0 = not computed yet). Equal texts give the same pointer.
/// Texts longer than a StringA88 holds (87 bytes) are cut to it.
const StringA88* InternText(const char* text, size_t length, uint16_t hash = 0);

/// The pooled copy of a fixed string of any capacity. Never fails.
/// @warning The copy is laid out for its text only (capacity field = length + 1,
/// 2 when empty): take a copy of your own with the converting constructor or
/// assignment (`StringA88 id(p->c_str())`), not the plain copy of the object.
template <int N>
const StringA88* InternString(const String<char, N>& s)
{
    return InternText(s.c_str(), s.length(), s.length() <= 87 ? s.hash() : 0);
}

/// The pooled copy of a name read from a document; one too long for a
/// StringA88 goes through StringA88, which cuts it and logs the cut.
const StringA88* InternSpan(const qv::misc::UberXMLSpan& s);

/// Number of pooled strings (statistics and tests).
size_t InternedCount();

/// A handle to a wide text in a second, never-emptied pool. Compared by text.
class CConstWString
{
public:
    CConstWString();
    explicit CConstWString(const std::wstring& text);
    explicit CConstWString(const wchar_t* text);
    const std::wstring& str() const { return *m_Text; }
    const wchar_t* c_str() const { return m_Text->c_str(); }
    bool operator==(const CConstWString& o) const { return m_Text == o.m_Text; }
    bool operator<(const CConstWString& o) const { return *m_Text < *o.m_Text; }

private:
    const std::wstring* m_Text;
};

} // namespace core
} // namespace qv
