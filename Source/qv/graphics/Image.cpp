/*
 * Keeps each image linked into its texture's list and turns the stored fields into one renderer
 * call. Show is the one place here that changes m_Texture; constructors, assignment, SetTexture
 * and the destructor go through it. Init reads the new texture to choose timer, size and defaults,
 * so it has to follow Show. The Draw variants differ only in rectangle and matrix and meet in
 * DrawImpl, where the timer picks the frame unless a source rectangle is stored.
 */
#include "qv/graphics/Image.h"

#include <cmath>

#include "qv/core/TimeManager.h"
#include "qv/graphics/TextureManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"

namespace qv::graphics {

using qv::misc::Rect;

namespace {
const CTexture* Lookup(const qv::String<char, 88>& id)
{
    return qv::core::CTextureManager::Instance().GetItem(id.c_str());
}
} // namespace

CImage::CImage(const qv::String<char, 88>& id)
{
    Show(Lookup(id));
    Init();
}

CImage::CImage(const CTexture* texture)
{
    Show(texture);
    Init();
}

// The list links start as null and Show adds the new image as its own entry; copied links would
// tangle the other image's neighbours. The source rectangle is duplicated because each image owns
// its own.
CImage::CImage(const CImage& other)
    : m_Rect(other.m_Rect),
      m_Source(other.m_Source ? new Rect<short>(*other.m_Source) : nullptr), m_Matrix(other.m_Matrix),
      m_Scale(other.m_Scale), m_Color(other.m_Color), m_Flags(other.m_Flags)
{
    Show(other.m_Texture);
    if (other.m_Timer)
        m_Timer = other.m_Timer->Clone();
}

CImage& CImage::operator=(const CImage& other)
{
    // Without this check DropTimer would destroy the very timer that is to be cloned next.
    if (this == &other)
        return *this;
    DropTimer();
    if (other.m_Timer)
        m_Timer = other.m_Timer->Clone();
    Show(other.m_Texture);
    m_Rect = other.m_Rect;
    if (other.m_Source)
    {
        if (m_Source)
            *m_Source = *other.m_Source;
        else
            m_Source.reset(new Rect<short>(*other.m_Source));
    }
    else
        m_Source.reset();
    m_Matrix = other.m_Matrix;
    m_Scale = other.m_Scale;
    m_Color = other.m_Color;
    m_Flags = other.m_Flags;
    return *this;
}

CImage::~CImage()
{
    // Leaves the texture's list, which would otherwise keep a pointer to a destroyed image.
    Show(nullptr);
    DropTimer();
}

// The images of one texture form a doubly linked list headed by the texture's m_Shown. Unlinking
// needs no search: an image without a predecessor is the head, so m_Shown moves on to its
// successor.
void CImage::Show(const CTexture* texture)
{
    if (texture == m_Texture)
        return;
    if (m_Texture)
    {
        if (m_PrevShowing)
            m_PrevShowing->m_NextShowing = m_NextShowing;
        else
            m_Texture->m_Shown = m_NextShowing;
        if (m_NextShowing)
            m_NextShowing->m_PrevShowing = m_PrevShowing;
    }
    m_PrevShowing = m_NextShowing = nullptr;
    m_Texture = texture;
    if (texture)
    {
        m_NextShowing = texture->m_Shown;
        if (m_NextShowing)
            m_NextShowing->m_PrevShowing = this;
        texture->m_Shown = this;
    }
}

void CImage::MakeTimer()
{
    if (!m_Timer)
        m_Timer = qv::core::CTimeManager::Instance().AttachTimer();
}

void CImage::DropTimer()
{
    if (m_Timer)
        m_Timer->Destroy();
    m_Timer.reset();
}

// Without a texture only the timer is dropped; rectangle, matrix, scale, colour and flags keep
// their values.
void CImage::Init()
{
    if (m_Texture && m_Texture->IsAnimated())
    {
        MakeTimer();
        m_Timer->SetTime(0.0f);
        m_Timer->SetK(1.0f);
    }
    else
        DropTimer();
    if (m_Texture)
    {
        m_Matrix = qv::misc::FloatMatrix();
        m_Scale = 1.0f;
        m_Color = Color();
        SetRect(Rect<float>(0, 0, 0, 0));
        m_Flags = 0;
    }
}

void CImage::SetRect(const Rect<float>& r)
{
    m_Rect = r;
    if (m_Texture)
    {
        if (m_Rect.Width == 0)
            m_Rect.Width = m_Texture->GetWidth();
        if (m_Rect.Height == 0)
            m_Rect.Height = m_Texture->GetHeight();
    }
}

void CImage::SetTexture(const CTexture* texture, bool reset)
{
    Show(texture);
    // Without reset an existing timer keeps its time, so a new animation carries on from the same
    // moment. A still texture leaves the timer in place, and GetCurrentFrame ignores it there.
    if (reset)
        Init();
    else if (texture && texture->IsAnimated())
        MakeTimer();
}

void CImage::SetTexture(const qv::String<char, 88>& id, bool reset)
{
    SetTexture(Lookup(id), reset);
}

void CImage::SetFrame(unsigned step)
{
    if (m_Timer)
        m_Timer->SetTime(m_Texture ? m_Texture->GetTimeByFrame(step) : 0);
}

void CImage::PauseAnimation(bool pause)
{
    if (m_Timer)
        m_Timer->Pause(pause);
}

void CImage::SetAnimationK(float k)
{
    if (m_Timer)
        m_Timer->SetK(k);
}

float CImage::GetAnimationK() const
{
    return m_Timer ? m_Timer->GetK() : 1.0f;
}

void CImage::SetTime(int ms)
{
    if (m_Timer)
        m_Timer->SetTime(static_cast<float>(ms));
}

int CImage::GetTime() const
{
    return m_Timer ? static_cast<int>(m_Timer->GetTime()) : 0;
}

unsigned CImage::GetCurrentFrame() const
{
    if (!m_Texture || !m_Texture->IsAnimated() || !m_Timer)
        return 0;
    const int f = m_Texture->GetFrameByTime(static_cast<int>(m_Timer->GetTime()));
    // An index outside the table falls back to frame 0: with 4 frames, -1 and 4 both give 0.
    return f < 0 || unsigned(f) >= m_Texture->GetFrameCount() ? 0u : unsigned(f);
}

void CImage::SetSourceRect(const Rect<int>& r)
{
    if (m_Texture && m_Texture->IsAnimated())
        return;
    if (r.Width != -1 && r.Height != -1)
    {
        Rect<short> s(short(r.X), short(r.Y), short(r.Width), short(r.Height));
        if (m_Source)
            *m_Source = s;
        else
            m_Source.reset(new Rect<short>(s));
    }
    else
        m_Source.reset();
}

const Rect<short>& CImage::GetSourceRect() const
{
    if (m_Source)
        return *m_Source;
    static Rect<short> shared;
    // Reset on each call, so an image without texture, frames or surface does not return the
    // previous caller's values.
    shared = Rect<short>();
    if (m_Texture && m_Texture->GetFrameCount() > 0 && m_Texture->GetSurface())
    {
        const float W = m_Texture->GetSurface()->GetWidth(), H = m_Texture->GetSurface()->GetHeight();
        const UVRect f = m_Texture->GetFrameSurfaceRect(0);
        // Texture coordinates are fractions of the surface: on one 256 wide, u1 0.25 and u2 0.5
        // give X 64 and Width 64.
        shared = Rect<short>(short(W * f.u1), short(H * f.v1), short(W * (f.u2 - f.u1)), short(H * (f.v2 - f.v1)));
    }
    return shared;
}

void CImage::Draw(CRenderer* r) const
{
    DrawImpl(r, m_Rect, m_Matrix);
}

void CImage::Draw(CRenderer* r, float x, float y) const
{
    const float w = m_Texture ? m_Texture->GetWidth() : 0.0f, h = m_Texture ? m_Texture->GetHeight() : 0.0f;
    DrawImpl(r, Rect<float>(x, y, w, h), m_Matrix);
}

void CImage::Draw(CRenderer* r, const Rect<float>& rect) const
{
    DrawImpl(r, rect, m_Matrix);
}

void CImage::DrawTransformed(CRenderer* r, const qv::misc::FloatMatrix& m) const
{
    DrawImpl(r, m_Rect, m);
}

void CImage::DrawTransformed(CRenderer* r, const Rect<float>& rect, const qv::misc::FloatMatrix& m) const
{
    DrawImpl(r, rect, m);
}

void CImage::DrawImpl(CRenderer* r, Rect<float> rect, const qv::misc::FloatMatrix& m) const
{
    if (!m_Texture || !r)
        return;
    // Scale changes the size alone, before the matrix applies: 100 x 50 at scale 0.5 becomes 50 x
    // 25 with X and Y unchanged.
    rect.Width *= m_Scale;
    rect.Height *= m_Scale;
    if (rect.Width == 0 || rect.Height == 0)
        return;
    r->PushMatrix();
    r->ApplyMatrix(m);
    if (m_Flags & FlagIntDest)
        rect = Rect<float>(std::trunc(rect.X), std::trunc(rect.Y), std::trunc(rect.Width), std::trunc(rect.Height));
    // A stored source rectangle wins over the animation frame and is passed in pixels, while the
    // other branch passes texture coordinates.
    if (m_Source)
    {
        if (m_Flags & FlagBoxImage)
            r->RenderTextureBox(m_Texture, rect, *m_Source, m_Color);
        else
            r->RenderTexture(m_Texture, rect, *m_Source, m_Color);
    }
    else
    {
        const UVRect uv = m_Texture->GetFrameSurfaceRect(GetCurrentFrame());
        if (m_Flags & FlagBoxImage)
            r->RenderTextureBox(m_Texture, rect, uv, m_Color);
        else
            r->RenderTexture(m_Texture, rect, uv, m_Color);
    }
    r->PopMatrix();
}

void CImage::GetTextureSize(unsigned& w, unsigned& h) const
{
    w = m_Texture ? m_Texture->GetWidth() : 0;
    h = m_Texture ? m_Texture->GetHeight() : 0;
}

bool CImage::IsAnimated() const
{
    return m_Texture && m_Texture->IsAnimated();
}

unsigned CImage::GetFrameCount() const
{
    return m_Texture ? m_Texture->EnumFrames() : 0;
}

} // namespace qv::graphics
