// The charges of records for what they keep of C++ memory (KeptMemory.h).
#include "qv/lua/qvbind/KeptMemory.h"

#include "qv/lua/LuaGate.h"
#include "qv/lua/impl/RestrictedBudget.h"

namespace qvbind {
namespace i {

namespace {

namespace budget = ::qv::lua::impl;

/// A charge the share had no room for fails the bound call in progress once
/// its C++ objects are gone (outside a run nothing is refused).
void FailCallUnless(bool room)
{
    if (!room && budget::InRestrictedRun())
        ::qv::lua::g_GateOutOfMemory = true;
}

} // namespace

void ChargeKeptRecord(ObjectRecord* record)
{
    const GenericClass* c = record->Class;
    if (!c || !record->Object)
        return;
    if (c->IsCounted())
    {
        if (!(record->Kept & KeptHold))
        {
            record->Kept |= KeptHold;
            FailCallUnless(budget::HoldKept(record->Object, c->KeptBytes(record->Object)));
        }
        return;
    }
    if (!record->Owned)
        return; // what Lua merely refers to is kept by its owner
    if (!(record->Kept & KeptObject))
    {
        record->Kept |= KeptObject;
        FailCallUnless(budget::ChargeKept(record->Object, c->KeptBytes(record->Object)));
    }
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
    if (record->Kept & KeptHold)
        budget::ReleaseKept(record->Object);
    record->Kept = 0;
}

void ReleaseOwnedCharge(ObjectRecord* record)
{
    if (!(record->Kept & KeptObject))
        return;
    record->Kept &= static_cast<uint8_t>(~KeptObject);
    budget::SettleContainer(record->Object, 0);
}

void ReleasePointee(ObjectRecord* record)
{
    if (!(record->Kept & KeptPointee))
        return;
    record->Kept &= static_cast<uint8_t>(~KeptPointee);
    if (const void* element = record->Class->PointeeOf(record->Object))
        budget::ReleaseKept(element);
}

void HoldPointee(ObjectRecord* record)
{
    const GenericClass* c = record->Class;
    if ((record->Kept & KeptPointee) || !record->Owned || !c->ChargesKeptMemory())
        return;
    const void* element = c->PointeeOf(record->Object);
    if (!element)
        return; // an empty holder keeps nothing; a swap may give it an element later
    record->Kept |= KeptPointee;
    const GenericClass* elementClass = c->GetPointeeClass();
    FailCallUnless(budget::HoldKept(element, elementClass ? elementClass->KeptBytes(element) : 0));
}

} // namespace i
} // namespace qvbind
