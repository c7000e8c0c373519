/*
 * Starts the application against temporary resource and data folders and checks what it derives
 * from game.xml: folder, title, version, debug level and log file. Environment variables point it
 * to those folders, so they must be set before the application is constructed. Construction loads
 * the strings, then the settings, then opens the log, and several tests depend on that order. The
 * string table and the log outlive each application, so tests that touch them clear, close or
 * reset them.
 */
#include <filesystem>
#include <unistd.h>

#include <gtest/gtest.h>

#include "qv/core/Application.h"
#include "qv/diag/Log.h"
#include "qv/misc/StringTable.h"
#include "qv/sound/SoundLog.h"
#include "support/FakePlatform.h"
#include "support/TempFolder.h"

using namespace qvtest;
using qv::core::CApplication;

namespace {

// Drops each wide character to one byte, so it suits ASCII results only; the test with a localised
// name compares wide strings instead.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

struct StartupCase
{
    // Pasted into the settings tag as it stands, so special characters have to be written as XML
    // entities.
    const char* settings;
    // Relative to the data root; an empty string means the root itself.
    const char* folder;
    const char* title;
};

class StartupTest : public ::testing::TestWithParam<StartupCase>
{
};

TEST_P(StartupTest, DerivesFolderAndTitleFromGameXml)
{
    const StartupCase& c = GetParam();
    // Has to be made before the application, which changes the directory.
    RestoreWorkingDirectory cwd; // the application enters the resource folder
    CTempDir resources, home;
    resources.WriteFile("game.xml", std::string("<?xml version=\"1.0\"?>\n<game>\n  <settings ") + c.settings + "/>\n</game>\n");
    CScopedEnv data("QV_DATA_DIR", resources.Path());
    CScopedEnv xdg("XDG_DATA_HOME", home.Path() + "/share");
    {
        // The inner scope ends the application before the log is read, as its last line is written
        // on destruction.
        CApplication app;
        EXPECT_EQ(Narrow(app.GetAppDataFolder()), home.Path() + "/share/" + c.folder);
        EXPECT_EQ(Narrow(app.GetWindowTitle()), c.title);
        EXPECT_TRUE(std::filesystem::is_directory(Narrow(app.GetAppDataFolder())));
        // The working directory is the resource folder.
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(resources.Path()));
    }
    std::string log = ReadFile(home.Path() + "/share/" + c.folder + "/log.qvlog");
    EXPECT_NE(log.find("][log][1]: log created\n"), std::string::npos) << log;
    EXPECT_NE(log.find("][app][1]: app created\n"), std::string::npos) << log;
    EXPECT_NE(log.find("][app][1]: app destroyed\n"), std::string::npos) << log;
    // A search with rfind from position 0 can match at the very start only, so this checks how the
    // file begins.
    EXPECT_EQ(log.rfind("[00:00:00:", 0), 0u) << log;
}

// The title joins the product with the version split by hundreds: 105 gives 1 and 5, so 1.5, while
// 120 gives 1.20 and no version gives 0.0. full_version replaces the number and window_title the
// whole title. The bundle identifier replaces company and product as the folder only if
// mac_app_store is exactly true.
INSTANTIATE_TEST_SUITE_P(
    Configurations, StartupTest,
    ::testing::Values(
        StartupCase{"company=\"Acme\" product=\"Demo\" version=\"105\"", "Acme/Demo", "Demo 1.5"},
        StartupCase{"company=\"Acme\" product=\"Demo\" version=\"120\"", "Acme/Demo", "Demo 1.20"},
        StartupCase{"company=\"Acme\" product=\"Demo\" version=\"105\" full_version=\"2.0 beta\"", "Acme/Demo", "Demo 2.0 beta"},
        StartupCase{"company=\"Acme\" product=\"Demo\" window_title=\"My &amp; Game\"", "Acme/Demo", "My & Game"},
        // Other case: not the app-store form.
        StartupCase{"company=\"Acme\" product=\"Demo\" mac_app_store=\"TRUE\" CFBundleIdentifier=\"com.acme.demo\"", "Acme/Demo", "Demo 0.0"},
        StartupCase{"company=\"Acme\" product=\"Demo\" mac_app_store=\"true\" CFBundleIdentifier=\"com.acme.demo\"", "com.acme.demo", "Demo 0.0"},
        // A name from data never leaves the data root.
        StartupCase{"company=\"..\" product=\"Demo\"", "", "Demo 0.0"}));

