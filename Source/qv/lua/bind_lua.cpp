// The registration pass of qv.lua: further script hosts as objects, the
// engine's API for them, and any host found by its identifier.
#include "qv/lua/bind_qv.h"

#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/Bind.h"

namespace qv {
namespace lua {

bool BeginPass(qvbind::CHost* host)
{
    if (qvbind::BeginDeclarations(host))
        return true;
    host->ReportError("%s", "host stack overflow");
    return false;
}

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
    AddClass(lua, &(*Class<CLua>("CLua"))
                       .Constructor<const std::string&, bool>()
                       .Method("LoadScript", &CLua::LoadScript)
                       .Method("LoadLuaScripts", &CLua::LoadLuaScripts)
                       .Method("Run", static_cast<bool (CLua::*)(const std::wstring&)>(&CLua::Run))
                       .Method("Run", static_cast<bool (CLua::*)(const std::string&)>(&CLua::Run))
                       .Method("CheckFileChanges", &CLua::CheckFileChanges)
                       .Method("GetId", &CLua::GetId));

    // Merged after the class, so GetLua lands in the class table qv.lua.CLua.
    i::Namespace* luaClass = NewNamespace("CLua");
    AddFunction(luaClass, Function("GetLua", &CLua::GetLua));
    AddNamespace(lua, luaClass);

    AddNamespace(qv, lua);
    host->Insert(qv);
    EndDeclarations();
}

} // namespace lua
} // namespace qv
