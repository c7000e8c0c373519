#pragma once
// A table from names to creators, kept sorted by name, that factories build on
// (the widget factory, the GUI effect factory, the game's effects factory).
// The first registration of a name wins. Lookups are binary searches; entries
// are few and registered at start-up, so a sorted vector serves better than a
// tree. Main thread only.
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace qv {
namespace misc {

/// `Name` needs a strict weak order (`Less`); `Creator` is anything callable
/// that tests false when empty (std::function, a function pointer).
template <typename Name, typename Creator, typename Less = std::less<Name>>
class CNamedRegistry
{
public:
    struct Entry
    {
        Name Key;
        Creator Create;
    };
    typedef std::vector<Entry> Entries;
    typedef typename Entries::const_iterator Iterator;

    CNamedRegistry() = default;
    CNamedRegistry(const CNamedRegistry&) = delete;
    CNamedRegistry& operator=(const CNamedRegistry&) = delete;

    /// Inserts the name at its sorted place; false, changing nothing, when the
    /// name is registered already or the creator is empty.
    bool Register(const Name& name, const Creator& creator)
    {
        if (!creator)
            return false;
        auto at = LowerBound(name);
        if (at != m_Entries.end() && !Less()(name, at->Key))
            return false;
        m_Entries.insert(at, Entry{name, creator});
        return true;
    }

    /// Removes a registration; false when the name is unknown.
    bool Unregister(const Name& name)
    {
        auto at = LowerBound(name);
        if (at == m_Entries.end() || Less()(name, at->Key))
            return false;
        m_Entries.erase(at);
        return true;
    }

    /// The entry of exactly this name, or End().
    Iterator Find(const Name& name) const
    {
        auto at = std::lower_bound(m_Entries.begin(), m_Entries.end(), name, KeyLess());
        if (at == m_Entries.end() || Less()(name, at->Key))
            return m_Entries.end();
        return at;
    }
    Iterator End() const { return m_Entries.end(); }
    const Entries& GetEntries() const { return m_Entries; }

    /// Forgets every registration, so that a test starts from an empty table
    /// and sees only what it registers itself.
    void Clear() { m_Entries.clear(); }
    /// Puts back entries taken from GetEntries (a test's saved table).
    void Restore(Entries entries) { m_Entries = std::move(entries); }

private:
    struct KeyLess
    {
        bool operator()(const Entry& e, const Name& name) const { return Less()(e.Key, name); }
    };
    typename Entries::iterator LowerBound(const Name& name)
    {
        return std::lower_bound(m_Entries.begin(), m_Entries.end(), name, KeyLess());
    }

    Entries m_Entries;
};

} // namespace misc
} // namespace qv
