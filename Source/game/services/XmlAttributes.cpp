/*
 * Prints single attributes of hand-written XML to an open stream, one fprintf for each. Text
 * passes through an escaping function and then Raw, while numbers are formatted in place, floats
 * with the decimals FloatPrecision picks for each value. No writer returns a result, so a caller
 * learns of a failed write from the stream's own error state.
 */
#include "game/services/XmlAttributes.h"

#include <cmath>

#include "qv/misc/StringUtils.h"

namespace kd {

namespace {
// Writes `value` as it stands: text must be escaped before it gets here.
void Raw(FILE* file, const char* name, const char* value) { std::fprintf(file, " %s=\"%s\" ", name, value); }
} // namespace

int FloatPrecision(float x)
{
    // The divisions below are float ones and drop no remainder: 0.5 gives 500, then 5.0, so three
    // decimals ("0.500"), while 2.0 gives 0 and is written "2". An infinity becomes NaN here and
    // so gets 3.
    const float f = (x - std::trunc(x)) * 1000.0f;
    if (f / 100.0f != 0.0f || f != f)
        return 3;
    if (f / 10.0f != 0.0f)
        return 2;
    return f != 0.0f ? 1 : 0;
}

void WriteXmlIntAttribute(FILE* file, const char* name, int32_t value) { std::fprintf(file, " %s=\"%d\" ", name, value); }

void WriteXmlUIntAttribute(FILE* file, const char* name, uint32_t value)
{
    // Printed as signed on purpose: the stored texts keep "-1" for all bits set.
    std::fprintf(file, " %s=\"%d\" ", name, static_cast<int32_t>(value));
}

void WriteXmlBoolAttribute(FILE* file, const char* name, bool value) { Raw(file, name, value ? "true" : "false"); }

void WriteXmlFloatAttribute(FILE* file, const char* name, float value)
{
    std::fprintf(file, " %s=\"%.*f\" ", name, FloatPrecision(value), static_cast<double>(value));
}

void WriteXmlVectorAttribute(FILE* file, const char* name, const qv::misc::Vector<float>& value)
{
    // Each part has its own precision: (1.5, 2) is written "1.500 2".
    std::fprintf(file, " %s=\"%.*f %.*f\" ", name, FloatPrecision(value.X), static_cast<double>(value.X),
                 FloatPrecision(value.Y), static_cast<double>(value.Y));
}

void WriteXmlFloat4Attribute(FILE* file, const char* name, float a, float b, float c, float d)
{
    std::fprintf(file, " %s=\"%.*f %.*f %.*f %.*f\" ", name, FloatPrecision(a), static_cast<double>(a),
                 FloatPrecision(b), static_cast<double>(b), FloatPrecision(c), static_cast<double>(c),
                 FloatPrecision(d), static_cast<double>(d));
}

void WriteXmlColorAttribute(FILE* file, const char* name, const qv::graphics::Color& value)
{
    std::fprintf(file, " %s=\"#%i %i %i %i\" ", name, value.Alpha, value.Red, value.Green, value.Blue);
}

void WriteXmlStringAttribute(FILE* file, const char* name, const std::string& value)
{
    Raw(file, name, qv::misc::EscapeXmlA(value).c_str());
}

void WriteXmlWideStringAttribute(FILE* file, const char* name, const std::wstring& value)
{
    Raw(file, name, qv::misc::EscapeXmlW(value).c_str());
}

void WriteXmlEscapedStringAttribute(FILE* file, const char* name, const char* value)
{
    Raw(file, name, qv::misc::EscapeXmlA(value ? value : "").c_str());
}

} // namespace kd
