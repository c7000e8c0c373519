/*
 * Checks text helpers: formatting of numbers and shapes, a bounded wide printf, conversions
 * between UTF-8, wide and escaped ASCII text, XML escaping and parsing of 32-bit colour words.
 * Most checks pair an input with its exact output, with the edge cases next to the plain ones.
 * Wide expectations hold one code point per wchar_t, so they need a 4-byte wchar_t. Input that is
 * too long or invalid has a fixed outcome too: cut text, U+FFFD, or a refusal that leaves the
 * output as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qv/misc/StringUtils.h"

using namespace qv::misc;

TEST(ValueToText, WholeOrThreeDecimals)
{
    // A whole value within the signed 32-bit range prints without decimals; anything else gets
    // three. So 0.0001 gives "0.000" while 0 gives "0", and 3e9 has decimals because it is out of
    // range.
    const struct { float value; const char* text; } cases[] = {
        {1, "1"}, {2, "2"}, {0.5f, "0.500"}, {2.5f, "2.500"}, {-2.25f, "-2.250"},
        {0.0001f, "0.000"}, {0, "0"}, {-7, "-7"}, {3e9f, "3000000000.000"},
        // Both ends of the 32-bit range: -2^31 is inside it, 2^31 is not.
        {-2147483648.0f, "-2147483648"}, {2147483648.0f, "2147483648.000"}, {-3e9f, "-3000000000.000"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(FloatToString(c.value), c.text) << c.value;
    EXPECT_STREQ(FloatVectorToString(Vector<float>(1, 0.25f)), "1 0.250");
    EXPECT_STREQ(FloatRectToString(Rect<float>(1, 2, 3.5f, 4)), "1 2 3.500 4");
    EXPECT_STREQ(Poly4ToString(Poly<4>(Vector<float>(0, 0), Vector<float>(1, 0), Vector<float>(1, 1.5f),
                                       Vector<float>(0, 1))),
                 "0 0 1 0 1 1.500 0 1");
    // Extreme magnitudes are written whole, never cut.
    const float m = 3.0e38f;
    const std::string big = Poly4ToString(Poly<4>(Vector<float>(m, -m), Vector<float>(m, -m), Vector<float>(m, -m),
                                                  Vector<float>(m, -m)));
    // 3.0e38 has 39 digits before the point and ".000" after it, 43 characters in all. Eight such
    // numbers, four minus signs and seven spaces make 355.
    EXPECT_EQ(big.size(), 8u * 43u + 4u + 7u);
}

TEST(ValueToText, IntegersAndBools)
{
    EXPECT_STREQ(IntToString(-42), "-42");
    EXPECT_STREQ(UIntToString(4294967295u), "4294967295");
    EXPECT_STREQ(UIntToString(2147483648u), "2147483648");
    EXPECT_STREQ(BoolToString(true), "true");
    EXPECT_STREQ(BoolToString(false), "false");
    EXPECT_STREQ(IntVectorToString(Vector<int>(-1, 2)), "-1 2");
    EXPECT_STREQ(ShortVectorToString(Vector<short>(3, -4)), "3 -4");
}

TEST(SafeSwprintf, Directives)
{
    wchar_t buf[64];
    // The capacity includes the terminator and the return value does not: of four places, three
    // hold text.
    EXPECT_EQ(SafeSwprintf(buf, 4, L"%s", L"abcdef"), 3);
    EXPECT_EQ(std::wstring(buf), L"abc");
    EXPECT_EQ(SafeSwprintf(buf, 64, L"%05d", 42), 5);
    EXPECT_EQ(std::wstring(buf), L"00042");
    SafeSwprintf(buf, 64, L"%3s|", L"a");
    EXPECT_EQ(std::wstring(buf), L"  a|");
    SafeSwprintf(buf, 64, L"100%%");
    EXPECT_EQ(std::wstring(buf), L"100%");
    // An unknown directive loses its "%" and prints its letter, without needing an argument.
    SafeSwprintf(buf, 64, L"<%x>");
    EXPECT_EQ(std::wstring(buf), L"<x>");
    SafeSwprintf(buf, 64, L"%i.%i", 105 / 100, 105 % 100);
    EXPECT_EQ(std::wstring(buf), L"1.5");
    // The width counts the sign, so -42 padded to five is "-0042". The smallest int is the edge
    // case here, since its negation does not fit an int; it is written as a subtraction because
    // 2147483648 is no int literal.
    SafeSwprintf(buf, 64, L"[%5d][%05d][%d]", -42, -42, -2147483647 - 1);
    EXPECT_EQ(std::wstring(buf), L"[  -42][-0042][-2147483648]");
    SafeSwprintf(buf, 64, L"%.2f %5.1lf %f", 3.14159, 2.0, 0.5);
    EXPECT_EQ(std::wstring(buf), L"3.14   2.0 0.500000");
    SafeSwprintf(buf, 64, L"%u|%s", 4294967295u, L"next");
    EXPECT_EQ(std::wstring(buf), L"4294967295|next") << "u consumes its argument";
    // A directive cut off by the end of the format prints nothing, including any flags and width
    // already read.
    SafeSwprintf(buf, 64, L"end%");
    EXPECT_EQ(std::wstring(buf), L"end");
    SafeSwprintf(buf, 64, L"cut%05");
    EXPECT_EQ(std::wstring(buf), L"cut");
    SafeSwprintf(buf, 64, L"%s", static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(std::wstring(buf), L"");
}

TEST(SafeSwprintf, NeverWritesPastCapacity)
{
    wchar_t buf[8];
    // The marker shows which places were written.
    for (auto& c : buf)
        c = L'#';
    EXPECT_EQ(SafeSwprintf(buf, 0, L"abc"), 0);
    EXPECT_EQ(buf[0], L'#') << "capacity 0 writes nothing";
    EXPECT_EQ(SafeSwprintf(buf, 1, L"abc"), 0);
    EXPECT_EQ(buf[0], 0);
    // The full result would be 19 blanks and a 7. Five characters fit, so the digit is lost and
    // only padding remains; the terminator takes index 5 and index 6 must be untouched.
    EXPECT_EQ(SafeSwprintf(buf, 6, L"%20d", 7), 5);
    EXPECT_EQ(std::wstring(buf), L"     ");
    EXPECT_EQ(buf[6], L'#');
    EXPECT_EQ(SafeSwprintf(buf, 6, L"%f", 123456789.0), 5);
    EXPECT_EQ(std::wstring(buf), L"12345");
    // The width itself is too large for a 32-bit int, yet the output must still stop at the
    // capacity.
    EXPECT_EQ(SafeSwprintf(buf, 6, L"%99999999999d", 1), 5);
}

TEST(TextConversions, Utf8AndWide)
{
    const std::string utf8 = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"; // a é 中 😀
    const std::wstring wide = {L'a', static_cast<wchar_t>(0xE9), static_cast<wchar_t>(0x4E2D),
                               static_cast<wchar_t>(0x1F600)};
    EXPECT_EQ(ConvertUtf8ToWide(utf8), wide);
    EXPECT_EQ(ConvertWideToUtf8(wide), utf8);
    EXPECT_EQ(AsciiToWide("plain"), L"plain");
    EXPECT_EQ(AsciiToWide(utf8), wide) << "bytes above 127 are read as UTF-8";

    // No length cap.
    const std::string longText(200000, 'x');
    EXPECT_EQ(ConvertUtf8ToWide(longText).size(), 200000u);
    EXPECT_EQ(ConvertWideToUtf8(std::wstring(100000, static_cast<wchar_t>(0x4E2D))).size(), 300000u);
}

TEST(TextConversions, InvalidUtf8BecomesReplacement)
{
    // A sequence cut short after a valid start becomes one replacement, but a byte that cannot
    // follow is judged again on its own. F0 9F 98 gives one, while E0 80 AF gives three, because
    // 80 may not follow E0.
    const wchar_t R = static_cast<wchar_t>(0xFFFD);
    const struct { std::string in; std::wstring out; } cases[] = {
        {"\x80", {R}},                               // lone continuation byte
        {"a\xC3", {L'a', R}},                         // truncated at the end
        {"\xC3(", {R, L'('}},                         // bad continuation starts the next character
        {"\xC0\xAF", {R, R}},                         // overlong form
        {"\xE0\x80\xAF", {R, R, R}},                  // overlong three-byte form
        {"\xED\xA0\x80", {R, R, R}},                  // encoded surrogate
        {"\xF4\x90\x80\x80", {R, R, R, R}},           // above U+10FFFF
        {"\xF0\x9F\x98", {R}},                        // truncated four-byte form: one replacement
        {"\xFF" "b", {R, L'b'}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertUtf8ToWide(c.in), c.out) << c.in.size();
    // Values that are no characters encode as U+FFFD.
    EXPECT_EQ(ConvertWideToUtf8(std::wstring{static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)}),
              "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(TextConversions, EscapedAscii)
{
    const std::wstring wide = {L'a', L'\\', static_cast<wchar_t>(0xE9), static_cast<wchar_t>(0x1F600)};
    // The backslash is doubled so that it cannot be taken for an escape. 0x1F600 - 0x10000 =
    // 0xF600 splits into 0x3D and 0x200, giving the surrogates d83d and de00.
    EXPECT_EQ(WideToAscii(wide), "a\\\\u00e9\\ud83d\\ude00");
    EXPECT_EQ(Utf8ToAscii("x\xC3\xA9"), "x\\u00e9");
    EXPECT_EQ(WideToAscii(L"plain 127\x7F"), "plain 127\x7F");
}

TEST(EscapeXml, EntitiesAndControlBytes)
{
    EXPECT_EQ(EscapeXml("<a&'\">"), "&lt;a&amp;&apos;&quot;&gt;");
    // XML parsers turn a raw tab or line break in an attribute value into a space, so these are
    // written as character references.
    EXPECT_EQ(EscapeXml("\t\n\r"), "&#x09;&#x0A;&#x0D;");
    EXPECT_EQ(EscapeXml("Abc 123 \x7F\xC3\xA9"), "Abc 123 \x7F\xC3\xA9");
    EXPECT_EQ(EscapeXmlW(std::wstring{L'<', static_cast<wchar_t>(0xE9)}), "&lt;\xC3\xA9");
    EXPECT_EQ(EscapeXmlA("a&b"), "a&amp;b");
    EXPECT_EQ(EscapeXmlA("\xC3\xA9"), "\xC3\xA9");
}

TEST(ColorWord, SignedAndUnsignedTextsOfOneValue)
{
    // The accepted range runs from -2^31 to 2^32 - 1, and negative texts wrap: -16777216 is 2^32 -
    // 16777216 = 0xFF000000. One step beyond either end is refused.
    const struct { const char* text; bool ok; uint32_t value; } cases[] = {
        {"-1", true, 0xFFFFFFFFu},          {"4294967295", true, 0xFFFFFFFFu}, {" +16711680 ", true, 0x00FF0000u},
        {"-16777216", true, 0xFF000000u},   {"2147483648", true, 0x80000000u}, {"-2147483648", true, 0x80000000u},
        {"4294967296", false, 0},           {"-2147483649", false, 0},         {"99999999999999999999999", false, 0},
        {"12x", false, 0},                  {"", false, 0},                    {"-", false, 0},
        {"0x10", false, 0},
    };
    for (const auto& c : cases)
    {
        // The 7 is a marker: a refused text must leave the output variable alone.
        uint32_t v = 7;
        EXPECT_EQ(ParseColorWord(c.text, std::strlen(c.text), v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 7u) << c.text;
    }
}
