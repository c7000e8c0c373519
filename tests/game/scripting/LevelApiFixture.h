#pragma once
// A headless level with its own Lua state, as a level builds it: the engine
// and level APIs, g_Level and the shipped helpers, with the game's data
// folder as the working folder. Run() runs a chunk where level scripts run
// (their restricted environment); what the level API writes to the standard
// error stream is captured, and so are the binding library's reports.
#include "../LevelFixture.h"

#include "game/play/world/LevelScript.h"
#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/misc/GamePack.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

namespace leveltest {

/// Runs `code` where level scripts run (the restricted environment of the
/// level's state); fails with the Lua error.
inline ::testing::AssertionResult RunInLevelScriptEnvironment(qv::lua::CLua* lua, const std::string& code,
                                                              const char* name = "=level test chunk")
{
    if (!lua)
        return ::testing::AssertionFailure() << "the level has no Lua state";
    qvbind::CurrentHostScope scope(lua);
    lua_State* L = lua->GetLuaState();
    const int top = lua_gettop(L);
    std::string error;
    if (luaL_loadbuffer(L, code.data(), code.size(), name) != 0)
        error = lua_tostring(L, -1);
    else
    {
        lua->PushRestrictedEnvironment();
        lua_setfenv(L, -2);
        if (lua_pcall(L, 0, 0, 0) != 0)
            error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)";
    }
    lua_settop(L, top);
    if (error.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << error;
}

/// A full garbage collection of a level's state.
inline void CollectLevelState(qv::lua::CLua* lua)
{
    qvbind::CurrentHostScope scope(lua);
    lua_gc(lua->GetLuaState(), LUA_GCCOLLECT, 0);
}

/// Makes `object` (not owned by Lua; const objects stay const) a global of
/// the level scripts' environment.
template <class T>
void PublishToLevelScripts(qv::lua::CLua* lua, const char* name, T* object)
{
    qvbind::CurrentHostScope scope(lua);
    lua_State* L = lua->GetLuaState();
    lua->PushRestrictedEnvironment();
    qvbind::i::Result<T*>::Push(lua, L, object);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

class LevelApiTest : public LevelFixture
{
protected:
    /// `folder`: the working folder the level's state loads its helpers from.
    explicit LevelApiTest(const std::string& folder = std::string(qvtest::SourceDir()) + "/data/files")
        : m_Cwd(folder)
    {
    }
    void SetUp() override
    {
        qv::misc::CGamePack::Reopen(nullptr);
        LevelFixture::SetUp();
        Level->CreateScriptState();
        Level->StartStages();
    }
    void TearDown() override
    {
        LevelFixture::TearDown();
        qv::misc::CGamePack::Reopen(nullptr);
    }

    /// Runs `code` in the level scripts' environment; fails with the Lua error.
    ::testing::AssertionResult Run(const std::string& code, const char* name = "=level test chunk")
    {
        return RunInLevelScriptEnvironment(Level->GetScriptState(), code, name);
    }

    /// A full garbage collection of the level's state.
    void Collect() { CollectLevelState(Level->GetScriptState()); }

    CapturedStderr Out;
    CapturedErrors Errors;

private:
    qvtest::ScopedWorkingDirectory m_Cwd;
};

} // namespace leveltest
