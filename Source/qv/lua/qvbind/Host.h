#pragma once
// qvbind::CHost: one per Lua state. It creates the state over the script
// memory pool (or adopts one), owns every declaration published into it, the
// overload sets of global functions and the stack of temporaries built for
// calls, and defines how binding errors are reported.
#include "qv/lua/qvbind/Declarations.h"
#include "qv/lua/qvbind/ShortString.h"

#include <lua.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qvbind {

namespace i {
struct ArenaBlock;
class CScriptPool;
}

/// What the plain host's ReportError throws; the Lua entry gate turns it into a Lua error.
class CScriptError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class CHost
{
public:
    /// Default size of the process's script memory pool: 32 MiB (64-bit Lua needs
    /// about twice what the 5 MiB of 32-bit builds held).
    static constexpr size_t DefaultPoolSize = 32u << 20;
    /// Depth of the current-host stack.
    static constexpr int HostStackDepth = 32;

    /// Creates a new state on the script memory pool, with the panic handler and
    /// the Lua-side type and cast functions.
    CHost();
    /// Adopts an existing state (no pool, no panic handler).
    explicit CHost(lua_State* L);
    virtual ~CHost();
    CHost(const CHost&) = delete;
    CHost& operator=(const CHost&) = delete;

    /// Reports a binding error (printf-style). The plain host throws CScriptError,
    /// which the Lua entry gate raises as a Lua error once the C++ locals are gone.
    /// @warning script text must be passed as an argument ("%s"), never as the format.
    virtual void ReportError(const char* format, ...);

    /// Sees the text of every error report of every host before the host
    /// handles it (tests capture reports with it). A `qv::lua::CLua` with an
    /// observer installed shows no message box; it still logs. Empty: none.
    typedef std::function<void(CHost& host, const std::string& text)> ErrorReportObserver;
    static void SetErrorReportObserver(ErrorReportObserver observer);

    lua_State* GetLuaState() const { return m_L; }

    /// The scripts of this state come from data: from now on every record
    /// pushed into it is charged for the C++ memory it keeps (KeptMemory.h),
    /// classes published later included.
    void ChargeKeptMemory();
    bool ChargesKeptMemory() const { return m_ChargesKept; }

    /// Publishes a finished namespace and releases its lists. A namespace that
    /// holds a class already published in this host (or one class twice) is
    /// refused whole: nothing of it is published, and the refusal is reported.
    /// Publishing is one protected run on the state (ProtectedRun.h): one the
    /// state has no memory for is reported, and what was published stays.
    void Insert(i::Namespace* ns);
    void InsertClass(i::GenericClass* c);
    void InsertFunction(i::GenericFunction* f);
    void InsertConstant(i::GenericConstant* c);

    i::GenericClass* FindGenericClass(const char* typeIdentity) const;
    i::GenericClass* FindGenericClassByName(const char* path) const;
    /// Overloads published under a full Lua path, or null.
    const std::vector<i::GenericFunction*>* FindFunctions(const i::ShortString& path) const;

    /// What a look-up of a global by its dotted path found.
    enum class Global
    {
        Defined,   ///< a value other than nil
        Undefined, ///< nil, a part on the way that is no table or userdata, or a read that raised
        Unknown    ///< the look-up could not be made (the state had no memory for it): reported
    };
    /// Looks a dotted path up from the globals: tables and full userdata are
    /// walked with ordinary reads ("__index" included), as one protected run.
    Global FindGlobal(const char* path);
    /// True when the dotted path names a non-nil value (FindGlobal).
    bool IsGlobalDefined(const char* path) { return FindGlobal(path) == Global::Defined; }
    bool IsGlobalDefined(const std::string& path) { return IsGlobalDefined(path.c_str()); }

    // Objects built implicitly to convert an argument live for one call.
    typedef void (*DestroyFunction)(void*);
    size_t GetImplicitCreatedStackSize() const { return m_Temporaries.size(); }
    void PushImplicitCreatedObject(void* object, DestroyFunction destroy) { m_Temporaries.emplace_back(object, destroy); }
    /// Destroys temporaries (last first) down to the mark.
    void ReleaseImplicitCreatedObjects(size_t mark);

    /// Memory from this host's declaration arena (32 KB blocks, 16-byte aligned).
    void* ArenaAllocate(size_t bytes);

