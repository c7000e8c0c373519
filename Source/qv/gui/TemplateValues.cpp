/*
 * Turns the text values of settings groups into numbers and colours, and finds template groups for
 * elements. The number readers check that the key exists, then pass its text to the matching parse
 * function, and those share one conversion template. Results come back through a bool and a
 * reference, so a caller can preload a default and keep it on failure. Colours take their own path
 * with two syntaxes, and there a missing key gives transparent black instead of keeping the
 * default.
 */
#include "qv/gui/TemplateValues.h"

#include <boost/lexical_cast.hpp>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "qv/diag/Log.h"
#include "qv/misc/StringUtils.h"

namespace qv {
namespace gui {

const char* const GuiLogChannel = "gui";

namespace {

void LogBadNumber(const char* key, const std::string& text)
{
    qv::diag::CLog::Instance().Write(GuiLogChannel, qv::diag::LogError,
                                     "value \"%s\" of \"%s\" is not a number; the default is kept", text.c_str(),
                                     key ? key : "");
}

// Converts the whole text or nothing: lexical_cast throws on leftovers, so "12px" and " 5" are
// refused, as is "1.5" for an integer type. The assignment happens only after a successful
// conversion, so value survives a failure.
template <typename T>
bool Parse(const std::string& text, const char* key, T& value)
{
    if (text.empty())
    {
        value = T();
        return true;
    }
    try
    {
        value = boost::lexical_cast<T>(text);
        return true;
    }
    catch (const boost::bad_lexical_cast&)
    {
        LogBadNumber(key, text);
        return false;
    }
}

} // namespace

bool ParseFloatValue(const std::string& text, const char* key, float& value)
{
    // A copy takes the conversion because lexical_cast accepts "inf" and "nan"; writing straight
    // into value would lose the caller's default before the finite check.
    float v = value;
    if (!Parse(text, key, v))
        return false;
    // Offsets and sizes end up as whole pixels: infinities and NaN are refused here.
    if (!std::isfinite(v))
    {
        LogBadNumber(key, text);
        return false;
    }
    value = v;
    return true;
}

bool ParseUnsignedValue(const std::string& text, const char* key, unsigned& value)
{
    return Parse(text, key, value);
}

bool ParseIntValue(const std::string& text, const char* key, int& value)
{
    return Parse(text, key, value);
}

bool ReadFloat(const qv::core::CSettingsGroup& group, const char* key, float& value)
{
    // Empty text parses as 0, so an absent key has to leave here or it could overwrite the
    // default.
    if (!group.IsValue(key))
        return false;
    return ParseFloatValue(group.GetValue(key), key, value);
}

bool ReadUnsigned(const qv::core::CSettingsGroup& group, const char* key, unsigned& value)
{
    if (!group.IsValue(key))
        return false;
    return ParseUnsignedValue(group.GetValue(key), key, value);
}

bool ReadInt(const qv::core::CSettingsGroup& group, const char* key, int& value)
{
    if (!group.IsValue(key))
        return false;
    return ParseIntValue(group.GetValue(key), key, value);
}

const qv::core::CSettingsGroup& FindTemplate(const qv::core::CSettingsGroup& element,
                                             const qv::core::CSettingsGroup& templates, const char* key)
{
    if (!element.IsValue(key))
        return qv::core::CSettingsGroup::Empty();
    return templates.GetChildByAttribute(key, "id", element.GetValue(key));
}

const qv::core::CSettingsGroup* NamedOrChild(const qv::core::CSettingsGroup& group, const char* name)
{
    if (const qv::core::CSettingsGroup* named = group.GetNamedChildRef(name))
        return named;
    return group.GetChildRef(name);
}

bool ReadColorValue(const qv::core::CSettingsGroup& group, const qv::StringA88& key, qv::graphics::Color& value)
{
    const std::string& text = group.GetValue(key);
    if (text.empty())
    {
        value = qv::graphics::Color(0, 0, 0, 0);
        return true;
    }

    if (text[0] == '#')
    {
        // "#%i %i %i %i": alpha, red, green, blue; reading stops at the first
        // number that is missing, the rest stay 0.
        int16_t channels[4] = {0, 0, 0, 0};
        const char* p = text.c_str() + 1;
        for (int i = 0; i < 4; ++i)
        {
            char* end = nullptr;
            errno = 0;
            // Base 0 lets each number pick its own notation, and leading spaces are skipped: "#255
            // 0x10 010" gives 255, 16, 8 and a blue of 0.
            const long long v = std::strtoll(p, &end, 0);
            if (end == p)
                break;
            // Only the low 16 bits survive: 65537 becomes 1, while -1 passes through 0xFFFF and is
            // -1 again.
            channels[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long long>(v) & 0xFFFF));
            p = end;
        }
        value = qv::graphics::Color(channels[0], channels[1], channels[2], channels[3]);
        return true;
    }

    // The same decimal colour word the font, particle and clip files use: the
    // signed and the unsigned text of a 32-bit value both read whole.
    uint32_t word = 0;
    if (!qv::misc::ParseColorWord(text.data(), text.size(), word))
    {
        LogBadNumber(key.c_str(), text);
        return false;
    }
    value = qv::graphics::Color(word);
    return true;
}

qv::graphics::Color GetColorValue(const qv::core::CSettingsGroup& group, const qv::StringA88& key)
{
    // This start value is what the caller gets when ReadColorValue refuses the text, so its result
    // can be ignored.
    qv::graphics::Color c(0, 0, 0, 0);
    ReadColorValue(group, key, c);
    return c;
}

} // namespace gui
} // namespace qv
