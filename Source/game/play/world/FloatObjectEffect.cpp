/*
 * Swings its owner's drawing round a circle by turning the timer's current time into a translation
 * applied before rendering. Load supplies the period and radius, OnAttach picks the starting
 * phase, and the render hooks compute the offset anew, so no position is stored between frames.
 */
#include "game/play/world/FloatObjectEffect.h"

#include <cmath>

#include "game/services/GameRandom.h"
#include "qv/graphics/Renderer.h"

namespace kd {

CFloatObjectEffect::CFloatObjectEffect(const std::string& name)
    : CTimerEffect(name, FindTimerGroup("bonus_main_timer"))
{
}

CFloatObjectEffect::~CFloatObjectEffect() = default;

bool CFloatObjectEffect::Load(const qv::core::CSettingsGroup& group)
{
    ReadNumberAttribute(group, "period", m_Period);
    ReadNumberAttribute(group, "amplitude", m_Amplitude);
    ReadBoolAttribute(group, "clockwise", m_Clockwise);
    if (m_Period < 1)
        return false;
    return CEffect::Load(group);
}

bool CFloatObjectEffect::OnAttach()
{
    if (m_Period < 1)
        return false;
    // The remainder keeps the starting phase below one period, and the check above keeps the
    // divisor from being 0.
    GetCountdown().GetTimer()->SetTime(static_cast<float>(GameRand() % m_Period));
    GetCountdown().Start();
    return true;
}

void CFloatObjectEffect::Update() { CEffect::Update(); }

qv::misc::Vector<float> CFloatObjectEffect::GetOffset() const
{
    if (m_Period < 1)
        return qv::misc::Vector<float>(0.0f, 0.0f);
    const int64_t t = static_cast<int64_t>(GetTime());
    const float s = m_Clockwise ? 1.0f : -1.0f;
    // Theta covers half a turn per period and is doubled below to make a full one. With period
    // 1000 and t 250, theta is about 0.785, so the offset is about (0, amplitude), or (0,
    // -amplitude) when not clockwise.
    const float theta = s * static_cast<float>(t % m_Period) / static_cast<float>(m_Period) * 3.1415f;
    return qv::misc::Vector<float>(m_Amplitude * std::cos(2.0f * theta), m_Amplitude * std::sin(2.0f * theta));
}

void CFloatObjectEffect::PreRender(qv::graphics::CRenderer* renderer)
{
    const qv::misc::Vector<float> d = GetOffset();
    renderer->ApplyMatrix(qv::misc::MatrixTranslation(d.X, d.Y));
}

void CFloatObjectEffect::PreRenderShadow(qv::graphics::CRenderer* renderer) { PreRender(renderer); }

} // namespace kd
