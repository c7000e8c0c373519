#pragma once
// Base64 (RFC 4648 alphabet, "=" padding, no line breaks when encoding).
// Decoding is tolerant: every character outside the alphabet ("=", blanks,
// line breaks) is skipped wherever it stands and the rest is one stream.
#include <cstddef>
#include <string>

namespace qv {
namespace misc {

class CBase64
{
public:
    virtual ~CBase64() = default;

    /// The Base64 text of length bytes.
    static std::string Encode(const void* data, size_t length);
    /// Decodes into out, which holds *length bytes. True with *length set to
    /// the bytes stored; false (and *length unchanged) when out is too small.
    /// A trailing single character produces nothing.
    static bool Decode(const char* text, size_t textLength, unsigned char* out, size_t* length);
    /// The same for wide text (characters beyond ASCII are skipped).
    static bool Decode(const wchar_t* text, size_t textLength, unsigned char* out, size_t* length);
};

} // namespace misc
} // namespace qv
