/*
 * Gives each primitive type its vertex counts and its report name; an unknown type gets zero
 * counts and "Unknown".
 */
#include "qv/graphics/RenderTypes.h"

namespace qv::graphics {

// PerPrimitive is what each further primitive adds: a triangle strip of 5 vertices holds 5 - 3 + 1
// = 3 triangles.
PrimitiveShape GetPrimitiveShape(int type)
{
    switch (type)
    {
    case PrimPointList: return {1, 1};
    case PrimLineList: return {2, 2};
    case PrimLineStrip: return {1, 2};
    case PrimTriangleList: return {3, 3};
    case PrimTriangleStrip: return {1, 3};
    case PrimTriangleFan: return {1, 3};
    default: return {0, 0};
    }
}

const char* GetPrimitiveName(int type)
{
    switch (type)
    {
    case PrimPointList: return "PointList";
    case PrimLineList: return "LineList";
    case PrimLineStrip: return "LineStrip";
    case PrimTriangleList: return "TriangleList";
    case PrimTriangleStrip: return "TriangleStrip";
    case PrimTriangleFan: return "RenderTriangleFan";
    default: return "Unknown";
    }
}

} // namespace qv::graphics
