// The game API's text helpers: FormatString, the text conversions and the
// class Time.
#include "game/scripting/GameApiFormat.h"

#include <algorithm>
#include <ctime>
#include <initializer_list>

#include "game/services/GameHelpers.h"
#include "game/scripting/GameApiDeclare.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/misc/StringUtils.h"

namespace kd {

namespace {

// Formats wide text for scripts and binds that formatter, the text conversions and the class Time
// to Lua. Each FormatString overload packs its parameters, in signature order, into a list that
// FormatArguments walks once beside the format. Directives are parsed one at a time, matched with
// the next argument and passed on to SafeSwprintf only in rebuilt form. Output gathers in a local
// buffer, so no state stays between calls.
const size_t FormatCapacity = 10000; // wide characters, the terminator included

struct FormatArgument
{
    // Borrowed, not copied: the string must outlive the FormatArguments call, as the reference
    // parameters of FormatString do.
    const std::wstring* Text; // null: the number
    int Number;
};

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

/// Reads decimal digits at `pos`, keeping the value within `limit`.
size_t ReadCount(const std::wstring& text, size_t& pos, size_t limit)
{
    // Clamping at each digit keeps the product small, so a long run cannot overflow: with limit
    // 10000, "123456" goes 1234, 10000, 10000. The digits past the limit are still consumed. With
    // no digit at `pos` the result is 0.
    size_t value = 0;
    while (pos < text.size() && IsDigit(text[pos]))
        value = std::min(limit, value * 10 + static_cast<size_t>(text[pos++] - L'0'));
    return value;
}

std::wstring FormatArguments(const std::wstring& format, std::initializer_list<FormatArgument> arguments)
{
    wchar_t buffer[FormatCapacity];
    size_t used = 0;
    auto append = [&](const wchar_t* text, size_t length) {
        // The last slot stays free for a terminator. The subtraction cannot wrap, because the loop
        // below runs only while `used` is under 9999 and appends at most once a pass.
        const size_t n = std::min(length, FormatCapacity - 1 - used);
        std::copy(text, text + n, buffer + used);
        used += n;
    };
    const FormatArgument* next = arguments.begin();
    size_t pos = 0;
    while (pos < format.size() && used < FormatCapacity - 1)
    {
        if (format[pos] != L'%')
        {
            append(&format[pos], 1);
            ++pos;
            continue;
        }
        const size_t start = pos++;
        if (pos < format.size() && format[pos] == L'%')
        {
            append(L"%", 1);
            ++pos;
            continue;
        }
        // The flag is taken off before the width is read: "%05d" gives zero and width 5, and 42
        // comes out as "00042".
        const bool zero = pos < format.size() && format[pos] == L'0';
        if (zero)
            ++pos;
        const size_t width = ReadCount(format, pos, FormatCapacity);
        bool hasPrecision = false;
        size_t precision = 0;
        // A lone "." counts as precision 0, so "%.s" writes an empty text.
        if (pos < format.size() && format[pos] == L'.')
        {
            ++pos;
            hasPrecision = true;
            precision = ReadCount(format, pos, FormatCapacity);
        }
        // One "l" is dropped, since numbers are held as int: "%ld" acts as "%d". In "%lld" the
        // second "l" becomes the conversion letter, so "%ll" is copied, an argument is used up and
        // "d" follows as plain text.
        if (pos < format.size() && format[pos] == L'l')
            ++pos;
        if (pos >= format.size())
        {
            // An unfinished directive at the end stays as it stands.
            append(&format[start], format.size() - start);
            break;
        }
        const wchar_t letter = format[pos++];
        // A conversion letter uses up an argument, as it would in printf.
        const bool takes = (letter >= L'a' && letter <= L'z') || (letter >= L'A' && letter <= L'Z');
        // A non-letter leaves the arguments alone: "%-5s" is copied as "%-", then "5s" as plain
        // text, and the next directive still finds the same argument.
        const FormatArgument* argument = takes && next != arguments.end() ? next++ : nullptr;
        const bool text = letter == L's' && argument && argument->Text;
        const bool number = (letter == L'd' || letter == L'i') && argument && !argument->Text;
        if (!text && !number)
        {
            append(&format[start], pos - start);
            continue;
        }
        // The directive rebuilt from its checked parts, for exactly one
        // argument; a text's precision is the most of it that is written.
        std::wstring directive = L"%";
        if (zero)
            directive += L'0';
        if (width)
            directive += std::to_wstring(width);
        // A text's precision is left out here because the text itself is cut below: "%5.2s" with
        // "abc" becomes "%5s" with "ab", padded to five characters.
        if (hasPrecision && !text)
            directive += L"." + std::to_wstring(precision);
        directive += letter;
        const size_t room = FormatCapacity - used;
        const int written =
            text ? qv::SafeSwprintf(buffer + used, room, directive.c_str(),
                                    argument->Text->substr(0, hasPrecision ? precision : std::wstring::npos).c_str())
                 : qv::SafeSwprintf(buffer + used, room, directive.c_str(), argument->Number);
        // A negative result counts as nothing written, so the next output starts at the same
        // place.
        used += static_cast<size_t>(std::max(written, 0));
    }
    // The length is passed because `append` writes no terminator.
    return std::wstring(buffer, used);
}

} // namespace

std::wstring FormatString(const std::wstring& format, const std::wstring& text)
{
    return FormatArguments(format, {{&text, 0}});
}

std::wstring FormatString(const std::wstring& format, int number, const std::wstring& text1, const std::wstring& text2)
{
    // The number comes first, so "%s %s" copies its first "%s" unchanged, using up the number, and
    // puts `text1` in the second.
    return FormatArguments(format, {{nullptr, number}, {&text1, 0}, {&text2, 0}});
}

std::wstring FormatString(const std::wstring& format, const std::wstring& text0, int number, const std::wstring& text1,
                          const std::wstring& text2)
{
    return FormatArguments(format, {{&text0, 0}, {nullptr, number}, {&text1, 0}, {&text2, 0}});
}

namespace gameapi {

void DeclareFormatString(qvbind::i::Namespace* kd)
{
    // The address of an overloaded function is ambiguous, so each type picks one overload; the
    // digit counts its parameters, the format included.
    typedef std::wstring (*Format2)(const std::wstring&, const std::wstring&);
    typedef std::wstring (*Format4)(const std::wstring&, int, const std::wstring&, const std::wstring&);
    typedef std::wstring (*Format5)(const std::wstring&, const std::wstring&, int, const std::wstring&,
                                    const std::wstring&);
    qvbind::AddFunction(kd, qvbind::Function("FormatString", static_cast<Format2>(&FormatString)));
    qvbind::AddFunction(kd, qvbind::Function("FormatString", static_cast<Format4>(&FormatString)));
    qvbind::AddFunction(kd, qvbind::Function("FormatString", static_cast<Format5>(&FormatString)));
}

void DeclareConversions(qvbind::i::Namespace* kd)
{
    // These names are bound by bare address; adding an overload to one would call for a cast, as
    // with FormatString.
    qvbind::AddFunction(kd, qvbind::Function("StringToTime", &StringToTime));
    qvbind::AddFunction(kd, qvbind::Function("StringToIntVector", &StringToIntVector));
    qvbind::AddFunction(kd, qvbind::Function("StringToFloatVector", &StringToFloatVector));
    qvbind::AddFunction(kd, qvbind::Function("StringToFloat", &StringToFloat));
    qvbind::AddFunction(kd, qvbind::Function("StringToInt", &StringToInt));
    qvbind::AddFunction(kd, qvbind::Function("GetCurrTime", &GetCurrTime));
}

void DeclareTime(qvbind::i::Namespace* kd)
{
    qvbind::i::CCl<std::tm>* c = qvbind::Class<std::tm>("Time");
    c->Constructor<>();
    c->Member("tm_sec", &std::tm::tm_sec);
    c->Member("tm_min", &std::tm::tm_min);
    c->Member("tm_hour", &std::tm::tm_hour);
    c->Member("tm_mday", &std::tm::tm_mday);
    // Months count from 0 and years from 1900: December 2024 is `tm_mon` 11 and `tm_year` 124.
    c->Member("tm_mon", &std::tm::tm_mon);
    c->Member("tm_year", &std::tm::tm_year);
    c->Member("tm_wday", &std::tm::tm_wday);
    qvbind::AddClass(kd, c);
}

} // namespace gameapi
} // namespace kd
