#pragma once
// Writers of single XML attributes for the game's hand-written save files.
// Each writes " name=\"value\" " (a blank, the name, "=", the quoted value, a
// blank) to an open stream. Floats have no decimals when whole and three
// otherwise; every text value is escaped for XML.
#include <cstdint>
#include <cstdio>
#include <string>

#include "qv/graphics/Color.h"
#include "qv/misc/Vector.h"

namespace kd {

/// Decimals the float writers use for x: 3 with any fractional part (NaN
/// included), 0 for a whole value.
int FloatPrecision(float x);

void WriteXmlIntAttribute(FILE* file, const char* name, int32_t value);
/// Written as a signed decimal, so 2^31 and above appear negative (all bits
/// set is "-1"); ParseUInt reads both forms back.
void WriteXmlUIntAttribute(FILE* file, const char* name, uint32_t value);
void WriteXmlBoolAttribute(FILE* file, const char* name, bool value);
void WriteXmlFloatAttribute(FILE* file, const char* name, float value);
void WriteXmlVectorAttribute(FILE* file, const char* name, const qv::misc::Vector<float>& value);
void WriteXmlFloat4Attribute(FILE* file, const char* name, float a, float b, float c, float d);
/// "#alpha red green blue"; StringToColor reads it back.
void WriteXmlColorAttribute(FILE* file, const char* name, const qv::graphics::Color& value);
/// Narrow text (UTF-8), escaped.
void WriteXmlStringAttribute(FILE* file, const char* name, const std::string& value);
/// Wide text written as UTF-8, escaped.
void WriteXmlWideStringAttribute(FILE* file, const char* name, const std::wstring& value);
/// NUL-terminated narrow text, escaped once (null counts as empty).
void WriteXmlEscapedStringAttribute(FILE* file, const char* name, const char* value);

} // namespace kd
