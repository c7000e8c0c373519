#include "qv/diag/Log.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <cwchar>
#include <mutex>
#include <vector>

#include "qv/misc/FileSystem.h"
#include "qv/misc/StringUtils.h"

namespace qv {
namespace diag {
namespace {

LineMeter g_LineMeter = nullptr;

// The log only writes time since it was opened, so a monotonic clock serves
// and a change of the system time never makes the times jump.
uint32_t WallClockMs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::string FormatNarrow(const char* format, va_list args)
{
    if (!format)
        return std::string();
    va_list copy;
    va_copy(copy, args);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&out[0], out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::wstring FormatWide(const wchar_t* format, va_list args)
{
    if (!format)
        return std::wstring();
    // vswprintf does not tell the needed size: grow until the text fits.
    for (size_t cap = 512; cap <= (1u << 18); cap *= 4)
    {
        std::vector<wchar_t> buf(cap);
        va_list copy;
        va_copy(copy, args);
        const int n = std::vswprintf(buf.data(), cap, format, copy);
        va_end(copy);
        if (n >= 0)
            return std::wstring(buf.data(), static_cast<size_t>(n));
    }
    return std::wstring();
}

} // namespace

CLog::CLog() : m_Clock(&WallClockMs) {}

CLog& CLog::Instance()
{
    // Never destroyed: lines may be written from static destructors.
    static CLog* log = new CLog();
    return *log;
}

void CLog::Open(const wchar_t* path)
{
    if (m_File)
        std::fclose(m_File);
    m_OpenTimeMs = m_Clock();
    m_File = OpenFileW(path, L"wt");
    m_Path = misc::ConvertWideToUtf8(path ? path : L"");
    m_Written = 0;
    m_Stopped = false;
    m_Failed = false;
    // What the buffer holds at exit is written by the C library, which tells
    // nobody when that fails: the log writes it itself before.
    static bool flushAtExit = false;
    if (m_File && !flushAtExit)
        flushAtExit = std::atexit([] { Instance().Flush(); }) == 0;
    m_Repeats = 0;
    m_HasLast = false;
    m_Unflushed = false;
    std::vector<Line> held;
    held.swap(m_Held);
    m_Holding = false;
    Write("log", LogInfo, "log created");
    // Lines held from before the file existed (the observer saw them then).
    if (m_File)
        for (const Line& line : held)
            WriteLine(line.Channel.c_str(), line.Level, line.Message, 0);
}

void CLog::HoldUntilOpen()
{
    if (!m_File)
        m_Holding = true;
}

void CLog::Write(const char* channel, int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteV(channel, level, format, args);
    va_end(args);
}

void CLog::WriteV(const char* channel, int level, const char* format, va_list args)
{
    // A stopped file takes nothing more: a flood costs no formatting.
    if ((!m_File || m_Stopped) && !m_Observer && !m_Holding && m_DeferMarks.empty())
        return;
    Emit(channel, level, FormatNarrow(format, args));
}

void CLog::WriteW(const char* channel, int level, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteWV(channel, level, format, args);
    va_end(args);
}

void CLog::WriteWV(const char* channel, int level, const wchar_t* format, va_list args)
{
    if ((!m_File || m_Stopped) && !m_Observer && !m_Holding && m_DeferMarks.empty())
        return;
    Emit(channel, level, misc::ConvertWideToUtf8(FormatWide(format, args)));
}

void CLog::Emit(const char* channel, int level, const std::string& message)
{
    if (g_LineMeter)
        g_LineMeter();
    if (!channel)
        channel = "";
    if (!m_DeferMarks.empty())
    {
        m_Deferred.push_back(Line{channel, level, message});
        return;
    }
    Deliver(channel, level, message);
}

void CLog::Deliver(const char* channel, int level, const std::string& message)
{
    if (m_Observer)
        m_Observer(channel, level, message);
    if (!m_File)
    {
        if (m_Holding && m_Held.size() < HeldLineLimit)
            m_Held.push_back(Line{channel, level, message});
        return;
    }
    WriteLine(channel, level, message, m_Clock() - m_OpenTimeMs);
}

void CLog::BeginDeferring() { m_DeferMarks.push_back(m_Deferred.size()); }

std::vector<CLog::Line> CLog::EndDeferring()
{
    if (m_DeferMarks.empty())
        return {};
    const size_t mark = m_DeferMarks.back();
    m_DeferMarks.pop_back();
    std::vector<Line> lines(std::make_move_iterator(m_Deferred.begin() + static_cast<std::ptrdiff_t>(mark)),
                            std::make_move_iterator(m_Deferred.end()));
    m_Deferred.resize(mark);
    return lines;
}

void CLog::Replay(const std::vector<Line>& lines)
{
    for (const Line& line : lines)
        Deliver(line.Channel.c_str(), line.Level, line.Message);
}

void CLog::WriteLine(const char* channel, int level, const std::string& message, uint32_t t)
{
    if (m_Stopped)
        return;
    if (m_HasLast && level == m_LastLevel && message == m_LastMessage && m_LastChannel == channel)
    {
        ++m_Repeats;
        return;
    }
    WriteRepeats(t);
    Put(channel, level, message, t);
    m_HasLast = true;
    m_LastChannel = channel;
    m_LastLevel = level;
    m_LastMessage = message;
}

void CLog::WriteRepeats(uint32_t t)
{
    if (m_Repeats == 0)
        return;
    const std::string text = "last line repeated " + std::to_string(m_Repeats) + " more times";
    m_Repeats = 0;
    Put(m_LastChannel.c_str(), m_LastLevel, text, t);
}

void CLog::Put(const char* channel, int level, const std::string& message, uint32_t t)
{
    if (m_Stopped)
        return;
    // Channels and texts may come from scripts and data: a control character
    // is written escaped, never acted on by whatever shows the file.
    auto line = [t](const char* lineChannel, int lineLevel, const std::string& text) {
        char prefix[96];
        std::snprintf(prefix, sizeof prefix, "[%02i:%02i:%02i:%03i][", static_cast<int>(t / 3600000u),
                      static_cast<int>(t / 60000u % 60u), static_cast<int>(t / 1000u % 60u),
                      static_cast<int>(t % 1000u));
        std::string out = prefix;
        out += misc::EscapeControlCharacters(lineChannel);
        out += "][" + std::to_string(lineLevel) + "]: ";
        out += misc::EscapeControlCharacters(text);
        out += '\n';
        return out;
    };
    // Room is kept for the line that says the log stops.
    const size_t stopRoom = 160;
    std::string text = line(channel, level, message);
    const bool fits = m_Written + text.size() <= MaxFileBytes - stopRoom;
    if (!fits)
    {
        text = line("log", LogWarning,
                    "the log stops here: it reached its limit of " + std::to_string(MaxFileBytes) + " bytes");
        m_Stopped = true;
    }
    errno = 0;
    std::fwrite(text.data(), 1, text.size(), m_File);
    m_Written += text.size();
    if (!m_Unflushed)
    {
        m_Unflushed = true;
        m_UnflushedSince = t;
    }
    if (level >= LogError || m_Stopped || t - m_UnflushedSince >= FlushIntervalMs)
    {
        std::fflush(m_File);
        m_Unflushed = false;
    }
    CheckWrites(errno);
}

void CLog::CheckWrites(int error)
{
    if (!m_File || m_Failed || !std::ferror(m_File))
        return;
    ReportFailedWrite(error);
}

void CLog::ReportFailedWrite(int error)
{
    // What the file took stays in it, and nothing more is tried: each line
    // would fail again. Standard error is told, since the log cannot say it.
    m_Failed = true;
    m_Stopped = true;
    const std::string reason = error ? std::strerror(error) : "the stream reports a failed write";
    WriteErrorLine("the log " + m_Path + " stops here: writing it failed (" + reason +
                   "); the lines it took before stay in it");
}

void CLog::Flush()
{
    if (!m_File)
        return;
    errno = 0;
    std::fflush(m_File);
    m_Unflushed = false;
    CheckWrites(errno);
}

void CLog::FlushWhenDue()
{
    if (m_File && m_Unflushed && (m_Clock() - m_OpenTimeMs) - m_UnflushedSince >= FlushIntervalMs)
        Flush();
}

void CLog::Close()
{
    if (!m_File)
        return;
    WriteRepeats(m_Clock() - m_OpenTimeMs);
    Write("log", LogInfo, "log destroyed");
    errno = 0;
    const bool closed = std::fclose(m_File) == 0;
    const int error = errno;
    if (!closed && !m_Failed)
        ReportFailedWrite(error);
    m_File = nullptr;
}

void CLog::SetClock(ClockFunction clock)
{
    m_Clock = clock ? clock : &WallClockMs;
}

void CLog::SetObserver(Observer observer)
{
    m_Observer = std::move(observer);
}

void SetLineMeter(LineMeter meter) { g_LineMeter = meter; }

namespace {

// A standard stream, metered like the log file: repeats counted, long entries
// cut, a limit per run. Any thread may write to it, so it has a lock of its own.
class CMeteredStream
{
public:
    /// `name` says which stream it is in the line that says it stops.
    CMeteredStream(std::FILE* file, const char* name) : m_File(file), m_Name(name) {}

