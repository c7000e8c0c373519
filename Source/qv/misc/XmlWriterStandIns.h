#pragma once
// stand-in until qv/diag/Log.h and qv/misc/StringUtils.h land on main:
// the few log and text helpers the XML writer, the property tree and the
// resource declarations need. Delete this file and switch the callers to
// qv::diag::CLog::Instance().Write, qv::misc::EscapeXml and
// qv::misc::ConvertWideToUtf8 when those exist.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qv {
namespace xmlstandin {

enum { LogTrace = 0, LogInfo = 1, LogWarning = 2, LogError = 3 };

/// Lines written while not null are appended here as "[channel][level]: text"
/// (tests read them back).
inline std::vector<std::string>*& LogCapture()
{
    static std::vector<std::string>* capture = nullptr;
    return capture;
}

inline void Log(const char* channel, int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
inline void Log(const char* channel, int level, const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::string line = std::string("[") + channel + "][" + std::to_string(level) + "]: " + text;
    if (LogCapture())
        LogCapture()->push_back(line);
    else if (level >= LogWarning)
        std::fprintf(stderr, "%s\n", line.c_str());
}

inline void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

inline std::string ConvertWideToUtf8(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        AppendUtf8(out, static_cast<uint32_t>(c));
    return out;
}

inline std::string EscapeXml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default:
            if (c < 32) {
                char ref[8];
                std::snprintf(ref, sizeof(ref), "&#x%02X;", c);
                out += ref;
            } else {
                out += ch;
            }
        }
    }
    return out;
}

/// Reads a whole disk file (stand-in for qv::misc::CGamePack::OpenFile / MapFileW).
inline bool ReadWholeFile(const std::string& path, std::string& out)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out.clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        out.append(buf, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

inline std::string EscapeXmlW(const std::wstring& text) { return EscapeXml(ConvertWideToUtf8(text)); }

} // namespace xmlstandin
} // namespace qv
