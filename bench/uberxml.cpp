// Tokenizer throughput against Expat on the same buffer. Both report every
// element and attribute to a handler that counts them.
#include <benchmark/benchmark.h>

#include <expat.h>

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

} // namespace

BENCHMARK_MAIN();
