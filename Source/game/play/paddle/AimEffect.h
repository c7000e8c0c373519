#pragma once
// The aim effect: a timed paddle effect that bends the flight of every ball
// towards an aim point, which starts above the paddle when the effect is
// picked up and then follows the mouse pointer. The aim picture is drawn at
// the point, additively blended.
#include <string>

#include "game/play/paddle/BoardEffect.h"
#include "game/scene/TimerEffect.h"
#include "qv/graphics/Image.h"
#include "qv/misc/Vector.h"

namespace kd {

class CAimBallEffect : public CBoardEffect
{
public:
    explicit CAimBallEffect(const std::string& name);
    ~CAimBallEffect() override;

    /// "time", "path_radius" (0 when missing or empty), "aim_image"; then the
    /// base. True.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// Debug crosses, then the aim picture centred on the aim point.
    void PostRender(qv::graphics::CRenderer* renderer) override;
    /// Counts down; turns every ball of the level towards the aim point.
    void Update() override;
    /// Scales the duration by "green_bonuses_koef" and starts it; a running
    /// aim effect of this name takes the time instead. The aim point starts
    /// at (paddle x, 380).
    bool OnAttach() override;
    /// The aim point becomes the pointer position.
    void OnMouseMove(const qv::misc::Vector<int>& point) override;

    const qv::misc::Vector<int>& GetAimPoint() const { return m_AimPoint; }
    /// Remaining milliseconds.
    float GetTime() const;
    void AddTime(float ms);

private:
    qv::misc::Vector<int> m_AimPoint{0, 0};
    CCountdownTimer m_Countdown;
    float m_PathRadius = 100.0f;
    qv::graphics::CImage m_Picture;
    qv::misc::Vector<float> m_PictureSize{0.0f, 0.0f};
};

} // namespace kd
