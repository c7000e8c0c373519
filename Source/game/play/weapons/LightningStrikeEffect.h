#pragma once
// The lightning strike bonus: from every ball, lightning strikes straight up
// to the top of the level and/or sideways to the farther side wall, each
// strike shown by a lightning bolt. After a short delay, and until the effect
// ends, every brick that is not immortal and lies in a strike's band, or
// whose shape crosses one of the band's edges, is destroyed; bricks that move
// into a band during that time die too.
//
// The stopwatch runs forwards from the attach in "bonus_main_timer", so the
// strike waits while the game is paused instead of destroying bricks behind
// the pause menu.
#include <cstdint>
#include <string>
#include <vector>

#include "game/scene/TimerEffect.h"
#include "qv/misc/Vector.h"

namespace kd {

class CLevel;

class CLightingEffect : public CTimerEffect
{
public:
    /// Direction flags.
    enum
    {
        StrikeVertical = 1,
        StrikeHorizontal = 2
    };
    /// Half the width of a strike band in force, whatever the description
    /// gives as "distruct_radius" (the value the strike was tuned with).
    static constexpr float kStrikeRadius = 25.0f;

    /// One strike: from (X0, Y0) at the ball to (X1, Y1) at the level's edge.
    struct Strike
    {
        float X0, Y0, X1, Y1;
        int32_t Direction;
    };

    explicit CLightingEffect(const std::string& name);
    ~CLightingEffect() override;

    /// "direction_flags", "distruct_delay", "time", "distruct_radius" (each
    /// when present); the radius in force stays kStrikeRadius (a differing
    /// description is logged once); the stopwatch starts at 0.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// With "debug_render": the edges and the cross line of every band.
    void PostRender(qv::graphics::CRenderer* renderer) override;
    /// Ends after the lifetime; between the destroy delay and then, destroys
    /// what the bands hold.
    void Update() override;
    /// Records and shows the strikes from every ball. Refused on anything
    /// but the level.
    bool OnAttach() override;

    const std::vector<Strike>& GetStrikes() const { return m_Strikes; }
    int32_t GetDirectionFlags() const { return m_DirectionFlags; }
    float GetDestroyDelay() const { return m_DestroyDelay; }
    float GetLifeTime() const { return m_LifeTime; }
    float GetRadius() const { return m_Radius; }
    /// The description's "distruct_radius" (50 when it gives none).
    float GetDescribedRadius() const { return m_DescribedRadius; }

private:
    int32_t m_DirectionFlags = 0;
    float m_DestroyDelay = 100.0f;
    float m_LifeTime = 200.0f;
    float m_DescribedRadius = 50.0f;
    float m_Radius = kStrikeRadius;
    std::vector<Strike> m_Strikes;
};

/// Where a sideways strike from `x` ends: at the right wall (`width`) when
/// the ball is farther from it than from the left one (at `levelX`), else at
/// 0; a ball exactly in the middle strikes to 0.
float SidewaysStrikeEnd(float x, float levelX, float width);
/// Whether a brick centred at `pos` lies strictly inside the strike's band of
/// half width `radius` (a brick on an edge line is not).
bool IsInStrikeBand(const CLightingEffect::Strike& strike, float radius, const qv::misc::Vector<float>& pos);
/// The two edge segments of the strike's band, each from the level's edge
/// back to the ball: a[0]-b[0] and a[1]-b[1].
void StrikeBandEdges(const CLightingEffect::Strike& strike, float radius, qv::misc::Vector<float> a[2],
                     qv::misc::Vector<float> b[2]);

} // namespace kd
