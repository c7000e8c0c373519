#pragma once
// A picture placed in a level among the bricks: a textured rectangle centred
// on its position and turned about its centre, casting the level's drop
// shadow like every other level object. Nothing removes a level image during
// play: it stays in the level's lists (and its group) until the level is
// cleared.
#include "game/scene/Animation.h"
#include "game/play/world/LevelObject.h"
#include "qv/graphics/Color.h"
#include "qv/graphics/Image.h"
#include "qv/misc/Vector.h"

namespace kd {

namespace le { struct Image; }

class CLevelImage : public CLevelObject, public CAnimatedObject
{
public:
    CLevelImage();

    /// Texture, position, size, angle and colour of the description, its
    /// animation and the level path it names (set the level first).
    void Init(const le::Image& description);

    /// Each setter keeps the others and rebuilds the drawing transform.
    void SetPosition(float x, float y);
    void SetSize(float width, float height);
    void SetAngle(float radians);
    /// Kept and reported; not applied when drawing.
    void SetColor(const qv::graphics::Color& color) { m_Color = color; }

    /// The centre of the picture.
    qv::misc::Vector<float> GetPosition() const override;
    qv::misc::Vector<float> GetSize() const;
    float GetAngle() const { return m_Angle; }
    const qv::graphics::Color& GetColor() const { return m_Color; }
    const qv::graphics::CImage& GetImage() const { return m_Image; }

    /// The level's per-frame call: the animation, then the effects.
    virtual void Tick();
    void Draw(qv::graphics::CRenderer* renderer) override;
    void DrawShadow(qv::graphics::CRenderer* renderer) override;
    /// Answers true and changes nothing.
    bool ApplyState(const CAnimatedObjectState* state, const CAnimatedObjectState* next, float fraction) override;

    /// Never set during play; the level and the groups drop an image only by it.
    bool IsRemoved() const { return m_Removed; }
    void SetRemoved(bool removed) { m_Removed = removed; }

private:
    void SetRect(const qv::misc::Rect<float>& rect);
    /// Carries the rectangle's centre to its (x, y) and turns the picture
    /// about it.
    void UpdateTransform();

    qv::graphics::CImage m_Image;
    qv::graphics::Color m_Color;
    float m_Angle = 0.0f;
    bool m_Removed = false;
};

} // namespace kd
