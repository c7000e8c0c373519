// The charges of records for what they keep of C++ memory (KeptMemory.h).
// Each charge is remembered where it is given back from: a record's in the
// record, a counted object's in the object, a container's with the
// container's growth; none is looked up among the others.
#include "qv/lua/qvbind/KeptMemory.h"

#include "qv/lua/LuaGate.h"
#include "qv/lua/impl/RestrictedBudget.h"
#include "qv/lua/qvbind/ElementRefs.h"
#include "qv/lua/qvbind/impl/ScriptPool.h"
#include "qv/misc/RefCounted.h"

#include <cstdint>
#include <limits>

namespace qvbind {
namespace i {

namespace {

namespace budget = ::qv::lua::impl;

uint32_t Clamped(size_t bytes)
{
    constexpr size_t most = std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(bytes < most ? bytes : most);
}

/// One more hold on `counted`, whose object `object` of class `c` it is: the
/// first charges what keeping the object costs, remembered in the object.
bool HoldCounted(const ::qv::misc::CRefCountedObj* counted, const GenericClass* c, const void* object)
{
    ::qv::misc::CRefCountedObj::ScriptHold& hold = counted->GetScriptHold();
    // Counted first: a collection the charge makes may let go of other holds.
    if (hold.Holds++ > 0)
        return true;
    hold.Charged = Clamped(c->KeptBytes(object));
    return budget::ChargeHeld(hold.Charged);
}

/// One hold on `counted` less: the last gives its charge back.
void ReleaseCounted(const ::qv::misc::CRefCountedObj* counted)
{
    ::qv::misc::CRefCountedObj::ScriptHold& hold = counted->GetScriptHold();
    if (hold.Holds == 0 || --hold.Holds > 0)
        return;
    budget::GiveBackHeld(hold.Charged);
    hold.Charged = 0;
}

/// The record charges its object's heap itself.
void ChargeOwnHeap(ObjectRecord* record)
{
    if (record->Kept & KeptObject)
        return;
    record->Kept |= KeptObject;
    record->Charged = Clamped(record->Class->KeptBytes(record->Object));
    FailCallUnless(budget::ChargeHeld(record->Charged));
}

/// What the watch of a record that follows an element takes on the heap.
constexpr size_t WatchBytes = HeapBlockBytes(sizeof(ElementWatch));

/// The counted element the holder object of `record` keeps alive now (null when none).
const ::qv::misc::CRefCountedObj* CountedPointee(const ObjectRecord* record)
{
    const GenericClass* elementClass = record->Class->GetPointeeClass();
    return elementClass ? elementClass->CountedOf(record->Class->PointeeOf(record->Object)) : nullptr;
}

} // namespace

void FailCallUnless(bool room)
{
    if (!room && budget::InRestrictedRun())
        ::qv::lua::g_GateOutOfMemory = true;
}

void ChargeKeptRecord(ObjectRecord* record)
{
    const GenericClass* c = record->Class;
    if (!c || !record->Object)
        return;
    // Its own block is Lua memory, held to the share with the rest of it: a
    // block the heap lent the call past the share (the pool's room past it is
    // the engine's) is refused as the share refuses what it has no room for.
    if (budget::InRestrictedRun() && !MyOwns(record))
        FailCallUnless(budget::ChargeHeld(0));
    if (c->IsCounted())
    {
        if (record->Kept & (KeptHold | KeptObject))
            return;
        if (const ::qv::misc::CRefCountedObj* counted = c->CountedOf(record->Object))
        {
            record->Kept |= KeptHold;
            FailCallUnless(HoldCounted(counted, c, record->Object));
        }
        else
            ChargeOwnHeap(record); // counted by a count of its own: each record pays for it
        return;
    }
    if (!record->Owned)
        return; // what Lua merely refers to is kept by its owner; its watch is charged as it follows
    ChargeOwnHeap(record);
    if (c->IsGrowingContainer())
        if (const size_t elements = c->ContainerBytes(record->Object))
            FailCallUnless(budget::ChargeKept(record->Object, elements));
    if (c->HasPointee())
        HoldPointee(record);
}

void ReleaseKeptRecord(ObjectRecord* record)
{
    if (!record->Kept)
        return;
    if (record->Kept & KeptPointee)
        ReleasePointee(record);
    ReleaseOwnedCharge(record);
    if (record->Kept & KeptWatch)
        budget::GiveBackHeld(WatchBytes);
    if (record->Kept & KeptHold)
        if (const ::qv::misc::CRefCountedObj* counted = record->Class->CountedOf(record->Object))
            ReleaseCounted(counted);
    record->Kept = 0;
}

void ReleaseOwnedCharge(ObjectRecord* record)
{
    if (!(record->Kept & KeptObject))
        return;
    record->Kept &= static_cast<uint8_t>(~KeptObject);
    budget::GiveBackHeld(record->Charged);
    record->Charged = 0;
    // A container's elements were charged with its growth.
    if (record->Class->IsGrowingContainer())
        budget::SettleContainer(record->Object, 0);
}

void ReleasePointee(ObjectRecord* record)
{
    if (!(record->Kept & KeptPointee))
        return;
    record->Kept &= static_cast<uint8_t>(~KeptPointee);
    // The holder keeps the element it was given the hold for: only the calls
    // that may change it move the hold (PointeeChangePolicy).
    if (const ::qv::misc::CRefCountedObj* counted = CountedPointee(record))
        ReleaseCounted(counted);
}

void HoldPointee(ObjectRecord* record)
{
    const GenericClass* c = record->Class;
    if ((record->Kept & KeptPointee) || !record->Owned || !c->ChargesKeptMemory())
        return;
    const ::qv::misc::CRefCountedObj* counted = CountedPointee(record);
    if (!counted)
        return; // an empty holder keeps nothing; a swap may give it an element later
    record->Kept |= KeptPointee;
    FailCallUnless(HoldCounted(counted, c->GetPointeeClass(), c->PointeeOf(record->Object)));
}

void ChargeRecordWatch(ObjectRecord* record)
{
    if ((record->Kept & KeptWatch) || !record->Class || !record->Class->ChargesKeptMemory())
        return;
    record->Kept |= KeptWatch;
    FailCallUnless(budget::ChargeHeld(WatchBytes));
}

} // namespace i
} // namespace qvbind
