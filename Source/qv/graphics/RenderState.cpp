/*
 * Keeps the drawing state in bounded stacks and takes vertices from virtual coordinates to clipped
 * window pixels. SetClipPoly and TransformVertices both multiply the top matrix by the screen
 * transform, so region and vertices meet in the same pixel space. Clipping first tries cheap
 * answers for upright rectangles and otherwise cuts each triangle by itself. A clip top of -1
 * means clipping is off, whereas a region whose last is -1 lets nothing through.
 */
#include "qv/graphics/RenderState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qv/graphics/GraphicsLog.h"

namespace qv::graphics {
namespace {

using Vec = qv::misc::Vector<float>;
using qv::misc::FloatMatrix;

// In window pixels: edges or corners less than half a pixel apart count as equal.
constexpr float kRectTolerance = 0.5f;

// Treats the point as a row vector, with the translation in m20 and m21. Both results are computed
// before x is overwritten, because ny still needs the old x.
inline void TransformPoint(const FloatMatrix& m, float& x, float& y)
{
    const float nx = x * m.m00 + y * m.m10 + m.m20;
    const float ny = x * m.m01 + y * m.m11 + m.m21;
    x = nx;
    y = ny;
}

// a x b written out on the fields: this runs for every draw call, and the
// general product goes through bounds-checked element access.
inline FloatMatrix Product(const FloatMatrix& a, const FloatMatrix& b)
{
    return FloatMatrix(a.m00 * b.m00 + a.m01 * b.m10 + a.m02 * b.m20, a.m00 * b.m01 + a.m01 * b.m11 + a.m02 * b.m21,
                       a.m00 * b.m02 + a.m01 * b.m12 + a.m02 * b.m22, a.m10 * b.m00 + a.m11 * b.m10 + a.m12 * b.m20,
                       a.m10 * b.m01 + a.m11 * b.m11 + a.m12 * b.m21, a.m10 * b.m02 + a.m11 * b.m12 + a.m12 * b.m22,
                       a.m20 * b.m00 + a.m21 * b.m10 + a.m22 * b.m20, a.m20 * b.m01 + a.m21 * b.m11 + a.m22 * b.m21,
                       a.m20 * b.m02 + a.m21 * b.m12 + a.m22 * b.m22);
}

inline float Clamp01(float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); }

} // namespace

CRenderState::CRenderState()
{
    // Reset writes only entry 0, so the remaining shader and blend entries get their defined
    // values here.
    for (auto& s : m_Shader)
        s = nullptr;
    for (auto& b : m_Blend)
        b = BlendNormal;
    m_ClipOut.reserve(4 * kCallerVertices);
    Reset();
}

void CRenderState::Reset()
{
    // With the tops at -1, the increments below land on entry 0. The clip stack gets no such first
    // entry, which is what switches clipping off.
    m_MatrixTop = m_ColorTop = m_ClipTop = m_BlendTop = m_ShaderTop = -1;
    m_MatrixOverflow = m_ColorOverflow = m_ClipOverflow = m_BlendOverflow = m_ShaderOverflow = 0;
    m_Matrix[++m_MatrixTop] = qv::misc::MatrixIdentity();
    m_Color[++m_ColorTop] = Color();
    m_Blend[++m_BlendTop] = BlendNormal;
    m_Shader[++m_ShaderTop] = nullptr;
}

template <typename T>
void CRenderState::PushStack(T* stack, int& top, int& overflow, const char* name)
{
    // After Reset the top is 0, so 31 pushes succeed and bring it to 31; the next one is only
    // counted. The pop that follows lowers that count and leaves the top at 31, where it belongs.
    if (top + 1 >= kStackDepth || overflow > 0)
    {
        ++overflow;
        GraphicsLog("renderer", 2, "CRenderState: %s stack is full (%d entries), push ignored", name, kStackDepth);
        return;
    }
    const int from = top < 0 ? 0 : top;
    stack[top + 1] = stack[from];
    ++top;
}

void CRenderState::PopStack(int& top, int& overflow, const char* name)
{
    if (overflow > 0)
    {
        --overflow; // the matching push was ignored
        return;
    }
    // Entry 0 is never dropped, so there is always a value to read after Reset.
    if (top <= 0)
    {
        GraphicsLog("renderer", 2, "CRenderState: %s stack pop below its first entry ignored", name);
        return;
    }
    --top;
}

void CRenderState::PushMatrix() { PushStack(m_Matrix, m_MatrixTop, m_MatrixOverflow, "matrix"); }
void CRenderState::PopMatrix() { PopStack(m_MatrixTop, m_MatrixOverflow, "matrix"); }
void CRenderState::PushColor() { PushStack(m_Color, m_ColorTop, m_ColorOverflow, "colour"); }
void CRenderState::PopColor() { PopStack(m_ColorTop, m_ColorOverflow, "colour"); }
void CRenderState::PushBlendMode() { PushStack(m_Blend, m_BlendTop, m_BlendOverflow, "blend"); }
void CRenderState::PopBlendMode() { PopStack(m_BlendTop, m_BlendOverflow, "blend"); }
void CRenderState::PushShader() { PushStack(m_Shader, m_ShaderTop, m_ShaderOverflow, "shader"); }
void CRenderState::PopShader() { PopStack(m_ShaderTop, m_ShaderOverflow, "shader"); }

