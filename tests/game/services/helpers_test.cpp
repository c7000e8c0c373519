/*
 * Checks the text side of the game's helpers: XML attribute writers, converters between text and
 * values, strict parsers, colour and folder helpers, and lookups in the installed settings.
 * Writers print to a FILE, so their output is caught in memory and compared character by
 * character, and some of it is fed back through the matching reader. The settings lookups read
 * process-wide groups, so each such test installs the group it needs before asking. Lenient
 * converters and strict parsers treat bad input differently, and both behaviours are pinned here.
 */
#include <cmath>
#include <cstdio>
#include <cstring>

#include "GameTestEnv.h"
#include "game/services/GameHelpers.h"
#include "game/services/PlatformHelpers.h"
#include "game/services/RecordTable.h"
#include "game/services/XmlAttributes.h"
#include "qv/misc/StringUtils.h"
#include "support/LogCapture.h"
#include "support/TestPaths.h"

#include <algorithm>
#include <map>
#include <string>

namespace {

// Runs one writer into a memory stream and answers the text.
template <typename F>
std::string Written(F write)
{
    // The stream allocates this buffer itself and hands it over; the caller has to free it.
    char* buf = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buf, &size);
    write(f);
    // Closing flushes the stream and settles buf and size, so neither may be read before this.
    std::fclose(f);
    std::string out(buf, size);
    std::free(buf);
    return out;
}

TEST(XmlAttributes, WritersProduceTheStoredTexts)
{
    // Whole floats are written without decimals, others with exactly three, and each attribute
    // carries a space on both sides so that calls can follow one another directly.
    EXPECT_EQ(Written([](FILE* f) { kd::WriteXmlFloatAttribute(f, "v", 3.0f); }), " v=\"3\" ");
    EXPECT_EQ(Written([](FILE* f) { kd::WriteXmlFloatAttribute(f, "v", 0.1f); }), " v=\"0.100\" ");
    // The float nearest to 1.0005 lies slightly below it, so three decimals round down to 1.000
    // and not up to 1.001.
    EXPECT_EQ(Written([](FILE* f) { kd::WriteXmlFloatAttribute(f, "v", 1.0005f); }), " v=\"1.000\" ");
    EXPECT_EQ(Written([](FILE* f) { kd::WriteXmlFloatAttribute(f, "v", -0.25f); }), " v=\"-0.250\" ");
    EXPECT_EQ(Written([](FILE* f) { kd::WriteXmlVectorAttribute(f, "p", qv::misc::Vector<float>(1, 0.5f)); }),
              " p=\"1 0.500\" ");
    EXPECT_EQ(Written([](FILE* f) { kd::WriteXmlFloat4Attribute(f, "r", 1, 2.5f, -3, 0); }),
              " r=\"1 2.500 -3 0\" ");
    EXPECT_EQ(Written([](FILE* f) { kd::WriteXmlIntAttribute(f, "i", -42); }), " i=\"-42\" ");
    // The unsigned value is written as the signed number with the same 32 bits: 4294967295 becomes
    // -1. ParseInt accepts both spellings and gives -1 for either.
    EXPECT_EQ(Written([](FILE* f) { kd::WriteXmlUIntAttribute(f, "u", 4294967295u); }), " u=\"-1\" ");
    EXPECT_EQ(Written([](FILE* f) { kd::WriteXmlBoolAttribute(f, "b", true); }), " b=\"true\" ");
    EXPECT_EQ(Written([](FILE* f) { kd::WriteXmlBoolAttribute(f, "b", false); }), " b=\"false\" ");
    // Channels are written alpha first, after a "#" and in decimal, not as hexadecimal digits.
    EXPECT_EQ(Written([](FILE* f) { kd::WriteXmlColorAttribute(f, "c", qv::graphics::Color(255, 10, 20, 30)); }),
              " c=\"#255 10 20 30\" ");
}

