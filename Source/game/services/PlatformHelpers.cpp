/*
 * Reads values of the game's XML settings with a fallback, compares names without regard to case,
 * and passes requests to the operating system. The settings readers share Info(), and
 * OpenUrlFromUtf8Text sends an address through IsOpenableUrl before it starts a process. The
 * functions can be called in any order; the one thing kept between calls is the locale cached in
 * Lower.
 */
#include "game/services/PlatformHelpers.h"

#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <syslog.h>

#include <cstdio>
#include <clocale>
#include <cwctype>
#include <locale.h>
#include <wctype.h>
#include <thread>

#include "game/services/GameHelpers.h"
#include "qv/diag/Log.h"
#include "qv/misc/StringUtils.h"

extern char** environ;

namespace kd {

namespace {
// Unicode lower-casing needs a UTF-8 locale; the process may run in "C".
wint_t Lower(wchar_t c)
{
    // Created on the first call and kept. If the system has no such locale the handle is null, and
    // the process locale decides instead.
    static locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return utf8 ? ::towlower_l(static_cast<wint_t>(c), utf8) : std::towlower(static_cast<wint_t>(c));
}

const qv::core::CSettingsGroup& Info() { return GetGameXmlSettings(); }
} // namespace

std::string GetInfoPlistString(const std::string& key, const std::string& fallback)
{
    const qv::core::CSettingsGroup& g = Info();
    return g.IsValue(qv::StringA88(key)) ? g.GetValue(qv::StringA88(key)) : fallback;
}

int GetInfoPlistInteger(const std::string& key, int fallback)
{
    const qv::core::CSettingsGroup& g = Info();
    int v = fallback;
    if (!g.IsValue(qv::StringA88(key)))
        return fallback;
    // An absent key gives the fallback silently, while a value that is present but malformed is
    // logged as well.
    if (!ParseInt(g.GetValue(qv::StringA88(key)), v))
    {
        qv::diag::CLog::Instance().Write("kd", qv::diag::LogError,
                                         "game.xml: \"%s\" of \"settings\" is not a whole number; %d is used",
                                         key.c_str(), fallback);
        return fallback;
    }
    return v;
}

std::string GetBundleIdentifier() { return GetInfoPlistString("CFBundleIdentifier"); }

bool EqualsIgnoreCase(const std::wstring& a, const std::wstring& b)
{
    // Besides being quick, this keeps b[i] within range. Characters are compared one to one, so a
    // letter never equals a pair of letters.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

void LogText(const std::wstring& text)
{
    ::syslog(LOG_INFO, "%s", qv::misc::ConvertWideToUtf8(text).c_str());
}

bool IsOpenableUrl(const std::string& url)
{
    auto starts = [&](const char* p) {
        size_t i = 0;
        for (; p[i]; ++i)
            if (i >= url.size() || std::tolower(static_cast<unsigned char>(url[i])) != p[i])
                return false;
        return url.size() > i;
    };
    if (!starts("http://") && !starts("https://"))
        return false;
    // Refuses spaces, control characters and DEL. The unsigned type matters: as negative values,
    // UTF-8 bytes from 0x80 up would fall below 0x21 and be refused too.
    for (unsigned char c : url)
        if (c < 0x21 || c == 0x7F)
            return false;
    return true;
}

bool OpenUrlFromUtf8Text(const char* url)
{
    const std::string address = url ? url : "";
    if (!IsOpenableUrl(address))
    {
        qv::diag::CLog::Instance().Write("game", qv::diag::LogWarning, "refused to open the address \"%s\"",
                                         address.c_str());
        return false;
    }
    // argv takes pointers to writable characters, hence the local array and the string copy.
    char program[] = "xdg-open";
    std::string arg = address;
    char* argv[] = {program, &arg[0], nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    // posix_spawnp returns the error number itself. Zero means only that the process was started;
    // its exit status is not looked at.
    if (rc != 0)
    {
        qv::diag::CLog::Instance().Write("game", qv::diag::LogError, "cannot start xdg-open for \"%s\"",
                                         address.c_str());
        return false;
    }
    // xdg-open hands the address over and ends quickly; reap it off the main thread.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}

int GetProcessorCount()
{
    // The standard library returns 0 when the count is unknown.
    const unsigned n = std::thread::hardware_concurrency();
    return n ? static_cast<int>(n) : 1;
}

void GetSystemVersion(int& major, int& minor)
{
    // Set first, so that a failed uname or a release text without numbers leaves zeros. A release
    // "6.8.0-generic" gives 6 and 8.
    major = minor = 0;
    struct utsname u;
    if (::uname(&u) == 0)
        std::sscanf(u.release, "%d.%d", &major, &minor);
}

} // namespace kd
