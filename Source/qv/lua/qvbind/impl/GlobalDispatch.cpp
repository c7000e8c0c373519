// Calls of global functions and class constructors from Lua, and the argument
// descriptions used in their error texts.
#include "qv/lua/LuaGate.h"
#include "qv/lua/qvbind/Host.h"

#include <string>
#include <vector>

namespace qvbind {

namespace {

// At most 19 equally good candidates take part in a call.
constexpr size_t MaxCandidates = 19;
// Candidate list texts are cut at this length.
constexpr size_t MaxCandidateText = 4095;

} // namespace

int i::DispatchGlobalFunction(lua_State* L)
{
    CHost* host = i::RequireCurrentHost();
    // The overload list the publishing host left with the closure, or the current host's list by path.
    // The path itself is read only when it is needed (a lookup or a report).
    const std::vector<i::GenericFunction*>* overloads = nullptr;
    const auto* binding = static_cast<const i::FunctionBinding*>(lua_touserdata(L, lua_upvalueindex(2)));
    if (binding && binding->Host == host)
        overloads = binding->Overloads;
    auto path = [L] {
        if (lua_type(L, lua_upvalueindex(1)) != LUA_TSTRING)
            throw std::logic_error("LuaGlobalFunctionDispatcher: function upvalue is not a string");
        return lua_tostring(L, lua_upvalueindex(1));
    };
    if (!overloads)
        overloads = host->FindFunctions(i::ShortString(path()));
    if (!overloads)
    {
        host->ReportError("LuaGlobalFunctionDispatcher: panic - can't find GenericFunction %s!\n", path());
        return 0;
    }

    // Most functions have no overloads: matched and called in one step.
    if (overloads->size() == 1)
    {
        int results = overloads->front()->CallIfMatching(host, L);
        if (results >= 0)
            return results;
    }

    // The usual case, one cheapest overload, without building the candidate list.
    int best = i::CantBeConverted;
    size_t ties = 0;
    i::GenericFunction* chosen = nullptr;
    for (i::GenericFunction* f : *overloads)
    {
        int cost = f->MatchParams(L);
        if (cost < best)
        {
            best = cost;
            chosen = f;
            ties = 1;
        }
        else if (cost == best)
            ++ties;
    }
    if (best < i::CantBeConverted && ties == 1)
    {
        HostImplicitCreatedStackFrameGuard guard(host);
        return chosen->PerformCall(host, L);
    }

    std::vector<i::GenericFunction*> candidates;
    for (i::GenericFunction* f : *overloads)
    {
        int cost = f->MatchParams(L);
        if (cost == best && candidates.size() < MaxCandidates)
            candidates.push_back(f);
    }
    if (best < i::CantBeConverted && candidates.empty())
    {
        host->ReportError("LuaGlobalFunctionDispatcher: panic - can't find any functions for %s!\n", path());
        return 0;
    }

    std::string list;
    for (i::GenericFunction* f : candidates)
        list += f->Describe(host).str() + "\n";
    if (list.size() > MaxCandidateText)
        list.resize(MaxCandidateText);
    std::string parameters = i::GetParametersInfo(L, 1);
    host->ReportError("Can't match function to call %s, candidates are:\n%sParameters are:\n%sCaused by: %s.\n",
                      path(), list.c_str(), parameters.c_str(),
                      best == i::CantBeConverted ? "no one can be used" : "ambiguity");
    return 0;
}

namespace {

int DispatchConstructor(lua_State* L)
{
    CHost* host = i::RequireCurrentHost();
    if (lua_type(L, lua_upvalueindex(1)) != LUA_TLIGHTUSERDATA)
        throw std::logic_error("LuaGlobalConstructorsDispatcher: class upvalue is not a light userdata");
    i::GenericClass* c = static_cast<i::GenericClass*>(lua_touserdata(L, lua_upvalueindex(1)));
    return c->ConstructorCallDispatcher(host, L);
}

} // namespace

int LuaGlobalFunctionDispatcher(lua_State* L)
{
    return qv::lua::CallFromLua(L, [L] { return i::DispatchGlobalFunction(L); });
}

int LuaGlobalConstructorsDispatcher(lua_State* L)
{
    return qv::lua::CallFromLua(L, [L] { return DispatchConstructor(L); });
}

namespace i {

std::string GetParameterInfo(lua_State* L, int index)
{
    std::string text = "* ";
    switch (lua_type(L, index))
    {
    case LUA_TNIL: return text + "lua type: nil";
    case LUA_TBOOLEAN: return text + "boolean";
    case LUA_TLIGHTUSERDATA: return text + "raw pointer";
    case LUA_TNUMBER: return text + "number";
    case LUA_TSTRING: return text + "string";
    case LUA_TTABLE: return text + "table";
    case LUA_TUSERDATA:
        if (ObjectRecord* r = ToObjectRecord(L, index))
            return text + "custom class: " + (r->Const ? "const " : "") + r->Class->GetLuaPath().str();
        return text + "unknown";
    default: return text + "unknown";
    }
}

std::string GetParametersInfo(lua_State* L, int start)
{
    int top = lua_gettop(L);
    if (start < 0)
        start = top + start + 1;
    if (start <= 0)
        start = 1;
    if (start > top)
        return "None\n";
    std::string text;
    for (int n = start; n <= top; ++n)
        text += GetParameterInfo(L, n) + "\n";
    return text;
}

} // namespace i
} // namespace qvbind
