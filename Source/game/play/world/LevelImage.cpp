/*
 * Places a textured rectangle in a level and draws it with lighting and a shadow. The image's own
 * rectangle is the one store of position and size, with X and Y serving as the centre. The
 * position and size setters read it, replace their half and go through SetRect, so the transform
 * is rebuilt after each change.
 */
#include "game/play/world/LevelImage.h"

#include <cmath>

#include "game/play/bricks/Brick.h"
#include "game/play/world/Level.h"
#include "game/campaign/ObjectDescriptions.h"
#include "qv/graphics/Renderer.h"

namespace kd {

CLevelImage::CLevelImage() {}

void CLevelImage::Init(const le::Image& d)
{
    m_Image.SetTexture(d.Info.GetImageId(), true);
    SetPosition(d.Pos.X, d.Pos.Y);
    SetSize(d.Size.X, d.Size.Y);
    SetAngle(d.Angle);
    m_Color = d.Color;
    ApplyAnimation(d.Anim, this, &GetAnimation());
    // An empty path name, or no level, gives a null path here.
    SetPath(FindLevelPath(GetLevel(), d.Anim.Path));
}

void CLevelImage::SetPosition(float x, float y)
{
    const qv::misc::Rect<float>& r = m_Image.GetRect();
    SetRect(qv::misc::Rect<float>(x, y, r.Width, r.Height));
}

void CLevelImage::SetSize(float width, float height)
{
    const qv::misc::Rect<float>& r = m_Image.GetRect();
    SetRect(qv::misc::Rect<float>(r.X, r.Y, width, height));
}

void CLevelImage::SetRect(const qv::misc::Rect<float>& rect)
{
    m_Image.SetRect(rect);
    UpdateTransform();
}

void CLevelImage::SetAngle(float radians)
{
    m_Angle = radians;
    UpdateTransform();
}

qv::misc::Vector<float> CLevelImage::GetPosition() const
{
    const qv::misc::Rect<float>& r = m_Image.GetRect();
    return qv::misc::Vector<float>(r.X, r.Y);
}

qv::misc::Vector<float> CLevelImage::GetSize() const
{
    const qv::misc::Rect<float>& r = m_Image.GetRect();
    return qv::misc::Vector<float>(r.Width, r.Height);
}

void CLevelImage::UpdateTransform()
{
    const qv::misc::Rect<float>& r = m_Image.GetRect();
    // The rectangle's middle goes to the origin, is turned there, then shifts to (X, Y). With X
    // 100, Y 50 and size 40 by 20, the middle (120, 60) lands on (100, 50), so unturned the
    // picture spans 80 to 120 and 40 to 60.
    m_Image.SetTransformationMatrix(qv::misc::MatrixTranslation(-r.X - r.Width / 2.0f, -r.Y - r.Height / 2.0f) *
                                    qv::misc::MatrixRotation(m_Angle) * qv::misc::MatrixTranslation(r.X, r.Y));
}

void CLevelImage::Tick()
{
    UpdateAnimation();
    Update();
}

void CLevelImage::Draw(qv::graphics::CRenderer* renderer)
{
    if (!renderer)
        return;
    m_Image.Draw(renderer);
    ApplyLighting(renderer, &m_Image, qv::misc::MatrixIdentity(), 1.0f, nullptr, nullptr);
}

void CLevelImage::DrawShadow(qv::graphics::CRenderer* renderer)
{
    const qv::misc::FloatMatrix identity = qv::misc::MatrixIdentity();
    CastShadow(renderer, &m_Image, &identity);
}

bool CLevelImage::ApplyState(const CAnimatedObjectState*, const CAnimatedObjectState*, float) { return true; }

} // namespace kd
