#pragma once
// Text formatting for scripts. Format texts come from data (the string table),
// so they are never handed to a printf-style formatter as they are: every
// directive is checked against the argument it takes.
#include <string>

namespace kd {

/// Formats into at most 9999 characters. Directives: "%s" (the next text),
/// "%d" / "%i" (the next number), each with an optional 0 flag, width and
/// precision, and "%%". Each directive takes the next argument in order; one
/// that does not suit its argument, or finds none left, is written as it
/// stands (its argument is still used up). Arguments left over are not used.
std::wstring FormatString(const std::wstring& format, const std::wstring& text);
std::wstring FormatString(const std::wstring& format, int number, const std::wstring& text1,
                          const std::wstring& text2);
std::wstring FormatString(const std::wstring& format, const std::wstring& text0, int number,
                          const std::wstring& text1, const std::wstring& text2);

} // namespace kd
