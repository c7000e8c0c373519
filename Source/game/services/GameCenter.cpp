#include "game/services/GameCenter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>

#include "game/services/SaveFile.h"
#include "qv/core/Application.h"
#include "qv/diag/Log.h"
#include "qv/misc/FileSystem.h"
#include "qv/misc/StringUtils.h"

namespace kd {

namespace {

void GcLog(int level, const char* format, const std::string& text)
{
    qv::diag::CLog::Instance().Write("game", level, format, text.c_str());
}

// Answers wait here until the main thread collects them: the callers' flags
// are plain values of the main thread.
std::mutex g_AnswersLock;
std::deque<std::function<void()>> g_Answers;

void Answer(std::function<void()> answer)
{
    std::lock_guard<std::mutex> lock(g_AnswersLock);
    g_Answers.push_back(std::move(answer));
}

std::recursive_mutex g_RootLock;      // the signed-in flag
std::recursive_mutex g_CacheLock;     // the cache vector and its file
bool g_Authenticated = false;
bool g_CacheLoaded = false;
std::vector<AchievementCacheRecord> g_Cache;

// The file's numbers are little-endian whatever the machine.
template <class U>
void PutLittleEndian(unsigned char* out, U v)
{
    for (size_t i = 0; i < sizeof(U); ++i)
        out[i] = static_cast<unsigned char>(v >> (8 * i));
}

template <class U>
U GetLittleEndian(const unsigned char* in)
{
    U v = 0;
    for (size_t i = 0; i < sizeof(U); ++i)
        v |= static_cast<U>(in[i]) << (8 * i);
    return v;
}

void PutU32(unsigned char* out, uint32_t v) { PutLittleEndian(out, v); }
uint32_t GetU32(const unsigned char* in) { return GetLittleEndian<uint32_t>(in); }

void PutDouble(unsigned char* out, double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    PutLittleEndian(out, bits);
}

double GetDouble(const unsigned char* in)
{
    const uint64_t bits = GetLittleEndian<uint64_t>(in);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

const size_t ProgressOffset = 404;
const size_t PendingOffset = 412;

bool IsValidIdentifier(const std::wstring& id)
{
    return !id.empty() && id.size() < AchievementCacheRecord::IdentifierCapacity;
}

/// One record from its file bytes; false when it holds no usable identifier
/// (no terminator within the field, a value that is no character) or progress.
bool DecodeRecord(const unsigned char* bytes, AchievementCacheRecord& record)
{
    std::wstring id;
    bool terminated = false;
    for (size_t i = 0; i < AchievementCacheRecord::IdentifierCapacity; ++i)
    {
        const uint32_t c = GetU32(bytes + 4 * i);
        if (c == 0)
        {
            terminated = true;
            break;
        }
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        id.push_back(static_cast<wchar_t>(c));
    }
    const double progress = GetDouble(bytes + ProgressOffset);
    if (!terminated || id.empty() || !std::isfinite(progress))
        return false;
    record.Identifier = id;
    record.Progress = progress;
    record.Pending = bytes[PendingOffset] != 0;
    return true;
}

void EncodeRecord(const AchievementCacheRecord& record, unsigned char* bytes)
{
    std::memset(bytes, 0, AchievementCacheRecord::Size);
    for (size_t i = 0; i < record.Identifier.size(); ++i)
        PutU32(bytes + 4 * i, static_cast<uint32_t>(record.Identifier[i]));
    PutDouble(bytes + ProgressOffset, record.Progress);
    bytes[PendingOffset] = record.Pending ? 1 : 0;
}

/// Sends the pending records to the service. With nobody signed in (always,
/// on this platform) they stay pending in the cache.
void ReportPendingAchievements()
{
    if (!IsLocalPlayerAuthenticated())
        return;
}

void ShowView(const char* name, GameCenterViewCallback callback)
{
    // No view can be made here: the request counts as dismissed, so whoever
    // waits for the dismissal (the application's lock) is released.
    GcLog(qv::diag::LogTrace, "the %s view is not available", name);
    Answer([callback] {
        if (callback)
            callback();
    });
}

} // namespace

bool IsGameCenterAvailable() { return false; }

void AuthenticateLocalPlayer(GameCenterAuthCallback callback)
{
    {
        std::lock_guard<std::recursive_mutex> lock(g_RootLock);
        g_Authenticated = false;
    }
    Answer([callback] {
        if (callback)
            callback(IsLocalPlayerAuthenticated());
    });
}

bool IsLocalPlayerAuthenticated()
{
    std::lock_guard<std::recursive_mutex> lock(g_RootLock);
    return g_Authenticated;
}

void ReportScore(const std::string& /*leaderboard*/, int /*score*/)
{
    // Scores are not cached: without a signed-in player there is nobody to
    // send them to, and the record table keeps them.
    if (!IsLocalPlayerAuthenticated())
        return;
}

void ReportAchievementProgress(const std::wstring& achievement, double percent)
{
    LoadAchievementCache();
    SetCachedAchievementProgress(achievement, percent);
    ReportPendingAchievements();
}

void CompleteAchievement(const std::wstring& achievement) { ReportAchievementProgress(achievement, 100.0); }

void ResetAchievements()
{
    if (!IsLocalPlayerAuthenticated())
        return;
}

void ShowLeaderboardView(GameCenterViewCallback callback) { ShowView("leaderboard", callback); }
void ShowGameCenterView(GameCenterViewCallback callback) { ShowView("game center", callback); }
void ShowAchievementsView(GameCenterViewCallback callback) { ShowView("achievements", callback); }

void ProcessGameCenterCallbacks()
{
    // Taken one at a time: an answer may ask for more answers.
    for (;;)
    {
        std::function<void()> next;
        {
            std::lock_guard<std::mutex> lock(g_AnswersLock);
            if (g_Answers.empty())
                return;
            next = std::move(g_Answers.front());
            g_Answers.pop_front();
        }
        next();
    }
}

std::string GetAchievementCachePath()
{
    // Without an application-data folder there is no place for the cache.
    qv::core::CApplication* app = qv::core::CApplication::GetCurrent();
    if (!app || app->GetAppDataFolder().empty())
        return std::string();
    return qv::misc::ConvertWideToUtf8(qv::misc::AppendPath(app->GetAppDataFolder(), L"gc_base.dat"));
}

void LoadAchievementCache()
{
    std::lock_guard<std::recursive_mutex> lock(g_CacheLock);
    if (g_CacheLoaded)
        return;
    g_CacheLoaded = true; // a failed read is not retried in this run
    const std::string path = GetAchievementCachePath();
    FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f)
        return; // no cache yet
    unsigned char count[4];
    if (std::fread(count, 1, sizeof count, f) != sizeof count)
    {
        std::fclose(f);
        GcLog(qv::diag::LogError, "achievement cache %s is too short for its record count; nothing read", path);
        return;
    }
    const uint32_t n = GetU32(count);
    uint32_t read = 0, skipped = 0;
    unsigned char bytes[AchievementCacheRecord::Size];
    for (; read < n; ++read)
    {
        if (std::fread(bytes, 1, sizeof bytes, f) != sizeof bytes)
            break;
        AchievementCacheRecord record;
        if (DecodeRecord(bytes, record))
            g_Cache.push_back(record);
        else
            ++skipped;
    }
    std::fclose(f);
    if (read < n)
        qv::diag::CLog::Instance().Write("game", qv::diag::LogError,
                                         "achievement cache %s holds %u of its %u records; the rest is lost",
                                         path.c_str(), read, n);
    if (skipped)
        qv::diag::CLog::Instance().Write("game", qv::diag::LogError,
                                         "achievement cache %s: %u damaged record(s) left out", path.c_str(), skipped);
}

std::vector<AchievementCacheRecord> GetAchievementCache()
{
    std::lock_guard<std::recursive_mutex> lock(g_CacheLock);
    return g_Cache;
}

bool SetCachedAchievementProgress(const std::wstring& achievement, double percent)
{
    if (!IsValidIdentifier(achievement) || !std::isfinite(percent))
    {
        GcLog(qv::diag::LogError, "achievement progress for \"%s\" refused: the identifier must have 1 to 100 "
              "characters and the progress must be a number", qv::misc::ConvertWideToUtf8(achievement));
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(g_CacheLock);
    for (AchievementCacheRecord& record : g_Cache)
    {
        if (record.Identifier == achievement && record.Progress < percent)
        {
            record.Progress = percent;
            // A report of the old progress may be under way: the raise must
            // still be sent after it.
            record.Pending = true;
            return SaveAchievementCache();
        }
    }
    AchievementCacheRecord record;
    record.Identifier = achievement;
    record.Progress = percent;
    record.Pending = true;
    g_Cache.push_back(record);
    return SaveAchievementCache();
}

bool SaveAchievementCache()
{
    std::lock_guard<std::recursive_mutex> lock(g_CacheLock);
    const std::string path = GetAchievementCachePath();
    if (path.empty())
    {
        GcLog(qv::diag::LogError, "%s", "the achievement cache cannot be saved without an application-data folder");
        return false;
    }
    CSaveFile file(qv::misc::ConvertUtf8ToWide(path));
    unsigned char count[4];
    PutU32(count, static_cast<uint32_t>(g_Cache.size()));
    bool ok = file.Write(count, sizeof count);
    unsigned char bytes[AchievementCacheRecord::Size];
    for (size_t i = 0; ok && i < g_Cache.size(); ++i)
    {
        EncodeRecord(g_Cache[i], bytes);
        ok = file.Write(bytes, sizeof bytes);
    }
    // The commit reports a failed write and keeps the previous cache.
    return file.Commit();
}

void OnAchievementReported(const std::wstring& achievement, double reported, bool failed)
{
    std::lock_guard<std::recursive_mutex> lock(g_CacheLock);
    if (failed)
    {
        for (AchievementCacheRecord& record : g_Cache)
            if (record.Identifier == achievement)
                record.Pending = true;
        return;
    }
    for (auto it = g_Cache.begin(); it != g_Cache.end(); ++it)
    {
        if (it->Identifier != achievement)
            continue;
        if (it->Progress <= reported)
        {
            g_Cache.erase(it);
            SaveAchievementCache();
        }
        return;
    }
}

void ResetAchievementCacheState()
{
    std::lock_guard<std::recursive_mutex> lock(g_CacheLock);
    g_Cache.clear();
    g_CacheLoaded = false;
}

} // namespace kd