    /// One entry, its line breaks escaped or kept as the caller chose.
    void Write(const std::string& text, misc::LineBreaks lineBreaks)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // A stopped stream takes nothing more: a flood costs no escaping.
        if (m_Stopped)
            return;
        std::string entry = misc::EscapeControlCharacters(text, lineBreaks);
        if (m_HasLast && entry == m_Last)
        {
            ++m_Repeats;
            return;
        }
        PutRepeats();
        m_HasLast = true;
        m_Last = entry;
        if (entry.size() > MaxErrorEntryBytes)
            entry = Cut(entry);
        entry += '\n';
        Put(entry);
    }

    void FlushRepeats()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        PutRepeats();
    }

    void Restart()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        PutRepeats();
        m_HasLast = false;
        m_Last.clear();
        m_Written = 0;
        m_Stopped = false;
    }

private:
    // The first MaxErrorEntryBytes of the entry, not ending inside a UTF-8
    // character, and what was left out.
    static std::string Cut(const std::string& entry)
    {
        size_t keep = MaxErrorEntryBytes;
        while (keep > 0 && (static_cast<unsigned char>(entry[keep]) & 0xC0u) == 0x80u)
            --keep;
        return entry.substr(0, keep) + " ... (" + std::to_string(entry.size() - keep) + " more bytes cut)";
    }

