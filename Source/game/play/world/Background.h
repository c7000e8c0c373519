#pragma once
// Backgrounds: the animated scenery behind a level and behind some menu
// screens. A background is a list of image and particle-system objects, each
// a small widget that moves, turns, resizes, recolours and flips along its own
// key states, optionally snapped to one of the background's own paths. They
// are defined by the "background" groups of "properties/backgrounds.xml" and
// found by their "name". Every animation and particle timer of a background
// lives in its own unnamed timer group, so pausing the group's parent freezes
// the whole background. Main thread only.
#include <boost/intrusive_ptr.hpp>
#include <deque>
#include <list>
#include <string>

#include "game/scene/Animation.h"
#include "game/scene/Path.h"
#include "qv/core/Timer.h"
#include "qv/graphics/Color.h"
#include "qv/graphics/Image.h"
#include "qv/graphics/ParticleSystem.h"
#include "qv/gui/Widget.h"

namespace qv { namespace core { class CSettingsGroup; } }
namespace qv { namespace graphics { class CRenderer; } }

namespace kd {

/// One key of a background object: its look at the key's time.
class CBackgroundObjectState : public CAnimatedObjectState
{
public:
    /// The base attributes, then "x", "y", "width", "height", "angle", "red",
    /// "green", "blue", "alpha", "layer", "vertical_flip", "horizontal_flip"
    /// and "acc"; each missing or empty one reads 0 (so a key without "alpha"
    /// is fully transparent).
    void Load(const qv::core::CSettingsGroup& group) override;
    /// Every field.
    void CopyFrom(const CAnimatedObjectState& other) override;

    float x = 0.0f, y = 0.0f;
    float width = 0.0f, height = 0.0f;
    float angle = 0.0f; ///< degrees
    qv::graphics::Color color;
    int layer = 1;
    bool verticalFlip = false;
    bool horizontalFlip = false;
    float acc = 0.0f; ///< kept with the key; nothing uses it
};

class CBackgroundObject;
typedef boost::intrusive_ptr<CBackgroundObject> BackgroundObjectPtr;

/// A background object: an animated widget. Its offset is its top-left
/// corner; a snapped object on a path keeps its centre on the path.
class CBackgroundObject : public CAnimatedObject, public qv::gui::CWidget
{
public:
    /// The animation's timer lives in `group`.
    CBackgroundObject(const std::string& resourceId, qv::core::CGroupTimer* group);
    ~CBackgroundObject() override;

    // --- animated side
    /// Position, path position, size, colour, angle, layer and flips into
    /// `state` ("acc" keeps its value).
    void SaveState(CAnimatedObjectState* state) override;
    /// "additive" and "fix_emiter", then the animation and its keys.
    void LoadAnimation(const qv::core::CSettingsGroup& group) override;
    AnimatedObjectStatePtr CreateState() override;
    /// Shows `state`, blended towards `next` by `fraction`; then the layer,
    /// the flips and the parent is told. True.
    bool ApplyState(const CAnimatedObjectState* state, const CAnimatedObjectState* next, float fraction) override;
    virtual void SetFixEmitter(bool fix) { m_FixEmitter = fix; }
    /// Snapped on a path, (x, y) is taken as the centre and the object moves
    /// to the nearest point of the path; otherwise (x, y) is the top-left
    /// corner.
    virtual void SetPosition(float x, float y);
    /// A plain object with the same resource id and no timer group; look and
    /// animation are not copied.
    virtual BackgroundObjectPtr Clone() const;
    /// The animation, then the widget's own update.
    virtual void Update();
    /// The widget's own drawing (children, debug outline); image and
    /// particle objects then draw themselves.
    virtual void Draw(qv::graphics::CRenderer* renderer);

    // --- widget side
    void SetOffset(float x, float y) override;
    void DoDraw(qv::graphics::CRenderer* renderer) override;
    void DoUpdate() override;

