// Saving and loading a 50-level campaign through its container file against
// zlib alone on the same bytes: compress2 (level 9) of every entry body the
// save writes, and uncompress of every entry the load reads. The campaign's
// figures include building the level and header texts, the directory, the
// write to a temporary file with its flush to disk and the rename, and on
// loading the directory checks and the parsing of header and descriptions.
// Two more pairs time the container alone on the same bodies.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "RatioReport.h"
#include "game/campaign/Campaign.h"
#include "qv/misc/SimpleArchive.h"
#include "qv/misc/StringUtils.h"

namespace {

// Shared by the fixture, which adds this many levels, and by the load benchmark, which rejects a
// campaign with any other count.
const int kLevels = 50;

/// A level description of the size the game's levels have: three layers of
/// bricks in rows, a few images, bonus tables and a script.
std::string LevelXml(int n)
{
    // The &#xA; is an XML character reference for a line break, so the script attribute holds two
    // lines of code while the XML itself stays on one. The level number n goes into the script and
    // the brick templates, so the 50 texts are not identical.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<level only_board_shadow=\"false\" mwb=\"3\" "
                      "script=\"local hits = 0&#xA;function level_init() hits = " +
                      std::to_string(n) + " end\" >\n<dir_light id=\"sun\" dir_x=\"1\" dir_y=\"1\" />\n"
                      "<brick_bonus id=\"bonus_a\" chance=\"30\" />\n<brick_bonus id=\"bonus_b\" chance=\"20\" />\n";
    for (int layer = 0; layer < 3; ++layer)
    {
        xml += "<layer id=\"layer" + std::to_string(layer) + "\" layer=\"" + std::to_string(layer) + "\" anim=\"0\" >\n";
        // Sixty bricks fill 12 columns by 5 rows. In layer 2, brick 59 falls in column 11 and row
        // 4, which gives the id b259 and the position 612 472. Ids stay distinct across layers
        // because 60 is below the step of 100.
        for (int b = 0; b < 60; ++b)
            xml += "<brick id=\"b" + std::to_string(layer * 100 + b) + "\" pos=\"" + std::to_string(40 + (b % 12) * 52) +
                   " " + std::to_string(60 + (b / 12) * 28 + layer * 150) +
                   "\" size=\"50 26\" color=\"-1\" angle=\"0\" layer=\"" + std::to_string(b) +
                   "\" template=\"ancient_bricks_common_rect_nm" + std::to_string(100 + (b + n) % 17) +
                   "\" ps=\"4\" hp=\"" + std::to_string(1 + b % 3) + "\" flags=\"0\" score=\"10\" lightk=\"1\" />\n";
        for (int i = 0; i < 4; ++i)
            xml += "<image id=\"img" + std::to_string(i) + "\" pos=\"" + std::to_string(100 * i) +
                   " 700\" size=\"64 64\" color=\"-1\" angle=\"0\" layer=\"0\" image_id=\"decor_" +
                   std::to_string(i) + "\" />\n";
        xml += "</layer>\n";
    }
    return xml + "</level>\n";
}

struct Fixture
{
    std::string folder;
    std::string path;
    kd::le::CCampaign campaign;
    std::vector<std::string> bodies; ///< every entry body the save writes

