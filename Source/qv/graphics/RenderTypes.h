#pragma once
// Value types shared by the renderer, the render device and everything that
// draws: texture-coordinate rectangles, blend modes, display modes, the device
// vertex and the primitive types.
#include <cstdint>

namespace qv::graphics {

/// Texture coordinates: top-left (u1, v1) and bottom-right (u2, v2) as
/// fractions of the surface.
struct UVRect
{
    float u1 = 0.0f, v1 = 0.0f, u2 = 0.0f, v2 = 0.0f;
};

/// How drawn pixels combine with the target.
enum BlendModes : int
{
    BlendNone = 1,     ///< source replaces destination
    BlendNormal = 2,   ///< alpha blending
    BlendAdditive = 3, ///< alpha-weighted addition
};

/// One display mode.
struct Resolution
{
    int32_t Width = 0;
    int32_t Height = 0;
    bool Bpp32 = false;
};

inline bool operator==(const Resolution& a, const Resolution& b)
{
    return a.Width == b.Width && a.Height == b.Height && a.Bpp32 == b.Bpp32;
}

/// Packs a vertex colour as the bytes red, green, blue, alpha in memory order.
constexpr uint32_t PackVertexColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}

/// The device vertex: 32 bytes, handed to OpenGL as interleaved arrays.
/// x, y are window pixels (y downwards) once transformed.
struct RenderVertex
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float w = 1.0f;          ///< constant 1.0, not read by GL
    uint32_t Diffuse = 0;    ///< bytes red, green, blue, alpha (PackVertexColor)
    uint32_t Reserved = 0;   ///< always 0
    float u = 0.0f, v = 0.0f;
};
static_assert(sizeof(RenderVertex) == 32, "the device vertex is 32 bytes");

/// Primitive types understood by the render device.
enum PrimitiveType : int
{
    PrimPointList = 1,
    PrimLineList = 2,
    PrimLineStrip = 3,
    PrimTriangleList = 4,
    PrimTriangleStrip = 5,
    PrimTriangleFan = 6,
};

/// Vertices per primitive and fewest vertices of a primitive type (1..6);
/// (0, 0) for an unknown type.
struct PrimitiveShape
{
    unsigned PerPrimitive;
    unsigned Fewest;
};
PrimitiveShape GetPrimitiveShape(int type);

/// Name of a primitive type as the render snapshot writes it ("TriangleList").
const char* GetPrimitiveName(int type);

} // namespace qv::graphics
