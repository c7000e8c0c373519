#pragma once
// A text that may hold "$<id>" string-table references, kept together with its
// expansion (resolved through CStringTable::Instance when set).
#include <string>

namespace qv {
namespace misc {

class CLocalString
{
public:
    CLocalString() = default;
    /// Source := text, resolved := FormatByStringsID(text).
    explicit CLocalString(const std::wstring& text);
    CLocalString(const CLocalString& other) = default;
    CLocalString& operator=(const CLocalString& other) = default;

    /// Source := text, resolved again.
    CLocalString& operator=(const std::wstring& text);

    /// The resolved text.
    const wchar_t* c_str() const { return m_Resolved.c_str(); }
    const std::wstring& GetSource() const { return m_Source; }

    /// True when the source texts are equal.
    bool operator==(const CLocalString& other) const { return m_Source == other.m_Source; }
    /// True when this source text equals the resolution of `text`.
    bool operator==(const std::wstring& text) const;
    bool operator==(const wchar_t* text) const { return *this == std::wstring(text ? text : L""); }

private:
    std::wstring m_Source;
    std::wstring m_Resolved;
    bool m_Flag = false; ///< false when made; copied with the object
};

} // namespace misc
} // namespace qv
