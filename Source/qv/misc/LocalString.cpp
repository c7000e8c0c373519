/*
 * Keeps a text as given beside its expansion, which is computed only at construction or
 * assignment, so a later change to the string table shows only after assigning again.
 */
#include "qv/misc/LocalString.h"

#include "qv/misc/StringTable.h"

namespace qv {
namespace misc {

CLocalString::CLocalString(const std::wstring& text)
    : m_Source(text), m_Resolved(CStringTable::Instance().FormatByStringsID(text))
{
}

CLocalString& CLocalString::operator=(const std::wstring& text)
{
    m_Source = text;
    m_Resolved = CStringTable::Instance().FormatByStringsID(text);
    return *this;
}

bool CLocalString::operator==(const std::wstring& text) const
{
    return m_Source == CStringTable::Instance().FormatByStringsID(text);
}

} // namespace misc
} // namespace qv
