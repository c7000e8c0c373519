// Property-tree load, teardown and lookups against pugixml's DOM and Expat on
// the same buffers: a property file of game size (about 350 KB) and a large
// one (about 5 MB), so that costs growing with the pool or the tree show.
//
// The goal is set against pugixml's in-place parse, its fastest form. Its
// load_buffer figure is printed too; freed blocks stay in the process (see
// main), or each load_buffer of the large file would map its internal copy
// afresh and the figure would be mostly page faults of that copy, not parsing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <expat.h>
#include <memory>
#include <pugixml.hpp>
#include <vector>

#include "RatioReport.h"
#include "XmlBenchData.h"
#include "qv/core/Settings.h"

namespace {

const std::string& Data(int64_t size)
{
    static const std::string game = MakeBenchXml(1000);
    static const std::string large = MakeBenchXml(13700); // about 5 MB
    return size == 0 ? game : large;
}

const char* SizeName(int64_t size) { return size == 0 ? "game" : "large"; }

// 50 distinct children of ten attributes each: the shape of a settings file.
const std::string& LookupData()
{
    static const std::string data = [] {
        std::string s = "<?xml version=\"1.0\"?>\n<settings>\n";
        for (int g = 0; g < 50; ++g) {
            s += "<group_" + std::to_string(g);
            for (int k = 0; k < 10; ++k)
                s += " key_" + std::to_string(k) + "=\"" + std::to_string(g * 10 + k) + "\"";
            s += "/>\n";
        }
        return s + "</settings>\n";
    }();
    return data;
}

const int kLookups = 1000000;

void Bytes(benchmark::State& state, const std::string& d)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.size()));
    state.SetLabel(SizeName(state.range(0)));
}

size_t ReadAll(const qv::core::CSettingsGroup& g);

// The load, and with `read` every value read once after it; the previous
// tree goes outside the timed region.
void SettingsLoad(benchmark::State& state, bool read)
{
    const std::string& d = Data(state.range(0));
    std::unique_ptr<qv::core::CSettings> tree;
    for (auto _ : state) {
        state.PauseTiming();
        tree.reset(new qv::core::CSettings);
        state.ResumeTiming();
        tree->LoadXmlFromMemory(d.data(), d.size());
        benchmark::DoNotOptimize(read ? ReadAll(*tree) : tree->EnumChildren(""));
    }
    Bytes(state, d);
}

void BM_SettingsLoad(benchmark::State& state) { SettingsLoad(state, false); }

// Dropping a loaded tree: every group and every pooled value goes.
void BM_SettingsTeardown(benchmark::State& state)
{
    const std::string& d = Data(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<qv::core::CSettings> tree(new qv::core::CSettings);
        tree->LoadXmlFromMemory(d.data(), d.size());
        state.ResumeTiming();
        tree.reset();
    }
    Bytes(state, d);
}

// pugixml from a read-only buffer, as the engine reads a mapped file.
void BM_PugiLoad(benchmark::State& state)
{
    const std::string& d = Data(state.range(0));
    std::unique_ptr<pugi::xml_document> doc;
    for (auto _ : state) {
        state.PauseTiming();
        doc.reset(new pugi::xml_document);
        state.ResumeTiming();
        doc->load_buffer(d.data(), d.size());
        benchmark::DoNotOptimize(doc->first_child());
    }
    Bytes(state, d);
}

size_t ReadAll(const pugi::xml_node& n);

// pugixml's fastest form: parsing in place in a writable copy (the copy is not
// timed), and with `read` every attribute's value read once after it.
void PugiLoadInSitu(benchmark::State& state, bool read)
{
    const std::string& d = Data(state.range(0));
    std::vector<char> copy(d.size());
    std::unique_ptr<pugi::xml_document> doc;
    for (auto _ : state) {
        state.PauseTiming();
        doc.reset(new pugi::xml_document);
        std::memcpy(copy.data(), d.data(), d.size());
        state.ResumeTiming();
        doc->load_buffer_inplace(copy.data(), copy.size());
        if (read)
            benchmark::DoNotOptimize(ReadAll(*doc));
        else
            benchmark::DoNotOptimize(doc->first_child());
    }
    Bytes(state, d);
}

void BM_PugiLoadInSitu(benchmark::State& state) { PugiLoadInSitu(state, false); }

// Values become std::strings when first read: the load followed by reading
// every value once shows that deferred cost, beside pugixml's in-place parse
// followed by reading every attribute's value.
size_t ReadAll(const qv::core::CSettingsGroup& g)
{
    size_t sum = 0;
    for (unsigned long i = 0; i < g.EnumAttributes(); ++i)
        sum += g.GetValue(g.GetAttribute(i)).size();
    for (const qv::core::CSettingsGroup* c = g.GetFirstChildRef(); c; c = c->GetNextSiblingRef())
        sum += ReadAll(*c);
    return sum;
}

