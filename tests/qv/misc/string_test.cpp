/*
 * Checks fixed-capacity narrow and wide strings: layout, cached hash, comparison, search and
 * editing. The capacity in the template counts the terminator, so text that does not fit is cut to
 * one character less and stays terminated. UpdateHash computes and stores the hash, hash() returns
 * the stored value, and a change to the text sets it back to 0.
 */
#include <gtest/gtest.h>

#include "qv/misc/String.h"

using qv::StringA88;
using qv::StringW28;

TEST(FixedString, LayoutAndHash)
{
    // Both sizes are the character array plus 8 bytes: 24 + 8 = 32 here. The wide size below needs
    // a 4-byte wchar_t.
    EXPECT_EQ(sizeof(qv::StringA24), 32u);
    EXPECT_EQ(sizeof(qv::StringW124), 8u + 4u * 124u);

    StringA88 empty;
    EXPECT_EQ(empty.hash(), 0);
    // The empty text hashes to 1, which keeps it apart from 0, the value for a hash not yet
    // computed.
    EXPECT_EQ(empty.UpdateHash(), 1);

    StringA88 abc("abc");
    EXPECT_EQ(abc.UpdateHash(), 0xB193);
    StringW28 wabc(L"abc");
    EXPECT_EQ(wabc.UpdateHash(), 0xC840);

    abc.append("d");
    EXPECT_EQ(abc.hash(), 0) << "a change resets the cached hash";
}

TEST(FixedString, CompareEqualsFind)
{
    StringA88 ab("ab"), abc("abc"), b("b");
    EXPECT_EQ(ab.Compare(abc), -1);
    EXPECT_EQ(b.Compare(abc), 1);
    EXPECT_TRUE((qv::String<char, 24>("abc") == abc)) << "capacities differ, texts equal";
    EXPECT_FALSE(StringA88("abd") == abc);
    // The result counts from the start of the text, not from the start position; the "c" at index
    // 2 is passed over.
    EXPECT_EQ(StringA88("abcabc").find("c", 3), 5);
    EXPECT_EQ(StringA88("abc").find("c", 9), -1);
    // Narrow text compares as unsigned bytes.
    EXPECT_EQ(StringA88("\xC3\xA9").Compare("a"), 1);
}

TEST(FixedString, CutsAtCapacity)
{
    qv::String<char, 4> s("abcdef");
    EXPECT_STREQ(s.c_str(), "abc");
    EXPECT_EQ(s.length(), 3u);
    s.append("xyz");
    EXPECT_STREQ(s.c_str(), "abc");
    // The second argument is an exclusive end index, not a count: erase(1, 2) removes just the
    // "b".
    s.erase(1, 2);
    EXPECT_STREQ(s.c_str(), "ac");
    s.resize(3, 'z');
    EXPECT_STREQ(s.c_str(), "acz");
}

TEST(FixedString, CutReportReadsOnlyKeptText)
{
    // A long string plus a short text that does not fit: the cut is reported
    // from the kept text, never by reading past the short source.
    qv::String<char, 12> s("0123456789");
    // Ten characters are held and 12 - 1 = 11 fit, so one character of the new text is kept.
    s.append("abc");
    EXPECT_STREQ(s.c_str(), "0123456789a");
    qv::String<char, 12> t("0123456789");
    t.append(qv::StringA24("xyz"));
    EXPECT_STREQ(t.c_str(), "0123456789x");
    qv::String<wchar_t, 4> w(L"abcdef");
    EXPECT_EQ(w.str(), L"abc");
}

TEST(FixedString, EditingOperations)
{
    StringA88 s;
    EXPECT_EQ(s.assign("hello world", 6, 5), 5u);
    EXPECT_STREQ(s.c_str(), "world");
    s.resize(7, '!');
    EXPECT_STREQ(s.c_str(), "world!!");
    s.resize(3);
    EXPECT_STREQ(s.c_str(), "wor");
    s.erase(1, 1);
    EXPECT_STREQ(s.c_str(), "wor") << "first == last changes nothing";
    s.UpdateHash();
    s.erase(0, 1);
    EXPECT_STREQ(s.c_str(), "or");
    EXPECT_EQ(s.hash(), 0);
    EXPECT_TRUE(StringA88() == qv::StringA24()) << "empty strings are equal";
    EXPECT_EQ(s.find(nullptr), -1);
}

TEST(FixedString, WideOrderUsesSignedDifference)
{
    StringW28 a(L"a"), big;
    const wchar_t high[] = {static_cast<wchar_t>(0x1F600), 0};
    big = high;
    EXPECT_EQ(a.Compare(big), -1);
    EXPECT_EQ(big.Compare(a), 1);
    EXPECT_EQ(StringW28(L"abcabc").find(L"c", 3), 5);
    EXPECT_EQ(StringW28(L"ab") == L"ab", true);
}