    /// Degrees; the widget turns about its centre.
    void SetAngle(float degrees);
    float GetAngle() const { return m_Angle; }
    bool IsAdditive() const { return m_Additive; }
    void SetAdditive(bool additive) { m_Additive = additive; }
    bool IsFixEmitter() const { return m_FixEmitter; }
    bool IsVerticalFlip() const { return m_VerticalFlip; }
    void SetVerticalFlip(bool flip) { m_VerticalFlip = flip; }
    bool IsHorizontalFlip() const { return m_HorizontalFlip; }
    void SetHorizontalFlip(bool flip) { m_HorizontalFlip = flip; }
    bool IsStaticDraw() const { return m_StaticDraw; }
    const std::string& GetResourceId() const { return m_ResourceId; }
    /// Tells the parent widget "on_change_object" (nothing without a parent).
    void NotifyChange();

protected:
    /// Blend mode, colour and flips for the own drawing; the caller pushed
    /// the renderer state.
    void PrepareOwnDraw(qv::graphics::CRenderer* renderer) const;

    bool m_StaticDraw = true;
    std::string m_ResourceId;
    float m_Angle = 0.0f;
    bool m_Additive = false;
    bool m_FixEmitter = false;
    bool m_VerticalFlip = false;
    bool m_HorizontalFlip = false;
};

/// A picture from a texture id, drawn over the whole widget.
class CBackgroundImageObject : public CBackgroundObject
{
public:
    /// Loads the image and takes its size.
    CBackgroundImageObject(const std::string& textureId, qv::core::CGroupTimer* group);
    /// The widget size and the image's rectangle (0, 0, w, h).
    void SetSize(float w, float h) override;
    /// The base's, then shows the key for time 0.
    void LoadAnimation(const qv::core::CSettingsGroup& group) override;
    void Draw(qv::graphics::CRenderer* renderer) override;
    qv::graphics::CImage& GetImage() { return m_Image; }

private:
    qv::graphics::CImage m_Image;
};

/// A particle system from the particle library; never drawn statically.
class CBackgroundParticleSystemObject : public CBackgroundObject
{
public:
    /// The system runs on a new timer in `group`.
    CBackgroundParticleSystemObject(const std::string& particleId, qv::core::CGroupTimer* group);
    void SetSize(float w, float h) override;
    /// The base's, then the emitter: at the object's centre in its own
    /// coordinates when fixed, else at its centre on the screen.
    void SetPosition(float x, float y) override;
    /// The base's, the key for time 0, then the "begin_time" pre-run.
    void LoadAnimation(const qv::core::CSettingsGroup& group) override;
    /// The base's, then the particles by the timer's frame delta.
    void Update() override;
    void Draw(qv::graphics::CRenderer* renderer) override;
    qv::graphics::CParticleSystem& GetParticleSystem() { return m_System; }

private:
    qv::graphics::CParticleSystem m_System;
};

class CBackground
{
public:
    /// The timer group is created under `parent` (the root when none).
    explicit CBackground(qv::core::CGroupTimer* parent = nullptr);
    /// The timer group (with every timer in it) goes first, then the paths,
    /// then the objects.
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    /// Replaces everything by the "background" group `group` (none: empty).
    void Load(const qv::core::CSettingsGroup* group);
    void Load(const qv::core::CSettingsGroup& group) { Load(&group); }
    void Play();
    void Stop();
    void Pause();
    void Update();
    void Draw(qv::graphics::CRenderer* renderer);
    /// Only the objects drawn without animation (no particle systems).
    void DrawStatic(qv::graphics::CRenderer* renderer);
    void ResetParticleSystems();
    /// Moves the background's timer group under `group`.
    void SetParentTimer(qv::core::CGroupTimer* group);
    /// Releases all objects.
    void Clear();
    /// The background's "setting" id (it names the level's music and its
    /// level-end effect).
    std::string GetSetting() const { return m_Setting; }
    CPath* FindPathById(int id);

    const std::deque<BackgroundObjectPtr>& GetObjects() const { return m_Objects; }
    const std::list<CPath>& GetPaths() const { return m_Paths; }
    qv::core::CGroupTimer* GetTimerGroup() const { return m_TimerGroup.get(); }

private:
    std::deque<BackgroundObjectPtr> m_Objects;
    std::list<CPath> m_Paths; ///< a list: objects keep pointers to their path
    std::string m_Setting;
    qv::core::GroupTimerPtr m_TimerGroup;
};

} // namespace kd
