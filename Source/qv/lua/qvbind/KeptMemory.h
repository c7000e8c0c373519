#pragma once
// What a script keeps of C++ memory through its objects, paid from its share
// of the script pool.
//
// A record lives in the pool, but the object behind it often does not: a
// result returned by value is copied to the heap, a list owns its nodes, a
// counted object stays alive for as long as a record or a pointer object of
// a script holds it, a reference to an element follows it with a watch. In a
// host whose scripts come from data (a level's), every record that keeps
// such memory is charged for it when it is pushed, at its full size, and
// gives the charge back when it goes (collected, made a destroyed object, or
// taken over by C++):
//   - an object Lua owns: the heap block of its object and what the object
//     owns (a string's text), remembered in the record; a container's
//     elements are charged with its growth, under the container's address,
//     and given back as it shrinks or goes;
//   - a counted object: held once per object, whatever the number of its
//     records: the first hold charges what keeping the object costs, the
//     last one gives it back; the holds and the charge are kept in the
//     object itself (qv::misc::CRefCountedObj::ScriptHold);
//   - an object Lua owns that keeps a counted element alive (a pointer
//     object, a position in a list of counted objects): its own block, and
//     a hold on the element it keeps, which follows the element when a call
//     changes it (PointeeChangePolicy, PointerClass.h);
//   - a record that Lua merely refers to (a reference to an element of a
//     container): the watch with which it follows its element
//     (ElementRefs.h), whose entry for the element is charged with it.
// So a charge and its giving back take a fixed number of steps, whatever else
// scripts hold. Charges inside a restricted run count against the share, and
// a charge the share has no room for fails the bound call in progress with
// Lua's "not enough memory" once its C++ objects are gone (the charge stays
// until the record goes). The record's own block is Lua memory, held to the
// share as the rest of it is: the heap's loans serve a bound call's C++ work,
// and a record block they lend a call past the share fails the call the same
// way. Records the engine pushes for scripts outside a run (a hook's
// arguments) are charged too, without refusal.
#include "qv/lua/qvbind/Declarations.h"

#include <cstddef>
#include <list>
#include <string>

namespace qvbind {
namespace i {

/// The bytes the system heap takes for a block of `payload` bytes: the
/// payload and the allocator's header, in 16-byte steps, 32 at least.
constexpr size_t HeapBlockBytes(size_t payload)
{
    return payload + 8 <= 32 ? 32 : (payload + 8 + 15) / 16 * 16;
}

/// The heap a T owns besides its own block (0 for plain objects). Containers
/// and texts specialise it; classes of the program give their own function
/// to their declaration (GenericClass::SetKeptBytes) where they own more.
template <class T, class = void>
struct OwnedHeapBytes
{
    static constexpr bool Owns = false;
    static size_t Of(const T&) { return 0; }
};

template <class C, class Tr, class A>
struct OwnedHeapBytes<std::basic_string<C, Tr, A>>
{
    static constexpr bool Owns = true;
    static size_t Of(const std::basic_string<C, Tr, A>& s)
    {
        // The text is on the heap once it outgrows the string's own buffer.
        constexpr size_t inside = 16 / sizeof(C) - 1;
        return s.capacity() > inside ? HeapBlockBytes((s.capacity() + 1) * sizeof(C)) : 0;
    }
};

template <class T, class A>
struct OwnedHeapBytes<std::list<T, A>>
{
    static constexpr bool Owns = true;
    /// One element's node: the element and its two links.
    static constexpr size_t NodeBytes = HeapBlockBytes(sizeof(T) + 2 * sizeof(void*));
    static size_t Of(const std::list<T, A>& l)
    {
        size_t bytes = l.size() * NodeBytes;
        if constexpr (OwnedHeapBytes<T>::Owns)
            for (const T& element : l)
                bytes += OwnedHeapBytes<T>::Of(element);
        return bytes;
    }
};

/// What keeping one T costs on the heap: its block and what it owns.
template <class T>
size_t KeptBytesOf(const void* object)
{
    return HeapBlockBytes(sizeof(T)) + OwnedHeapBytes<T>::Of(*static_cast<const T*>(object));
}

/// A charge the share had no room for (`room` false) fails the bound call in
/// progress with Lua's out-of-memory error once its C++ objects are gone;
/// nothing outside a restricted run.
void FailCallUnless(bool room);
/// Charges what a record pushed into a host whose scripts come from data
/// keeps (see above); called by GenericClass::PushRecord.
void ChargeKeptRecord(ObjectRecord* record);
/// The record starts to follow an element with a watch of its own: charged
/// with the record, given back with it.
void ChargeRecordWatch(ObjectRecord* record);
/// Gives back what the record was charged; called wherever a record loses
/// its object or stops owning it. Nothing when it was charged nothing.
void ReleaseKeptRecord(ObjectRecord* record);
/// The record's object was taken over by C++ code (adopted): Lua no longer
/// owns it, and what the record was charged for owning it goes back.
void ReleaseOwnedCharge(ObjectRecord* record);
/// The object of a record that keeps an element alive is about to keep
/// another (a swap, a step): its hold on the element it held goes;
/// HoldPointee takes one on the element it keeps then.
void ReleasePointee(ObjectRecord* record);
void HoldPointee(ObjectRecord* record);

} // namespace i
} // namespace qvbind
