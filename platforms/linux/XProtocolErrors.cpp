/*
 * Sorts X protocol errors between the scopes open at the time and a list of reports. A scope notes
 * the serial number of the next request when it opens; OnError compares each error's serial with
 * those marks and stores it in a scope or, the first time its kind is seen, as a report for
 * TakeReports. Handler and scopes share the globals under g_Lock. Call Sync before Failed or
 * First, or late errors are missed.
 */
#include "linux/XProtocolErrors.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <tuple>

namespace qv { namespace core {
namespace {

struct ScopeState
{
    Display* Watched = nullptr;
    unsigned long First = 0;
    bool Met = false;
    CXProtocolErrors::Error Error;
};

// Xlib calls the handler on the thread whose call met the error; the scopes
// belong to the main thread. Open scopes, the innermost last.
std::mutex g_Lock;
std::vector<ScopeState> g_Scopes;
bool g_Injected = false;
CXProtocolErrors::Error g_Injection;
std::set<std::tuple<int, int, int>> g_KindsSeen;
std::vector<std::string> g_Reports;

// Searches from the innermost scope outwards. With an outer scope opened at serial 100 and an
// inner one at 120, error 110 goes to the outer and 125 to the inner. A scope keeps its first
// error; later ones are swallowed.
int OnError(Display* display, XErrorEvent* event)
{
    CXProtocolErrors::Error error;
    error.Request = event->request_code;
    error.Minor = event->minor_code;
    error.Code = event->error_code;
    error.Resource = event->resourceid;
    error.Serial = event->serial;
    // Local text only (Xlib's tables and error database): no request is made.
    char text[128] = "";
    XGetErrorText(display, event->error_code, text, sizeof text);
    error.Text = text;

    std::lock_guard<std::mutex> lock(g_Lock);
    // The innermost scope that made the request claims the error.
    for (auto scope = g_Scopes.rbegin(); scope != g_Scopes.rend(); ++scope)
        if (display == scope->Watched && event->serial >= scope->First)
        {
            if (!scope->Met)
            {
                scope->Met = true;
                scope->Error = error;
            }
            return 0;
        }
    if (g_KindsSeen.insert(std::make_tuple(error.Request, error.Minor, error.Code)).second)
        g_Reports.push_back("the X server refused a request (" + error.Describe() +
                            "); the game goes on (further errors of this kind are not logged)");
    // Xlib ignores the value; returning goes on with the call that met it.
    return 0;
}

} // namespace

std::string CXProtocolErrors::Error::Describe() const
{
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "request %d.%d, error %d", Request, Minor, Code);
    char value[40];
    std::snprintf(value, sizeof value, "value 0x%lx", Resource);
    return std::string(numbers) + (Text.empty() ? std::string() : " (" + Text + ")") + ", " + value;
}

void CXProtocolErrors::InstallHandler() { XSetErrorHandler(&OnError); }

std::vector<std::string> CXProtocolErrors::TakeReports()
{
    std::lock_guard<std::mutex> lock(g_Lock);
    std::vector<std::string> out;
    // g_KindsSeen is not cleared, so a kind already taken is not reported again.
    out.swap(g_Reports);
    return out;
}

void CXProtocolErrors::InjectInNextScopeForTests(const Error& error)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    g_Injected = true;
    g_Injection = error;
}

CXProtocolErrors::CScope::CScope(void* display) : m_Display(display)
{
    Display* x = static_cast<Display*>(display);
    std::lock_guard<std::mutex> lock(g_Lock);
    ScopeState scope;
    scope.Watched = x;
    scope.First = x ? NextRequest(x) : 0;
    if (g_Injected)
    {
        // The injection serves one scope. As Met is set, a real error cannot replace it.
        g_Injected = false;
        scope.Met = true;
        scope.Error = g_Injection;
        scope.Error.Serial = scope.First;
    }
    // An index stays valid when the vector grows and moves its elements; a pointer would not.
    m_Depth = g_Scopes.size();
    g_Scopes.push_back(scope);
}

CXProtocolErrors::CScope::~CScope()
{
    std::lock_guard<std::mutex> lock(g_Lock);
    // Also drops any scope opened later, so scopes must close innermost first.
    g_Scopes.resize(m_Depth);
}

void CXProtocolErrors::CScope::Sync()
{
    // g_Lock must not be held here: XSync can run OnError on this thread, which takes it.
    if (m_Display)
        XSync(static_cast<Display*>(m_Display), False);
}

bool CXProtocolErrors::CScope::Failed() const
{
    std::lock_guard<std::mutex> lock(g_Lock);
    return g_Scopes[m_Depth].Met;
}

CXProtocolErrors::Error CXProtocolErrors::CScope::First() const
{
    std::lock_guard<std::mutex> lock(g_Lock);
    return g_Scopes[m_Depth].Met ? g_Scopes[m_Depth].Error : Error();
}

}} // namespace qv::core
