#pragma once
// Special objects: the devices a level designer places among the bricks
// (portals, ball generators, black holes, direction changers, transformers).
// Each is a trigger object whose sensor body reports touching balls, an
// animated object that can follow a path and key states, and an effect owner.
// Kinds are made by name through the factory from the templates of the
// property group "SpecialObjects"; every kind keeps its state timers and
// particle systems on the timer group "bonus_main_timer", so pausing that
// group freezes them all. Contact hooks only remember balls: every kind acts
// in its DoUpdate, never inside the physics step. Main thread only.
#include <boost/intrusive_ptr.hpp>

#include <map>
#include <string>
#include <vector>

#include "game/scene/Animation.h"
#include "game/play/world/LevelObject.h"
#include "qv/core/Timer.h"
#include "qv/graphics/Color.h"
#include "qv/misc/Vector.h"

namespace qv { namespace core { class CSettingsGroup; } }
namespace qv { namespace graphics { class CImage; class CRenderer; } }

namespace kd {

namespace le { struct SpecialObject; }
class CBall;
class CCompositeParticleSystem;

class CSpecialObject : public CTriggerObject, public CAnimatedObject
{
public:
    /// Draw order 150, empty id, the animation on the timer group
    /// "animation_timer" (the root group when there is none).
    explicit CSpecialObject(const std::string& name = std::string());
    ~CSpecialObject() override;

    /// The kind's per-frame behaviour and the effects, then the animation.
    virtual void AnimateAndUpdate();
    /// "id" when present; "pos" ("%f %f", unparsed parts 0) or (0, 0); true.
    virtual bool LoadInstance(const qv::core::CSettingsGroup& group);
    /// Id, position, path and animation from the level description; true when
    /// the object is to join the level.
    virtual bool InitFromDescription(const le::SpecialObject& description);
    /// Takes the template's "name" when the object has none; true. Kinds read
    /// their own parameters first and then call this.
    virtual bool LoadTemplate(const qv::core::CSettingsGroup& group);
    /// Turns the body to `radians`.
    virtual void SetRotation(float radians);
    /// Always 0: special objects do not report the body's turn.
    virtual float GetAngle() const { return 0.0f; }
    /// Moves the body (pixels).
    virtual void SetPosition(float x, float y);
    void SetPosition(const qv::misc::Vector<float>& position) { SetPosition(position.X, position.Y); }
    virtual void SetSize(float /*width*/, float /*height*/) {}
    /// Size, place (on the path when snapped to one) and turn of the key
    /// state, blended toward `next` by `fraction`; true.
    bool ApplyState(const CAnimatedObjectState* state, const CAnimatedObjectState* next, float fraction) override;

    const std::string& GetId() const { return m_Id; }
    void SetId(const std::string& id) { m_Id = id; }
    const std::string& GetName() const { return m_Name; }

protected:
    /// The timer group every kind runs its timers and particle systems on.
    static qv::core::CGroupTimer* GetTimerGroup();
    /// A running timer at 0 in that group; the kind destroys it.
    static qv::core::TimerPtr MakeTimer();
    /// The picture of a texture name, its animation timer moved into the
    /// kind's timer group; answers the picture's size.
    static qv::misc::Vector<float> LoadPicture(qv::graphics::CImage& picture, const std::string& textureId);
    /// The composite system of the "Effects"/"effect" element with that id
    /// (empty when there is none) on the kind's timer group.
    static void LoadParticleSystem(CCompositeParticleSystem& system, const std::string& effectId);
    /// The picture of "image_id" and the system of "particle_system"; answers the picture's size.
    static qv::misc::Vector<float> LoadPictureAndSystem(const qv::core::CSettingsGroup& group,
                                                        qv::graphics::CImage& picture,
                                                        CCompositeParticleSystem& system);
    /// The level's own reference to `object` when it is one of the level's
    /// balls in play (not hidden), else null.
    boost::intrusive_ptr<CBall> FindBallInPlay(const CLevelObject* object) const;
    /// Contact hooks only remember: appends the level's ball that is `object`
    /// when it is in play (a held ball, flag 2, is skipped when `skipHeld`).
    /// The kind acts on the remembered balls in its next update.
    void RememberBallInPlay(const CLevelObject* object, std::vector<boost::intrusive_ptr<CBall>>& balls,
                            bool skipHeld) const;
    /// A uniform draw in [0, 1) from the game's random source.
    static float RandomUnit();
    /// `direction` turned by an angle drawn uniformly from (-spread/2, spread/2].
    static qv::misc::Vector<float> TurnBySpread(const qv::misc::Vector<float>& direction, float spread);

