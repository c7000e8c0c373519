// The player's files on a failing disk: whichever step of a save fails (the
// temporary file's creation, a write, the flush, the sync, the close or the
// rename), options, profiles and records keep the file they had, no temporary
// file is left behind (on disk or open), the failure is logged (and written to
// standard error, where the log on the same full disk cannot take it), and the
// next save that the disk lets through writes what the store holds. A file the
// store cannot use (cut short, empty, random bytes, a folder, another kind of
// file in its place, text that is not UTF-8, a file the program may not read)
// is moved aside, its bytes kept under a name that says so, and the store
// starts afresh and saves as usual; one that cannot be moved aside (a
// read-only folder, every name aside taken) stays unused and is not
// overwritten. A FIFO or a device node in a file's place is moved aside
// unopened; a link to what is no file (a folder, a FIFO, a device node) is
// moved aside itself, and what it points to is left alone. A temporary file
// that a save left behind is taken in its file's place when it reads whole
// and is newer, removed when it is not, and moved aside when it cannot be
// read or removed, or when its file cannot be used either.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <set>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "GameTestEnv.h"
#include "game/services/GameOptions.h"
#include "game/services/Profiles.h"
#include "game/services/RecordTable.h"
#include "game/services/SaveFile.h"
#include "qv/diag/Log.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/SaveSteps.h"
#include "support/SpecialFiles.h"
#include "support/StandardErrorPipe.h"
#include "support/UnprivilegedUser.h"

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
    const char* Root; ///< the file's root element
    std::function<std::function<bool()>(const std::wstring& folder)> Open;
    const char* Change; ///< text the change adds to the saved file
};

