#include "qv/misc/UberXml.h"

#include <cstdlib>
#include <cstring>


namespace qv {
namespace misc {
namespace {

// Name characters: ASCII letters, digits and "_". Nothing else, on purpose.
struct CsymTable
{
    bool is[256];
    constexpr CsymTable() : is()
    {
        for (int c = 0; c < 256; ++c)
            is[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }
};
constexpr CsymTable is_csym_cache;

inline bool IsCsym(char c) { return is_csym_cache.is[static_cast<unsigned char>(c)]; }

// Where the gap before an attribute ends: a name character, "/" or ">".
struct GapEndTable
{
    bool is[256];
    constexpr GapEndTable() : is()
    {
        for (int c = 0; c < 256; ++c)
            is[c] = is_csym_cache.is[c] || c == '/' || c == '>';
    }
};
constexpr GapEndTable gap_end_cache;
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Bytes of the UTF-8 sequence led by c (1 for every byte that leads none).
inline size_t Utf8Step(unsigned char c)
{
    if (c >= 0xC2 && c <= 0xDF)
        return 2;
    if (c >= 0xE0 && c <= 0xEF)
        return 3;
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    return 1;
}

// Scanners over the bytes [p, end): each answers the first byte of its kind,
// or end. Byte loops: tokens are short and documents repeat their shapes, so
// the loops' branches are well predicted (16-byte vector scans were tried and
// lost on such documents: each token then waits on its vector's result).

// The first byte that is no name character.
inline const char* SkipName(const char* p, const char* end)
{
    while (p < end && IsCsym(*p))
        ++p;
    return p;
}

// Bytes that may end a run of a value: the two quotes, "&", and the bytes
// that lead a UTF-8 sequence (0xC2 and up). One table look-up a byte.
enum : unsigned char
{
    StopDoubleQuote = 1,
    StopSingleQuote = 2,
    StopAmpersand = 4,
    StopLead = 8,
};
struct ValueStopTable
{
    unsigned char is[256];
    constexpr ValueStopTable() : is()
    {
        is[static_cast<unsigned char>('"')] = StopDoubleQuote;
        is[static_cast<unsigned char>('\'')] = StopSingleQuote;
        is[static_cast<unsigned char>('&')] = StopAmpersand;
        for (int c = 0xC2; c < 256; ++c)
            is[c] = StopLead;
    }
};
constexpr ValueStopTable value_stop_cache;

// The first byte that is `quote` (one of the two quotes or "&") or "&" or,
// when `leads` is set, a byte that leads a UTF-8 sequence.
inline const char* FindValueStop(const char* p, const char* end, char quote, bool leads)
{
    const unsigned char stops = (quote == '"' ? StopDoubleQuote : quote == '\'' ? StopSingleQuote : 0) | StopAmpersand |
                                (leads ? StopLead : 0);
    while (p < end && !(value_stop_cache.is[static_cast<unsigned char>(*p)] & stops))
        ++p;
    return p;
}

bool Contains(const char* hay, size_t n, const char* needle)
{
    const size_t m = std::strlen(needle);
    for (size_t i = 0; i + m <= n; ++i)
        if (std::memcmp(hay + i, needle, m) == 0)
            return true;
    return false;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The decoding buffer of one call, grown in steps of at least 128 bytes and
// freed when the call returns.
class CWorkBuffer
{
public:
    ~CWorkBuffer() { std::free(m_Data); }
    char* Reserve(size_t need)
    {
        if (need > m_Size) {
            const size_t size = need < 128 ? 128 : need;
            char* grown = static_cast<char*>(std::realloc(m_Data, size));
            if (!grown)
                return nullptr;
            m_Data = grown;
            m_Size = size;
        }
        return m_Data;
    }

private:
    char* m_Data = nullptr;
    size_t m_Size = 0;
};

struct NamedEntity
{
    const char* text;
    size_t len;
    char value;
};
const NamedEntity kEntities[] = {
    {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&amp;", 5, '&'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''},
};

// Decodes src into out (which holds at least n + 1 bytes: decoding never grows
// the text) and zero-terminates it. Returns the decoded length.
size_t DecodeEntities(const char* src, size_t n, char* out, bool utf8)
{
    const char* p = src;
    const char* end = src + n;
    char* o = out;
    while (p < end) {
        if (*p != '&') {
            // A run of bytes copied as they are: up to the next "&" or, in UTF-8,
            // the next sequence, which is copied whole (an "&" inside it stays).
            const char* stop = FindValueStop(p, end, '&', utf8);
            if (stop == p) {
                size_t step = Utf8Step(static_cast<unsigned char>(*p));
                if (step > static_cast<size_t>(end - p))
                    step = static_cast<size_t>(end - p);
                stop = p + step;
            }
            std::memcpy(o, p, static_cast<size_t>(stop - p));
            o += stop - p;
            p = stop;
            continue;
        }
        const size_t left = static_cast<size_t>(end - p);
        bool done = false;
        for (const NamedEntity& e : kEntities) {
            if (left >= e.len && std::memcmp(p, e.text, e.len) == 0) {
                *o++ = e.value;
                p += e.len;
                done = true;
                break;
            }
        }
        if (done)
            continue;
        // "&#xH;" or "&#xHH;", the form our XML escaping writes for control bytes.
        if (left >= 5 && p[1] == '#' && p[2] == 'x') {
            const int d1 = HexDigit(p[3]);
            if (d1 >= 0 && p[4] == ';') {
                *o++ = static_cast<char>(d1);
                p += 5;
                continue;
            }
            if (d1 >= 0 && left >= 6) {
                const int d2 = HexDigit(p[4]);
                if (d2 >= 0 && p[5] == ';') {
                    *o++ = static_cast<char>(d1 * 16 + d2);
                    p += 6;
                    continue;
                }
            }
        }
        // Not a reference we know: the ampersand stays as it is.
        *o++ = *p++;
    }
    *o = 0;
    return static_cast<size_t>(o - out);
}

// Scan position and the shared bits of one call.
class CParser
{
public:
    CParser(const char* data, size_t amount) : m_Iter(data), m_End(data + amount) {}

    bool Run(void* user, UberXMLElementHandler onElementStart, UberXMLAttributeHandler onAttribute,
             UberXMLElementHandler onStartTagEnd, UberXMLElementHandler onElementEnd, UberXMLTextHandler onText,
             UberXMLStatus& status);

private:
    // The next c from p, or null when there is none. Tags mostly lie a few
    // blanks apart: those bytes are looked at here, longer runs by memchr.
    const char* Find(const char* p, char c) const
    {
        const char* near = m_End - p > 16 ? p + 16 : m_End;
        for (; p < near; ++p)
            if (*p == c)
                return p;
        return static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(m_End - p)));
    }
    // The closing quote of a value starting at p; null when the data ends first.
    // `amp` tells whether the value holds an "&".
    const char* FindQuote(const char* p, char quote, bool& amp) const;
    bool Decode(UberXMLSpan& span);

    const char* m_Iter;
    const char* m_End;
    bool m_Utf8 = false;
    CWorkBuffer m_Work;
    char header_cache[256];
    UberXMLNode m_Nodes[UberXMLMaxDepth];

    friend bool qv::misc::UberXMLParse(const char*, size_t, void*, UberXMLElementHandler, UberXMLAttributeHandler,
                                       UberXMLElementHandler, UberXMLElementHandler, UberXMLTextHandler,
                                       UberXMLStatus*);
};

const char* CParser::FindQuote(const char* p, char quote, bool& amp) const
{
    // UTF-8 mode steps over whole sequences: a quote byte inside a sequence (after
    // a lead byte) does not end the value. An "&" seen on the way is noted (one
    // inside a sequence too: the decoder then finds nothing to decode there).
    amp = false;
    for (;;) {
        p = FindValueStop(p, m_End, quote, m_Utf8);
        if (p == m_End)
            return nullptr;
        if (*p == quote)
            return p;
        if (*p == '&') {
            amp = true;
            ++p;
            continue;
        }
        const size_t step = Utf8Step(static_cast<unsigned char>(*p));
        if (step > static_cast<size_t>(m_End - p))
            return nullptr;
        p += step;
    }
}

bool CParser::Decode(UberXMLSpan& span)
{
    if (!std::memchr(span.ptr, '&', span.len))
        return true;
    char* out = m_Work.Reserve(span.len + 1);
    if (!out)
        return false;
    span.len = DecodeEntities(span.ptr, span.len, out, m_Utf8);
    span.ptr = out;
    return true;
}

bool CParser::Run(void* user, UberXMLElementHandler onElementStart, UberXMLAttributeHandler onAttribute,
                  UberXMLElementHandler onStartTagEnd, UberXMLElementHandler onElementEnd, UberXMLTextHandler onText,
                  UberXMLStatus& status)
{
    UberXMLNode* const nodes = m_Nodes;
    int current_node = 0;
    // The scan position stays in a local: a member would be stored and read
    // back around every byte (the bytes read are chars, which may alias it).
    const char* p = m_Iter;
    const char* const end = m_End;
    // Ends the call in the middle of a construct.
    auto fail = [&status](UberXMLStatus why) {
        status = why;
        return false;
    };

    for (;;) {
        const char* const lt = Find(p, '<');
        if (!lt) {
            // End of the data: the document is over, whatever is still open.
            status = current_node > 0 ? UberXMLStatus::Truncated : UberXMLStatus::Complete;
            return true;
        }
        p = lt;
        if (end - p >= 2 && p[1] == '/') {
            // Closing tag.
            if (!(current_node > 0))
                return fail(UberXMLStatus::Malformed);
            p += 2;
            if (p < end && *p == '>') {
                // "</>" closes the innermost element silently.
                ++p;
                --current_node;
                continue;
            }
            // The tag must be complete before the element is reported closed.
            p = Find(p, '>');
            if (!p)
                return fail(UberXMLStatus::Truncated);
            UberXMLNode& node = nodes[current_node - 1];
            if (node.text.ptr) {
                node.text.len = static_cast<size_t>(lt - node.text.ptr);
                if (onText) {
                    const UberXMLSpan raw = node.text;
                    if (!Decode(node.text))
                        return fail(UberXMLStatus::Malformed);
                    onText(user, nodes, current_node - 1, m_Utf8);
                    node.text = raw;
                }
            }
            if (onElementEnd)
                onElementEnd(user, nodes, current_node - 1);
            ++p;
            --current_node;
            continue;
        }

        if (current_node > 0)
            nodes[current_node - 1].text.ptr = nullptr;

        if (end - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
            const char* close = nullptr;
            for (const char* q = p + 4; end - q >= 3;) {
                const void* dash = std::memchr(q, '-', static_cast<size_t>(end - q) - 2);
                if (!dash)
                    break;
                q = static_cast<const char*>(dash);
                if (q[1] == '-' && q[2] == '>') {
                    close = q;
                    break;
                }
                ++q;
            }
            if (!close)
                return fail(UberXMLStatus::Truncated);
            p = close + 3;
            continue;
        }

        // Start tag: blanks, then anything that is no name character ("!", "?").
        ++p;
        while (p < end && !IsCsym(*p))
            ++p;
        if (p >= end)
            return fail(UberXMLStatus::Truncated);
        if (current_node >= UberXMLMaxDepth)
            return fail(UberXMLStatus::TooDeep);
        const char* nameStart = p;
        p = SkipName(p, end);
        if (p >= end)
            return fail(UberXMLStatus::Truncated);
        UberXMLNode& node = nodes[current_node];
        node.name.ptr = nameStart;
        node.name.len = static_cast<size_t>(p - nameStart);
        if (onElementStart)
            onElementStart(user, nodes, current_node);

        // Attributes.
        for (;;) {
            while (p < end && !gap_end_cache.is[static_cast<unsigned char>(*p)])
                ++p;
            if (p >= end)
                return fail(UberXMLStatus::Truncated);
            if (*p == '/' || *p == '>')
                break;
            UberXMLSpan name;
            name.ptr = p;
            p = SkipName(p, end);
            name.len = static_cast<size_t>(p - name.ptr);
            // Whatever lies before the opening quote ("=", blanks, ...) is passed over.
            while (p < end && *p != '"' && *p != '\'')
                ++p;
            if (p >= end)
                return fail(UberXMLStatus::Truncated);
            const char att_open_symbol = *p++;
            bool amp = false;
            const char* close = FindQuote(p, att_open_symbol, amp);
            if (!close)
                return fail(UberXMLStatus::Truncated);
            UberXMLSpan value;
            value.ptr = p;
            value.len = static_cast<size_t>(close - p);
            if (amp && !Decode(value))
                return fail(UberXMLStatus::Malformed);
            if (onAttribute)
                onAttribute(user, nodes, current_node, name, value, m_Utf8);
            p = close + 1;
        }

        if (onStartTagEnd)
            onStartTagEnd(user, nodes, current_node);
        if (*p == '>') {
            ++p;
            node.text.ptr = p;
            node.text.len = 0;
            ++current_node;
            if (current_node < UberXMLMaxDepth)
                nodes[current_node].text.ptr = nullptr;
            continue;
        }
        // "/" must close an empty-element tag.
        if (end - p < 2)
            return fail(UberXMLStatus::Truncated);
        if (p[1] != '>')
            return fail(UberXMLStatus::Malformed);
        if (onElementEnd)
            onElementEnd(user, nodes, current_node);
        p += 2;
    }
}

} // namespace

bool UberXMLParse(const char* _data, size_t _amount, void* user, UberXMLElementHandler onElementStart,
                  UberXMLAttributeHandler onAttribute, UberXMLElementHandler onStartTagEnd,
                  UberXMLElementHandler onElementEnd, UberXMLTextHandler onText, UberXMLStatus* status)
{
    UberXMLStatus local = UberXMLStatus::NoHead;
    UberXMLStatus& st = status ? *status : local;
    st = UberXMLStatus::NoHead;
    if (!_data || _amount == 0)
        return false;
    const void* gt = std::memchr(_data, '>', _amount);
    if (!gt)
        return false;
    CParser parser(_data, _amount);
    // The head: from the first byte up to and including the first ">".
    const size_t sz = static_cast<size_t>(static_cast<const char*>(gt) - _data) + 1;
    if (!(sz < sizeof(parser.header_cache))) {
        st = UberXMLStatus::Malformed;
        return false;
    }
    std::memcpy(parser.header_cache, _data, sz);
    parser.header_cache[sz] = 0;
    if (!Contains(parser.header_cache, sz, "xml"))
        return false;
    parser.m_Utf8 = Contains(parser.header_cache, sz, "utf-8") || Contains(parser.header_cache, sz, "UTF-8");
    parser.m_Iter = _data + sz;
    if (!(_amount > static_cast<size_t>(parser.m_Iter - _data))) {
        // Nothing after the head: an empty document.
        st = UberXMLStatus::Complete;
        return true;
    }
    return parser.Run(user, onElementStart, onAttribute, onStartTagEnd, onElementEnd, onText, st);
}

const char* UberXMLStatusText(UberXMLStatus status)
{
    switch (status) {
    case UberXMLStatus::Complete: return "complete";
    case UberXMLStatus::Truncated: return "truncated";
    case UberXMLStatus::NoHead: return "no XML head";
    case UberXMLStatus::Malformed: return "malformed";
    case UberXMLStatus::TooDeep: return "nested too deep";
    }
    return "unknown";
}

} // namespace misc
} // namespace qv
