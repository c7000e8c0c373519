// The registry of element references: one entry per followed element (its
// place: container and address), holding the chain of watches that follow
// it; the entries of one container are chained too, so that the container
// can forget them all. A record that follows an element owns a watch the
// registry made for it; other watches live in the objects that follow.
//
// Every link is a two-way link, so that taking a follower out, whether its
// record is collected or its element goes, is a fixed number of steps, never
// a search among the other followers. Records live in Lua userdata, which
// never move; a record follows from the moment it is tracked until it is
// collected or its element goes, whichever comes first. Everything runs on
// the thread that runs the Lua states.
#include "qv/lua/qvbind/ElementRefs.h"

#include "qv/lua/impl/RestrictedBudget.h"
#include "qv/lua/qvbind/KeptMemory.h"

#include <functional>
#include <unordered_map>
#include <utility>

namespace qvbind {
namespace i {

struct ElementEntry
{
    const void* Container;
    const void* Element;
    ElementWatch* First = nullptr;
    /// The other entries of the same container (containers that forget all at once).
    ElementEntry* PrevOfContainer = nullptr;
    ElementEntry* NextOfContainer = nullptr;
    /// Its element is going: what its watches' owners do then (deleting an
    /// object that follows the same element) must not drop it yet.
    bool Forgetting = false;
    /// It was made for a script whose memory is metered and charged to its
    /// share (EntryBytes), given back when it is dropped.
    bool Charged = false;
};

namespace {

struct Place
{
    const void* Container;
    const void* Element;
    bool operator==(const Place& o) const { return Container == o.Container && Element == o.Element; }
};

struct PlaceHash
{
    size_t operator()(const Place& p) const
    {
        const size_t a = std::hash<const void*>()(p.Container), b = std::hash<const void*>()(p.Element);
        return b ^ (a + 0x9e3779b97f4a7c15ull + (b << 6) + (b >> 2));
    }
};

} // namespace

/// What an entry takes on the heap: its block and its node in the table of places.
constexpr size_t EntryBytes = HeapBlockBytes(sizeof(ElementEntry)) + HeapBlockBytes(sizeof(Place) + 2 * sizeof(void*)) +
                              sizeof(void*);

struct ElementRegistry
{
    std::unordered_map<Place, ElementEntry*, PlaceHash> ByPlace;
    /// The first entry of each container that has a followed element (list elements have none).
    std::unordered_map<const void*, ElementEntry*> ByContainer;

    static ElementRegistry& Get()
    {
        static ElementRegistry* registry = [] {
            // Code below the binding library forgets through these, once
            // something follows an element (the registry is made for the first).
            ::qv::misc::g_ForgetElementFollowers = &ForgetContainer;
            ::qv::misc::g_ForgetElementFollower = &ForgetListElement;
            return new ElementRegistry; // outlives every Lua state, also at exit
        }();
        return *registry;
    }

    /// A new entry just followed by its first watch, made for a script whose
    /// memory is metered: charged to its share until it is dropped.
    static void Charge(ElementEntry* entry)
    {
        if (entry->Charged || !entry->First || entry->First->m_Next)
            return;
        entry->Charged = true;
        FailCallUnless(::qv::lua::impl::ChargeHeld(EntryBytes));
    }

    ElementEntry* EntryAt(const void* container, const void* element)
    {
        auto found = ByPlace.find(Place{container, element});
        if (found != ByPlace.end())
            return found->second;
        ElementEntry* entry = new ElementEntry{container, element};
        ByPlace.emplace(Place{container, element}, entry);
        if (container)
        {
            ElementEntry*& first = ByContainer[container];
            entry->NextOfContainer = first;
            if (first)
                first->PrevOfContainer = entry;
            first = entry;
        }
        return entry;
    }

    /// Takes an entry that no watch follows any more out of the registry.
    void Drop(ElementEntry* entry)
    {
        ByPlace.erase(Place{entry->Container, entry->Element});
        if (entry->Container)
        {
            if (entry->NextOfContainer)
                entry->NextOfContainer->PrevOfContainer = entry->PrevOfContainer;
            if (entry->PrevOfContainer)
                entry->PrevOfContainer->NextOfContainer = entry->NextOfContainer;
            else if (entry->NextOfContainer)
                ByContainer[entry->Container] = entry->NextOfContainer;
            else
                ByContainer.erase(entry->Container);
        }
        if (entry->Charged)
            ::qv::lua::impl::GiveBackHeld(EntryBytes);
        delete entry;
    }

    static void Link(ElementWatch* watch, ElementEntry* entry)
    {
        watch->m_Entry = entry;
        watch->m_Prev = nullptr;
        watch->m_Next = entry->First;
        if (entry->First)
            entry->First->m_Prev = watch;
        entry->First = watch;
        watch->m_Gone = false;
        ++g_ElementReferenceCount;
    }

    /// Unlinks a watch from its entry, dropping the entry when it was the last.
    void Unlink(ElementWatch* watch)
    {
        ElementEntry* entry = watch->m_Entry;
        if (watch->m_Next)
            watch->m_Next->m_Prev = watch->m_Prev;
        if (watch->m_Prev)
            watch->m_Prev->m_Next = watch->m_Next;
        else
            entry->First = watch->m_Next;
        watch->m_Entry = nullptr;
        watch->m_Prev = watch->m_Next = nullptr;
        --g_ElementReferenceCount;
        if (!entry->First && !entry->Forgetting)
            Drop(entry);
    }

