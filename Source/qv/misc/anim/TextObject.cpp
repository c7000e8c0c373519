/*
 * Sizes a text box to its text and draws it through a matrix that maps the box onto the object's
 * frame. Both text setters end in Layout, which measures the string with the current font and
 * flags and hands the result to SetBounds; that in turn scales the frame and the key points
 * through ScaleLocation. Changing the font or the flags does not measure again, so Layout has to
 * be called afterwards. Draw changes none of this state.
 */
#include "qv/misc/anim/TextObject.h"

#include <algorithm>
#include <cmath>

#include "qv/graphics/Font.h"
#include "qv/graphics/FontManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/TextRender.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/TextureManager.h"
#include "qv/misc/Matrix.h"
#include "qv/misc/StringTable.h"

namespace qv {
namespace misc {
namespace anim {

namespace {

// Bounds are floats; the layout works on whole pixels, rounded half away from 0.
Rect<int> LayoutBox(const Rect<float>& r)
{
    auto round = [](float v) -> int {
        // Written as a negated range test so that NaN, which fails every comparison, also ends up
        // as 0 and never reaches the cast to int.
        if (!(v > -2.0e9f && v < 2.0e9f))
            return 0;
        return static_cast<int>(std::lround(v));
    };
    return Rect<int>(round(r.X), round(r.Y), round(r.Width), round(r.Height));
}

bool Finite(const Vector<float>& v) { return std::isfinite(v.X) && std::isfinite(v.Y); }

} // namespace

void ScaleLocation(Location& location, float fx, float fy, int flags)
{
    // Taken before any corner changes: this is the position's place in the old frame, used below
    // to find the matching point in the new one.
    const Vector<float> uv = location.GetPolyPos(location.Pos);
    Poly<4> c = location.Contour;
    const float w = c.P2.X - c.P0.X, h = c.P2.Y - c.P0.Y;
    const float nw = fx * w, nh = fy * h;
    // Keeping one side gives both corners of the opposite side the same x, while centring shifts
    // corners in pairs and so preserves a slanted side.
    if (flags & CTextObject::ResizeKeepLeft)
        c.P1.X = c.P2.X = c.P0.X + nw;
    else if (flags & CTextObject::ResizeCenterX)
    {
        // The growth is shared by both sides: a width of 100 with fx 1.5 gives 25, so the left
        // corners move 25 left and the right ones 25 right. Shrinking makes it negative and pulls
        // them inwards.
        const float half = (nw - w) * 0.5f;
        c.P0.X -= half;
        c.P3.X -= half;
        c.P1.X += half;
        c.P2.X += half;
    }
    else if (flags & CTextObject::ResizeKeepRight)
        c.P0.X = c.P3.X = c.P1.X - nw;
    if (flags & CTextObject::ResizeKeepTop)
        c.P2.Y = c.P3.Y = c.P0.Y + nh;
    else if (flags & CTextObject::ResizeCenterY)
    {
        const float half = (nh - h) * 0.5f;
        c.P0.Y -= half;
        c.P1.Y -= half;
        c.P2.Y += half;
        c.P3.Y += half;
    }
    else if (flags & CTextObject::ResizeKeepBottom)
        c.P0.Y = c.P1.Y = c.P2.Y - nh;

    const Vector<float> old = location.Pos;
    location.Contour = c;
    if (!Finite(uv))
        return; // a flat frame has no local coordinates: the position stays
    const Vector<float> g = location.GetAbsPos(uv);
    if (!Finite(g))
        return;
    // The position takes its old place in the resized frame while the placed
    // frame stays: the corners (offsets before the turn) move back by the
    // position's movement turned into the frame's own axes.
    const Vector<float> d = old - g;
    // Turns the movement back by the frame's angle, because the corners are stored unrotated. At a
    // quarter turn a movement of (10, 0) becomes (0, -10).
    const float cs = std::cos(location.Angle), sn = std::sin(location.Angle);
    const Vector<float> local(d.X * cs + d.Y * sn, -d.X * sn + d.Y * cs);
    for (int i = 0; i < 4; ++i)
        location.Contour[i] = location.Contour[i] + local;
    location.Pos = g;
}

CTextObject::CTextObject() {}

void CTextObject::SetFont(const qv::graphics::CFont* font)
{
    m_Font = font;
}

void CTextObject::SetFontById(const char* id)
{
    if (!id || !*id)
        return;
    const qv::graphics::CFont* font = qv::core::CFontManager::Instance().GetItem(id);
    if (font)
        m_Font = font;
}

const char* CTextObject::GetFontId() const { return m_Font ? m_Font->GetId().c_str() : ""; }

void CTextObject::SetBackgroundById(const char* id)
{
    // A null or empty id removes the background, whereas SetFontById keeps the current font in
    // that case.
    m_Background = id && *id ? qv::core::CTextureManager::Instance().GetItem(id) : nullptr;
}

const char* CTextObject::GetBackgroundId() const
{
    if (!m_Background)
        return "";
    const char* id = qv::core::CTextureManager::Instance().GetItemId(*m_Background);
    return id ? id : "";
}

void CTextObject::SetInsets(float left, float top, float right, float bottom)
{
    m_Insets[0] = left;
    m_Insets[1] = top;
    m_Insets[2] = right;
    m_Insets[3] = bottom;
}

uint32_t CTextObject::GetRenderFlags() const
{
    uint32_t flags = 0;
    // Bit n moves to bit n + 5. The default 5266 has bits 1 and 4 set in this range, which gives
    // 64 and 512, and its bit 12 adds the word wrap flag.
    for (int n = 0; n < 6; ++n)
        if (m_TextFlags & (1 << n))
            flags |= 1u << (n + 5);
    if (m_TextFlags & TextFlagWrap)
        flags |= qv::graphics::TextWordWrap;
    return flags;
}

void CTextObject::SetText(const char* key)
{
    m_TextKey = key ? key : "";
    // Resolved once, here: a later change in the string table shows only after the text is set
    // again.
    m_Text = qv::misc::CStringTable::Instance().FormatByStringsID(m_TextKey);
    Layout();
}

void CTextObject::SetTextW(const wchar_t* text)
{
    // Without this, GetTextKey would still report the key of an earlier SetText.
    m_TextKey.clear();
    m_Text = qv::misc::CStringTable::Instance().FormatByStringsID(std::wstring(text ? text : L""));
    Layout();
}

void CTextObject::Layout()
{
    // The text is already stored at this point, but without a font it cannot be measured, so the
    // bounds stay as they are.
    if (!m_Font)
        return;
    const Rect<int> box = LayoutBox(m_Bounds);
    const uint32_t flags = GetRenderFlags();
    const uint32_t length = static_cast<uint32_t>(m_Text.size());
    int width = box.Width, height = 0;
    // Wrapped text keeps the box width and takes its height from the bottom of the last character.
    // Unwrapped text may widen the box as well.
    if (m_TextFlags & TextFlagWrap)
    {
        Rect<int> r;
        if (length == 0)
            height = box.Y;
        else if (qv::graphics::GetMeasuringTextRender().GetCharRect(m_Font, m_Text.c_str(), box, flags, length,
                                                                    length - 1, r))
            height = r.Y + r.Height;
    }
    else if (length > 0)
    {
        Vector<int> size;
        if (qv::graphics::GetMeasuringTextRender().CalcTextSize(m_Font, m_Text.c_str(), box, flags, length, size))
        {
            width = std::max(size.X, box.Width);
            height = size.Y;
        }
    }
    // Also covers a failed measurement, which leaves height at 0 and so falls back to the box's
    // own height.
    height = std::max(height, box.Height);
    SetBounds(Rect<float>(0.0f, 0.0f, float(width), float(height)), true);
}

void CTextObject::SetBounds(const Rect<float>& bounds, bool rescale)
{
    // The factors divide by the old size, so bounds that were almost empty are replaced without
    // touching the frame.
    if (rescale && std::fabs(m_Bounds.Width) > 0.001f && std::fabs(m_Bounds.Height) > 0.001f)
    {
        const float fx = bounds.Width / m_Bounds.Width, fy = bounds.Height / m_Bounds.Height;
        if (fx != 1.0f || fy != 1.0f)
        {
            ScaleLocation(m_Location, fx, fy, m_TextFlags);
            // Ownership is taken before the pointer is fetched, because the loop writes into the
            // key points in place.
            MakeKeyPointsOwned();
            KeyPoint* kp = OwnedKeyPoints();
            for (int i = 0, n = GetKeyPointCount(); kp && i < n; ++i)
            {
                Location l(kp[i].Pos, kp[i].Polygon, kp[i].Angle);
                ScaleLocation(l, fx, fy, m_TextFlags);
                kp[i].Pos = l.Pos;
                kp[i].Polygon = l.Contour;
                kp[i].Angle = l.Angle;
            }
        }
    }
    // Stored last, since the factors above need the old bounds.
    m_Bounds = bounds;
}

void CTextObject::ResetPoly()
{
    const Poly<4>& c = m_Location.Contour;
    const float w = c.P2.X - c.P0.X, h = c.P2.Y - c.P0.Y;
    // A flat frame cannot be scaled to a size; that direction stays.
    const float fx = std::fabs(w) > 1e-6f ? m_Bounds.Width / w : 1.0f;
    const float fy = std::fabs(h) > 1e-6f ? m_Bounds.Height / h : 1.0f;
    // Only the current frame is resized, not the key points. A frame 50 wide with bounds 100 wide
    // gets factor 2, but an axis without a resize flag stays unchanged.
    ScaleLocation(m_Location, fx, fy, m_TextFlags);
}

void CTextObject::Load(const ClipObjectBase* d, const LoadPathHelper& paths)
{
    const CClipsLoader::TextBlock* t = d && d->Type == CClipsLoader::TypeText ? d->GetTextBlock() : nullptr;
    if (t)
    {
        // Font, flags and bounds must be in place before SetText at the end, whose Layout reads
        // all three and may enlarge the box.
        SetFontById(t->FontId.c_str());
        m_TextFlags = t->TextFlags;
        SetBounds(Rect<float>(t->Bounds[0], t->Bounds[1], t->Bounds[2], t->Bounds[3]), true);
        SetBackgroundById(t->BackgroundId.c_str());
        m_BackgroundColor = t->BackgroundColor;
        SetInsets(t->Insets[0], t->Insets[1], t->Insets[2], t->Insets[3]);
    }
    CClipObject::Load(d, paths);
    if (t)
        SetText(t->Text.c_str());
}

void CTextObject::Draw(qv::graphics::CRenderer* renderer)
{
    if (!renderer || !IsVisible())
        return;
    const Poly<4>& c = m_Location.Contour;
    const float fw = c.P2.X - c.P0.X, fh = c.P2.Y - c.P0.Y;
    // Bounds without a size have nothing to map: the factor stays 1.
    const float sx = std::fabs(m_Bounds.Width) > 1e-6f ? fw / m_Bounds.Width : 1.0f;
    const float sy = std::fabs(m_Bounds.Height) > 1e-6f ? fh / m_Bounds.Height : 1.0f;
    // Factors apply from left to right: scale to the frame's size, flip, shift to the first
    // corner, rotate, then move to the position. Rotating after the corner shift makes the
    // position the pivot.
    FloatMatrix m = MatrixScale(sx, sy);
    if (m_Flip & FlipHorizontal)
        m = m * MatrixScale(-1.0f, 1.0f) * MatrixTranslation(fw, 0.0f);
    // Mirroring sends the box to negative y, and the shift by the frame height brings it back:
    // with fh 20, y 0 lands on 20 and y 20 on 0.
    if (m_Flip & FlipVertical)
        m = m * MatrixScale(1.0f, -1.0f) * MatrixTranslation(0.0f, fh);
    m = m * MatrixTranslation(c.P0.X, c.P0.Y) * MatrixRotation(m_Location.Angle) *
        MatrixTranslation(m_Location.Pos.X, m_Location.Pos.Y);

    renderer->PushMatrix();
    if (m_Additive)
    {
        renderer->PushBlendMode();
        renderer->SetBlendMode(qv::graphics::BlendAdditive);
    }
    renderer->ApplyMatrix(m);
    if (m_Background)
    {
        renderer->PushColor();
        // Pushed and popped around the picture alone, so its tint does not reach the text, which
        // gets its own colour below.
        renderer->SetColor(renderer->GetColor() * m_BackgroundColor);
        qv::graphics::UVRect uv;
        if (m_Background->GetFrameCount() > 0)
            uv = m_Background->GetSurfaceRect();
        else
            uv.u2 = uv.v2 = 1.0f;
        // Insets are in layout units and scale with the frame. Insets of 5 around bounds (0, 0,
        // 100, 20) give (-5, -5, 110, 30).
        const Rect<float> r(m_Bounds.X - m_Insets[0], m_Bounds.Y - m_Insets[1],
                            m_Bounds.Width + m_Insets[0] + m_Insets[2], m_Bounds.Height + m_Insets[1] + m_Insets[3]);
        renderer->RenderTexture(m_Background, r, uv, qv::graphics::Color(255, 255, 255, 255));
        renderer->PopColor();
    }
    if (m_Font && !m_Text.empty())
    {
        const qv::graphics::Color none(0, 0, 0, 0);
        // Uses the same rounded box and flags as Layout, so lines break on screen where they were
        // measured.
        renderer->RenderText(m_Font, m_Text, LayoutBox(m_Bounds), GetRenderFlags(), static_cast<uint32_t>(m_Text.size()),
                             m_Color, none, none, none, -1, -1);
    }
    // Popped in the reverse order of the pushes, and only if the blend mode was pushed above.
    if (m_Additive)
        renderer->PopBlendMode();
    renderer->PopMatrix();
}

} // namespace anim
} // namespace misc
} // namespace qv
