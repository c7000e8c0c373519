#pragma once
// Reading what a Lua global of the test state holds, to check the native
// side of what a script did.
#include <lua.hpp>

#include <boost/intrusive_ptr.hpp>

#include "qv/lua/qvbind/Bind.h"

namespace gametest {

/// The object of the plain object record in the global `name` (null when
/// the global is no object).
template <class T>
T* ObjectIn(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    auto* record = lua_type(L, -1) == LUA_TUSERDATA ? static_cast<qvbind::i::ObjectRecord*>(lua_touserdata(L, -1)) : nullptr;
    lua_pop(L, 1);
    return record ? static_cast<T*>(record->Object) : nullptr;
}

/// What the pointer object (of X's pointer class) in the global `name` holds.
template <class X>
X* HeldIn(lua_State* L, const char* name)
{
    boost::intrusive_ptr<X>* holder = ObjectIn<boost::intrusive_ptr<X>>(L, name);
    return holder ? holder->get() : nullptr;
}

} // namespace gametest