const Store kStores[] = {
    {"options", "saves/options.xml", "options.xml", "Options",
     [](const std::wstring& folder) -> std::function<bool()> {
         auto o = std::make_shared<kd::CGameOptions>();
         o->SetFolder(folder);
         o->Load();
         o->GetSendingOptions().AddSendedCampaign(77);
         return [o] { return o->Save(); };
     },
     "crc=\"77\""},
    {"profiles", "saves/saves.xml", "saves.xml", "Profiles",
     [](const std::wstring& folder) -> std::function<bool()> {
         auto m = std::make_shared<kd::CProfileManager>();
         m->SetFolder(folder);
         m->Load();
         m->CreateProfile(L"Newcomer", false);
         return [m] { return m->Save(); };
     },
     "Newcomer"},
    {"records", "saves/records.xml", "records.xml", "Records",
     [](const std::wstring& folder) -> std::function<bool()> {
         auto t = std::make_shared<kd::CRecordTable>();
         t->SetFolder(folder);
         t->Load();
         // Above the newcomer's record of an earlier session: a second one.
         const int held = static_cast<int>(t->GetRecords("Local", "Easy")->size());
         EXPECT_GE(t->AddRecord(kd::CProfile(L"Newcomer"), "Easy", 5000 + held, 3, "main"), 0);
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
        for (const qvtest::SaveStepCase& step : qvtest::kSaveSteps)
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
            qvtest::StandardErrorPipe err;
            EXPECT_FALSE(save()) << what;
            EXPECT_EQ(seen.back(), step.Which) << what << ": the save went on past the failure";
            EXPECT_EQ(ReadFile(file), Golden(store.Golden)) << what;
            EXPECT_FALSE(std::filesystem::exists(file + ".tmp")) << what;
            EXPECT_EQ(OpenDescriptorsOf(file + ".tmp"), 0) << what;
            const std::string line = std::string("save of ") + file + " failed (" + step.Logged + ": " +
                                     std::strerror(step.Error) + "); the previous file is kept";
            EXPECT_EQ(log.Count(line), 1) << what;
            EXPECT_EQ(err.Take(), line + "\n") << what;

            // The disk has room again: the store still holds the change.
            kd::CSaveFile::SetStepHook(nullptr);
            EXPECT_TRUE(save()) << what;
            EXPECT_NE(ReadFile(file).find(store.Change), std::string::npos) << what;
            EXPECT_FALSE(std::filesystem::exists(file + ".tmp")) << what;
        }
}

// The disk that holds the saves and the log is full: the failed save of each
// store cannot be logged, and reaches standard error (after the line that
// says the log stopped), saying what stays on the disk: the previous file,
// or none where the damaged file the store found was moved aside.
TEST_F(SaveFailures, AFailedSaveOnAFullDiskReachesStandardError)
{
    const struct
    {
        const char* What;
        bool Damaged; ///< the file is cut short and moved aside at the load
        const char* Kept;
    } cases[] = {
        {"the file is there", false, "); the previous file is kept\n"},
        {"the file was moved aside", true, "); no previous file is there\n"},
    };
    for (const Store& store : kStores)
        for (const auto& c : cases)
        {
            const std::string what = std::string(store.Name) + ", " + c.What;
            qvtest::TempFolder tmp;
            const std::string content = c.Damaged ? Golden(store.Golden).substr(0, 100) : Golden(store.Golden);
            tmp.Write(store.File, content);
            const std::string file = tmp / store.File;
            const std::string logFile = tmp / "game.log";
            // What the save writes: the same save of a store that read the
            // same file in another folder.
            size_t saveSize = 0;
            {
                qvtest::TempFolder probe;
                probe.Write(store.File, content);
                qvtest::StandardErrorPipe quiet; // the load's line of a damaged file
                ASSERT_TRUE(store.Open(qv::misc::ConvertUtf8ToWide(probe.Path()))()) << what;
                saveSize = ReadFile(probe / store.File).size();
            }
            qv::diag::CLog& log = qv::diag::CLog::Instance();
            // Lines an application of an earlier test held for a log it never
            // opened go into a log of their own, not into the one measured
            // here; so do the load's (a damaged file's line would fill the
            // log past the size of a store that starts afresh).
            log.Open(qv::misc::ConvertUtf8ToWide(tmp / "earlier.log").c_str());
            std::function<bool()> save;
            {
                qvtest::StandardErrorPipe loaded; // the load's line of a damaged file
                save = store.Open(qv::misc::ConvertUtf8ToWide(tmp.Path()));
            }
            log.Close();
            log.Open(qv::misc::ConvertUtf8ToWide(logFile).c_str());
            ASSERT_TRUE(log.IsOpen());
            log.Flush();
            const std::string logged = ReadFile(logFile);
            ASSERT_EQ(std::filesystem::exists(file), !c.Damaged) << what;
            // The save is larger than the log: with the files held to the log's
            // size, the log takes no more lines and the save does not fit.
            ASSERT_LT(logged.size(), saveSize) << what;

            std::string err;
            {
                qvtest::StandardErrorPipe pipe;
                ASSERT_TRUE(pipe.IsSet());
                qvtest::FileSizeLimit full(logged.size());
                ASSERT_TRUE(full.IsSet());
                EXPECT_FALSE(save()) << what;
                err = pipe.Take();
            }
            log.Close();
            EXPECT_EQ(ReadFile(logFile).compare(0, logged.size(), logged), 0) << what;
            EXPECT_EQ(ReadFile(logFile).find("save of "), std::string::npos) << what << ": the log took the line";
            if (c.Damaged)
            {
                EXPECT_FALSE(std::filesystem::exists(file)) << what;
                EXPECT_EQ(ReadFile(file + ".damaged"), content) << what;
            }
            else
                EXPECT_EQ(ReadFile(file), content) << what;
            // The log, full as well, says so first: it could not take the failure's line.
            const std::string logStop = "the log " + logFile + " stops here: writing it failed (" +
                                        std::strerror(EFBIG) + "); the lines it took before stay in it\n";
            const std::string line = logStop + "save of " + file + " failed (";
            EXPECT_EQ(err.compare(0, line.size(), line), 0) << what << "\n" << err;
            EXPECT_NE(err.find(c.Kept), std::string::npos) << what << "\n" << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << what << ": two lines\n" << err;
        }
}

/// The line that says a damaged file was moved aside to `aside`.
std::string MovedAside(const std::string& file, const std::string& damage, const std::string& aside)
{
    return file + " is damaged (" + damage + "); it is kept as " + aside + ", and a new one is started";
}

/// How often `part` occurs in `text`.
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A file of another kind in a store's place (another store's file, a file
// with no element) would read as the defaults and be replaced by them at the
// next save: it is reported as damaged instead, and moved aside whole.
TEST_F(SaveFailures, AFileWithAnotherRootElementIsMovedAsideAndSaysWhy)
{
    for (size_t i = 0; i < std::size(kStores); ++i)
    {
        const Store& store = kStores[i];
        const Store& other = kStores[(i + 1) % std::size(kStores)];
        const std::string otherRoot = other.Root;
        const struct
        {
            std::string Content;
            std::string Damage;
        } cases[] = {
            {Golden(other.Golden), "its root element is <" + otherRoot + ">, not <" + store.Root + ">"},
            {"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n", "it holds no element"},
        };
        for (const auto& c : cases)
        {
            const std::string what = std::string(store.Name) + ": " + c.Damage;
            qvtest::TempFolder tmp;
            tmp.Write(store.File, c.Content);
            const std::string file = tmp / store.File;
            qvtest::CLogCapture log;
            const std::function<bool()> save = store.Open(qv::misc::ConvertUtf8ToWide(tmp.Path()));
            EXPECT_TRUE(save()) << what;
            EXPECT_NE(ReadFile(file).find(store.Change), std::string::npos) << what;
            EXPECT_EQ(ReadFile(file + ".damaged"), c.Content) << what;
            EXPECT_EQ(log.Count(MovedAside(file, c.Damage, file + ".damaged")), 1) << what;
        }
    }
}

// Each way a player's file is found unreadable: it is moved aside under the
// next free name (an earlier damaged file keeps its own), said once on the
// log and on standard error, and the store saves afresh what the session
// did; a second start reads that file and adds to it. An empty file has
// nothing to keep: it is said so and replaced.
TEST_F(SaveFailures, AnUnreadableFileIsMovedAsideAndTheSessionAfterItIsKept)
{
    std::mt19937 draw(20240611u);
    std::string noise(4096, '\0');
    for (char& c : noise)
        c = static_cast<char>(draw());
    std::string junk(5u << 20, '\0');
    for (char& c : junk)
        c = static_cast<char>(draw());
    struct Form
    {
        const char* What;
        std::function<std::string(const Store&)> Content; ///< the file's bytes; null: a folder
        const char* Damage;                                ///< null: the file is empty
    };
    const Form forms[] = {
        {"cut short", [](const Store& s) { return Golden(s.Golden).substr(0, Golden(s.Golden).size() / 2); },
         "it is not whole XML"},
        {"empty", [](const Store&) { return std::string(); }, nullptr},
        {"random bytes", [&](const Store&) { return noise; }, "line 1 is not UTF-8 text"},
        {"5 MB of junk", [&](const Store&) { return junk; }, "line 1 is not UTF-8 text"},
        {"a folder", nullptr, "it is a folder, not a file"},
    };
    for (const Store& store : kStores)
        for (const Form& form : forms)
        {
            const std::string what = std::string(store.Name) + ", " + form.What;
            qvtest::TempFolder tmp;
            const std::string file = tmp / store.File;
            // A file damaged before, and moved aside then, keeps its name.
            tmp.Write(std::string(store.File) + ".damaged", "earlier");
            const std::string content = form.Content ? form.Content(store) : std::string();
            if (form.Content)
                tmp.Write(store.File, content);
            else
                tmp.Write(std::string(store.File) + "/inside", "kept");

            std::string err;
            {
                qvtest::CLogCapture log;
                qvtest::StandardErrorPipe pipe;
                ASSERT_TRUE(pipe.IsSet());
                const std::function<bool()> save = store.Open(qv::misc::ConvertUtf8ToWide(tmp.Path()));
                EXPECT_TRUE(save()) << what;
                err = pipe.Take();
                const std::string line =
                    form.Damage ? MovedAside(file, form.Damage, file + ".damaged-2")
                                : file + " is empty; it is not used, and a new one replaces it";
                EXPECT_EQ(log.Count(line), 1) << what;
                EXPECT_EQ(err, line + "\n") << what;
            }
            EXPECT_EQ(ReadFile(file + ".damaged"), "earlier") << what;
            if (!form.Damage)
                EXPECT_FALSE(std::filesystem::exists(file + ".damaged-2")) << what;
            else if (form.Content)
                EXPECT_TRUE(ReadFile(file + ".damaged-2") == content) << what << ": the bytes are kept";
            else
                EXPECT_EQ(ReadFile(file + ".damaged-2/inside"), "kept") << what;
            EXPECT_EQ(Occurrences(ReadFile(file), store.Change), 1u) << what;
            EXPECT_FALSE(std::filesystem::exists(file + ".tmp")) << what;

            // The next start reads what this session saved.
            qvtest::CLogCapture log;
            const std::function<bool()> again = store.Open(qv::misc::ConvertUtf8ToWide(tmp.Path()));
            EXPECT_TRUE(again()) << what;
            EXPECT_EQ(Occurrences(ReadFile(file), store.Change), 2u) << what << ": the file of the session was read";
            EXPECT_EQ(log.Count(" is damaged"), 0) << what;
            EXPECT_FALSE(std::filesystem::exists(file + ".damaged-3")) << what;
        }
}

/// Gives the folder and all it holds to the unprivileged user, who plays
/// (where the test runs as the administrator; otherwise they are the
/// test's already).
void GiveToPlayer(const std::string& folder)
{
    if (::geteuid() != 0)
        return;
    ::chmod(folder.c_str(), 0755);
    const uid_t user = qvtest::kUnprivilegedUser;
    const gid_t group = qvtest::kUnprivilegedGroup;
    EXPECT_EQ(::lchown(folder.c_str(), user, group), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        EXPECT_EQ(::lchown(entry.path().c_str(), user, group), 0) << entry.path();
}

/// A line the program says: on the log, and on standard error too when
/// `OnStandardError`.
struct Said
{
    std::string Line;
    bool OnStandardError;
};

/// Loads the store from `folder` and saves it, as the unprivileged user, in
/// the process of a death test: each of `lines` is said once (those for
/// standard error are all it shows), and the save is made or refused as
/// `saves` says. A store that saved is loaded and saved again: that start
/// finds nothing amiss. Ends the process: with 0 when all held, otherwise
/// with 1 and what did not on standard error.
[[noreturn]] void StartAsPlayer(const Store& store, const std::string& folder, const std::vector<Said>& lines,
                                bool saves)
{
    std::vector<std::string> failed;
    auto check = [&](bool held, const std::string& text) {
        if (!held)
            failed.push_back(text);
    };
    check(qvtest::ActAsUnprivilegedUser(), "the process acts as the unprivileged user");
    {
        qvtest::CLogCapture log;
        qvtest::StandardErrorPipe pipe;
        check(pipe.IsSet(), "standard error is read");
        const std::function<bool()> save = store.Open(qv::misc::ConvertUtf8ToWide(folder));
        check(save() == saves, saves ? "the session is saved" : "the session's save is refused");
        const std::string err = pipe.Take();
        std::string shown;
        for (const Said& said : lines)
        {
            check(log.Count(said.Line) == 1, "logged once: " + said.Line);
            if (said.OnStandardError)
                shown += said.Line + "\n";
        }
        check(err == shown, "standard error shows:\n" + err);
    }
    if (saves)
    {
        qvtest::CLogCapture log;
        const std::function<bool()> again = store.Open(qv::misc::ConvertUtf8ToWide(folder));
        check(again(), "the next start's session is saved");
        check(log.Count(" is damaged") + log.Count(" left by a save") == 0, "the next start finds nothing amiss");
    }
    for (const std::string& text : failed)
        std::fprintf(stderr, "failed: %s\n", text.c_str());
    std::fflush(stderr);
    std::_Exit(failed.empty() ? 0 : 1);
}

/// StartAsPlayer in a process of its own (the administrator's rights given
/// up there); the test fails with what did not hold.
void ExpectStartAsPlayer(const Store& store, const std::string& folder, const std::vector<Said>& lines, bool saves,
                         const std::string& what)
{
    // The process forked holds no saving thread: nothing may be left to it.
    kd::CSaveFile::FinishBackgroundCommits();
    EXPECT_EXIT(StartAsPlayer(store, folder, lines, saves), ::testing::ExitedWithCode(0), "") << what;
}

/// The line that says a damaged file is kept where it is, unused.
std::string KeptUnused(const std::string& file, const std::string& damage, int moveError)
{
    return file + " is damaged (" + damage + "); it cannot be moved aside (" + std::strerror(moveError) +
           "); it is not used and will not be overwritten in this run";
}

/// The folder a file is in.
std::string FolderOf(const std::string& file) { return std::filesystem::path(file).parent_path().string(); }

/// What keeps a file from moving aside: a folder the program may not write
/// to (EACCES), or one where every name it would take is taken (EEXIST; the
/// first holds "earlier 1").
void MakeReadOnly(const std::string& file) { ::chmod(FolderOf(file).c_str(), 0555); }
void TakeEveryNameAside(const std::string& file)
{
    for (int n = 1; n <= 10000; ++n)
        std::ofstream(file + ".damaged" + (n == 1 ? std::string() : "-" + std::to_string(n))) << "earlier " << n;
}

// A damaged file that cannot be moved aside (a folder the program may not
// write to; one where every name it would take is taken, which would take
// the save) stays as it is, unused, and no save of its store replaces it.
TEST_F(SaveFailures, ADamagedFileThatCannotBeMovedAsideIsKeptAndNotOverwritten)
{
    const struct
    {
        const char* What;
        std::function<void(const std::string& file)> Stop; ///< what keeps the file from moving aside
        int MoveError;
        const char* Damaged; ///< what `file`.damaged holds after; null: there is none
    } cases[] = {
        {"a read-only folder", MakeReadOnly, EACCES, nullptr},
        {"every name aside taken", TakeEveryNameAside, EEXIST, "earlier 1"},
    };
    for (const Store& store : kStores)
        for (const auto& c : cases)
        {
            const std::string what = std::string(store.Name) + ", " + c.What;
            qvtest::TempFolder tmp;
            const std::string file = tmp / store.File;
            const std::string cut = Golden(store.Golden).substr(0, 100);
            tmp.Write(store.File, cut);
            c.Stop(file);
            GiveToPlayer(tmp.Path());
            const Said said{KeptUnused(file, "it is not whole XML", c.MoveError), true};
            ExpectStartAsPlayer(store, tmp.Path(), {said}, false, what);
            EXPECT_EQ(ReadFile(file), cut) << what;
            EXPECT_FALSE(std::filesystem::exists(file + ".tmp")) << what;
            if (c.Damaged)
                EXPECT_EQ(ReadFile(file + ".damaged"), c.Damaged) << what;
            else
                EXPECT_FALSE(std::filesystem::exists(file + ".damaged")) << what;
            ::chmod(FolderOf(file).c_str(), 0755);
        }
}

// A player's file the program may not read (its mode 000, another user's) is
// there, though no byte of it can be used: it is no missing file that the
// first save would replace. It is moved aside as a damaged file is, said with
// the system's reason, and the store saves what the session did, which the
// next start reads. Where it cannot be moved aside (a read-only folder; a
// folder the program may not look into) it stays as it is, unused, and no
// save replaces it.
TEST_F(SaveFailures, AFileThatCannotBeReadIsNeverReplaced)
{
    const std::string cannotRead = std::string("it cannot be read (") + std::strerror(EACCES) + ")";
    const struct
    {
        const char* What;
        std::function<void(const std::string& file)> Deny; ///< done by the administrator
        bool MovedAside;
        /// What the file kept aside must still be: its mode or its owner.
        std::function<bool(const struct stat&)> AsItWas;
    } cases[] = {
        {"mode 000", [](const std::string& file) { ::chmod(file.c_str(), 0); }, true,
         [](const struct stat& st) { return (st.st_mode & 07777) == 0; }},
        {"another user's",
         [](const std::string& file) {
             ::chmod(file.c_str(), 0600);
             EXPECT_EQ(::lchown(file.c_str(), 0, 0), 0);
         },
         true, [](const struct stat& st) { return st.st_uid == 0 && (st.st_mode & 07777) == 0600; }},
        {"mode 000 in a read-only folder",
         [](const std::string& file) {
             ::chmod(file.c_str(), 0);
             ::chmod(FolderOf(file).c_str(), 0555);
         },
         false, nullptr},
        {"in a folder that cannot be looked into",
         [](const std::string& file) { ::chmod(FolderOf(file).c_str(), 0600); }, false, nullptr},
    };
    for (const Store& store : kStores)
        for (const auto& c : cases)
        {
            const std::string what = std::string(store.Name) + ", " + c.What;
            if (::geteuid() != 0 && std::string(c.What) == "another user's")
                continue; // only the administrator gives a file to another user
            qvtest::TempFolder tmp;
            const std::string file = tmp / store.File;
            const std::string bytes = Golden(store.Golden);
            tmp.Write(store.File, bytes);
            GiveToPlayer(tmp.Path());
            c.Deny(file);
            const Said said{c.MovedAside ? MovedAside(file, cannotRead, file + ".damaged")
                                         : KeptUnused(file, cannotRead, EACCES),
                            true};
            ExpectStartAsPlayer(store, tmp.Path(), {said}, c.MovedAside, what);

            ::chmod(FolderOf(file).c_str(), 0755);
            if (c.MovedAside)
            {
                struct stat aside;
                const bool kept = ::lstat((file + ".damaged").c_str(), &aside) == 0;
                EXPECT_TRUE(kept && c.AsItWas(aside)) << what << ": kept aside as it was";
                ::chmod((file + ".damaged").c_str(), 0644);
                EXPECT_TRUE(ReadFile(file + ".damaged") == bytes) << what << ": the bytes are kept";
                EXPECT_EQ(Occurrences(ReadFile(file), store.Change), 2u)
                    << what << ": the session's file, read by the next start";
            }
            else
            {
                ::chmod(file.c_str(), 0644);
                EXPECT_TRUE(ReadFile(file) == bytes) << what << ": not overwritten";
                EXPECT_FALSE(std::filesystem::exists(file + ".damaged")) << what;
            }
            EXPECT_FALSE(std::filesystem::exists(file + ".tmp")) << what;
        }
}

// A save ended between its writing and its rename leaves its temporary file
// beside the player's file. The next start takes it in the file's place when
// it reads whole and is newer than the file, or, whatever its date, where
// there is no file that can be used (none; one cut short, which goes aside
// first; an empty one), and removes it otherwise; either is one line on the
// log.
TEST_F(SaveFailures, ATemporaryFileLeftBehindIsTakenWhenWholeAndNewerAndRemovedOtherwise)
{
    using Clock = std::filesystem::file_time_type::clock;
    const auto now = Clock::now();
    for (const Store& store : kStores)
    {
        const std::string whole = Golden(store.Golden);
        const std::string earlier =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<" + std::string(store.Root) + ">\n</" + store.Root + ">\n";
        const std::string cut = whole.substr(0, whole.size() / 2);
        const struct
        {
            const char* What;
            std::string Left;     ///< the temporary file
            bool HasFile;         ///< the file was there, holding `File`
            std::string File;
            int LeftAgeSeconds;   ///< the temporary file's age; the file's is 100 s
            const char* Taken;    ///< why the line says it is taken; null: it is removed
            const char* Reason;   ///< in the removal's line
            const char* Damage;   ///< why the file goes aside first; null: it does not
        } cases[] = {
            {"whole and newer", whole, true, earlier, 10, "is newer than the file", nullptr, nullptr},
            {"whole, no file", whole, false, "", 10, "is the only one", nullptr, nullptr},
            {"whole but older", whole, true, earlier, 200, nullptr, "it is not newer than ", nullptr},
            {"cut short", whole.substr(0, whole.size() - 20), true, earlier, 10, nullptr,
             "it does not read whole (it is not whole XML)", nullptr},
            {"no text", "\xff\xfe" + whole, true, earlier, 10, nullptr,
             "it does not read whole (line 1 is not UTF-8 text)", nullptr},
            {"whole but older, beside a file cut short", whole, true, cut, 200, "is the only one", nullptr,
             "it is not whole XML"},
            {"whole but older, beside an empty file", whole, true, "", 200, "its file is empty", nullptr, nullptr},
        };
        for (const auto& c : cases)
        {
            const std::string what = std::string(store.Name) + ", " + c.What;
            qvtest::TempFolder tmp;
            const std::string file = tmp / store.File;
            if (c.HasFile)
            {
                tmp.Write(store.File, c.File);
                std::filesystem::last_write_time(file, now - std::chrono::seconds(100));
            }
            tmp.Write(std::string(store.File) + ".tmp", c.Left);
            std::filesystem::last_write_time(file + ".tmp", now - std::chrono::seconds(c.LeftAgeSeconds));

            qvtest::CLogCapture log;
            qvtest::StandardErrorPipe err;
            ASSERT_TRUE(err.IsSet());
            const std::function<bool()> save = store.Open(qv::misc::ConvertUtf8ToWide(tmp.Path()));
            EXPECT_FALSE(std::filesystem::exists(file + ".tmp")) << what;
            if (c.Taken)
            {
                EXPECT_TRUE(ReadFile(file) == whole) << what;
                EXPECT_EQ(log.Count(file + ".tmp, left by a save that did not end, reads whole and " + c.Taken +
                                    ": it takes the place of " + file),
                          1)
                    << what;
            }
            else
            {
                EXPECT_EQ(ReadFile(file), c.File) << what;
                EXPECT_EQ(log.Count(file + ".tmp, left by a save that did not end, is removed: " + c.Reason), 1)
                    << what;
            }
            // A file cut short is kept aside as it was, and said; an empty
            // one has nothing to keep, and the file taken is not empty.
            const std::string damaged = c.Damage ? MovedAside(file, c.Damage, file + ".damaged") : std::string();
            if (c.Damage)
            {
                EXPECT_TRUE(ReadFile(file + ".damaged") == c.File) << what << ": the bytes are kept";
                EXPECT_EQ(log.Count(damaged), 1) << what;
            }
            else
                EXPECT_FALSE(std::filesystem::exists(file + ".damaged")) << what;
            EXPECT_EQ(log.Count(" is damaged"), c.Damage ? 1 : 0) << what;
            EXPECT_EQ(log.Count(file + " is empty"), 0) << what;
            EXPECT_EQ(err.Take(), c.Damage ? damaged + "\n" : "") << what;
            // What the store read is what it saves again.
            ASSERT_TRUE(save()) << what;
            const std::string saved = ReadFile(file);
            EXPECT_EQ(saved.find("Zo") != std::string::npos || saved.find("AAA-1") != std::string::npos,
                      c.Taken != nullptr)
                << what << "\n" << saved;
        }
    }
}

// A temporary file cut short beside a player's file that cannot be used
// either (cut short itself and moved aside, missing, empty) may hold the
// player's latest whole in all but its end: it is moved aside as it is,
// said on the log and on standard error, and the store starts afresh. Beside
// a file that can be used it is nothing, and is removed.
TEST_F(SaveFailures, ATemporaryFileCutShortBesideAFileThatCannotBeUsedIsKeptAside)
{
    const struct
    {
        const char* What;
        bool HasFile;
        std::function<std::string(const Store& store)> File; ///< the file's bytes
        const char* Damage; ///< why the file goes aside first; null: it does not
        bool Usable;
    } cases[] = {
        {"cut short", true,
         [](const Store& store) { return Golden(store.Golden).substr(0, Golden(store.Golden).size() / 2); },
         "it is not whole XML", false},
        {"missing", false, nullptr, nullptr, false},
        {"empty", true, [](const Store&) { return std::string(); }, nullptr, false},
        {"usable", true,
         [](const Store& store) {
             return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<" + std::string(store.Root) + ">\n</" + store.Root +
                    ">\n";
         },
         nullptr, true},
    };
    for (const Store& store : kStores)
        for (const auto& c : cases)
        {
            const std::string what = std::string(store.Name) + ", the file " + c.What;
            const std::string whole = Golden(store.Golden);
            const std::string left = whole.substr(0, whole.size() - 20);
            qvtest::TempFolder tmp;
            const std::string file = tmp / store.File;
            const std::string content = c.HasFile ? c.File(store) : std::string();
            if (c.HasFile)
                tmp.Write(store.File, content);
            tmp.Write(std::string(store.File) + ".tmp", left);

            qvtest::CLogCapture log;
            qvtest::StandardErrorPipe err;
            ASSERT_TRUE(err.IsSet());
            const std::function<bool()> save = store.Open(qv::misc::ConvertUtf8ToWide(tmp.Path()));
            const std::string notWhole = "it does not read whole (it is not whole XML)";
            std::string shown;
            if (c.Damage)
                shown += MovedAside(file, c.Damage, file + ".damaged") + "\n";
            if (c.Usable)
            {
                EXPECT_EQ(log.Count(file + ".tmp, left by a save that did not end, is removed: " + notWhole), 1)
                    << what;
                EXPECT_FALSE(std::filesystem::exists(file + ".tmp.damaged")) << what;
            }
            else
            {
                shown += file + ".tmp, left by a save that did not end, is not used (" + notWhole + "); it is kept as " +
                         file + ".tmp.damaged\n";
                EXPECT_EQ(log.Count(file + ".tmp, left by a save that did not end"), 1) << what;
                EXPECT_TRUE(ReadFile(file + ".tmp.damaged") == left) << what << ": the bytes are kept";
            }
            if (c.HasFile && content.empty())
                shown += file + " is empty; it is not used, and a new one replaces it\n";
            EXPECT_EQ(err.Take(), shown) << what;
            EXPECT_FALSE(std::filesystem::exists(file + ".tmp")) << what;
            // The store starts afresh (or from the usable file) and saves.
            EXPECT_TRUE(save()) << what;
            EXPECT_EQ(Occurrences(ReadFile(file), store.Change), 1u) << what;
        }
}

/// The names in a folder.
std::set<std::string> Listing(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A player's file that is a symbolic link to the player's own file in
// another folder: the start judges the file it points to, moves it aside
// beside itself when it cannot be used, takes the temporary file a save left
// beside it, and the session is saved there, the link kept; the next start
// reads it. The lines name the file by the store's path.
TEST_F(SaveFailures, APlayersFileThatIsALinkIsReadAndSavedWhereItPoints)
{
    using Clock = std::filesystem::file_time_type::clock;
    const auto now = Clock::now();
    for (const Store& store : kStores)
    {
        const std::string whole = Golden(store.Golden);
        const std::string cut = whole.substr(0, whole.size() / 2);
        const struct
        {
            const char* What;
            bool HasTarget;      ///< the file it points to is there, holding `Target`
            std::string Target;
            bool LeftTemporary;  ///< a whole temporary file, newer, beside the file it points to
            const char* Damage;  ///< why the file it points to goes aside; null: it does not
        } cases[] = {
            {"to a whole file", true, whole, false, nullptr},
            {"to a file cut short", true, cut, false, "it is not whole XML"},
            {"to a file, a whole, newer temporary file beside it", true, whole.substr(0, 100), true,
             "it is not whole XML"},
            {"to no file yet", false, "", false, nullptr},
            {"to no file yet, a whole temporary file where it points", false, "", true, nullptr},
        };
        for (const auto& c : cases)
        {
            const std::string what = std::string(store.Name) + ", a link " + c.What;
            qvtest::TempFolder tmp;
            const std::string name = std::filesystem::path(store.File).filename().string();
            const std::string file = tmp / store.File;
            const std::string link = "../elsewhere/" + name;
            // The path the link makes, as the lines name it.
            const std::string target = FolderOf(file) + "/" + link;
            std::filesystem::create_directories(FolderOf(file));
            std::filesystem::create_directories(FolderOf(target));
            std::filesystem::create_symlink(link, file);
            if (c.HasTarget)
            {
                tmp.Write("elsewhere/" + name, c.Target);
                std::filesystem::last_write_time(target, now - std::chrono::seconds(100));
            }
            if (c.LeftTemporary)
            {
                tmp.Write("elsewhere/" + name + ".tmp", whole);
                std::filesystem::last_write_time(target + ".tmp", now - std::chrono::seconds(10));
            }

            qvtest::CLogCapture log;
            qvtest::StandardErrorPipe err;
            ASSERT_TRUE(err.IsSet());
            const std::function<bool()> save = store.Open(qv::misc::ConvertUtf8ToWide(tmp.Path()));
            EXPECT_TRUE(save()) << what;
            const std::string damaged = c.Damage ? MovedAside(file, c.Damage, target + ".damaged") : std::string();
            if (c.Damage)
            {
                EXPECT_TRUE(ReadFile(target + ".damaged") == c.Target) << what << ": the bytes are kept";
                EXPECT_EQ(log.Count(damaged), 1) << what;
            }
            EXPECT_EQ(log.Count(" is damaged"), c.Damage ? 1 : 0) << what;
            EXPECT_EQ(err.Take(), c.Damage ? damaged + "\n" : "") << what;
            if (c.LeftTemporary)
            {
                EXPECT_EQ(log.Count(target + ".tmp, left by a save that did not end, reads whole and is the only one: "
                                             "it takes the place of " + file),
                          1)
                    << what;
            }
            std::error_code ec;
            EXPECT_EQ(std::filesystem::read_symlink(file, ec).string(), link) << what << ": the link stays";
            EXPECT_EQ(Listing(FolderOf(file)), std::set<std::string>{name}) << what;
            std::set<std::string> elsewhere{name};
            if (c.Damage)
                elsewhere.insert(name + ".damaged");
            EXPECT_EQ(Listing(FolderOf(target)), elsewhere) << what;
            // The session is saved where the link points, with what the store
            // read there.
            const std::string saved = ReadFile(target);
            EXPECT_EQ(Occurrences(saved, store.Change), 1u) << what;
            EXPECT_EQ(saved.find("Zo") != std::string::npos || saved.find("AAA-1") != std::string::npos,
                      c.LeftTemporary || (!c.Damage && c.HasTarget))
                << what << "\n" << saved;

            // The next start reads it.
            qvtest::CLogCapture again;
            EXPECT_TRUE(store.Open(qv::misc::ConvertUtf8ToWide(tmp.Path()))()) << what;
            EXPECT_EQ(Occurrences(ReadFile(target), store.Change), 2u) << what;
            EXPECT_EQ(again.Count(" is damaged") + again.Count(" left by a save"), 0) << what;
            EXPECT_TRUE(std::filesystem::is_symlink(file)) << what;
        }
    }
}

// A player's file that is a link to what is no file (the player's folder
// holding a letter, a FIFO, a device node, or a chain of links to one) is
// itself the player's file, and an unusable one: the link is moved aside
// (the rest of a chain stays), said with what it points to, and the session
// is saved in a plain file in its place. What it points to is never opened,
// read, written nor renamed, and a file beside it that a save would have
// left there is not the player's to take. A FIFO or a device node standing
// at the file's path is judged as well before it is opened (opening a FIFO
// waits for a writer), and moved aside as it is.
TEST_F(SaveFailures, AFileThatIsALinkToWhatIsNoFileIsMovedAsideAndWhatItPointsToIsLeftAlone)
{
    using qvtest::SpecialFile;
    const struct
    {
        const char* What;
        SpecialFile Kind;
        bool Linked; ///< the file is a link to it in another folder; otherwise it is at the file's path
        bool Chain;  ///< the link points to a second link beside it ("<file>.next"), which points to it
    } cases[] = {
        {"a link to a folder holding a file", SpecialFile::Folder, true, false},
        {"a link to a FIFO", SpecialFile::Fifo, true, false},
        {"a link to a device node", SpecialFile::Device, true, false},
        {"a chain of links to a folder", SpecialFile::Folder, true, true},
        {"a FIFO at the file's path", SpecialFile::Fifo, false, false},
        {"a device node at the file's path", SpecialFile::Device, false, false},
    };
    for (const Store& store : kStores)
        for (const auto& c : cases)
        {
            const std::string what = std::string(store.Name) + ", " + c.What;
            qvtest::TempFolder tmp;
            const std::string name = std::filesystem::path(store.File).filename().string();
            const std::string file = tmp / store.File;
            const std::string linkText = "../elsewhere/" + name;
            // The path the links make, as the line names it.
            const std::string end = c.Linked ? FolderOf(file) + "/" + linkText : file;
            std::filesystem::create_directories(FolderOf(file));
            std::filesystem::create_directories(FolderOf(end));
            if (!qvtest::LaySpecialFile(c.Kind, end))
            {
                ASSERT_EQ(c.Kind, SpecialFile::Device) << what << ": " << std::strerror(errno);
                std::printf("%s: not tested, only the administrator makes a device node\n", what.c_str());
                continue;
            }
            if (c.Linked)
            {
                std::filesystem::create_symlink(c.Chain ? name + ".next" : linkText, file);
                if (c.Chain)
                    std::filesystem::create_symlink(linkText, file + ".next");
                // A whole, newer file of the player's beside what the link
                // points to: no save of the link leaves it there.
                tmp.Write("elsewhere/" + name + ".tmp", Golden(store.Golden));
            }
            // An open of the FIFO would find a writer: the test fails where
            // the start opens it, rather than waiting for ever.
            const int writer = c.Kind == SpecialFile::Fifo ? ::open(end.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
            const qvtest::FileIdentity laid = qvtest::FileIdentity::Of(end);
            const std::set<std::string> beside = Listing(FolderOf(end));
            qvtest::FileWatch watch(end);
            ASSERT_TRUE(watch.IsSet()) << what;

            qvtest::CLogCapture log;
            qvtest::StandardErrorPipe err;
            ASSERT_TRUE(err.IsSet());
            const std::function<bool()> save = store.Open(qv::misc::ConvertUtf8ToWide(tmp.Path()));
            EXPECT_TRUE(save()) << what;
            const std::string kind = qvtest::NameOf(c.Kind);
            const std::string damaged =
                MovedAside(file,
                           c.Linked ? "it is a link to the " + kind + " " + end + ", not to a file"
                                    : "it is a " + kind + ", not a file",
                           file + ".damaged");
            EXPECT_EQ(log.Count(damaged), 1) << what;
            EXPECT_EQ(log.Count(" is damaged"), 1) << what;
            EXPECT_EQ(err.Take(), damaged + "\n") << what;

            // Moved (at the file's path) or not touched at all; never opened.
            const uint32_t seen = watch.Seen();
            EXPECT_EQ(seen & ~(c.Linked ? 0u : IN_MOVE_SELF), 0u) << what << ": events 0x" << std::hex << seen;
            if (writer >= 0)
                ::close(writer);
            std::error_code ec;
            if (c.Linked)
            {
                EXPECT_EQ(qvtest::FileIdentity::Of(end), laid) << what << ": what the link points to stays";
                EXPECT_EQ(Listing(FolderOf(end)), beside) << what;
                EXPECT_TRUE(ReadFile(end + ".tmp") == Golden(store.Golden)) << what;
                EXPECT_EQ(std::filesystem::read_symlink(file + ".damaged", ec).string(),
                          c.Chain ? name + ".next" : linkText)
                    << what << ": the link is kept aside";
                if (c.Chain)
                {
                    EXPECT_EQ(std::filesystem::read_symlink(file + ".next", ec).string(), linkText) << what;
                }
            }
            else
                EXPECT_EQ(qvtest::FileIdentity::Of(file + ".damaged"), laid) << what << ": kept aside as it was";
            if (c.Kind == SpecialFile::Folder)
            {
                EXPECT_EQ(ReadFile(end + "/inside"), "kept") << what;
            }
            // The session is saved in a plain file, which the next start reads.
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file))) << what;
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file + ".tmp"))) << what;
            qvtest::CLogCapture again;
            EXPECT_TRUE(store.Open(qv::misc::ConvertUtf8ToWide(tmp.Path()))()) << what;
            EXPECT_EQ(Occurrences(ReadFile(file), store.Change), 2u) << what;
            EXPECT_EQ(again.Count(" is damaged") + again.Count(" left by a save"), 0) << what;
        }
}

