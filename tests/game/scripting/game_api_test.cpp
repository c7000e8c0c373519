// The game API of the "main" state: its declarations against the golden list
// of kd paths, the script log, the lock and sign-in flags of the leaderboard
// service, window conversion, modal windows, player-name helpers and holders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "GameApiAppFixture.h"
#include "GameApiFixture.h"
#include "game/services/GameCenter.h"
#include "game/services/GameHelpers.h"
#include "game/screens/GameWindow.h"
#include "game/scripting/GameApi.h"
#include "qv/diag/Log.h"
#include "qv/gui/EditWidget.h"
#include "qv/gui/Window.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/StandardErrorPipe.h"
#include "support/TestPaths.h"

namespace {

// ---------------------------------------------------------------- golden list

typedef std::pair<std::string, std::string> KindPath; // ("class", "kd.CBrick")

std::vector<KindPath> ReadGoldenList()
{
    std::ifstream in(std::string(qvtest::SourceDir()) + "/tests/game/scripting/game_api_paths.txt");
    std::vector<KindPath> list;
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        KindPath entry;
        fields >> entry.first >> entry.second;
        list.push_back(entry);
    }
    return list;
}

std::vector<std::string> OfKind(const std::vector<KindPath>& list, const std::string& kind)
{
    std::vector<std::string> paths;
    for (const KindPath& e : list)
        if (e.first == kind)
            paths.push_back(e.second);
    return paths;
}

class GameApiPaths : public gametest::GameApiTest
{
protected:
    /// The declaration as RegisterGameLuaApi builds it, per kind in its order;
    /// then published into a state of its own, like the application's.
    void SetUp() override
    {
        qv::lua::CLua probe("golden_probe", false);
        qv::lua::BindQV(probe);
        ASSERT_TRUE(qvbind::BeginDeclarations(&probe));
        qvbind::i::Namespace* kd = kd::gameapi::DeclareGameLuaApi();
        for (qvbind::i::GenericClass* c : kd->m_Classes)
            if (c->GetName().str() != c->GetTypeInfo()) // unnamed classes have no path
                Declared.push_back({"class", c->GetLuaPath().str()});
        for (qvbind::i::GenericFunction* f : kd->m_Functions)
            Declared.push_back({"function", f->GetLuaPath().str()});
        for (qvbind::i::GenericConstant* c : kd->m_Constants)
            Declared.push_back({"constant", c->GetLuaPath().str()});
        probe.Insert(kd);
        qvbind::EndDeclarations();
        EXPECT_EQ(TakeReports(), std::vector<std::string>()) << "publishing the declaration";
        Golden = ReadGoldenList();
        ASSERT_FALSE(Golden.empty()) << "the golden list game_api_paths.txt is missing";
    }

    std::vector<KindPath> Declared;
    std::vector<KindPath> Golden;
};

// What is declared stands in the golden order, and every entry of this
// file's own sections is there.
TEST_F(GameApiPaths, TheDeclaredPathsFollowTheGoldenOrder)
{
    for (const char* kind : {"class", "function", "constant"})
    {
        const std::vector<std::string> golden = OfKind(Golden, kind);
        size_t at = 0;
        for (const std::string& path : OfKind(Declared, kind))
        {
            auto found = std::find(golden.begin() + static_cast<std::ptrdiff_t>(at), golden.end(), path);
            ASSERT_NE(found, golden.end()) << kind << " " << path << " is not in the golden list at or after entry "
                                           << at << " of its kind";
            at = static_cast<size_t>(found - golden.begin()) + 1;
        }
    }
    const std::vector<KindPath> own = {
        {"constant", "kd.g_MainLua"},
        {"function", "kd.ConvertToGameWindow"},
        {"function", "kd.LogClean"},
        {"function", "kd.Log"},
        {"function", "kd.ShowLeaderboardWindow"},
        {"function", "kd.ShowGameCenterWindow"},
        {"function", "kd.IsGameCenterAuthenticated"},
        {"function", "kd.GameCenterAuthenticate"},
        {"function", "kd.IsAppLocked"},
        {"function", "kd.replace_bad_profile_symbols"},
        {"function", "kd.SetExcludedSymbols"},
        {"function", "kd.StringToTime"},
        {"function", "kd.StringToIntVector"},
        {"function", "kd.StringToFloatVector"},
        {"function", "kd.StringToFloat"},
        {"function", "kd.StringToInt"},
        {"function", "kd.GetCurrTime"},
        {"function", "kd.ModalWindow"},
        {"function", "kd.GetElapsedTime"},
        {"function", "kd.Error"},
        {"class", "kd.Time"},
    };
    for (const KindPath& entry : own)
        EXPECT_NE(std::find(Declared.begin(), Declared.end(), entry), Declared.end()) << entry.first << " "
                                                                                     << entry.second;
    EXPECT_EQ(std::count(Declared.begin(), Declared.end(), KindPath("function", "kd.FormatString")), 3);
}

// The declaration is the golden list exactly, kind by kind.
TEST_F(GameApiPaths, TheWholeGoldenListIsDeclared)
{
    for (const char* kind : {"class", "function", "constant"})
        EXPECT_EQ(OfKind(Declared, kind), OfKind(Golden, kind)) << kind;
}

