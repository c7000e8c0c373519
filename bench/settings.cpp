// Property-tree load and a million child/value lookups against pugixml's
// in-situ DOM on the same document.
#include <benchmark/benchmark.h>

#include <cstring>
#include <pugixml.hpp>
#include <vector>

#include "XmlBenchData.h"
#include "qv/core/Settings.h"

namespace {

const std::string& Data()
{
    static const std::string data = MakeBenchXml(1000);
    return data;
}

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

void BM_SettingsLoad(benchmark::State& state)
{
    const std::string& d = Data();
    for (auto _ : state) {
        qv::core::CSettings tree;
        tree.LoadXmlFromMemory(d.data(), d.size());
        benchmark::DoNotOptimize(tree.EnumChildren(""));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_SettingsLoad)->Unit(benchmark::kMillisecond);

void BM_PugiLoadInSitu(benchmark::State& state)
{
    const std::string& d = Data();
    std::vector<char> copy(d.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), d.data(), d.size());
        pugi::xml_document doc;
        doc.load_buffer_inplace(copy.data(), copy.size());
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_PugiLoadInSitu)->Unit(benchmark::kMillisecond);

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

BENCHMARK_MAIN();
