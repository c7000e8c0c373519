#pragma once
// The Lua pointer class of a counted class X (its name ends in "PtrT"): an
// object holding one boost::intrusive_ptr<X>. The GUI, level and game APIs
// declare all their pointer classes with this one routine.
//
// - Constructor (X*): nil gives an empty pointer. An element object passed in
//   is adopted (Lua's record of it gives up ownership; the count decides its
//   life from then on). A pointer object passed in, or one converted
//   implicitly for an intrusive_ptr parameter, stays owned by Lua, so its own
//   reference is released when it is collected.
// - `get` (const): the element as a non-owned object, nil when empty.
// - `swap`: exchanges the held pointers; no count changes.
// - A pointer object answers X's methods and members and is accepted where X
//   (or a base of X) is expected. Used as its element while empty, it is
//   refused with a report: nothing is called through a null pointer.
// - A result of type intrusive_ptr<X> is always pushed as a pointer object,
//   never as nil, even when it holds nothing.
#include "qv/lua/qvbind/Bind.h"
#include "qv/lua/qvbind/KeptMemory.h"
#include "qv/misc/RefCounted.h"

#include <boost/intrusive_ptr.hpp>

#include <type_traits>

namespace qv {
namespace lua {

/// A call that may change the element an object keeps alive (`swap` of a
/// pointer class, a step of a position): the holds on the elements that the
/// objects taking part kept charged (KeptMemory.h), the object's own and a
/// first argument's of the same class, follow the elements.
class PointeeChangePolicy final : public qvbind::i::GenericMethodPolicy
{
public:
    PointeeChangePolicy() { m_Policies.push_back(this); }
    ~PointeeChangePolicy() override { m_Policies.clear(); }
    void BeforeCall(qvbind::CHost*, lua_State* L, qvbind::i::ObjectRecord* record, bool) override
    {
        if (!record)
            return;
        qvbind::i::ReleasePointee(record);
        if (qvbind::i::ObjectRecord* other = Other(L, record))
            qvbind::i::ReleasePointee(other);
    }
    int AfterCall(qvbind::CHost*, lua_State* L, qvbind::i::ObjectRecord* record, bool, int results) override
    {
        if (!record)
            return results;
        qvbind::i::HoldPointee(record);
        if (qvbind::i::ObjectRecord* other = Other(L, record))
            qvbind::i::HoldPointee(other);
        return results;
    }

private:
    /// The pointer object passed to the call, when it is one of the same class.
    static qvbind::i::ObjectRecord* Other(lua_State* L, const qvbind::i::ObjectRecord* record)
    {
        qvbind::i::ObjectRecord* other = qvbind::i::ToObjectRecord(L, 1);
        return other && other != record && other->Class == record->Class ? other : nullptr;
    }
};

/// Declares the pointer class of X under `name` in the declaring host's arena;
/// the caller adds it to its namespace right after X's class.
template <class X>
qvbind::i::CCl<boost::intrusive_ptr<X>>* DeclarePointerClass(const char* name)
{
    static_assert(std::is_base_of<misc::CRefCountedObj, X>::value, "a pointer class holds a counted class");
    typedef boost::intrusive_ptr<X> P;
    qvbind::i::CCl<P>* c = qvbind::Class<P>(name);
    c->SetHolder(true);
    c->SetPointee([](const void* holder) -> const void* { return static_cast<const P*>(holder)->get(); },
                  qvbind::i::ClassIdentity<X>());
    c->template ConvertsTo<X>();
    c->template Constructor<X*>(qvbind::Adopt(1));
    c->Method("get", static_cast<X* (P::*)() const>(&P::get));
    c->Method("swap", static_cast<void (P::*)(P&)>(&P::swap), qvbind::HostNew<PointeeChangePolicy>());
    return c;
}

} // namespace lua
} // namespace qv
