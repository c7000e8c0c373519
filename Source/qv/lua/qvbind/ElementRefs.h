#pragma once
// Element references: Lua objects that point at one element inside a
// container (what `front`, `back` or an iterator's `value` of a list hands
// out, what a cursor's `Get` hands out). They are not copies: they show every
// later change of their element, and stay usable while their element exists.
//
// The container's code tells this registry when elements go (erased, the
// container cleared or destroyed). Every Lua object still pointing at a gone
// element is then turned into a destroyed object: a later use is the
// "destroyed object" script error, never a read of freed memory. Objects made
// from an element reference (one of its members, a handle the element's
// methods return, a cast, an iterator into a member string) follow their
// element.
//
// An element is known by its place: the container that forgets it and its
// address. Elements of a list are known by their address alone (no
// container): a list node never moves, so a swap or a merge that carries
// elements into another list changes nothing here, and a list that goes
// forgets its elements one by one. Other containers (a settings tree, the
// campaign list, a cursor's table) forget all their elements at once by the
// container's address.
//
// Objects of some classes are elements of something larger that can go
// while a script holds them (a group of a settings tree, a campaign of the
// campaign list): such a class follows its objects (GenericClass::
// SetFollowsObjects). Every record of one that Lua does not own follows the
// object itself, and the object's code tells the registry when it goes, by
// its own address, through qv/misc/ElementFollowers.h (which code below the
// binding library can reach too).
//
// Besides records, C++ objects can follow an element through an
// ElementWatch (a list position follows its node that way): the watch is
// told that its element went, and its owner refuses to be used.
//
// Costs: nothing while nothing follows an element (every call checks one
// counter first). Taking a reference, collecting it and making it a
// destroyed object each cost the same whatever else follows its element or
// its container; forgetting an element costs one lookup, plus one step per
// object that followed it.
#include "qv/lua/qvbind/Declarations.h"
#include "qv/misc/ElementFollowers.h"

#include <cstddef>
#include <type_traits>

namespace qvbind {
namespace i {

struct ElementEntry;

/// The number of Lua objects and watches that follow an element now.
inline size_t& g_ElementReferenceCount = ::qv::misc::g_ElementFollowers;

/// True while anything follows an element (the one-load fast path).
inline bool AnyElementReferences() { return g_ElementReferenceCount != 0; }

/// Follows one element for its owner: once the element goes, the watch
/// follows nothing and says so. Not copyable: its place is linked into the
/// registry; an owner that is copied makes its copy follow anew.
class ElementWatch
{
public:
    ElementWatch() = default;
    ElementWatch(const ElementWatch&) = delete;
    ElementWatch& operator=(const ElementWatch&) = delete;
    ~ElementWatch() { Stop(); }

    /// Follows the element at `element` of `container` (null: a list's
    /// element, known by its address alone), and no longer what it followed.
    void Follow(const void* container, const void* element);
    /// Follows nothing, and has not seen its element go.
    void Stop()
    {
        if (m_Entry)
            Unlink();
        m_Gone = false;
    }
    /// True when the element it followed went.
    bool Gone() const { return m_Gone; }

private:
    friend struct ElementRegistry;
    void Unlink();

    ElementEntry* m_Entry = nullptr;
    ElementWatch* m_Prev = nullptr;
    ElementWatch* m_Next = nullptr;
    /// A record the registry made this watch for (it becomes a destroyed
    /// object when the element goes), and what deletes the record's own object.
    ObjectRecord* m_Record = nullptr;
    void (*m_Release)(void*) = nullptr;
    bool m_Gone = false;
};

/// Makes the object on top of the stack (when it is a record) follow the
/// element it points at, inside `container` (null for a list's element).
void TrackElementAtTop(lua_State* L, const void* container);
/// Makes `record` follow what `source` follows (nothing when `source`
/// follows nothing). `release`, when given, deletes the record's object if
/// the record still owns it when its element goes.
void TrackLike(const ObjectRecord* source, ObjectRecord* record, void (*release)(void*) = nullptr);
/// The same for the object on top of the stack, made by a call on the
/// object `called` (a method's object; inside a method closure the
/// closure's own object is looked at when `called` is a copy).
void TrackResultOf(lua_State* L, const ObjectRecord* called, void (*release)(void*) = nullptr);
/// Called by the collection of a record that follows an element.
void UntrackElementReference(ObjectRecord* record);
/// Makes `record` follow its own object when its class follows its objects
/// and Lua does not own it (a record just pushed, or one whose object was
/// just taken over from Lua).
void FollowObjectOf(ObjectRecord* record);
/// The record's object was taken over from Lua: Lua no longer owns it, and
/// the record follows it when its class follows its objects.
void Disowned(ObjectRecord* record);

/// The element at `element` of `container` (null for a list's element)
/// goes: its followers become destroyed objects, its watches see it gone.
void ForgetElement(const void* container, const void* element);
/// Every element of `container` goes (cleared, destroyed).
void ForgetContainer(const void* container);

/// What a container class hands out element references of: specialised for
/// the containers whose elements are tracked (`Container` gives the address
/// elements are forgotten by; null for a list, whose elements are forgotten
/// one by one).
template <class T>
struct ElementsOf : std::false_type
{
};

/// Deletes an object of type T (for TrackLike's release).
template <class T>
void DeleteObject(void* object)
{
    delete static_cast<T*>(object);
}

} // namespace i
} // namespace qvbind
