#pragma once
// Drawing colour: four signed 16-bit channels Red, Green, Blue, Alpha in that
// order, working range 0..255. Construction and assignment store values as
// given; the arithmetic operators and Clamp bring each channel into 0..255.
#include <cstdint>

namespace qv {
namespace graphics {

struct Color
{
    int16_t Red;
    int16_t Green;
    int16_t Blue;
    int16_t Alpha;

    /// Opaque white.
    Color() : Red(255), Green(255), Blue(255), Alpha(255) {}
    /// Opaque colour.
    Color(int16_t red, int16_t green, int16_t blue) : Red(red), Green(green), Blue(blue), Alpha(255) {}
    /// @warning alpha comes first.
    Color(int16_t alpha, int16_t red, int16_t green, int16_t blue) : Red(red), Green(green), Blue(blue), Alpha(alpha) {}
    /// From a packed 0xAARRGGBB value.
    explicit Color(uint32_t argb)
        : Red(static_cast<int16_t>((argb >> 16) & 0xFF)), Green(static_cast<int16_t>((argb >> 8) & 0xFF)),
          Blue(static_cast<int16_t>(argb & 0xFF)), Alpha(static_cast<int16_t>(argb >> 24))
    {
    }

    /// Channel by channel a*b/255 in single precision, truncated; then clamped.
    Color operator*(const Color& o) const
    {
        return Make(Fix(Trunc(Red * o.Red / 255.0f)), Fix(Trunc(Green * o.Green / 255.0f)),
                    Fix(Trunc(Blue * o.Blue / 255.0f)), Fix(Trunc(Alpha * o.Alpha / 255.0f)));
    }
    /// Every channel, alpha included, times s (truncated), then clamped. The
    /// product is taken to 16 bits before the clamp, so a product beyond the
    /// signed 16-bit range can wrap (200 * 200 gives 0): a kept quirk of the
    /// script API.
    Color operator*(float s) const
    {
        return Make(Fix(Trunc(Red * s)), Fix(Trunc(Green * s)), Fix(Trunc(Blue * s)), Fix(Trunc(Alpha * s)));
    }
    /// Channel sums in 16-bit arithmetic, then clamped.
    Color operator+(const Color& o) const
    {
        return Make(Fix(Red + o.Red), Fix(Green + o.Green), Fix(Blue + o.Blue), Fix(Alpha + o.Alpha));
    }
    /// Channel differences in 16-bit arithmetic, then clamped.
    Color operator-(const Color& o) const
    {
        return Make(Fix(Red - o.Red), Fix(Green - o.Green), Fix(Blue - o.Blue), Fix(Alpha - o.Alpha));
    }
    Color& operator*=(const Color& o) { return *this = *this * o; }
    Color& operator*=(float s) { return *this = *this * s; }
    Color& operator+=(const Color& o) { return *this = *this + o; }
    Color& operator-=(const Color& o) { return *this = *this - o; }

    /// Brings each channel into 0..255 in place.
    void Clamp()
    {
        Red = ClampChannel(Red);
        Green = ClampChannel(Green);
        Blue = ClampChannel(Blue);
        Alpha = ClampChannel(Alpha);
    }

    /// Packed Alpha*2^24 + Red*2^16 + Green*2^8 + Blue (exact for channels in 0..255).
    uint32_t ToARGB() const
    {
        const int64_t v = static_cast<int64_t>(Alpha) * 16777216 + static_cast<int64_t>(Red) * 65536 +
                          static_cast<int64_t>(Green) * 256 + Blue;
        return static_cast<uint32_t>(v);
    }

    bool operator==(const Color& o) const
    {
        return Red == o.Red && Green == o.Green && Blue == o.Blue && Alpha == o.Alpha;
    }
    bool operator!=(const Color& o) const { return !(*this == o); }

private:
    // Float to 32-bit integer, truncating; NaN and out-of-range values give
    // the "integer indefinite" value 0x80000000 as the hardware conversion does.
    static int32_t Trunc(float f)
    {
        if (!(f > -2147483648.0f && f < 2147483648.0f))
            return INT32_MIN;
        return static_cast<int32_t>(f);
    }
    // Low 16 bits as a signed value, then clamped to 0..255.
    static int16_t Fix(int32_t v) { return ClampChannel(static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF))); }
    static int16_t ClampChannel(int16_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
    static Color Make(int16_t red, int16_t green, int16_t blue, int16_t alpha)
    {
        return Color(alpha, red, green, blue);
    }
};

/// Signed decimal of Alpha*2^24 + Red*2^16 + Green*2^8 + Blue (opaque white is
/// "-1"), in the shared value-text buffer of the misc text helpers.
const char* ColorToString(const Color& c);

} // namespace graphics
} // namespace qv
