// The level's own Lua state: the engine and level APIs, g_Level, the shipped
// helpers, and the level script compiled on its own as the body of
// "level_init".
#include "game/play/world/LevelScript.h"

#include "game/play/bricks/Brick.h"
#include "game/play/world/Level.h"
#include "game/play/world/LevelScriptBudget.h"
#include "game/scene/CompositeParticleSystem.h"
#include "game/services/ScriptObjectSweep.h"
#include "qv/diag/Log.h"
#include "qv/lua/Lua.h"
#include "qv/lua/impl/RestrictedBudget.h"
#include "qv/lua/bind_qv.h"
#include "qv/lua/qvbind/Bind.h"

namespace kd {

const char* const LevelHelpersScript = "scripts/helpers.lua";

namespace {

// The helper functions level scripts may call besides the level API.
const char* const ScriptHelperNames[] = {"Wait"};
// What the helpers must define for the level to run script threads.
const char* const RequiredHelperNames[] = {"CreateScript", "ManageThreads"};
// The helpers' maker of a script's own CreateScript, which finds functions
// by name in that script's environment only.
const char* const ScriptStarterMaker = "MakeScriptStarter";

// What the helpers report a script thread's error through: a global of the
// real state (the scripts' environment does not share it).
const char* const ScriptErrorReporter = "ReportScriptError";

LevelLuaApi& InstalledLevelLuaApi()
{
    static LevelLuaApi api;
    return api;
}

bool IsGlobalFunction(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    bool is = lua_isfunction(L, -1);
    lua_pop(L, 1);
    return is;
}

/// Copies the real global `name` into the table at the top (the scripts'
/// shared environment), when it exists.
void ShareGlobal(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        return;
    }
    lua_setfield(L, -2, name);
}

} // namespace

void SetLevelLuaApi(const LevelLuaApi& api) { InstalledLevelLuaApi() = api; }

// ---------------------------------------------------------------- context

CLevelScriptContext::CLevelScriptContext() : m_FrameTime(scriptbudget::FrameTime) {}

CLevelScriptContext& CLevelScriptContext::Instance()
{
    static CLevelScriptContext context;
    return context;
}

void CLevelScriptContext::ManageThreads()
{
    if (m_Lua)
        CallFunction("ManageThreads");
}

void CLevelScriptContext::Error(const std::string& text) { qv::diag::WriteErrorLine(text); }

bool CLevelScriptContext::CallFunction(const char* name, const ArgumentPusher& push)
{
    if (!m_Lua)
        return false;
    // The effects the level's scripts make are held to the level's limits.
    CParticleBudget::CLevelWork work;
    // Once the frame's budget is spent the call is refused without running
    // (reported once for the budget): it needs no arguments made for it, and
    // once that report was made, not even the state, which would cost each
    // of a flood of hooks the frame starts.
    if (m_Lua->IsScriptBudgetSpentAndReported())
        return false;
    const bool refused = m_Lua->IsScriptBudgetSpent();
    // What the engine does for the call before it runs (its arguments, a
    // brick's records for a hook) is the scripts' work too, charged with the
    // run: a frame that starts thousands of hooks pays for starting them. A
    // call inside a run is that run's work already.
    qv::lua::BudgetTime start;
    const bool charged = !refused && !qv::lua::impl::InRestrictedRun();
    if (charged)
        start = qv::lua::ReadChargeClocks();
    bool ok = false;
    m_Lua->RunProtected([&] {
        const int nargs = push && !refused ? push(m_Lua->GetLuaState()) : 0;
        ok = CallWithArguments(name, nargs, charged ? &start : nullptr);
    });
    return ok;
}

bool CLevelScriptContext::CallWithArguments(const char* name, int nargs, const qv::lua::BudgetTime* chargedFrom)
{
    lua_State* L = m_Lua->GetLuaState();
    const int top = lua_gettop(L) - nargs;
    if (!IsGlobalFunction(L, name))
    {
        lua_settop(L, top);
        m_Lua->ReportError("CallLuaFunction: error - can't find function %s.", name);
        return false;
    }
    lua_getglobal(L, name);
    lua_insert(L, top + 1);
    bool ok = m_Lua->CallRestricted(nargs, 0, qv::lua::CLua::DefaultInstructionLimit, chargedFrom);
    lua_settop(L, top);
    return ok;
}

bool CLevelScriptContext::DefineFunction(const std::string& name, const std::string& body)
{
    if (!m_Lua)
        return false;
    bool ok = false;
    m_Lua->RunProtected([&] { ok = Define(name, body); });
    return ok;
}

