#pragma once
// The process-wide log file. Every line reads
//   [hh:mm:ss:mmm][channel][level]: message
// with the time since the file was opened (hours not wrapped at 24); control
// characters of the channel and the message are written escaped.
//
// The file holds to a rate and a size, so that a script that fails many times
// a frame cannot fill the player's disk: a line equal to the one before it
// (channel, level and text) is counted instead of written again, and the count
// is written as one line when a different line comes or the log closes; a run
// writes at most MaxFileBytes, the last line saying that the log stops there.
//
// Lines reach the disk at least once a second: an error line at once, any
// other within FlushIntervalMs of being written (the next line written after
// that, or the main loop's call of FlushWhenDue, flushes the buffer), so a
// crash loses at most the last second of the log, and lines that come in a
// burst cost one flush a second between them.
//
// A write the file refuses (a full disk, the file size limit) stops the log
// for the rest of the run: the lines it took stay, nothing more is tried, and
// one line on standard error says why.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace qv {
namespace diag {

/// Log levels; the line shows the number. Levels from LogError up flush the file.
/// Any int is a level (scripts may pass 7), hence the fixed underlying type.
enum LogLevel : int
{
    LogTrace = 0,
    LogInfo = 1,
    LogWarning = 2,
    LogError = 3
};

/// The one log of the process (created on first use, never destroyed).
class CLog
{
public:
    /// Milliseconds of a wrapping 32-bit clock; only differences are used.
    typedef uint32_t (*ClockFunction)();
    /// Sees every line (channel, level, message without prefix), file or not.
    typedef std::function<void(const char* channel, int level, const std::string& message)> Observer;

    static CLog& Instance();

