// The registration pass of qv.lua: further script hosts as objects, the
// engine's API for them, and any host found by its identifier. It binds the
// root registration (BindQV), so it belongs to the application's layer.
#include "qv/lua/bind_passes.h"

#include "qv/lua/LentHosts.h"
#include "qv/lua/Lua.h"
#include "qv/lua/bind_qv.h"
#include "qv/lua/qvbind/Bind.h"

namespace qv {
namespace lua {
namespace {

// Its address keys, in a state's registry, the table of the hosts that state's
// scripts made: host pointer -> the object that owns it (weak values).
const char ScriptHostsKey = 0;

void PushScriptHosts(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&ScriptHostsKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushstring(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, const_cast<char*>(&ScriptHostsKey));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

/// A policy on one declaration that looks at the host object it produced.
class ScriptHostPolicy : public qvbind::i::GenericMethodPolicy
{
public:
    ScriptHostPolicy() { m_Policies.push_back(this); }
    ~ScriptHostPolicy() override { m_Policies.clear(); }
    int AfterCall(qvbind::CHost*, lua_State* L, qvbind::i::ObjectRecord*, bool, int results) override
    {
        qvbind::i::ObjectRecord* host = results == 1 ? qvbind::i::ToObjectRecord(L, -1) : nullptr;
        if (host && host->Object)
        {
            PushScriptHosts(L);
            lua_pushlightuserdata(L, host->Object);
            Handle(L, host);
            lua_pop(L, 1);
        }
        return results;
    }

protected:
    /// The stack holds the host's object, the table of script hosts and the host's key.
    virtual void Handle(lua_State* L, qvbind::i::ObjectRecord* host) = 0;
};

/// On the host constructor: remembers the new object that owns the host.
class RememberScriptHost final : public ScriptHostPolicy
{
    void Handle(lua_State* L, qvbind::i::ObjectRecord*) override
    {
        lua_pushvalue(L, -3);
        lua_rawset(L, -3);
    }
};

/// On GetLua: a host this state's scripts made is answered with the very
/// object that owns it, so what a script keeps from GetLua keeps the host
/// alive instead of pointing at a host its owner's collection deleted. Any
/// other host is lent, and the object lent is cleared when the host goes.
class AnswerOwningObject final : public ScriptHostPolicy
{
    void Handle(lua_State* L, qvbind::i::ObjectRecord* host) override
    {
        lua_rawget(L, -2);
        qvbind::i::ObjectRecord* owner = qvbind::i::ToObjectRecord(L, -1);
        if (owner && owner->Object == host->Object)
            lua_replace(L, -3);
        else
        {
            lua_pop(L, 1);
            RememberLentHost(host->Object, host);
        }
    }
};

/// The collection of a host object: a lent one leaves the lent list; the one
/// that owns its host hands the host to CHost::Destroy, which waits while the
/// host is running (its own script may be what dropped it).
void CollectHostObject(qvbind::i::ObjectRecord* record)
{
    ForgetLentObject(record);
    if (record->Owned && record->Object)
    {
        record->Owned = false;
        qvbind::CHost::Destroy(static_cast<CLua*>(record->Object));
    }
}

/// The host's identifier as a read-only copy that Lua owns: it stays
/// readable after the host is gone.
const std::string GetId(const CLua& lua)
{
    return lua.GetId();
}

} // namespace

void BindLua(qvbind::CHost* host)
{
    using namespace qvbind;
    if (!BeginPass(host))
        return;
    i::Namespace* qv = NewNamespace("qv");
    i::Namespace* lua = NewNamespace("lua");
    AddFunction(lua, Function("BindQV", &BindQV));

    // A host a script makes is Lua's: collecting it closes its state and
    // removes its identifier (only when the registry entry is that host's).
    i::CCl<CLua>* luaHost = Class<CLua>("CLua");
    luaHost->SetCollectHook(&CollectHostObject);
    AddClass(lua, &(*luaHost)
                       .Constructor<const std::string&, bool>(HostNew<RememberScriptHost>())
                       .Method("LoadScript", &CLua::LoadScript)
                       .Method("LoadLuaScripts", &CLua::LoadLuaScripts)
                       .Method("Run", static_cast<bool (CLua::*)(const std::wstring&)>(&CLua::Run))
                       .Method("Run", static_cast<bool (CLua::*)(const std::string&)>(&CLua::Run))
                       .Method("CheckFileChanges", &CLua::CheckFileChanges)
                       .Method("GetId", &GetId));

    // Merged after the class, so GetLua lands in the class table qv.lua.CLua.
    i::Namespace* luaClass = NewNamespace("CLua");
    AddFunction(luaClass, Function("GetLua", &CLua::GetLua, HostNew<AnswerOwningObject>()));
    AddNamespace(lua, luaClass);

    AddNamespace(qv, lua);
    host->Insert(qv);
    EndDeclarations();
}

} // namespace lua
} // namespace qv
