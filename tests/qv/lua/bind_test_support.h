#pragma once
// A plain binding host with Lua's standard libraries for the binding tests:
// runs Lua text and answers "" or the error text (the plain host's reports are Lua errors).
#include "qv/lua/qvbind/Bind.h"
#include "support/ErrorReports.h"

#include <string>
#include <vector>

class BindTestHost
{
public:
    BindTestHost() { luaL_openlibs(m_Host.GetLuaState()); lua_settop(m_Host.GetLuaState(), 0); }
    ~BindTestHost()
    {
        qvbind::CurrentHostScope scope(&m_Host); // collection may look for the host
        lua_close(m_Host.GetLuaState());
    }
    qvbind::CHost& Host() { return m_Host; }
    lua_State* L() { return m_Host.GetLuaState(); }

    /// Runs `declare` in a registration pass.
    template <class F>
    void Declare(F&& declare)
    {
        qvbind::BeginDeclarations(&m_Host);
        declare();
        qvbind::EndDeclarations();
    }

    std::string Exec(const std::string& code)
    {
        qvbind::CurrentHostScope scope(&m_Host);
        std::string error;
        if (luaL_loadstring(L(), code.c_str()) || lua_pcall(L(), 0, 0, 0))
        {
            error = lua_tostring(L(), -1) ? lua_tostring(L(), -1) : "(non-string error)";
            lua_pop(L(), 1);
        }
        return error;
    }

    void Collect()
    {
        qvbind::CurrentHostScope scope(&m_Host);
        lua_gc(L(), LUA_GCCOLLECT, 0);
    }

private:
    qvbind::CHost m_Host;
};

