// stand-in until qv/misc/UberXml.h lands (see the header).
#include "qv/sound/standin/UberXml.h"

#include <cctype>
#include <cstring>
#include <string>

namespace qv {
namespace misc {

namespace {
// The cast is needed because isalnum is undefined for negative char values, such as UTF-8 bytes
// where char is signed.
bool IsName(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Replaces the five named entities and passes any other text through as it is, so "&#65;" stays
// unchanged. The output is not scanned again: "&amp;lt;" gives "&lt;".
std::string Decode(const char* p, size_t n)
{
    static const struct { const char* e; char c; } ents[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < n; ++i)
    {
        bool done = false;
        if (p[i] == '&')
            for (const auto& e : ents)
            {
                size_t l = std::strlen(e.e);
                // The length test comes first, so the compare never reads past the n bytes given.
                if (i + l <= n && std::memcmp(p + i, e.e, l) == 0)
                {
                    out += e.c;
                    // The loop's own ++i adds the last step: for "&lt;" at 0, i becomes 3 here and
                    // then 4.
                    i += l - 1;
                    done = true;
                    break;
                }
            }
        if (!done)
            out += p[i];
    }
    return out;
}
} // namespace

// Walks the input once and calls the handlers in document order: onStart, onAttr for each quoted
// attribute, onTagEnd, then the children, then onEnd. The index passed is the element's depth, so
// nodes[index - 1] is its parent when index is above 0. Null handlers are skipped, and text
// between tags is passed over without a call.
bool UberXMLParse(const char* d, size_t n, void* user, UberXMLElementHandler onStart, UberXMLAttributeHandler onAttr,
                  UberXMLElementHandler onTagEnd, UberXMLElementHandler onEnd, UberXMLTextHandler,
                  UberXMLStatus* status)
{
    // Lives only during this call, and the names in it point into d, so handlers must copy what
    // they want to keep.
    UberXMLNode nodes[UberXMLMaxDepth];
    int depth = 0;
    size_t i = 0;
    auto fail = [&](UberXMLStatus s) {
        if (status)
            *status = s;
        return false;
    };
    while (i < n)
    {
        if (d[i] != '<')
        {
            ++i;
            continue;
        }
        // Tested before the general "<!" case, which stops at the first '>' and would end "<!-- a
        // > b -->" too early.
        if (i + 3 < n && std::memcmp(d + i, "<!--", 4) == 0)
        {
            const char* e = static_cast<const char*>(memmem(d + i, n - i, "-->", 3));
            if (!e)
                return fail(UberXMLStatus::Truncated);
            i = static_cast<size_t>(e - d) + 3;
            continue;
        }
        if (i + 1 < n && (d[i + 1] == '?' || d[i + 1] == '!'))
        {
            const char* e = static_cast<const char*>(std::memchr(d + i, '>', n - i));
            if (!e)
                return fail(UberXMLStatus::Truncated);
            i = static_cast<size_t>(e - d) + 1;
            continue;
        }
        if (i + 1 < n && d[i + 1] == '/')
        {
            const char* e = static_cast<const char*>(std::memchr(d + i, '>', n - i));
            // An end tag with nothing open is Malformed; one without its '>' is Truncated.
            if (!e || depth == 0)
                return fail(e ? UberXMLStatus::Malformed : UberXMLStatus::Truncated);
            // Lowered first, so that nodes[depth] is the element being closed.
            --depth;
            if (onEnd)
                onEnd(user, nodes, depth);
            i = static_cast<size_t>(e - d) + 1;
            continue;
        }
        ++i;
        size_t s = i;
        while (i < n && IsName(d[i]))
            ++i;
        // Must come before the slot is used: depths 0 to 63 fit, and a 65th nested element fails.
        if (depth >= UberXMLMaxDepth)
            return fail(UberXMLStatus::TooDeep);
        UberXMLNode& node = nodes[depth];
        // The slot may still hold an earlier sibling's data; this clears the user pointers before
        // onStart can set them.
        node = UberXMLNode{{d + s, i - s}, {nullptr, nullptr, nullptr}, {nullptr, 0}};
        if (onStart)
            onStart(user, nodes, depth);
        for (;;)
        {
            while (i < n && std::isspace(static_cast<unsigned char>(d[i])))
                ++i;
            if (i >= n)
                return fail(UberXMLStatus::Truncated);
            if (d[i] == '/' || d[i] == '>')
            {
                bool empty = d[i] == '/';
                if (onTagEnd)
                    onTagEnd(user, nodes, depth);
                // An empty element ends at the depth it started on, with no end tag to come, so
                // depth is not raised.
                if (empty)
                {
                    if (onEnd)
                        onEnd(user, nodes, depth);
                    while (i < n && d[i] != '>')
                        ++i;
                }
                else
                    ++depth;
                ++i;
                break;
            }
            size_t ns = i;
            while (i < n && IsName(d[i]))
                ++i;
            // Steps over a character that cannot start a name; without this the loop would never
            // move on.
            if (i == ns)
            {
                ++i;
                continue;
            }
            UberXMLSpan name{d + ns, i - ns};
            while (i < n && (std::isspace(static_cast<unsigned char>(d[i])) || d[i] == '='))
                ++i;
            // An attribute without a quoted value is dropped with no call to onAttr.
            if (i >= n || (d[i] != '"' && d[i] != '\''))
                continue;
            char q = d[i++];
            size_t vs = i;
            // Only the opening kind of quote ends the value, so the other kind may stand inside
            // it.
            while (i < n && d[i] != q)
                ++i;
            if (i >= n)
                return fail(UberXMLStatus::Truncated);
            std::string v = Decode(d + vs, i - vs);
            ++i;
            // Points into the local v, so the value is gone once onAttr returns, while the name
            // stays valid as long as d.
            UberXMLSpan value{v.c_str(), v.size()};
            if (onAttr)
                onAttr(user, nodes, depth, name, value, true);
        }
    }
    // Input that ends between tags with elements still open returns true with Truncated, so
    // callers that need the whole document must look at the status too.
    if (status)
        *status = depth ? UberXMLStatus::Truncated : UberXMLStatus::Complete;
    return true;
}

} // namespace misc
} // namespace qv
