// Collecting many objects lent for one host: a script keeps N objects that
// qv.lua.CLua.GetLua lent for the game's host, drops them and collects, against
// the same number of plain full userdata with a "__gc" metamethod in a state of
// the same kind. Only the collection is timed (making the objects is not), for
// 20,000 and 80,000 objects; each iteration checks that every object was
// collected (the lent list of the host is empty again, every plain finalizer ran).
//
// Run without arguments, each benchmark runs 5 times, interleaved at random with
// its reference; the closing table compares the medians (reference time over
// ours: above 1, collecting lent objects is faster than plain ones).
#include "qv/lua/LentHosts.h"
#include "qv/lua/Lua.h"
#include "qv/lua/bind_qv.h"

#include "RatioReport.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <functional>
#include <memory>
#include <string>

namespace {

// Makes N objects into the global table `kept` (untimed), then drops and
// collects them (timed).
void Collect(benchmark::State& state, qv::lua::CLua& lua, const std::string& make, const std::function<bool()>& done)
{
    const long n = state.range(0);
    lua_State* L = lua.GetLuaState();
    qvbind::CurrentHostScope scope(&lua);
    for (auto _ : state)
    {
        state.PauseTiming();
        lua_pushinteger(L, n);
        lua_setglobal(L, "count");
        if (!lua.Run(make))
        {
            state.SkipWithError("the objects could not be made");
            return;
        }
        lua_pushnil(L);
        lua_setglobal(L, "kept");
        state.ResumeTiming();
        lua_gc(L, LUA_GCCOLLECT, 0);
        state.PauseTiming();
        if (!done())
        {
            state.SkipWithError("not every object was collected");
            return;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_CollectLentObjects(benchmark::State& state)
{
    auto game = std::make_unique<qv::lua::CLua>("main", false);
    qv::lua::CLua script("bench", false);
    qv::lua::BindQV(script);
    const void* host = game.get();
    Collect(state, script,
            "kept = {} local lend = qv.lua.CLua.GetLua for i = 1, count do kept[i] = lend('main') end "
            "assert(kept[count].GetId().c_str() == 'main')",
            [host] { return qv::lua::CountLentObjects(host) == 0; });
}

int g_Finalized = 0;

int NewPlain(lua_State* L)
{
    lua_newuserdata(L, sizeof(void*) * 3);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_setmetatable(L, -2);
    return 1;
}

int FinalizePlain(lua_State*)
{
    ++g_Finalized;
    return 0;
}

void BM_CollectPlainUserdata(benchmark::State& state)
{
    qv::lua::CLua script("bench", false);
    lua_State* L = script.GetLuaState();
    lua_newtable(L);
    lua_pushcfunction(L, FinalizePlain);
    lua_setfield(L, -2, "__gc");
    lua_pushcclosure(L, NewPlain, 1);
    lua_setglobal(L, "new_plain");
    const long n = state.range(0);
    Collect(state, script, "kept = {} for i = 1, count do kept[i] = new_plain() end",
            [n] {
                const bool all = g_Finalized == n;
                g_Finalized = 0;
                return all;
            });
}

} // namespace

BENCHMARK(BM_CollectLentObjects)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectPlainUserdata)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::RunAlternated(argc, argv,
                                {
                                    {"collect 20,000 lent objects", "BM_CollectLentObjects/20000",
                                     "BM_CollectPlainUserdata/20000", 0},
                                    {"collect 80,000 lent objects", "BM_CollectLentObjects/80000",
                                     "BM_CollectPlainUserdata/80000", 0},
                                });
}
