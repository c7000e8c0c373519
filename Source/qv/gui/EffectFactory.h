#pragma once
// The GUI effect factory: wide effect names mapped to creators of new effects,
// sorted by name. Game code registers the show and hide effects of its windows
// at start-up; windows look their effect names up here. One process-wide
// instance, made on first use and never destroyed. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "qv/gui/Effect.h"

namespace qv {
namespace gui {

class CEffectFactory
{
public:
    typedef std::function<CEffect*()> Creator;
    struct Entry
    {
        std::wstring Name;
        Creator Create;
    };
    typedef std::vector<Entry>::const_iterator Iterator;

    static CEffectFactory& Instance();

    /// Inserts the name at its sorted place; false, changing nothing, when the
    /// name is registered already or the creator is empty.
    bool Register(const std::wstring& name, const Creator& creator);
    /// Removes a registration; false when the name is unknown.
    bool Unregister(const std::wstring& name);
    /// Binary search for exactly this name; End() when absent.
    Iterator Find(const std::wstring& name) const;
    Iterator End() const { return m_Entries.end(); }
    /// A new effect of a registered name; null for an unknown name.
    EffectPtr CreateObject(const std::wstring& name) const;

    CEffectFactory() = default;
    CEffectFactory(const CEffectFactory&) = delete;
    CEffectFactory& operator=(const CEffectFactory&) = delete;

private:
    std::vector<Entry> m_Entries;
};

} // namespace gui
} // namespace qv
