// A Lua workload (table churn, string building, collection) on the script
// memory pool against Lua's usual allocator over glibc malloc, and the two
// allocators alone on a mix of small sizes.
//
// Run without arguments, each benchmark runs 9 times and the runs are
// interleaved at random, so each figure is measured alternately with its
// reference; the closing table compares the medians (above 1: the pool is
// faster).
#include "qv/lua/qvbind/Host.h"
#include "qv/lua/qvbind/impl/ScriptPool.h"

#include "RatioReport.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdlib>

namespace {

void* MallocAlloc(void*, void* block, size_t, size_t nsize)
{
    if (nsize == 0)
    {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, nsize);
}

const char* const Workload = R"(
local t = {}
for i = 1, 2000 do
  t[i] = { x = i, y = i * 2, name = "item" .. i }
end
for i = 1, 2000, 3 do t[i] = nil end
local parts = {}
for i = 1, 500 do parts[#parts + 1] = tostring(i) .. ":" .. string.rep("ab", i % 7) end
local s = table.concat(parts, ",")
local acc = ""
for i = 1, 200 do acc = acc .. string.sub(s, i, i + 5) end
collectgarbage("step", 50)
return #acc
)";

// Runs the workload in L and closes L.
void RunWorkload(benchmark::State& state, lua_State* L)
{
    luaL_openlibs(L);
    if (luaL_loadstring(L, Workload) != 0)
    {
        state.SkipWithError("workload does not compile");
        lua_close(L);
        return;
    }
    int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        if (lua_pcall(L, 0, 1, 0) != 0)
        {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        benchmark::DoNotOptimize(lua_tointeger(L, -1));
        lua_pop(L, 1);
    }
    lua_close(L);
}

// The state as the program makes it: a binding host's, on the process's script
// pool through the host's allocator.
void BM_LuaWorkloadPool(benchmark::State& state)
{
    qvbind::CHost host;
    RunWorkload(state, host.GetLuaState());
}

void BM_LuaWorkloadMalloc(benchmark::State& state)
{
    RunWorkload(state, lua_newstate(MallocAlloc, nullptr));
}

// The allocator alone: a mix of small sizes, freed out of order.
template <bool UsePool>
void BM_AllocFreeMix(benchmark::State& state)
{
    qvbind::i::CScriptPool pool;
    pool.Init(32u << 20);
    void* slots[256] = {};
    unsigned seed = 1;
    for (auto _ : state)
    {
        seed = seed * 1103515245u + 12345u;
        unsigned i = (seed >> 8) & 255;
        size_t n = 8 + ((seed >> 16) % 200);
        if (UsePool)
        {
            pool.Free(slots[i]);
            slots[i] = pool.Alloc(n);
        }
        else
        {
            std::free(slots[i]);
            slots[i] = std::malloc(n);
        }
        benchmark::DoNotOptimize(slots[i]);
    }
    for (void*& p : slots)
        UsePool ? pool.Free(p) : std::free(p);
}


} // namespace

BENCHMARK(BM_LuaWorkloadPool);
BENCHMARK(BM_LuaWorkloadMalloc);
BENCHMARK_TEMPLATE(BM_AllocFreeMix, true);
BENCHMARK_TEMPLATE(BM_AllocFreeMix, false);

int main(int argc, char** argv)
{
    // Without arguments: nine runs of each, interleaved at random.
    char repetitions[] = "--benchmark_repetitions=9", interleaving[] = "--benchmark_enable_random_interleaving=true";
    char* alternated[] = {argv[0], repetitions, interleaving, nullptr};
    if (argc == 1)
        argv = alternated, argc = 3;
    // Goal: the pool at least level with glibc in the Lua workload.
    return bench::RunWithComparisons(argc, argv,
                                     {
                                         {"Lua workload", "BM_LuaWorkloadPool", "BM_LuaWorkloadMalloc", 1.0},
                                         {"allocator alone, small sizes", "BM_AllocFreeMix<true>", "BM_AllocFreeMix<false>", 0},
                                     });
}
