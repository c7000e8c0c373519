#include "qv/lua/Lua.h"

#include "qv/lua/LentHosts.h"
#include "qv/lua/LuaGate.h"
#include "qv/lua/qvbind/CallLua.h"

#include "qv/lua/impl/RestrictedBudget.h"
#include "qv/lua/impl/Services.h"
#include "qv/misc/StringUtils.h"

#include <lfs.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace qv {
namespace lua {

namespace {

std::map<std::string, CLua*>& Registry()
{
    static std::map<std::string, CLua*> registry;
    return registry;
}

int g_GCStepSize = 5;
int g_LastGCStepMs = 0;

const size_t ReportBufferSize = 65535;

// An error text as reports take it: up to its first NUL, and no longer than
// a report's buffer holds.
std::string ReportText(const char* text)
{
    if (!text)
        return "(error object is not a string)";
    return std::string(text, strnlen(text, ReportBufferSize - 1));
}

bool IsPrecompiled(const char* data, size_t size)
{
    return size > 0 && data[0] == LUA_SIGNATURE[0];
}

} // namespace

CLua::CLua(const std::string& id, bool watchFiles) : qvbind::CHost(), m_Id(id)
{
    if (watchFiles)
        m_Watcher = std::make_unique<misc::CFileWatcher>(true, 1000);
    m_State = m_L;
    // The libraries' tables and functions are the state's first blocks: made
    // as all the engine's work on a state is, so that a pool with no room left
    // (another state took it) has them lent instead of ending the game. lfs
    // leaves its module table on the work's own stack, which goes with it.
    lua_State* L = m_State;
    RunProtected([L] {
        luaL_openlibs(L);
        luaopen_lfs(L);
    });
    if (!m_Id.empty())
        Registry().emplace(m_Id, this); // an id already taken keeps its first state
}

CLua::~CLua()
{
    ForgetLentHost(*this);
    if (!m_Id.empty())
    {
        auto it = Registry().find(m_Id);
        if (it != Registry().end() && it->second == this)
            Registry().erase(it);
    }
    if (m_State)
    {
        // Collecting owned objects may run bound code, which looks for its host.
        qvbind::CurrentHostScope scope(this);
        lua_close(m_State);
        m_State = nullptr;
        m_L = nullptr;
    }
}

CLua* CLua::GetLua(const std::string& id)
{
    auto it = Registry().find(id);
    return it == Registry().end() ? nullptr : it->second;
}

void CLua::ReportError(const char* format, ...)
{
    std::vector<char> buffer(ReportBufferSize);
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    Report(impl::PlaceOfBoundCall(m_State) + buffer.data());
}

void CLua::Report(const std::string& text)
{
    if (impl::IsNewReport(text))
        ShowReport(text.c_str());
}

void CLua::ReportFailedWork(const std::string& error)
{
    Report(ReportText(error.c_str()));
}

void CLua::PushErrorReporter()
{
    lua_pushlightuserdata(m_State, this);
    lua_pushcclosure(m_State, ReportCaughtError, 1);
}

int CLua::ReportCaughtError(lua_State* L)
{
    if (impl::BudgetSpent())
        return impl::RaiseStop(L);
    auto* lua = static_cast<CLua*>(lua_touserdata(L, lua_upvalueindex(1)));
    return CallFromLua(
        L,
        [L, lua] {
            lua->Report(ReportText(lua_tostring(L, 1)));
            return 0;
        },
        // The budget may be spent by this very call's charge: the error came first.
        WhenSpent::Run);
}

void CLua::ShowReport(const char* text)
{
    // Whichever way the report is shown writes its one entry of the log, so
    // that a script failing alike frame after frame makes equal entries in a
    // row, which the log counts instead of writing them all.
    if (NotifyErrorReport(*this, text))
    {
        services::LogReport(text);
        return;
    }
    if (m_OneReportBox && m_ReportBoxShown)
    {
        services::ShowReportWithoutBox(text);
        return;
    }
    m_ReportBoxShown = true;
    // A box stays up as long as the player reads it: no time a script ran.
    impl::CUnchargedTime uncharged;
    services::ShowReport(text);
}

void CLua::OnError()
{
    // The error carries its own place (or none): it is reported as it is.
    // Read without converting it in the state, which may have no memory left.
    Report(ReportText(qvbind::ErrorText(m_State, -1).c_str()));
    lua_pop(m_State, 1);
}

void CLua::LoadScript(const char* path)
{
    // The script may have this host dropped: it goes once this call is done with it.
    qvbind::HostUseScope use(this);
    size_t size = 0;
    const char* data = services::OpenFile(path, &size);
    if (data)
    {
        int top = lua_gettop(m_State);
        if (IsPrecompiled(data, size))
            ReportError("failed to load lua file: %s (precompiled chunks are refused)", path);
        else
        {
            int status = luaL_loadbuffer(m_State, data, size, path);
            if (status == 0)
            {
                qvbind::CurrentHostScope scope(this);
                if (!scope.Pushed())
                {
                    lua_pop(m_State, 1);
                    ReportError("%s", "host stack overflow");
                }
                else
                    status = lua_pcall(m_State, 0, LUA_MULTRET, 0);
            }
            else if (status == LUA_ERRSYNTAX || status == LUA_ERRMEM)
            {
                char text[2048];
                std::snprintf(text, sizeof text, "failed to load lua file: %s (%s)", path,
                              status == LUA_ERRSYNTAX ? "LUA_ERRSYNTAX" : "LUA_ERRMEM");
                ShowReport(text);
            }
            if (status != 0)
                OnError();
        }
        // What the chunk returned is not kept: repeated loads must not pile up on the stack.
        lua_settop(m_State, top);
        services::CloseFile(data);
    }
    if (m_Watcher)
        m_Watcher->WatchFile(misc::AsciiToWide(path), false);
}

void CLua::LoadLuaScripts(const char* folder)
{
    qvbind::HostUseScope use(this);
    size_t skip = std::strlen(folder);
    std::vector<std::string> paths;
    services::EnumFiles(folder, [&](const char* full) { paths.push_back(full); });
    for (const std::string& full : paths)
    {
        if (full.size() < skip)
            continue;
        if (full.find('/', skip) == std::string::npos && full.find(".lua") != std::string::npos)
            LoadScript(full.c_str());
    }
}

bool CLua::Run(const std::string& code)
{
    qvbind::HostUseScope use(this); // first: the code may have this host dropped
    int top = lua_gettop(m_State);
    qvbind::CurrentHostScope scope(this);
    if (!scope.Pushed())
    {
        ReportError("%s", "host stack overflow");
        return false;
    }
    if (luaL_loadstring(m_State, code.c_str()) != 0)
    {
        OnError();
        lua_settop(m_State, top);
        return false;
    }
    bool ok = lua_pcall(m_State, 0, LUA_MULTRET, 0) == 0;
    if (!ok)
        OnError();
    lua_settop(m_State, top);
    return ok;
}

bool CLua::Run(const std::wstring& code)
{
    return Run(misc::ConvertWideToUtf8(code));
}

void CLua::CheckFileChanges()
{
    qvbind::HostUseScope use(this);
    if (!m_Watcher || !m_Watcher->IsFilesChanged())
        return;
    for (const std::wstring& path : m_Watcher->GetChangedFiles())
        LoadScript(misc::ConvertWideToUtf8(path).c_str()); // paths are UTF-8, never escaped
    m_Watcher->ResetChanges();
}

void CLua::StepGarbageCollection()
{
    int now = static_cast<int>(services::CurrentTimeMs());
    if (now - g_LastGCStepMs < 1001)
        return;
    g_LastGCStepMs = now;
    // A step may shrink the state's string table (a new block) and runs the
    // finalizers of what it frees: protected, as all the engine's work on a state.
    for (auto& entry : Registry())
    {
        lua_State* L = entry.second->m_State;
        entry.second->RunProtected([L] { lua_gc(L, LUA_GCSTEP, g_GCStepSize); });
    }
}

void CLua::SetGCStepSize(int size)
{
    g_GCStepSize = size;
}

bool PushGlobalByPath(lua_State* L, const char* name)
{
    if (!L || !name)
        return false;
    return qvbind::i::PushGlobalByPath(L, name);
}

} // namespace lua
} // namespace qv
