/*
 * Draws a texture into a four-corner polygon that is turned, moved and mirrored. The setters mark
 * the cached draw polygon dirty only when a value really changes, and GetDrawPoly rebuilds it on
 * the next request. Draw picks the animation frame from the time that Update adds up and Play sets
 * back to zero.
 */
#include "qv/misc/anim/ImageObject.h"

#include <cmath>
#include <utility>

#include "qv/core/TimeManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/TextureManager.h"

namespace qv {
namespace misc {
namespace anim {

CImageObject::CImageObject(const char* imageId)
{
    SetImage(imageId);
    ResetPoly();
}

void CImageObject::SetImage(const char* id)
{
    m_Texture = id && *id ? qv::core::CTextureManager::Instance().GetItem(id) : nullptr;
    // The id is read back through the texture, so without one the resource id is empty whatever
    // was asked for.
    m_ResourceId = GetImageId();
}

const char* CImageObject::GetImageId() const
{
    return m_Texture ? qv::core::CTextureManager::Instance().GetItemId(*m_Texture) : "";
}

const CClipObject::Id& CImageObject::GetResourceId() const { return m_ResourceId; }

void CImageObject::Update() { m_AnimTime += qv::core::CTimeManager::Instance().GetFrameDelta(); }

void CImageObject::SetPoly(const Poly<4>& poly)
{
    if (poly == m_Poly)
        return;
    m_Poly = poly;
    m_Dirty = 1;
}

void CImageObject::ResetPoly()
{
    if (!m_Texture)
        return;
    // Half sizes centre the polygon on its origin: a 64 x 32 texture spans (-32, -16) to (32, 16).
    const float w = m_Texture->GetWidth() * 0.5f, h = m_Texture->GetHeight() * 0.5f;
    SetPoly(Poly<4>(Vector<float>(-w, -h), Vector<float>(w, -h), Vector<float>(w, h), Vector<float>(-w, h)));
}

void CImageObject::SetAngle(float angle)
{
    // A skipped change leaves the stored angle alone, so slow turning adds up until it passes
    // 0.001.
    if (std::fabs(angle - m_Angle) <= 0.001f)
        return;
    m_Angle = angle;
    m_Dirty = 1;
}

void CImageObject::SetFlipFlags(int flags)
{
    const uint8_t f = static_cast<uint8_t>(flags);
    if (f == m_Flip)
        return;
    m_Flip = f;
    m_Dirty = 1;
}

void CImageObject::SetPosDirect(const Vector<float>& pos)
{
    if (pos == m_Pos)
        return;
    m_Pos = pos;
    m_Dirty = 1;
}

void CImageObject::Load(const ClipObjectBase* d, const LoadPathHelper& paths)
{
    if (d && d->Type == CClipsLoader::TypeImage)
        SetImage(d->GetImageBlock()->ImageId.c_str());
    CClipObject::Load(d, paths);
}

void CImageObject::Play()
{
    CClipObject::Play();
    m_AnimTime = 0;
}

Poly<4> CImageObject::GetDrawPoly()
{
    if (m_Dirty)
    {
        const float c = std::cos(m_Angle), s = std::sin(m_Angle);
        Poly<4> p;
        for (int i = 0; i < 4; ++i)
        {
            const Vector<float>& q = m_Poly[i];
            // The turn is about the polygon's origin, so the position is added last: at a quarter
            // turn, corner (10, 0) with position (100, 50) lands on (100, 60).
            p[i] = Vector<float>(q.X * c - q.Y * s, q.X * s + q.Y * c) + m_Pos;
        }
        // Swapping corners after the turn mirrors the image along the polygon's own axes and keeps
        // its outline in place.
        if (m_Flip & FlipVertical)
        {
            std::swap(p.P0, p.P3);
            std::swap(p.P1, p.P2);
        }
        if (m_Flip & FlipHorizontal)
        {
            std::swap(p.P0, p.P1);
            std::swap(p.P2, p.P3);
        }
        m_DrawPoly = p;
        m_Dirty = 0;
    }
    return m_DrawPoly;
}

void CImageObject::Draw(qv::graphics::CRenderer* renderer)
{
    if (!renderer || !IsVisible() || !m_Texture)
        return;
    const Poly<4> poly = GetDrawPoly();
    if (m_Additive)
    {
        renderer->PushBlendMode();
        renderer->SetBlendMode(qv::graphics::BlendAdditive);
    }
    unsigned frame = 0;
    if (m_Texture->GetFrameCount() >= 2)
    {
        const int f = m_Texture->GetFrameByTime(m_AnimTime);
        // An index outside the frame range falls back to frame 0.
        frame = f >= 0 && unsigned(f) < m_Texture->GetFrameCount() ? unsigned(f) : 0u;
    }
    renderer->RenderTexture(m_Texture, poly, frame, m_Color);
    if (m_Additive)
        renderer->PopBlendMode();
}

} // namespace anim
} // namespace misc
} // namespace qv
