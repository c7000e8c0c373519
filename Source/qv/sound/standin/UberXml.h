#pragma once
// stand-in until qv/misc/UberXml.h lands: the XML tokenizer's call with the same
// signature, reading elements, attributes (quoted values, the five named
// entities) and end tags; comments and "<?...?>" are skipped. Delete this file
// and point qv/sound/SoundXml.h at the real one.
#include <cstddef>

namespace qv {
namespace misc {

struct UberXMLSpan
{
    const char* ptr;
    size_t len;
};

struct UberXMLNode
{
    UberXMLSpan name;
    void* user[3];
    UberXMLSpan text;
};

enum { UberXMLMaxDepth = 64 };
enum class UberXMLStatus { Complete, Truncated, NoHead, Malformed, TooDeep };

typedef void (*UberXMLElementHandler)(void* user, UberXMLNode* nodes, int index);
typedef void (*UberXMLAttributeHandler)(void* user, UberXMLNode* nodes, int index,
                                        const UberXMLSpan& name, const UberXMLSpan& value, bool utf8);
typedef void (*UberXMLTextHandler)(void* user, UberXMLNode* nodes, int index, bool utf8);

bool UberXMLParse(const char* _data, size_t _amount, void* user, UberXMLElementHandler onElementStart,
                  UberXMLAttributeHandler onAttribute, UberXMLElementHandler onStartTagEnd,
                  UberXMLElementHandler onElementEnd, UberXMLTextHandler onText, UberXMLStatus* status = nullptr);

} // namespace misc
} // namespace qv
