#pragma once
// Tolerant readers for the values of level, campaign, template and effect
// data. Such files come from players' shared campaigns, so a damaged value
// must never stop the program: an attribute that is absent keeps the
// caller's default, an empty one reads 0 (false), and one that is not a
// number is logged once with its element and key and counts as absent.
// Numbers are decimal only; a leading zero never makes a number octal, and
// 32-bit values accept both the signed and the unsigned text.
#include <cstdint>
#include <string>

#include "qv/core/Settings.h"
#include "qv/graphics/Color.h"
#include "qv/misc/Rect.h"
#include "qv/misc/Vector.h"

namespace kd {

int GetDataInt(const qv::core::CSettingsGroup& group, const char* key, int def);
uint32_t GetDataUInt(const qv::core::CSettingsGroup& group, const char* key, uint32_t def);
float GetDataFloat(const qv::core::CSettingsGroup& group, const char* key, float def);
/// True exactly for "true"; absent keeps `def`.
bool GetDataBool(const qv::core::CSettingsGroup& group, const char* key, bool def);
/// Read as an integer; non-zero is true. Absent keeps `def`.
bool GetDataIntBool(const qv::core::CSettingsGroup& group, const char* key, bool def);
/// The text as it is; absent keeps `def`.
std::string GetDataText(const qv::core::CSettingsGroup& group, const char* key, const std::string& def);
/// "%f %f": numbers that are missing give 0; absent keeps `def`.
qv::misc::Vector<float> GetDataVector(const qv::core::CSettingsGroup& group, const char* key,
                                      const qv::misc::Vector<float>& def);
/// "%f %f %f %f" (x, y, width, height): numbers that are missing give 0;
/// absent keeps `def`.
qv::misc::Rect<float> GetDataRect(const qv::core::CSettingsGroup& group, const char* key,
                                  const qv::misc::Rect<float>& def);

/// The same rules for a text taken from elsewhere: `what` names the value in
/// the log line. Empty text gives 0; a non-number is logged and gives `def`.
int DataToInt(const std::string& text, int def, const char* what);
uint32_t DataToUInt(const std::string& text, uint32_t def, const char* what);
float DataToFloat(const std::string& text, float def, const char* what);

} // namespace kd
