// The global text functions: _T (text to a wide string), T_ (text to a narrow
// string) and FormatString (a wide format with one or two values).
#include "qv/misc/bind_misc_declarations.h"

#include "qv/lua/qvbind/Bind.h"
#include "qv/misc/StringUtils.h"

#include <cwchar>
#include <string>
#include <vector>

namespace qv {
namespace lua {
namespace {

std::wstring WideCopy(const std::wstring& text) { return text; }
std::wstring NarrowToWide(const std::string& text) { return misc::AsciiToWide(text); }
std::wstring TextToWide(const char* text) { return misc::AsciiToWide(std::string(text ? text : "")); }
std::string NarrowCopy(const std::string& text) { return text; }
// Wide text goes to UTF-8, so characters above 127 keep their meaning.
std::string WideToNarrow(const std::wstring& text) { return misc::ConvertWideToUtf8(text); }

// ---------------------------------------------------------------- FormatString

/// One value given to FormatString: a wide text or an integer.
struct FormatValue
{
    const std::wstring* Text;
    int Number;
};

/// The longest formatted text; longer results are cut.
const size_t FormatLimit = 32767;

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsFlag(wchar_t c) { return c == L'-' || c == L'+' || c == L' ' || c == L'0' || c == L'#'; }

/// Reads the digits at `at` (moving past all of them); false when the number exceeds the limit.
bool ReadCount(const std::wstring& text, size_t& at)
{
    unsigned long value = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at)
        if (value <= FormatLimit)
            value = value * 10 + static_cast<unsigned>(text[at] - L'0');
    return value <= FormatLimit;
}

const char* KindName(const FormatValue& value) { return value.Text ? "a wide text" : "an integer"; }

/// Formats the script's format with its values. Only the conversions that fit
/// the values are formatted: "%i" and "%d" take an integer, "%ls" a wide text,
/// each with optional flags, width and precision; "%%" is a per cent sign.
/// Any other conversion, one that meets a value of the other kind, or one
/// left without a value stays in the text as it stands and is reported: the
/// script's format never reads a value that was not given.
std::wstring Format(const std::wstring& format, const std::vector<FormatValue>& values)
{
    std::wstring out;
    std::string problems;
    size_t next = 0;
    int conversion = 0;
    std::vector<wchar_t> buffer(FormatLimit + 1);
    auto problem = [&problems, &conversion](const std::wstring& spec, const std::string& why) {
        problems += "\n  conversion " + std::to_string(conversion) + " \"" + misc::ConvertWideToUtf8(spec) + "\" " + why;
    };
    for (size_t i = 0; i < format.size() && out.size() < FormatLimit;)
    {
        if (format[i] != L'%')
        {
            out += format[i++];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == L'%')
        {
            out += L'%';
            i += 2;
            continue;
        }
        ++conversion;
        size_t j = i + 1;
        while (j < format.size() && IsFlag(format[j]))
            ++j;
        bool countsFit = ReadCount(format, j);
        if (j < format.size() && format[j] == L'.')
        {
            ++j;
            countsFit = ReadCount(format, j) && countsFit;
        }
        bool wide = j < format.size() && format[j] == L'l';
        if (wide)
            ++j;
        const wchar_t kind = j < format.size() ? format[j] : 0;
        const size_t end = j < format.size() ? j + 1 : j;
        const std::wstring spec = format.substr(i, end - i);
        i = end;
        const bool wantsText = wide && kind == L's';
        const bool wantsNumber = !wide && (kind == L'i' || kind == L'd');
        if (!countsFit)
        {
            problem(spec, "asks for a width or precision above " + std::to_string(FormatLimit));
            out += spec;
            continue;
        }
        if (!wantsText && !wantsNumber)
        {
            problem(spec, "is not one of %i, %d and %ls");
            out += spec;
            continue;
        }
        if (next >= values.size())
        {
            problem(spec, "has no value left");
            out += spec;
            continue;
        }
        const FormatValue& value = values[next++];
        if (wantsText != (value.Text != nullptr))
        {
            problem(spec, std::string("meets value ") + std::to_string(next) + ", " + KindName(value));
            out += spec;
            continue;
        }
        int written = wantsText ? std::swprintf(buffer.data(), buffer.size(), spec.c_str(), value.Text->c_str())
                                : std::swprintf(buffer.data(), buffer.size(), spec.c_str(), value.Number);
        if (written < 0) // longer than the buffer: what fits of it
            buffer[FormatLimit] = 0;
        out += buffer.data();
    }
    if (out.size() > FormatLimit)
        out.resize(FormatLimit);
    if (!problems.empty())
    {
        if (qvbind::CHost* host = qvbind::CHost::GetCurrentHost())
            host->ReportError("FormatString: the format \"%s\" does not fit its values; the conversions below stay as they stand:%s\n",
                              misc::ConvertWideToUtf8(format).c_str(), problems.c_str());
    }
    return out;
}

FormatValue Text(const std::wstring& text) { return FormatValue{&text, 0}; }
FormatValue Number(int number) { return FormatValue{nullptr, number}; }

std::wstring FormatT(const std::wstring& f, const std::wstring& a) { return Format(f, {Text(a)}); }
std::wstring FormatN(const std::wstring& f, int a) { return Format(f, {Number(a)}); }
std::wstring FormatTT(const std::wstring& f, const std::wstring& a, const std::wstring& b) { return Format(f, {Text(a), Text(b)}); }
std::wstring FormatNN(const std::wstring& f, int a, int b) { return Format(f, {Number(a), Number(b)}); }
std::wstring FormatTN(const std::wstring& f, const std::wstring& a, int b) { return Format(f, {Text(a), Number(b)}); }
std::wstring FormatNT(const std::wstring& f, int a, const std::wstring& b) { return Format(f, {Number(a), Text(b)}); }

} // namespace

void DeclareGlobalTextFunctions(qvbind::i::Namespace* globals)
{
    using qvbind::AddFunction;
    using qvbind::Function;
    AddFunction(globals, Function("_T", &WideCopy));
    AddFunction(globals, Function("_T", &NarrowToWide));
    AddFunction(globals, Function("_T", &TextToWide));
    AddFunction(globals, Function("T_", &NarrowCopy));
    AddFunction(globals, Function("T_", &WideToNarrow));
    AddFunction(globals, Function("FormatString", &FormatT));
    AddFunction(globals, Function("FormatString", &FormatN));
    AddFunction(globals, Function("FormatString", &FormatTT));
    AddFunction(globals, Function("FormatString", &FormatNN));
    AddFunction(globals, Function("FormatString", &FormatTN));
    AddFunction(globals, Function("FormatString", &FormatNT));
}

} // namespace lua
} // namespace qv
