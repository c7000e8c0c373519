/*
 * Turns numbers and shapes into short text, formats bounded wide text, converts between UTF-8 and
 * UTF-32, and escapes text for ASCII, XML and terminals. The float helpers hand their numbers to
 * FormatFloats, which writes the same static buffer as the integer helpers. Decoding and terminal
 * escaping both step through their input with ReadUtf8, so they agree on what is invalid.
 * SafeVswprintf sends its characters through an Output that stops at the capacity. The XML forms
 * for wide and narrow text are chains that end in EscapeXml.
 */
#include "qv/misc/StringUtils.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

// DecodeUtf8 stores each scalar value in a single wchar_t; a 16-bit type would cut those above
// U+FFFF.
static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32");

namespace qv {
namespace misc {
namespace {

// The shared result buffer. Larger than any text the helpers produce (eight
// floats of the largest magnitude need about 360 bytes), so results are never cut.
char g_ValueText[512];

// Whole-or-three: three decimals when the value has a fractional part (as
// seen in single precision, times 1000), none otherwise.
int Decimals(float x)
{
    // The 32-bit range is [-2^31, 2^31): -2^31 itself is a whole number.
    if (!(x >= -2147483648.0f && x < 2147483648.0f))
        return 3; // beyond the 32-bit range, or NaN
    // The cast truncates towards zero and is defined only because the range test above has passed.
    // 2.5 leaves 0.5, so 500 and three decimals; 3.0 leaves 0 and none.
    const float f = (x - static_cast<float>(static_cast<int32_t>(x))) * 1000.0f;
    return f != 0.0f ? 3 : 0;
}

// Appends floats by the whole-or-three rule, separated by single blanks.
const char* FormatFloats(const float* values, int count)
{
    size_t used = 0;
    g_ValueText[0] = 0;
    for (int i = 0; i < count && used < sizeof(g_ValueText); ++i)
    {
        // snprintf reports the length it wanted, not what fitted, so "used" could pass the
        // buffer's end; the loop test then stops before the size subtraction wraps round. For {1,
        // 0.5} "used" goes to 1, then 7, giving "1 0.500".
        const int n = std::snprintf(g_ValueText + used, sizeof(g_ValueText) - used, i ? " %.*f" : "%.*f",
                                    Decimals(values[i]), static_cast<double>(values[i]));
        if (n < 0)
            break;
        used += static_cast<size_t>(n);
    }
    return g_ValueText;
}

// --- UTF-8 ---------------------------------------------------------------

const char32_t kReplacement = 0xFFFD;

// Surrogates and values past U+10FFFF are refused; both wide-text encoders replace them with
// U+FFFD.
bool IsScalarValue(uint32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

// One UTF-8 sequence read at a position: its scalar value and length, or,
// for invalid input, the length of the maximal invalid subsequence (the
// offending byte starts the next sequence), as the Unicode recommendation has it.
struct Utf8Step
{
    uint32_t Value;
    // At least 1 even for invalid input, so a loop that advances by it cannot stall.
    size_t Length;
    bool Valid;
};

// Needs i < n, since the first byte is read unchecked. That byte fixes how many continuation bytes
// follow, and each of those adds six bits: E2 82 AC starts with 2, grows to 0x82 and ends as
// 0x20AC.
Utf8Step ReadUtf8(const unsigned char* s, size_t n, size_t i)
{
    const unsigned b0 = s[i];
    if (b0 < 0x80)
        return Utf8Step{b0, 1, true};
    int more;
    uint32_t c;
    unsigned lo = 0x80, hi = 0xBF; // allowed range of the second byte
    // C0 and C1 could only begin overlong two-byte forms, so they fall through to the invalid case
    // below, as do lone continuation bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF)
    {
        more = 1;
        c = b0 & 0x1F;
    }
    else if (b0 >= 0xE0 && b0 <= 0xEF)
    {
        more = 2;
        c = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0; // no overlong forms
        else if (b0 == 0xED)
            hi = 0x9F; // no surrogates
    }
    else if (b0 >= 0xF0 && b0 <= 0xF4)
    {
        more = 3;
        c = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    }
    else
        return Utf8Step{kReplacement, 1, false};
    size_t length = 1;
    for (int k = 0; k < more; ++k, ++length)
    {
        const size_t at = i + length;
        const unsigned b = at < n ? s[at] : 0u;
        const unsigned l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
        // The length here leaves out the byte that failed: E2 82 41 gives an invalid step of 2,
        // and the 41 is then read as "A". A sequence cut off by the end of the text counts just
        // the bytes present.
        if (at >= n || b < l || b > h)
            return Utf8Step{kReplacement, length, false};
        c = (c << 6) | (b & 0x3F);
    }
    return Utf8Step{c, length, true};
}

// Each maximal invalid subsequence becomes one U+FFFD.
std::wstring DecodeUtf8(const std::string& text)
{
    std::wstring out;
    // Each step consumes at least one byte and yields one character, so the byte count is enough
    // room.
    out.reserve(text.size());
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();)
    {
        const Utf8Step step = ReadUtf8(s, text.size(), i);
        out.push_back(static_cast<wchar_t>(step.Value));
        i += step.Length;
    }
    return out;
}

void AppendUtf8(std::string& out, uint32_t c)
{
    if (!IsScalarValue(c))
        c = kReplacement;
    if (c < 0x80)
        out.push_back(static_cast<char>(c));
    else if (c < 0x800)
    {
        // U+00E9 shows the split: its top bits, 3, give C3 and its low six bits, 0x29, give A9.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else if (c < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void AppendEscape(std::string& out, uint32_t unit)
{
    char buf[8];
    // The mask holds the number to four digits, so the escape is six characters and fits with its
    // terminator.
    std::snprintf(buf, sizeof(buf), "\\u%04x", unit & 0xFFFFu);
    out += buf;
}

// --- SafeSwprintf helpers ---------------------------------------------------

struct Output
{
    wchar_t* Text;
    // Used never passes Limit, which leaves room for the terminator at Text[Used].
    size_t Limit; // capacity - 1
    size_t Used;

    bool Full() const { return Used >= Limit; }
    void Put(wchar_t c)
    {
        if (!Full())
            Text[Used++] = c;
    }
    void PutNarrow(const char* s)
    {
        for (; *s && !Full(); ++s)
            Put(static_cast<wchar_t>(static_cast<unsigned char>(*s)));
    }
};

} // namespace

const char* FloatToString(float value) { return FormatFloats(&value, 1); }

bool ParseColorWord(const char* text, size_t length, uint32_t& value)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t i = 0;
    while (i < length && blank(text[i]))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const size_t digits = i;
    uint64_t v = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        v = v * 10 + static_cast<uint64_t>(text[i] - '0');
        // Tested after every digit, so v is still small when the next one is added and the 64-bit
        // sum cannot wrap, however long the digit run is.
        if (v > (negative ? 0x80000000ull : 0xFFFFFFFFull))
            return false; // no 32-bit value
    }
    // A sign or blanks without a digit are no number.
    if (i == digits)
        return false;
    while (i < length && blank(text[i]))
        ++i;
    if (i != length)
        return false;
    // Negation in two's complement: "-1" has v = 1 and stores 0xFFFFFFFF, "-2147483648" stores
    // 0x80000000. This is the sole write to value, so every failure above leaves it alone.
    value = static_cast<uint32_t>(negative ? (~v + 1) : v);
    return true;
}

const char* IntToString(int value)
{
    std::snprintf(g_ValueText, sizeof(g_ValueText), "%d", value);
    return g_ValueText;
}

const char* UIntToString(unsigned value)
{
    std::snprintf(g_ValueText, sizeof(g_ValueText), "%u", value);
    return g_ValueText;
}

const char* BoolToString(bool value) { return value ? "true" : "false"; }

const char* FloatVectorToString(const Vector<float>& v)
{
    const float f[2] = {v.X, v.Y};
    return FormatFloats(f, 2);
}

const char* IntVectorToString(const Vector<int>& v)
{
    std::snprintf(g_ValueText, sizeof(g_ValueText), "%i %i", v.X, v.Y);
    return g_ValueText;
}

const char* ShortVectorToString(const Vector<short>& v)
{
    std::snprintf(g_ValueText, sizeof(g_ValueText), "%i %i", static_cast<int>(v.X), static_cast<int>(v.Y));
    return g_ValueText;
}

const char* FloatRectToString(const Rect<float>& r)
{
    const float f[4] = {r.X, r.Y, r.Width, r.Height};
    return FormatFloats(f, 4);
}

const char* Poly4ToString(const Poly<4>& p)
{
    const float f[8] = {p.P0.X, p.P0.Y, p.P1.X, p.P1.Y, p.P2.X, p.P2.Y, p.P3.X, p.P3.Y};
    return FormatFloats(f, 8);
}

int SafeSwprintf(wchar_t* output, size_t capacity, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = SafeVswprintf(output, capacity, format, args);
    va_end(args);
    return n;
}

int SafeVswprintf(wchar_t* output, size_t capacity, const wchar_t* format, va_list args)
{
    if (capacity == 0 || !output)
        return 0;
    output[0] = 0;
    Output out{output, capacity - 1, 0};
    const wchar_t* f = format ? format : L"";
    // Once the output is full the rest of the format is not read, and its arguments are not
    // fetched.
    while (*f && !out.Full())
    {
        if (*f != L'%')
        {
            out.Put(*f++);
            continue;
        }
        ++f;
        if (*f == 0)
            break; // a lone "%" at the end is dropped
        if (*f == L'%')
        {
            out.Put(L'%');
            ++f;
            continue;
        }
        bool zero = false;
        // Must come before the width loop, which would otherwise take the flag as a leading digit
        // and lose it.
        if (*f == L'0')
        {
            zero = true;
            ++f;
        }
        int width = 0;
        while (*f >= L'0' && *f <= L'9')
        {
            if (width < 10000) // wider than any buffer; keeps the count from overflowing
                width = width * 10 + static_cast<int>(*f - L'0');
            // Digits beyond the cap are still consumed, so they do not end up being taken for the
            // directive letter.
            ++f;
        }
        int precision = -1;
        if (*f == L'.')
        {
            ++f;
            precision = 0;
            while (*f >= L'0' && *f <= L'9')
            {
                if (precision < 100)
                    precision = precision * 10 + static_cast<int>(*f - L'0');
                ++f;
            }
        }
        // Skipped without effect on the argument type: "%ld" still fetches an int, and "%ls" the
        // same wide pointer as "%s".
        if (*f == L'l')
            ++f;
        const wchar_t letter = *f;
        if (letter == 0)
            break; // the format ends inside a directive
        ++f;
        switch (letter)
        {
        case L's':
        {
            const wchar_t* s = va_arg(args, const wchar_t*);
            if (!s)
                s = L"";
            // The full length is used, as a precision is parsed but has no effect on text or
            // integers. "abc" with width 5 gets two blanks in front.
            const size_t len = std::wcslen(s);
            for (size_t k = len; k < static_cast<size_t>(width) && !out.Full(); ++k)
                out.Put(L' ');
            for (; *s && !out.Full(); ++s)
                out.Put(*s);
            break;
        }
        case L'd':
        case L'i':
        case L'u':
        {
            char digits[16];
            if (letter == L'u')
                std::snprintf(digits, sizeof(digits), "%u", va_arg(args, unsigned));
            else
                std::snprintf(digits, sizeof(digits), "%d", va_arg(args, int));
            const char* d = digits;
            // The sign counts towards the width. "%05d" of -42 has three characters, so pad is 2
            // and the result is "-0042"; without the flag the blanks precede the sign.
            int pad = width - static_cast<int>(std::strlen(digits));
            if (zero && *d == '-')
                out.Put(static_cast<wchar_t>(*d++)); // the sign goes before the zeros
            for (; pad > 0 && !out.Full(); --pad)
                out.Put(zero ? L'0' : L' ');
            out.PutNarrow(d);
            break;
        }
        case L'f':
        {
            // Formatted as the C library formats the directive, into at most
            // 30 characters (width and precision kept within sane bounds).
            char spec[48];
            // The directive is rebuilt as narrow text for the C library: width 8 and precision 2
            // become "%8.2f". With no precision given, the library's default of six decimals
            // applies.
            if (precision >= 0)
                std::snprintf(spec, sizeof(spec), zero ? "%%0%d.%df" : "%%%d.%df", width, precision);
            else
                std::snprintf(spec, sizeof(spec), zero ? "%%0%df" : "%%%df", width);
            char buf[31];
            // A result longer than the buffer is cut but still returns a positive length, so its
            // first 30 characters are kept; only a formatting error empties it.
            if (std::snprintf(buf, sizeof(buf), spec, va_arg(args, double)) < 0)
                buf[0] = 0;
            out.PutNarrow(buf);
            break;
        }
        default:
            // No argument is fetched here, so the next directive reads the one that a caller may
            // have meant for this letter.
            out.Put(letter);
            break;
        }
    }
    output[out.Used] = 0;
    return static_cast<int>(out.Used);
}

// Shares its decoder with ConvertUtf8ToWide, so a change to DecodeUtf8 affects both.
std::wstring AsciiToWide(const std::string& text) { return DecodeUtf8(text); }

std::wstring ConvertUtf8ToWide(const std::string& text) { return DecodeUtf8(text); }

std::string WideToAscii(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text)
    {
        uint32_t c = static_cast<uint32_t>(wc);
        if (c < 0x80)
        {
            out.push_back(static_cast<char>(c));
            continue;
        }
        if (!IsScalarValue(c))
            c = kReplacement;
        if (c >= 0x10000)
        {
            c -= 0x10000;
            AppendEscape(out, 0xD800 + (c >> 10));
            AppendEscape(out, 0xDC00 + (c & 0x3FF));
        }
        else
            AppendEscape(out, c);
    }
    return out;
}

std::string ConvertWideToUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text)
        AppendUtf8(out, static_cast<uint32_t>(wc));
    return out;
}