    /// Sets the pool size used when the first state is created.
    static void SetPoolSize(size_t bytes);
    static size_t GetPoolSize();
    static size_t GetPoolUsedBytes();
    /// What an allocation meter answers for a growing block.
    enum class AllocationVerdict
    {
        Refuse, ///< Lua's out of memory (inside a bound call the block is lent, see Host.cpp)
        Allow,  ///< from the pool as usual
        Lend    ///< from the system heap, within the bound on loans, leaving the pool alone
    };
    /// Asked before a Lua block grows, with the bytes added. The restricted run
    /// sets it; null: none.
    typedef AllocationVerdict (*AllocationMeter)(size_t bytes);
    static void SetAllocationMeter(AllocationMeter meter);
    /// The bytes of Lua blocks lent by the system heap and not yet given back,
    /// to all states together.
    static size_t GetLentBytes();
    /// The same for this host's own state: each state is lent within a bound
    /// of its own, so that no state's loans take what another may borrow.
    size_t GetStateLentBytes() const { return m_Loans.Lent; }
    /// What the allocator of a state over the pool keeps for it: the pool
    /// and the blocks the heap lent the state.
    struct StateLoans
    {
        i::CScriptPool* Pool = nullptr;
        size_t Lent = 0;
    };

    // The current-host stack: every call from Lua into bound code finds its host on top.
    /// @return false (nothing pushed) when the stack is full.
    static bool PushCurrentHost(CHost* host);
    static void PopCurrentHost();
    /// The top entry, or null when empty (inline: every bound call asks).
    static CHost* GetCurrentHost() { return s_HostTop >= 0 ? s_HostStack[s_HostTop] : nullptr; }
    static int GetCurrentHostDepth();

    /// The host that serves HostAlloc during a registration pass, or null.
    static CHost* GetDeclaringHost();
    static void SetDeclaringHost(CHost* host);

    /// Deletes the host, or, while a HostUseScope of it is open (its script
    /// runs: every call that runs a host's Lua opens one), marks it so that
    /// the last of those scopes deletes it when it ends: a script that has its
    /// own host dropped finishes its call on a whole host. Null: nothing.
    static void Destroy(CHost* host);

protected:
    /// Hands the report to the observer. @return true when one is installed.
    static bool NotifyErrorReport(CHost& host, const std::string& text);

    lua_State* m_L = nullptr;

private:
    friend class HostUseScope;
    /// Open HostUseScopes of this host, and whether Destroy waits for them.
    int m_Uses = 0;
    bool m_DestroyWhenUnused = false;
    bool m_ChargesKept = false;
    /// The allocator's user data for a state this host made (it outlives the
    /// state, which CLua closes before this host is destroyed).
    StateLoans m_Loans;

    // The current-host stack (main thread only, like every call from Lua).
    static inline CHost* s_HostStack[HostStackDepth] = {};
    static inline int s_HostTop = -1;

    void RegisterLuaSideFunctions();
    void InsertClassAt(i::GenericClass* c);
    void InsertFunctionAt(i::GenericFunction* f);
    void InsertConstantAt(i::GenericConstant* c);
    /// Walks/creates the tables of every segment before the last, leaving the
    /// innermost table on the stack; returns the last segment (kept until the next walk).
    const std::string& WalkPath(const i::ShortString& path);
    /// Runs publication work (the Insert*At functions) as one protected run;
    /// its failure is reported.
    template <class Work>
    void Publish(Work&& work);
    void StoreWalkedTables(int depth);

    std::map<const char*, i::GenericClass*, i::TypeIdentityLess> m_CPPClasses;
    std::map<i::ShortString, i::GenericClass*> m_ClassesByPath;
    std::map<i::ShortString, std::vector<i::GenericFunction*>> m_Functions;
    // A vector: its size, read twice by every bound call, is one subtraction.
    std::vector<std::pair<void*, DestroyFunction>> m_Temporaries;
    i::ArenaBlock* m_Arena = nullptr;
    std::vector<std::string> m_WalkSegments;
};

