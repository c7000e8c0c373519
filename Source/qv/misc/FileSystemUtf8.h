#pragma once
// stand-in until qv/misc/StringUtils.h lands: the UTF-8 <-> UTF-32 codec the
// file layer and the log need. Replace the callers with
// qv::misc::ConvertWideToUtf8 / ConvertUtf8ToWide and delete this file.
#include <cstddef>
#include <string>

namespace qv {
namespace misc {
namespace fsutf8 {

/// UTF-32 -> UTF-8; code points that are not characters become U+FFFD.
std::string ToUtf8(const wchar_t* text, size_t count);
inline std::string ToUtf8(const std::wstring& text) { return ToUtf8(text.c_str(), text.size()); }

/// UTF-8 -> UTF-32; malformed sequences become U+FFFD, one per bad byte.
std::wstring FromUtf8(const char* text, size_t count);
inline std::wstring FromUtf8(const std::string& text) { return FromUtf8(text.c_str(), text.size()); }

} // namespace fsutf8
} // namespace misc
} // namespace qv
