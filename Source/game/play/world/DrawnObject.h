#pragma once
// Drawn objects: self-contained records of one placed picture or particle
// effect of a given type, with its place, look, layer and animation
// description. The picture and particle ids come from the shared type table,
// the "UniqueSettingsObjects" group of the property tree. A record loads from
// a "unique_settings_object" element, writes itself back as text and copies
// itself; it holds no timers, images or particle systems of its own. Main
// thread only.
#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <cstdio>
#include <list>

#include "game/scene/Animation.h"
#include "game/scene/Path.h"
#include "qv/graphics/Color.h"
#include "qv/gui/Window.h"
#include "qv/misc/RefCounted.h"
#include "qv/misc/String.h"
#include "qv/misc/Vector.h"

namespace qv { namespace core { class CSettingsGroup; } }

namespace kd {

/// One key of a drawn object's animation.
class CDrawedObjectState : public CAnimatedObjectState
{
public:
    /// The base attributes, then, each only when present, "pos" and "size"
    /// ("%f %f"), "angle" and "alpha" (a whole colour, "#a r g b" or
    /// 0xAARRGGBB as a decimal number).
    void Load(const qv::core::CSettingsGroup& group) override;
    /// Every field.
    void CopyFrom(const CAnimatedObjectState& other) override;
    /// "t", "ba", "pp", "pc", "pos", "size", "angle", "alpha" as text
    /// attributes.
    virtual void SaveText(FILE* file) const;

    qv::misc::Vector<float> size;
    qv::misc::Vector<float> pos;
    float angle = 0.0f;
    qv::graphics::Color color;
};

typedef boost::intrusive_ptr<CDrawedObjectState> DrawedObjectStatePtr;

/// The animation description of a drawn object.
struct DrawedObjectAnimation
{
    int behavior = 0;
    std::list<DrawedObjectStatePtr> states; ///< file order
    bool isSnap = false;
    qv::String<wchar_t, 256> path;          ///< the path's name
    PathPosition pathPosition{0, 0.0f};
};

class CDrawedObject;
typedef boost::intrusive_ptr<CDrawedObject> DrawedObjectPtr;

class CDrawedObject : public qv::misc::CRefCountedObj
{
public:
    CDrawedObject() = default;
    ~CDrawedObject() override = default;

    /// "type" (image and particle ids from the type table), "id", then
    /// "pos", "size", "color", "angle", "layer" when present, then the
    /// "animation" child when there is one.
    virtual void Load(const qv::core::CSettingsGroup& group);
    virtual bool IsSameId(const CDrawedObject& other) const;
    virtual void SetAngle(float angle) { m_Angle = angle; }
    virtual void SetPos(const qv::misc::Vector<float>& pos) { m_Pos = pos; }
    virtual void SetSize(const qv::misc::Vector<float>& size) { m_Size = size; }
    virtual void SetColor(const qv::graphics::Color& color) { m_Color = color; }
    /// A new object with every field copied; its states are copies, not
    /// shared.
    virtual DrawedObjectPtr Clone() const;
    /// A new, empty window.
    virtual qv::gui::WindowPtr CreateWindow() const;
    /// The element's attributes, each as " name=\"value\" ".
    virtual void SaveAttributes(FILE* file) const;
    /// The "animation" element with its states.
    virtual void SaveAnimation(FILE* file) const;

    /// The whole "unique_settings_object" element (no line break after its
    /// closing tag).
    void Save(FILE* file) const;

    const qv::String<char, 88>& GetId() const { return m_Id; }
    const qv::String<char, 88>& GetType() const { return m_Type; }
    const qv::String<char, 88>& GetImage() const { return m_Image; }
    const qv::String<char, 88>& GetParticle() const { return m_Particle; }
    float GetAngle() const { return m_Angle; }
    const qv::misc::Vector<float>& GetPos() const { return m_Pos; }
    const qv::misc::Vector<float>& GetSize() const { return m_Size; }
    const qv::graphics::Color& GetColor() const { return m_Color; }
    uint32_t GetLayer() const { return m_Layer; }
    const DrawedObjectAnimation& GetAnimation() const { return m_Animation; }

private:
    void LoadAnimation(const qv::core::CSettingsGroup& group);

    qv::String<char, 88> m_Id;
    qv::String<char, 88> m_Type;
    qv::String<char, 88> m_Image;
    qv::String<char, 88> m_Particle;
    float m_Angle = 0.0f;
    qv::misc::Vector<float> m_Pos;
    qv::misc::Vector<float> m_Size;
    qv::graphics::Color m_Color;
    uint32_t m_Layer = 0;
    DrawedObjectAnimation m_Animation;
};

} // namespace kd
