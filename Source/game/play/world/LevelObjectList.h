#pragma once
// kd::CLevelObjectList: one of the level's lists of objects that scripts keep
// positions in (bricks, dying and released bricks, balls, hidden balls), whose
// objects know the entry they sit in.
//
// Scripts keep positions in these lists across frames while the level moves
// objects between lists and removes them. A position must tell, without ever
// reading an entry that may have been freed and without a walk over the list,
// whether its entry is still in its list. So every object records its place:
// the list, the address of its entry and a link number drawn anew each time it
// enters an entry (by a push or a splice), which is never drawn twice in a run.
// Every change of the list goes through this class, which keeps the records:
// elements are handed out only as constants, so no entry is rewritten behind
// it. A position remembers the link number of the entry it stands on; the entry
// is still in the list exactly while its object's record names this list and
// that number. The object is held by the position or found alive first, so
// reading its record is safe; the entry is never read for the check.
//
// An object sits in one such list at a time. Were it entered twice, its record
// names the later entry; positions at the earlier one have ended, and taking
// that earlier entry out leaves the record alone.
#include <boost/intrusive_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <list>
#include <vector>

#include "game/play/world/LevelObject.h"

namespace kd {

/// A link number never drawn before in this run, for every kind of list.
inline uint64_t NewListLink()
{
    static uint64_t last = 0;
    return ++last;
}

template <class T>
class CLevelObjectList
{
public:
    typedef boost::intrusive_ptr<T> Pointer;
    typedef Pointer value_type;
    typedef typename std::list<Pointer>::const_iterator const_iterator;
    typedef const_iterator iterator;

    CLevelObjectList() = default;
    CLevelObjectList(std::initializer_list<Pointer> objects)
    {
        for (const Pointer& object : objects)
            push_back(object);
    }
    CLevelObjectList(const CLevelObjectList&) = delete;
    CLevelObjectList& operator=(const CLevelObjectList&) = delete;
    ~CLevelObjectList() { clear(); }

    const_iterator begin() const { return m_Entries.begin(); }
    const_iterator end() const { return m_Entries.end(); }
    size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }
    const Pointer& front() const { return m_Entries.front(); }
    const Pointer& back() const { return m_Entries.back(); }
    /// The objects in list order, for a walk during which the list may change.
    std::vector<Pointer> Snapshot() const { return std::vector<Pointer>(begin(), end()); }

    void push_back(const Pointer& object)
    {
        m_Entries.push_back(object);
        Enter(std::prev(m_Entries.end()));
    }
    void push_front(const Pointer& object)
    {
        m_Entries.push_front(object);
        Enter(m_Entries.begin());
    }
    const_iterator erase(const_iterator at)
    {
        Leave(at);
        return m_Entries.erase(at);
    }
    void pop_front() { erase(begin()); }
    template <class Predicate>
    void remove_if(Predicate leaves)
    {
        for (const_iterator it = begin(); it != end();)
            it = leaves(*it) ? erase(it) : std::next(it);
    }
    void remove(const Pointer& object)
    {
        const Pointer held = object; // `object` may be one of the entries
        remove_if([&held](const Pointer& p) { return p == held; });
    }
    void clear()
    {
        for (const_iterator it = begin(); it != end(); ++it)
            Leave(it);
        m_Entries.clear();
    }
    /// Moves the entry `at` of `from` (this list too) before `pos`: the entry
    /// itself moves, and its object's place names its new list.
    void splice(const_iterator pos, CLevelObjectList& from, const_iterator at)
    {
        from.Leave(at);
        m_Entries.splice(pos, from.m_Entries, at);
        Enter(at);
    }

    /// The link number of the entry `at`, which must be one of this list's
    /// entries or its end: what a position standing there keeps. 0 at the end
    /// (and at an entry its object does not record, which no position holds).
    uint64_t LinkAt(const_iterator at) const
    {
        if (at == end())
            return 0;
        const CLevelObject::ListPlace& place = PlaceOf(**at);
        return place.List == this && place.Entry == &*at ? place.Link : 0;
    }
    /// Whether the entry a position took with `link` is still in this list and
    /// holds `object`, which must be alive. Reads the object's record only.
    bool Holds(const T& object, uint64_t link) const
    {
        const CLevelObject::ListPlace& place = PlaceOf(object);
        return link != 0 && place.List == this && place.Link == link;
    }

private:
    static CLevelObject::ListPlace& PlaceOf(const T& object)
    {
        return const_cast<CLevelObject&>(static_cast<const CLevelObject&>(object)).m_ListPlace;
    }
    void Enter(const_iterator at)
    {
        CLevelObject::ListPlace& place = PlaceOf(**at);
        place.List = this;
        place.Entry = &*at;
        place.Link = NewListLink();
    }
    void Leave(const_iterator at)
    {
        CLevelObject::ListPlace& place = PlaceOf(**at);
        if (place.List == this && place.Entry == &*at)
            place.Clear();
    }

    std::list<Pointer> m_Entries;
};

} // namespace kd
