#pragma once
// Reading values from GUI template elements (property-tree groups).
//
// Numbers: an empty value counts as 0; a value that is not a number (or is not
// finite) is logged in channel "gui" and leaves the caller's value unchanged.
// Colours: the one colour syntax of all GUI templates, see GetColorValue.
#include <string>

#include "qv/core/Settings.h"
#include "qv/graphics/Color.h"
#include "qv/misc/String.h"

namespace qv {
namespace gui {

/// Log channel of the GUI toolkit.
extern const char* const GuiLogChannel;

/// Text to float. Empty text gives 0. Returns false (value untouched, error
/// logged with `key`) for text that is not a finite number.
bool ParseFloatValue(const std::string& text, const char* key, float& value);
/// Text to unsigned 32-bit; "-1" style negative texts wrap as the string-stream
/// conversion does (-1 is 4294967295). Empty gives 0.
bool ParseUnsignedValue(const std::string& text, const char* key, unsigned& value);
/// Text to signed 32-bit. Empty gives 0.
bool ParseIntValue(const std::string& text, const char* key, int& value);

/// When the group has `key`: its value parsed into `value` (see above); true
/// when the value was changed. A missing key changes nothing.
bool ReadFloat(const qv::core::CSettingsGroup& group, const char* key, float& value);
bool ReadUnsigned(const qv::core::CSettingsGroup& group, const char* key, unsigned& value);
bool ReadInt(const qv::core::CSettingsGroup& group, const char* key, int& value);

/// The template an element names by its attribute `key`: the child `key` of
/// `templates` whose "id" is that value; the empty group when the element has
/// no such attribute or no template has that id.
const qv::core::CSettingsGroup& FindTemplate(const qv::core::CSettingsGroup& element,
                                             const qv::core::CSettingsGroup& templates, const char* key);

/// The named child `name` (inside "named_object") when the group has one,
/// otherwise its first child element of that name; null when neither exists.
const qv::core::CSettingsGroup* NamedOrChild(const qv::core::CSettingsGroup& group, const char* name);

/// The colour of `key` in the group:
///  - a missing key or empty text: (0, 0, 0, 0);
///  - "#a r g b": four numbers in the order alpha, red, green, blue, each
///    decimal, "0x" hexadecimal or "0" octal; missing numbers stay 0; each
///    channel keeps the low 16 bits of its number, nothing is clamped;
///  - anything else: one decimal 0xAARRGGBB word, its signed or its unsigned
///    text (qv::misc::ParseColorWord), so -1 and 4294967295 are opaque white.
///    Other text is logged and reads as (0, 0, 0, 0).
qv::graphics::Color GetColorValue(const qv::core::CSettingsGroup& group, const qv::StringA88& key);
/// The same; false (value untouched, a line logged) when the decimal form is
/// not a 32-bit number.
bool ReadColorValue(const qv::core::CSettingsGroup& group, const qv::StringA88& key, qv::graphics::Color& value);

} // namespace gui
} // namespace qv