    void PutRepeats()
    {
        if (m_Repeats == 0)
            return;
        const std::string text = "last line repeated " + std::to_string(m_Repeats) + " more times\n";
        m_Repeats = 0;
        Put(text);
    }

    // Writes the text as it stands, or the line that says the stream stops
    // when it would not fit under the limit any more.
    void Put(std::string text)
    {
        if (m_Stopped)
            return;
        // Room is kept for the line that says the stream stops.
        const size_t stopRoom = 160;
        if (m_Written + text.size() > MaxErrorBytes - stopRoom)
        {
            text = std::string(m_Name) + " stops here: it reached its limit of " + std::to_string(MaxErrorBytes) +
                   " bytes\n";
            m_Stopped = true;
        }
        std::fwrite(text.data(), 1, text.size(), m_File);
        std::fflush(m_File);
        m_Written += text.size();
    }

    std::FILE* const m_File;
    const char* const m_Name;
    std::mutex m_Lock;
    bool m_HasLast = false;
    std::string m_Last;         // the last entry, escaped, before any cut
    unsigned long m_Repeats = 0; // entries equal to it left out since
    size_t m_Written = 0;       // bytes written this run
    bool m_Stopped = false;     // the limit was reached: nothing more is written
};

CMeteredStream& ErrorStream();
CMeteredStream& OutputStream();

// The stream `Stream()` names, made on first use with its count of repeats
// written at exit. Never destroyed: lines may be written from static
// destructors, and the counts at exit.
template <CMeteredStream& (*Stream)()>
CMeteredStream* MakeStream(std::FILE* file, const char* name)
{
    CMeteredStream* made = new CMeteredStream(file, name);
    std::atexit([] { Stream().FlushRepeats(); });
    return made;
}

CMeteredStream& ErrorStream()
{
    static CMeteredStream* stream = MakeStream<&ErrorStream>(stderr, "standard error");
    return *stream;
}

CMeteredStream& OutputStream()
{
    static CMeteredStream* stream = MakeStream<&OutputStream>(stdout, "standard output");
    return *stream;
}

void WriteToStandardError(const std::string& text, misc::LineBreaks lineBreaks)
{
    if (g_LineMeter)
        g_LineMeter();
    ErrorStream().Write(text, lineBreaks);
}

} // namespace

void WriteErrorLine(const std::string& text)
{
    WriteToStandardError(text, misc::LineBreaks::Escape);
}

void WriteErrorReport(const std::string& text)
{
    WriteToStandardError(text, misc::LineBreaks::Keep);
}

void WriteOutputText(const std::string& text)
{
    if (g_LineMeter)
        g_LineMeter();
    OutputStream().Write(text, misc::LineBreaks::Keep);
}

void FlushErrorRepeats()
{
    ErrorStream().FlushRepeats();
    OutputStream().FlushRepeats();
}

void RestartErrorLimits()
{
    ErrorStream().Restart();
    OutputStream().Restart();
}

void LogA(const char* channel, int level, const char* text)
{
    CLog::Instance().Write(channel, level, "%s", text ? text : "");
}

void LogW(const char* channel, int level, const wchar_t* text)
{
    CLog::Instance().WriteW(channel, level, L"%ls", text ? text : L"");
}

} // namespace diag
} // namespace qv
