#pragma once
// The running level's script state, reachable from code that has no level at
// hand (bricks, the level API glue), and the way code from level data enters
// it. A level's script and its bricks' scripts may come from a shared user
// campaign: each body is compiled on its own (never joined into other text),
// runs in the scripting host's restricted environment under the budget the
// level opens each frame (LevelScriptBudget.h), and so reaches neither files,
// commands, other Lua states nor the game's main state, nor holds up a frame.
// "scripts/helpers.lua" (shipped with the game) keeps the script threads; the
// bodies it starts stay restricted. It reports each thread's error on its own
// through the state's global "ReportScriptError" (CLua::PushErrorReporter),
// which the scripts' environment does not share.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct lua_State;
namespace qv { namespace lua { class CLua; struct BudgetTime; } }
namespace qvbind { namespace i { class Namespace; } }

namespace kd {

class CBrick;

/// Process-wide; points to at most one state, owned by the running level.
class CLevelScriptContext
{
public:
    static CLevelScriptContext& Instance();

    /// Stores the state (not owned).
    void SetLua(qv::lua::CLua* lua) { m_Lua = lua; }
    void ResetLua() { m_Lua = nullptr; }
    qv::lua::CLua* GetLua() const { return m_Lua; }

    /// The helpers' "ManageThreads" once per level frame; nothing without a state.
    void ManageThreads();
    /// The text, its control characters escaped as the log has them, and a
    /// line break on the standard error stream.
    void Error(const std::string& text);

    /// Pushes the arguments of a call onto the state; returns their number.
    typedef std::function<int(lua_State*)> ArgumentPusher;
    /// Calls the state's global function `name` with the values `push` pushes
    /// (none without it), under the level's budget (refused once the frame's
    /// budget is spent: what is not run then is dropped). A missing function
    /// is reported ("CallLuaFunction: error - can't find function %s.") and
    /// the arguments are dropped. The whole call, its arguments pushed, is one
    /// protected call on the state: an error of the engine's own work on it
    /// (out of memory, say) is one report, and the call does not happen.
    /// False on any failure or without a state.
    bool CallFunction(const char* name, const ArgumentPusher& push = ArgumentPusher());
    /// Compiles `body` alone and stores it as the global function `name`,
    /// with the restricted environment; its arguments reach it as `...`.
    /// A body that does not compile (or is precompiled) is reported and leaves
    /// `name` as it was; so is a failure of the engine's own work on the
    /// state (as for CallFunction).
    bool DefineFunction(const std::string& name, const std::string& body);

    /// The CPU time a level's scripts may take in one frame:
    /// scriptbudget::FrameTime unless set otherwise. Tests make it long, so
    /// that the instruction count alone decides where a script stops,
    /// whatever the machine's speed.
    std::chrono::microseconds GetFrameTime() const { return m_FrameTime; }
    void SetFrameTime(std::chrono::microseconds time) { m_FrameTime = time; }

private:
    CLevelScriptContext();
    /// CallFunction's work, inside its protected call: the arguments on top;
    /// the run is charged from `chargedFrom` when given.
    bool CallWithArguments(const char* name, int nargs, const qv::lua::BudgetTime* chargedFrom);
    /// DefineFunction's work, inside its protected call.
    bool Define(const std::string& name, const std::string& body);
    qv::lua::CLua* m_Lua = nullptr;
    std::chrono::microseconds m_FrameTime;
};

/// Bricks that have stopped existing (their level was reset) while `lua`
/// still holds them: every object of `lua` that refers to one of them (a
/// global, a kept reference, a waiting function's local) becomes a destroyed
/// object and gives back the reference it held, so a later use is reported
/// instead of acting on a brick of no level.
void ForgetBricksInScript(qv::lua::CLua& lua, const std::vector<const CBrick*>& bricks);

/// Path of the helper script every level state loads.
extern const char* const LevelHelpersScript;

/// The level scripting API a level state is given: a maker of its declaration
/// group (new and unnamed each time, consumed by the state it is inserted
/// into), a maker of the group of the classes its functions take as
/// parameters (kept in the level state, not published) and the global names it
/// publishes (null-terminated), which the level
/// shares with its scripts' environment. The game's script bindings, above the
/// play, make it and install it at start-up (kd::InstallLevelLuaApi); until
/// then a level state gets the engine's API and g_Level only.
struct LevelLuaApi
{
    qvbind::i::Namespace* (*CreateNamespace)() = nullptr;
    qvbind::i::Namespace* (*CreateParameterClasses)() = nullptr;
    const char* const* Names = nullptr;
};
void SetLevelLuaApi(const LevelLuaApi& api);

} // namespace kd
