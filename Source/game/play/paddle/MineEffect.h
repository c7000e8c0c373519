#pragma once
// Mines. The mine setter is a paddle effect: while the button is held, every
// free ball leaves a mine at its position, one volley per reload delay, each
// volley costing one unit of ammunition; while it has ammunition a mine
// picture is drawn over every ball. A mine is an effect of the level that
// sits at its spot with an animated picture and a working sound and explodes
// when its time runs out. All mines share one particle system held by a
// level-wide effect, drawn at every mine, which stays until the setter is
// gone and the last mine has exploded.
//
// Lifetimes: each mine holds the shared level effect by a counted reference,
// so the level may release them in any order when it is torn down; the mines
// copy what they need of the setter and keep no link to it.
#include <boost/intrusive_ptr.hpp>
#include <string>

#include "game/play/paddle/BoardEffect.h"
#include "game/scene/CompositeParticleSystem.h"
#include "game/play/paddle/PaddleHelperEffects.h"
#include "game/services/SoundPlayer.h"
#include "qv/graphics/Image.h"
#include "qv/misc/Rect.h"
#include "qv/misc/Vector.h"

namespace qv { namespace graphics { class CTexture; } }

namespace kd {

/// The mines' shared particle system, drawn only at the mines.
class CMineLevelEffect : public CEffect
{
public:
    /// Loads the system from the "effect" definition of that id (none when
    /// there is no such definition) and runs it ahead by 2000 ms.
    explicit CMineLevelEffect(const std::string& particleSystemId);

    /// Updates the system; finishes once the setter is gone and no mine is left.
    void Update() override;

    int32_t GetMineCount() const { return m_MineCount; }
    void AddMine() { ++m_MineCount; }
    void RemoveMine() { --m_MineCount; }
    void SetSetterGone() { m_SetterGone = true; }
    bool IsSetterGone() const { return m_SetterGone; }
    /// Null when no system was loaded.
    CCompositeParticleSystem* GetParticleSystem() { return m_HasSystem ? &m_ParticleSystem : nullptr; }

private:
    int32_t m_MineCount = 0;
    CCompositeParticleSystem m_ParticleSystem;
    bool m_HasSystem = false;
    bool m_SetterGone = false;
};

typedef boost::intrusive_ptr<CMineLevelEffect> MineLevelEffectPtr;

class CMineSetterEffect : public CBoardEffect
{
public:
    /// What every mine of one setter shares, copied into each mine.
    struct MineSettings
    {
        std::string ExplosionId;
        float MineTime = 0.0f;
        const qv::graphics::CTexture* Texture = nullptr;
        std::string SetSound;
        std::string WorkSound;
    };

    /// One mine on the level.
    class CMineEffect : public CEffect
    {
    public:
        CMineEffect(const MineLevelEffectPtr& levelEffect, const MineSettings& settings,
                    const qv::misc::Vector<float>& position);
        /// One mine fewer on the shared effect; the work sound stops.
        ~CMineEffect() override;

        /// The countdown starts with the mine time; the set sound plays once
        /// and the work sound starts at the mine.
        bool OnAttach() override;
        /// At the end of its time: the explosion (when its definition exists)
        /// joins the level, and the mine finishes.
        void Update() override;
        /// The mine's picture for its remaining time and the shared particles.
        void PostRender(qv::graphics::CRenderer* renderer) override;

        const qv::misc::Vector<float>& GetPosition() const { return m_Position; }
        /// Remaining milliseconds.
        float GetTime() const { return m_Clock.GetTime(); }
        bool IsWorkSoundPlaying() const { return m_WorkSound.get() != nullptr; }

    private:
        MineLevelEffectPtr m_LevelEffect;
        CEffectClock m_Clock;
        qv::misc::Vector<float> m_Position;
        MineSettings m_Settings;
        qv::misc::Rect<float> m_TextureRect;
        SoundOwner m_WorkSound;
    };

    explicit CMineSetterEffect(const std::string& name);
    ~CMineSetterEffect() override;

    /// The keys in their order; "mine_time" missing gives 0 (a mine then
    /// goes off in its first update). The reload wait starts full, so the
    /// first volley can go at once. Then the base. True.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// The mine picture over every ball while there is ammunition.
    void PostRender(qv::graphics::CRenderer* renderer) override;
    /// Finishes without ammunition; otherwise one volley when the button is
    /// held and the reload delay has passed.
    void Update() override;
    /// An older setter of this name takes the ammunition instead; otherwise
    /// the shared level effect joins the level.
    bool OnAttach() override;
    /// Tells the shared level effect the setter is gone.
    void OnDetach() override;
    void OnMouseUp(int button) override;
    void OnMouseDown(const qv::misc::Vector<int>& point) override;

    int32_t GetAmmo() const { return m_Ammo; }
    void AddAmmo(int32_t ammo) { m_Ammo += ammo; }
    float GetReloadTime() const { return m_ReloadClock.GetTime(); }
    CMineLevelEffect* GetLevelEffect() const { return m_LevelEffect.get(); }
    const MineSettings& GetMineSettings() const { return m_Mine; }

private:
    qv::graphics::CImage m_BallPicture;
    qv::misc::Vector<float> m_BallPictureSize{0.0f, 0.0f};
    CEffectClock m_ReloadClock;
    bool m_Firing = false;
    int32_t m_Ammo = 1;
    float m_ReloadDelay = 1000.0f;
    MineSettings m_Mine;
    std::string m_ParticleSystemId;
    MineLevelEffectPtr m_LevelEffect;
};

} // namespace kd
