#pragma once
// The chain lightning gun: a weapon in the middle of the paddle that adds one
// discharge to the level at each shot.
//
// A discharge is a chain of points joined by lightning bolts. It starts at
// the paddle and strikes the lowest brick above it; then, while its life time
// and step limit allow, it grows from its newest point to a further brick at
// a random step distance, one point per growth delay, while its oldest point
// is removed once per shrink delay. Every brick whose point is removed dies,
// unless it is immortal: such a brick is kept in a list so that the discharge
// never chooses it again. The chain thus crawls across the bricks like a
// snake of lightning, destroying what it leaves behind.
//
// Points hold their bricks and the paddle by counted references, so a brick
// the level drops while a point still names it stays valid until the point
// notices that it is dead. Everything runs on "bonus_main_timer" time.
#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "game/play/weapons/LightningBolt.h"
#include "game/play/weapons/WeaponEffect.h"
#include "qv/core/Timer.h"
#include "qv/graphics/Image.h"
#include "qv/misc/Vector.h"

namespace kd {

class CBoard;
class CBrick;
class CEffectsFactory;
class CLevel;

class CChainLightingGunEffect : public CWeaponEffect
{
public:
    class CChainLightingEffect : public CEffect
    {
    public:
        enum PointKind
        {
            PointBorder = 1,
            PointBrick = 2,
            PointPaddle = 3
        };
        struct Point
        {
            int32_t Kind = PointBorder;
            qv::misc::Vector<float> Position{0.0f, 0.0f};
            boost::intrusive_ptr<CBrick> Brick;
            boost::intrusive_ptr<CBoard> Paddle;
            /// The bolt from the next older point to this one; may be null.
            LightingDrawPtr Bolt;
            /// Taken out at the end of the update.
            bool Removed = false;
        };
        /// Newest first.
        typedef std::list<Point> PointList;

        /// Draw order of the particles a bolt leaves in the level.
        static constexpr int32_t kRemainsDrawOrder = 230;

        explicit CChainLightingEffect(const std::string& name);
        ~CChainLightingEffect() override;

        /// The discharge's keys of the gun's description (each when present,
        /// "time" always; negative delays, limits and widths become 0, a
        /// shrink delay below the growth delay becomes the growth delay).
        bool Load(const qv::core::CSettingsGroup& group) override;
        /// The bolts of the points that are not removed, the oldest's excepted.
        void PostRender(qv::graphics::CRenderer* renderer) override;
        /// Refresh, growth, shrink and tidy (see the implementation).
        void Update() override;
        /// The paddle point and the first target. Refused on anything but a
        /// level with a paddle.
        bool OnAttach() override;
        /// Every point goes.
        void OnDetach() override;

        /// One more point at a random step distance from the chain's start
        /// point; (x, y) both negative takes the start from the list.
        void AddNextPoint(float x, float y);

        const PointList& GetPoints() const { return m_Points; }
        const PointList& GetKeptPoints() const { return m_Kept; }
        qv::core::CTimer* GetLifeTimer() const { return m_LifeTimer.get(); }
        int32_t GetStepsMade() const { return m_StepsMade; }
        int32_t GetStepLimit() const { return m_StepLimit; }
        float GetGrowthDelay() const { return m_GrowthDelay; }
        float GetShrinkDelay() const { return m_ShrinkDelay; }
        float GetHalfWidth() const { return m_HalfWidth; }
        bool UsesBorderAsLastPoint() const { return m_BorderAsLastPoint; }
        /// Where the last growth step placed its sound.
        const qv::misc::Vector<float>& GetLastSoundPosition() const { return m_LastSoundPosition; }

    private:
        CLevel* GetLevel() const;
        /// The start of a growth step, from the oldest end of the list.
        qv::misc::Vector<float> GrowthStart() const;
        /// The unclaimed brick inside the level whose distance from `start`
        /// is closest to `distance`; null for none.
        CBrick* ChooseBrick(const CLevel& level, const qv::misc::Vector<float>& start, float distance) const;
        void RemoveOldest();
        void Tidy(CLevel* level);

        PointList m_Points;
        PointList m_Kept;
        qv::core::TimerPtr m_LifeTimer;
        float m_GrowthTime = 0.0f;
        float m_GrowthDelay = 100.0f;
        float m_ShrinkTime = 0.0f;
        float m_ShrinkDelay = 200.0f;
        float m_HalfWidth = 50.0f;
        int32_t m_StepLimit = 10;
        int32_t m_StepsMade = 0;
        bool m_BorderAsLastPoint = false;
        qv::misc::Vector<float> m_PaddleOffset{0.0f, 0.0f};
        std::string m_Sound;
        float m_MinStep = 0.0f;
        float m_MaxStep = 0.0f;
        qv::misc::Vector<float> m_LastSoundPosition{0.0f, 0.0f};
    };

    explicit CChainLightingGunEffect(const std::string& name);
    ~CChainLightingGunEffect() override;

    /// The gun picture ("effect_image_chain_lighting") and its offset; the
    /// description is kept for the discharges; then the weapon's keys.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// The gun in the middle of the paddle's top edge at rest (it stays
    /// while the paddle sinks); nothing once the weapon is finished.
    void DrawGun(qv::graphics::CRenderer* renderer, const CBoard& board, const qv::misc::Vector<float>& pos,
                 const qv::misc::Vector<float>& size) override;
    /// One discharge, loaded from the gun's description, added to the
    /// paddle's level.
    void Shoot() override;

private:
    qv::graphics::CImage m_Picture;
    float m_PictureWidth = 0.0f;
    qv::misc::Vector<float> m_PictureOffset{0.0f, 0.0f};
    // A copy of the group the gun was loaded from: that group may go while the
    // gun is mounted (a script may remove the application's effect
    // definitions, or drop a tree of its own).
    std::unique_ptr<qv::core::CSettingsGroup> m_Description;
};

/// Registers "lighting_effect" (the strike) and "chain_lighting_gun_effect".
void RegisterLightningEffects(CEffectsFactory& factory);

} // namespace kd