// Every declared path is reachable from the global table of the main state,
// nested ones through the table of their class.
TEST_F(GameApiPaths, EveryDeclaredPathIsPublished)
{
    for (const KindPath& entry : Declared)
        EXPECT_TRUE(Lua().IsGlobalDefined(entry.second)) << entry.second;
    EXPECT_TRUE(Run(R"lua(
        test.eq(type(kd.g_MainLua), "userdata", "g_MainLua")
        test.eq(tostring(kd.g_MainLua.GetId()), "main")
        test.eq(type(kd.Time), "table")
    )lua"));
}

// ---------------------------------------------------------------- helpers without the application

TEST_F(GameApiPaths, PlayerNameHelpers)
{
    EXPECT_TRUE(Run(R"lua(
        test.cases({ { "$Player$1", "SPlayerS1" }, { "Player", "Player" }, { "", "" }, { "$$", "SS" } },
          function(c) test.eq(tostring(kd.replace_bad_profile_symbols(c[1])), c[2]) end)
        kd.SetExcludedSymbols(nil)
    )lua"));
    const std::wstring& forbidden = qv::gui::CEditWidget::GetForbiddenChars();
    EXPECT_EQ(forbidden.size(), 38u);
    EXPECT_EQ(forbidden, kd::GetExcludedSymbols());
    EXPECT_EQ(forbidden.substr(0, 5), std::wstring(L"\u00a7\u2213\u00b1`\u2116"));
    EXPECT_EQ(std::count(forbidden.begin(), forbidden.end(), L'-'), 2);
}

// A window that is not the game window is never handed on as one.
TEST_F(GameApiPaths, ConvertToGameWindowChecksTheClass)
{
    EXPECT_TRUE(Run(R"lua(
        test.eq(kd.ConvertToGameWindow(nil), nil, "nil")
        local plain = qv.gui.CWindow()
        test.eq(kd.ConvertToGameWindow(plain), nil, "a plain window")
    )lua"));
    boost::intrusive_ptr<kd::CGameWindow> game(new kd::CGameWindow());
    EXPECT_EQ(kd::ConvertToGameWindow(game.get()), game.get());
    boost::intrusive_ptr<qv::gui::CWindow> plain(new qv::gui::CWindow());
    EXPECT_EQ(kd::ConvertToGameWindow(plain.get()), nullptr);
    EXPECT_EQ(kd::ConvertToGameWindow(nullptr), nullptr);
}

// No window to show over (no application, nil parent) and no such window:
// refused with -1, nothing shown.
TEST_F(GameApiPaths, ModalWindowWithoutAParentIsRefused)
{
    qvtest::CLogCapture captured;
    EXPECT_TRUE(Run("test.eq(kd.ModalWindow('no_such_window', nil), -1)"));
    EXPECT_EQ(captured.Count("ModalWindow"), 1);
}

// A holder from nil is empty; swap exchanges; a widget made by a script and
// given to its holder outlives the collection of the script's first object.
// Runs on the first widget holder class the API declares.
TEST_F(GameApiPaths, HoldersAdoptAndSwap)
{
    EXPECT_TRUE(Run(R"lua(
        -- The engine's window holder is built the same way, until the game's are declared.
        local Class, Ptr = qv.gui.CWindow, qv.gui.CWindowPtrT
        for _, k in ipairs({ "CTextSlideWidget", "CLoadWindow", "COnKeyDownWindow", "CBackgroundWidget" }) do
          if kd[k] and kd[k .. "PtrT"] then Class, Ptr = kd[k], kd[k .. "PtrT"] break end
        end
        local empty = Ptr(nil)
        test.eq(empty.get(), nil, "empty")
        local full = Ptr(Class())
        collectgarbage("collect") -- the script's first object for the widget is gone
        empty.swap(full)
        test.eq(full.get(), nil, "swapped out")
        test.eq(type(empty.get()), "userdata", "swapped in")
        local flags = empty.get().GetFlags() -- a deleted widget would not answer (ASan)
        collectgarbage("collect")
        test.eq(empty.get().GetFlags(), flags)
    )lua"));
}

// ---------------------------------------------------------------- with the application

class GameApiApp : public gametest::GameApiAppTest
{
};

TEST_F(GameApiApp, TheScriptLogStartsEmptyAndGrowsOneLinePerEntry)
{
    ASSERT_NO_FATAL_FAILURE(StartApp());
    EXPECT_EQ(ReadDataFile("saves.log"), "# log opened\n");
    ASSERT_TRUE(Run("kd.Log('abc') kd.Log('') kd.Log('cut\\0here') kd.Log('\\195\\169t\\195\\169')"));
    EXPECT_EQ(ReadDataFile("saves.log"), "# log opened\n# abc\n# \n# cut\n# \xc3\xa9t\xc3\xa9\n");
    ASSERT_TRUE(Run("kd.LogClean()"));
    EXPECT_EQ(ReadDataFile("saves.log"), "# log opened\n");
}

// The folder's name is kept as UTF-8, so the log is written where it lives.
TEST_F(GameApiApp, TheScriptLogLivesInAFolderWithANonAsciiName)
{
    ASSERT_NO_FATAL_FAILURE(StartApp("donn\xc3\xa9" "es \xe2\x9c\x93"));
    EXPECT_NE(DataFolder().find("donn\xc3\xa9" "es \xe2\x9c\x93"), std::string::npos);
    ASSERT_TRUE(Run("kd.Log('x')"));
    EXPECT_EQ(ReadDataFile("saves.log"), "# log opened\n# x\n");
}

// A log that cannot be opened is skipped; the failure is reported once.
TEST_F(GameApiApp, AnUnwritableScriptLogIsReportedOnceAndSkipped)
{
    ASSERT_NO_FATAL_FAILURE(StartApp());
    const std::string log = DataFolder() + "/saves.log";
    std::filesystem::remove(log);
    std::filesystem::create_directory(log); // a folder where the file should be
    qvtest::CLogCapture captured;
    EXPECT_TRUE(Run("kd.Log('a') kd.Log('b') kd.LogClean()"));
    EXPECT_EQ(captured.Count("cannot open the script log"), 1);
    EXPECT_EQ(captured.Count("saves.log"), 1);
}

// A log the disk cannot take any more (the file size limit stands in for a
// full disk) keeps what it took; the failure is reported once, on the log and
// on standard error, and the script goes on. Once an entry is written again,
// the next failure is reported again.
TEST_F(GameApiApp, AScriptLogThatCannotGrowKeepsWhatItTookAndIsReportedOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartApp());
    ASSERT_TRUE(Run("kd.Log('kept')"));
    const std::string before = ReadDataFile("saves.log");
    ASSERT_EQ(before, "# log opened\n# kept\n");
    const std::string report = "cannot write the script log " +
                               (std::filesystem::path(DataFolder()) / "saves.log").string() + " (" +
                               std::strerror(EFBIG) + "); what the script logged is lost";
    qvtest::CLogCapture captured;
    qvtest::StandardErrorPipe err;
    ASSERT_TRUE(err.IsSet());
    {
        qvtest::FileSizeLimit full(before.size());
        ASSERT_TRUE(full.IsSet());
        EXPECT_TRUE(Run("kd.Log('a') kd.Log('b') kd.Log('c')"));
        EXPECT_EQ(ReadDataFile("saves.log"), before);
        EXPECT_EQ(captured.Count(report), 1);
        // (The engine's log, in the same folder, may say first that it stopped too.)
        const std::string text = err.Take();
        const size_t at = text.find(report + "\n");
        EXPECT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.find(report, at + 1), std::string::npos) << text;
        EXPECT_TRUE(Run("kd.LogClean() kd.Log('this entry does not fit')")) << "a log cleaned fits, the entry not";
        EXPECT_EQ(ReadDataFile("saves.log").rfind("# log opened\n", 0), 0u);
    }
    EXPECT_EQ(captured.Count(report), 2);
}

// Opening a view locks the application until the view reports its dismissal,
// which the service always does; the first dismissal clears the lock.
TEST_F(GameApiApp, TheAppIsLockedWhileAViewIsOpen)
{
    ASSERT_NO_FATAL_FAILURE(StartApp());
    ASSERT_TRUE(Run("eq(kd.IsAppLocked(), false, 'start') kd.ShowLeaderboardWindow() eq(kd.IsAppLocked(), true, 'open')"));
    kd::ProcessGameCenterCallbacks();
    ASSERT_TRUE(Run("eq(kd.IsAppLocked(), false, 'dismissed')"));
    ASSERT_TRUE(Run("kd.ShowGameCenterWindow() kd.ShowLeaderboardWindow() eq(kd.IsAppLocked(), true, 'two open')"));
    kd::ProcessGameCenterCallbacks();
    EXPECT_FALSE(App().IsAppLocked());
}

// The sign-in answers false at once; the result arrives afterwards and
// overwrites the flag (here: nobody can sign in).
TEST_F(GameApiApp, GameCenterAuthenticateAnswersLater)
{
    ASSERT_NO_FATAL_FAILURE(StartApp());
    ASSERT_TRUE(Run("eq(kd.IsGameCenterAuthenticated(), false, 'start')"));
    kd::OnGameCenterAuthenticated(true);
    ASSERT_TRUE(Run("eq(kd.IsGameCenterAuthenticated(), true, 'reported') "
                    "eq(kd.GameCenterAuthenticate(), false, 'answer') "
                    "eq(kd.IsGameCenterAuthenticated(), true, 'not yet')"));
    kd::ProcessGameCenterCallbacks();
    ASSERT_TRUE(Run("eq(kd.IsGameCenterAuthenticated(), false, 'after the answer')"));
    EXPECT_FALSE(kd::IsGameCenterAvailable());
}

TEST_F(GameApiApp, TheMainStateIsPublishedAsGMainLua)
{
    ASSERT_NO_FATAL_FAILURE(StartApp());
    ASSERT_TRUE(Run("eq(tostring(kd.g_MainLua.GetId()), 'main')"));
}

} // namespace
