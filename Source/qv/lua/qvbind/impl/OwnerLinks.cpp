// Lifetime links between Lua objects: a record that points into another
// object (an iterator into a string, a handle to the object a method returned)
// keeps that object's userdata alive through its environment table.
//
// Every record linked to one owner shares one link table (a table whose first
// element is the owner): a script may hold a hundred thousand elements taken
// from one list, and a table each would double what they cost. The link
// tables are found again through a table of the registry whose keys and values
// are both weak: it keeps neither an owner nor a link table alive, so each goes
// in the same collection as before. A record that needs an environment
// of its own makes one (ClassDispatch.cpp), keeping the owner.
#include "qv/lua/qvbind/Iterators.h"

namespace qvbind {
namespace i {

namespace {
const char LinkTablesKey = 0;
} // namespace

void PushWeakRegistryTable(lua_State* L, const void* key, const char* mode)
{
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_type(L, -1) == LUA_TTABLE)
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushstring(L, mode);
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

void KeepOwnerAlive(lua_State* L, int owner)
{
    if (lua_type(L, -1) != LUA_TUSERDATA || lua_isnoneornil(L, owner))
        return;
    owner = owner < 0 && owner > LUA_REGISTRYINDEX ? lua_gettop(L) + owner + 1 : owner;
    PushWeakRegistryTable(L, &LinkTablesKey, "kv");
    lua_pushvalue(L, owner);
    lua_rawget(L, -2);
    if (lua_type(L, -1) != LUA_TTABLE)
    {
        lua_pop(L, 1);
        lua_createtable(L, 1, 0);
        lua_pushvalue(L, owner);
        lua_rawseti(L, -2, 1);
        lua_pushvalue(L, owner);
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_setfenv(L, -3);
    lua_pop(L, 1);
}

namespace {
// The environment of the userdata at index when it is an owner link made here
// or by KeepOwnerAlive (a table whose first element is a userdata): left on the stack.
bool PushOwnerLink(lua_State* L, int index)
{
    lua_getfenv(L, index);
    if (lua_type(L, -1) == LUA_TTABLE)
    {
        lua_rawgeti(L, -1, 1);
        bool link = lua_type(L, -1) == LUA_TUSERDATA;
        lua_pop(L, 1);
        if (link)
            return true;
    }
    lua_pop(L, 1);
    return false;
}
} // namespace

void ShareOwnerLink(lua_State* L, int from, int to)
{
    int top = lua_gettop(L);
    from = from < 0 ? top + from + 1 : from;
    to = to < 0 ? top + to + 1 : to;
    if (lua_type(L, from) != LUA_TUSERDATA || lua_type(L, to) != LUA_TUSERDATA)
        return;
    if (PushOwnerLink(L, from))
        lua_setfenv(L, to);
}

void LinkResultToCalledObject(lua_State* L, const void* object)
{
    if (lua_type(L, -1) != LUA_TUSERDATA || !ToObjectRecord(L, -1))
        return;
    // Only inside a method closure: upvalue 1 is the object's userdata, upvalue 3
    // (when the method is declared by a class the object converts to) the object as that class.
    ObjectRecord* called = ToObjectRecord(L, lua_upvalueindex(1));
    if (!called || (called->Object != object && lua_touserdata(L, lua_upvalueindex(3)) != object))
        return;
    if (lua_touserdata(L, -1) == lua_touserdata(L, lua_upvalueindex(1)))
        return;
    KeepOwnerAlive(L, lua_upvalueindex(1));
}

} // namespace i
} // namespace qvbind
