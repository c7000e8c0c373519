#pragma once
// Element references: Lua objects that point at one element inside a
// container (what `front`, `back` or an iterator's `value` of a list hands
// out, what a cursor's `Get` hands out). They are not copies: they show every
// later change of their element, and stay usable while their element exists.
//
// The container's code tells this registry when elements go (erased, the
// container cleared or destroyed) and when they move to another container
// (swap, merge). Every Lua object still pointing at a gone element is then
// turned into a destroyed object: a later use is the "destroyed object"
// script error, never a read of freed memory. Objects made from an element
// reference (one of its members, a handle the element's methods return, a
// cast, an iterator into a member string) follow their element.
//
// Objects of some classes are elements of something larger that can go
// while a script holds them (a group of a settings tree, a campaign of the
// campaign list): such a class follows its objects (GenericClass::
// SetFollowsObjects). Every record of one that Lua does not own follows the
// object itself, and the object's code tells the registry when it goes, by
// its own address, through qv/misc/ElementFollowers.h (which code below the
// binding library can reach too).
//
// Nothing is paid while no element reference lives: every call checks one
// counter first. With references alive, forgetting costs one lookup per
// element that goes (or per reference held, for a whole container).
#include "qv/lua/qvbind/Declarations.h"
#include "qv/misc/ElementFollowers.h"

#include <cstddef>
#include <type_traits>

namespace qvbind {
namespace i {

/// The number of Lua objects that follow an element now.
inline size_t& g_ElementReferenceCount = ::qv::misc::g_ElementFollowers;

/// True while any Lua object follows an element (the one-load fast path).
inline bool AnyElementReferences() { return g_ElementReferenceCount != 0; }

/// Makes the object on top of the stack (when it is a record) follow the
/// element it points at, inside `container`.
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

/// The element at `element` of `container` goes: its followers become destroyed objects.
void ForgetElement(const void* container, const void* element);
/// Every element of `container` goes (cleared, destroyed).
void ForgetContainer(const void* container);
/// True when some Lua object follows an element of `container`.
bool HasElementReferences(const void* container);
/// Every element of `from` now lives in `to` (merge): its followers stay.
void MoveElementReferences(const void* from, const void* to);
/// The elements of the two containers change places (swap): followers stay.
void SwapElementReferences(const void* a, const void* b);

/// What a container class hands out element references of: specialised for
/// the containers whose elements are tracked (`Container` gives the address
/// elements are forgotten by).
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
