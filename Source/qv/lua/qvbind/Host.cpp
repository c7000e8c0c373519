#include "qv/lua/qvbind/Host.h"

#include "qv/lua/LuaGate.h"
#include "qv/lua/qvbind/CallLua.h"
#include "qv/lua/qvbind/ProtectedRun.h"
#include "qv/lua/qvbind/impl/Arena.h"
#include "qv/lua/qvbind/impl/ScriptPool.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qvbind {

namespace i {
void RegisterLuaSideFunctions(lua_State* L); // LuaSideFunctions.cpp
}

namespace {

CHost* g_DeclaringHost = nullptr;
size_t g_PoolSize = CHost::DefaultPoolSize;
CHost::ErrorReportObserver g_ReportObserver;

[[noreturn]] void HostFatal(const char* what)
{
    std::fprintf(stderr, "qvbind: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

CHost::AllocationMeter g_AllocationMeter = nullptr;
// Blocks lent by the system heap (below) to all states, and the most one
// state may have lent at a time.
size_t g_LentBytes = 0;
constexpr size_t MaxLentBytes = 16u << 20;
// Past MaxLentBytes a bound call still borrows, up to this, and fails once done.
constexpr size_t MaxLentBytesInBoundCall = 2 * MaxLentBytes;

// Lua's allocator over the script pool. A null result for a non-zero size is
// Lua's out-of-memory error; the pool keeps the old block in that case.
//
// Lua raises that error where the allocation happens. Inside a bound call
// (the entry gate's body) C++ locals are alive and the raise would skip their
// destructors, so there a block that cannot be had from the pool is lent by
// the system heap instead; the limit holds again at the next allocation made
// outside, where a raise is safe. A block the meter refuses is lent in the
// same way and never taken from the pool, whatever room the pool has: the
// pool's room past what the meter allows scripts is the engine's, and a loan
// counts in what the scripts hold. Once the loans pass MaxLentBytes, a bound
// call still borrows what it needs to finish (to MaxLentBytesInBoundCall),
// and its gate then fails it with Lua's out-of-memory error, raised after its
// C++ locals are gone. A lent block goes back to the pool when Lua resizes it,
// the meter allows it and the pool has room. Lua code that bound code calls
// back runs inside its own protected call, where a raise is safe again: its
// allocations fail normally at MaxLentBytesInBoundCall. The meter may also
// ask for a loan itself (a block that garbage not yet collected may make room
// for): it comes from the heap, never from the pool, and outside bound calls
// is refused past MaxLentBytes.
//
// The bounds hold for each state on its own: what one state borrowed never
// takes what another may borrow (the main state's scripts run the same
// beside any level).
//
// `ud` is the state's CHost::StateLoans.
void* l_alloc(void* ud, void* block, size_t osize, size_t nsize)
{
    CHost::StateLoans& loans = *static_cast<CHost::StateLoans*>(ud);
    i::CScriptPool& pool = *loans.Pool;
    const bool lent = block && !pool.Owns(block);
    const size_t old = block ? osize : 0;
    if (nsize == 0)
    {
        if (lent)
        {
            loans.Lent -= old;
            g_LentBytes -= old;
            std::free(block);
        }
        else
            pool.Free(block);
        return nullptr;
    }
    const bool inBoundCall = qv::lua::g_GateDepth > 0;
    const size_t growth = nsize > old ? nsize - old : 0;
    bool mayLend = inBoundCall;
    bool heapOnly = false;
    if (growth && g_AllocationMeter)
    {
        switch (g_AllocationMeter(growth))
        {
        case CHost::AllocationVerdict::Refuse:
            if (!inBoundCall)
                return nullptr;
            heapOnly = true;
            break;
        case CHost::AllocationVerdict::Lend:
            mayLend = true;
            heapOnly = true;
            break;
        case CHost::AllocationVerdict::Allow: break;
        }
    }
    if (!heapOnly)
    {
        if (!lent)
        {
            void* result = pool.Realloc(block, nsize);
            if (reinterpret_cast<uintptr_t>(result) % i::CScriptPool::Granule != 0)
                HostFatal("pool payload is not 16-byte aligned");
            if (result)
                return result;
        }
        else if (void* result = pool.Alloc(nsize))
        {
            std::memcpy(result, block, old < nsize ? old : nsize);
            loans.Lent -= old;
            g_LentBytes -= old;
            std::free(block);
            return result;
        }
        if (!mayLend && growth)
            return nullptr;
    }
    // Lent by the heap.
    const size_t lentAfter = loans.Lent - (lent ? old : 0) + nsize;
    if (growth && lentAfter > MaxLentBytes)
    {
        if (!inBoundCall || lentAfter > MaxLentBytesInBoundCall)
            return nullptr;
        qv::lua::g_GateOutOfMemory = true;
    }
    void* result = lent ? std::realloc(block, nsize) : std::malloc(nsize);
    if (!result)
        return nullptr;
    if (block && !lent)
    {
        std::memcpy(result, block, old < nsize ? old : nsize);
        pool.Free(block);
    }
    g_LentBytes = g_LentBytes - loans.Lent + lentAfter;
    loans.Lent = lentAfter;
    return result;
}

int LuaPanic(lua_State* L)
{
    const char* message = lua_tostring(L, -1);
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", message ? message : "(error object is not a string)");
    std::fflush(stderr);
    return 0;
}

// One path segment at a time; std::string, so no segment length limit.
std::vector<std::string> SplitPath(const char* path)
{
    std::vector<std::string> parts;
    std::string current;
    for (const char* p = path; *p; ++p)
    {
        if (*p == '.')
        {
            parts.push_back(current);
            current.clear();
        }
        else
            current += *p;
    }
    parts.push_back(current);
    return parts;
}

} // namespace

// ---------------------------------------------------------------- life

CHost::CHost()
{
    if (!MyIsPoolInitialized() && MyInitPool(g_PoolSize) != 0)
        // Without the pool there is no allocator for scripts at all.
        HostFatal("the script memory pool could not be set up");
    m_Loans.Pool = &GetScriptPool();
    {
        // Making a state is the engine's work on it: a pool with no room left
        // (other states took it) has the state's first blocks lent, as in any
        // of that work. The new state has borrowed nothing yet, so only a
        // heap with nothing left refuses them.
        const int gateDepth = qv::lua::g_GateDepth;
        qv::lua::g_GateDepth = gateDepth + 1;
        m_L = lua_newstate(l_alloc, &m_Loans);
        qv::lua::g_GateDepth = gateDepth;
    }
    if (!m_L)
        HostFatal("L != 0");
    lua_atpanic(m_L, LuaPanic);
    RegisterLuaSideFunctions();
}

CHost::CHost(lua_State* L) : m_L(L)
{
    if (!m_L)
        HostFatal("L != 0");
    RegisterLuaSideFunctions();
}

CHost::~CHost()
{
    for (auto& c : m_CPPClasses)
        c.second->~GenericClass();
    for (auto& f : m_Functions)
        for (i::GenericFunction* overload : f.second)
            overload->~GenericFunction();
    i::ArenaFreeAll(&m_Arena);
    // Temporaries still listed are not destroyed (they belong to an unwound call).
}

void CHost::ChargeKeptMemory()
{
    m_ChargesKept = true;
    for (auto& c : m_CPPClasses)
        c.second->ChargeKeptMemory(this);
}

void CHost::RegisterLuaSideFunctions()
{
    // No report of the derived host can be made from its base's constructor.
    lua_State* L = m_L;
    std::string error;
    if (!RunProtected(*this, [L] { i::RegisterLuaSideFunctions(L); }, error))
        std::fprintf(stderr, "qvbind: the state's type and cast functions are missing: %s\n", error.c_str());
}

void CHost::ReportError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    NotifyErrorReport(*this, text);
    throw CScriptError(text);
}

void CHost::SetErrorReportObserver(ErrorReportObserver observer)
{
    g_ReportObserver = std::move(observer);
}

bool CHost::NotifyErrorReport(CHost& host, const std::string& text)
{
    if (!g_ReportObserver)
        return false;
    // A copy: the observer may replace itself while it runs.
    ErrorReportObserver observer = g_ReportObserver;
    observer(host, text);
    return true;
}

void* CHost::ArenaAllocate(size_t bytes)
{
    void* p = i::ArenaAlloc(&m_Arena, i::ArenaBlockSize, bytes);
    if (!p)
        HostFatal("declaration arena: out of memory");
    return p;
}

// ---------------------------------------------------------------- pool

void CHost::SetPoolSize(size_t bytes) { g_PoolSize = bytes; }
void CHost::SetAllocationMeter(AllocationMeter meter) { g_AllocationMeter = meter; }
size_t CHost::GetPoolSize() { return g_PoolSize; }
size_t CHost::GetPoolUsedBytes() { return MyGetUsedBytes(); }
size_t CHost::GetLentBytes() { return g_LentBytes; }

// ---------------------------------------------------------------- host stack

bool CHost::PushCurrentHost(CHost* host)
{
    if (s_HostTop + 1 >= HostStackDepth)
        return false;
    s_HostStack[++s_HostTop] = host;
    return true;
}

void CHost::PopCurrentHost()
{
    if (s_HostTop >= 0)
        --s_HostTop;
}

int CHost::GetCurrentHostDepth() { return s_HostTop + 1; }
CHost* CHost::GetDeclaringHost() { return g_DeclaringHost; }

void CHost::Destroy(CHost* host)
{
    if (!host)
        return;
    if (host->m_Uses > 0)
    {
        host->m_DestroyWhenUnused = true;
        return;
    }
    host->m_DestroyWhenUnused = false;
    delete host;
}
void CHost::SetDeclaringHost(CHost* host) { g_DeclaringHost = host; }

void i::ThrowNoCurrentHost()
{
    throw CScriptError("bound code called while no host is running a script");
}

// ---------------------------------------------------------------- temporaries

void CHost::ReleaseImplicitCreatedObjects(size_t mark)
{
    while (m_Temporaries.size() > mark)
    {
        std::pair<void*, DestroyFunction> last = m_Temporaries.back();
        m_Temporaries.pop_back();
        last.second(last.first);
    }
}

void HostImplicitCreatedStackFrameGuard::NoHost()
{
    HostFatal("host != 0");
}

// ---------------------------------------------------------------- lookups

i::GenericClass* CHost::FindGenericClass(const char* typeIdentity) const
{
    auto it = m_CPPClasses.find(typeIdentity);
    return it == m_CPPClasses.end() ? nullptr : it->second;
}

i::GenericClass* CHost::FindGenericClassByName(const char* path) const
{
    auto it = m_ClassesByPath.find(i::ShortString(path));
    return it == m_ClassesByPath.end() ? nullptr : it->second;
}

const std::vector<i::GenericFunction*>* CHost::FindFunctions(const i::ShortString& path) const
{
    auto it = m_Functions.find(path);
    return it == m_Functions.end() ? nullptr : &it->second;
}

CHost::Global CHost::FindGlobal(const char* path)
{
    if (!path)
        return Global::Undefined;
    bool found = false;
    lua_State* L = m_L;
    std::string error;
    if (!RunProtected(*this, [L, path, &found] { found = i::PushGlobalByPath(L, path); }, error))
    {
        ReportError("%s", error.c_str());
        return Global::Unknown;
    }
    return found ? Global::Defined : Global::Undefined;
}

// ---------------------------------------------------------------- publication

const std::string& CHost::WalkPath(const i::ShortString& path)
{
    // Leaves on the stack: globals, then one table per segment before the last.
    m_WalkSegments = SplitPath(path.c_str());
    lua_pushvalue(m_L, LUA_GLOBALSINDEX);
    for (size_t n = 0; n + 1 < m_WalkSegments.size(); ++n)
    {
        lua_getfield(m_L, -1, m_WalkSegments[n].c_str());
        if (lua_isnil(m_L, -1))
        {
            lua_pop(m_L, 1);
            lua_newtable(m_L);
        }
    }
    return m_WalkSegments.back();
}

void CHost::StoreWalkedTables(int depth)
{
    // Store each table back under its segment in its parent, innermost first.
    for (int n = depth - 1; n >= 0; --n)
        lua_setfield(m_L, -2, m_WalkSegments[static_cast<size_t>(n)].c_str());
    lua_pop(m_L, 1); // globals
}

void CHost::InsertClassAt(i::GenericClass* c)
{
    // The host owns the class from here on, whether its table is made or not.
    c->CreateReachableClassesCache(this);
    m_CPPClasses[c->GetTypeInfo()] = c;
    if (m_ChargesKept)
        c->ChargeKeptMemory(this);
    m_ClassesByPath[c->GetLuaPath()] = c;
    int top = lua_gettop(m_L);
    const std::string& name = WalkPath(c->GetLuaPath());
    int depth = static_cast<int>(m_WalkSegments.size()) - 1;
    if (!name.empty())
    {
        lua_getfield(m_L, -1, name.c_str());
        if (lua_isnil(m_L, -1))
        {
            lua_pop(m_L, 1);
            lua_newtable(m_L);
        }
        lua_pushstring(m_L, c->GetLuaPath().c_str());
        lua_setfield(m_L, -2, "__QVBIND_LUANAMESPACEDESCRIPTIONTAG");
        if (!lua_getmetatable(m_L, -1))
            lua_newtable(m_L);
        if (c->HasConstructors())
        {
            lua_pushlightuserdata(m_L, c);
            lua_pushcclosure(m_L, LuaGlobalConstructorsDispatcher, 1);
            lua_setfield(m_L, -2, "__call");
        }
        lua_setmetatable(m_L, -2);
        c->CopyConstantsToTable(this, m_L, -1);
        lua_setfield(m_L, -2, name.c_str());
    }
    StoreWalkedTables(depth);
    lua_settop(m_L, top);
}

void CHost::InsertFunctionAt(i::GenericFunction* f)
{
    // The host owns the function from here on, whether it is published or not.
    std::vector<i::GenericFunction*>& overloads = m_Functions[f->GetLuaPath()];
    overloads.push_back(f);
    int top = lua_gettop(m_L);
    const std::string& name = WalkPath(f->GetLuaPath());
    int depth = static_cast<int>(m_WalkSegments.size()) - 1;
    // The path, and (for calls while this host runs) its overload list, which
    // stays where it is for the host's life: no lookup by path per call.
    lua_pushstring(m_L, f->GetLuaPath().c_str());
    *static_cast<i::FunctionBinding*>(lua_newuserdata(m_L, sizeof(i::FunctionBinding))) = i::FunctionBinding{this, &overloads};
    // The only function of its path gets the entry made for its signature;
    // an overload added later publishes the general dispatcher over it.
    lua_CFunction direct = overloads.size() == 1 ? f->DirectEntry() : nullptr;
    lua_pushcclosure(m_L, direct ? direct : LuaGlobalFunctionDispatcher, 2);
    lua_setfield(m_L, -2, name.c_str());
    StoreWalkedTables(depth);
    lua_settop(m_L, top);
}

void CHost::InsertConstantAt(i::GenericConstant* c)
{
    int top = lua_gettop(m_L);
    const std::string& name = WalkPath(c->GetLuaPath());
    int depth = static_cast<int>(m_WalkSegments.size()) - 1;
    lua_pushstring(m_L, name.c_str());
    c->Push(m_L);
    lua_rawset(m_L, -3);
    StoreWalkedTables(depth);
    lua_settop(m_L, top);
}

namespace {
const char* const AlreadyInserted = "Class was already inserted into host: %s. The declarations are refused.\n";
const char* const NotPublished = "The declarations could not all be published: %s\n";
}

template <class Work>
void CHost::Publish(Work&& work)
{
    std::string error;
    if (!RunProtected(*this, std::forward<Work>(work), error))
        ReportError(NotPublished, error.c_str());
}

void CHost::Insert(i::Namespace* ns)
{
    // A class is published once per host. A pass that meets one already
    // published (a state bound twice) is refused as a whole: publishing its
    // functions again would make every call of them ambiguous.
    std::string refused;
    std::map<const char*, bool, i::TypeIdentityLess> seen;
    for (i::GenericClass* c : ns->m_Classes)
        if (m_CPPClasses.count(c->GetTypeInfo()) || !seen.emplace(c->GetTypeInfo(), true).second)
            refused += (refused.empty() ? "" : ", ") + c->GetLuaPath().str();
    if (!refused.empty())
    {
        for (i::GenericClass* c : ns->m_Classes)
            c->~GenericClass();
        for (i::GenericFunction* f : ns->m_Functions)
            f->~GenericFunction();
        for (i::GenericConstant* c : ns->m_Constants)
            c->~GenericConstant();
        ns->Release();
        // Last: the plain host's report raises, and the host is whole by now.
        ReportError(AlreadyInserted, refused.c_str());
        return;
    }
    // A class or function the host took is its own (its destructor destroys
    // it); when publishing fails, those it did not take yet are destroyed
    // here, and constants, which exist only as Lua values once published, go
    // whatever happened. The namespace's lists go too; the report, which
    // raises with the plain host, comes last.
    size_t classes = 0, functions = 0;
    std::string error;
    const bool published = RunProtected(
        *this,
        [this, ns, &classes, &functions] {
            while (classes < ns->m_Classes.size())
                InsertClassAt(ns->m_Classes[classes++]);
            while (functions < ns->m_Functions.size())
                InsertFunctionAt(ns->m_Functions[functions++]);
            for (i::GenericConstant* c : ns->m_Constants)
                InsertConstantAt(c);
        },
        error);
    for (; classes < ns->m_Classes.size(); ++classes)
        ns->m_Classes[classes]->~GenericClass();
    for (; functions < ns->m_Functions.size(); ++functions)
        ns->m_Functions[functions]->~GenericFunction();
    for (i::GenericConstant* c : ns->m_Constants)
        c->~GenericConstant();
    ns->Release();
    if (!published)
        ReportError(NotPublished, error.c_str());
}

void CHost::InsertClass(i::GenericClass* c)
{
    if (m_CPPClasses.count(c->GetTypeInfo()))
    {
        std::string path = c->GetLuaPath().str();
        c->~GenericClass();
        ReportError(AlreadyInserted, path.c_str());
        return;
    }
    Publish([this, c] { InsertClassAt(c); });
}
void CHost::InsertFunction(i::GenericFunction* f)
{
    Publish([this, f] { InsertFunctionAt(f); });
}
void CHost::InsertConstant(i::GenericConstant* c)
{
    std::string error;
    const bool published = RunProtected(*this, [this, c] { InsertConstantAt(c); }, error);
    c->~GenericConstant();
    if (!published)
        ReportError(NotPublished, error.c_str());
}

// ---------------------------------------------------------------- registration

bool BeginDeclarations(CHost* host)
{
    if (!CHost::PushCurrentHost(host))
        return false;
    CHost::SetDeclaringHost(host);
    return true;
}

void EndDeclarations()
{
    CHost::PopCurrentHost();
    CHost::SetDeclaringHost(nullptr);
}

void* HostAlloc(size_t bytes)
{
    CHost* host = CHost::GetDeclaringHost();
    if (!host)
        HostFatal("HostAlloc outside a registration pass");
    return host->ArenaAllocate(bytes);
}

i::Namespace* NewNamespace(const char* name) { return HostNew<i::Namespace>(name); }
void AddClass(i::Namespace* ns, i::GenericClass* c) { ns->AddClass(c); }
void AddFunction(i::Namespace* ns, i::GenericFunction* f) { ns->AddFunction(f); }
void AddConstant(i::Namespace* ns, i::GenericConstant* c) { ns->AddConstant(c); }
void AddNamespace(i::Namespace* ns, i::Namespace* other) { ns->AddNamespace(other); }

} // namespace qvbind