void BM_SettingsLoadAndRead(benchmark::State& state) { SettingsLoad(state, true); }

size_t ReadAll(const pugi::xml_node& n)
{
    size_t sum = 0;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        sum += std::strlen(a.value());
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        sum += ReadAll(c);
    return sum;
}

void BM_PugiLoadInSituAndRead(benchmark::State& state) { PugiLoadInSitu(state, true); }

// Expat reads the same buffer without building anything (attributes counted).
void XMLCALL ExpatStart(void* u, const XML_Char*, const XML_Char** atts)
{
    size_t& n = *static_cast<size_t*>(u);
    for (++n; *atts; atts += 2)
        ++n;
}

void BM_ExpatParse(benchmark::State& state)
{
    const std::string& d = Data(state.range(0));
    for (auto _ : state) {
        size_t n = 0;
        XML_Parser p = XML_ParserCreate(nullptr);
        XML_SetUserData(p, &n);
        XML_SetStartElementHandler(p, ExpatStart);
        XML_Parse(p, d.data(), static_cast<int>(d.size()), 1);
        XML_ParserFree(p);
        benchmark::DoNotOptimize(n);
    }
    Bytes(state, d);
}

BENCHMARK(BM_SettingsLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsTeardown)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugiLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugiLoadInSitu)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsLoadAndRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugiLoadInSituAndRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SettingsLookups(benchmark::State& state)
{
    qv::core::CSettings tree;
    tree.LoadXmlFromString(LookupData());
    const qv::core::CSettingsGroup& root = tree.GetChild("settings");
    std::vector<qv::StringA88> groups, keys;
    for (int g = 0; g < 50; ++g)
        groups.emplace_back(("group_" + std::to_string(g)).c_str());
    for (int k = 0; k < 10; ++k)
        keys.emplace_back(("key_" + std::to_string(k)).c_str());
    for (auto _ : state) {
        size_t sum = 0;
        for (int i = 0; i < kLookups; ++i)
            sum += root.GetChild(groups[static_cast<size_t>(i % 50)]).GetValue(keys[static_cast<size_t>(i % 10)]).size();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLookups);
}
BENCHMARK(BM_SettingsLookups)->Unit(benchmark::kMillisecond);

void BM_PugiLookups(benchmark::State& state)
{
    std::string text = LookupData();
    pugi::xml_document doc;
    doc.load_buffer_inplace(&text[0], text.size());
    const pugi::xml_node root = doc.child("settings");
    std::vector<std::string> groups, keys;
    for (int g = 0; g < 50; ++g)
        groups.push_back("group_" + std::to_string(g));
    for (int k = 0; k < 10; ++k)
        keys.push_back("key_" + std::to_string(k));
    for (auto _ : state) {
        size_t sum = 0;
        for (int i = 0; i < kLookups; ++i)
            sum += std::strlen(root.child(groups[static_cast<size_t>(i % 50)].c_str())
                                   .attribute(keys[static_cast<size_t>(i % 10)].c_str())
                                   .value());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLookups);
}
BENCHMARK(BM_PugiLookups)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    bench::KeepFreedMemory();
    return bench::RunAlternated(
        argc, argv,
        {
            {"load game size vs pugixml in situ", "BM_SettingsLoad/0", "BM_PugiLoadInSitu/0", 0.5},
            {"load large vs pugixml in situ", "BM_SettingsLoad/1", "BM_PugiLoadInSitu/1", 0.5},
            {"load, read all, game size vs pugixml", "BM_SettingsLoadAndRead/0", "BM_PugiLoadInSituAndRead/0", 0},
            {"load, read all, large vs pugixml", "BM_SettingsLoadAndRead/1", "BM_PugiLoadInSituAndRead/1", 0},
            {"load game size vs pugixml", "BM_SettingsLoad/0", "BM_PugiLoad/0", 0},
            {"load large vs pugixml", "BM_SettingsLoad/1", "BM_PugiLoad/1", 0},
            {"load game size vs Expat parse", "BM_SettingsLoad/0", "BM_ExpatParse/0", 0},
            {"load large vs Expat parse", "BM_SettingsLoad/1", "BM_ExpatParse/1", 0},
            {"teardown game size vs own load", "BM_SettingsTeardown/0", "BM_SettingsLoad/0", 1},
            {"teardown large vs own load", "BM_SettingsTeardown/1", "BM_SettingsLoad/1", 1},
            {"lookups vs pugixml", "BM_SettingsLookups", "BM_PugiLookups", 1},
        });
}
