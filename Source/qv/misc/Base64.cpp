/*
 * Converts bytes to Base64 text and back. Encoding packs three bytes into 24 bits and cuts them
 * into four characters, then pads a remainder of one or two bytes. Decoding sends narrow and wide
 * text through one template, which carries the previous six-bit value and a phase from character
 * to character.
 */
#include "qv/misc/Base64.h"

#include <cstdint>

namespace qv {
namespace misc {
namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet, with -1 for characters outside it; both must change together.
int ValueOf(uint32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<int>(c - 'A');
    if (c >= 'a' && c <= 'z')
        return static_cast<int>(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0' + 52);
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// One stream over the whole text, so a skipped character never shifts the
// grouping of what follows.
template <typename Char>
bool DecodeStream(const Char* text, size_t textLength, unsigned char* out, size_t* length)
{
    if (!length || (!text && textLength > 0))
        return false;
    // A null out has no room, so the first complete byte fails, while text that yields no bytes
    // still succeeds.
    const size_t room = out ? *length : 0;
    size_t stored = 0;
    int phase = 0;
    unsigned prev = 0;
    for (size_t i = 0; i < textLength; ++i)
    {
        // A negative char becomes a huge unsigned value here, outside all ranges of ValueOf.
        const int v = ValueOf(static_cast<uint32_t>(text[i]));
        if (v < 0)
            continue;
        const unsigned u = static_cast<unsigned>(v);
        unsigned byte = 0;
        switch (phase)
        {
        // The first character only stores its bits. "TWFu" has the values 19, 22, 5, 46 and gives
        // the bytes 77, 97, 110, "Man".
        case 0: prev = u; phase = 1; continue;
        case 1: byte = (prev << 2) | (u >> 4); break;
        case 2: byte = ((prev & 0x0F) << 4) | (u >> 2); break;
        default: byte = ((prev & 0x03) << 6) | u; break;
        }
        // Bytes stored before this point remain in out.
        if (stored >= room)
            return false;
        out[stored++] = static_cast<unsigned char>(byte);
        prev = u;
        phase = (phase + 1) & 3;
    }
    *length = stored;
    return true;
}

} // namespace

std::string CBase64::Encode(const void* data, size_t length)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= length; i += 3)
    {
        const uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (length - i == 1)
    {
        // The byte 77 ("M") gives the values 19 and 16, hence "TQ==".
        const uint32_t v = p[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    }
    else if (length - i == 2)
    {
        // "Ma" gives 19, 22 and 4, hence "TWE=".
        const uint32_t v = (p[i] << 16) | (p[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

bool CBase64::Decode(const char* text, size_t textLength, unsigned char* out, size_t* length)
{
    return DecodeStream(text, textLength, out, length);
}

bool CBase64::Decode(const wchar_t* text, size_t textLength, unsigned char* out, size_t* length)
{
    return DecodeStream(text, textLength, out, length);
}

} // namespace misc
} // namespace qv
