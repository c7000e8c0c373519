// Tokenizer throughput against Expat and pugixml on the same buffer. The
// tokenizer and Expat report every element and attribute to a handler that
// counts them; pugixml has no event interface, so its figure is its fastest
// parse, in place into its DOM (the copy it parses in is not timed).
#include <benchmark/benchmark.h>

#include <cstring>
#include <expat.h>
#include <pugixml.hpp>
#include <vector>

#include "RatioReport.h"

#include "XmlBenchData.h"
#include "qv/misc/UberXml.h"

namespace {

const std::string& Data()
{
    static const std::string data = MakeBenchXml();
    return data;
}

struct Counts
{
    size_t elements = 0, attributes = 0, bytes = 0;
};

void UberStart(void* u, qv::misc::UberXMLNode*, int) { ++static_cast<Counts*>(u)->elements; }
void UberAttr(void* u, qv::misc::UberXMLNode*, int, const qv::misc::UberXMLSpan&, const qv::misc::UberXMLSpan& v, bool)
{
    Counts* c = static_cast<Counts*>(u);
    ++c->attributes;
    c->bytes += v.len;
}
void UberText(void* u, qv::misc::UberXMLNode* n, int i, bool) { static_cast<Counts*>(u)->bytes += n[i].text.len; }

void BM_UberXml(benchmark::State& state)
{
    const std::string& d = Data();
    for (auto _ : state) {
        Counts c;
        qv::misc::UberXMLParse(d.data(), d.size(), &c, UberStart, UberAttr, nullptr, nullptr, UberText);
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_UberXml)->Unit(benchmark::kMillisecond);

void XMLCALL ExpatStart(void* u, const XML_Char*, const XML_Char** atts)
{
    Counts* c = static_cast<Counts*>(u);
    ++c->elements;
    for (; *atts; atts += 2) {
        ++c->attributes;
        c->bytes += std::char_traits<char>::length(atts[1]);
    }
}
void XMLCALL ExpatText(void* u, const XML_Char*, int len) { static_cast<Counts*>(u)->bytes += static_cast<size_t>(len); }

void BM_Expat(benchmark::State& state)
{
    const std::string& d = Data();
    for (auto _ : state) {
        Counts c;
        XML_Parser p = XML_ParserCreate(nullptr);
        XML_SetUserData(p, &c);
        XML_SetStartElementHandler(p, ExpatStart);
        XML_SetCharacterDataHandler(p, ExpatText);
        XML_Parse(p, d.data(), static_cast<int>(d.size()), 1);
        XML_ParserFree(p);
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_Expat)->Unit(benchmark::kMillisecond);

void BM_PugiInSitu(benchmark::State& state)
{
    const std::string& d = Data();
    std::vector<char> copy(d.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(copy.data(), d.data(), d.size());
        state.ResumeTiming();
        pugi::xml_document doc;
        doc.load_buffer_inplace(copy.data(), copy.size());
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_PugiInSitu)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // pugixml's document frees its pages at the end of every parse: without
    // this, some runs time mostly the faults of taking them back.
    bench::KeepFreedMemory();
    return bench::RunAlternated(argc, argv,
                                {
                                    {"tokenizer vs Expat", "BM_UberXml", "BM_Expat", 0},
                                    {"tokenizer vs pugixml in situ", "BM_UberXml", "BM_PugiInSitu", 1.2},
                                });
}