bool CLevelScriptContext::Define(const std::string& name, const std::string& body)
{
    lua_State* L = m_Lua->GetLuaState();
    const int top = lua_gettop(L);
    if (!m_Lua->LoadRestricted(body.data(), body.size(), name.c_str()))
    {
        lua_settop(L, top);
        return false;
    }
    // The body's own CreateScript starts functions of its own environment
    // (and the shared safe ones), never a global of the real state.
    lua_getglobal(L, ScriptStarterMaker);
    if (lua_isfunction(L, -1))
    {
        lua_getfenv(L, -2);
        if (lua_pcall(L, 1, 1, 0) == 0 && lua_isfunction(L, -1))
        {
            lua_getfenv(L, -2);
            lua_pushvalue(L, -2);
            lua_setfield(L, -2, "CreateScript");
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    else
        lua_pop(L, 1);
    lua_setglobal(L, name.c_str());
    lua_settop(L, top);
    return true;
}

// ---------------------------------------------------------------- level side

void CLevel::DeleteScriptState()
{
    CLevelScriptContext& context = CLevelScriptContext::Instance();
    if (context.GetLua() == m_ScriptState.get())
        context.ResetLua();
    if (m_ScriptState)
    {
        // Collecting the state's objects may look for the host.
        qvbind::CurrentHostScope scope(m_ScriptState.get());
        m_ScriptState.reset();
    }
}

void CLevel::CreateScriptState()
{
    DeleteScriptState();
    m_ScriptState.reset(new qv::lua::CLua(std::string(), false));
    qv::lua::CLua& lua = *m_ScriptState;
    // A new level (or the same one started again) may show one "Lua Error"
    // box; the rest of its scripts' errors are logged.
    lua.SetOneReportBox(true);
    qv::lua::BindQV(lua);

    const LevelLuaApi& api = InstalledLevelLuaApi();
    if (qvbind::BeginDeclarations(&lua))
    {
        if (api.CreateNamespace)
            lua.Insert(api.CreateNamespace());
        if (api.CreateParameterClasses)
            lua.Insert(api.CreateParameterClasses());
        // The level itself, not owned by the state, in a group of its own.
        qvbind::i::Namespace* level = qvbind::NewNamespace("");
        qvbind::AddConstant(level, qvbind::Constant("g_Level", this));
        lua.Insert(level);
        qvbind::EndDeclarations();
    }
    else
        lua.ReportError("%s", "host stack overflow");

    // The state is new and the old one's memory went with it, so no level
    // script can have made the registration above short of memory; what
    // follows runs protected all the same, as all the engine's work on it.
    {
        qvbind::CurrentHostScope scope(&lua);
        lua.RunProtected([&lua, &api] {
            lua_State* L = lua.GetLuaState();
            lua.PushErrorReporter();
            lua_setglobal(L, ScriptErrorReporter);
            lua.LoadScript(LevelHelpersScript);
            for (const char* name : RequiredHelperNames)
                if (!IsGlobalFunction(L, name))
                    qv::diag::CLog::Instance().Write("lua", qv::diag::LogError,
                                                     "%s does not define %s: the level's script threads cannot run",
                                                     LevelHelpersScript, name);

            // What level and brick scripts reach: the level API, g_Level and the
            // helpers meant for them, on top of the safe libraries.
            lua.PushRestrictedEnvironment();
            for (const char* const* name = api.Names; name && *name; ++name)
                ShareGlobal(L, *name);
            ShareGlobal(L, "g_Level");
            for (const char* name : ScriptHelperNames)
                ShareGlobal(L, name);
            lua_pop(L, 1);
        });
    }

    CLevelScriptContext::Instance().SetLua(m_ScriptState.get());
    OpenScriptBudget();
}

void CLevel::OpenScriptBudget()
{
    if (m_ScriptState)
        m_ScriptState->OpenScriptBudget(scriptbudget::FrameInstructions, CLevelScriptContext::Instance().GetFrameTime());
}

void CLevel::RunLevelScript(const std::string& script)
{
    if (script.empty() || !m_ScriptState)
        return;
    CLevelScriptContext& context = CLevelScriptContext::Instance();
    if (!context.DefineFunction("level_init", script))
        return;
    context.CallFunction("CreateScript", [](lua_State* L) {
        lua_pushliteral(L, "level_init");
        return 1;
    });
}

void ForgetBricksInScript(qv::lua::CLua& lua, const std::vector<const CBrick*>& bricks)
{
    std::vector<MemorySpan> spans;
    spans.reserve(bricks.size());
    for (const CBrick* brick : bricks)
        spans.push_back(MemorySpan{brick, sizeof(CBrick), brick});
    ForgetScriptObjects(lua, spans);
}

} // namespace kd
