// The Lua-side type and cast functions every host defines. "__cast_unsafe" is
// not offered (it would hand scripts an unchecked pointer), and "__const" can
// only make a record const, never take the flag away.
#include "qv/lua/LuaGate.h"
#include "qv/lua/qvbind/ElementRefs.h"
#include "qv/lua/qvbind/Host.h"
#include "qv/lua/qvbind/Wrappers.h"

#include <string>

namespace qvbind {
namespace i {

namespace {

const char* PlainTypeName(lua_State* L, int index)
{
    if (lua_type(L, index) == LUA_TLIGHTUSERDATA)
        return "raw pointer";
    if (lua_type(L, index) == LUA_TNONE)
        return lua_typename(L, LUA_TNIL);
    return lua_typename(L, lua_type(L, index));
}

int GetType(lua_State* L)
{
    return qv::lua::CallFromLua(L, [L] {
        if (ObjectRecord* r = ToObjectRecord(L, 1))
            lua_pushstring(L, r->Class->GetLuaPath().c_str());
        else
            lua_pushstring(L, PlainTypeName(L, 1));
        return 1;
    });
}

int GetTypeEx(lua_State* L)
{
    return qv::lua::CallFromLua(L, [L] {
        if (ObjectRecord* r = ToObjectRecord(L, 1))
        {
            std::string text = r->Class->GetLuaPath().str();
            if (r->Const)
                text += " const";
            if (r->Owned)
                text += " owned";
            lua_pushlstring(L, text.data(), text.size());
        }
        else
            lua_pushstring(L, PlainTypeName(L, 1));
        return 1;
    });
}

int GetRttiType(lua_State* L)
{
    return qv::lua::CallFromLua(L, [L] {
        if (ObjectRecord* r = ToObjectRecord(L, 1))
            lua_pushstring(L, r->Class->GetTypeInfo());
        else
            lua_pushstring(L, PlainTypeName(L, 1));
        return 1;
    });
}

// __const(value [, flag]): a record becomes const unless the flag is false;
// a false flag never clears const (that would let scripts write to objects
// the engine handed out read-only).
int SetConst(lua_State* L)
{
    return qv::lua::CallFromLua(L, [L] {
        if (lua_gettop(L) == 0)
        {
            lua_pushnil(L);
            return 1;
        }
        if (ObjectRecord* r = ToObjectRecord(L, 1))
            if (lua_gettop(L) < 2 || lua_toboolean(L, 2))
                r->Const = true;
        lua_pushvalue(L, 1);
        return 1;
    });
}

int Cast(lua_State* L)
{
    return qv::lua::CallFromLua(L, [L] {
        CHost* host = RequireCurrentHost();
        ObjectRecord* r = lua_gettop(L) >= 2 ? ToObjectRecord(L, 1) : nullptr;
        if (!r)
        {
            host->ReportError("%s", "LuaCast: missings parameters");
            return 0;
        }
        std::string path;
        if (lua_type(L, 2) == LUA_TSTRING)
            path = lua_tostring(L, 2);
        else if (lua_istable(L, 2))
        {
            lua_getfield(L, 2, "__QVBIND_LUANAMESPACEDESCRIPTIONTAG");
            if (lua_type(L, -1) == LUA_TSTRING)
                path = lua_tostring(L, -1);
            lua_pop(L, 1);
        }
        if (path.empty())
        {
            host->ReportError("%s", "LuaCast: can't retreive target type name");
            return 0;
        }
        GenericClass* target = host->FindGenericClassByName(path.c_str());
        if (!target)
        {
            host->ReportError("LuaCast: can't target generic class for %s", path.c_str());
            return 0;
        }
        void* object = r->Class->SafeCastToType(host, target->GetTypeInfo(), r->Object);
        if (!object)
        {
            lua_pushnil(L);
            return 1;
        }
        ObjectRecord* cast = target->PushRecord(L, object, false, r->Const);
        // The same object under another class, which Lua does not own: it
        // keeps the original alive, and goes with the element it may be.
        KeepOwnerAlive(L, 1);
        TrackLike(r, cast);
        return 1;
    });
}

} // namespace

void RegisterLuaSideFunctions(lua_State* L)
{
    lua_register(L, "__get_rtti_type", GetRttiType);
    lua_register(L, "__get_type", GetType);
    lua_register(L, "__get_typeex", GetTypeEx);
    lua_register(L, "__const", SetConst);
    lua_register(L, "__cast", Cast);
}

} // namespace i
} // namespace qvbind
