#pragma once
// kd::CGem: the collectable crystal a gem brick scatters when it dies (and a
// cheat key drops). It grows from its start size to the common gem size,
// falls under its own gravity, bounces off the side walls and the ceiling,
// carries a point light and a particle trail and leaves through the bottom of
// the level. When the paddle touches it, it counts at once: HUD effect,
// information text, gem count, sound at the paddle, burst, float text and
// score. All tuning lives in "Constants"/"gems".
#include <boost/intrusive_ptr.hpp>
#include <string>

#include "game/scene/CompositeParticleSystem.h"
#include "game/play/world/LevelObject.h"
#include "qv/core/Timer.h"
#include "qv/graphics/Image.h"
#include "qv/misc/String.h"
#include "qv/misc/Vector.h"

namespace qv { namespace core { class CSettingsGroup; class CGroupTimer; } }

namespace kd {

class CPointLight;

class CGem : public CTriggerObject
{
public:
    /// A size not greater than 0 means the common gem size ("def_size").
    CGem(const qv::String<char, 88>& textureId, float size);
    ~CGem() override;

    /// Loads the trail from `group`, or from the "GemTrail" definition when
    /// null; puts it at the gem and gives it timers in "game".
    void LoadParticleSystem(const qv::core::CSettingsGroup* group);

    virtual void SetPosition(float x, float y);
    virtual qv::misc::Vector<float> GetVelocity() const;
    virtual void SetVelocity(float x, float y);

    void DoUpdate() override;
    /// The paddle touched the gem: it counts now. A dead gem ignores it.
    void OnBoardContact(CLevelObject* board) override;
    /// Hands the trail to the level to fade out.
    void OnRemove() override;
    /// Hands the light to the level.
    void OnAddToLevel() override;
    void Draw(qv::graphics::CRenderer* renderer) override;
    void DrawShadow(qv::graphics::CRenderer* renderer) override;

    float GetCurrentSize() const { return m_CurrentSize; }
    float GetStartSize() const { return m_StartSize; }
    bool IsHelpShown() const { return m_HelpShown; }
    CPointLight* GetLight() const { return m_Light.get(); }
    const qv::graphics::CImage& GetImage() const { return m_Image; }
    const CCompositeParticleSystem& GetTrail() const { return m_Trail; }
    qv::core::CTimer* GetTimer() const { return m_Timer.get(); }

    /// The one timer group every gem picture animates in: "gem_timer" inside
    /// "game", made on first use and shared by all gems (null without "game").
    static qv::core::CGroupTimer* GetAnimationGroup();

protected:
    /// A gem without picture, light or trail: the seam for test doubles.
    CGem();

private:
    void ShowHelpOnFirstFall();

    qv::core::TimerPtr m_Timer;
    CCompositeParticleSystem m_Trail;
    const qv::core::CSettingsGroup* m_TrailGroup = nullptr;
    qv::graphics::CImage m_Image;
    float m_Gravity = 0.0f;
    float m_Size = 0.0f;
    float m_StartSize = 0.0f;
    float m_CurrentSize = 0.0f;
    float m_GrowTime = 0.0f;
    bool m_HelpShown = false;
    boost::intrusive_ptr<CPointLight> m_Light;
};

typedef boost::intrusive_ptr<CGem> GemPtr;

} // namespace kd