    /// The element of `entry` goes: every watch sees it gone, every record
    /// becomes a destroyed object (deleting what it still owns).
    void Forget(ElementEntry* entry)
    {
        entry->Forgetting = true;
        while (ElementWatch* watch = entry->First)
        {
            entry->First = watch->m_Next;
            if (entry->First)
                entry->First->m_Prev = nullptr;
            watch->m_Entry = nullptr;
            watch->m_Prev = watch->m_Next = nullptr;
            --g_ElementReferenceCount;
            if (ObjectRecord* record = watch->m_Record)
            {
                void (*release)(void*) = watch->m_Release;
                delete watch;
                record->Tracked = nullptr;
                ReleaseKeptRecord(record);
                void* object = record->Object;
                bool owned = record->Owned;
                record->Object = nullptr;
                record->Owned = false;
                if (owned && object && release)
                    release(object);
            }
            else
                watch->m_Gone = true;
        }
        Drop(entry);
    }

    /// Makes `record` follow the element of `entry` (nothing when it follows one already).
    void AddRecord(ElementEntry* entry, ObjectRecord* record, void (*release)(void*))
    {
        ElementWatch* watch = new ElementWatch;
        watch->m_Record = record;
        watch->m_Release = release;
        record->Tracked = watch;
        Link(watch, entry);
        if (record->Class && record->Class->ChargesKeptMemory())
        {
            Charge(entry);
            ChargeRecordWatch(record);
        }
    }

    void AddRecord(const void* container, const void* element, ObjectRecord* record, void (*release)(void*))
    {
        if (!record || !record->Object || record->Tracked)
            return;
        AddRecord(EntryAt(container, element), record, release);
    }

    static void ForgetListElement(const void* element) { ForgetElement(nullptr, element); }
    static ElementEntry* EntryOf(const ElementWatch* watch) { return watch->m_Entry; }
};

void ElementWatch::Follow(const void* container, const void* element)
{
    ElementRegistry& r = ElementRegistry::Get();
    if (m_Entry)
    {
        if (m_Entry->Container == container && m_Entry->Element == element)
            return;
        r.Unlink(this);
    }
    ElementEntry* entry = r.EntryAt(container, element);
    ElementRegistry::Link(this, entry);
    // The watch of an object a running level script keeps (a list position).
    if (::qv::lua::impl::InRestrictedRun())
        ElementRegistry::Charge(entry);
}

void ElementWatch::Unlink() { ElementRegistry::Get().Unlink(this); }

void TrackElementAtTop(lua_State* L, const void* container)
{
    if (ObjectRecord* record = ToObjectRecord(L, -1))
        ElementRegistry::Get().AddRecord(container, record->Object, record, nullptr);
}

void TrackLike(const ObjectRecord* source, ObjectRecord* record, void (*release)(void*))
{
    if (!source || !source->Tracked || !record || record == source || !record->Object || record->Tracked)
        return;
    // A copy of a record (a method of a class the object converts to runs on
    // one) shares its watch: the watch's entry is the element followed.
    if (ElementEntry* entry = ElementRegistry::EntryOf(source->Tracked))
        ElementRegistry::Get().AddRecord(entry, record, release);
}

void TrackResultOf(lua_State* L, const ObjectRecord* called, void (*release)(void*))
{
    if (!AnyElementReferences())
        return;
    ObjectRecord* result = ToObjectRecord(L, -1);
    if (!result)
        return;
    const ObjectRecord* source = called && called->Tracked ? called : nullptr;
    if (!source)
    {
        // A method of a class the object converts to ran on a copy of the
        // record: the closure's first upvalue is the object's own.
        const ObjectRecord* own = ToObjectRecord(L, lua_upvalueindex(1));
        if (own && own->Tracked)
            source = own;
    }
    TrackLike(source, result, release);
}

void UntrackElementReference(ObjectRecord* record)
{
    if (!record || !record->Tracked)
        return;
    ElementWatch* watch = record->Tracked;
    record->Tracked = nullptr;
    if (ElementRegistry::EntryOf(watch))
        ElementRegistry::Get().Unlink(watch);
    delete watch;
}

void FollowObjectOf(ObjectRecord* record)
{
    if (record && record->Object && !record->Owned && record->Class && record->Class->FollowsObjects())
        ElementRegistry::Get().AddRecord(record->Object, record->Object, record, nullptr);
}

void Disowned(ObjectRecord* record)
{
    ReleaseOwnedCharge(record);
    record->Owned = false;
    FollowObjectOf(record);
}

void ForgetElement(const void* container, const void* element)
{
    if (!AnyElementReferences())
        return;
    ElementRegistry& r = ElementRegistry::Get();
    auto found = r.ByPlace.find(Place{container, element});
    if (found != r.ByPlace.end())
        r.Forget(found->second);
}

void ForgetContainer(const void* container)
{
    if (!AnyElementReferences() || !container)
        return;
    ElementRegistry& r = ElementRegistry::Get();
    auto found = r.ByContainer.find(container);
    while (found != r.ByContainer.end())
    {
        r.Forget(found->second); // drops the entry, so the container's next comes first
        found = r.ByContainer.find(container);
    }
}

} // namespace i
} // namespace qvbind
