// The data-file checker over a temp folder: CRC comparison, progress and the
// one "changed" per frame, abort part-way, pause, failed lists and names that
// try to leave the data folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ActionRecorder.h"
#include "game/screens/FileChecker.h"
#include "qv/misc/Crc.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// Each test writes an XML list and its data files into a temp folder, makes that folder the
// working directory and runs a checker on the list, whose entries a worker thread then reads. The
// test thread polls state and progress through WaitFor, and then calls the parent's Update, where
// pending notifications are delivered and recorded. Crc and Entry build the list text in the form
// the checker parses. Where timing matters, GatedChecker replaces the per-file read, so progress
// stands still between releases and can be compared exactly.
typedef gametest::ActionRecorder RecordingParent;

/// Lets the test release the worker one entry at a time.
class GatedChecker : public kd::CFileChecker
{
public:
    GatedChecker() : kd::CFileChecker(qv::StringA88("checker")) {}
    // The worker has to end here, while the gate still exists: once this destructor is done the
    // mutex and condition variable are destroyed, and a virtual FileCrc call would no longer reach
    // this class.
    ~GatedChecker() override { Abort(); }

    // Permits add up and may be given before Run. After Release(1) the read with index 0 passes,
    // and a second Release(1) lets index 1 through as well.
    void Release(int entries)
    {
        std::lock_guard<std::mutex> lock(m_GateLock);
        m_Allowed += entries;
        m_Gate.notify_all();
    }
    /// Entry `index` (from 0) waits inside the file read until Abort is asked for.
    int holdUntilAbort = -1;
    /// The file reads begun so far.
    int Started() const
    {
        std::lock_guard<std::mutex> lock(m_GateLock);
        return m_Started;
    }

protected:
    // Numbers each read from 0 as it begins, holds it at the gate, and then lets the real checker
    // compute the CRC. An abort opens the gate too, so a held read still completes instead of
    // being dropped.
    bool FileCrc(const std::string& name, int32_t& crc) const override
    {
        std::unique_lock<std::mutex> lock(m_GateLock);
        const int index = m_Started++;
        if (index == holdUntilAbort) {
            // The lock is given up while this entry is held, so that the test thread can still
            // call Started and Release.
            lock.unlock();
            while (!AbortRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Taken again because the unlock shared by both branches needs an owned lock;
            // std::unique_lock throws when it is unlocked without one.
            lock.lock();
        } else {
            // Entry `index` needs index + 1 permits: with m_Allowed at 1, index 0 passes and index
            // 1 waits. The wait is cut into 1 ms slices because an abort request does not notify
            // this condition variable, so the flag has to be polled.
            while (m_Allowed <= index && !AbortRequested())
                m_Gate.wait_for(lock, std::chrono::milliseconds(1));
        }
        // The file is read without the lock; otherwise Started and Release would block for the
        // length of the read.
        lock.unlock();
        return kd::CFileChecker::FileCrc(name, crc);
    }

private:
    mutable std::mutex m_GateLock;
    mutable std::condition_variable m_Gate;
    // Counts over the life of the object, not per Run, so a second run goes on from the number the
    // first one reached. It is mutable because FileCrc is const.
    mutable int m_Started = 0;
    int m_Allowed = 0;
};

// Polls every millisecond and returns false at the deadline, so callers wrap it in ASSERT_TRUE to
// end the test there. The predicate is tested before the clock, so a condition that already holds
// succeeds at once.
template <typename Pred> bool WaitFor(Pred pred)
{
    // A hang guard: a busy machine may give the checker's thread little time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The CRC as signed decimal text, the form the lists use: the bytes "abc" give "-899311408".
std::string Crc(const std::string& bytes)
{
    return std::to_string(static_cast<int32_t>(qv::misc::CalcCRC(bytes.data(), bytes.size())));
}

// Nothing is escaped, so names must be free of quotes and other XML mark-up, and `extra` has to
// start with its own space to stay apart from the crc attribute.
std::string Entry(const std::string& name, const std::string& crc, const std::string& extra = "")
{
    return "<file name=\"" + name + "\" crc=\"" + crc + "\"" + extra + "/>";
}

struct CheckerTest : ::testing::Test
{
    qvtest::TempFolder folder;
    // Declared after `folder` because it is built from that path; it is also destroyed first,
    // before the folder object. The relative names in the tests, such as "list.xml", resolve
    // through it.
    qvtest::ScopedWorkingDirectory cwd{folder.Path()};
    boost::intrusive_ptr<RecordingParent> parent{new RecordingParent()};

    void WriteList(const std::string& entries)
    {
        folder.Write("list.xml", "<?xml version=\"1.0\"?>\n<files>" + entries + "</files>");
    }
    /// Four files: a and c intact, b changed, d missing.
    void WriteFourFiles()
    {
        folder.Write("data/a.bin", "alpha");
        folder.Write("data/b.bin", "bravo");
        folder.Write("c.bin", std::string(700000, 'c')); // several read chunks
        WriteList(Entry("data/a.bin", Crc("alpha"), " location=\"http://x/a\" size=\"5\" zip=\"true\"") +
                  Entry("data/b.bin", Crc("not bravo")) + Entry("c.bin", Crc(std::string(700000, 'c'))) +
                  Entry("data/d.bin", Crc("delta")));
    }
    // Keeps the order and the duplicates of the checker's result, so a comparison with it also
    // checks the list order.
    static std::vector<std::string> Names(const kd::CFileChecker& c)
    {
        std::vector<std::string> names;
        for (const kd::CFileChecker::FileInfo& f : c.GetChangedFiles())
            names.push_back(f.Name);
        return names;
    }
};

TEST(FileCheckerCrc, IsTheEnginesCrcWithoutFinalInversion)
{
    // The other expectations are computed with CalcCRC itself, so a change in that function could
    // cancel out in them. A fixed number shows it.
    EXPECT_EQ(-899311408, static_cast<int32_t>(qv::misc::CalcCRC("abc", 3)));
}

TEST_F(CheckerTest, ChangedAndMissingFilesAreCollectedInListOrder)
{
    WriteFourFiles();
    boost::intrusive_ptr<kd::CFileChecker> checker(new kd::CFileChecker(qv::StringA88("checker")));
    parent->AddWidget(checker);
    checker->Run("list.xml");
    ASSERT_TRUE(WaitFor([&] { return checker->GetState() != kd::CFileChecker::StateRunning; }));
    EXPECT_EQ(kd::CFileChecker::StateFinished, checker->GetState());
    EXPECT_FLOAT_EQ(1.0f, checker->GetProgress());
    EXPECT_EQ(2u, checker->EnumChangedFiles());
    EXPECT_EQ((std::vector<std::string>{"data/b.bin", "data/d.bin"}), Names(*checker));

    parent->Update();
    parent->Update();
    ASSERT_EQ(1u, parent->actions.size()); // several steps between two frames: one notification
    EXPECT_EQ("changed", parent->actions[0]);
    EXPECT_EQ(checker.get(), parent->senders[0]);
}

TEST_F(CheckerTest, EntryAttributesAreCopiedAndAMatchingListHasNoChangedFiles)
{
    folder.Write("a.bin", "alpha");
    const std::string mismatch = Crc("other");
    // The same file is listed three times with a wrong CRC, so that all three entries come back
    // and can be inspected: repeated names are not merged. Just the exact text "true" sets Zip,
    // and an empty size reads as 0.
    WriteList(Entry("a.bin", mismatch, " location=\"loc\" size=\"5\" zip=\"true\"") +
              Entry("a.bin", mismatch, " zip=\"TRUE\"") + Entry("a.bin", mismatch, " zip=\"1\" size=\"\""));
    kd::CFileChecker checker(qv::StringA88("c"));
    checker.Run("list.xml");
    ASSERT_TRUE(WaitFor([&] { return checker.GetState() != 0; }));
    const kd::CFileChecker::FileInfoList files = checker.GetChangedFiles();
    ASSERT_EQ(3u, files.size());
    auto it = files.begin();
    EXPECT_EQ("loc", it->Location);
    EXPECT_EQ(5u, it->Size);
    EXPECT_TRUE(it->Zip);
    ++it;
    EXPECT_FALSE(it->Zip);
    EXPECT_EQ(0u, it->Size);
    ++it;
    EXPECT_FALSE(it->Zip);

    // All intact, also with a CRC written as its unsigned text.
    const uint32_t raw = qv::misc::CalcCRC("alpha", 5);
    // Both texts stand for the same 32 bits. For "abc", for example, -899311408 and 3395655888 are
    // one CRC.
    WriteList(Entry("a.bin", Crc("alpha")) + Entry("a.bin", std::to_string(raw)));
    // A second Run on the same object starts from an empty result: the three entries found before
    // must be gone.
    checker.Run("list.xml");
    ASSERT_TRUE(WaitFor([&] { return checker.GetState() != 0; }));
    EXPECT_EQ(kd::CFileChecker::StateFinished, checker.GetState());
    EXPECT_EQ(0u, checker.EnumChangedFiles());
    EXPECT_TRUE(checker.GetChangedFiles().empty());
}

TEST_F(CheckerTest, ProgressRisesByAQuarterAndEachFrameTellsOnce)
{
    WriteFourFiles();
    boost::intrusive_ptr<GatedChecker> checker(new GatedChecker());
    parent->AddWidget(checker);
    checker->Run("list.xml");
    // No permit has been given yet, so the worker cannot get past its first read and progress is
    // still 0; the one notification comes from the start alone.
    parent->Update(); // the start of the check
    EXPECT_EQ(1u, parent->actions.size());
    EXPECT_FLOAT_EQ(0.0f, checker->GetProgress());

    // One of four entries is worth 0.25. The next read then stops at the gate, so progress cannot
    // move on between the wait and the exact comparison.
    checker->Release(1);
    ASSERT_TRUE(WaitFor([&] { return checker->GetProgress() >= 0.25f; }));
    EXPECT_FLOAT_EQ(0.25f, checker->GetProgress());
    parent->Update();
    EXPECT_EQ(2u, parent->actions.size());
    parent->Update(); // nothing moved
    EXPECT_EQ(2u, parent->actions.size());

    checker->Release(1);
    ASSERT_TRUE(WaitFor([&] { return checker->GetProgress() >= 0.5f; }));
    EXPECT_FLOAT_EQ(0.5f, checker->GetProgress());
    EXPECT_EQ(kd::CFileChecker::StateRunning, checker->GetState());
    checker->Release(1);
    ASSERT_TRUE(WaitFor([&] { return checker->GetProgress() >= 0.75f; }));
    EXPECT_FLOAT_EQ(0.75f, checker->GetProgress());
    parent->Update(); // two steps, one notification
    EXPECT_EQ(3u, parent->actions.size());

    checker->Release(1);
    // Waits for the state rather than for progress 1, so the last step and the finish both lie
    // before the next Update and share one notification.
    ASSERT_TRUE(WaitFor([&] { return checker->GetState() == kd::CFileChecker::StateFinished; }));
    EXPECT_FLOAT_EQ(1.0f, checker->GetProgress());
    parent->Update();
    EXPECT_EQ(4u, parent->actions.size());
}

TEST_F(CheckerTest, AbortPartWayStopsBeforeTheNextEntryAndKeepsWhatWasFound)
{
    WriteFourFiles();
    boost::intrusive_ptr<GatedChecker> checker(new GatedChecker());
    parent->AddWidget(checker);
    // A plain int written without the lock, so it is set before Run starts the worker. Indexes 0
    // and 1 pass with the two permits, and index 2, which is c.bin, is held.
    checker->holdUntilAbort = 2;
    checker->Release(2);
    checker->Run("list.xml");
    // The third read has begun (and waits for the abort): the progress of
    // two entries alone would leave a moment before it starts.
    ASSERT_TRUE(WaitFor([&] { return checker->Started() >= 3; }));
    checker->Abort(); // entry 3 is being read; it completes, entry 4 never starts
    // Checked without waiting: Abort returns once the worker has stopped. Three of four entries
    // were read, hence 0.75, and the missing d.bin was not reached, so b.bin is the one file
    // found.
    EXPECT_EQ(kd::CFileChecker::StateAborted, checker->GetState());
    EXPECT_FLOAT_EQ(0.75f, checker->GetProgress());
    EXPECT_EQ((std::vector<std::string>{"data/b.bin"}), Names(*checker));
    parent->Update();
    EXPECT_EQ(1u, parent->actions.size());

    // Nothing runs now: Abort returns at once, and Run clears the mark again.
    checker->Abort();
    checker->holdUntilAbort = -1;
    // The read count stands at 3 after the aborted run, so this run's reads are numbered 3 to 6.
    // With the two earlier permits 102 are now allowed, which lets them all pass.
    checker->Release(100);
    checker->Run("list.xml");
    ASSERT_TRUE(WaitFor([&] { return checker->GetState() != 0; }));
    EXPECT_EQ(kd::CFileChecker::StateFinished, checker->GetState());
    EXPECT_EQ(2u, checker->EnumChangedFiles()); // started over from an empty list
}

TEST_F(CheckerTest, DestroyingARunningCheckerStopsTheWorker)
{
    WriteFourFiles();
    boost::intrusive_ptr<GatedChecker> checker(new GatedChecker());
    checker->Release(1);
    checker->Run("list.xml");
    // Makes sure the worker is past its first entry, with three still to go, when the checker is
    // destroyed. The widget was given to no parent, so the reset below drops the reference that
    // keeps it alive.
    ASSERT_TRUE(WaitFor([&] { return checker->GetProgress() >= 0.25f; }));
    checker.reset(); // joins; the test would hang or crash otherwise
    SUCCEED();
}

TEST_F(CheckerTest, PauseHoldsTheNotificationUntilItEnds)
{
    WriteFourFiles();
    boost::intrusive_ptr<kd::CFileChecker> checker(new kd::CFileChecker(qv::StringA88("checker")));
    parent->AddWidget(checker);
    // A pause holds back the notification and not the worker: the check below still runs to its
    // end while paused.
    checker->Pause(true);
    checker->Run("list.xml");
    ASSERT_TRUE(WaitFor([&] { return checker->GetState() != 0; }));
    for (int i = 0; i < 3; ++i)
        parent->Update();
    EXPECT_TRUE(parent->actions.empty());
    checker->Pause(false);
    parent->Update();
    EXPECT_EQ(1u, parent->actions.size());

    // Without a parent the mark waits too.
    kd::CFileChecker orphan(qv::StringA88("orphan"));
    orphan.Run("list.xml");
    ASSERT_TRUE(WaitFor([&] { return orphan.GetState() != 0; }));
    orphan.Update();
    boost::intrusive_ptr<kd::CFileChecker> adopted(new kd::CFileChecker(qv::StringA88("late")));
    adopted->Run("list.xml");
    ASSERT_TRUE(WaitFor([&] { return adopted->GetState() != 0; }));
    // Updated before it has a parent: the pending mark must survive this call, so that the Update
    // after AddWidget can still deliver it and bring the total from 1 to 2.
    adopted->Update();
    parent->AddWidget(adopted);
    parent->Update();
    EXPECT_EQ(2u, parent->actions.size());
}

TEST_F(CheckerTest, AListThatCannotBeReadIsAFailureNotAllIntact)
{
    const struct
    {
        const char* what;
        const char* content; // null: no list file
    } cases[] = {
        {"missing list", nullptr},
        {"not XML", "<files><file name=\"a\""},
        {"cut short", "<?xml version=\"1.0\"?>\n<files><file name=\"a.bin\" crc=\"1\"/><file name=\"b"},
        {"no files element", "<?xml version=\"1.0\"?>\n<other><file name=\"a.bin\" crc=\"1\"/></other>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case without content relies on coming first, while the folder has no list.xml yet;
        // the later cases each overwrite the file.
        if (c.content)
            folder.Write("list.xml", c.content);
        qvtest::CLogCapture log;
        boost::intrusive_ptr<kd::CFileChecker> checker(new kd::CFileChecker(qv::StringA88("checker")));
        parent->AddWidget(checker);
        parent->actions.clear();
        checker->Run("list.xml");
        // No wait is needed: the list is read inside Run, so a failure is known when Run returns.
        EXPECT_EQ(kd::CFileChecker::StateFailed, checker->GetState());
        EXPECT_NE(kd::CFileChecker::StateFinished, checker->GetState());
        EXPECT_EQ(0u, checker->EnumChangedFiles());
        EXPECT_EQ(1, log.Count("CFileChecker: the file list list.xml cannot be read"));
        parent->Update();
        EXPECT_EQ(1u, parent->actions.size());
        // The parent is shared by all cases. With the old checker detached, the next case's count
        // of one can come from its own checker alone.
        parent->RemoveWidget(checker.get());
    }

    // An empty list names nothing to check: finished, nothing changed.
    WriteList("");
    kd::CFileChecker checker(qv::StringA88("c"));
    checker.Run("list.xml");
    // With no entries the check is over when Run returns, and progress is a full 1 although there
    // is nothing to divide by.
    EXPECT_EQ(kd::CFileChecker::StateFinished, checker.GetState());
    EXPECT_FLOAT_EQ(1.0f, checker.GetProgress());
}

TEST_F(CheckerTest, UnreadableOrOutsideNamesAlwaysCountAsChanged)
{
    qvtest::TempFolder outside;
    outside.Write("secret.bin", "secret");
    folder.Write("data/inner.bin", "inner");
    ::symlink((outside / "secret.bin").c_str(), (folder / "link.bin").c_str());
    ::mkfifo((folder / "pipe").c_str(), 0600);
    std::filesystem::create_directories(folder / "dir");
    // The outside entries carry the correct CRC of the file they lead to. If such a name were
    // followed it would match and count as intact, so being listed as changed proves the refusal.
    const std::string secretCrc = Crc("secret");
    // Eleven entries, of which the last is the intact one. The first climbs out through ".." and
    // takes the last part of the other folder's path, which leads there when both temp folders lie
    // side by side.
    WriteList(Entry("../" + outside.Path().substr(outside.Path().rfind('/') + 1) + "/secret.bin", secretCrc) +
              Entry(outside / "secret.bin", secretCrc) + Entry("data/../data/inner.bin", Crc("inner")) +
              Entry("link.bin", secretCrc) + Entry("dir", "0") + Entry("pipe", "0") + Entry("gone.bin", "-1") +
              Entry("data/inner.bin", "") + Entry("data/inner.bin", "abc") + Entry("", "0") +
              Entry("data/inner.bin", Crc("inner")));
    qvtest::CLogCapture log;
    kd::CFileChecker checker(qv::StringA88("c"));
    checker.Run("list.xml");
    ASSERT_TRUE(WaitFor([&] { return checker.GetState() != 0; })); // a FIFO must not block the worker
    EXPECT_EQ(kd::CFileChecker::StateFinished, checker.GetState());
    // Everything but the last entry: outside names (also through "..", an
    // absolute path and a link), a folder, a FIFO, a missing file listed with
    // -1, no crc, a crc that is not a number, an empty name.
    EXPECT_EQ(10u, checker.EnumChangedFiles());
    int inner = 0;
    // Compares the name as listed, so "data/../data/inner.bin" is not counted although it leads to
    // the same file.
    for (const kd::CFileChecker::FileInfo& f : checker.GetChangedFiles())
        inner += f.Name == "data/inner.bin";
    EXPECT_EQ(2, inner) << "without crc and with a crc that is not a number; the intact entry is not listed";
    EXPECT_EQ(1, log.Count("crc that is not a number: abc"));
    EXPECT_EQ(1, log.Count("refused entry name \"../"));
    EXPECT_EQ(1, log.Count("refused entry name \"/"));
    EXPECT_EQ(1, log.Count("refused entry name \"data/../data/inner.bin\""));
}

} // namespace