TEST(XmlAttributes, EveryStringWriterEscapes)
{
    EXPECT_EQ(Written([](FILE* f) { kd::WriteXmlStringAttribute(f, "s", "a & b"); }), " s=\"a &amp; b\" ");
    EXPECT_EQ(Written([](FILE* f) { kd::WriteXmlWideStringAttribute(f, "s", L"a & b"); }), " s=\"a &amp; b\" ");
    EXPECT_EQ(Written([](FILE* f) { kd::WriteXmlEscapedStringAttribute(f, "s", "a & b"); }), " s=\"a &amp; b\" ");
    // A line break is written as a character reference because an XML reader would otherwise turn
    // it into a space inside an attribute value.
    EXPECT_EQ(Written([](FILE* f) { kd::WriteXmlStringAttribute(f, "s", "\"<x>'\n"); }),
              " s=\"&quot;&lt;x&gt;&apos;&#x0A;\" ");
    // Characters outside ASCII are not escaped but written as UTF-8, here two bytes for one wide
    // character.
    EXPECT_EQ(Written([](FILE* f) { kd::WriteXmlWideStringAttribute(f, "s", L"Zo\u00eb"); }), " s=\"Zo\xc3\xab\" ");
}

TEST(Converters, ColoursWrittenReadBack)
{
    const qv::graphics::Color c(255, 10, 20, 30);
    const std::string text = Written([&](FILE* f) { kd::WriteXmlColorAttribute(f, "c", c); });
    // Four characters stand before the value (space, c, equals sign, quote) and two after it
    // (quote, space), hence the start at 4 and the length less 6.
    const std::string value = text.substr(4, text.size() - 6); // between the quotes
    // The reader takes the colour with or without the leading "#".
    for (const std::string& t : {value, std::string("255 10 20 30")})
    {
        const qv::graphics::Color back = kd::StringToColor(t);
        EXPECT_EQ(back.Alpha, 255);
        EXPECT_EQ(back.Red, 10);
        EXPECT_EQ(back.Green, 20);
        EXPECT_EQ(back.Blue, 30);
    }
    const qv::graphics::Color bad = kd::StringToColor("junk");
    EXPECT_EQ(bad.Alpha + bad.Red + bad.Green + bad.Blue, 0) << "unread channels are 0, not garbage";
}

TEST(Converters, TextsOfTimesVectorsAndNumbers)
{
    const std::tm t = kd::StringToTime("113 5 21 18 30 5");
    // The fields follow std::tm: years count from 1900 and months from 0, so 113 and 5 mean June
    // 2013.
    EXPECT_EQ(t.tm_year, 113);
    EXPECT_EQ(t.tm_mon, 5);
    EXPECT_EQ(kd::TimeToString(t), "113 5 21 18 30 5");
    // Fields missing from the text are 0, and all six are written back.
    EXPECT_EQ(kd::TimeToString(kd::StringToTime("7 8")), "7 8 0 0 0 0");
    // A leading zero does not switch to octal, where 010 would be 8.
    EXPECT_EQ(kd::TimeToString(kd::StringToTime("010 0 0 0 0 0")), "10 0 0 0 0 0") << "decimal only";

    EXPECT_EQ(kd::StringToIntVector("3").Y, 0);
    EXPECT_EQ(kd::IntVectorToString(kd::StringToIntVector("3 -4")), "3 -4");
    // The number of decimals depends on the helper: six for vectors, two for FloatToString, three
    // for FormatFloat3.
    EXPECT_EQ(kd::FloatVectorToString(kd::StringToFloatVector("1.5")), "1.500000 0.000000");
    EXPECT_EQ(kd::FloatToString(2.0f), "2.00");
    EXPECT_EQ(kd::IntToString(-7), "-7");
    EXPECT_EQ(kd::FormatFloat3(0.5), "0.500");
    EXPECT_EQ(kd::StringToInt("x"), 0);
    {
        // Past the 32-bit range: held to the limit and said, never wrapped.
        qvtest::CLogCapture log;
        EXPECT_EQ(kd::StringToInt("4294967296"), 2147483647);
        // The lowest int is written as a subtraction because 2147483648 alone does not fit an int,
        // so its negation would not be an int constant.
        EXPECT_EQ(kd::StringToInt("-4294967296"), -2147483647 - 1);
        EXPECT_EQ(log.Count("out of range"), 2);
        EXPECT_EQ(kd::StringToInt("-2147483648"), -2147483647 - 1);
        // The count stays at 2: the lowest value itself is in range and must not be logged.
        EXPECT_EQ(log.Count("out of range"), 2);
    }
    EXPECT_EQ(kd::StringToFloat("2.5"), 2.5f);

    const std::tm now = kd::GetCurrTime();
    // Years count from 1900, so this only asks for a date after 2000.
    EXPECT_GT(now.tm_year, 100);
}

