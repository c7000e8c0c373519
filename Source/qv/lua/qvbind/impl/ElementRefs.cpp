// The registry of element references: container -> element -> the records
// that follow it, and each record's place, so that its collection takes it
// out again. Records live in Lua userdata, which never move; a record is in
// the registry from the moment it is tracked until it is collected or its
// element goes, whichever comes first. Everything runs on the thread that
// runs the Lua states.
#include "qv/lua/qvbind/ElementRefs.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace qvbind {
namespace i {

namespace {

struct Follower
{
    ObjectRecord* Record;
    /// Deletes the record's own object when the element goes first (null: nothing to delete).
    void (*Release)(void*);
};

typedef std::unordered_map<const void*, std::vector<Follower>> Elements;

struct Place
{
    const void* Container;
    const void* Element;
};

struct Registry
{
    std::unordered_map<const void*, Elements> ByContainer;
    std::unordered_map<const ObjectRecord*, Place> ByRecord;
};

Registry& TheRegistry()
{
    static Registry* registry = new Registry; // outlives every Lua state, also at exit
    return *registry;
}

void Add(const void* container, const void* element, ObjectRecord* record, void (*release)(void*))
{
    if (!record || !record->Object || record->Tracked)
        return;
    Registry& r = TheRegistry();
    r.ByContainer[container][element].push_back(Follower{record, release});
    r.ByRecord[record] = Place{container, element};
    record->Tracked = true;
    ::qv::misc::g_ForgetElementFollowers = &ForgetContainer; // code below the library forgets through it
    ++g_ElementReferenceCount;
}

/// Turns a follower into a destroyed object (deleting what it still owns).
void Destroy(const Follower& f, Registry& r)
{
    ObjectRecord* record = f.Record;
    r.ByRecord.erase(record);
    --g_ElementReferenceCount;
    record->Tracked = false;
    void* object = record->Object;
    bool owned = record->Owned;
    record->Object = nullptr;
    record->Owned = false;
    if (owned && object && f.Release)
        f.Release(object);
}

/// The followers of every element of a container, taken out of the registry.
Elements TakeContainer(Registry& r, const void* container)
{
    Elements elements;
    auto c = r.ByContainer.find(container);
    if (c != r.ByContainer.end())
    {
        elements = std::move(c->second);
        r.ByContainer.erase(c);
    }
    return elements;
}

/// Puts followers taken out of one container into `container` (the elements moved there).
void Settle(Registry& r, Elements& elements, const void* container)
{
    if (elements.empty())
        return;
    Elements& target = r.ByContainer[container];
    for (auto& element : elements)
    {
        for (const Follower& f : element.second)
            r.ByRecord[f.Record].Container = container;
        std::vector<Follower>& followers = target[element.first];
        followers.insert(followers.end(), element.second.begin(), element.second.end());
    }
}

void DestroyAll(Elements& elements, Registry& r)
{
    for (auto& element : elements)
        for (const Follower& f : element.second)
            Destroy(f, r);
}

} // namespace

void TrackElementAtTop(lua_State* L, const void* container)
{
    if (ObjectRecord* record = ToObjectRecord(L, -1))
        Add(container, record->Object, record, nullptr);
}

void TrackLike(const ObjectRecord* source, ObjectRecord* record, void (*release)(void*))
{
    if (!source || !source->Tracked || !record || record == source)
        return;
    Registry& r = TheRegistry();
    auto place = r.ByRecord.find(source);
    if (place != r.ByRecord.end())
        Add(place->second.Container, place->second.Element, record, release);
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
    Registry& r = TheRegistry();
    record->Tracked = false;
    auto place = r.ByRecord.find(record);
    if (place == r.ByRecord.end())
        return;
    const Place where = place->second;
    r.ByRecord.erase(place);
    --g_ElementReferenceCount;
    auto container = r.ByContainer.find(where.Container);
    if (container == r.ByContainer.end())
        return;
    auto element = container->second.find(where.Element);
    if (element == container->second.end())
        return;
    std::vector<Follower>& followers = element->second;
    for (size_t n = 0; n < followers.size(); ++n)
        if (followers[n].Record == record)
        {
            followers[n] = followers.back();
            followers.pop_back();
            break;
        }
    if (followers.empty())
        container->second.erase(element);
    if (container->second.empty())
        r.ByContainer.erase(container);
}

void FollowObjectOf(ObjectRecord* record)
{
    if (record && record->Object && !record->Owned && record->Class && record->Class->FollowsObjects())
        Add(record->Object, record->Object, record, nullptr);
}

void Disowned(ObjectRecord* record)
{
    record->Owned = false;
    FollowObjectOf(record);
}

void ForgetElement(const void* container, const void* element)
{
    if (!AnyElementReferences())
        return;
    Registry& r = TheRegistry();
    auto c = r.ByContainer.find(container);
    if (c == r.ByContainer.end())
        return;
    auto e = c->second.find(element);
    if (e == c->second.end())
        return;
    std::vector<Follower> followers = std::move(e->second);
    c->second.erase(e);
    if (c->second.empty())
        r.ByContainer.erase(c);
    for (const Follower& f : followers)
        Destroy(f, r);
}

void ForgetContainer(const void* container)
{
    if (!AnyElementReferences())
        return;
    Registry& r = TheRegistry();
    Elements elements = TakeContainer(r, container);
    DestroyAll(elements, r);
}

bool HasElementReferences(const void* container)
{
    return AnyElementReferences() && TheRegistry().ByContainer.count(container) != 0;
}

void MoveElementReferences(const void* from, const void* to)
{
    if (!AnyElementReferences() || from == to)
        return;
    Registry& r = TheRegistry();
    Elements moved = TakeContainer(r, from);
    Settle(r, moved, to);
}

void SwapElementReferences(const void* a, const void* b)
{
    if (!AnyElementReferences() || a == b)
        return;
    Registry& r = TheRegistry();
    Elements ofA = TakeContainer(r, a);
    Elements ofB = TakeContainer(r, b);
    Settle(r, ofA, b);
    Settle(r, ofB, a);
}

} // namespace i
} // namespace qvbind