    /// Opens (replacing) the log file in text mode and writes "log created".
    /// A file that cannot be opened leaves the log closed: lines are dropped.
    void Open(const wchar_t* path);
    /// One line; nothing happens while no file is open (the observer still sees it).
    void Write(const char* channel, int level, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void WriteV(const char* channel, int level, const char* format, va_list args);
    /// The same with a wide format and wide arguments; the file gets UTF-8.
    void WriteW(const char* channel, int level, const wchar_t* format, ...);
    void WriteWV(const char* channel, int level, const wchar_t* format, va_list args);
    /// Keeps the lines written from now on while no file is open (the first
    /// HeldLineLimit of them) and writes them into the file the next Open
    /// makes, right after "log created": start-up reports problems before it
    /// knows where the log goes. A failed Open drops them.
    void HoldUntilOpen();
    static constexpr size_t HeldLineLimit = 1000;
    /// The most a run writes into the file, the line that says it stops included.
    static constexpr size_t MaxFileBytes = 4u * 1024u * 1024u;
    /// A line as it was made, before the file or the observer got it.
    struct Line
    {
        std::string Channel;
        int Level;
        std::string Message;
    };
    /// For work done ahead of its turn: from now on the lines made are kept,
    /// neither written nor shown to the observer, until EndDeferring hands
    /// them over. Replay gives them to the file and the observer when that
    /// work's turn comes, so the log keeps the order of the program's steps.
    /// The lines are made once: the line meter counts them when they are made.
    /// Deferring nests: each EndDeferring hands over the lines made since its
    /// own BeginDeferring.
    void BeginDeferring();
    std::vector<Line> EndDeferring();
    void Replay(const std::vector<Line>& lines);
    /// Flushes the file when one is open (done at exit as well).
    void Flush();
    /// The longest a line the file took waits in its buffer (ms of the log's clock).
    static constexpr uint32_t FlushIntervalMs = 1000;
    /// Flushes the file when the oldest line it holds unflushed was written
    /// FlushIntervalMs or more ago; otherwise nothing (one reading of the
    /// clock). The main loop calls it on every pass, so that a line reaches
    /// the disk within a second though no other line follows it.
    void FlushWhenDue();
    /// Writes "log destroyed" and closes the file.
    void Close();
    bool IsOpen() const { return m_File != nullptr; }

    /// Replaces the clock (tests); null restores the wall clock.
    void SetClock(ClockFunction clock);
    /// Installs (or with an empty function removes) the line observer.
    void SetObserver(Observer observer);

private:
    CLog();
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;
    void Emit(const char* channel, int level, const std::string& message);
    /// To the observer and the file (or held for the file).
    void Deliver(const char* channel, int level, const std::string& message);
    void WriteLine(const char* channel, int level, const std::string& message, uint32_t t);
    /// Writes the count of the lines left out as repeats, if any.
    void WriteRepeats(uint32_t t);
    /// Writes one line as it stands, or the line that says the log stops
    /// when it would not fit under the size limit any more.
    void Put(const char* channel, int level, const std::string& message, uint32_t t);
    /// Stops the log when the file refused a write (`error`: the errno the
    /// write left, 0 when unknown).
    void CheckWrites(int error);
    void ReportFailedWrite(int error);

    FILE* m_File = nullptr;
    std::string m_Path; // of the open file, UTF-8
    bool m_Failed = false; // the file refused a write: the log stopped there
    bool m_Holding = false;
    std::vector<Line> m_Held;
    // Where each BeginDeferring still open started in m_Deferred (they nest).
    std::vector<size_t> m_DeferMarks;
    std::vector<Line> m_Deferred;
    uint32_t m_OpenTimeMs = 0;
    size_t m_Written = 0;  // bytes written into the file this run
    bool m_Stopped = false; // the size limit was reached, or a write failed: nothing more is written
    // The last line written, and how many equal lines followed it unwritten.
    bool m_HasLast = false;
    std::string m_LastChannel;
    int m_LastLevel = 0;
    std::string m_LastMessage;
    unsigned long m_Repeats = 0;
    // The buffer holds lines not flushed yet, the oldest written at
    // m_UnflushedSince (ms since the file was opened).
    bool m_Unflushed = false;
    uint32_t m_UnflushedSince = 0;
    ClockFunction m_Clock;
    Observer m_Observer;
};

/// Writes one line to standard error: the text with its control characters,
/// its line breaks and whatever is not UTF-8 escaped (misc::EscapeControlCharacters),
/// then a line break; flushed. For reports nobody else would see, such as
/// level scripts' errors: one report is one line, and nothing in it can drive
/// the terminal.
///
/// Standard error holds to the log's rules, so that scripts that fail or
/// write many times a frame cannot fill the disk it may go to: an entry equal
/// to the one before it is counted instead of written again (the count is
/// written when a different entry comes, and at exit); an entry longer than
/// MaxErrorEntryBytes is cut there, saying how much was left out; a run
/// writes at most MaxErrorBytes, the last line saying that standard error
/// stops there.
void WriteErrorLine(const std::string& text);
/// The same, keeping the text's own line breaks: for reports of several lines
/// (an alert no box can show). The whole report is one entry.
void WriteErrorReport(const std::string& text);
/// What level scripts print: one entry on standard output, its line breaks
/// kept and its other control characters escaped, then a line break. Standard
/// output holds to the same rules as standard error, with limits of its own
/// (its last line says that standard output stops there).
void WriteOutputText(const std::string& text);
/// The most a run writes to standard error (or to standard output through
/// WriteOutputText), the line that says it stops included.
constexpr size_t MaxErrorBytes = 4u * 1024u * 1024u;
/// The longest entry written whole (bytes, after escaping, without its line break).
constexpr size_t MaxErrorEntryBytes = 4096;
/// Writes the count of entries left out as repeats of the last one, if any,
/// on both streams. Done at exit too.
void FlushErrorRepeats();
/// Writes the counts of repeats held back, then starts both streams' limits
/// afresh, as a run starts them: for tests, each of which is a run of its own
/// as far as these limits go.
void RestartErrorLimits();

/// Called once for every line made: written to the log (or seen by its
/// observer, or held for it) and written to standard error by WriteErrorLine
/// or WriteErrorReport. The script host
/// charges the line to the script that made it; null removes the meter.
typedef void (*LineMeter)();
void SetLineMeter(LineMeter meter);

/// Script-facing log calls: the text is logged as it is, never used as a format.
void LogA(const char* channel, int level, const char* text);
void LogW(const char* channel, int level, const wchar_t* text);

} // namespace diag
} // namespace qv
