// Calls from Lua into bound code against hand-written lua_CFunctions doing the
// same work: a two-argument method, a method with three overloads, and a global
// function. Each benchmark runs a Lua loop of 1000 calls per iteration.
#include "qv/lua/qvbind/Bind.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstring>

namespace {

struct Counter
{
    double Total = 0;
    void Add(int a, double b) { Total += a + b; }
    void Set(double v) { Total = v; }
    void Set(const char* text) { Total = static_cast<double>(std::strlen(text)); }
    void Set(double a, double b) { Total = a * b; }
};

double Sum(double a, double b) { return a + b; }

// ---------------------------------------------------------------- hand-written

const char* const CounterMeta = "bench.Counter";

Counter* CheckCounter(lua_State* L) { return static_cast<Counter*>(luaL_checkudata(L, 1, CounterMeta)); }

int HandAdd(lua_State* L)
{
    Counter* c = CheckCounter(L);
    c->Add(static_cast<int>(luaL_checknumber(L, 2)), luaL_checknumber(L, 3));
    return 0;
}

int HandSet(lua_State* L)
{
    Counter* c = CheckCounter(L);
    int n = lua_gettop(L);
    if (n == 2 && lua_type(L, 2) == LUA_TNUMBER)
        c->Set(lua_tonumber(L, 2));
    else if (n == 2 && lua_type(L, 2) == LUA_TSTRING)
        c->Set(lua_tostring(L, 2));
    else if (n == 3 && lua_type(L, 2) == LUA_TNUMBER && lua_type(L, 3) == LUA_TNUMBER)
        c->Set(lua_tonumber(L, 2), lua_tonumber(L, 3));
    else
        return luaL_error(L, "no matching overload");
    return 0;
}

int HandSum(lua_State* L)
{
    lua_pushnumber(L, Sum(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
    return 1;
}

int HandNew(lua_State* L)
{
    new (lua_newuserdata(L, sizeof(Counter))) Counter();
    luaL_getmetatable(L, CounterMeta);
    lua_setmetatable(L, -2);
    return 1;
}

void RegisterHandWritten(lua_State* L)
{
    luaL_newmetatable(L, CounterMeta);
    lua_newtable(L);
    lua_pushcfunction(L, HandAdd);
    lua_setfield(L, -2, "Add");
    lua_pushcfunction(L, HandSet);
    lua_setfield(L, -2, "Set");
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushcfunction(L, HandNew);
    lua_setfield(L, -2, "Counter");
    lua_pushcfunction(L, HandSum);
    lua_setfield(L, -2, "sum");
    lua_setglobal(L, "hand");
}

// ---------------------------------------------------------------- bound

void RegisterBound(qvbind::CHost& host)
{
    using namespace qvbind;
    BeginDeclarations(&host);
    i::Namespace* ns = NewNamespace("bound");
    auto* c = Class<Counter>("Counter");
    c->Constructor<>();
    c->Method("Add", &Counter::Add);
    c->Method("Set", static_cast<void (Counter::*)(double)>(&Counter::Set));
    c->Method("Set", static_cast<void (Counter::*)(const char*)>(&Counter::Set));
    c->Method("Set", static_cast<void (Counter::*)(double, double)>(&Counter::Set));
    AddClass(ns, c);
    AddFunction(ns, Function("sum", &Sum));
    host.Insert(ns);
    EndDeclarations();
}

class Fixture
{
public:
    Fixture()
    {
        luaL_openlibs(m_Host.GetLuaState());
        RegisterHandWritten(m_Host.GetLuaState());
        RegisterBound(m_Host);
    }
    ~Fixture()
    {
        qvbind::CurrentHostScope scope(&m_Host);
        lua_close(m_Host.GetLuaState());
    }

    void Run(benchmark::State& state, const char* loop)
    {
        lua_State* L = m_Host.GetLuaState();
        qvbind::CurrentHostScope scope(&m_Host);
        if (luaL_loadstring(L, loop) != 0)
        {
            state.SkipWithError(lua_tostring(L, -1));
            return;
        }
        int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
        for (auto _ : state)
        {
            lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
            if (lua_pcall(L, 0, 0, 0) != 0)
            {
                state.SkipWithError(lua_tostring(L, -1));
                break;
            }
        }
        state.SetItemsProcessed(state.iterations() * 1000);
        luaL_unref(L, LUA_REGISTRYINDEX, chunk);
    }

private:
    qvbind::CHost m_Host;
};

// The bound form is obj.Method(...) (the method value is bound to its object);
// the hand-written form the usual obj:Method(...) over a method table.
void BM_TwoArgumentMethod_Bound(benchmark::State& state)
{
    Fixture f;
    f.Run(state, "local c = bound.Counter() for i = 1, 1000 do c.Add(i, 2.5) end");
}
void BM_TwoArgumentMethod_Hand(benchmark::State& state)
{
    Fixture f;
    f.Run(state, "local c = hand.Counter() for i = 1, 1000 do c:Add(i, 2.5) end");
}
void BM_ThreeOverloadMethod_Bound(benchmark::State& state)
{
    Fixture f;
    f.Run(state, "local c = bound.Counter() for i = 1, 1000 do c.Set(i, 2) end");
}
void BM_ThreeOverloadMethod_Hand(benchmark::State& state)
{
    Fixture f;
    f.Run(state, "local c = hand.Counter() for i = 1, 1000 do c:Set(i, 2) end");
}
void BM_GlobalFunction_Bound(benchmark::State& state)
{
    Fixture f;
    f.Run(state, "local s = 0 for i = 1, 1000 do s = bound.sum(s, i) end");
}
void BM_GlobalFunction_Hand(benchmark::State& state)
{
    Fixture f;
    f.Run(state, "local s = 0 for i = 1, 1000 do s = hand.sum(s, i) end");
}

BENCHMARK(BM_TwoArgumentMethod_Bound);
BENCHMARK(BM_TwoArgumentMethod_Hand);
BENCHMARK(BM_ThreeOverloadMethod_Bound);
BENCHMARK(BM_ThreeOverloadMethod_Hand);
BENCHMARK(BM_GlobalFunction_Bound);
BENCHMARK(BM_GlobalFunction_Hand);

} // namespace

BENCHMARK_MAIN();
