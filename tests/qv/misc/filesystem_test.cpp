/*
 * Pins down the edge cases of the path helpers and of the file layer below them. The path tests
 * work on text alone. The file tests build a temporary folder and go through opening, mapping,
 * listing and folder calls, mostly with wide paths that are stored on disk as UTF-8. Mapping slots
 * and the working directory belong to the whole process, so each test has to give back what it
 * takes.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "qv/misc/FileSystem.h"
#include "qv/misc/StringUtils.h"
#include "support/TempFolder.h"

namespace {

std::wstring W(const std::string& s)
{
    return qv::misc::ConvertUtf8ToWide(s);
}

} // namespace

TEST(FilePathHelpers, GetExtension)
{
    struct Case { const wchar_t* text; const wchar_t* expected; } cases[] = {
        {L"a/b.xml", L".xml"},
        {L"dir.d/name", L".d/name"}, // the search does not stop at a separator
        {L"x", L""},                 // one character: the terminator
        {L".", L""},
        {L"name", L""},
        {L"a.b.c", L".c"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(GetExtensionW(c.text), c.expected) << std::wstring(c.text).size();
    const wchar_t* one = L"x";
    // Compares addresses: the result points into the argument itself, not at some separate empty
    // string.
    EXPECT_EQ(GetExtensionW(one), one + 1);
}

TEST(FilePathHelpers, StripLastComponent)
{
    // Both kinds of slash separate, and the separator goes with the component. A path ending in a
    // separator has no last component to strip, so it stays as it is and the result is false.
    struct Case { const wchar_t* in; const wchar_t* out; bool result; } cases[] = {
        {L"a/b/c.xml", L"a/b", true},
        {L"a/b/", L"a/b/", false},
        {L"a\\b", L"a", true},
        {L"c.xml", L"", true},
        {L"/c", L"", true}, // the first character is never examined
        {L"a", L"a", false},
        {L"", L"", false},
    };
    for (const Case& c : cases)
    {
        // The function cuts the text in place, so each case needs a writable copy.
        wchar_t buf[64];
        std::wcscpy(buf, c.in);
        EXPECT_EQ(StripLastComponentW(buf), c.result) << c.in;
        EXPECT_STREQ(buf, c.out);
    }
}

TEST(FilePathHelpers, LastComponentRelativeAndAppend)
{
    EXPECT_STREQ(GetLastComponentW(L"a/b/c.xml"), L"c.xml");
    EXPECT_STREQ(GetLastComponentW(L"a\\c"), L"c");
    // With nothing after the last separator, the whole path comes back.
    EXPECT_STREQ(GetLastComponentW(L"a/b/"), L"a/b/");
    EXPECT_STREQ(GetLastComponentW(L"plain"), L"plain");

    EXPECT_TRUE(IsRelativePathW(L"a/b"));
    EXPECT_FALSE(IsRelativePathW(L"/a"));
    EXPECT_FALSE(IsRelativePathW(nullptr));

    using qv::misc::AppendPath;
    // A separator is added only where the first part lacks one; an existing slash or backslash is
    // kept and not doubled.
    EXPECT_EQ(AppendPath(L"data", L"x.xml"), L"data/x.xml");
    EXPECT_EQ(AppendPath(L"", L"x"), L"x");
    EXPECT_EQ(AppendPath(L"a", L"b"), L"ab"); // one-character first part: no separator
    EXPECT_EQ(AppendPath(L"/", L"x"), L"/x");
    EXPECT_EQ(AppendPath(L"a/", L"x"), L"a/x");
    EXPECT_EQ(AppendPath(L"ab\\", L"x"), L"ab\\x");

    wchar_t buf[8] = L"ab";
    EXPECT_TRUE(AppendPathW(buf, 8, L"cde")); // "ab/cde" + terminator = 7
    EXPECT_STREQ(buf, L"ab/cde");
    // "ab/cde/f" is 8 characters, and the terminator makes 9.
    EXPECT_FALSE(AppendPathW(buf, 8, L"f")) << "would need 9 characters";
    EXPECT_STREQ(buf, L"ab/cde") << "a refused append leaves the buffer alone";
}

TEST(FileLayer, WidePathsAreUtf8)
{
    qvtest::TempFolder tmp;
    const std::string name = tmp / "gr\xC3\xBC\xC3\x9F\xE2\x82\xAC.txt"; // grüß€.txt
    tmp.Write("gr\xC3\xBC\xC3\x9F\xE2\x82\xAC.txt", "hello");
    const std::wstring wide = W(name);
    EXPECT_TRUE(FileExistsW(wide.c_str()));
    EXPECT_EQ(AccessW(wide.c_str(), F_OK), 0);

    FILE* f = OpenFileW(wide.c_str(), L"rb");
    ASSERT_NE(f, nullptr);
    char buf[8] = {};
    // Eight bytes are asked for, but the file holds only the five of "hello".
    EXPECT_EQ(std::fread(buf, 1, 8, f), 5u);
    std::fclose(f);

    // Backslashes become slashes for the stream and mapping calls.
    std::wstring back = wide;
    std::replace(back.begin(), back.end(), L'/', L'\\');
    f = OpenFileW(back.c_str(), L"rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    RemoveFileW(wide.c_str());
    EXPECT_FALSE(FileExistsW(wide.c_str()));

    // A path over the limit must be refused with null, not cut short and opened under another
    // name.
    const std::wstring tooLong(kMaxPathBytes + 10, L'a');
    EXPECT_EQ(OpenFileW(tooLong.c_str(), L"wb"), nullptr);
}

TEST(FileLayer, MapFiles)
{
    qvtest::TempFolder tmp;
    const std::string full = tmp.Write("full.bin", "abcdef");
    const std::string empty = tmp.Write("empty.bin", "");

    // 99 is neither expected size, so the checks prove that the call wrote the value.
    uint32_t size = 99;
    const void* p = MapFileA(full.c_str(), &size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(std::memcmp(p, "abcdef", 6), 0);
    EXPECT_EQ(GetMappingSize(p), 6u);

    size = 99;
    const void* e = MapFileW(W(empty).c_str(), &size);
    ASSERT_NE(e, nullptr) << "an empty file is a file";
    EXPECT_EQ(size, 0u);
    // An empty file still needs an address of its own, because lookup and unmapping go by the
    // pointer.
    EXPECT_NE(e, p);
    EXPECT_EQ(GetMappingSize(e), 0u);

    EXPECT_EQ(MapFileA((tmp / "missing").c_str()), nullptr);
    EXPECT_EQ(MapFileA(tmp.Path().c_str()), nullptr) << "a folder is not mapped";

    UnmapFile(p);
    UnmapFile(e);
    // The pointer serves only as a key here. After unmapping it is unknown and gives 0, the same
    // answer as for an empty file, so 0 alone does not tell the two apart.
    EXPECT_EQ(GetMappingSize(p), 0u);
    UnmapFile(nullptr); // ignored
    int dummy = 0;
    UnmapFile(&dummy); // ignored
}

// Expects every slot to be free at the start, so a mapping left open elsewhere in the process
// makes the count come out short.
TEST(FileLayer, MappingSlotsRunOut)
{
    qvtest::TempFolder tmp;
    const std::string path = tmp.Write("x.bin", "x");
    std::vector<const void*> maps;
    for (;;)
    {
        const void* p = MapFileA(path.c_str());
        if (!p)
            break;
        maps.push_back(p);
        // Ends the loop if the limit is ever not enforced.
        ASSERT_LE(maps.size(), static_cast<size_t>(kFileMappingSlots));
    }
    EXPECT_EQ(maps.size(), static_cast<size_t>(kFileMappingSlots));
    // Wide and narrow calls draw on the same slots.
    EXPECT_EQ(MapFileW(W(path).c_str()), nullptr);
    UnmapFile(maps[10]);
    const void* again = MapFileA(path.c_str());
    EXPECT_NE(again, nullptr);
    // The new mapping takes the released one's place, so the loop below frees each mapping exactly
    // once.
    maps[10] = again;
    for (const void* p : maps)
        UnmapFile(p);
}

TEST(FileLayer, EnumFilesMatchesTheEnding)
{
    qvtest::TempFolder tmp;
    tmp.Write("clips/a.xml", "1");
    tmp.Write("clips/b.xml.bak", "2");
    tmp.Write("clips/c.png", "3");
    tmp.Write("clips/sub/d.xml", "4");
    // The masks below are relative, so they need the temporary folder as working directory.
    // Declared after tmp, this object is destroyed before it.
    qvtest::ScopedWorkingDirectory cwd(tmp.Path());

    std::list<std::wstring> out;
    // b.xml.bak contains .xml but does not end in it, and sub/d.xml is left out because subfolders
    // are not entered.
    qv::misc::EnumFiles(out, L"clips/*.xml");
    EXPECT_EQ(out, std::list<std::wstring>{L"clips/a.xml"});

    out.clear();
    qv::misc::EnumFiles(out, L"clips/*");
    // Sorted because the order of a folder listing is not fixed.
    out.sort();
    EXPECT_EQ(out, (std::list<std::wstring>{L"clips/a.xml", L"clips/b.xml.bak", L"clips/c.png"}));

    out.clear();
    qv::misc::EnumFiles(out, L"*.xml");
    EXPECT_TRUE(out.empty()) << "a mask without a folder part lists nothing";

    std::vector<std::string> seen;
    // The lambda captures nothing; the vector reaches it through the user pointer. The folder is
    // given with a backslash, yet the paths come back with slashes.
    EnumDiskFolder("clips\\", [](void* user, const char* path) {
        static_cast<std::vector<std::string>*>(user)->push_back(path);
    }, &seen);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"clips/a.xml", "clips/b.xml.bak", "clips/c.png"}));
    seen.clear();
    EnumDiskFolder("", [](void* user, const char*) { static_cast<std::vector<std::string>*>(user)->push_back("x"); },
                   &seen);
    EXPECT_TRUE(seen.empty());
}

TEST(FileLayer, WorkingDirectoryAndFolders)
{
    qvtest::TempFolder tmp;
    // The test changes the process's working directory, which later tests with relative paths
    // depend on.
    qvtest::ScopedWorkingDirectory keep(tmp.Path());

    const std::wstring deep = W(tmp / "one/two/three");
    // Creates the missing parents one and one/two as well.
    EXPECT_TRUE(CreateFolderPathW(deep.c_str()));
    EXPECT_TRUE(CreateFolderPathW(deep.c_str())) << "already there counts as done";
    // Follows chdir: 0 for success, -1 for failure, unlike the calls around it that return true or
    // false.
    EXPECT_EQ(SetWorkingDirectoryW(deep.c_str()), 0);

    wchar_t cwd[1024];
    ASSERT_TRUE(GetWorkingDirectoryW(cwd, 1024));
    EXPECT_EQ(std::wstring(GetLastComponentW(cwd)), L"three");
    wchar_t tiny[4];
    // A buffer too small for the path gives false.
    EXPECT_FALSE(GetWorkingDirectoryW(tiny, 4));

    EXPECT_EQ(SetWorkingDirectoryW(W(tmp / "nowhere").c_str()), -1) << "a failed chdir is reported";

    tmp.Write("file", "x");
    // The parent here is a regular file, so no folder can be made beneath it.
    EXPECT_FALSE(CreateFolderPathW(W(tmp / "file/sub").c_str())) << "a file in the way fails";
}