void CRenderState::PushClip()
{
    // Without a region there is nothing to duplicate: a region set later is
    // then removed by the first pop, which switches clipping off again.
    if (m_ClipTop == -1)
        return;
    if (m_ClipTop + 1 >= kStackDepth || m_ClipOverflow > 0)
    {
        ++m_ClipOverflow;
        GraphicsLog("renderer", 2, "CRenderState: clip stack is full (%d entries), push ignored", kStackDepth);
        return;
    }
    m_Clip[m_ClipTop + 1] = m_Clip[m_ClipTop];
    ++m_ClipTop;
}

void CRenderState::PopClip()
{
    if (m_ClipOverflow > 0)
    {
        --m_ClipOverflow;
        return;
    }
    // Unlike PopStack this may go from 0 to -1, which removes the last region and ends clipping.
    if (m_ClipTop != -1)
        --m_ClipTop;
}

void CRenderState::PushState()
{
    PushMatrix();
    PushColor();
    PushClip();
    PushBlendMode();
    PushShader();
}

void CRenderState::PopState()
{
    PopMatrix();
    PopColor();
    PopClip();
    PopBlendMode();
    PopShader();
}

void CRenderState::SetScreenTransform(const Vec& scale, const Vec& offset)
{
    // Scaling comes first so that the offset stays in window pixels: with scale 2 and offset 10, x
    // = 5 lands on 20.
    m_ScreenTransform = qv::misc::MatrixScale(scale.X, scale.Y) * qv::misc::MatrixTranslation(offset.X, offset.Y);
}

void CRenderState::SetClipPoly(const qv::misc::Poly<4>& poly)
{
    // The region is stored in window pixels, so later changes of the matrix or the screen
    // transform do not move it.
    const FloatMatrix m = Product(GetMatrix(), m_ScreenTransform);
    ClipRegion quad;
    // last is the index of the final corner, not the number of corners: 3 for a quadrilateral, 2
    // for a triangle.
    quad.last = 3;
    for (int i = 0; i < 4; ++i)
        quad.points[i] = m.Transform(poly[i]);

    if (m_ClipTop == -1)
    {
        m_ClipTop = 0;
        m_Clip[0] = quad;
        return;
    }
    ClipRegion& top = m_Clip[m_ClipTop];
    if (top.last == -1)
        return; // an empty region stays empty until popped
    // Setting practically the same quadrilateral again skips the polygon clipper. Corners are
    // compared by index, so the same shape started from another corner takes the full route below.
    if (top.last == 3)
    {
        bool same = true;
        for (int i = 0; i < 4 && same; ++i)
            same = std::fabs(top.points[i].X - quad.points[i].X) < kRectTolerance &&
                   std::fabs(top.points[i].Y - quad.points[i].Y) < kRectTolerance;
        if (same)
        {
            top = quad;
            return;
        }
    }
    ClipRegion result;
    ClipPolygon(top, quad, result);
    // Fewer than three corners enclose no area. Storing -1 lets the check above recognise the
    // region as empty on later calls.
    if (result.last < 2)
        result.last = -1;
    top = result;
}

RenderVertex* CRenderState::TransformVertices(RenderVertex* vertices, unsigned& count)
{
    const FloatMatrix m = Product(GetMatrix(), m_ScreenTransform);
    for (unsigned i = 0; i < count; ++i)
        TransformPoint(m, vertices[i].x, vertices[i].y);
    return ClipVertices(vertices, count);
}

bool CRenderState::TransformUnclipped(RenderVertex* vertices, size_t count)
{
    // Tested before any vertex is touched: the caller will pass the same vertices to
    // TransformVertices, which would otherwise transform them twice.
    if (m_ClipTop != -1)
        return false;
    const FloatMatrix m = Product(GetMatrix(), m_ScreenTransform);
    for (size_t i = 0; i < count; ++i)
        TransformPoint(m, vertices[i].x, vertices[i].y);
    return true;
}

