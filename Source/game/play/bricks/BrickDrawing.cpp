// The brick in space and on screen: drawing, rotation, the geometric
// queries explosions and lightning ask, and animation states.
#include <algorithm>
#include <cmath>
#include <vector>

#include "game/play/bricks/Brick.h"
#include "game/scene/Path.h"
#include "game/campaign/LevelData.h"
#include "qv/graphics/Renderer.h"

namespace kd {

namespace {

typedef qv::misc::Vector<float> Vec;

// Clips the segment a + t (b - a), t in [0, 1], against a convex outline
// (corners in either winding). The entering parameter goes to `enter`.
bool ClipConvex(const std::vector<Vec>& corners, const Vec& a, const Vec& b, float& enter)
{
    const size_t n = corners.size();
    // Orientation of the outline, so that "inside" is the same side of every edge.
    float area = 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        const Vec& p = corners[i];
        const Vec& q = corners[(i + 1) % n];
        area += p.X * q.Y - q.X * p.Y;
    }
    const float orientation = area < 0.0f ? -1.0f : 1.0f;
    const Vec d(b.X - a.X, b.Y - a.Y);
    float t0 = 0.0f, t1 = 1.0f;
    for (size_t i = 0; i < n; ++i)
    {
        const Vec& p = corners[i];
        const Vec& q = corners[(i + 1) % n];
        const Vec edge(q.X - p.X, q.Y - p.Y);
        // Positive when inside this edge's half plane.
        const float start = orientation * (edge.X * (a.Y - p.Y) - edge.Y * (a.X - p.X));
        const float rate = orientation * (edge.X * d.Y - edge.Y * d.X);
        if (rate == 0.0f)
        {
            if (start < 0.0f)
                return false;
            continue;
        }
        const float t = -start / rate;
        if (rate > 0.0f)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    enter = t0;
    return true;
}

bool ClipCircle(const Vec& centre, float radius, const Vec& a, const Vec& b, float& enter)
{
    const Vec d(b.X - a.X, b.Y - a.Y);
    const Vec f(a.X - centre.X, a.Y - centre.Y);
    const float c = f.X * f.X + f.Y * f.Y - radius * radius;
    if (c <= 0.0f)
    {
        enter = 0.0f; // starts inside
        return true;
    }
    const float dd = d.X * d.X + d.Y * d.Y;
    if (dd <= 0.0f)
        return false;
    const float half = f.X * d.X + f.Y * d.Y;
    const float disc = half * half - dd * c;
    if (disc < 0.0f)
        return false;
    // The line is inside the circle between t0 and t1; the segment meets it
    // when the two ranges overlap. A start on the outline counts as inside
    // (within a rounding error of the pixel-metre conversion).
    const float root = std::sqrt(disc);
    const float t0 = (-half - root) / dd;
    const float t1 = (-half + root) / dd;
    const float slack = 0.001f / std::sqrt(dd);
    if (t1 < -slack || t0 > 1.0f + slack)
        return false;
    enter = std::max(t0, 0.0f);
    return true;
}

} // namespace

qv::misc::FloatMatrix CBrick::GetDrawMatrix() const
{
    const Vec scale = m_Body.GetScale();
    return qv::misc::MatrixScale(scale.X, scale.Y) * m_Body.GetTransform();
}

void CBrick::ApplyDrawState(qv::graphics::CRenderer* renderer, const qv::misc::FloatMatrix& draw, bool shadow)
{
    renderer->ApplyMatrix(draw);
    if (m_Feedback && shadow)
        m_Feedback->ApplyShadowTransform(renderer);
    else if (m_Feedback)
        m_Feedback->ApplyDrawTransform(renderer);
    renderer->SetColor(m_Color * renderer->GetColor());
}

void CBrick::Draw(qv::graphics::CRenderer* renderer)
{
    if (!renderer)
        return;
    CScopedRendererState state(renderer);
    // Made once a pass: each brick of a level of thousands is drawn twice a frame.
    const qv::misc::FloatMatrix draw = GetDrawMatrix();
    ApplyDrawState(renderer, draw, false);
    m_HpImage.Draw(renderer);
    ApplyLighting(renderer, &m_HpImage, draw, m_LightK, nullptr, nullptr);
}

void CBrick::DrawShadow(qv::graphics::CRenderer* renderer)
{
    if (!renderer)
        return;
    CScopedRendererState state(renderer);
    const qv::misc::FloatMatrix draw = GetDrawMatrix();
    ApplyDrawState(renderer, draw, true);
    const qv::misc::FloatMatrix inverse = qv::misc::MatrixInvert(draw);
    CastShadow(renderer, &m_HpImage, &inverse);
}

void CBrick::SetRotationAngle(float radians) { m_Body.SetRotation(qv::misc::MatrixRotation(radians)); }

float CBrick::GetAngle() const
{
    const qv::misc::FloatMatrix r = m_Body.GetRotation();
    return -std::atan2(r.m10, r.m11);
}

bool CBrick::IntersectsSegment(const Vec& a, const Vec& b, Vec& hit) const
{
    // The true shape, turned with the body: lightning strikes what it passes
    // through, whatever the brick's angle or the segment's direction.
    const Vec c = GetPosition();
    const float w = m_Body.GetWidth(), h = m_Body.GetHeight();
    float t = 0.0f;
    bool crosses = false;
    switch (m_Body.GetShapeKind())
    {
    case physics::ShapeCircle: crosses = ClipCircle(c, w / 2.0f, a, b, t); break;
    case physics::ShapeBox:
    case physics::ShapeTriangle:
    {
        std::vector<Vec> corners;
        if (m_Body.GetShapeKind() == physics::ShapeBox)
            corners = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
        else
            corners = {{-w / 2, h / 3}, {w / 2, h / 3}, {0.0f, -2 * h / 3}};
        const qv::misc::FloatMatrix place = m_Body.GetRotation() * qv::misc::MatrixTranslation(c.X, c.Y);
        for (Vec& corner : corners)
            corner = place.Transform(corner);
        crosses = ClipConvex(corners, a, b, t);
        break;
    }
    default: break;
    }
    if (crosses)
        hit = Vec(a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t);
    return crosses;
}

bool CBrick::ApplyState(const CAnimatedObjectState* state, const CAnimatedObjectState* next, float f)
{
    const le::CControlState* s = dynamic_cast<const le::CControlState*>(state);
    if (!s)
        return true;
    const le::CControlState* n = dynamic_cast<const le::CControlState*>(next);
    CPath* path = IsSnap() ? GetPath() : nullptr;
    if (!n || f == 0.0f)
    {
        m_Body.SetSize(s->Width, s->Height);
        const Vec p = path ? path->GetPosition(s->GetPathPosition()) : Vec(s->X, s->Y);
        m_Body.SetPosition(p.X, p.Y);
        SetRotationAngle(s->Angle);
        m_Color = s->Color;
        return true;
    }
    auto mix = [f](float from, float to) { return from + (to - from) * f; };
    m_Body.SetSize(mix(s->Width, n->Width), mix(s->Height, n->Height));
    const Vec p = path ? path->GetPosition(path->Interpolate(s->GetPathPosition(), n->GetPathPosition(), f))
                       : Vec(mix(s->X, n->X), mix(s->Y, n->Y));
    m_Body.SetPosition(p.X, p.Y);
    SetRotationAngle(mix(s->Angle, n->Angle));
    auto channel = [&mix](int16_t from, int16_t to) {
        const float v = std::trunc(mix(static_cast<float>(from), static_cast<float>(to)));
        return static_cast<int16_t>(std::max(0.0f, std::min(255.0f, v)));
    };
    m_Color = qv::graphics::Color(channel(s->Color.Alpha, n->Color.Alpha), channel(s->Color.Red, n->Color.Red),
                                  channel(s->Color.Green, n->Color.Green), channel(s->Color.Blue, n->Color.Blue));
    return true;
}

} // namespace kd
