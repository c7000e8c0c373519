#pragma once
// qv::lua::CLua: a named Lua state of the program. It loads scripts from the
// game pack, runs Lua text, reports script errors to the user and the log
// without stopping the game, paces garbage collection, and runs code that
// comes from level data in a restricted environment.
#include "qv/lua/BudgetClock.h"
#include "qv/lua/LuaGate.h"
#include "qv/lua/qvbind/Host.h"
#include "qv/lua/qvbind/ProtectedRun.h"

#include <boost/noncopyable.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qv/misc/FileWatcher.h"

namespace qv {
namespace lua {

class CLua : public qvbind::CHost, private boost::noncopyable
{
public:
    /// Instructions a restricted body may run before it is stopped.
    static constexpr long DefaultInstructionLimit = 10000000;

    /// A new state with the standard libraries and lfs; a non-empty id is
    /// registered unless another state already holds it.
    CLua(const std::string& id, bool watchFiles);
    ~CLua() override;

    /// The registered state of that id, or null.
    static CLua* GetLua(const std::string& id);

    /// Loads and runs one script file from the game pack. A missing file runs
    /// nothing and reports nothing; precompiled chunks are refused.
    void LoadScript(const char* path);
    /// Loads every file directly inside the folder (give it with its trailing "/")
    /// whose path contains ".lua".
    void LoadLuaScripts(const char* folder);
    /// Runs Lua text. @return true on success; errors are reported.
    bool Run(const std::string& code);
    /// Wide text is converted to UTF-8 first.
    bool Run(const std::wstring& code);
    /// Reloads the script files the watcher reports as changed, in the order
    /// reported, then clears the reports. Nothing for a state that does not watch.
    void CheckFileChanges();
    /// The watcher of the loaded script files; null unless the state watches.
    misc::CFileWatcher* GetFileWatcher() { return m_Watcher.get(); }
    const std::string& GetId() const { return m_Id; }

    /// Shows the text in a "Lua Error" box (or hands it to the hosts' error
    /// report observer when one is installed) and logs it, caption and text,
    /// as one entry of channel "lua" at level 3; returns normally.
    ///
    /// Reports of a restricted run (code from level data) are its script's:
    /// one made for a call of the script (bound code refusing it) begins with
    /// the script's name and line, as Lua's own errors do; Lua's error for
    /// using the nil that a member unknown to bound code gave (calling it,
    /// say) is not reported again when the unknown member was, at that place
    /// in the same run; and the time a report's box stays up (the player
    /// reads it) is not charged to the run's budget.
    void ReportError(const char* format, ...) override;
    /// Reports the error value on top of the stack and pops it.
    virtual void OnError();
    /// Pushes a function for Lua code that catches the errors of scripts (the
    /// helpers that keep a level's script threads): called with an error, it
    /// reports it as a failed run's error is reported. Once the budget of the
    /// restricted run in progress is spent it reports nothing and raises the
    /// stop, as every call made with a spent budget does: the error is then
    /// the stop, or what the stop left the script, and the stop has its one
    /// report; the caller's work ends there.
    void PushErrorReporter();
    /// Runs `work()`, C++ code of the engine that pushes values onto this
    /// state, sets fields in it or calls into it, as one protected call on
    /// the state (qvbind::RunProtected, with this state the current host): a
    /// Lua error raised inside it (out of memory included) or an exception it
    /// throws ends the work there and is reported as one "Lua Error", and the
    /// game goes on. The work sees a stack of its own (what was pushed before
    /// is not reachable by index), which is emptied after. Inside, the state
    /// allocates as bound calls do: what the pool refuses the heap lends, so
    /// that an error short of that loan's bound never skips the destructors
    /// of the work's C++ objects. Nests.
    /// @return false when the work failed.
    template <class Work>
    bool RunProtected(Work&& work);
    /// On: only the first report of this state shows its box; later ones are
    /// logged and written to standard error. For states whose scripts may fail
    /// every frame (a level's), where a box per report would hold the game for good.
    void SetOneReportBox(bool on) { m_OneReportBox = on; }

    /// One collection step on every registered state when more than 1000 ms of
    /// the time manager's clock passed since the last. Called once per frame.
    static void StepGarbageCollection();
    static void SetGCStepSize(int size);

