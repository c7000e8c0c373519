// Files saved whole on a failing disk. Whichever step of a save fails (the
// temporary file's creation, a write, the flush, the sync, the close or the
// rename), whether the save ends at once or on the saving thread (its sync,
// close and rename), the previous file stays as it was, nothing is left behind (no
// temporary file on disk, no descriptor open), one line names the step and
// the reason (on the log and on standard error), and the next save that the
// disk lets through writes the file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "qv/misc/SaveFile.h"
#include "support/Descriptors.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/SaveSteps.h"
#include "support/SpecialFiles.h"
#include "support/StandardErrorPipe.h"
#include "support/TempFolder.h"

namespace {

using qv::misc::CSaveFile;
using qv::misc::SaveStep;

const char kChannel[] = "saving";

/// The ways callers write a file: its bytes at once, in pieces through a
/// callback, or straight to the stream.
struct Writer
{
    const char* Name;
    std::function<bool(const std::string& path, const std::string& text)> Save;
};

const Writer kWriters[] = {
    {"bytes",
     [](const std::string& path, const std::string& text) {
         return qv::misc::SaveWholeFile(path, text.data(), text.size(), kChannel);
     }},
    {"pieces",
     [](const std::string& path, const std::string& text) {
         return qv::misc::SaveWholeFile(path, kChannel, [&](CSaveFile& file) {
             const size_t half = text.size() / 2;
             return file.Write(text.data(), half) && file.Write(text.data() + half, text.size() - half);
         });
     }},
    {"stream",
     [](const std::string& path, const std::string& text) {
         CSaveFile file(path, kChannel);
         if (file.Get())
             std::fputs(text.c_str(), file.Get());
         return file.Commit();
     }},
    {"stream, ended on the saving thread",
     [](const std::string& path, const std::string& text) {
         auto file = std::make_unique<CSaveFile>(path, kChannel);
         if (file->Get())
             std::fputs(text.c_str(), file->Get());
         const bool handedOver = CSaveFile::CommitInBackground(std::move(file));
         // What the saving thread did is known once it has ended the file.
         CSaveFile::FinishBackgroundCommits();
         return handedOver && std::filesystem::is_regular_file(path) && qvtest::TempFolder::Read(path) == text;
     }},
};

std::set<std::string> Listing(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

/// The failure as standard error shows it; `kept`: there was a previous file.
std::string Failure(const std::string& path, const std::string& step, const std::string& reason, bool kept = true)
{
    return "save of " + path + " failed (" + step + ": " + reason + "); " +
           (kept ? "the previous file is kept" : "no previous file is there");
}

/// The failure as the log shows it.
std::string FailureLine(const std::string& path, const std::string& step, const std::string& reason, bool kept = true)
{
    return std::string("[") + kChannel + "][3]: " + Failure(path, step, reason, kept);
}

class SaveFile : public ::testing::Test
{
protected:
    void TearDown() override { CSaveFile::SetStepHook(nullptr); }
};

TEST_F(SaveFile, EveryFailingStepKeepsThePreviousFile)
{
    const std::string next(10000, 'n'); // more than a stream's buffer
    for (const Writer& writer : kWriters)
        for (const qvtest::SaveStepCase& step : qvtest::kSaveSteps)
        {
            SCOPED_TRACE(std::string(writer.Name) + ", failing step: " + step.Logged);
            qvtest::TempFolder tmp;
            const std::string file = tmp.Write("kept.dat", "previous");
            qvtest::StandardErrorPipe err;
            ASSERT_TRUE(err.IsSet());
            const size_t descriptors = qvtest::OpenDescriptors();

            std::vector<SaveStep> seen;
            CSaveFile::SetStepHook([&](SaveStep s, const std::string& path) {
                EXPECT_EQ(path, file);
                if (seen.empty() || seen.back() != s)
                    seen.push_back(s);
                return s == step.Which ? step.Error : 0;
            });
            qvtest::CLogCapture log;
            EXPECT_FALSE(writer.Save(file, next));

            // The steps ran in their order up to the failing one, and none after it.
            std::vector<SaveStep> expected;
            for (const qvtest::SaveStepCase& s : qvtest::kSaveSteps)
            {
                expected.push_back(s.Which);
                if (s.Which == step.Which)
                    break;
            }
            EXPECT_EQ(seen, expected);
            EXPECT_EQ(qvtest::TempFolder::Read(file), "previous");
            EXPECT_EQ(Listing(tmp.Path()), std::set<std::string>{"kept.dat"});
            EXPECT_EQ(qvtest::OpenDescriptors(), descriptors);
            EXPECT_EQ(log.lines, std::vector<std::string>{FailureLine(file, step.Logged, std::strerror(step.Error))});
            // The log may lie on the disk that failed: standard error has the line too.
            EXPECT_EQ(err.Take(), Failure(file, step.Logged, std::strerror(step.Error)) + "\n");

            // The disk has room again.
            CSaveFile::SetStepHook(nullptr);
            EXPECT_TRUE(writer.Save(file, next));
            EXPECT_EQ(qvtest::TempFolder::Read(file), next);
            EXPECT_EQ(Listing(tmp.Path()), std::set<std::string>{"kept.dat"});
        }
}

// The system itself refuses the writes (a file may grow no further, as on a
// full disk): the save stops at its writes with the system's reason, and its
// line says what stays: the previous file, or none where there was none.
TEST_F(SaveFile, AFileThatCannotGrowKeepsThePreviousFile)
{
    const std::string next(64 * 1024, 'n');
    for (const Writer& writer : kWriters)
        for (const bool previous : {true, false})
        {
            SCOPED_TRACE(std::string(writer.Name) + (previous ? ", a previous file" : ", no previous file"));
            qvtest::TempFolder tmp;
            const std::string file = previous ? tmp.Write("kept.dat", "previous") : tmp / "kept.dat";
            qvtest::CLogCapture log;
            qvtest::StandardErrorPipe err;
            ASSERT_TRUE(err.IsSet());
            {
                qvtest::FileSizeLimit limit(4096);
                ASSERT_TRUE(limit.IsSet());
                EXPECT_FALSE(writer.Save(file, next));
            }
            if (previous)
            {
                EXPECT_EQ(qvtest::TempFolder::Read(file), "previous");
            }
            EXPECT_EQ(Listing(tmp.Path()), previous ? std::set<std::string>{"kept.dat"} : std::set<std::string>{});
            EXPECT_EQ(log.lines,
                      std::vector<std::string>{FailureLine(file, "write", std::strerror(EFBIG), previous)});
            EXPECT_EQ(err.Take(), Failure(file, "write", std::strerror(EFBIG), previous) + "\n");

            EXPECT_TRUE(writer.Save(file, next));
            EXPECT_EQ(qvtest::TempFolder::Read(file), next);
        }
}

// Content that cannot be made (a picture that does not compress, a source
// that does not read) fails the save like a failed write.
TEST_F(SaveFile, AWriterThatGivesUpKeepsThePreviousFile)
{
    struct Case
    {
        const char* Name;
        std::function<bool(CSaveFile&)> Write;
        const char* Logged;
    };
    const Case cases[] = {
        {"with its reason",
         [](CSaveFile& file) { return file.Write("part", 4) && file.FailWrite("the picture does not compress"); },
         "the picture does not compress"},
        {"without a reason", [](CSaveFile& file) { return file.Write("part", 4) && false; },
         "the content could not be made"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        qvtest::TempFolder tmp;
        const std::string file = tmp.Write("kept.dat", "previous");
        qvtest::CLogCapture log;
        EXPECT_FALSE(qv::misc::SaveWholeFile(file, kChannel, c.Write));
        EXPECT_EQ(qvtest::TempFolder::Read(file), "previous");
        EXPECT_EQ(Listing(tmp.Path()), std::set<std::string>{"kept.dat"});
        EXPECT_EQ(log.lines, std::vector<std::string>{FailureLine(file, "write", c.Logged)});
    }
}

/// The links below `folder`, each with the text it holds.
std::map<std::string, std::string> LinksIn(const std::string& folder)
{
    std::map<std::string, std::string> links;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_symlink())
            links[entry.path().string()] = std::filesystem::read_symlink(entry.path()).string();
    return links;
}

/// Links laid from the path saved on ("saves/kept.dat") to
/// "elsewhere/target.dat".
struct LinkCase
{
    const char* What;
    /// Each link's name and text; "@" stands for the test's folder.
    std::vector<std::pair<std::string, std::string>> Links;
    bool Previous; ///< "elsewhere/target.dat" is there, holding "previous"
};

const LinkCase kLinkCases[] = {
    {"an absolute link", {{"saves/kept.dat", "@/elsewhere/target.dat"}}, true},
    {"a relative link", {{"saves/kept.dat", "../elsewhere/target.dat"}}, true},
    {"a chain of links",
     {{"saves/kept.dat", "middle.dat"},
      {"saves/middle.dat", "@/elsewhere/last.dat"},
      {"elsewhere/last.dat", "target.dat"}},
     true},
    {"a link to no file yet", {{"saves/kept.dat", "../elsewhere/target.dat"}}, false},
};

/// Lays the folders "saves" and "elsewhere", the case's links and its
/// previous file in `tmp`: the path saved on.
std::string LayLinks(const qvtest::TempFolder& tmp, const LinkCase& c)
{
    std::filesystem::create_directories(tmp / "saves");
    std::filesystem::create_directories(tmp / "elsewhere");
    if (c.Previous)
        tmp.Write("elsewhere/target.dat", "previous");
    for (const auto& link : c.Links)
    {
        std::string text = link.second;
        if (text[0] == '@')
            text = tmp.Path() + text.substr(1);
        std::filesystem::create_symlink(text, tmp / link.first);
    }
    return tmp / "saves/kept.dat";
}

// A target that is a symbolic link (absolute, relative, a chain of them) is
// saved where the link finally points, and the link stays: the file kept in
// another folder is the one the save updates. A link that points to nothing
// yet has the file made where it points. A save that fails at any step
// leaves the link and the file it points to as they were, and nothing beside
// either; the failure names the path saved.
TEST_F(SaveFile, ASaveThroughALinkWritesWhereItPointsAndKeepsTheLink)
{
    const std::string next(10000, 'n'); // more than a stream's buffer
    for (const LinkCase& c : kLinkCases)
        for (const Writer& writer : kWriters)
            for (const qvtest::SaveStepCase& step : qvtest::kSaveSteps)
            {
                SCOPED_TRACE(std::string(c.What) + ", " + writer.Name + ", failing step: " + step.Logged);
                qvtest::TempFolder tmp;
                const std::string file = LayLinks(tmp, c);
                const std::string target = tmp / "elsewhere/target.dat";
                const std::map<std::string, std::string> links = LinksIn(tmp.Path());
                const std::set<std::string> saves = Listing(tmp / "saves");
                std::set<std::string> elsewhere = Listing(tmp / "elsewhere");

                CSaveFile::SetStepHook([&](SaveStep s, const std::string& path) {
                    EXPECT_EQ(path, file);
                    return s == step.Which ? step.Error : 0;
                });
                qvtest::CLogCapture log;
                qvtest::StandardErrorPipe err;
                ASSERT_TRUE(err.IsSet());
                EXPECT_FALSE(writer.Save(file, next));
                EXPECT_EQ(LinksIn(tmp.Path()), links);
                if (c.Previous)
                {
                    EXPECT_EQ(qvtest::TempFolder::Read(target), "previous");
                }
                EXPECT_EQ(Listing(tmp / "saves"), saves);
                EXPECT_EQ(Listing(tmp / "elsewhere"), elsewhere);
                EXPECT_EQ(err.Take(), Failure(file, step.Logged, std::strerror(step.Error), c.Previous) + "\n");

                CSaveFile::SetStepHook(nullptr);
                EXPECT_TRUE(writer.Save(file, next));
                EXPECT_EQ(LinksIn(tmp.Path()), links) << "the links stay";
                EXPECT_TRUE(qvtest::TempFolder::Read(target) == next);
                EXPECT_EQ(Listing(tmp / "saves"), saves);
                elsewhere.insert("target.dat");
                EXPECT_EQ(Listing(tmp / "elsewhere"), elsewhere);
            }
}

// The temporary file of a save through a link is made beside the file the
// link points to, which it replaces: a rename cannot cross from the link's
// folder to another file system, and a save cut short must leave it where
// the next start looks for it. Nothing of the save is beside the link.
TEST_F(SaveFile, TheTemporaryFileOfASaveThroughALinkIsBesideTheFileItPointsTo)
{
    for (const LinkCase& c : kLinkCases)
        for (const Writer& writer : kWriters)
        {
            SCOPED_TRACE(std::string(c.What) + ", " + writer.Name);
            qvtest::TempFolder tmp;
            const std::string file = LayLinks(tmp, c);
            const std::set<std::string> saves = Listing(tmp / "saves");
            std::set<std::string> elsewhere = Listing(tmp / "elsewhere");
            elsewhere.insert("target.dat.tmp");
            // The folders as they are at the moment of the rename (on the
            // saving thread for a save ended there).
            int renames = 0;
            std::set<std::string> savesAtRename, elsewhereAtRename;
            CSaveFile::SetBeforeRenameHook([&](const std::string& path) {
                EXPECT_EQ(path, file);
                ++renames;
                savesAtRename = Listing(tmp / "saves");
                elsewhereAtRename = Listing(tmp / "elsewhere");
                return true;
            });
            EXPECT_TRUE(writer.Save(file, "next"));
            EXPECT_EQ(renames, 1);
            EXPECT_EQ(elsewhereAtRename, elsewhere) << "the temporary file is beside the file the link points to";
            EXPECT_EQ(savesAtRename, saves) << "nothing is beside the link";
            EXPECT_EQ(qvtest::TempFolder::Read(tmp / "elsewhere/target.dat"), "next");
        }
}

// A link to what is no file (a folder holding a file, a FIFO, a device
// node), or a chain of links to it, is itself the file saved: the temporary
// file is made beside the link and replaces it. What it points to is never
// written into nor renamed over: it stays where it was, of its kind, and
// nothing is made beside it; the rest of a chain stays.
TEST_F(SaveFile, ASaveThroughALinkToWhatIsNoFileReplacesTheLink)
{
    for (const qvtest::SpecialFile kind :
         {qvtest::SpecialFile::Folder, qvtest::SpecialFile::Fifo, qvtest::SpecialFile::Device})
        for (LinkCase c : {kLinkCases[1], kLinkCases[2]})
            for (const Writer& writer : kWriters)
            {
                SCOPED_TRACE(std::string(c.What) + " to a " + qvtest::NameOf(kind) + ", " + writer.Name);
                qvtest::TempFolder tmp;
                c.Previous = false; // it is laid here
                const std::string file = LayLinks(tmp, c);
                const std::string end = tmp / "elsewhere/target.dat";
                if (!qvtest::LaySpecialFile(kind, end))
                {
                    ASSERT_EQ(kind, qvtest::SpecialFile::Device) << std::strerror(errno);
                    std::printf("a link to a device: not tested, only the administrator makes a device node\n");
                    break;
                }
                const qvtest::FileIdentity laid = qvtest::FileIdentity::Of(end);
                std::map<std::string, std::string> links = LinksIn(tmp.Path());
                links.erase(file);
                const std::set<std::string> elsewhere = Listing(tmp / "elsewhere");
                std::set<std::string> saves = Listing(tmp / "saves");
                saves.insert("kept.dat.tmp");
                std::set<std::string> savesAtRename, elsewhereAtRename;
                CSaveFile::SetBeforeRenameHook([&](const std::string&) {
                    savesAtRename = Listing(tmp / "saves");
                    elsewhereAtRename = Listing(tmp / "elsewhere");
                    return true;
                });
                EXPECT_TRUE(writer.Save(file, "next"));
                EXPECT_EQ(savesAtRename, saves) << "the temporary file is beside the link";
                EXPECT_EQ(elsewhereAtRename, elsewhere);

                const bool replaced = std::filesystem::is_regular_file(std::filesystem::symlink_status(file));
                EXPECT_TRUE(replaced && qvtest::TempFolder::Read(file) == "next") << "the file takes the link's place";
                EXPECT_EQ(qvtest::FileIdentity::Of(end), laid) << "what the link pointed to stays";
                EXPECT_EQ(Listing(tmp / "elsewhere"), elsewhere);
                EXPECT_EQ(LinksIn(tmp.Path()), links) << "the rest of the links stay";
                if (kind == qvtest::SpecialFile::Folder)
                {
                    EXPECT_EQ(Listing(end), std::set<std::string>{"inside"});
                    EXPECT_EQ(qvtest::TempFolder::Read(end + "/inside"), "kept");
                }
            }
}

// Links that make a loop point to no file: the save is made on the path as
// given, which the file then takes.
TEST_F(SaveFile, ASaveThroughALoopOfLinksIsMadeOnThePathGiven)
{
    for (const Writer& writer : kWriters)
    {
        SCOPED_TRACE(writer.Name);
        qvtest::TempFolder tmp;
        std::filesystem::create_symlink("loop.dat", tmp / "kept.dat");
        std::filesystem::create_symlink("kept.dat", tmp / "loop.dat");
        EXPECT_TRUE(writer.Save(tmp / "kept.dat", "next"));
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(tmp / "kept.dat")));
        EXPECT_EQ(qvtest::TempFolder::Read(tmp / "kept.dat"), "next");
        EXPECT_EQ(Listing(tmp.Path()), (std::set<std::string>{"kept.dat", "loop.dat"}));
    }
}

} // namespace
