#include "game/KDAppStandIns.h"

#include <lua.hpp>

#include "game/GameHelpers.h"
#include "qv/misc/FileSystem.h"
#include "qv/diag/Log.h"
#include "qv/lua/Lua.h"
#include "qv/misc/StringUtils.h"

namespace kd { namespace standin {

namespace {

int LuaLogA(lua_State* L)
{
    const char* channel = luaL_checkstring(L, 1);
    const int level = static_cast<int>(luaL_checknumber(L, 2));
    const char* text = luaL_checkstring(L, 3);
    qv::diag::CLog::Instance().Write(channel, level, "%s", text);
    return 0;
}

} // namespace

void BindQV(qv::lua::CLua& lua)
{
    lua_State* L = lua.GetLuaState();
    const int top = lua_gettop(L);
    lua_getglobal(L, "qv");
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setglobal(L, "qv");
    }
    lua_newtable(L);
    const char* levels[4] = {"LogTrace", "LogInfo", "LogWarning", "LogError"};
    for (int i = 0; i < 4; ++i)
    {
        lua_pushnumber(L, i);
        lua_setfield(L, -2, levels[i]);
    }
    lua_pushcfunction(L, &LuaLogA);
    lua_setfield(L, -2, "LogA");
    lua_setfield(L, -2, "diag");
    lua_settop(L, top);
}

void RegisterGameLuaApi(qv::lua::CLua&) {}
void RegisterCampaignLuaApi(qv::lua::CLua&) {}

void SetCampaignsFolder(const std::wstring& folder)
{
    if (!kd::DirectoryExists(folder))
        ::CreateFolderPathW(folder.c_str());
}

void LoadCampaigns() { qv::diag::CLog::Instance().Write("kd", qv::diag::LogInfo, "campaign list: none yet"); }

void StepPhysics(float) {}
void ProcessPhysicsEvents() {}
void ClearPhysicsWorld() {}

bool IsGameCenterAvailable() { return false; }
void AuthenticateLocalPlayer(void (*callback)(bool))
{
    if (callback)
        callback(false);
}

}} // namespace kd::standin