// A temporary file left behind that can be neither taken nor removed (a
// folder holding a file) would stop every save of its file: it is moved aside
// as a damaged file is, and the saves go on. One that cannot be read may hold
// the player's latest: it is moved aside, never removed unread, nor over one
// moved aside before (whose bytes stay as they were). A file that
// cannot be used for what it is (a folder, a file that cannot be read) goes
// aside before its temporary file is looked at, so that a whole, newer one
// takes its place; where the file cannot go aside, neither is touched.
TEST_F(SaveFailures, ATemporaryFileThatCannotBeUsedNorRemovedIsMovedAsideAndAWholeOneIsTaken)
{
    using Clock = std::filesystem::file_time_type::clock;
    const std::string cannotRead = std::string("it cannot be read (") + std::strerror(EACCES) + ")";
    enum Laid
    {
        Bytes,      ///< the file: one of no option, profile or record; the temporary
                    ///< file: the whole golden file, newer than the file
        Folder,     ///< a folder holding a file
        Unreadable, ///< `Bytes` at mode 000
    };
    struct Case
    {
        const char* What;
        Laid File;
        Laid Temporary;
        /// What keeps the file from moving aside (null: nothing); the
        /// reason it gives.
        void (*Stop)(const std::string& file);
        int MoveError;
        bool TakesTheTemporaryFile;
        /// What the start says; null: that the file is kept unused.
        std::function<std::vector<Said>(const std::string& file)> Lines;
        /// "<file>.tmp.damaged" is there already, holding "earlier".
        bool EarlierAside = false;
    };
    auto takes = [](const std::string& file) {
        return Said{file + ".tmp, left by a save that did not end, reads whole and is the only one: it takes the "
                           "place of " + file,
                    false};
    };
    const Case cases[] = {
        {"a temporary folder holding a file", Bytes, Folder, nullptr, 0, false,
         [](const std::string& file) {
             return std::vector<Said>{{file + ".tmp, left by a save that did not end, is not used (it is not a file) "
                                              "and cannot be removed (" + std::strerror(ENOTEMPTY) +
                                           "); it is kept as " + file + ".tmp.damaged",
                                       true}};
         }},
        {"a temporary file that cannot be read", Bytes, Unreadable, nullptr, 0, false,
         [&](const std::string& file) {
             return std::vector<Said>{{file + ".tmp, left by a save that did not end, is not used (" + cannotRead +
                                           "); it is kept as " + file + ".tmp.damaged",
                                       true}};
         }},
        {"a temporary file that cannot be read, beside one moved aside before", Bytes, Unreadable, nullptr, 0, false,
         [&](const std::string& file) {
             return std::vector<Said>{{file + ".tmp, left by a save that did not end, is not used (" + cannotRead +
                                           "); it is kept as " + file + ".tmp.damaged-2",
                                       true}};
         },
         true},
        {"a whole, newer temporary file beside a folder", Folder, Bytes, nullptr, 0, true,
         [&](const std::string& file) {
             return std::vector<Said>{{MovedAside(file, "it is a folder, not a file", file + ".damaged"), true},
                                      takes(file)};
         }},
        {"a whole, newer temporary file beside a file that cannot be read", Unreadable, Bytes, nullptr, 0, true,
         [&](const std::string& file) {
             return std::vector<Said>{{MovedAside(file, cannotRead, file + ".damaged"), true}, takes(file)};
         }},
        {"a whole, newer temporary file beside a folder, in a read-only folder", Folder, Bytes, MakeReadOnly, EACCES,
         false, nullptr},
        {"a whole, newer temporary file beside a folder whose every name aside is taken", Folder, Bytes,
         TakeEveryNameAside, EEXIST, false, nullptr},
    };
    const auto now = Clock::now();
    for (const Store& store : kStores)
    {
        const std::string whole = Golden(store.Golden);
        const std::string earlier =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<" + std::string(store.Root) + ">\n</" + store.Root + ">\n";
        for (const Case& c : cases)
        {
            const std::string what = std::string(store.Name) + ", " + c.What;
            qvtest::TempFolder tmp;
            const std::string file = tmp / store.File;
            // Lays `laid` at `path`, with the bytes of `bytes`, `age` seconds old.
            auto lay = [&](const std::string& path, Laid laid, const std::string& bytes, int age) {
                if (laid == Folder)
                    tmp.Write(path.substr(tmp.Path().size() + 1) + "/inside", "kept");
                else
                    tmp.Write(path.substr(tmp.Path().size() + 1), bytes);
                std::filesystem::last_write_time(path, now - std::chrono::seconds(age));
            };
            lay(file, c.File, earlier, 100);
            lay(file + ".tmp", c.Temporary, c.Temporary == Folder ? std::string() : whole, 10);
            if (c.EarlierAside)
                tmp.Write(std::string(store.File) + ".tmp.damaged", "earlier");
            GiveToPlayer(tmp.Path());
            for (const auto& laid : {std::make_pair(file, c.File), std::make_pair(file + ".tmp", c.Temporary)})
                if (laid.second == Unreadable)
                    ::chmod(laid.first.c_str(), 0);
            const bool saves = !c.Stop;
            if (c.Stop)
                c.Stop(file);
            const std::vector<Said> lines =
                c.Lines ? c.Lines(file)
                        : std::vector<Said>{{KeptUnused(file, "it is a folder, not a file", c.MoveError), true}};
            ExpectStartAsPlayer(store, tmp.Path(), lines, saves, what);

            ::chmod(FolderOf(file).c_str(), 0755);
            if (!saves)
            {
                EXPECT_EQ(ReadFile(file + "/inside"), "kept") << what << ": nothing on the disk is touched";
                EXPECT_TRUE(ReadFile(file + ".tmp") == whole) << what << ": nothing on the disk is touched";
                continue;
            }
            // The one of the two that was not used is kept aside.
            const std::string aside = c.TakesTheTemporaryFile ? file + ".damaged"
                                                              : file + ".tmp.damaged" + (c.EarlierAside ? "-2" : "");
            if (c.EarlierAside)
            {
                EXPECT_EQ(ReadFile(file + ".tmp.damaged"), "earlier") << what;
            }
            const Laid keptAside = c.TakesTheTemporaryFile ? c.File : c.Temporary;
            if (keptAside == Folder)
                EXPECT_EQ(ReadFile(aside + "/inside"), "kept") << what;
            else
            {
                ::chmod(aside.c_str(), 0644);
                EXPECT_TRUE(ReadFile(aside) == (c.TakesTheTemporaryFile ? earlier : whole)) << what;
            }
            EXPECT_FALSE(std::filesystem::exists(file + ".tmp")) << what;
            // What the store read (the state of the temporary file taken, or
            // of the file) is what it saved, with both sessions' changes.
            const std::string saved = ReadFile(file);
            EXPECT_EQ(saved.find("Zo") != std::string::npos || saved.find("AAA-1") != std::string::npos,
                      c.TakesTheTemporaryFile)
                << what << "\n" << saved;
            EXPECT_EQ(Occurrences(saved, store.Change), 2u) << what;
        }
    }
}