TEST(Startup, MissingGameXmlLeavesEveryKeyAbsent)
{
    RestoreWorkingDirectory cwd; // the application enters the resource folder
    CTempDir resources, home;
    CScopedEnv data("QV_DATA_DIR", resources.Path());
    CScopedEnv xdg("XDG_DATA_HOME", home.Path());
    CApplication app;
    // Without company and product the folder is the data root, with its closing slash.
    EXPECT_EQ(Narrow(app.GetAppDataFolder()), home.Path() + "/");
    // The product is empty, but the space before the version stays.
    EXPECT_EQ(Narrow(app.GetWindowTitle()), " 0.0");
    EXPECT_EQ(app.GetDebugLevel(), 0u);
    EXPECT_EQ(app.GetState(), CApplication::StateCreated);
    EXPECT_EQ(CApplication::GetCurrent(), &app);
}

TEST(Startup, NumbersAreWholeDecimalsAndEmptyIsZero)
{
    struct Case { const char* debug; unsigned long expected; bool said; };
    // An empty value is 0 without a message and 07 is read as decimal. A number that is too large
    // counts as 0 as well and is not cut down to some limit.
    const Case cases[] = {{"3", 3, false}, {"", 0, false}, {"07", 7, false}, {"x1", 0, true}, {"99999999999", 0, true}};
    for (const Case& c : cases)
    {
        // What is not a whole number counts as 0, and the log says so.
        int said = 0;
        // Set before the application exists, because the messages come while it is constructed.
        // The function refers to said, so it must be taken off again before said goes out of
        // scope.
        qv::diag::CLog::Instance().SetObserver([&](const char*, int level, const std::string& text) {
            if (level == 3 && text.find("of \"settings\" is not a whole number; 0 is used") != std::string::npos)
                ++said;
        });
        RestoreWorkingDirectory cwd; // the application enters the resource folder
        CTempDir resources, home;
        resources.WriteFile("game.xml", std::string("<?xml version=\"1.0\"?>\n<game><settings debug=\"") + c.debug + "\" version=\"" + c.debug + "\"/></game>");
        CScopedEnv data("QV_DATA_DIR", resources.Path());
        CScopedEnv xdg("XDG_DATA_HOME", home.Path());
        {
            CApplication app;
            EXPECT_EQ(app.GetDebugLevel(), c.expected) << c.debug;
            EXPECT_EQ(app.GetVersion(), static_cast<int>(c.expected)) << c.debug;
            // The same text is given for debug and for version, so a bad one is reported twice.
            EXPECT_EQ(said, c.said ? 2 : 0) << c.debug;
            // The sound code sits below the application and is handed the level.
            EXPECT_EQ(qv::sound::GetDebugLevel(), static_cast<int>(c.expected)) << c.debug;
            // A later change has to reach the sound code too, not just the level read at the
            // start.
            app.SetDebugLevel(2);
            EXPECT_EQ(qv::sound::GetDebugLevel(), 2);
        }
        qv::diag::CLog::Instance().SetObserver(nullptr);
        EXPECT_EQ(qv::sound::GetDebugLevel(), 0) << "no application, no debug output";
    }
}

TEST(Startup, TwoRunsSeedTheRandomGeneratorDifferently)
{
    RestoreWorkingDirectory cwd; // the application enters the resource folder
    CTempDir resources, home;
    CScopedEnv data("QV_DATA_DIR", resources.Path());
    CScopedEnv xdg("XDG_DATA_HOME", home.Path());
    unsigned first, second;
    int r1, r2;
    {
        // Each application has a scope of its own, so the second is constructed after the first is
        // gone and seeds the generator anew.
        CApplication app;
        first = app.GetRandomSeed();
        // The first number drawn after construction shows that the seed was really handed to the
        // generator.
        r1 = std::rand();
    }
    {
        CApplication app;
        second = app.GetRandomSeed();
        r2 = std::rand();
    }
    EXPECT_NE(first, second);
    EXPECT_NE(r1, r2);
}