    // The drawing scheme the kinds share.
    /// The picture centred on the position (`size` is the picture's), then lit.
    void DrawPicture(qv::graphics::CRenderer* renderer, const qv::graphics::CImage& picture,
                     const qv::misc::Vector<float>& size);
    /// The picture's shadow, placed like DrawPicture places the picture.
    void DrawPictureShadow(qv::graphics::CRenderer* renderer, const qv::graphics::CImage& picture,
                           const qv::misc::Vector<float>& size);
    /// When debug rendering is on: a white cross through the position and,
    /// for `segments` above 0, a circle outline of `radius` in `color`.
    void DrawDebugOverlay(qv::graphics::CRenderer* renderer, float radius, int segments,
                          const qv::graphics::Color& color) const;
    /// The system under a translation to the position and a uniform scale.
    void DrawScaledSystem(qv::graphics::CRenderer* renderer, CCompositeParticleSystem& system, float scale) const;

private:
    std::string m_Id;
    std::string m_Name;
};

typedef boost::intrusive_ptr<CSpecialObject> SpecialObjectPtr;

/// Makes a kind with the given object name.
typedef SpecialObjectPtr (*SpecialObjectCreator)(const std::string& name);

/// The creator of kind T, for the factory's registration table.
template <class T>
SpecialObjectPtr CreateSpecialObjectOfKind(const std::string& name)
{
    return SpecialObjectPtr(new T(name));
}

/// Makes special objects by kind name, from the templates of the property
/// group "SpecialObjects". The six kinds register at program start.
class CSpecialObjectsFactory
{
public:
    typedef std::map<std::string, SpecialObjectCreator> Creators;

    static CSpecialObjectsFactory& Instance();

    /// A name that is already registered keeps its first creator; a null
    /// creator is not registered.
    void RegisterCreator(const std::string& kind, SpecialObjectCreator creator);
    bool IsRegistered(const std::string& kind) const { return m_Creators.count(kind) != 0; }
    /// A new object of the kind, or null for an unregistered kind.
    SpecialObjectPtr Create(const std::string& kind, const std::string& name) const;
    /// The object of the description's template ("tepmlate"), loaded from that
    /// template; null (logged) when no template has that id or its kind is
    /// not registered.
    SpecialObjectPtr CreateFromDescription(const le::SpecialObject& description) const;
    /// As CreateFromDescription for a template id given directly.
    SpecialObjectPtr CreateFromTemplateId(const std::string& templateId) const;
    /// The template named by the group's "template", then LoadInstance with
    /// the group; null when the template or its kind is unknown.
    SpecialObjectPtr CreateFromTemplateAttribute(const qv::core::CSettingsGroup& group) const;

    /// The registered creators (tests save and restore them).
    Creators& GetCreators() { return m_Creators; }

private:
    CSpecialObjectsFactory();
    CSpecialObjectsFactory(const CSpecialObjectsFactory&) = delete;
    CSpecialObjectsFactory& operator=(const CSpecialObjectsFactory&) = delete;

    /// A new object loaded from the template; null (logged) when the template
    /// or its kind is missing.
    SpecialObjectPtr CreateFromTemplate(const std::string& templateId) const;

    Creators m_Creators;
};

} // namespace kd
