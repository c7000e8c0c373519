/*
 * Checks how game files are found when a pack archive, loose files on disk and per-language copies
 * under "!langs/" compete, and which archives and paths are refused. A typical test fixes the
 * language variables, writes a pack and loose files into a temporary folder, calls Reopen and then
 * reads through the one shared pack instance. The variables have to be set before Reopen, because
 * the language is settled there. Since environment, working directory, log observer and pack
 * instance are process-wide, scoped helpers put them back after a test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qv/diag/Log.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/GamePackWriter.h"
#include "support/TempFolder.h"

using qv::misc::CGamePack;
using qv::misc::CGamePackWriter;

namespace {

// Sets the language variables for one test and restores them afterwards.
class ScopedLanguage
{
public:
    explicit ScopedLanguage(const char* language)
    {
        // The four variables are cleared together, so a value from the developer's own shell
        // cannot decide a test.
        for (const char* name : kNames)
        {
            const char* v = std::getenv(name);
            // The one-character "\x01" marks a variable that was not set. The destructor then
            // unsets it again rather than leaving it set to an empty value.
            m_Saved.emplace_back(name, v ? std::string(v) : std::string("\x01"));
            ::unsetenv(name);
        }
        if (language)
            ::setenv("LANGUAGE", language, 1);
        else
            ::setenv("LC_ALL", "C", 1);
    }
    ~ScopedLanguage()
    {
        for (const auto& s : m_Saved)
        {
            if (s.second == "\x01")
                ::unsetenv(s.first.c_str());
            else
                ::setenv(s.first.c_str(), s.second.c_str(), 1);
        }
        // The shared instance outlives the test, so the pack is dropped here. As a local of the
        // test body this object dies before the fixture's members, while the temporary folder
        // still exists.
        CGamePack::Reopen(nullptr);
    }

private:
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<std::string, std::string>> m_Saved;
};

// The explicit size matters because file data has no terminating zero to rely on and may contain
// zero bytes.
std::string Text(const void* p, uint32_t size)
{
    return std::string(static_cast<const char*>(p), size);
}

// Captures the log lines of one test.
struct LogLines
{
    std::vector<std::string> lines;
    LogLines()
    {
        // The observer holds this object's address, so the object must stay where it is and the
        // destructor must remove the observer. Lines are stored as channel/level/text, for example
        // "gamepack/1/User preferred language: de-de".
        qv::diag::CLog::Instance().SetObserver([this](const char* ch, int level, const std::string& t) {
            lines.push_back(std::string(ch) + "/" + std::to_string(level) + "/" + t);
        });
    }
    ~LogLines() { qv::diag::CLog::Instance().SetObserver(nullptr); }
    bool Has(const std::string& part) const
    {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
};

// Gives each test its own folder and makes it the working directory, which is why a bare name such
// as "game.pack" reaches the file that WritePack put there.
class GamePack : public ::testing::Test
{
protected:
    GamePack() : m_Cwd(m_Tmp.Path()) {}

    void WritePack(const std::vector<std::pair<std::string, std::string>>& files, const char* name = "game.pack")
    {
        CGamePackWriter w;
        // An ASSERT failure returns from this helper only, not from the test that called it.
        for (const auto& f : files)
            ASSERT_TRUE(w.AddFile(f.first, f.second)) << f.first;
        std::string error;
        ASSERT_TRUE(w.Write(m_Tmp / name, &error)) << error;
    }

    std::string Open(const char* path)
    {
        // The start value is deliberately not 0: an empty result can then come only from OpenFile
        // having written 0.
        uint32_t size = 12345;
        const void* p = CGamePack::Instance().OpenFile(path, &size);
        if (!p)
            return "<none>";
        // The copy has to be made before CloseFile, which releases the mapping of a disk file.
        const std::string out = Text(p, size);
        CGamePack::Instance().CloseFile(p);
        return out;
    }

    // The order of these two members matters: the folder must exist before it can become the
    // working directory, and the directory is left again before the folder is destroyed.
    qvtest::TempFolder m_Tmp;
    qvtest::ScopedWorkingDirectory m_Cwd;
};

} // namespace

// The order under test is pack language copy, pack plain entry, disk language copy, disk plain
// file. The pack as a whole goes before the disk, so a disk translation cannot override a plain
// entry in the pack.
TEST_F(GamePack, LookupOrderWithLanguageOverlay)
{
    ScopedLanguage lang("de_DE.UTF-8");
    WritePack({{"!langs/de/a.xml", "pack-de-a"}, {"a.xml", "pack-a"}, {"b.xml", "pack-b"}, {"dir/e.xml", "pack-e"}});
    m_Tmp.Write("!langs/de/c.xml", "disk-de-c");
    m_Tmp.Write("!langs/de/b.xml", "disk-de-b");
    m_Tmp.Write("c.xml", "disk-c");
    m_Tmp.Write("d.xml", "disk-d");
    m_Tmp.Write("empty.txt", "");

    LogLines log;
    CGamePack& pack = CGamePack::Reopen("game.pack");
    ASSERT_TRUE(pack.IsLoaded());
    EXPECT_STREQ(pack.GetLanguage(), "de") << "de-de has no copies in the pack, so de is used";
    EXPECT_TRUE(log.Has("gamepack/1/User preferred language: de-de"));

    EXPECT_EQ(Open("a.xml"), "pack-de-a");   // pack language copy
    EXPECT_EQ(Open("b.xml"), "pack-b");      // pack plain entry before a disk language copy
    EXPECT_EQ(Open("c.xml"), "disk-de-c");   // disk language copy
    EXPECT_EQ(Open("d.xml"), "disk-d");      // disk plain file
    EXPECT_EQ(Open("dir/e.xml"), "pack-e");
    EXPECT_EQ(Open("empty.txt"), "") << "an empty disk file is found, not missing";
    EXPECT_EQ(Open("missing.xml"), "<none>");
    // A failed open must leave the caller's size variable alone.
    uint32_t untouched = 77;
    EXPECT_EQ(pack.OpenFile("missing.xml", &untouched), nullptr);
    EXPECT_EQ(untouched, 77u);

    EXPECT_TRUE(pack.HasLocalizedFile("a.xml"));
    EXPECT_FALSE(pack.HasLocalizedFile("b.xml")) << "the pack holds the plain path: the disk is not asked";
    EXPECT_TRUE(pack.HasLocalizedFile("c.xml"));
    EXPECT_FALSE(pack.HasLocalizedFile("d.xml"));

    EXPECT_TRUE(pack.FileExists("a.xml"));
    EXPECT_TRUE(pack.FileExists("c.xml"));
    EXPECT_TRUE(pack.FileExists("d.xml"));
    EXPECT_FALSE(pack.FileExists("missing.xml"));

    uint32_t size = 0;
    // The location is a byte offset into the archive itself and follows the language overlay: it
    // leads to the 9 bytes of "pack-de-a", not to the plain "pack-a". A file found only on disk
    // has no such offset and yields -1.
    const int64_t at = pack.GetFileLocation("a.xml", &size);
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(Text(qvtest::TempFolder::Read(m_Tmp / "game.pack").data() + at, size), "pack-de-a");
    EXPECT_EQ(pack.GetFileLocation("d.xml", &size), -1);
}

TEST_F(GamePack, PackPointersSurviveCloseDiskMappingsDoNot)
{
    ScopedLanguage lang(nullptr);
    WritePack({{"a.xml", "pack-a"}});
    m_Tmp.Write("d.xml", "disk-d");
    CGamePack& pack = CGamePack::Reopen("game.pack");
    EXPECT_FALSE(pack.HasLanguage());

    // Opened without a size argument, so the size has to be recoverable from the pointer alone;
    // "pack-a" and "disk-d" are both 6 bytes long.
    const void* inPack = pack.OpenFile("a.xml");
    const void* onDisk = pack.OpenFile("d.xml");
    ASSERT_TRUE(inPack && onDisk);
    EXPECT_EQ(pack.GetFileSize(inPack), 6u);
    EXPECT_EQ(pack.GetFileSize(onDisk), 6u);
    pack.CloseFile(inPack);
    pack.CloseFile(onDisk);
    EXPECT_EQ(Text(inPack, 6), "pack-a") << "pack data stays mapped";
    EXPECT_EQ(pack.GetFileSize(inPack), 6u);
    // Only the pointer's value is used here. The memory behind it must not be read any more after
    // CloseFile.
    EXPECT_EQ(GetMappingSize(onDisk), 0u) << "the disk mapping was released";
}

// The language is chosen by what the pack contains: pt-br has no folder there but pt has one, so
// pt is used. The pt-br copy on disk does not affect that choice, and y.xml still comes from the
// pack's plain entry.
TEST_F(GamePack, RegionFallsBackToBaseLanguage)
{
    ScopedLanguage lang("pt_BR.UTF-8");
    WritePack({{"!langs/pt/x.xml", "pt-x"}, {"x.xml", "x"}, {"y.xml", "y"}});
    m_Tmp.Write("!langs/pt/y.xml", "disk-pt-y");
    m_Tmp.Write("!langs/pt-br/y.xml", "disk-pt-br-y");
    CGamePack& pack = CGamePack::Reopen("game.pack");
    EXPECT_STREQ(pack.GetLanguage(), "pt");
    EXPECT_EQ(Open("x.xml"), "pt-x");
    EXPECT_EQ(Open("y.xml"), "y");
    EXPECT_FALSE(pack.HasLocalizedFile("y.xml"));
}

// With no pack to compare against, the region is kept, and pt-BR becomes pt-br and finds the disk
// folder of that name.
TEST_F(GamePack, WithoutPackTheLanguageIsNotCut)
{
    ScopedLanguage lang("pt-BR");
    m_Tmp.Write("!langs/pt-br/y.xml", "disk-pt-br-y");
    m_Tmp.Write("y.xml", "disk-y");
    CGamePack& pack = CGamePack::Reopen("game.pack");
    EXPECT_FALSE(pack.IsLoaded());
    EXPECT_STREQ(pack.GetLanguage(), "pt-br");
    EXPECT_EQ(Open("y.xml"), "disk-pt-br-y");
    EXPECT_TRUE(pack.HasLocalizedFile("y.xml"));
}

TEST_F(GamePack, NoLanguageMeansNoOverlay)
{
    ScopedLanguage lang(nullptr);
    // The pack does hold a German copy, so getting "plain" shows that the overlay is skipped for
    // lack of a language, not for lack of a translation.
    WritePack({{"!langs/de/a.xml", "de"}, {"a.xml", "plain"}});
    LogLines log;
    CGamePack& pack = CGamePack::Reopen("game.pack");
    EXPECT_TRUE(log.Has("gamepack/1/GetCurrentUserPreferredLanguage() returned false"));
    EXPECT_EQ(Open("a.xml"), "plain");
    EXPECT_FALSE(pack.HasLocalizedFile("a.xml"));
}

TEST(GamePackLanguage, FromEnvironment)
{
    // Each value is cut down to a lower-case folder name: "de:en" keeps the part before the colon,
    // "sr_RS@latin" loses its "@" part and turns "_" into "-", and the slashes vanish from
    // "de/x\y". C and POSIX stand for no language and give an empty name.
    struct Case { const char* variable; const char* value; const char* expected; } cases[] = {
        {"LANGUAGE", "de:en", "de"},
        {"LC_ALL", "pt_BR.UTF-8", "pt-br"},
        {"LC_MESSAGES", "sr_RS@latin", "sr-rs"},
        {"LANG", "en_US.UTF-8", "en-us"},
        {"LANG", "C", ""},
        {"LANG", "POSIX", ""},
        // nothing that could leave the !langs folder survives
        {"LANGUAGE", "../../etc/x", ""},
        {"LANGUAGE", "de/x\\y", "dexy"},
        {"LANGUAGE", "Zh-Hant_TW", "zh-hant-tw"},
    };
    for (const Case& c : cases)
    {
        // The constructor leaves LC_ALL at "C", so it is removed again before the variable under
        // test is set. A fresh object per case also keeps one case's variable from leaking into
        // the next.
        ScopedLanguage none(nullptr);
        ::unsetenv("LC_ALL");
        ::setenv(c.variable, c.value, 1);
        char buf[64];
        // True is expected even where the result is empty, so the buffer has to be looked at as
        // well.
        EXPECT_TRUE(CGamePack::GetCurrentUserPreferredLanguage(buf));
        EXPECT_STREQ(buf, c.expected) << c.variable << "=" << c.value;
    }
    ScopedLanguage none(nullptr);
    // 100 characters into a 64-byte buffer must be cut to 63 plus the terminating zero.
    const std::string longName(100, 'a');
    ::setenv("LANGUAGE", longName.c_str(), 1);
    char buf[64];
    CGamePack::GetCurrentUserPreferredLanguage(buf);
    EXPECT_EQ(std::strlen(buf), 63u);
}

TEST_F(GamePack, EnumFilesWithAndWithoutPack)
{
    ScopedLanguage lang(nullptr);
    WritePack({{"scripts/a.lua", "1"}, {"scripts/sub/b.lua", "2"}, {"scriptsx/c.lua", "3"}, {"z.xml", "4"}});
    m_Tmp.Write("scripts/a.lua", "1");
    m_Tmp.Write("scripts/sub/b.lua", "2");

    // The result vector travels through the user pointer, so the inner callback needs no captures.
    auto list = [](const char* folder) {
        std::vector<std::string> out;
        CGamePack::Instance().EnumFiles(folder, [](void* user, const char* path) {
            static_cast<std::vector<std::string>*>(user)->push_back(path);
        }, &out);
        return out;
    };
    CGamePack::Reopen("game.pack");
    // The folder acts as a path prefix inside the pack: files in sub-folders are included, while
    // "scriptsx/c.lua" is kept out by the trailing slash. An empty prefix lists the whole pack,
    // but lists nothing when only the disk is there.
    EXPECT_EQ(list("scripts/"), (std::vector<std::string>{"scripts/a.lua", "scripts/sub/b.lua"}));
    EXPECT_EQ(list("").size(), 4u);
    EXPECT_TRUE(list("nothing/").empty());

    CGamePack::Reopen(nullptr);
    EXPECT_EQ(list("scripts/"), std::vector<std::string>{"scripts/a.lua"}) << "the disk listing has no sub-folders";
    EXPECT_TRUE(list("").empty());
}

// Broken archives are refused with a clear line and the disk is used instead.
TEST_F(GamePack, BrokenPacksAreRejected)
{
    ScopedLanguage lang(nullptr);
    CGamePackWriter w;
    ASSERT_TRUE(w.AddFile("a.xml", "pack-a"));
    ASSERT_TRUE(w.AddFile("b.xml", "pack-b"));
    std::string good;
    ASSERT_TRUE(w.Build(good, nullptr));
    m_Tmp.Write("a.xml", "disk-a");

    // Overwrites four bytes, lowest byte first: 1000000 is 0x0F4240 and is stored as 40 42 0F 00.
    auto u32 = [](std::string& s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s[at + i] = static_cast<char>(v >> (8 * i));
    };
    // The header takes 12 bytes, with the entry count at 4 and the total size at 8. Entries of 128
    // bytes follow, so the second starts at 140 and the data of this two-file pack at 268. Within
    // an entry the path length is at 0, the hash at 4, the path at 8 (112 bytes), the size at 120
    // and the data offset at 124.
    const size_t e0 = 12, e1 = 12 + 128;
    struct Case { const char* name; std::function<void(std::string&)> corrupt; };
    // Each case breaks one rule and keeps related fields consistent where it can. The truncated
    // directory ends at byte 200, short of 268, but its total size is corrected to match, so the
    // size check cannot be what refuses it. The unterminated path fills all 112 bytes and leaves
    // no room for the zero.
    std::vector<Case> cases = {
        {"bad magic", [](std::string& s) { s[3] = 2; }},
        {"total size one less than the file", [&](std::string& s) { u32(s, 8, static_cast<uint32_t>(s.size() - 1)); }},
        {"truncated directory", [&](std::string& s) { s.resize(e1 + 60); u32(s, 8, static_cast<uint32_t>(s.size())); }},
        {"entry count too large", [&](std::string& s) { u32(s, 4, 1000000); }},
        {"offset past the end", [&](std::string& s) { u32(s, e1 + 124, static_cast<uint32_t>(s.size())); }},
        {"offset inside the directory", [&](std::string& s) { u32(s, e0 + 124, 20); }},
        {"size one too large", [&](std::string& s) { s[e0 + 120] = static_cast<char>(s[e0 + 120] + 1); }},
        {"size word differs", [&](std::string& s) { s[e0 + 120] = static_cast<char>(s[e0 + 120] - 1); }},
        {"unterminated path", [&](std::string& s) { std::memset(&s[e0 + 8], 'a', 112); s[e0] = 111; }},
        {"length differs from the text", [&](std::string& s) { s[e0] = 4; }},
        {"wrong hash", [&](std::string& s) { s[e0 + 4] = static_cast<char>(s[e0 + 4] ^ 1); }},
        {"unsorted", [&](std::string& s) { s[e0 + 8] = 'c'; }},
    };
    for (const Case& c : cases)
    {
        // Every case starts from the intact bytes, so damage does not add up from one case to the
        // next.
        std::string bad = good;
        c.corrupt(bad);
        m_Tmp.Write("game.pack", bad);
        LogLines log;
        CGamePack& pack = CGamePack::Reopen("game.pack");
        EXPECT_FALSE(pack.IsLoaded()) << c.name;
        EXPECT_TRUE(log.Has("gamepack/3/game.pack is invalid")) << c.name;
        EXPECT_EQ(Open("a.xml"), "disk-a") << c.name;
    }
    // The control: the same bytes without damage load, so the refusals above are due to the
    // corruption.
    m_Tmp.Write("game.pack", good);
    EXPECT_TRUE(CGamePack::Reopen("game.pack").IsLoaded()) << "the untouched pack is fine";
    EXPECT_EQ(Open("a.xml"), "pack-a");
}

// The longest path is 111 characters, which with its terminating zero fills the 112-byte path
// field of a directory entry. Empty contents are allowed; empty, absolute or backslashed paths,
// "." and ".." parts, double slashes and a trailing slash are not.
TEST(GamePackWriter, RefusesPathsThePackCannotHold)
{
    CGamePackWriter w;
    EXPECT_TRUE(w.AddFile("a/b.xml", ""));
    EXPECT_TRUE(w.AddFile(std::string(111, 'x'), ""));
    for (const std::string& bad : {std::string(), std::string(112, 'x'), std::string("/abs"), std::string("a\\b"),
                                  std::string("a//b"), std::string("../x"), std::string("a/./b"), std::string("a/")})
        EXPECT_FALSE(w.AddFile(bad, "")) << bad;
}

TEST_F(GamePack, QvpackToolPacksAFolder)
{
    // The tools are built into the same folder as the test programs.
    std::error_code ec;
    // /proc/self/exe is Linux's link to the running program, so the tool is found whatever the
    // working directory is.
    const std::string tool = (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "qvpack").string();
    if (::access(tool.c_str(), X_OK) != 0)
        GTEST_SKIP() << "qvpack not built: " << tool;
    ScopedLanguage lang("de");
    m_Tmp.Write("data/a.xml", "plain");
    m_Tmp.Write("data/!langs/de/a.xml", "german");
    // The length is given explicitly because the data starts with a zero byte, at which a plain C
    // string would end.
    m_Tmp.Write("data/sub/b.bin", std::string("\0\1\2", 3));
    // The quotes keep a tool path with spaces in one piece for the shell. The folder and output
    // names are relative to the fixture's working directory.
    const std::string cmd = "'" + tool + "' data out.pack >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    CGamePack& pack = CGamePack::Reopen("out.pack");
    ASSERT_TRUE(pack.IsLoaded());
    EXPECT_EQ(Open("a.xml"), "german");
    EXPECT_EQ(Open("sub/b.bin"), std::string("\0\1\2", 3));
    EXPECT_NE(std::system(("'" + tool + "' missing-folder out2.pack 2>/dev/null").c_str()), 0);
}
