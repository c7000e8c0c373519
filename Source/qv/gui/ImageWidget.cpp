/*
 * Keeps one image and places it inside the widget by the stretch type. Each change of picture
 * follows the same order: set the image, let KeepTexture secure its texture, then place it. The
 * image's rectangle is both input and result of the placement, since the fitting methods read its
 * width and height and write the new rectangle back. A size change stores the size and runs the
 * placement alone.
 */
#include "qv/gui/ImageWidget.h"

#include <algorithm>

#include "qv/graphics/Texture.h"
#include "qv/graphics/TextureManager.h"
#include "qv/misc/Rect.h"

namespace qv {
namespace gui {

using qv::misc::Rect;

CImageWidget::CImageWidget() : CImageWidget(qv::graphics::CImage(), qv::StringA88(), 0, 0) {}

CImageWidget::CImageWidget(const qv::StringA88& textureId, const qv::StringA88& id, uint32_t layer,
                           int broadcastMask)
    : CImageWidget(qv::graphics::CImage(textureId), id, layer, broadcastMask)
{
}

CImageWidget::CImageWidget(const qv::graphics::CImage& image, const qv::StringA88& id, uint32_t layer,
                           int broadcastMask)
    : CWidget(id, layer, broadcastMask), m_Image(image)
{
    KeepTexture();
    // RouteMouseEvent passes over unavailable widgets together with their subtree, so children of
    // this widget get no routed input either.
    AddFlags(FlagDisabled);
    SetSize(m_Image.GetRect().Width, m_Image.GetRect().Height);
}

CImageWidget::~CImageWidget() = default;

void CImageWidget::SetSize(float w, float h)
{
    CBaseWidget::SetSize(w, h);
    UpdateImageRect();
}

qv::misc::Vector<float> CImageWidget::GetPreferredSize()
{
    if (m_StretchType == StretchNo)
        return qv::misc::Vector<float>(m_Image.GetRect().Width, m_Image.GetRect().Height);
    return qv::misc::Vector<float>();
}

void CImageWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    // Base keys go first, so the zero tests below see the size they left.
    CWidget::Load(element, templates);
    // The reset gives the rectangle the picture's own size, which the fallbacks below read. With a
    // 64 by 32 picture, a size of 0 by 50 becomes 64 by 50.
    m_Image.SetTexture(qv::StringA88(element.GetValue("image")), true);
    KeepTexture();
    float w = m_Size.X, h = m_Size.Y;
    if (w == 0.0f)
        w = m_Image.GetRect().Width;
    if (h == 0.0f)
        h = m_Image.GetRect().Height;
    SetSize(w, h);
}

void CImageWidget::DoDraw(qv::graphics::CRenderer* renderer)
{
    m_Image.Draw(renderer);
    CWidget::DoDraw(renderer);
}

void CImageWidget::SetImage(const qv::StringA88& textureId)
{
    m_Image.SetTexture(textureId, true);
    KeepTexture();
    UpdateImageRect();
}

void CImageWidget::SetImage(const qv::graphics::CImage& image)
{
    // The caller's rectangle comes along with the copy, and its size is what the placement starts
    // from.
    m_Image = image;
    KeepTexture();
    UpdateImageRect();
}

void CImageWidget::KeepTexture()
{
    const qv::graphics::CTexture* shown = m_Image.GetTexture();
    // The image already points at the widget's copy; going on would assign that copy to itself.
    if (shown && shown == m_OwnTexture.get())
        return;
    const qv::core::CTextureManager& manager = qv::core::CTextureManager::Instance();
    // A texture counts as the manager's only if the id found for it leads back to the very same
    // object; an equal copy does not pass.
    if (!shown || manager.GetItem(manager.GetItemId(*shown)) == shown)
    {
        // Emptied by assignment, not destroyed, so the address of the copy stays valid while its
        // share of the surface is let go.
        if (m_OwnTexture)
            *m_OwnTexture = qv::graphics::CTexture();
        return;
    }
    if (m_OwnTexture)
        *m_OwnTexture = *shown;
    else
        m_OwnTexture = std::make_unique<qv::graphics::CTexture>(*shown);
    // No reset here, so swapping the texture pointer does not disturb the image's size.
    m_Image.SetTexture(m_OwnTexture.get(), false);
}

void CImageWidget::SetStretchType(StretchType type)
{
    m_StretchType = type;
    UpdateImageRect();
}

void CImageWidget::UpdateImageRect()
{
    switch (m_StretchType)
    {
    case StretchProportional: FitProportional(m_Size.X, m_Size.Y); break;
    case StretchOnlyDecrease: FitOnlyDecrease(m_Size.X, m_Size.Y); break;
    case StretchNo: Centre(m_Size.X, m_Size.Y); break;
    default: m_Image.SetRect(Rect<float>(0.0f, 0.0f, m_Size.X, m_Size.Y)); break;
    }
}

void CImageWidget::Centre(float W, float H)
{
    // A 40 by 20 picture in a 100 by 60 widget lands at (30, 20). A picture larger than the widget
    // gets a negative offset and sticks out equally on both sides.
    const float w = m_Image.GetRect().Width, h = m_Image.GetRect().Height;
    m_Image.SetRect(Rect<float>((W - w) * 0.5f, (H - h) * 0.5f, w, h));
}

void CImageWidget::FitProportional(float W, float H)
{
    const float w = m_Image.GetRect().Width, h = m_Image.GetRect().Height;
    // A zero side would be a divisor below, so such a picture is only centred.
    if (w == 0.0f || h == 0.0f)
    {
        Centre(W, H);
        return;
    }
    // The smaller ratio makes both sides fit: 50 by 50 in 200 by 100 gives s = 2, so 100 by 100 at
    // (50, 0).
    const float s = std::min(H / h, W / w);
    m_Image.SetRect(Rect<float>((W - w * s) * 0.5f, (H - h * s) * 0.5f, w * s, h * s));
}

void CImageWidget::FitOnlyDecrease(float W, float H)
{
    const float w = m_Image.GetRect().Width, h = m_Image.GetRect().Height;
    // Both sides must fit; one side too long is enough to scale the picture down.
    if (W >= w && H >= h)
        Centre(W, H);
    else
        FitProportional(W, H);
}

qv::misc::Vector<float> TextureSize(const CImageWidget* w)
{
    unsigned tw = 0, th = 0;
    if (w)
        w->GetImage().GetTextureSize(tw, th);
    return qv::misc::Vector<float>(static_cast<float>(tw), static_cast<float>(th));
}

} // namespace gui
} // namespace qv