// Text that is not UTF-8 anywhere in a store's file (a name, a campaign id, a
// profile's guid ...) would be read with its bytes replaced, or name nothing,
// and the next save would write it back changed: the file is reported as
// damaged instead, saying where the bad text is (the line of bytes that are
// no text; the attribute whose character reference makes such a byte), and
// moved aside as it was, while the store saves afresh. Valid UTF-8 in the same place (U+FFFD
// itself too) is read and saved back as it was.
TEST_F(SaveFailures, TextThatIsNotUtf8KeepsTheFileAndSaysWhere)
{
    struct Place
    {
        const char* Store;  ///< the name in kStores
        std::string Value;  ///< a quoted value of the store's golden file; every one gets the text
        const char* Holder; ///< the first attribute in the file that holds it
    };
    const Place places[] = {
        {"profiles", "\"Zo\xc3\xab &amp; &quot;Co&quot;\"",
         "the attribute \"current_profile_name\" of <Profiles>"}, // and the profile's name
        {"profiles", "\"main\"", "the attribute \"camapign_id\" of <last_game_info>"}, // and the campaign's id
        {"profiles", "\"CG-2\"", "the attribute \"guid\" of <campaign>"},
        {"profiles", "\"Hard\"", "the attribute \"dif_level_id\" of <last_game_info>"},
        {"profiles", "\"bonus_fire\"", "the attribute \"name\" of <action>"},
        {"profiles", "\"a&lt;b\"", "the attribute \"name\" of <param>"},
        {"records", "\"Zo\xc3\xab\"", "the attribute \"name\" of <record>"},
        {"records", "\"user&lt;1&gt;\"", "the attribute \"camp_name\" of <record>"},
        {"options", "\"AAA-1\"", "the attribute \"guid\" of <profile_options>"},
    };
    enum Kind
    {
        Utf8,      ///< text: read and saved back
        Bytes,     ///< bytes that are no text: the line is named
        Reference, ///< a character reference to such a byte: the attribute is named
    };
    struct Text
    {
        const char* What;
        std::string Written;
        Kind Is;
    };
    const Text texts[] = {
        {"bytes never in UTF-8, an overlong NUL", "\xff\xfe\xc0\x80" "bad", Bytes},
        {"a Latin-1 letter (it leads a sequence)", "Zo\xeb", Bytes},
        {"a sequence cut short", "ab\xe2\x82", Bytes},
        {"a lone continuation byte", "\x80x", Bytes},
        {"an encoded surrogate", "\xed\xa0\x80", Bytes},
        {"past U+10FFFF", "\xf4\x90\x80\x80", Bytes},
        {"a reference to a byte that is no text", "Zo&#xEB;", Reference},
        {"two-byte letters", "Zo\xc3\xab", Utf8},
        {"a four-byte character", "\xf0\x9f\x8e\xae", Utf8},
        {"U+FFFD itself", "\xef\xbf\xbd", Utf8},
    };
    auto count = [](const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    for (const Place& place : places)
    {
        const Store& store = *std::find_if(std::begin(kStores), std::end(kStores),
                                           [&](const Store& s) { return std::string(s.Name) == place.Store; });
        for (const Text& text : texts)
        {
            const std::string what = std::string(store.Name) + ", " + place.Value + ": " + text.What;
            const std::string quoted = "\"" + text.Written + "\"";
            std::string content = Golden(store.Golden);
            const size_t first = content.find(place.Value);
            ASSERT_NE(first, std::string::npos) << what;
            const size_t line = 1 + static_cast<size_t>(std::count(content.begin(), content.begin() + first, '\n'));
            for (size_t at = first; at != std::string::npos; at = content.find(place.Value, at + quoted.size()))
                content.replace(at, place.Value.size(), quoted);
            qvtest::TempFolder tmp;
            tmp.Write(store.File, content);
            const std::string file = tmp / store.File;

            qvtest::CLogCapture log;
            qvtest::StandardErrorPipe err;
            ASSERT_TRUE(err.IsSet());
            const std::function<bool()> save = store.Open(qv::misc::ConvertUtf8ToWide(tmp.Path()));
            const bool saved = save();
            if (text.Is == Utf8)
            {
                EXPECT_TRUE(saved) << what;
                const std::string written = ReadFile(file);
                EXPECT_GE(count(written, quoted), count(content, quoted))
                    << what << ": read and saved back as it was\n" << written;
                EXPECT_EQ(log.Count("damaged"), 0) << what;
                EXPECT_EQ(err.Take(), "") << what;
                continue;
            }
            const std::string report =
                MovedAside(file, (text.Is == Bytes ? "line " + std::to_string(line) : place.Holder) +
                                     std::string(" is not UTF-8 text"),
                           file + ".damaged");
            EXPECT_TRUE(saved) << what;
            EXPECT_TRUE(ReadFile(file + ".damaged") == content) << what << ": the file is kept as it was";
            EXPECT_EQ(count(ReadFile(file), quoted), 0u) << what << ": nothing of it is used";
            EXPECT_FALSE(std::filesystem::exists(file + ".tmp")) << what;
            EXPECT_EQ(log.Count(report), 1) << what;
            EXPECT_EQ(err.Take(), report + "\n") << what;
        }
    }
}

} // namespace
