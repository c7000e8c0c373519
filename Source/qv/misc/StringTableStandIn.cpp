// stand-in until qv/diag/Log.h and qv/diag/Message.h land (see the header).
#include "qv/misc/StringTableStandIn.h"

#include <cstdarg>
#include <cstdio>

namespace qv {
namespace standin {

void LogLine(const char* channel, int level, const char* format, ...)
{
    std::fprintf(stderr, "[%s][%i]: ", channel, level);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

void ShowMessage(const char* caption, const char* message)
{
    LogLine("message", 1, "caption: %s\nmessage: %s", caption, message);
}

} // namespace standin
} // namespace qv

#include <cstdlib>
#include <cstring>

namespace qv {
namespace standin {

const void* OpenDataFile(const char* path, uint32_t* size)
{
    if (size)
        *size = 0;
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    std::string bytes;
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.append(chunk, got);
    std::fclose(file);
    if (bytes.size() > 0xFFFFFFFFu)
        return nullptr;
    void* data = std::malloc(bytes.size() ? bytes.size() : 1);
    if (!data)
        return nullptr;
    std::memcpy(data, bytes.data(), bytes.size());
    if (size)
        *size = static_cast<uint32_t>(bytes.size());
    return data;
}

void CloseDataFile(const void* data)
{
    std::free(const_cast<void*>(data));
}

std::wstring Utf8ToWide(const char* text, size_t length)
{
    std::wstring out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < length)
    {
        const unsigned c = p[i];
        unsigned need = 0;
        uint32_t cp = 0, min = 0;
        if (c < 0x80) { out += static_cast<wchar_t>(c); ++i; continue; }
        else if ((c & 0xE0) == 0xC0) { need = 1; cp = c & 0x1F; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { need = 2; cp = c & 0x0F; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { need = 3; cp = c & 0x07; min = 0x10000; }
        else { out += L'\xFFFD'; ++i; continue; }
        size_t j = 1;
        for (; j <= need && i + j < length && (p[i + j] & 0xC0) == 0x80; ++j)
            cp = (cp << 6) | (p[i + j] & 0x3F);
        if (j <= need || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        {
            out += L'\xFFFD';
            i += j;
            continue;
        }
        out += static_cast<wchar_t>(cp);
        i += j;
    }
    return out;
}

} // namespace standin
} // namespace qv

#include <vector>

namespace qv {
namespace standin {

namespace {

std::string DecodeEntities(const char* p, size_t n)
{
    static const struct { const char* name; char c; } entities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < n;)
    {
        bool done = false;
        if (p[i] == '&')
        {
            for (const auto& e : entities)
            {
                const size_t len = std::strlen(e.name);
                if (n - i >= len && std::memcmp(p + i, e.name, len) == 0)
                {
                    out += e.c;
                    i += len;
                    done = true;
                    break;
                }
            }
        }
        if (!done)
            out += p[i++];
    }
    return out;
}

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

bool ParseXml(const char* data, size_t size, void* user, XmlAttributeHandler onAttribute, XmlTextHandler onText)
{
    const char* end = data + size;
    const char* headEnd = static_cast<const char*>(std::memchr(data, '>', size));
    if (!headEnd || std::string(data, headEnd).find("xml") == std::string::npos)
        return false;
    struct Open { const char* textStart; bool hasChild; };
    std::vector<Open> stack;
    const char* p = headEnd + 1;
    while (p < end)
    {
        const char* lt = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        if (!lt)
            break;
        p = lt + 1;
        if (end - lt >= 4 && std::memcmp(lt, "<!--", 4) == 0)
        {
            if (!stack.empty())
                stack.back().hasChild = true;
            const char* close = nullptr;
            for (const char* q = lt + 4; q + 3 <= end; ++q)
                if (std::memcmp(q, "-->", 3) == 0) { close = q; break; }
            if (!close)
                return false;
            p = close + 3;
            continue;
        }
        if (p < end && (*p == '?' || *p == '!'))
        {
            const char* gt = static_cast<const char*>(std::memchr(p, '>', static_cast<size_t>(end - p)));
            if (!gt)
                return false;
            p = gt + 1;
            continue;
        }
        if (p < end && *p == '/')
        {
            if (!stack.empty())
            {
                const Open top = stack.back();
                stack.pop_back();
                if (!top.hasChild && onText)
                {
                    const std::string text = DecodeEntities(top.textStart, static_cast<size_t>(lt - top.textStart));
                    onText(user, text.c_str(), text.size());
                }
            }
            const char* gt = static_cast<const char*>(std::memchr(p, '>', static_cast<size_t>(end - p)));
            if (!gt)
                return false;
            p = gt + 1;
            continue;
        }
        if (!stack.empty())
            stack.back().hasChild = true;
        while (p < end && IsNameChar(*p))
            ++p;
        for (;;)
        {
            while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
                ++p;
            if (p >= end)
                return false;
            if (*p == '>')
            {
                stack.push_back(Open{p + 1, false});
                ++p;
                break;
            }
            if (*p == '/')
            {
                const char* gt = static_cast<const char*>(std::memchr(p, '>', static_cast<size_t>(end - p)));
                if (!gt)
                    return false;
                p = gt + 1;
                break;
            }
            const char* name = p;
            while (p < end && IsNameChar(*p))
                ++p;
            const size_t nameLength = static_cast<size_t>(p - name);
            while (p < end && (*p == ' ' || *p == '='))
                ++p;
            if (p >= end)
                return false;
            if (*p != '"' && *p != '\'')
            {
                if (nameLength == 0)
                    ++p; // stray character inside the tag
                continue;
            }
            const char quote = *p++;
            const char* close = static_cast<const char*>(std::memchr(p, quote, static_cast<size_t>(end - p)));
            if (!close)
                return false;
            const std::string value = DecodeEntities(p, static_cast<size_t>(close - p));
            if (onAttribute)
                onAttribute(user, name, nameLength, value.c_str(), value.size());
            p = close + 1;
        }
    }
    return stack.empty();
}

} // namespace standin
} // namespace qv
