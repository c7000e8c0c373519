// libFuzzer entry for the XML tokenizer. Built only by tools/fuzz.sh with clang
// (-fsanitize=fuzzer,address); the ".cc" suffix keeps it out of the normal
// tool build, which compiles every tools/<folder>/*.cpp into a program.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qv/misc/UberXml.h"

using namespace qv::misc;

namespace {

// Handlers touch every byte they are given, so a span reaching outside the
// data (or a stale work buffer) is caught by AddressSanitizer.
volatile unsigned g_Sink;

void Touch(const UberXMLSpan& s)
{
    unsigned sum = 0;
    for (size_t i = 0; i < s.len; ++i)
        sum += static_cast<unsigned char>(s.ptr[i]);
    g_Sink = g_Sink + sum;
}

void OnElement(void*, UberXMLNode* nodes, int index)
{
    if (index < 0 || index >= UberXMLMaxDepth)
        std::abort();
    Touch(nodes[index].name);
}

void OnAttribute(void*, UberXMLNode* nodes, int index, const UberXMLSpan& name, const UberXMLSpan& value, bool)
{
    OnElement(nullptr, nodes, index);
    Touch(name);
    Touch(value);
}

void OnText(void*, UberXMLNode* nodes, int index, bool)
{
    OnElement(nullptr, nodes, index);
    Touch(nodes[index].text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size heap copy: one byte past the end is a reported overflow.
    char* copy = static_cast<char*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(copy, data, size);
    UberXMLStatus status;
    UberXMLParse(copy, size, nullptr, OnElement, OnAttribute, OnElement, OnElement, OnText, &status);
    std::free(copy);
    return 0;
}