// Unlike StringToInt, ParseInt wants the whole text to be a number, apart from surrounding spaces,
// and reports failure instead of giving 0 or the limit. Texts up to 4294967295 are accepted and
// taken as 32 bits, so that one gives -1, while 4294967296 is refused.
TEST(Converters, StrictNumberParsers)
{
    struct Case { const char* text; bool ok; int value; };
    const Case cases[] = {{"12", true, 12},         {" -3 ", true, -3},   {"", false, 0},
                          {"abc", false, 0},        {"12abc", false, 0},  {"4294967295", true, -1},
                          {"-2147483648", true, INT32_MIN}, {"4294967296", false, 0}, {"010", true, 10},
                          {"0x10", false, 0}};
    for (const Case& c : cases)
    {
        // A value no case expects, so a failed parse that still wrote to its output would show.
        int v = 99;
        EXPECT_EQ(kd::ParseInt(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 99) << c.text;
    }
    float f = 1.0f;
    EXPECT_TRUE(kd::ParseFloat("0.25", f));
    EXPECT_EQ(f, 0.25f);
    // The result must be finite: the names of special values are refused, and so is 1e99, which is
    // beyond the float range.
    for (const char* bad : {"nan", "inf", "1e99", "1.5x", " "})
    {
        f = 7.0f;
        EXPECT_FALSE(kd::ParseFloat(bad, f)) << bad;
        EXPECT_EQ(f, 7.0f);
    }
}

TEST(Helpers, AnglesUseTheTruePi)
{
    EXPECT_NEAR(kd::DegreesToRadians(180), 3.14159265f, 1e-6);
    EXPECT_NEAR(kd::DegreesToRadians(90), 1.57079633f, 1e-6);
}

TEST(Helpers, ExcludedSymbolsAndColourSubtraction)
{
    const std::wstring& s = kd::GetExcludedSymbols();
    ASSERT_EQ(s.size(), 38u);
    EXPECT_EQ(s.front(), 0x00A7);
    EXPECT_EQ(s.back(), L' ');
    // The list holds the hyphen twice, so its length of 38 is not a count of distinct symbols.
    EXPECT_EQ(std::count(s.begin(), s.end(), L'-'), 2);
    // Each channel is subtracted and held to 0..255: red 10 - 20 gives 0, green 300 - 0 gives 255,
    // blue 100 - 50 gives 50.
    const qv::graphics::Color d = kd::SubtractColor(qv::graphics::Color(255, 10, 300, 100), qv::graphics::Color(0, 20, 0, 50));
    EXPECT_EQ(d.Alpha, 255);
    EXPECT_EQ(d.Red, 0);
    EXPECT_EQ(d.Green, 255);
    EXPECT_EQ(d.Blue, 50);
}

TEST(Helpers, GroupShortCutsAndFolders)
{
    gametest::InstallConstants("<sound balance_deflection=\"0.8\"/>");
    EXPECT_EQ(kd::GetConstants().GetChild(qv::StringA88("sound")).GetValue(qv::StringA88("balance_deflection")), "0.8");
    // Addresses are compared: a missing group is answered with the one shared empty group, so
    // callers can go on reading from the reference.
    EXPECT_EQ(&kd::GetEffectsSettings(), &qv::core::CSettingsGroup::Empty());

    qvtest::TempFolder tmp;
    // The folder name holds accented letters, which takes the path through the conversion from
    // wide text to the file system.
    const std::wstring dir = qv::misc::ConvertUtf8ToWide(tmp / "d\xc3\xa9j\xc3\xa0");
    EXPECT_FALSE(kd::DirectoryExists(dir));
    kd::CreateDirectory(dir);
    EXPECT_TRUE(kd::DirectoryExists(dir));
    const std::string file = tmp.Write("f.txt", "x");
    // An existing path is not enough; a plain file must not count as a directory.
    EXPECT_FALSE(kd::DirectoryExists(qv::misc::ConvertUtf8ToWide(file)));
    kd::DeleteFile(qv::misc::ConvertUtf8ToWide(file));
    EXPECT_FALSE(std::ifstream(file).good());
}

TEST(PlatformHelpers, ShippedGameXmlGivesIdentifierRateTimesAndLeaderboards)
{
    // The shipped "game.xml" keeps its values in <game><settings>.
    const std::string shipped = gametest::ReadFile(std::string(qvtest::SourceDir()) + "/data/files/game.xml");
    const size_t head = shipped.find("?>");
    ASSERT_NE(head, std::string::npos);
    // Only the part after the XML declaration is installed; the 2 skips the "?>" itself.
    gametest::InstallGroup("game", shipped.substr(head + 2));
    EXPECT_EQ(kd::GetBundleIdentifier(), "com.quadvector.brickbreaker");
    // The fallback of -1 differs from the stored values, so a failed lookup cannot pass for a
    // found one.
    EXPECT_EQ(kd::GetInfoPlistInteger("FirstRateSessionTime", -1), 15);
    EXPECT_EQ(kd::GetInfoPlistInteger("SecondRateSessionTime", -1), 25);
    EXPECT_EQ(kd::GetGameXmlSettings().GetValue(qv::StringA88("lang")), "en");
    gametest::InstallConstants("");
    kd::CRecordTable records;
    const std::map<std::string, std::string>& boards = kd::CRecordTable::GetLeaderboards();
    ASSERT_EQ(boards.size(), 4u);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    for (const auto& b : boards)
        EXPECT_EQ(b.second.rfind("grp.com.quadvector.brickbreaker.MainLB", 0), 0u) << b.second;

    // "gameplay" and "debug_render" live in the same "settings" element (the
    // debug switch is read once per run; each test starts a new one).
    gametest::InstallGroup("game", "<game><settings CFBundleIdentifier=\"x\" debug_render=\"true\">"
                                   "<gameplay speed=\"3\"/></settings></game>");
    EXPECT_EQ(kd::GetGameplaySettings().GetValue(qv::StringA88("speed")), "3");
    EXPECT_TRUE(kd::IsDebugRenderEnabled());
}

TEST(PlatformHelpers, InfoValuesCaseAndAddresses)
{
    gametest::InstallGroup("game", "<game><settings CFBundleIdentifier=\"com.example.game\" FirstRateSessionTime=\"15\" "
                                   "Bad=\"x1\"/></game>");
    EXPECT_EQ(kd::GetBundleIdentifier(), "com.example.game");
    EXPECT_EQ(kd::GetInfoPlistInteger("FirstRateSessionTime", 3), 15);
    EXPECT_EQ(kd::GetInfoPlistInteger("Absent", 25), 25);
    // A value that is present but not a number gives the fallback, just like a missing one.
    EXPECT_EQ(kd::GetInfoPlistInteger("Bad", 25), 25);
    EXPECT_TRUE(kd::EqualsIgnoreCase(L"Zo\u00cb", L"zo\u00eb"));
    EXPECT_FALSE(kd::EqualsIgnoreCase(L"Anna", L"Anne"));
    // The text holds percent signs on purpose: it has to be logged as plain text, since as a
    // printf format its %s would ask for an argument that was never passed.
    kd::LogText(L"100% sure %s");

    EXPECT_TRUE(kd::IsOpenableUrl("https://example.com/rate?id=1"));
    EXPECT_TRUE(kd::IsOpenableUrl("HTTP://example.com"));
    // Refused are other schemes, an address without a host, one with a space, text that looks like
    // a command-line option, and nothing at all.
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "https://", "http://a b", "-h", ""})
    {
        EXPECT_FALSE(kd::IsOpenableUrl(bad)) << bad;
        EXPECT_FALSE(kd::OpenUrlFromUtf8Text(bad)) << bad;
    }
    EXPECT_FALSE(kd::OpenUrlFromUtf8Text(nullptr));
    EXPECT_GE(kd::GetProcessorCount(), 1);
    // Starting from -1 shows that the major version was really filled in; the minor one is not
    // checked.
    int major = -1, minor = -1;
    kd::GetSystemVersion(major, minor);
    EXPECT_GT(major, 0);
}

} // namespace