    // Code from level data. PushRestrictedEnvironment, LoadRestricted and
    // CallRestricted leave their values on the caller's stack: they are
    // called inside engine work run protected (RunProtected) or inside a call
    // from Lua, never from the engine's own frames, where what they allocate
    // could raise outside any protected call. RunRestricted is whole by itself.
    /// Pushes the shared globals of restricted bodies (math, string, table, coroutine,
    /// os.time/clock/date/difftime and the safe base functions); the level adds its API to it.
    /// Bodies only read it: each has an environment of its own, gets its own copy of a
    /// library it touches and a read-only view of any other table found here.
    void PushRestrictedEnvironment();
    /// Compiles one body on its own and pushes it as a function with an environment of
    /// its own (globals it sets stay its own; `_G` is that environment). Precompiled
    /// chunks are refused. @return false (nothing pushed) after reporting the error.
    bool LoadRestricted(const char* code, size_t length, const char* chunkName);
    /// Compiles one body on its own and runs it in its restricted environment,
    /// stopped after `instructionLimit` instructions. Precompiled chunks are refused.
    /// @return true on success; errors are reported ("Lua Error").
    bool RunRestricted(const char* code, size_t length, const char* chunkName, long instructionLimit = DefaultInstructionLimit);
    /// Calls the function below nargs arguments under the instruction limit
    /// (protected; errors reported). @return true on success, results left on the stack.
    /// Work done in C for the body (string and table functions, allocations, calls into
    /// bound code) counts towards the limit; the body and the bound objects it makes may
    /// hold three quarters of the script pool at most. A run inside a run gets no more
    /// than the outer one has left, and the outer one pays for it.
    /// `chargedFrom`, when given, is a reading of the budget's clocks taken as
    /// the engine began its work for the call (making its arguments, say):
    /// under a budget, an outermost run is charged from there, and is refused
    /// as any run on a spent budget when that work spent it.
    bool CallRestricted(int nargs, int nresults, long instructionLimit = DefaultInstructionLimit,
                        const BudgetTime* chargedFrom = nullptr);
    /// Opens a budget that every restricted run of this state shares until the
    /// next one opens (a level opens one a frame): together they run at most
    /// `instructions` instructions, the work done in C++ for them included, and
    /// take at most `time` of the thread's CPU time, which the instruction
    /// count's hook checks (BudgetClock.h); time the thread spends off its core
    /// is not charged. As a backstop for a run that blocks, they may also take
    /// no more than BudgetWallTimes times `time` of wall time. A run gets no
    /// more than the budget has left. Once it is spent, the run that spent it
    /// is stopped and reported, and later runs are refused without running
    /// until the next budget opens: one report for the whole budget. Without
    /// a budget, each outermost run has its own instruction limit and no time
    /// limit.
    void OpenScriptBudget(long instructions, std::chrono::microseconds time);
    /// The wall time a budget allows, in times its CPU time.
    static constexpr int BudgetWallTimes = 10;
    /// True when the open budget is spent (false while none is open).
    bool IsScriptBudgetSpent() const;
    /// The open budget is spent and its refusal or stop was reported: every
    /// run until the next budget is refused without a word.
    bool IsScriptBudgetSpentAndReported() const { return IsScriptBudgetSpent() && m_Budget.Reported; }

private:
    /// One report (ShowReport), unless it repeats one of this run in other words.
    void Report(const std::string& text);
    /// The report of engine work that failed (RunProtected), with the error's text.
    void ReportFailedWork(const std::string& error);
    /// The function PushErrorReporter pushes; upvalue 1: this state.
    static int ReportCaughtError(lua_State* L);
    /// The "Lua Error" box, or the error report observer when one is
    /// installed, and the report's entry of the log.
    void ShowReport(const char* text);

    lua_State* m_State = nullptr;
    std::string m_Id;
    std::unique_ptr<misc::CFileWatcher> m_Watcher;
    int m_RestrictedEnvRef = LUA_NOREF;
    int m_BodyMetatableRef = LUA_NOREF;
    bool m_OneReportBox = false;
    bool m_ReportBoxShown = false;

    /// What the restricted runs of this state have left (OpenScriptBudget).
    struct ScriptBudget
    {
        bool Open = false;
        long Instructions = 0;
        /// What is left of its CPU time and of its wall time (the backstop).
        BudgetTime Time;
        /// The CPU time it opened with, and what collections of the scripts'
        /// garbage for their share may still take of it.
        std::chrono::nanoseconds Opened{};
        std::chrono::nanoseconds Collection{};
        /// The stop that spent it was reported.
        bool Reported = false;
    };
    ScriptBudget m_Budget;
};

template <class Work>
bool CLua::RunProtected(Work&& work)
{
    std::string error;
    if (qvbind::RunProtected(*this, std::forward<Work>(work), error))
        return true;
    ReportFailedWork(error);
    return false;
}

/// Pushes the value named by a dotted path ("a.b.c") from the globals and
/// returns true; on failure returns false with the stack unchanged. Tables
/// and full userdata are walked through; any other value stops the walk
/// (qvbind::i::PushGlobalByPath, whose warning holds).
bool PushGlobalByPath(lua_State* L, const char* name);

} // namespace lua
} // namespace qv