std::string Utf8ToAscii(const std::string& text) { return WideToAscii(DecodeUtf8(text)); }

std::string EscapeXml(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char ch : text)
    {
        // Unsigned, so that the bytes of multi-byte UTF-8 characters, all 128 or more, do not
        // count as below 32 and are copied through.
        const unsigned char b = static_cast<unsigned char>(ch);
        switch (b)
        {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default:
            // Tabs and line breaks are included: a line break becomes "&#x0A;", which an XML
            // parser does not normalise to a blank inside an attribute value.
            if (b < 32)
            {
                char buf[8];
                std::snprintf(buf, sizeof(buf), "&#x%02X;", b);
                out += buf;
            }
            else
                out.push_back(ch);
        }
    }
    return out;
}

std::string EscapeControlCharacters(const std::string& text, LineBreaks lineBreaks)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        // Printable ASCII, most of any text, is copied a run at a time.
        size_t plain = i;
        while (plain < text.size() && s[plain] >= 32 && s[plain] < 127)
            ++plain;
        if (plain > i)
        {
            out.append(text, i, plain - i);
            i = plain;
            continue;
        }
        const Utf8Step step = ReadUtf8(s, text.size(), i);
        const uint32_t c = step.Value;
        // A carriage return is not in this list, so it is escaped in both modes.
        const bool kept = c == '\t' || (c == '\n' && lineBreaks == LineBreaks::Keep);
        // The Valid test is needed because invalid input carries the value U+FFFD, which passes
        // both range tests. A U+FFFD properly encoded in the text is valid and stays.
        const bool escaped = !step.Valid || (c < 32 && !kept) || (c >= 127 && c <= 0x9F);
        if (!escaped)
            out.append(text, i, step.Length);
        else
            for (size_t k = i; k < i + step.Length; ++k)
            {
                // The source bytes are written, not the decoded value: U+0085 comes out as
                // "\xc2\x85".
                char buf[5];
                std::snprintf(buf, sizeof(buf), "\\x%02x", s[k]);
                out += buf;
            }
        i += step.Length;
    }
    return out;
}

std::string EscapeXmlW(const std::wstring& text) { return EscapeXml(ConvertWideToUtf8(text)); }

// The trip through wide text replaces invalid UTF-8 with U+FFFD, whereas EscapeXml alone would
// copy those bytes unchanged.
std::string EscapeXmlA(const std::string& text) { return EscapeXmlW(AsciiToWide(text)); }

} // namespace misc
} // namespace qv