    Fixture()
    {
        // mkdtemp writes the unique name over the six X characters, so it needs a writable buffer.
        // It returns a pointer into that same buffer, which is then copied into folder.
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvbench-XXXXXX").string();
        folder = ::mkdtemp(&tmpl[0]);
        path = folder + "/000001.tpk";
        campaign.SetId("bench");
        campaign.SetFilePath(path);
        for (int i = 0; i < kLevels; ++i)
        {
            kd::le::CLevelEntry level;
            level.SetId("level" + std::to_string(i));
            level.SetName("$" + std::to_string(800 + i));
            level.SetBackground("background" + std::to_string(i % 5));
            const std::string xml = LevelXml(i);
            level.GetData().LoadFromText(xml.data(), xml.size());
            campaign.AddLevel(level);
        }
        // The save has to come before the reader opens the path, as the bodies are read back from
        // the finished file. That way the zlib benchmarks get exactly what the container stores,
        // not just the level texts built above.
        campaign.Save(true);
        qv::misc::CSimpleArchiveFSReader reader;
        reader.Open(qv::misc::ConvertUtf8ToWide(path));
        for (uint32_t i = 0; i < reader.Count(); ++i)
        {
            std::vector<char> body;
            reader.ReadEntry(*reader.NameAt(i), body);
            bodies.emplace_back(body.begin(), body.end());
        }
    }
    ~Fixture()
    {
        // The overload taking an error_code reports failure through ec instead of throwing, since
        // an exception leaving a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Fixture& GetFixture()
{
    // Built on the first call and then shared, so the set-up runs once however often the library
    // calls the benchmarks. Each benchmark fetches it before its timed loop, which keeps the
    // set-up out of the figures.
    static Fixture f;
    return f;
}

void BM_CampaignSave(benchmark::State& state)
{
    Fixture& f = GetFixture();
    for (auto _ : state)
    {
        // Repeated on each pass so that every Save(false) starts from a campaign marked as
        // modified, whatever the previous save did to that mark.
        f.campaign.SetModified();
        if (!f.campaign.Save(false))
            state.SkipWithError("save failed");
    }
    state.counters["entries"] = static_cast<double>(f.bodies.size());
}
BENCHMARK(BM_CampaignSave)->Unit(benchmark::kMillisecond);

void BM_ZlibCompressSameBytes(benchmark::State& state)
{
    Fixture& f = GetFixture();
    // Kept outside the loop so its capacity is reused; shrinking a vector with resize does not
    // release its memory.
    std::vector<unsigned char> out;
    for (auto _ : state)
    {
        size_t total = 0;
        for (const std::string& body : f.bodies)
        {
            // compress2 reads size as the room available and overwrites it with the compressed
            // length, so it is set afresh for each body. compressBound gives the worst case, so
            // the output always fits.
            uLongf size = ::compressBound(static_cast<uLong>(body.size()));
            out.resize(size);
            if (::compress2(out.data(), &size, reinterpret_cast<const Bytef*>(body.data()),
                            static_cast<uLong>(body.size()), 9) != Z_OK)
                state.SkipWithError("compress2 failed");
            total += size;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ZlibCompressSameBytes)->Unit(benchmark::kMillisecond);

void BM_CampaignLoad(benchmark::State& state)
{
    Fixture& f = GetFixture();
    for (auto _ : state)
    {
        // A fresh object per pass means no load starts with levels from an earlier one. Its
        // construction and destruction are therefore timed too.
        kd::le::CCampaign c;
        if (!c.Load(f.path, true) || c.EnumLevels() != kLevels)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(c.GetLevel(kLevels - 1)->GetData().Mwb);
    }
}
BENCHMARK(BM_CampaignLoad)->Unit(benchmark::kMillisecond);

// The container alone, without the level and header texts: the same bodies
// written with their directory (temporary file, flush to disk, rename) and
// read back entry by entry.
void BM_ContainerWrite(benchmark::State& state)
{
    Fixture& f = GetFixture();
    qv::misc::CSimpleArchiveFSWriter writer;
    // Entries are named by index, "0", "1" and so on, which keeps names unique. Adding happens
    // before the loop, so only Save is timed.
    for (size_t i = 0; i < f.bodies.size(); ++i)
        writer.Add(std::to_wstring(i), f.bodies[i].data(), f.bodies[i].size());
    // A separate file, so the campaign file that the load and read benchmarks open is left alone.
    // It is removed with the folder.
    const std::wstring path = qv::misc::ConvertUtf8ToWide(f.folder + "/container.tpk");
    for (auto _ : state)
        if (!writer.Save(path))
            state.SkipWithError("write failed");
}
BENCHMARK(BM_ContainerWrite)->Unit(benchmark::kMillisecond);

void BM_ContainerRead(benchmark::State& state)
{
    Fixture& f = GetFixture();
    // Reads the file the fixture saved, not container.tpk, so this works even when a filter leaves
    // BM_ContainerWrite out.
    const std::wstring path = qv::misc::ConvertUtf8ToWide(f.path);
    std::vector<char> body;
    for (auto _ : state)
    {
        qv::misc::CSimpleArchiveFSReader reader;
        if (!reader.Open(path))
            state.SkipWithError("open failed");
        for (uint32_t i = 0; i < reader.Count(); ++i)
            if (!reader.ReadEntry(*reader.NameAt(i), body))
                state.SkipWithError("read failed");
        benchmark::DoNotOptimize(body.data());
    }
}
BENCHMARK(BM_ContainerRead)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompressSameBytes(benchmark::State& state)
{
    Fixture& f = GetFixture();
    // Compressed once before timing starts. packed[i] belongs to bodies[i], and the loop below
    // relies on that shared order.
    std::vector<std::string> packed;
    for (const std::string& body : f.bodies)
    {
        uLongf size = ::compressBound(static_cast<uLong>(body.size()));
        std::string out(size, '\0');
        ::compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(body.data()),
                    static_cast<uLong>(body.size()), 9);
        // size now holds the real compressed length, so the unused tail is cut off and
        // packed[i].size() can serve as the input length.
        out.resize(size);
        packed.push_back(out);
    }
    std::vector<unsigned char> out;
    for (auto _ : state)
    {
        for (size_t i = 0; i < packed.size(); ++i)
        {
            // The zlib format does not record the unpacked length, so it comes from the original
            // body. uncompress takes it as the room available.
            uLongf size = static_cast<uLongf>(f.bodies[i].size());
            // The extra byte keeps the buffer non-empty even for an empty body; zlib is still told
            // only size.
            out.resize(size + 1);
            if (::uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(packed[i].data()),
                             static_cast<uLong>(packed[i].size())) != Z_OK)
                state.SkipWithError("uncompress failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ZlibUncompressSameBytes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The benchmark names are plain strings that must match the registered functions, so renaming
    // a function means changing it here too. Each zlib benchmark serves as the baseline for two
    // pairs.
    return bench::RunWithComparisons(argc, argv,
                                     {{"campaign save vs compress2", "BM_CampaignSave", "BM_ZlibCompressSameBytes", 0},
                                      {"campaign load vs uncompress", "BM_CampaignLoad", "BM_ZlibUncompressSameBytes", 0},
                                      {"container write vs compress2", "BM_ContainerWrite", "BM_ZlibCompressSameBytes", 0},
                                      {"container read vs uncompress", "BM_ContainerRead", "BM_ZlibUncompressSameBytes", 0}});
}
