// Pack lookup (binary search over the sorted directory with hash-first
// equality) against a std::unordered_map of the same paths to the same spans.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "qv/misc/GamePack.h"
#include "qv/misc/GamePackWriter.h"

namespace {

// Writes a pack of small generated files into a fresh temporary folder and reopens the
// process-wide pack on it. Since that instance is shared, two fixtures must not be alive at once;
// each benchmark holds its own for its whole run, and setup stays outside the timed loop.
struct Fixture
{
    std::vector<std::string> paths;
    std::string folder;

    explicit Fixture(int count)
    {
        ::setenv("LC_ALL", "C", 1);
        ::unsetenv("LANGUAGE");
        // mkdtemp overwrites the X's in place, so it needs a writable string.
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvbench-XXXXXX").string();
        folder = ::mkdtemp(&tmpl[0]);
        qv::misc::CGamePackWriter w;
        for (int i = 0; i < count; ++i)
        {
            // The index keeps every path unique: 40 gives data/group3/item_40.xml, with 56 bytes
            // of content.
            const std::string path = "data/group" + std::to_string(i % 37) + "/item_" + std::to_string(i) + ".xml";
            paths.push_back(path);
            w.AddFile(path, std::string(16 + i % 64, 'x'));
        }
        w.Write(folder + "/game.pack", nullptr);
        qv::misc::CGamePack::Reopen((folder + "/game.pack").c_str());
    }
    ~Fixture()
    {
        // Must come before the folder is removed, while game.pack still exists.
        qv::misc::CGamePack::Reopen(nullptr);
        std::error_code ec;
        // With the error code, a failed delete is ignored instead of throwing out of the
        // destructor.
        std::filesystem::remove_all(folder, ec);
    }
};

void BM_GamePackOpenFile(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    qv::misc::CGamePack& pack = qv::misc::CGamePack::Instance();
    size_t i = 0;
    for (auto _ : state)
    {
        uint32_t size = 0;
        const void* p = pack.OpenFile(f.paths[i].c_str(), &size);
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(size);
        // Walks the paths in the order they were added and wraps after the last, so every lookup
        // is a hit; the count must be at least 1.
        if (++i == f.paths.size())
            i = 0;
    }
}
BENCHMARK(BM_GamePackOpenFile)->Arg(1000)->Arg(20000);

void BM_UnorderedMapLookup(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    std::unordered_map<std::string, std::pair<const void*, uint32_t>> map;
    qv::misc::CGamePack& pack = qv::misc::CGamePack::Instance();
    // Filled from the pack before timing starts, so the map gives back the same pointers and
    // sizes.
    for (const std::string& p : f.paths)
    {
        uint32_t size = 0;
        const void* data = pack.OpenFile(p.c_str(), &size);
        map.emplace(p, std::make_pair(data, size));
    }
    size_t i = 0;
    for (auto _ : state)
    {
        // Callers hold a char const* path, so the key is built each time as a
        // fair anchor would have to.
        auto it = map.find(f.paths[i].c_str());
        benchmark::DoNotOptimize(it);
        if (++i == f.paths.size())
            i = 0;
    }
}
BENCHMARK(BM_UnorderedMapLookup)->Arg(1000)->Arg(20000);

} // namespace

BENCHMARK_MAIN();
