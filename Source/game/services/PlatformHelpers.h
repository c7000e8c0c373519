#pragma once
// Small facts and services of the host system the game asks for: values of
// the application's description (read from "game.xml"'s "settings" group),
// case-insensitive name comparison, the system log, opening a web address,
// processor count and system version.
#include <string>

namespace kd {

/// The value of `key` in the "settings" group of "game.xml"; `fallback` when
/// the key is absent.
std::string GetInfoPlistString(const std::string& key, const std::string& fallback = std::string());
/// The value as a decimal integer; `fallback` when absent or not a number.
int GetInfoPlistInteger(const std::string& key, int fallback);
/// "CFBundleIdentifier" (empty when absent).
std::string GetBundleIdentifier();

/// True when both texts are equal after lower-casing every character.
bool EqualsIgnoreCase(const std::wstring& a, const std::wstring& b);

/// Writes the text as one message to the system log (never used as a format).
void LogText(const std::wstring& text);

/// Opens an http or https address with the desktop's handler (xdg-open, run
/// directly, never through a shell). Other schemes are refused and logged.
/// True when the handler was started.
bool OpenUrlFromUtf8Text(const char* url);
/// Whether `url` is an address OpenUrlFromUtf8Text accepts.
bool IsOpenableUrl(const std::string& url);

/// Processors available (at least 1).
int GetProcessorCount();
/// Major and minor number of the running kernel (uname); 0 0 when unknown.
void GetSystemVersion(int& major, int& minor);

} // namespace kd
