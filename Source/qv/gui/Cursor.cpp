/*
 * Keeps the wanted pointer kind and shows it either as a platform cursor shape or as an image
 * drawn into the frame. Widgets only set the kind; Update turns it into a system shape or into
 * m_Selected, and Draw then paints that image, so Update has to run before Draw in a frame. The
 * images live in m_Images, filled when image cursors are enabled, and m_Selected points into that
 * map.
 */
#include "qv/gui/Cursor.h"

#include <cmath>

#include "qv/gui/GuiHost.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/TextureManager.h"

namespace qv {
namespace gui {

namespace {

// Indexed by cursor kind, so the order must match the values LoadImages walks from CursorPointer
// to CursorCustom.
const char* const ImageNames[5] = {"gui_cursors_pointer", "gui_cursors_hand", "gui_cursors_text",
                                   "gui_cursors_hourglass", ""};
const char* const ExtraNames[5] = {"gui_cursors_acc_pointer_acc", "gui_cursors_acc_hand_acc",
                                   "gui_cursors_acc_text_acc", "gui_cursors_acc_hourglass_acc", ""};

qv::core::CSystemIntegration* Platform()
{
    CGuiHost* app = CGuiHost::GetCurrent();
    return app ? app->GetSystemIntegration() : nullptr;
}

const qv::graphics::CTexture* FindTexture(const char* name)
{
    if (!name || !*name)
        return nullptr;
    return qv::core::CTextureManager::Instance().GetItem(name);
}

// Converting a float outside the int range is undefined behaviour, so NaN, infinities and
// magnitudes above 2.0e9, a little below the int limit, become 0.
int TruncToInt(float v)
{
    if (!std::isfinite(v) || std::fabs(v) > 2.0e9f)
        return 0;
    return static_cast<int>(v);
}

} // namespace

CCursor& CCursor::Instance()
{
    // Never destroyed: the platform may report the pointer while statics go.
    static CCursor* instance = new CCursor();
    return *instance;
}

void CCursor::Reset()
{
    m_Kind = CursorPointer;
    // Must be cleared together with m_Images, because it points at an element of that map.
    m_Selected = nullptr;
    m_Hidden = false;
    m_OutsideView = false;
    m_ImageCursors = false;
    m_Images.clear();
    m_ExtraTextures.clear();
    m_CustomTexture = nullptr;
    m_Position = qv::misc::Vector<int>();
}

void CCursor::SetPosition(const qv::misc::Vector<int>& position)
{
    m_Position = position;
    if (!m_Hidden)
        m_Kind = CursorPointer;
}

// Only remembers the pointer; Update hands the texture to the stored image. The texture has to
// stay alive for as long as it is set here.
void CCursor::SetCustomCursor(const qv::graphics::CTexture* texture)
{
    m_Kind = CursorCustom;
    m_CustomTexture = texture;
}

void CCursor::EnableCustomCursors(bool enable)
{
    m_ImageCursors = enable;
    if (enable)
        LoadImages();
}

// Shifts the image by half its size so that its middle lies on the draw point: a 32 by 32 texture
// gives (-16, -16). The shift depends on the texture's size, so it has to be redone after each
// texture change.
void CCursor::CentreImage(qv::graphics::CImage& image)
{
    unsigned w = 0, h = 0;
    image.GetTextureSize(w, h);
    image.SetTransformationMatrix(
        qv::misc::MatrixTranslation(-0.5f * static_cast<float>(w), -0.5f * static_cast<float>(h)));
}

void CCursor::LoadImages()
{
    for (int kind = CursorPointer; kind <= CursorCustom; ++kind)
    {
        // Kinds already stored are skipped, so enabling again is cheap; a kind whose texture was
        // not found has no entry and is looked up again.
        if (m_Images.count(kind) == 0)
        {
            const qv::graphics::CTexture* t = FindTexture(ImageNames[kind]);
            // The custom kind gets an entry even without a texture, because Update needs an image
            // to put the custom texture into.
            if (t || kind == CursorCustom)
            {
                qv::graphics::CImage& image = m_Images[kind];
                image.SetTexture(t, true);
                CentreImage(image);
            }
        }
        if (m_ExtraTextures.count(kind) == 0)
            if (const qv::graphics::CTexture* t = FindTexture(ExtraNames[kind]))
                m_ExtraTextures[kind] = t;
    }
}

const qv::graphics::CImage* CCursor::GetImage(int kind) const
{
    auto it = m_Images.find(kind);
    return it == m_Images.end() ? nullptr : &it->second;
}

const qv::graphics::CTexture* CCursor::GetExtraTexture(int kind) const
{
    auto it = m_ExtraTextures.find(kind);
    return it == m_ExtraTextures.end() ? nullptr : it->second;
}

void CCursor::Update()
{
    if (m_OutsideView)
        return;
    qv::core::CSystemIntegration* platform = Platform();
    if (!m_ImageCursors)
    {
        if (platform)
        {
            // Kinds other than hand, text and hourglass, the custom one included, fall back to the
            // arrow.
            const int shape = (m_Kind == CursorHand || m_Kind == CursorText || m_Kind == CursorHourglass)
                                  ? m_Kind
                                  : static_cast<int>(CursorPointer);
            platform->SetCursor(shape, true);
        }
        return;
    }
    CGuiHost* app = CGuiHost::GetCurrent();
    // While the application is inactive the system cursor is not hidden from here and the last
    // selection stays.
    if (!app || !app->IsActive())
        return;
    if (platform)
        platform->ShowCursor(false);
    auto it = m_Images.find(m_Kind);
    m_Selected = it == m_Images.end() ? nullptr : &it->second;
    // The texture is swapped only when it differs, so centring is not repeated every frame.
    // m_Selected already points at this same entry.
    if (m_Kind == CursorCustom && it != m_Images.end() && it->second.GetTexture() != m_CustomTexture)
    {
        it->second.SetTexture(m_CustomTexture, true);
        CentreImage(it->second);
    }
}

void CCursor::Draw(qv::graphics::CRenderer* renderer)
{
    if (!renderer || !m_ImageCursors || !m_Selected || m_OutsideView || m_Hidden)
        return;
    qv::core::CSystemIntegration* platform = Platform();
    if (!platform)
        return;
    // The position is read afresh from the platform, not taken from m_Position, and converted from
    // screen to client coordinates.
    qv::misc::Vector<int> pointer;
    platform->GetCursorPos(&pointer);
    platform->ScreenToClient(&pointer);
    const qv::misc::Rect<float> active = renderer->GetActiveRect();
    const qv::misc::Vector<float>& scale = renderer->GetScale();
    float px = static_cast<float>(pointer.X), py = static_cast<float>(pointer.Y);
    px = px < active.X ? active.X : (px > active.X + active.Width ? active.X + active.Width : px);
    py = py < active.Y ? active.Y : (py > active.Y + active.Height ? active.Y + active.Height : py);
    // A zero scale would divide by zero below, so it counts as 1.
    const float sx = scale.X != 0.0f ? scale.X : 1.0f, sy = scale.Y != 0.0f ? scale.Y : 1.0f;
    // Window pixels become virtual units: with the area starting at 100 and a scale of 2, a
    // pointer at 350 gives (350 - 100) / 2 = 125.
    const int x = TruncToInt((std::trunc(px) - std::trunc(active.X)) / sx);
    const int y = TruncToInt((std::trunc(py) - std::trunc(active.Y)) / sy);
    unsigned w = 0, h = 0;
    if (const qv::graphics::CTexture* t = m_Selected->GetTexture())
    {
        w = t->GetWidth();
        h = t->GetHeight();
    }
    m_Selected->Draw(renderer, qv::misc::Rect<float>(static_cast<float>(x), static_cast<float>(y),
                                                     static_cast<float>(w), static_cast<float>(h)));
}

} // namespace gui
} // namespace qv
