#include "qv/gui/EffectFactory.h"

#include <algorithm>

namespace qv {
namespace gui {

namespace {

struct NameLess
{
    bool operator()(const CEffectFactory::Entry& e, const std::wstring& name) const { return e.Name < name; }
};

} // namespace

CEffectFactory& CEffectFactory::Instance()
{
    // Never destroyed: windows may look effects up while static objects go.
    static CEffectFactory* instance = new CEffectFactory();
    return *instance;
}

bool CEffectFactory::Register(const std::wstring& name, const Creator& creator)
{
    if (!creator)
        return false;
    auto at = std::lower_bound(m_Entries.begin(), m_Entries.end(), name, NameLess());
    if (at != m_Entries.end() && at->Name == name)
        return false;
    m_Entries.insert(at, Entry{name, creator});
    return true;
}

bool CEffectFactory::Unregister(const std::wstring& name)
{
    auto at = std::lower_bound(m_Entries.begin(), m_Entries.end(), name, NameLess());
    if (at == m_Entries.end() || at->Name != name)
        return false;
    m_Entries.erase(at);
    return true;
}

CEffectFactory::Iterator CEffectFactory::Find(const std::wstring& name) const
{
    auto at = std::lower_bound(m_Entries.begin(), m_Entries.end(), name, NameLess());
    if (at == m_Entries.end() || at->Name != name)
        return m_Entries.end();
    return at;
}

EffectPtr CEffectFactory::CreateObject(const std::wstring& name) const
{
    Iterator at = Find(name);
    if (at == End())
        return EffectPtr();
    return EffectPtr(at->Create());
}

} // namespace gui
} // namespace qv
