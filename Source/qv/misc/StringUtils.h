#pragma once
// Text helpers used everywhere:
//  - value-to-text formatting into one shared buffer (XML attribute values);
//  - SafeSwprintf, bounded formatting of wide text;
//  - conversions between narrow text (UTF-8) and wide text (UTF-32), the
//    escaped-ASCII form, and XML escaping.
// Narrow text is UTF-8 and wide text UTF-32 (wchar_t is 32 bits here). The
// codecs have no length limit; invalid UTF-8 decodes to U+FFFD.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "qv/misc/Poly.h"
#include "qv/misc/Rect.h"
#include "qv/misc/Vector.h"

namespace qv {
namespace misc {

// Value-to-text. Each returns one shared static buffer that the next call of
// any of them overwrites: copy or use the result at once (main thread only).
// Floats follow the whole-or-three rule: no decimals when the value has no
// fractional part, exactly three otherwise (1 -> "1", 0.5 -> "0.500",
// 0.0001 -> "0.000"); values beyond the 32-bit integer range always get three.

const char* FloatToString(float value);
const char* IntToString(int value);
/// Unsigned decimal (4294967295 stays positive).
const char* UIntToString(unsigned value);
/// The constant texts "false" / "true" (not the shared buffer).
const char* BoolToString(bool value);
/// "x y", each by the whole-or-three rule.
const char* FloatVectorToString(const Vector<float>& v);
const char* IntVectorToString(const Vector<int>& v);
const char* ShortVectorToString(const Vector<short>& v);
/// "x y width height", each by the whole-or-three rule.
const char* FloatRectToString(const Rect<float>& r);
/// Eight numbers: x and y of P0..P3, each by the whole-or-three rule.
const char* Poly4ToString(const Poly<4>& p);

/// Bounded wide formatting. `capacity` counts wide characters including the
/// terminator; at most capacity - 1 are written and the output is always
/// terminated (nothing at all is written when capacity is 0). Returns the
/// number of characters written.
/// Directives: "%" [0] [width] [.precision] [l] letter, with
///   s  wide text, blank-padded on the left to the width (null counts as empty);
///   d i  int, padded with blanks (or zeros after the 0 flag), minus sign first;
///   u  unsigned int, padded like d;
///   f  double, formatted as printf would format the directive (30 characters at most);
///   %% one "%". Any other letter is written alone; a "%" ending the format is dropped.
int SafeSwprintf(wchar_t* output, size_t capacity, const wchar_t* format, ...);
int SafeVswprintf(wchar_t* output, size_t capacity, const wchar_t* format, va_list args);

// Conversions.

/// Narrow text to wide: the engine's general narrow-to-wide conversion. ASCII
/// passes unchanged; bytes of 128 and above are read as UTF-8 (so UTF-8 names
/// survive), and what is not valid UTF-8 becomes U+FFFD.
std::wstring AsciiToWide(const std::string& text);
/// UTF-8 to UTF-32; each invalid sequence becomes U+FFFD.
std::wstring ConvertUtf8ToWide(const std::string& text);
/// Escaped ASCII: characters 0..127 unchanged, every other one as "\uXXXX"
/// (lower-case hex); characters above U+FFFF as a surrogate pair of two escapes.
std::string WideToAscii(const std::wstring& text);
/// UTF-32 to UTF-8; values that are no Unicode scalar value become U+FFFD.
std::string ConvertWideToUtf8(const std::wstring& text);
/// UTF-8 to escaped ASCII (see WideToAscii).
std::string Utf8ToAscii(const std::string& text);
/// Escapes UTF-8 bytes for an XML attribute value or text: " & ' < > as
/// entities, bytes below 32 as "&#xHH;" (two upper-case digits); every other
/// byte unchanged.
std::string EscapeXml(const std::string& text);
/// Whether EscapeControlCharacters keeps line breaks as they are.
enum class LineBreaks
{
    Keep,
    Escape
};
/// The text with every byte a terminal would act on written as "\xHH" (two
/// lower-case hex digits per byte): the bytes 0 to 31 but the tab and (unless
/// asked to escape them) the line break, the byte 127, both bytes of the UTF-8
/// form of U+0080 to U+009F, and every byte of what is not valid UTF-8 (a lone
/// 0x9B is the terminals' one-byte escape sequence introducer). Valid UTF-8 is
/// otherwise unchanged. The log file and standard error get untrusted text
/// through it.
std::string EscapeControlCharacters(const std::string& text, LineBreaks lineBreaks = LineBreaks::Keep);
/// ConvertWideToUtf8, then EscapeXml.
std::string EscapeXmlW(const std::wstring& text);
/// AsciiToWide, then EscapeXmlW.
std::string EscapeXmlA(const std::string& text);

/// Reads a colour word 0xAARRGGBB written in decimal: blanks, an optional sign,
/// digits, blanks. Both the signed and the unsigned text of a 32-bit value are
/// accepted, so "-1" and "4294967295" are both opaque white. False (value
/// untouched) for text that is not a number or lies outside
/// -2147483648..4294967295. Every colour reader of the data files uses it.
bool ParseColorWord(const char* text, size_t length, uint32_t& value);

} // namespace misc

// The value-to-text helpers and the formatter are used unqualified across the engine.
using misc::BoolToString;
using misc::FloatRectToString;
using misc::FloatToString;
using misc::FloatVectorToString;
using misc::IntToString;
using misc::IntVectorToString;
using misc::Poly4ToString;
using misc::SafeSwprintf;
using misc::SafeVswprintf;
using misc::ShortVectorToString;
using misc::UIntToString;

} // namespace qv
