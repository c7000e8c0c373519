// stand-in until qv/misc/StringUtils.h lands (see FileSystemUtf8.h).
#include "qv/misc/FileSystemUtf8.h"

#include <cstdint>

namespace qv {
namespace misc {
namespace fsutf8 {

// Encodes one character at a time, choosing one to four bytes by its value: U+20AC goes through
// the three-byte branch as E2 82 AC, six bits in each trailing byte.
std::string ToUtf8(const wchar_t* text, size_t count)
{
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        // The unsigned cast turns a negative wchar_t into a value above 0x10FFFF, so the next test
        // replaces it too.
        uint32_t c = static_cast<uint32_t>(text[i]);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
        {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring FromUtf8(const char* text, size_t count)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    std::wstring out;
    out.reserve(count);
    size_t i = 0;
    while (i < count)
    {
        const unsigned b = p[i];
        int extra;
        uint32_t c;
        // Smallest value that needs this sequence length. It rejects overlong forms: C0 80 decodes
        // to 0, which is below 0x80.
        uint32_t least;
        if (b < 0x80) { out += static_cast<wchar_t>(b); ++i; continue; }
        else if ((b & 0xE0) == 0xC0) { extra = 1; c = b & 0x1F; least = 0x80; }
        else if ((b & 0xF0) == 0xE0) { extra = 2; c = b & 0x0F; least = 0x800; }
        else if ((b & 0xF8) == 0xF0) { extra = 3; c = b & 0x07; least = 0x10000; }
        else { out += static_cast<wchar_t>(0xFFFD); ++i; continue; }
        // The last continuation byte has to lie inside count, so a sequence cut off at the end is
        // never read past it.
        bool ok = i + static_cast<size_t>(extra) < count;
        for (int k = 1; ok && k <= extra; ++k)
        {
            const unsigned n = p[i + k];
            if ((n & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (n & 0x3F);
        }
        if (!ok || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        {
            out += static_cast<wchar_t>(0xFFFD);
            // Only the lead byte is skipped, so the following bytes are examined afresh: E2 82 41
            // gives U+FFFD, U+FFFD and "A".
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += extra + 1;
    }
    return out;
}

} // namespace fsutf8
} // namespace misc
} // namespace qv