RenderVertex* CRenderState::ClipVertices(RenderVertex* vertices, unsigned& count)
{
    if (m_ClipTop == -1)
        return vertices;
    const ClipRegion& region = m_Clip[m_ClipTop];
    if (region.last < 2)
    {
        count = 0;
        return vertices;
    }
    if (count < 2)
        return vertices;

    if (region.last == 3)
    {
        const Vec* p = region.points;
        // Recognises an upright rectangle whose edges 0-1 and 2-3 are horizontal and 1-2 and 3-0
        // vertical. Any other quadrilateral is left to the general path.
        if (std::fabs(p[0].Y - p[1].Y) < kRectTolerance && std::fabs(p[2].Y - p[3].Y) < kRectTolerance &&
            std::fabs(p[0].X - p[3].X) < kRectTolerance && std::fabs(p[1].X - p[2].X) < kRectTolerance)
        {
            const float xmin = std::min(p[0].X, p[1].X), xmax = std::max(p[0].X, p[1].X);
            const float ymin = std::min(p[0].Y, p[2].Y), ymax = std::max(p[0].Y, p[2].Y);
            // A rectangle thinner than half a pixel either way draws nothing.
            if (std::fabs(xmax - xmin) < kRectTolerance || std::fabs(ymax - ymin) < kRectTolerance)
            {
                count = 0;
                return vertices;
            }
            bool allInside = true, anyRight = false, anyLeft = false, anyBelow = false, anyAbove = false;
            for (unsigned i = 0; i < count; ++i)
            {
                const float x = vertices[i].x, y = vertices[i].y;
                if (x < xmin || x > xmax || y < ymin || y > ymax)
                    allInside = false;
                // Each flag says that some vertex lies on the inner side of one edge. With xmin =
                // 0 and vertices at x = -30, -20 and -5, anyRight stays false, so the whole batch
                // is left of the region and is dropped.
                anyRight |= x > xmin;
                anyLeft |= x < xmax;
                anyBelow |= y > ymin;
                anyAbove |= y < ymax;
            }
            if (allInside)
                return vertices;
            if (!anyRight || !anyLeft || !anyBelow || !anyAbove)
            {
                count = 0;
                return vertices;
            }
        }
    }

    // General path: every triangle clipped on its own and emitted as a fan.
    RenderVertex line[3];
    const RenderVertex* in = vertices;
    unsigned inCount = count;
    // A line becomes a triangle with its second end repeated, so the loop below handles it too.
    // Its result is then a triangle list, whereas a line returned earlier still has two vertices.
    if (count == 2)
    {
        line[0] = vertices[0];
        line[1] = vertices[1];
        line[2] = vertices[1];
        in = line;
        inCount = 3;
    }
    // Copied into every output vertex, so all fields other than position and texture coordinates
    // come from the first vertex of the batch.
    RenderVertex flat = in[0]; // the colour of a batch is flat
    m_ClipOut.clear();

    ClipRegion subject, result;
    // Vertices left over after the last full triangle are not emitted.
    for (unsigned t = 0; t + 3 <= inCount; t += 3)
    {
        const RenderVertex* tri = in + t;
        subject.last = 2;
        for (int k = 0; k < 3; ++k)
            subject.points[k] = Vec(tri[k].x, tri[k].y);
        ClipPolygon(region, subject, result);
        if (result.last < 2)
            continue;

        // u and v as the affine function of x and y that matches the corners.
        const float dx1 = tri[1].x - tri[0].x, dy1 = tri[1].y - tri[0].y;
        const float dx2 = tri[2].x - tri[0].x, dy2 = tri[2].y - tri[0].y;
        // Twice the signed area of the triangle; 0 means the corners lie on one line and the
        // division below is impossible.
        const float det = dx1 * dy2 - dx2 * dy1;
        const float du1 = tri[1].u - tri[0].u, du2 = tri[2].u - tri[0].u;
        const float dv1 = tri[1].v - tri[0].v, dv2 = tri[2].v - tri[0].v;
        auto makeVertex = [&](const Vec& p) {
            RenderVertex out = flat;
            out.x = p.X;
            out.y = p.Y;
            if (det != 0.0f)
            {
                // a and b are the weights of the two edges leaving corner 0. For corners (0,0),
                // (10,0), (0,10) with u = 0, 1, 0, the point (5,0) has det = 100, a = 0.5 and b =
                // 0, so u = 0.5.
                const float a = ((p.X - tri[0].x) * dy2 - (p.Y - tri[0].y) * dx2) / det;
                const float b = ((p.Y - tri[0].y) * dx1 - (p.X - tri[0].x) * dy1) / det;
                out.u = Clamp01(tri[0].u + a * du1 + b * du2);
                out.v = Clamp01(tri[0].v + a * dv1 + b * dv2);
            }
            else
            {
                // A degenerate triangle (a clipped line) has no texture mapping.
                out.u = Clamp01(tri[0].u);
                out.v = Clamp01(tri[0].v);
            }
            return out;
        };
        const RenderVertex first = makeVertex(result.points[0]);
        // All triangles of the fan share corner 0: five corners (last = 4) give three triangles,
        // or nine vertices.
        for (int k = 1; k + 1 <= result.last; ++k)
        {
            m_ClipOut.push_back(first);
            m_ClipOut.push_back(makeVertex(result.points[k]));
            m_ClipOut.push_back(makeVertex(result.points[k + 1]));
        }
    }

    count = static_cast<unsigned>(m_ClipOut.size());
    // The result can be longer than the batch that came in, so the caller's array needs room for
    // kCallerVertices whatever count it passes: a single triangle cut to five corners writes nine
    // vertices back.
    if (count <= kCallerVertices)
    {
        if (count)
            std::memcpy(vertices, m_ClipOut.data(), count * sizeof(RenderVertex));
        return vertices;
    }
    return m_ClipOut.data();
}

} // namespace qv::graphics
