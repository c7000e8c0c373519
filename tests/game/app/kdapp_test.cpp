// The whole program in-process on the SDL platform object (offscreen video,
// dummy audio) against the built data set: the start-up order, the timer tree,
// the start-up pictures, the main script, and the saves at exit (with the
// player's files the run must keep, and under a file size limit); and
// start-ups that fail on a missing property file or declaration file.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game/app/KDApp.h"
#include "linux/StandaloneApplication.h"
#include "game/services/SaveFile.h"
#include "qv/core/PlatformServices.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/lua/Lua.h"
#include "qv/misc/GamePack.h"
#include "qv/sound/AudioManager.h"
#include "support/GlContext.h"
#include "support/PackedData.h"
#include "support/StandardErrorPipe.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

struct Line
{
    std::string Channel;
    int Level;
    std::string Text;
};

class KDAppRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qvtest::PinGlLibraries();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_Cwd = cwd;
        setenv("XDG_DATA_HOME", m_Home.Path().c_str(), 1);
        UseData(std::string(qvtest::BinaryDir()) + "/bin/data");
        ASSERT_TRUE(fs::exists(m_Data + "/game.pack")) << "the data set is built with the game_data target";

        qv::diag::CLog::Instance().SetObserver([this](const char* channel, int level, const std::string& text) {
            m_Lines.push_back({channel ? channel : "", level, text});
            if (m_OnLine)
                m_OnLine(m_Lines.back());
        });
        qv::core::SetAlertCaptureHook([this](const std::string& caption, const std::string& message) {
            m_Alerts.push_back(caption + "|" + message);
        });
        kd::CSaveFile::SetBeforeRenameHook([this](const std::string& path) {
            m_Saves.push_back(fs::path(path).filename().string());
            return true;
        });
        // Ten times faster than real time, continuous from now: the five
        // pictures of four seconds take two seconds.
        const double origin = NowMs();
        qv::core::CTimeManager::SetClock([origin]() { return origin + (NowMs() - origin) * 10.0; });
    }

    void TearDown() override
    {
        qv::core::CTimeManager::SetClock(nullptr);
        kd::CSaveFile::SetBeforeRenameHook(nullptr);
        qv::core::SetAlertCaptureHook(nullptr);
        qv::diag::CLog::Instance().SetObserver(nullptr);
        unsetenv("QV_DATA_DIR");
        EXPECT_EQ(chdir(m_Cwd.c_str()), 0);
        // The music streams from the data set: it stops before the set is closed.
        qv::core::CAudioManager::DestroyInstance();
        qv::misc::CGamePack::Reopen(nullptr);
    }

    static double NowMs()
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    void UseData(const std::string& folder)
    {
        m_Data = folder;
        setenv("QV_DATA_DIR", folder.c_str(), 1);
        qv::misc::CGamePack::Reopen((folder + "/game.pack").c_str());
    }

    std::string UserFolder() const { return m_Home.Path() + "/QuadVector/Brick Breaker/en"; }

    /// Runs on the built data set less the file `missing`, packed anew in `data`.
    void UseDataWithout(const std::string& missing, const qvtest::TempFolder& data)
    {
        ASSERT_TRUE(qvtest::PackDataWithout(missing, data.Path()));
        m_Saves.clear(); // the pack is saved like any file; only the game's own saves count
        UseData(data.Path() + "/data");
    }

    /// The texts of the lines of a channel that start with `prefix`, in order.
    std::vector<std::string> Texts(const std::string& channel, const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const Line& l : m_Lines)
            if (l.Channel == channel && l.Text.compare(0, prefix.size(), prefix) == 0)
                out.push_back(l.Text.substr(prefix.size()));
        return out;
    }

    /// Position of the first line with exactly this text; -1 when none.
    int Find(const std::string& text) const
    {
        for (size_t i = 0; i < m_Lines.size(); ++i)
            if (m_Lines[i].Text == text)
                return static_cast<int>(i);
        return -1;
    }

    qvtest::TempFolder m_Home;
    std::string m_Cwd;
    std::string m_Data;
    std::vector<Line> m_Lines;
    std::function<void(const Line&)> m_OnLine;
    std::vector<std::string> m_Alerts;
    std::vector<std::string> m_Saves;
};

