/*
 * Turns drawing calls in virtual-screen units into draws on the render device. A drawing method
 * first settles its colour through TexturedColor or ProductColor, builds its vertices in the
 * shared buffer m_Vertices and hands them to Submit, which has the render state transform and clip
 * them, then sets program, blend mode and texture before the draw. Because the buffer is shared,
 * one shape must be submitted before the next is built. Window, source size and aspect setting
 * meet in RecomputeMapping, which passes the resulting scale and offset on to the state, the
 * device and the listener. Text goes to the text renderer instead.
 */
#include "qv/graphics/Renderer.h"

#include <algorithm>
#include <cmath>

#include "qv/graphics/GraphicsLog.h"
#include "qv/graphics/PixelShader.h"
#include "qv/graphics/RenderHost.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/TextRender.h"
#include "qv/graphics/Texture.h"

namespace qv::graphics {
namespace {

using Vec = qv::misc::Vector<float>;
using qv::misc::Poly;
using qv::misc::Rect;

// Clamps before the narrowing cast, which would otherwise wrap: 300 becomes 255 instead of 44, and
// -5 becomes 0.
inline uint8_t Channel(int16_t c) { return static_cast<uint8_t>(c < 0 ? 0 : (c > 255 ? 255 : c)); }
inline uint32_t Pack(const Color& c) { return PackVertexColor(Channel(c.Red), Channel(c.Green), Channel(c.Blue), Channel(c.Alpha)); }

// Positions are still in virtual units here; Submit has them transformed later. The colour must
// already be packed.
inline RenderVertex MakeVertex(float x, float y, float u, float v, uint32_t color)
{
    RenderVertex r;
    r.x = x;
    r.y = y;
    r.z = 0.0f;
    r.w = 1.0f;
    r.Diffuse = color;
    r.Reserved = 0;
    r.u = u;
    r.v = v;
    return r;
}

} // namespace


CRenderer::CRenderer(std::unique_ptr<CRenderDevice> device)
    : m_TextRender(std::make_unique<CTextRender>()), m_Device(std::move(device))
{
}

// The pool is not owned, so it must still exist at this point unless none was set. Textures are
// released in the body because the device member is destroyed only after it.
CRenderer::~CRenderer()
{
    m_TextRender.reset();
    if (m_SurfacePool)
        m_SurfacePool->ReleaseAll();
    m_Device->OnTexturesReleased(false);
}

// ------------------------------------------------------------------ mapping

bool CRenderer::InitWindow(bool fullscreen, bool bpp32, unsigned width, unsigned height)
{
    // With a render host, the stored size is the client size last read from it, not the size last
    // asked for, so the comparison is against the real window.
    if (fullscreen == m_IsFullscreen && bpp32 == m_Bpp32 && static_cast<int>(width) == m_Width &&
        static_cast<int>(height) == m_Height)
        return true;
    m_IsFullscreen = fullscreen;
    m_Bpp32 = bpp32;
    m_Width = static_cast<int>(width);
    m_Height = static_cast<int>(height);
    InitGraphics();
    return true;
}

bool CRenderer::InitGraphics()
{
    // Render targets lose their contents with the window.
    if (m_SurfacePool)
        m_SurfacePool->ReleaseRenderTargets();
    m_Device->OnTexturesReleased(true);

    // The size must be current before RecomputeMapping uses it, and the device is initialised last
    // with the same numbers.
    UpdateWindowInfo();
    GraphicsLog("renderer", 1,
                "CRenderer::InitGraphics called with m_SourceWidth=%i m_SourceHeight=%i m_Width=%i m_Height=%i "
                "m_IsFullscreen=%i",
                m_SourceWidth, m_SourceHeight, m_Width, m_Height, m_IsFullscreen ? 1 : 0);
    RecomputeMapping();
    GraphicsLog("renderer", 1,
                "CRenderer::InitGraphics calculated aspect: m_AspectK.X=%f m_AspectK.Y=%f m_AspectOffset.Y=%f "
                "m_AspectOffset.X=%f",
                m_AspectK.X, m_AspectK.Y, m_AspectOffset.Y, m_AspectOffset.X);
    m_Device->Init(static_cast<unsigned>(m_Width), static_cast<unsigned>(m_Height), m_IsFullscreen);
    return true;
}

void CRenderer::UpdateWindowInfo()
{
    // Without a host the size stored by InitWindow stays in force.
    if (CRenderHost* host = GetRenderHost())
    {
        int w = 0, h = 0;
        host->GetClientSize(w, h);
        m_Width = w;
        m_Height = h;
    }
}

void CRenderer::SetSourceResolution(int width, int height)
{
    m_SourceWidth = width;
    m_SourceHeight = height;
    RecomputeMapping();
}

void CRenderer::SetKeepAspect(bool keep)
{
    m_KeepAspect = keep;
    RecomputeMapping();
}

// Computes the scale from virtual units to window pixels and the offset of the picture in the
// window. Example: a 1024 x 768 source in a 1920 x 1080 window uses 1080 * 4/3 = 1440 columns, so
// the offset is (1920 - 1440) / 2 = 240 and both scales are 1.40625. Equal sizes, or a zero size
// on either side, leave scale 1 and offset 0.
void CRenderer::RecomputeMapping()
{
    m_AspectK = Vec(1.0f, 1.0f);
    m_AspectOffset = Vec(0.0f, 0.0f);
    const bool sourceSet = m_SourceWidth != 0 || m_SourceHeight != 0;
    const bool differs = m_Width != m_SourceWidth || m_Height != m_SourceHeight;
    // A zero source dimension would divide by zero below: no mapping then.
    if (sourceSet && differs && m_Width != 0 && m_Height != 0 && m_SourceWidth > 0 && m_SourceHeight > 0)
    {
        float w = static_cast<float>(m_Width);
        float h = static_cast<float>(m_Height);
        if (m_KeepAspect)
        {
            // Aspects closer than 0.001 count as equal, so a 1920 x 1080 source fills a 1366 x 768
            // window (1.7778 against 1.7786) without thin bars.
            const float windowAspect = w / h;
            const float sourceAspect = static_cast<float>(m_SourceWidth) / static_cast<float>(m_SourceHeight);
            if (windowAspect - sourceAspect > 0.001f)
            {
                // The window is wider than the source: full height is used and the bars go left
                // and right. Truncating keeps the used width a whole number of pixels.
                const float used = std::trunc(h * sourceAspect);
                m_AspectOffset.X = (w - used) * 0.5f;
                w = used;
            }
            else if (sourceAspect - windowAspect > 0.001f)
            {
                // The window is taller than the source: 1024 x 768 in 1280 x 1024 uses 960 rows
                // and leaves 32 above and below.
                const float used = std::trunc(w / sourceAspect);
                m_AspectOffset.Y = (h - used) * 0.5f;
                h = used;
            }
        }
        // w and h now hold the part of the window in use. Without m_KeepAspect that is the whole
        // window, and the two scales may differ, which stretches the picture.
        m_AspectK = Vec(w / static_cast<float>(m_SourceWidth), h / static_cast<float>(m_SourceHeight));
    }
    // The result is passed on even when it is the identity, so that no receiver keeps the scale of
    // an earlier window.
    m_State.SetScreenTransform(m_AspectK, m_AspectOffset);
    if (m_Device)
        m_Device->SetScreenMapping(m_AspectK.X, m_AspectK.Y, m_AspectOffset.X, m_AspectOffset.Y);
    if (m_ViewportListener)
        m_ViewportListener(GetActiveRect(), m_AspectK);
}

Rect<float> CRenderer::GetActiveRect() const
{
    // The offset is taken off twice because the bars lie on both sides: 1920 - 2 * 240 = 1440.
    return Rect<float>(m_AspectOffset.X, m_AspectOffset.Y, static_cast<float>(m_Width) - 2.0f * m_AspectOffset.X,
                       static_cast<float>(m_Height) - 2.0f * m_AspectOffset.Y);
}

void CRenderer::EnumerateResolutions() { m_Device->EnumerateDisplayModes(m_Resolutions); }

void CRenderer::ReleaseTextures(bool onlyRenderTargets)
{
    // Without a pool only the device is told.
    if (m_SurfacePool)
    {
        if (onlyRenderTargets)
            m_SurfacePool->ReleaseRenderTargets();
        else
            m_SurfacePool->ReleaseAll();
    }
    m_Device->OnTexturesReleased(onlyRenderTargets);
}

// ------------------------------------------------------------------ frame

bool CRenderer::BeginScene()
{
    if (!m_Device->BeginScene())
        return false;
    // The state is reset only once the device has opened the scene; a refused scene leaves it as
    // it was.
    m_State.Reset();
    return true;
}

bool CRenderer::EndScene()
{
    m_Device->EndScene();
    return true;
}

void CRenderer::Flush()
{
    if (!m_LoadingOnly)
        m_Device->Flush();
}

void CRenderer::Clear(const Color& color)
{
    if (!m_LoadingOnly)
        m_Device->Clear(color);
}

bool CRenderer::CaptureScreen(std::vector<uint32_t>& pixels, int& width, int& height, const Rect<int>& rect)
{
    // Drawing still pending in the device has to be finished first, or it would be absent from the
    // pixels read back.
    m_Device->Flush();
    return m_Device->CaptureScreen(pixels, width, height, rect.X, rect.Y, rect.Width, rect.Height);
}

// ------------------------------------------------------------------ state

void CRenderer::ApplyMatrix(const qv::misc::FloatMatrix& m) { m_State.SetMatrix(m * m_State.GetMatrix()); }

void CRenderer::SetBlendMode(BlendModes mode)
{
    // A value outside the enumeration, such as 0 or 7, is logged and the current mode stays in
    // force.
    if (mode < BlendNone || mode > BlendAdditive)
    {
        GraphicsLog("renderer", 2, "CRenderer::SetBlendMode: unknown blend mode %d ignored", static_cast<int>(mode));
        return;
    }
    m_State.SetBlendMode(mode);
}

void CRenderer::SetRenderTarget(CSurface* surface)
{
    if (m_LoadingOnly)
        return;
    if (!surface)
    {
        m_Device->SetRenderTarget(0);
        return;
    }
    // The current target stays in force here; drawing does not fall back to the window.
    if (!(surface->GetFlags() & CSurface::FlagRenderTarget))
        return;
    m_Device->SetRenderTarget(surface->GetTextureName());
}

// ------------------------------------------------------------------ drawing

bool CRenderer::TexturedColor(const Color& arg, uint32_t& packed) const
{
    if (m_LoadingOnly)
    {
        // What is not seen now may be in the next frame: its picture is loaded.
        packed = 0;
        return true;
    }
    const Color& current = m_State.GetColor();
    // False tells the caller to skip the draw. The blend mode is not consulted, so zero alpha
    // skips it under BlendNone too.
    if (arg.Alpha == 0 || current.Alpha == 0)
        return false;
    // An opaque-white argument leaves the current colour as it is.
    if (arg.Red >= 255 && arg.Green >= 255 && arg.Blue >= 255 && arg.Alpha >= 255)
        packed = Pack(current);
    else
        packed = Pack(arg * current);
    return true;
}

// Follows the rules of TexturedColor but multiplies even by opaque white. Lines, filled
// quadrilaterals and RenderTriangle take their colour from here.
bool CRenderer::ProductColor(const Color& arg, uint32_t& packed) const
{
    if (m_LoadingOnly)
    {
        // The value is never drawn, since Submit stops early in this mode; true is what makes the
        // caller go on to Submit, where the picture is loaded.
        packed = 0;
        return true;
    }
    const Color& current = m_State.GetColor();
    if (arg.Alpha == 0 || current.Alpha == 0)
        return false;
    packed = Pack(arg * current);
    return true;
}

// The common end of the shape-drawing methods. Clipping can change the vertex count, so the count
// is tested after the transformation and not before.
void CRenderer::Submit(const CTexture* tex, RenderVertex* v, unsigned count, int type)
{
    if (m_LoadingOnly)
    {
        // Called for its effect, not its result: asking for the name makes an on-demand surface
        // resident.
        if (tex && tex->GetSurface())
            tex->GetSurface()->GetTextureName();
        return;
    }
    // A shape cut away by the clip comes back with too few vertices, and the checks below then end
    // the call before the device is touched.
    RenderVertex* out = m_State.TransformVertices(v, count);
    RenderVertex pair[2];
    if (type == PrimLineList)
    {
        if (count < 2)
            return;
        if (count > 2)
        {
            // A clipped line comes back as a fan lying on the segment; draw the
            // visible part as one segment between its two extreme points, so
            // the line list stays in whole pairs.
            unsigned lo = 0, hi = 0;
            const float ax = out[0].x, ay = out[0].y;
            float dirX = 0.0f, dirY = 0.0f;
            // The direction runs from the first vertex to the first one that differs from it,
            // since a clipped fan may start with repeated points.
            for (unsigned i = 1; i < count && dirX == 0.0f && dirY == 0.0f; ++i)
            {
                dirX = out[i].x - ax;
                dirY = out[i].y - ay;
            }
            // t is the position along the line, not normalised because only the order counts. Both
            // extremes start at 0, the t of vertex 0. For x = 10, 10, 50, 30 on one row the
            // direction is 40 and t is 0, 0, 1600, 800, so the segment runs from 10 to 50.
            float tlo = 0.0f, thi = 0.0f;
            for (unsigned i = 0; i < count; ++i)
            {
                const float t = (out[i].x - ax) * dirX + (out[i].y - ay) * dirY;
                if (t < tlo) { tlo = t; lo = i; }
                if (t > thi) { thi = t; hi = i; }
            }
            // The two indices are equal only when all points coincide, which leaves no segment to
            // draw.
            if (lo == hi)
                return;
            pair[0] = out[lo];
            pair[1] = out[hi];
            out = pair;
            count = 2;
        }
    }
    else if (count < 3)
        return;

    // Program, blend mode and texture are set again for each draw, so nothing depends on what the
    // previous one left in the device.
    const CPixelShader* shader = m_State.GetPixelShader();
    m_Device->SetProgram(shader ? shader->GetProgram() : 0);
    m_Device->SetBlendMode(static_cast<uint32_t>(m_State.GetBlendMode()));
    // Lines and filled quadrilaterals pass no texture. Setting name 0 for them keeps the last
    // picture drawn from showing in their colour.
    uint32_t name = 0;
    if (tex && tex->GetSurface())
        name = tex->GetSurface()->GetTextureName();
    m_Device->SetTexture(0, name);
    m_Device->DrawPrimitives(type, out, count);
}

void CRenderer::RenderLine(const Vec& a, const Vec& b, const Color& color)
{
    uint32_t c;
    if (!ProductColor(color, c))
        return;
    RenderVertex* v = m_Vertices;
    v[0] = MakeVertex(a.X, a.Y, 0, 0, c);
    v[1] = MakeVertex(b.X, b.Y, 0, 0, c);
    Submit(nullptr, v, 2, PrimLineList);
}

// Each edge is a submission of its own because Submit takes a line list of more than two vertices
// for one clipped line and would reduce all four edges to a single segment.
void CRenderer::RenderRect(const Rect<float>& r, const Color& color)
{
    const Vec p0(r.X, r.Y), p1(r.X + r.Width, r.Y), p2(r.X + r.Width, r.Y + r.Height), p3(r.X, r.Y + r.Height);
    RenderLine(p0, p3, color);
    RenderLine(p1, p0, color);
    RenderLine(p2, p1, color);
    RenderLine(p3, p2, color);
}

// Splits the shape along the diagonal P0 to P2, so the corners must be given in order round the
// outline.
void CRenderer::RenderFilledPoly4(const Poly<4>& poly, const Color& color)
{
    uint32_t c;
    if (!ProductColor(color, c))
        return;
    RenderVertex* v = m_Vertices;
    v[0] = MakeVertex(poly.P0.X, poly.P0.Y, 0, 0, c);
    v[1] = MakeVertex(poly.P1.X, poly.P1.Y, 0, 0, c);
    v[2] = MakeVertex(poly.P2.X, poly.P2.Y, 0, 0, c);
    v[3] = v[0];
    v[4] = v[2];
    v[5] = MakeVertex(poly.P3.X, poly.P3.Y, 0, 0, c);
    Submit(nullptr, v, 6, PrimTriangleList);
}

// Builds two triangles that share the diagonal from top right to bottom left. The colour is
// already packed. Texture coordinates may run backwards: u1 greater than u2 mirrors the picture.
void CRenderer::DrawQuad(const CTexture* tex, float x, float y, float w, float h, const UVRect& uv, uint32_t c)
{
    RenderVertex* v = m_Vertices;
    const RenderVertex tl = MakeVertex(x, y, uv.u1, uv.v1, c);
    const RenderVertex tr = MakeVertex(x + w, y, uv.u2, uv.v1, c);
    const RenderVertex bl = MakeVertex(x, y + h, uv.u1, uv.v2, c);
    const RenderVertex br = MakeVertex(x + w, y + h, uv.u2, uv.v2, c);
    v[0] = tl;
    v[1] = tr;
    v[2] = bl;
    v[3] = bl;
    v[4] = tr;
    v[5] = br;
    Submit(tex, v, 6, PrimTriangleList);
}

// Converts pixels of the surface to fractions of it: x 32, width 32 on a surface 128 wide gives u
// 0.25 to 0.5. With checkEmpty an empty rectangle stands for the whole of frame 0. The texture
// must not be null, so callers test it first.
UVRect CRenderer::PixelRectToUV(const CTexture* tex, const Rect<short>& src, bool checkEmpty) const
{
    if (checkEmpty && (src.Width == 0 || src.Height == 0))
        return tex->GetFrameSurfaceRect(0);
    const CSurface* s = tex->GetSurface();
    const float sw = s ? s->GetWidth() : 0.0f;
    const float sh = s ? s->GetHeight() : 0.0f;
    // A missing surface or one without size gives all-zero coordinates instead of a division by
    // zero.
    if (sw <= 0.0f || sh <= 0.0f)
        return UVRect{};
    UVRect uv;
    uv.u1 = src.X / sw;
    uv.v1 = src.Y / sh;
    uv.u2 = (src.X + src.Width) / sw;
    uv.v2 = (src.Y + src.Height) / sh;
    return uv;
}

void CRenderer::RenderTexture(const CTexture* tex, float x, float y, unsigned frame, const Color& color)
{
    uint32_t c;
    if (!tex || !TexturedColor(color, c))
        return;
    // The quad takes the size the texture reports, in virtual units; any other scale has to come
    // from the matrix.
    DrawQuad(tex, x, y, tex->GetWidth(), tex->GetHeight(), tex->GetFrameSurfaceRect(frame), c);
}

void CRenderer::RenderTexture(const CTexture* tex, const Rect<float>& r, unsigned frame, const Color& color)
{
    uint32_t c;
    if (!tex || !TexturedColor(color, c))
        return;
    DrawQuad(tex, r.X, r.Y, r.Width, r.Height, tex->GetFrameSurfaceRect(frame), c);
}

void CRenderer::RenderTexture(const CTexture* tex, const Rect<float>& r, const UVRect& uv, const Color& color)
{
    uint32_t c;
    if (!tex || !TexturedColor(color, c))
        return;
    DrawQuad(tex, r.X, r.Y, r.Width, r.Height, uv, c);
}

void CRenderer::RenderTexture(const CTexture* tex, float x, float y, const Rect<short>& src, const Color& color)
{
    uint32_t c;
    if (!tex || !TexturedColor(color, c))
        return;
    // The source rectangle also gives the size: one source pixel covers one virtual unit.
    DrawQuad(tex, x, y, src.Width, src.Height, PixelRectToUV(tex, src, true), c);
}

void CRenderer::RenderTexture(const CTexture* tex, const Rect<float>& r, const Rect<short>& src, const Color& color)
{
    uint32_t c;
    if (!tex || !TexturedColor(color, c))
        return;
    DrawQuad(tex, r.X, r.Y, r.Width, r.Height, PixelRectToUV(tex, src, true), c);
}

// Draws four triangles round the centre instead of two. On a quadrilateral that is not a
// parallelogram, two triangles would bend the picture sharply along one diagonal; the centre
// vertex, carrying the middle texture coordinates, spreads the distortion over all four sides.
void CRenderer::DrawPolyFan(const CTexture* tex, const Poly<4>& poly, const UVRect& uv, const Color& color)
{
    uint32_t c;
    if (!tex || !TexturedColor(color, c))
        return;
    const Vec m = qv::misc::Poly4ConvertToAbsPos(poly, Vec(0.5f, 0.5f));
    const RenderVertex M = MakeVertex(m.X, m.Y, (uv.u1 + uv.u2) / 2, (uv.v1 + uv.v2) / 2, c);
    const RenderVertex P0 = MakeVertex(poly.P0.X, poly.P0.Y, uv.u1, uv.v1, c);
    const RenderVertex P1 = MakeVertex(poly.P1.X, poly.P1.Y, uv.u2, uv.v1, c);
    const RenderVertex P2 = MakeVertex(poly.P2.X, poly.P2.Y, uv.u2, uv.v2, c);
    const RenderVertex P3 = MakeVertex(poly.P3.X, poly.P3.Y, uv.u1, uv.v2, c);
    RenderVertex* v = m_Vertices;
    const RenderVertex fan[12] = {M, P0, P3, M, P1, P0, M, P2, P1, M, P3, P2};
    std::copy(fan, fan + 12, v);
    Submit(tex, v, 12, PrimTriangleList);
}

void CRenderer::RenderTexture(const CTexture* tex, const Poly<4>& poly, unsigned frame, const Color& color)
{
    // Tested here because the frame rectangle is read from the texture before DrawPolyFan makes
    // its own test.
    if (tex)
        DrawPolyFan(tex, poly, tex->GetFrameSurfaceRect(frame), color);
}

void CRenderer::RenderTexture(const CTexture* tex, const Poly<4>& poly, const UVRect& uv, const Color& color)
{
    DrawPolyFan(tex, poly, uv, color);
}

void CRenderer::RenderTexture(const CTexture* tex, const Poly<4>& poly, const Rect<short>& src, const Color& color)
{
    if (tex)
        DrawPolyFan(tex, poly, PixelRectToUV(tex, src, true), color);
}

// Draws a box from a picture cut into thirds both ways: corners keep their size, while edges and
// middle repeat and are cropped to fit. Every piece is a draw of its own; a 75 x 75 box from a 30
// x 30 picture takes 8 x 8 = 64.
void CRenderer::DrawBox(const CTexture* tex, const Rect<float>& r, const UVRect& uv, const Color& color)
{
    uint32_t c;
    if (!tex || !TexturedColor(color, c))
        return;
    const UVRect f = tex->GetFrameSurfaceRect(0);
    const float fw = f.u2 - f.u1, fh = f.v2 - f.v1;
    // A frame without extent gives no source size (and would divide by zero).
    if (fw == 0.0f || fh == 0.0f)
        return;
    // Size of the source part in virtual units, measured against frame 0: if that frame is 30 wide
    // and spans u 0 to 0.5, a part spanning 0.25 is 15 wide.
    const float cw = tex->GetWidth() * (uv.u2 - uv.u1) / fw;
    const float ch = tex->GetHeight() * (uv.v2 - uv.v1) / fh;
    if (cw == 0.0f || ch == 0.0f)
        return;
    const float w = r.Width, h = r.Height;
    // A box smaller than the source in either direction, or exactly its size, is drawn as one
    // stretched quad. Past this point at least three thirds fit each way.
    if (!(w >= cw && h >= ch && !(w == cw && h == ch)))
    {
        DrawQuad(tex, r.X, r.Y, w, h, uv, c);
        return;
    }

    const float u13 = uv.u1 + (uv.u2 - uv.u1) / 3, u23 = uv.u1 + 2 * (uv.u2 - uv.u1) / 3;
    const float v13 = uv.v1 + (uv.v2 - uv.v1) / 3, v23 = uv.v1 + 2 * (uv.v2 - uv.v1) / 3;
    const float a = cw / 3, b = ch / 3;
    // n whole middle pieces fit between the two end pieces, and rw is what remains. For a source
    // 30 wide and a box 75 wide, a = 10, n = floor(55 / 10) = 5 and rw = 75 - 70 = 5.
    const int n = static_cast<int>(std::floor((w - 2 * a) / a));
    const float rw = w - (n + 2) * a;
    const int m = static_cast<int>(std::floor((h - 2 * b) / b));
    const float rh = h - (m + 2) * b;
    // The last middle piece shows only the share of the texture that fits, so it is cut and not
    // squeezed: rw = 5 of a = 10 ends halfway between u13 and u23.
    const float uCrop = u13 + (rw / a) * (u23 - u13);
    const float vCrop = v13 + (rh / b) * (v23 - v13);

    // One row: left piece, n middle pieces, cropped middle piece, right piece,
    // laid out from the left edge of the rectangle.
    auto row = [&](float y, float rowH, float va, float vb) {
        float x = r.X;
        DrawQuad(tex, x, y, a, rowH, UVRect{uv.u1, va, u13, vb}, c);
        x += a;
        for (int i = 0; i < n; ++i, x += a)
            DrawQuad(tex, x, y, a, rowH, UVRect{u13, va, u23, vb}, c);
        // A remainder under one unit is not drawn, and the right piece then follows the last whole
        // one directly.
        if (rw >= 1.0f)
        {
            DrawQuad(tex, x, y, rw, rowH, UVRect{u13, va, uCrop, vb}, c);
            x += rw;
        }
        DrawQuad(tex, x, y, a, rowH, UVRect{u23, va, uv.u2, vb}, c);
    };

    // Rows are stacked the way pieces are within a row: top, m repeated rows, a cropped one if at
    // least one unit is left, bottom. y carries the running position, so this order must stay.
    float y = r.Y;
    row(y, b, uv.v1, v13);
    y += b;
    for (int j = 0; j < m; ++j, y += b)
        row(y, b, v13, v23);
    if (rh >= 1.0f)
    {
        row(y, rh, v13, vCrop);
        y += rh;
    }
    row(y, b, v23, uv.v2);
}

void CRenderer::RenderTextureBox(const CTexture* tex, const Rect<float>& r, unsigned frame, const Color& color)
{
    if (tex)
        DrawBox(tex, r, tex->GetFrameSurfaceRect(frame), color);
}

void CRenderer::RenderTextureBox(const CTexture* tex, const Rect<float>& r, const UVRect& uv, const Color& color)
{
    DrawBox(tex, r, uv, color);
}

void CRenderer::RenderTextureBox(const CTexture* tex, const Rect<float>& r, const Rect<short>& src,
                                 const Color& color)
{
    // An empty source rectangle is not replaced by frame 0 here: it gives a source size of 0, and
    // DrawBox draws nothing.
    if (tex)
        DrawBox(tex, r, PixelRectToUV(tex, src, false), color);
}

// t0 to t2 hold u in X and v in Y, as fractions of the surface and not as pixels.
void CRenderer::RenderTriangle(const CTexture* tex, const Vec& p0, const Vec& p1, const Vec& p2, const Vec& t0,
                               const Vec& t1, const Vec& t2, const Color& color)
{
    uint32_t c;
    if (!tex || !ProductColor(color, c))
        return;
    RenderVertex* v = m_Vertices;
    v[0] = MakeVertex(p0.X, p0.Y, t0.X, t0.Y, c);
    v[1] = MakeVertex(p1.X, p1.Y, t1.X, t1.Y, c);
    v[2] = MakeVertex(p2.X, p2.Y, t2.X, t2.Y, c);
    Submit(tex, v, 3, PrimTriangleList);
}

// ------------------------------------------------------------------ text

bool CRenderer::RenderText(const CFont* font, const std::wstring& text, const Rect<int>& box, TextFlags flags,
                           uint32_t length, const Color& textColor, const Color& lineBackColor,
                           const Color& selectedTextColor, const Color& selectionBackColor, int selectionFirst,
                           int selectionLast)
{
    // A length of 0 means "up to the terminator", which for a string with an
    // embedded NUL is shorter than the string: pass its real length then.
    if (length == 0 || length > text.size())
        length = static_cast<uint32_t>(text.size());
    // The length is at most the string's own, so a larger request cannot run past its end. An
    // empty string still passes 0 and ends at its terminator at once.
    return m_TextRender->RenderText(this, &m_State, font, text.c_str(), box, flags, length, textColor, lineBackColor,
                                    selectedTextColor, selectionBackColor, selectionFirst, selectionLast);
}

bool CRenderer::RenderText(const CFont* font, const wchar_t* text, const Rect<int>& box, TextFlags flags,
                           uint32_t length, const Color& textColor, const Color& lineBackColor,
                           const Color& selectedTextColor, const Color& selectionBackColor, int selectionFirst,
                           int selectionLast)
{
    // The length goes through as given, because the size of the text is not known here.
    return m_TextRender->RenderText(this, &m_State, font, text, box, flags, length, textColor, lineBackColor,
                                    selectedTextColor, selectionBackColor, selectionFirst, selectionLast);
}

void CRenderer::RenderString(const CFont* font, const std::wstring& text, float x, float y, int hAlign, int vAlign,
                             float unused, const Color& textColor, const Color& backColor)
{
    // No length is handed on, so a string with an embedded NUL is drawn only up to it.
    RenderString(font, text.c_str(), x, y, hAlign, vAlign, unused, textColor, backColor);
}

void CRenderer::RenderString(const CFont* font, const wchar_t* text, float x, float y, int hAlign, int vAlign,
                             float /*unused*/, const Color& textColor, const Color& backColor)
{
    if (!font || !text || !*text)
        return;
    // A 1000 x 1000 box placed so that the anchor is its right, centre or left
    // edge (and bottom, middle or top), with the matching alignment flags.
    constexpr float kBox = 1000.0f;
    TextFlags flags = 0;
    float left = x, top = y;
    // For x = 300 and right alignment the box spans -700 to 300, so its right edge is the anchor.
    // Centred on 512 it spans 12 to 1012. Other values leave the box starting at x with no flag
    // set.
    if (hAlign == 1)
    {
        left = x - kBox;
        flags = TextAlignRight;
    }
    else if (hAlign == 0)
    {
        left = x - kBox / 2;
        flags = TextAlignCenterH;
    }
    if (vAlign == 1)
    {
        top = y - kBox;
        flags += TextAlignBottom;
    }
    else if (vAlign == 0)
    {
        top = y - kBox / 2;
        flags |= TextAlignCenterV;
    }
    // The width is the difference of the truncated edges, not a fixed 1000, which keeps the far
    // edge on the truncated anchor. Right-aligned at x = 999.5, left is -0.5, bx is 0 and the
    // width is 999; a width of 1000 would move the text one unit right.
    const int bx = static_cast<int>(left), by = static_cast<int>(top);
    const Rect<int> box(bx, by, static_cast<int>(left + kBox) - bx, static_cast<int>(top + kBox) - by);
    // The line has no selection: both selection colours are fully transparent and the range is -1
    // to -1.
    const Color none(0, 0, 0, 0);
    m_TextRender->RenderText(this, &m_State, font, text, box, flags, 0, textColor, backColor, none, none, -1, -1);
}

} // namespace qv::graphics
