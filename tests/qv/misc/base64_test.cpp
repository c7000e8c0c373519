/*
 * Checks Base64 encoding against known texts and decoding as its inverse. Larger inputs go through
 * a round trip: generated bytes are encoded, broken up with line ends, and must decode to the same
 * bytes, from narrow and from wide text. The decoder takes the buffer's room in its length
 * argument and hands back the byte count there.
 */
#include <gtest/gtest.h>

#include <string>

#include "qv/misc/Base64.h"

using qv::misc::CBase64;

namespace {

// Gives an empty string on failure, so tests that must tell a refusal from empty output pass ok.
std::string Decode(const std::string& text, size_t room, bool* ok = nullptr)
{
    std::string out(room, '\0');
    size_t length = room;
    const bool result = CBase64::Decode(text.data(), text.size(), reinterpret_cast<unsigned char*>(&out[0]), &length);
    if (ok)
        *ok = result;
    out.resize(result ? length : 0);
    return out;
}

} // namespace

TEST(Base64, Encode)
{
    struct Case { const char* in; const char* out; } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CBase64::Encode(c.in, std::char_traits<char>::length(c.in)), c.out);
    // The bits regroup as 62, 63, 62, 63, the two highest digits of the alphabet.
    const unsigned char high[] = {0xFB, 0xFF, 0xBF};
    EXPECT_EQ(CBase64::Encode(high, 3), "+/+/");
}

TEST(Base64, DecodeSkipsOtherCharactersAsOneStream)
{
    std::string data;
    // 37 is odd, so each run of 256 steps produces every byte value once.
    for (int i = 0; i < 3000; ++i)
        data += static_cast<char>((i * 37) & 0xFF);
    const std::string plain = CBase64::Encode(data.data(), data.size());
    std::string wrapped;
    for (size_t i = 0; i < plain.size(); i += 76)
        wrapped += plain.substr(i, 76) + "\r\n";
    EXPECT_EQ(Decode(plain, data.size()), data);
    EXPECT_EQ(Decode(wrapped, data.size()), data);
    EXPECT_EQ(Decode(" Zm9v\tYmFy ", 6), "foobar");
    EXPECT_EQ(Decode("Zm9vYg", 4), "foob") << "padding is optional";
    EXPECT_EQ(Decode("Zm9vY", 3), "foo") << "a trailing single character gives nothing";

    bool ok = true;
    // One byte too few for the 3000 decoded bytes, so the call must refuse.
    size_t length = data.size() - 1;
    std::string out(length, '\0');
    EXPECT_FALSE(CBase64::Decode(wrapped.data(), wrapped.size(), reinterpret_cast<unsigned char*>(&out[0]), &length));
    EXPECT_EQ(length, data.size() - 1) << "the length is left alone on failure";
    // Four characters decode to three bytes, one more than the room of 2.
    Decode("Zm9v", 2, &ok);
    EXPECT_FALSE(ok);
}

TEST(Base64, WideTextIsOneStreamToo)
{
    std::string data(10000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 13);
    const std::string plain = CBase64::Encode(data.data(), data.size());
    std::wstring wide;
    for (size_t i = 0; i < plain.size(); ++i)
    {
        wide += static_cast<wchar_t>(plain[i]);
        if (i % 64 == 63)
            wide += L"\n\u00e9"; // line breaks and a character beyond ASCII, both skipped
    }
    std::string out(data.size(), '\0');
    size_t length = out.size();
    ASSERT_TRUE(CBase64::Decode(wide.data(), wide.size(), reinterpret_cast<unsigned char*>(&out[0]), &length));
    EXPECT_EQ(length, data.size());
    EXPECT_EQ(out, data);
}