const std::vector<std::string> kPropertyFiles = {
    "properties/constants.xml", "properties/effects.xml",          "properties/guitemplates.xml",
    "properties/gui.xml",       "properties/particle.xml",         "properties/bonuses.xml",
    "properties/special_objects.xml", "properties/brick_possible_effects.xml", "properties/templates.xml",
    "properties/backgrounds.xml", "properties/settings.xml"};

TEST_F(KDAppRun, StartsShowsThePicturesRunsTheMainScriptAndSavesAtExit)
{
    std::map<std::string, std::string> parents;
    bool mainStateOffers = false;
    m_OnLine = [&](const Line& line) {
        if (line.Text == "game start-up complete")
        {
            // The timer tree as the time manager holds it.
            qv::core::CTimeManager& tm = qv::core::CTimeManager::Instance();
            for (const char* name : {"main", "game", "physics", "background_timer", "gameplay_timer", "feedback_timer",
                                     "brick_feedback_timer", "bonus_main_timer", "lvl_obj_anim_timer",
                                     "animation_timer", "script_timer", "occurrence_timer", "visual_effects_timer"})
            {
                qv::core::CGroupTimer* g = tm.GetTimer(name);
                parents[name] = !g ? "(missing)"
                                   : g->GetParent() == tm.GetRoot() ? "(root)"
                                                                    : g->GetParent()->GetId().c_str();
            }
            kd::CKDApp* app = kd::CKDApp::GetKDApp();
            ASSERT_NE(app, nullptr);
            // The main state carries the engine's whole Lua API as BindQV gives
            // it (the std library, the log functions) besides Lua's own
            // libraries and lfs.
            qv::lua::CLua* lua = qv::lua::CLua::GetLua("main");
            ASSERT_NE(lua, nullptr);
            mainStateOffers = lua->Run(std::string(
                "assert(type(std) == 'table' and std.string and std.wstring, 'std library')\n"
                "local s = std.string('ab')\n"
                "s.append('c')\n"
                "assert(s.c_str() == 'abc' and s.size() == 3)\n"
                "assert(type(qv.diag.LogA) == 'function' and qv.diag.LogError == 3)\n"
                "assert(string.format and table.concat and math.floor and io.open and os.time)\n"
                "assert(type(lfs) == 'table' and lfs.currentdir)\n"));
            EXPECT_EQ(app->GetGameTimers(), tm.GetTimer("main"));
            EXPECT_EQ(app->GetPhysicsTimer(), tm.GetTimer("physics"));
        }
        if (line.Channel == "script" && line.Text == "scripts/main.lua ran")
        {
            SDL_Event quit;
            SDL_zero(quit);
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    };

    qv::core::CStandaloneApplicationLinux platform;
    EXPECT_EQ(kd::RunGame(platform), 0);

    const std::map<std::string, std::string> expectedParents = {
        {"main", "(root)"},
        {"game", "main"},
        {"physics", "game"},
        {"background_timer", "game"},
        {"gameplay_timer", "game"},
        {"feedback_timer", "game"},
        {"brick_feedback_timer", "feedback_timer"},
        {"bonus_main_timer", "gameplay_timer"},
        {"lvl_obj_anim_timer", "gameplay_timer"},
        {"animation_timer", "lvl_obj_anim_timer"},
        {"script_timer", "lvl_obj_anim_timer"},
        {"occurrence_timer", "game"},
        {"visual_effects_timer", "game"}};
    EXPECT_EQ(parents, expectedParents);
    EXPECT_TRUE(mainStateOffers);

    EXPECT_EQ(Texts("kd", "loading property file "), kPropertyFiles);
    // The start-up's steps stand in the log in their order, whatever was
    // done ahead of its turn: the window, the property files with the lines
    // their reading made, the rest of the start-up, the loading, the first
    // picture.
    int previous = -1;
    for (const char* step :
         {"app init...", "frames are drawn where they changed", "app init complete...",
          "loading property file properties/constants.xml", "CSettings::LoadXml loading properties/constants.xml",
          "loading property file properties/settings.xml", "CSettings::LoadXml loading properties/settings.xml",
          "change screen mode...", "game start-up complete", "loading complete", "branding: showing branch/logo1.jpg"})
    {
        const int at = Find(step);
        EXPECT_GT(at, previous) << step;
        previous = at;
    }

    // The pictures in turn, after the loading and before the main script.
    EXPECT_EQ(Texts("kd", "branding: showing "),
              (std::vector<std::string>{"branch/logo1.jpg", "branch/logo2.jpg", "branch/logo3.jpg",
                                        "branch/logo4.jpg", "branch/logo5.jpg"}));
    const int loaded = Find("loading complete"), first = Find("branding: showing branch/logo1.jpg"),
              finished = Find("branding: finished"), ran = Find("scripts/main.lua ran");
    ASSERT_GE(loaded, 0);
    EXPECT_LT(loaded, first);
    EXPECT_LT(first, finished);
    EXPECT_LT(finished, ran);
    EXPECT_EQ(Texts("script", "scripts/main.lua ran").size(), 1u);

    // The player's data, written at exit in this order.
    // (The options are also saved when the start-up applies the screen mode.)
    ASSERT_GE(m_Saves.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(m_Saves.end() - 3, m_Saves.end()),
              (std::vector<std::string>{"saves.xml", "records.xml", "options.xml"}));
    for (const char* file : {"saves.xml", "records.xml", "options.xml"})
        EXPECT_TRUE(fs::exists(UserFolder() + "/saves/" + file)) << file;
    EXPECT_TRUE(fs::is_directory(UserFolder() + "/properties/campaigns"));
    EXPECT_EQ(qvtest::TempFolder::Read(m_Home.Path() + "/QuadVector/Brick Breaker/saves.log"), "# log opened\n");
    EXPECT_TRUE(m_Alerts.empty());

    // The shipped data starts with no value refused, missing or replaced by a
    // default. (The clip list beside the pack and the player's own brick
    // templates ship as empty sets.)
    std::vector<std::string> problems;
    for (const Line& l : m_Lines)
        if (l.Level >= qv::diag::LogWarning)
            problems.push_back(l.Channel + "|" + std::to_string(l.Level) + "|" + l.Text);
    EXPECT_EQ(problems, std::vector<std::string>{});
}

/// Quits the program once its main script has run.
void QuitWhenTheMainScriptRan(const std::string& channel, const std::string& text)
{
    if (channel != "script" || text != "scripts/main.lua ran")
        return;
    SDL_Event quit;
    SDL_zero(quit);
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

// A player's file whose text is not UTF-8 (a record's name, the current
// profile's name) is moved aside whole at the start, and reported on the log
// and on standard error; its store starts afresh and is saved at exit with
// the rest of the player's data, as always.
TEST_F(KDAppRun, PlayerFilesWithTextThatIsNotUtf8AreKeptAsideAndTheirStoresSavedAfresh)
{
    const std::string bad = "\xff\xfe\xc0\x80" "bad";
    const std::string records = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Records>\n<RecordTables>\n"
                                "<RecordTable id=\"Local\">\n<DifficultyLevels>\n"
                                "<difficulty_level id=\"Easy\" last_record_num=\"0\">\n<records_list>\n"
                                "<record name=\"" + bad + "\" score=\"900\" gems=\"3\" camp_name=\"main\"/>\n"
                                "</records_list>\n</difficulty_level>\n</DifficultyLevels>\n</RecordTable>\n"
                                "</RecordTables>\n</Records>\n";
    const std::string profiles = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                                 "<Profiles current_profile_name=\"" + bad + "\" current_profile_guid=\"G\">\n"
                                 "<profile name=\"Ann\" guid=\"G\"/>\n</Profiles>\n";
    const std::string saves = UserFolder() + "/saves/";
    m_Home.Write("QuadVector/Brick Breaker/en/saves/records.xml", records);
    m_Home.Write("QuadVector/Brick Breaker/en/saves/saves.xml", profiles);
    m_OnLine = [](const Line& line) { QuitWhenTheMainScriptRan(line.Channel, line.Text); };

    testing::internal::CaptureStderr();
    {
        qv::core::CStandaloneApplicationLinux platform;
        EXPECT_EQ(kd::RunGame(platform), 0);
    }
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(qvtest::TempFolder::Read(saves + "records.xml.damaged") == records);
    EXPECT_TRUE(qvtest::TempFolder::Read(saves + "saves.xml.damaged") == profiles);
    EXPECT_EQ(qvtest::TempFolder::Read(saves + "records.xml").find("bad"), std::string::npos);
    EXPECT_EQ(qvtest::TempFolder::Read(saves + "saves.xml").find("bad"), std::string::npos);
    for (const std::string& report :
         {saves + "records.xml is damaged (line 8 is not UTF-8 text); it is kept as " + saves +
              "records.xml.damaged, and a new one is started",
          saves + "saves.xml is damaged (line 2 is not UTF-8 text); it is kept as " + saves +
              "saves.xml.damaged, and a new one is started"})
    {
        EXPECT_EQ(std::count_if(m_Lines.begin(), m_Lines.end(),
                                [&](const Line& l) {
                                    return l.Channel == "game" && l.Level == qv::diag::LogError && l.Text == report;
                                }),
                  1)
            << report;
        EXPECT_NE(err.find(report + "\n"), std::string::npos) << report << "\n" << err;
    }
    ASSERT_GE(m_Saves.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(m_Saves.end() - 3, m_Saves.end()),
              (std::vector<std::string>{"saves.xml", "records.xml", "options.xml"}))
        << "the player's data is saved at exit as always";
}

// A write past the process's file size limit (ulimit -f) fails as on a full
// disk instead of ending the program (SIGXFSZ): the profiles' save at exit,
// larger than the limit, is reported on standard error, leaves no temporary
// file and keeps the previous file; the saves after it are made and the run
// ends as it should. The log, larger than the limit too, keeps what it took
// and says on standard error that it stopped. The run is a process of its
// own that starts as any process does: with the signal's default action.
TEST_F(KDAppRun, AWritePastTheFileSizeLimitFailsLikeAFullDiskAndTheRunGoesOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [this]() -> int {
        // This test program may have ignored the signal already (the platform
        // object does): the program itself starts without.
        std::signal(SIGXFSZ, SIG_DFL);
        const std::string folder = m_Home.Path() + "/QuadVector/Brick Breaker";
        const std::string saves = UserFolder() + "/saves/";
        std::string profiles = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Profiles current_profile_name=\"\" "
                               "current_profile_guid=\"\">\n";
        for (int i = 0; i < 80; ++i)
            profiles += "<profile name=\"Player " + std::to_string(i) + "\" guid=\"G" + std::to_string(i) + "\"/>\n";
        profiles += "</Profiles>\n";
        m_Home.Write("QuadVector/Brick Breaker/en/saves/saves.xml", profiles);
        const rlim_t limit = 2048; // the options and the records fit, the profiles and the log do not
        if (profiles.size() <= limit)
            return 10;
        m_OnLine = [](const Line& line) { QuitWhenTheMainScriptRan(line.Channel, line.Text); };

        rlimit old;
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = limit;
        int status;
        std::string err;
        {
            qvtest::StandardErrorPipe pipe;
            if (!pipe.IsSet() || setrlimit(RLIMIT_FSIZE, &small) != 0)
                return 11;
            qv::core::CStandaloneApplicationLinux platform;
            status = kd::RunGame(platform);
            setrlimit(RLIMIT_FSIZE, &old);
            err = pipe.Take();
        }

        std::vector<std::string> problems;
        auto check = [&](bool ok, const std::string& what) {
            if (!ok)
                problems.push_back(what);
        };
        check(status == 0, "the run ends with " + std::to_string(status));
        check(qvtest::TempFolder::Read(saves + "saves.xml") == profiles, "the previous profiles are kept");
        for (const auto& entry : fs::directory_iterator(saves))
            check(entry.path().extension() != ".tmp", "left behind: " + entry.path().string());
        check(fs::exists(saves + "records.xml") && fs::exists(saves + "options.xml"),
              "the records and the options are saved after the failed save");
        const std::string failure = "save of " + saves + "saves.xml failed (write: " + std::strerror(EFBIG) +
                                    "); the previous file is kept";
        const std::string log = folder + "/log.qvlog";
        const std::string logStop = "the log " + log + " stops here: writing it failed (" + std::strerror(EFBIG) +
                                    "); the lines it took before stay in it";
        check(err == logStop + "\n" + failure + "\n", "standard error:\n" + err);
        check(std::any_of(m_Lines.begin(), m_Lines.end(),
                          [&](const Line& l) { return l.Channel == "game" && l.Text == failure; }),
              "the failure is logged");
        const std::string logged = qvtest::TempFolder::Read(log);
        check(logged.size() == limit && logged.find("[log][1]: log created\n") == 14,
              "the log holds what it took up to the limit:\n" + logged);
        for (const std::string& problem : problems)
            std::fprintf(stderr, "%s\n", problem.c_str());
        // The process ends without the fixture's tear-down.
        fs::remove_all(m_Home.Path());
        return problems.empty() ? 0 : 1;
    };
    EXPECT_EXIT(std::_Exit(run()), ::testing::ExitedWithCode(0), "");
}

TEST_F(KDAppRun, AMissingPropertyFileStopsTheStartUpAndKeepsTheSaves)
{
    qvtest::TempFolder data;
    UseDataWithout("properties/bonuses.xml", data);
    if (HasFatalFailure())
        return;

    // Saves of an earlier run.
    const std::string saves = UserFolder() + "/saves/";
    m_Home.Write("QuadVector/Brick Breaker/en/saves/options.xml", "earlier options");
    m_Home.Write("QuadVector/Brick Breaker/en/saves/saves.xml", "earlier profiles");
    m_Home.Write("QuadVector/Brick Breaker/en/saves/records.xml", "earlier records");

    testing::internal::CaptureStdout();
    qv::core::CStandaloneApplicationLinux platform;
    const int status = kd::RunGame(platform);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("error loading properties/bonuses.xml\n"), std::string::npos) << out;
    EXPECT_EQ(Texts("kd", "loading property file "),
              std::vector<std::string>(kPropertyFiles.begin(), kPropertyFiles.begin() + 6));
    EXPECT_EQ(Texts("kd", "error loading "), std::vector<std::string>{"properties/bonuses.xml"});
    // Reported where the property files always were: after the window came up.
    EXPECT_GT(Find("loading property file properties/constants.xml"), Find("app init complete..."));
    EXPECT_GT(Find("CSettings::LoadXml failed on file properties/bonuses.xml"), Find("app init complete..."));
    EXPECT_GT(Find("error loading properties/bonuses.xml"), Find("CSettings::LoadXml failed on file properties/bonuses.xml"));
    EXPECT_EQ(m_Alerts, std::vector<std::string>{"Error|error loading properties/bonuses.xml"});
    EXPECT_EQ(Find("loading complete"), -1);
    EXPECT_TRUE(Texts("kd", "branding: ").empty());

    EXPECT_TRUE(m_Saves.empty());
    EXPECT_EQ(qvtest::TempFolder::Read(saves + "options.xml"), "earlier options");
    EXPECT_EQ(qvtest::TempFolder::Read(saves + "saves.xml"), "earlier profiles");
    EXPECT_EQ(qvtest::TempFolder::Read(saves + "records.xml"), "earlier records");
}

TEST_F(KDAppRun, AStartUpThatFailsPastThePropertyFilesSaysWhyOnStandardError)
{
    qvtest::TempFolder data;
    UseDataWithout("properties/sounds.xml", data);
    if (HasFatalFailure())
        return;

    testing::internal::CaptureStderr();
    int status = 0;
    {
        qv::core::CStandaloneApplicationLinux platform;
        status = kd::RunGame(platform);
    }
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(status, 1);
    EXPECT_EQ(Texts("kd", "start-up failed: "), std::vector<std::string>{"no sound declarations"});
    EXPECT_NE(err.find("start-up failed: no sound declarations\n"), std::string::npos) << err;
    EXPECT_EQ(m_Alerts,
              std::vector<std::string>{"Error|The game could not start. The log in the game's data folder tells why."});
}

} // namespace
