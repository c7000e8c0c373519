#include "qv/core/PlatformServices.h"

#include <uuid/uuid.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "qv/diag/Log.h"
#include "qv/diag/Message.h"

namespace qv { namespace core {

void MutexCreate(MutexHandle* handle) { *handle = new std::mutex; }

void MutexDestroy(MutexHandle* handle)
{
    delete *handle;
    *handle = nullptr;
}

void MutexLock(MutexHandle* handle) { (*handle)->lock(); }
bool MutexTryLock(MutexHandle* handle) { return (*handle)->try_lock(); }
void MutexUnlock(MutexHandle* handle) { (*handle)->unlock(); }

void SleepMs(unsigned ms)
{
    timespec req;
    req.tv_sec = ms / 1000;
    req.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    // Resume after signals so the full time passes.
    while (nanosleep(&req, &req) == -1 && errno == EINTR) {}
}

void StartBackgroundTask(void (*)(void*), void*) {}

uint32_t GetCurrentTimeMs()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000u + static_cast<uint64_t>(tv.tv_usec) / 1000u);
}

void FormatDateTime(const time_t* when, char* out)
{
    tm t;
    std::memset(&t, 0, sizeof t);
    localtime_r(when, &t);
    std::snprintf(out, 32, "%04d.%02d.%02d.%02d.%02d.%02d", t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

bool ParseDateTime(time_t* out, const char* text)
{
    if (!text)
        return false;
    tm t;
    std::memset(&t, 0, sizeof t);
    if (std::sscanf(text, "%d.%d.%d.%d.%d.%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec) != 6)
        return false;
    // Let the C library decide whether daylight saving applied at that time;
    // a fixed 0 would bring summer times back one hour off.
    t.tm_isdst = -1;
    time_t value = mktime(&t);
    if (value == static_cast<time_t>(-1))
        return false;
    *out = value;
    return true;
}

time_t GetCurrentDateTime(time_t* out)
{
    time_t now = time(nullptr);
    if (out)
        *out = now;
    return now;
}

bool FormatDateLocalized(const time_t* when, char* out)
{
    static bool s_LocaleSet = false;
    if (!s_LocaleSet)
    {
        std::setlocale(LC_TIME, "");
        s_LocaleSet = true;
    }
    tm t;
    std::memset(&t, 0, sizeof t);
    localtime_r(when, &t);
    char buffer[64];
    size_t n = std::strftime(buffer, sizeof buffer, "%x", &t);
    if (n == 0)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(buffer[i]) > 127)
            return false;
    std::memcpy(out, buffer, n + 1);
    return true;
}

namespace {
std::wstring WidenUtf8(const std::string& text)
{
    // Paths are UTF-8 bytes; decode them in full (no escapes).
    std::wstring out;
    size_t i = 0;
    while (i < text.size())
    {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) cp = c;
        else if ((c >> 5) == 6) { len = 2; cp = c & 0x1F; }
        else if ((c >> 4) == 14) { len = 3; cp = c & 0x0F; }
        else if ((c >> 3) == 30) { len = 4; cp = c & 0x07; }
        if (len > 1)
        {
            if (i + len > text.size()) { cp = 0xFFFD; len = 1; }
            else
                for (size_t k = 1; k < len; ++k)
                {
                    unsigned char d = static_cast<unsigned char>(text[i + k]);
                    if ((d >> 6) != 2) { cp = 0xFFFD; len = k; break; }
                    cp = (cp << 6) | (d & 0x3F);
                }
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += len;
    }
    return out;
}
} // namespace

std::wstring GetApplicationSupportFolder()
{
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The XDG rules ignore a relative value.
    if (xdg && xdg[0] == '/')
        base = xdg;
    else
    {
        const char* home = std::getenv("HOME");
        if (!home || !home[0])
            return std::wstring();
        base = std::string(home) + "/.local/share";
    }
    if (base.empty() || base.back() != '/')
        base += '/';
    return WidenUtf8(base);
}

std::string GetResourceFolder()
{
    const char* env = std::getenv("QV_DATA_DIR");
    if (env && env[0])
        return env;
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "data";
    exe[n] = 0;
    std::string path(exe);
    size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const std::string beside = folder + "/data";
#ifdef QV_INSTALL_DATA_FROM_BIN
    // An installed game keeps its data under share/, not beside the program.
    struct stat info;
    const std::string installed = folder + "/" + QV_INSTALL_DATA_FROM_BIN;
    if (stat(beside.c_str(), &info) != 0 && stat(installed.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return installed;
#endif
    return beside;
}

namespace {
std::mutex g_AlertLock;
std::function<void(const std::string&, const std::string&)> g_AlertHook;
} // namespace

void SetAlertCaptureHook(std::function<void(const std::string&, const std::string&)> hook)
{
    std::lock_guard<std::mutex> guard(g_AlertLock);
    g_AlertHook = std::move(hook);
}

void ShowPlatformAlert(const std::string& caption, const std::string& message)
{
    {
        std::lock_guard<std::mutex> guard(g_AlertLock);
        if (g_AlertHook)
        {
            g_AlertHook(caption, message);
            return;
        }
    }
    if (diag::message::IsHeadless() || !diag::message::ShowBox(caption, message, {"OK"}).Shown)
        diag::WriteErrorReport(caption + ": " + message);
}

}} // namespace qv::core

namespace qv { namespace misc {
const char* GenerateGuidString()
{
    static char s_Buffer[37];
    // A random (version 4) identifier from the kernel's random source.
    // uuid_generate is not used: it reseeds the C library's random()/rand()
    // state from the clock and draws from it, so every identifier made (a
    // new profile's) would change the game's random draws from then on, and
    // a game seeded for a replay or a test would no longer play the same.
    uuid_t id;
    size_t got = 0;
    while (got < sizeof id)
    {
        const ssize_t n = getrandom(id + got, sizeof id - got, 0);
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (n < 0 && errno != EINTR)
            break;
    }
    if (got < sizeof id)
        uuid_generate(id); // no random source answered: the library's own way
    else
    {
        id[6] = static_cast<unsigned char>((id[6] & 0x0F) | 0x40); // version 4
        id[8] = static_cast<unsigned char>((id[8] & 0x3F) | 0x80); // RFC 4122 variant
    }
    uuid_unparse(id, s_Buffer);
    return s_Buffer;
}
}} // namespace qv::misc