TEST(Startup, ConstructionOrderAsTheRestRelyOnIt)
{
    RestoreWorkingDirectory cwd; // the application enters the resource folder
    CTempDir resources, home;
    CScopedEnv data("QV_DATA_DIR", resources.Path());
    CScopedEnv xdg("XDG_DATA_HOME", home.Path());
    auto log = std::make_shared<CallLog>();
    auto hooks = std::make_unique<CRecordingHooks>(log);
    // Stand in for game.xml; the log path expected below is built from these two names.
    hooks->Settings = {{"company", "Acme"}, {"product", "Demo"}};
    // The application takes over the hooks, so this plain pointer is the only way left to them and
    // is good only while they exist.
    CRecordingHooks* h = hooks.get();
    CApplication app(std::move(hooks));
    // The settings come before the log because they decide its folder. The strings come before the
    // settings, whose company and product may refer to string ids.
    const std::vector<std::string> expected = {"strings.Load", "settings.Load game.xml", "log.Open " + home.Path() + "/Acme/Demo/log.qvlog"};
    EXPECT_EQ(*log, expected);
    ASSERT_FALSE(h->LogLines.empty());
    EXPECT_EQ(h->LogLines.back(), "app/1: app created");
}

} // namespace

namespace {

TEST(Startup, StringTableProblemsReachTheLogFile)
{
    // The string table loads before the log file exists: its report is held
    // and written into the file once it opens.
    const struct
    {
        const char* strings; // null: no file
        const char* line;
    } cases[] = {
        {nullptr, "][StringTable][3]: Failed to load StringTable data\n"},
        {"<?xml version=\"1.0\"?><r><s id=\"1\">cut", "][StringTable][3]: properties/strings.xml is not a readable"},
    };
    for (const auto& c : cases)
    {
        RestoreWorkingDirectory cwd;
        CTempDir resources, home;
        if (c.strings)
            resources.WriteFile("properties/strings.xml", c.strings);
        resources.WriteFile("game.xml", "<?xml version=\"1.0\"?>\n<game><settings company=\"Acme\" product=\"Demo\"/></game>");
        CScopedEnv data("QV_DATA_DIR", resources.Path());
        CScopedEnv xdg("XDG_DATA_HOME", home.Path());
        // The table is shared by the whole process and could still hold strings of an earlier
        // test.
        qv::misc::CStringTable::Instance().Clear();
        // A log an earlier application left open would take the line before
        // this application opens its own.
        qv::diag::CLog::Instance().Close();
        {
            CApplication app;
        }
        qv::diag::CLog::Instance().Close();
        const std::string log = ReadFile(home.Path() + "/Acme/Demo/log.qvlog");
        const size_t created = log.find("][log][1]: log created\n");
        const size_t line = log.find(c.line);
        ASSERT_NE(line, std::string::npos) << log;
        // The held report follows the line that opens the file, although the problem occurred
        // earlier.
        EXPECT_LT(created, line) << log;
        EXPECT_EQ(log.find(c.line, line + 1), std::string::npos) << "written once\n" << log;
    }
}

TEST(Startup, LocalisedCompanyAndProductNameTheFolder)
{
    RestoreWorkingDirectory cwd; // the application enters the resource folder
    CTempDir resources, home;
    resources.WriteFile("properties/strings.xml",
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><s id=\"5\">Acme Games</s>"
                        "<s id=\"6\">Z\xc3\xbcgel</s></r>");
    // $5 and $6 stand for the strings with those ids, and 201 gives version 2.1.
    resources.WriteFile("game.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<game><settings company=\"$5\" product=\"$6\" version=\"201\"/></game>");
    CScopedEnv data("QV_DATA_DIR", resources.Path());
    CScopedEnv xdg("XDG_DATA_HOME", home.Path());
    {
        CApplication app;
        EXPECT_EQ(app.GetCompany(), L"Acme Games");
        EXPECT_EQ(app.GetProductName(), L"Z\u00fcgel");
        EXPECT_EQ(app.GetWindowTitle(), L"Z\u00fcgel 2.1");
        // On disk the folder name is UTF-8, so the one wide letter becomes two bytes.
        EXPECT_TRUE(std::filesystem::is_directory(home.Path() + "/Acme Games/Z\xc3\xbcgel"));
        EXPECT_TRUE(std::filesystem::exists(home.Path() + "/Acme Games/Z\xc3\xbcgel/log.qvlog"));
    }
    // Keeps these strings out of the tests that run later in the same process.
    qv::misc::CStringTable::Instance().Clear();
}

} // namespace
