/*
 * Turns attribute texts into numbers, flags, vectors and rectangles. The numeric getters go
 * through Read, which looks the key up, and the DataTo functions through ConvertText; both end in
 * Convert, which handles blank text, bad numbers and the log line in one place. GetDataBool,
 * GetDataText, GetDataVector and GetDataRect use the group's text directly and log nothing.
 */
#include "game/services/DataValues.h"

#include <cstdio>

#include "game/services/GameHelpers.h"
#include "qv/diag/Log.h"

namespace kd {

namespace {

// Text of only spaces, tabs and line ends counts as empty too, so a lone tab reads 0 and is not
// logged as a bad number.
bool IsBlank(const std::string& text)
{
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return false;
    return true;
}

// Converts `text` with `parse`: empty gives zero, a non-number is logged
// (naming it with `describe()`) and leaves `def`.
template <typename T, typename Parse, typename Describe>
T Convert(const std::string& text, T def, Parse parse, Describe describe)
{
    if (IsBlank(text))
        return T(0);
    // The parser writes to a copy and a failure returns `def` itself, so nothing a failed parse
    // leaves in `value` reaches the caller.
    T value = def;
    if (!parse(text, value))
    {
        qv::diag::CLog::Instance().Write("data", qv::diag::LogError, "%s: \"%s\" is not a number; the default is kept",
                                         describe().c_str(), text.c_str());
        return def;
    }
    return value;
}

template <typename T, typename Parse>
T Read(const qv::core::CSettingsGroup& group, const char* key, T def, Parse parse)
{
    const qv::StringA88 k(key);
    if (!group.IsValue(k))
        return def;
    // Convert calls this lambda only for a bad number, so good values never pay for building the
    // name.
    return Convert<T>(group.GetValue(k), def, parse,
                      [&] { return std::string(group.GetId().c_str()) + "." + key; });
}

template <typename T, typename Parse>
T ConvertText(const std::string& text, T def, const char* what, Parse parse)
{
    // A null `what` must be replaced here, since a std::string cannot be made from a null pointer.
    return Convert<T>(text, def, parse, [what] { return std::string(what ? what : "value"); });
}

bool ParseInt32(const std::string& text, int& out) { return ParseInt(text, out); }
bool ParseUInt32(const std::string& text, uint32_t& out)
{
    unsigned v = 0;
    if (!ParseUInt(text, v))
        return false;
    out = v;
    return true;
}
bool ParseFloat32(const std::string& text, float& out) { return ParseFloat(text, out); }

} // namespace

int GetDataInt(const qv::core::CSettingsGroup& group, const char* key, int def)
{
    return Read<int>(group, key, def, ParseInt32);
}

uint32_t GetDataUInt(const qv::core::CSettingsGroup& group, const char* key, uint32_t def)
{
    return Read<uint32_t>(group, key, def, ParseUInt32);
}

float GetDataFloat(const qv::core::CSettingsGroup& group, const char* key, float def)
{
    return Read<float>(group, key, def, ParseFloat32);
}

bool GetDataBool(const qv::core::CSettingsGroup& group, const char* key, bool def)
{
    const qv::StringA88 k(key);
    if (!group.IsValue(k))
        return def;
    // The match is exact: "TRUE", "1" or empty text give false even when `def` is true.
    return group.GetValue(k) == "true";
}

bool GetDataIntBool(const qv::core::CSettingsGroup& group, const char* key, bool def)
{
    // The default travels as 1 or 0, so a non-number keeps it, while blank text gives false even
    // when `def` is true.
    return GetDataInt(group, key, def ? 1 : 0) != 0;
}

std::string GetDataText(const qv::core::CSettingsGroup& group, const char* key, const std::string& def)
{
    const qv::StringA88 k(key);
    return group.IsValue(k) ? group.GetValue(k) : def;
}

qv::misc::Vector<float> GetDataVector(const qv::core::CSettingsGroup& group, const char* key,
                                      const qv::misc::Vector<float>& def)
{
    const qv::StringA88 k(key);
    if (!group.IsValue(k))
        return def;
    // sscanf stops at the first part that is no number and leaves the rest untouched, so these
    // zeros survive: "12" gives (12, 0).
    qv::misc::Vector<float> v(0.0f, 0.0f);
    std::sscanf(group.GetValue(k).c_str(), "%f %f", &v.X, &v.Y);
    return v;
}

qv::misc::Rect<float> GetDataRect(const qv::core::CSettingsGroup& group, const char* key,
                                  const qv::misc::Rect<float>& def)
{
    const qv::StringA88 k(key);
    if (!group.IsValue(k))
        return def;
    // Zeroed for the same reason: "10 20 30" gives a height of 0.
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::sscanf(group.GetValue(k).c_str(), "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]);
    return qv::misc::Rect<float>(v[0], v[1], v[2], v[3]);
}

int DataToInt(const std::string& text, int def, const char* what) { return ConvertText<int>(text, def, what, ParseInt32); }

uint32_t DataToUInt(const std::string& text, uint32_t def, const char* what)
{
    return ConvertText<uint32_t>(text, def, what, ParseUInt32);
}

float DataToFloat(const std::string& text, float def, const char* what)
{
    return ConvertText<float>(text, def, what, ParseFloat32);
}

} // namespace kd
