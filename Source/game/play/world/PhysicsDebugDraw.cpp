/*
 * Breaks the figures Box2D reports for debugging into coloured line segments. Polygons, circles
 * and segments go through Line, which converts both ends from metres to level pixels and passes
 * them to the sink given at construction. DrawTransform calls the sink itself, since its axes have
 * a fixed length in pixels and only the origin is scaled.
 */
#include "game/play/world/PhysicsDebugDraw.h"

#include <box2d/box2d.h>

#include <cmath>

#include "game/play/world/PhysicsUnits.h"
#include "qv/graphics/Renderer.h"

namespace kd {
namespace physics {

namespace {

typedef qv::misc::Vector<float> Vec;

// Channels from 0 to 1 become 0 to 255, cut off and not rounded: 0.5 gives 127. Alpha is dropped.
qv::graphics::Color ToColor(const b2Color& c)
{
    return qv::graphics::Color(static_cast<int16_t>(c.r * 255.0f), static_cast<int16_t>(c.g * 255.0f),
                               static_cast<int16_t>(c.b * 255.0f));
}

} // namespace

DebugLineSink DebugLinesTo(qv::graphics::CRenderer& renderer)
{
    // The renderer is captured by reference, so it must outlive the sink and whatever holds a
    // copy.
    return [&renderer](const Vec& a, const Vec& b, const qv::graphics::Color& color) { renderer.RenderLine(a, b, color); };
}

CDebugRenderer::CDebugRenderer(DebugLineSink lines) : m_Lines(std::move(lines))
{
    SetFlags(e_shapeBit | e_jointBit | e_centerOfMassBit);
}

void CDebugRenderer::Line(const b2Vec2& a, const b2Vec2& b, const b2Color& color)
{
    m_Lines(ToPixels(a), ToPixels(b), ToColor(color));
}

void CDebugRenderer::DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& color)
{
    // The modulo closes the outline: four vertices give the edges 0-1, 1-2, 2-3 and 3-0.
    for (int32 i = 0; i < count; ++i)
        Line(vertices[i], vertices[(i + 1) % count], color);
}

void CDebugRenderer::DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& color)
{
    DrawPolygon(vertices, count, color);
}

void CDebugRenderer::DrawCircle(const b2Vec2& center, float radius, const b2Color& color)
{
    // Pi / 4, so the eighth segment ends at a full turn, where the first began.
    const float step = 0.7853982f;
    for (int k = 0; k < 8; ++k)
    {
        const float a0 = k * step, a1 = (k + 1) * step;
        Line(center + radius * b2Vec2(std::cos(a0), std::sin(a0)), center + radius * b2Vec2(std::cos(a1), std::sin(a1)),
             color);
    }
}

void CDebugRenderer::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2&, const b2Color& color)
{
    DrawCircle(center, radius, color);
}

void CDebugRenderer::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) { Line(p1, p2, color); }

void CDebugRenderer::DrawTransform(const b2Transform& xf)
{
    const Vec p = ToPixels(xf.p);
    const Vec x(xf.q.c, xf.q.s);
    const Vec y(-xf.q.s, xf.q.c);
    m_Lines(p, p + x * 20.0f, qv::graphics::Color(255, 0, 0));
    m_Lines(p, p + y * 20.0f, qv::graphics::Color(0, 255, 0));
}

} // namespace physics
} // namespace kd
