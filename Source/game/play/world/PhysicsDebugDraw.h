#pragma once
// Box2D's debug data (shapes, joints, centres of mass) drawn as lines in
// level pixels; shown when "debug_render" is on.
#include <box2d/b2_draw.h>

#include <functional>

#include "qv/graphics/Color.h"
#include "qv/misc/Vector.h"

namespace qv {
namespace graphics {
class CRenderer;
}
} // namespace qv

namespace kd {
namespace physics {

typedef std::function<void(const qv::misc::Vector<float>&, const qv::misc::Vector<float>&, const qv::graphics::Color&)>
    DebugLineSink;

/// Lines drawn through the renderer's line drawing.
DebugLineSink DebugLinesTo(qv::graphics::CRenderer& renderer);

class CDebugRenderer final : public b2Draw
{
public:
    explicit CDebugRenderer(DebugLineSink lines);

    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) override;
    /// Outline only.
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) override;
    /// Eight straight segments.
    void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override;
    /// As DrawCircle; the axis is not drawn.
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
    /// Red 20-pixel line along the x axis, green along the y axis.
    void DrawTransform(const b2Transform& xf) override;
    /// Points are not part of the picture.
    void DrawPoint(const b2Vec2&, float, const b2Color&) override {}

private:
    void Line(const b2Vec2& a, const b2Vec2& b, const b2Color& color);

    DebugLineSink m_Lines;
};

} // namespace physics
} // namespace kd
