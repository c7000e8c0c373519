/*
 * Checks raw XML bytes against size limits in one forward pass, before a tree is built from them.
 * IsWithinXmlLimits walks from one '<' to the next, lets SkipPast jump over markup that is not an
 * element, and counts elements, attributes and value lengths inside start tags. The first limit
 * passed ends the scan through Refuse, which logs the reason and answers false. Whether the text
 * is well formed is not judged here.
 */
#include "game/campaign/DataLimits.h"

#include <cstring>
#include <string>

#include "qv/diag/Log.h"

namespace kd {
namespace le {

namespace {

/// Where the markup that starts at `at` ends (just past `end`), or `size`.
size_t SkipPast(const char* text, size_t size, size_t at, const char* end)
{
    const size_t length = std::strlen(end);
    for (size_t i = at; i + length <= size; ++i)
        if (std::memcmp(text + i, end, length) == 0)
            return i + length;
    return size;
}

bool StartsWith(const char* text, size_t size, size_t at, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return at + length <= size && std::memcmp(text + at, prefix, length) == 0;
}

/// Logs why `what` is refused.
bool Refuse(const char* what, const std::string& why)
{
    qv::diag::CLog::Instance().Write("campaign", qv::diag::LogError, "%s %s; it is refused", what, why.c_str());
    return false;
}

} // namespace

bool IsWithinXmlLimits(const char* text, size_t size, const XmlLimits& limits, const char* what)
{
    if (size > limits.MaxBytes)
        return Refuse(what, "is " + std::to_string(size) + " bytes long, more than the " +
                                std::to_string(limits.MaxBytes) + " bytes the game reads");
    size_t elements = 0;
    size_t i = 0;
    while (i < size)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        // Comments and CDATA are tested before the general "<!" case because they may contain '>'.
        // In "<!-- a > b -->" a search for '>' would stop at the inner one.
        if (StartsWith(text, size, i, "<!--"))
        {
            i = SkipPast(text, size, i + 4, "-->");
            continue;
        }
        if (StartsWith(text, size, i, "<![CDATA["))
        {
            i = SkipPast(text, size, i + 9, "]]>");
            continue;
        }
        if (i + 1 < size && (text[i + 1] == '?' || text[i + 1] == '!' || text[i + 1] == '/'))
        {
            i = SkipPast(text, size, i + 1, ">");
            continue;
        }
        // A start tag: every quoted value in it is one attribute's.
        if (++elements > limits.MaxElements)
            return Refuse(what, "holds more than " + std::to_string(limits.MaxElements) + " elements");
        size_t attributes = 0;
        for (++i; i < size && text[i] != '>';)
        {
            const char c = text[i];
            if (c != '"' && c != '\'')
            {
                ++i;
                continue;
            }
            const char* close = static_cast<const char*>(std::memchr(text + i + 1, c, size - i - 1));
            // A value without its closing quote counts as running to the end of the text. In
            // a="abc" the quotes stand at 2 and 6, so the length is 6 - 2 - 1 = 3.
            const size_t end = close ? static_cast<size_t>(close - text) : size;
            if (end - i - 1 > limits.MaxAttributeBytes)
                return Refuse(what, "holds an attribute value longer than " +
                                        std::to_string(limits.MaxAttributeBytes) + " bytes");
            if (++attributes > limits.MaxAttributes)
                return Refuse(what, "holds an element with more than " + std::to_string(limits.MaxAttributes) +
                                        " attributes");
            // Jumping past the closing quote keeps a '>' inside a value from ending the tag.
            i = end + 1;
        }
    }
    return true;
}

} // namespace le
} // namespace kd
