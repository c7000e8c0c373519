#pragma once
// kd::CBonus: the falling pick-up a dead brick, a ball effect, a cheat or a
// level script drops. A scattered bonus is launched inside a fan, pulled down,
// bounces off the side walls and the ceiling; every bonus leaves through the
// bottom of the level. When the paddle touches it the catch feedback plays at
// once (burst, information text, sound, float text); the score and the
// bonus's Lua function in the "main" state follow on the next level update.
// Every bonus kind is data: "Bonuses"/"bonus" by "id", its icon template in
// "GUITemplates" and the common constants "Constants"/"bonus".
#include <boost/intrusive_ptr.hpp>
#include <map>
#include <optional>
#include <string>

#include "game/scene/CompositeParticleSystem.h"
#include "game/play/world/LevelObject.h"
#include "game/play/world/Physics.h"
#include "qv/core/Timer.h"
#include "qv/graphics/Image.h"
#include "qv/misc/Vector.h"

namespace qv { namespace core { class CSettingsGroup; } }
namespace qv { namespace gui { class CBaseWindow; } }

namespace kd {

class CBoard;
class CBubbleHelpWindow;
class CPointLight;

class CBonus : public CLevelObject
{
public:
    /// Looks the id up in "Bonuses"; without a definition the bonus is dead
    /// from the start. A scattered bonus launches itself from the bonus
    /// constants and ignores `fallSpeed`; any other falls at (0, fallSpeed).
    CBonus(const std::string& id, const qv::misc::Vector<float>& position, float fallSpeed, bool scattered);
    ~CBonus() override;

    static TypeId GetStaticTypeId();
    TypeId GetTypeId() const override { return GetStaticTypeId(); }
    size_t GetKeptBytes() const override;
    void SetParked(bool parked) override { m_Body.SetParked(parked); }

    /// Reads a "bonus" definition: script, pictures, light, trail, burst.
    void Load(const qv::core::CSettingsGroup& definition);
    /// The paddle touched the bonus; ignored when dead or already caught.
    void Catch(CBoard* paddle);
    bool IsCaught() const { return m_Caught; }
    std::string GetId() const { return m_Id; }
    const std::string& GetScript() const { return m_Script; }

    qv::misc::Vector<float> GetPosition() const override { return m_Body.GetPosition(); }
    void SetPosition(float x, float y) { m_Body.SetPosition(x, y, true); }
    void SetVelocity(float x, float y) { m_Body.SetVelocity(x, y); }
    /// The largest width and height among the picture, back picture and glare.
    qv::misc::Vector<float> GetMaxImageSize() const;

    void DoUpdate() override;
    void OnRemove() override;
    /// Hands the light to the level and resolves a random bonus.
    void OnAddToLevel() override;
    void Draw(qv::graphics::CRenderer* renderer) override;
    void DrawShadow(qv::graphics::CRenderer* renderer) override;

    physics::CPhysicsBody& GetBody() { return m_Body; }
    CPointLight* GetLight() const { return m_Light.get(); }

    /// The id the random-bonus table picks for a draw v in [0, 100): the first
    /// entry (in id order) where v − chance ≤ 0 after subtracting the chances
    /// before it; past the end the last entry. Empty for an empty table.
    static std::string ChooseRandomBonus(const std::map<std::string, float>& table, float v);

protected:
    /// A bonus without a definition or light that is alive: the seam for test doubles.
    CBonus();
    /// The catch feedback: burst, information text, sound and float text.
    virtual void OnCaught(CBoard* paddle);

    physics::CPhysicsBody m_Body;

private:
    /// Script, icon template colours and pictures come from here.
    void ApplyCaught();
    /// The stage still plays, or the id is one that always counts.
    bool IsApplicable() const;
    void ShowHelpOnFirstFall();

    qv::graphics::CImage m_Image;
    qv::graphics::CImage m_BackImage;
    qv::graphics::CImage m_GlareImage;
    std::string m_Id;
    std::string m_Script;
    bool m_Caught = false;
    CCompositeParticleSystem m_Trail;
    // The burst played when the bonus is caught, by id: it is looked up then,
    // since the effect definitions may be replaced in between (a script may
    // remove the application's group of them). None before Load.
    std::optional<std::string> m_ApplyEffectId;
    qv::core::TimerPtr m_Timer;
    float m_MinStartSpeed = 0.0f;
    float m_MaxStartSpeed = 0.0f;
    float m_Direction = 0.0f;
    float m_Spread = 0.0f;
    float m_Gravity = 0.0f;
    bool m_Scattered = false;
    bool m_HelpShown = false;
    boost::intrusive_ptr<CPointLight> m_Light;
};

typedef boost::intrusive_ptr<CBonus> CBonusPtrT;

/// The "Bonuses"/"bonus" definition with that id; the shared empty group when none.
const qv::core::CSettingsGroup& FindBonusDefinition(const std::string& id);
/// The "GUITemplates"/"bonus_icon_template" of a bonus definition; the shared
/// empty group when none.
const qv::core::CSettingsGroup& FindBonusIconTemplate(const qv::core::CSettingsGroup& definition);

/// One frame of a falling pick-up: the push (0, frame delta x gravity / 1000)
/// and the walls and ceiling: at x <= w / 2 the body is put at w / 2 and its
/// x velocity negated, then likewise at the level's width (right wall, only
/// with a level), then at y <= h / 2 under the ceiling.
void FallInsideLevel(physics::CPhysicsBody& body, float frameDeltaMs, float gravity, const CLevel* level);
/// A pick-up's catch burst: a composite from `effect` (empty for a missing
/// definition) on the "game" clock at `position`, played out by the level.
void PlayCatchBurst(CLevel& level, const qv::core::CSettingsGroup& effect, int32_t drawOrder,
                    const qv::misc::Vector<float>& position);
/// A copy of a removed pick-up's trail, its emission stopped and its static
/// parts hidden, handed to the level so its particles fade out.
void FadeOutTrail(CLevel& level, const CCompositeParticleSystem& trail, int32_t drawOrder);

/// A help bubble pointing at `position` (level pixels) of the given size,
/// placed through the top window's "kd_level_widget" ((0, 0) without one).
/// The caller fills it and adds it to the top window.
boost::intrusive_ptr<CBubbleHelpWindow> CreateHelpBubble(qv::gui::CBaseWindow& top,
                                                         const qv::misc::Vector<float>& position,
                                                         const qv::misc::Vector<float>& size);

} // namespace kd
