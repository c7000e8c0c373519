// The player's files on a failing disk: whichever step of a save fails (the
// temporary file's creation, a write, the flush, the sync, the close or the
// rename), options, profiles and records keep the file they had, no temporary
// file is left behind (on disk or open), the failure is logged, and the next
// save that the disk lets through writes what the store holds.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "GameTestEnv.h"
#include "game/services/GameOptions.h"
#include "game/services/Profiles.h"
#include "game/services/RecordTable.h"
#include "game/services/SaveFile.h"
#include "support/LogCapture.h"

namespace {

using gametest::Golden;
using gametest::ReadFile;
using kd::SaveStep;

/// One store: its file, the file it starts from, and how it is loaded from a
/// folder and changed. `Open` returns the store's Save.
struct Store
{
    const char* Name;
    const char* File;
    const char* Golden;
    std::function<std::function<bool()>(const std::wstring& folder)> Open;
    const char* Change; ///< text the change adds to the saved file
};

const Store kStores[] = {
    {"options", "saves/options.xml", "options.xml",
     [](const std::wstring& folder) -> std::function<bool()> {
         auto o = std::make_shared<kd::CGameOptions>();
         o->SetFolder(folder);
         o->Load();
         o->GetSendingOptions().AddSendedCampaign(77);
         return [o] { return o->Save(); };
     },
     "crc=\"77\""},
    {"profiles", "saves/saves.xml", "saves.xml",
     [](const std::wstring& folder) -> std::function<bool()> {
         auto m = std::make_shared<kd::CProfileManager>();
         m->SetFolder(folder);
         m->Load();
         m->CreateProfile(L"Newcomer", false);
         return [m] { return m->Save(); };
     },
     "Newcomer"},
    {"records", "saves/records.xml", "records.xml",
     [](const std::wstring& folder) -> std::function<bool()> {
         auto t = std::make_shared<kd::CRecordTable>();
         t->SetFolder(folder);
         t->Load();
         EXPECT_GE(t->AddRecord(kd::CProfile(L"Newcomer"), "Easy", 5000, 3, "main"), 0);
         return [t] { return t->Save(); };
     },
     "Newcomer"},
};

/// Open descriptors of the process that name the file (removed or not).
int OpenDescriptorsOf(const std::string& path)
{
    const std::string file = std::filesystem::weakly_canonical(path).string();
    int n = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
        n += !ec && target.compare(0, file.size(), file) == 0;
    }
    return n;
}

struct Step
{
    SaveStep Which;
    const char* Logged; ///< the step as the log names it
    int Error;
};

const Step kSteps[] = {
    {SaveStep::Open, "cannot create", EACCES}, {SaveStep::Write, "write", ENOSPC},
    {SaveStep::Flush, "flush", ENOSPC},        {SaveStep::Sync, "fsync", EIO},
    {SaveStep::Close, "close", EDQUOT},        {SaveStep::Rename, "rename", EXDEV},
};

class SaveFailures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gametest::InstallConstants(std::string(gametest::kDefaultOptions) +
                                   "<bubble_help><actions><a name=\"ball_lost\"/></actions></bubble_help>");
        gametest::InstallGroup("game", "<game><settings CFBundleIdentifier=\"org.test.kd\"/></game>");
        kd::CRecordTable::SetScoreReporter([](const std::string&, int) {});
    }
    void TearDown() override
    {
        kd::CSaveFile::SetStepHook(nullptr);
        kd::CRecordTable::SetScoreReporter(nullptr);
    }
};

TEST_F(SaveFailures, EveryFailingStepKeepsThePreviousFileOfEveryStore)
{
    for (const Store& store : kStores)
        for (const Step& step : kSteps)
        {
            const std::string what = std::string(store.Name) + ", failing step: " + step.Logged;
            qvtest::TempFolder tmp;
            tmp.Write(store.File, Golden(store.Golden));
            const std::string file = tmp / store.File;
            const std::function<bool()> save = store.Open(qv::misc::ConvertUtf8ToWide(tmp.Path()));

            std::vector<SaveStep> seen;
            kd::CSaveFile::SetStepHook([&](SaveStep s, const std::string& path) {
                EXPECT_EQ(path, file) << what;
                seen.push_back(s);
                return s == step.Which ? step.Error : 0;
            });
            qvtest::CLogCapture log;
            EXPECT_FALSE(save()) << what;
            EXPECT_EQ(seen.back(), step.Which) << what << ": the save went on past the failure";
            EXPECT_EQ(ReadFile(file), Golden(store.Golden)) << what;
            EXPECT_FALSE(std::filesystem::exists(file + ".tmp")) << what;
            EXPECT_EQ(OpenDescriptorsOf(file + ".tmp"), 0) << what;
            EXPECT_EQ(log.Count(std::string("save of ") + file + " failed (" + step.Logged + ": " +
                                std::strerror(step.Error) + "); the previous file is kept"),
                      1)
                << what;

            // The disk has room again: the store still holds the change.
            kd::CSaveFile::SetStepHook(nullptr);
            EXPECT_TRUE(save()) << what;
            EXPECT_NE(ReadFile(file).find(store.Change), std::string::npos) << what;
            EXPECT_FALSE(std::filesystem::exists(file + ".tmp")) << what;
        }
}

} // namespace