/// Keeps the temporaries built during one call for exactly that call.
class HostImplicitCreatedStackFrameGuard
{
public:
    // Inline: every bound call takes one.
    explicit HostImplicitCreatedStackFrameGuard(CHost* host)
        : m_Host(host), m_Mark(host ? host->GetImplicitCreatedStackSize() : 0)
    {
        if (!host)
            NoHost();
    }
    ~HostImplicitCreatedStackFrameGuard()
    {
        if (m_Host->GetImplicitCreatedStackSize() > m_Mark) // most calls make no temporaries
            m_Host->ReleaseImplicitCreatedObjects(m_Mark);
    }
    HostImplicitCreatedStackFrameGuard(const HostImplicitCreatedStackFrameGuard&) = delete;
    HostImplicitCreatedStackFrameGuard& operator=(const HostImplicitCreatedStackFrameGuard&) = delete;

private:
    [[noreturn]] static void NoHost();

    CHost* m_Host;
    size_t m_Mark;
};

/// Keeps a host from being deleted for a scope: CHost::Destroy asked for it
/// meanwhile takes effect when the last such scope of the host ends. Opened
/// by every call that runs the host's Lua.
/// @warning the host may be gone once the scope has ended: open it before the
/// host is first used and let nothing use the host after it. The host must
/// not be deleted other than by CHost::Destroy while the scope is open.
class HostUseScope
{
public:
    explicit HostUseScope(CHost* host) : m_Host(host)
    {
        if (m_Host)
            ++m_Host->m_Uses;
    }
    ~HostUseScope()
    {
        if (m_Host && --m_Host->m_Uses == 0 && m_Host->m_DestroyWhenUnused)
            CHost::Destroy(m_Host);
    }
    HostUseScope(const HostUseScope&) = delete;
    HostUseScope& operator=(const HostUseScope&) = delete;

private:
    CHost* m_Host;
};

/// Pushes a host on the current-host stack for a scope; Pushed() is false when it was full.
class CurrentHostScope
{
public:
    explicit CurrentHostScope(CHost* host) : m_Pushed(CHost::PushCurrentHost(host)) {}
    ~CurrentHostScope() { if (m_Pushed) CHost::PopCurrentHost(); }
    bool Pushed() const { return m_Pushed; }
    CurrentHostScope(const CurrentHostScope&) = delete;
    CurrentHostScope& operator=(const CurrentHostScope&) = delete;

private:
    bool m_Pushed;
};

// Registration passes.
/// The host becomes the declaring host and the current host. @return false when the host stack is full.
bool BeginDeclarations(CHost* host);
void EndDeclarations();
/// Memory for a declaration from the declaring host's arena (16-byte aligned).
void* HostAlloc(size_t bytes);
/// Builds T in the declaring host's arena.
template <typename T, typename... Args>
T* HostNew(Args&&... args)
{
    return new (HostAlloc(sizeof(T))) T(std::forward<Args>(args)...);
}
i::Namespace* NewNamespace(const char* name);
void AddClass(i::Namespace* ns, i::GenericClass* c);
void AddFunction(i::Namespace* ns, i::GenericFunction* f);
void AddConstant(i::Namespace* ns, i::GenericConstant* c);
void AddNamespace(i::Namespace* ns, i::Namespace* other);

// Lua entry points (closures with one upvalue each).
int LuaGlobalFunctionDispatcher(lua_State* L);
int LuaGlobalConstructorsDispatcher(lua_State* L);

namespace i {
/// Description of the Lua value at index for error texts ("* number", "* custom class: qv.X" ...).
std::string GetParameterInfo(lua_State* L, int index);
/// Every value from start to the top, one line each; "None\n" when there is none.
std::string GetParametersInfo(lua_State* L, int start);
/// What a global function's closure keeps besides its path (upvalue 2, a full
/// userdata): the publishing host and its overload list for the path, which
/// stays where it is for the host's life. One read serves both at every call.
struct FunctionBinding
{
    CHost* Host;
    const std::vector<GenericFunction*>* Overloads;
};

/// The general dispatch of a call of a global function (inside the Lua entry
/// gate): the cheapest overload of the closure's path, or the report why none fits.
int DispatchGlobalFunction(lua_State* L);

[[noreturn]] void ThrowNoCurrentHost();
/// The host on top of the current-host stack; throws when there is none (a call from Lua outside any run).
inline CHost* RequireCurrentHost()
{
    CHost* host = CHost::GetCurrentHost();
    if (!host)
        ThrowNoCurrentHost();
    return host;
}
} // namespace i

} // namespace qvbind
