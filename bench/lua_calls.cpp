// Calls from Lua into bound code against hand-written lua_CFunctions doing the
// same work and checking their userdata the same way: a two-argument method, one
// that returns a value, a method with three overloads, a property read, a
// global function, and a fresh object used twice (made, then two method calls,
// as scripts use most objects they make). Each benchmark runs a Lua loop of
// 1000 calls (or objects) per iteration; the closing table gives both figures
// and their ratio.
//
// Run without arguments, each benchmark runs 9 times and the runs of all of
// them are interleaved at random, so each figure is measured alternately with
// its reference; the table compares the medians.
#include "qv/lua/qvbind/Bind.h"

#include "RatioReport.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstring>

namespace {

struct Counter
{
    double Total = 0;
    void Add(int a, double b) { Total += a + b; }
    double Accumulate(int a, double b) { return Total += a + b; }
    void Set(double v) { Total = v; }
    void Set(const char* text) { Total = static_cast<double>(std::strlen(text)); }
    void Set(double a, double b) { Total = a * b; }
};

double Sum(double a, double b) { return a + b; }
double GetTotal(Counter* c) { return c->Total; }

// ---------------------------------------------------------------- hand-written

const char* const CounterMeta = "bench.Counter";
const char* const CounterPropMeta = "bench.CounterWithProperties";

Counter* CheckCounter(lua_State* L) { return static_cast<Counter*>(luaL_checkudata(L, 1, CounterMeta)); }

int HandAdd(lua_State* L)
{
    Counter* c = CheckCounter(L);
    c->Add(static_cast<int>(luaL_checknumber(L, 2)), luaL_checknumber(L, 3));
    return 0;
}

int HandAccumulate(lua_State* L)
{
    Counter* c = CheckCounter(L);
    lua_pushnumber(L, c->Accumulate(static_cast<int>(luaL_checknumber(L, 2)), luaL_checknumber(L, 3)));
    return 1;
}

// A property read the way a hand-written binding does it: "__index" checks the
// userdata, compares the key with the property names, else takes the method.
int HandIndex(lua_State* L)
{
    Counter* c = static_cast<Counter*>(luaL_checkudata(L, 1, CounterPropMeta));
    const char* key = luaL_checkstring(L, 2);
    if (std::strcmp(key, "total") == 0)
    {
        lua_pushnumber(L, c->Total);
        return 1;
    }
    lua_getmetatable(L, 1);
    lua_getfield(L, -1, "methods");
    lua_getfield(L, -1, key);
    return 1;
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

int HandNewWithProperties(lua_State* L)
{
    new (lua_newuserdata(L, sizeof(Counter))) Counter();
    luaL_getmetatable(L, CounterPropMeta);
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
    lua_pushcfunction(L, HandAccumulate);
    lua_setfield(L, -2, "Accumulate");
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    // The same class with properties: its "__index" is a function.
    luaL_newmetatable(L, CounterPropMeta);
    lua_newtable(L);
    lua_setfield(L, -2, "methods");
    lua_pushcfunction(L, HandIndex);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushcfunction(L, HandNew);
    lua_setfield(L, -2, "Counter");
    lua_pushcfunction(L, HandNewWithProperties);
    lua_setfield(L, -2, "CounterWithProperties");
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
    c->Method("Accumulate", &Counter::Accumulate);
    c->AddMember("total", Property(&GetTotal));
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
struct Loop
{
    const char* name;
    const char* code;
};
const Loop kLoops[] = {
    {"TwoArgumentMethod_Bound", "local c = bound.Counter() for i = 1, 1000 do c.Add(i, 2.5) end"},
    {"TwoArgumentMethod_Hand", "local c = hand.Counter() for i = 1, 1000 do c:Add(i, 2.5) end"},
    {"ReturningMethod_Bound", "local c = bound.Counter() local s = 0 for i = 1, 1000 do s = s + c.Accumulate(i, 1.5) end"},
    {"ReturningMethod_Hand", "local c = hand.Counter() local s = 0 for i = 1, 1000 do s = s + c:Accumulate(i, 1.5) end"},
    {"ThreeOverloadMethod_Bound", "local c = bound.Counter() for i = 1, 1000 do c.Set(i, 2) end"},
    {"ThreeOverloadMethod_Hand", "local c = hand.Counter() for i = 1, 1000 do c:Set(i, 2) end"},
    {"PropertyGet_Bound", "local c = bound.Counter() local s = 0 for i = 1, 1000 do s = s + c.total end"},
    {"PropertyGet_Hand", "local c = hand.CounterWithProperties() local s = 0 for i = 1, 1000 do s = s + c.total end"},
    {"GlobalFunction_Bound", "local s = 0 for i = 1, 1000 do s = bound.sum(s, i) end"},
    {"GlobalFunction_Hand", "local s = 0 for i = 1, 1000 do s = hand.sum(s, i) end"},
    {"FreshObject_Bound", "local mk = bound.Counter for i = 1, 1000 do local o = mk() o.Add(i, 1) o.Add(i, 2) end"},
    {"FreshObject_Hand", "local mk = hand.Counter for i = 1, 1000 do local o = mk() o:Add(i, 1) o:Add(i, 2) end"},
};


void RunLoop(benchmark::State& state, const char* code)
{
    Fixture f;
    f.Run(state, code);
}

} // namespace

int main(int argc, char** argv)
{
    for (const Loop& loop : kLoops)
        benchmark::RegisterBenchmark(loop.name, RunLoop, loop.code);
    // Goals: methods and property reads within 1.3x of the hand-written form
    // (ratio at least 1/1.3), free functions within 1.2x, a fresh object used twice within 2x.
    // Without arguments: nine runs of each, interleaved at random.
    char repetitions[] = "--benchmark_repetitions=9", interleaving[] = "--benchmark_enable_random_interleaving=true";
    char* alternated[] = {argv[0], repetitions, interleaving, nullptr};
    if (argc == 1)
        argv = alternated, argc = 3;
    return bench::RunWithComparisons(
        argc, argv,
        {
            {"method c.Add(i, 2.5)", "TwoArgumentMethod_Bound", "TwoArgumentMethod_Hand", 1 / 1.3},
            {"returning method c.Accumulate", "ReturningMethod_Bound", "ReturningMethod_Hand", 1 / 1.3},
            {"three overloads c.Set(i, 2)", "ThreeOverloadMethod_Bound", "ThreeOverloadMethod_Hand", 1 / 1.3},
            {"property get c.total", "PropertyGet_Bound", "PropertyGet_Hand", 1 / 1.3},
            {"free function bound.sum", "GlobalFunction_Bound", "GlobalFunction_Hand", 1 / 1.2},
            {"fresh object, two calls", "FreshObject_Bound", "FreshObject_Hand", 1 / 2.0},
        });
}
