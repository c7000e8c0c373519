#pragma once
// A short line of text that rises from a catch point, fades in, drifts up and
// fades out ("+100", a bonus's name). A timed effect attached to the level; its
// countdown runs in the timer group "visual_effects_timer".
#include <string>

#include "game/scene/TimerEffect.h"
#include "qv/graphics/Color.h"
#include "qv/misc/Vector.h"

namespace qv { namespace graphics { class CFont; } }

namespace kd {

class CFloatTextEffect : public CTimerEffect
{
public:
    explicit CFloatTextEffect(const std::string& name = std::string());
    ~CFloatTextEffect() override;

    /// "time" and "name", the font, "speed", "show_time", "hide_time",
    /// "offset", "end_alpha". True exactly when the font is known.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// Starts the countdown; accepted only by the level and with a font.
    bool OnAttach() override;
    void Update() override;
    void PostRender(qv::graphics::CRenderer* renderer) override;

    /// Centres the text on x (kept inside the level's width when it fits),
    /// invisible until it fades in. Call once attached to the level.
    void SetText(const std::string& text, float x, float y, const qv::graphics::Color& color);

    const std::wstring& GetText() const { return m_Text; }
    const qv::misc::Vector<float>& GetPosition() const { return m_Position; }
    const qv::graphics::Color& GetColor() const { return m_Color; }

private:
    float m_ShowTime = 0.0f;
    float m_HideTime = 0.0f;
    float m_TotalTime = 0.0f;
    std::wstring m_Text;
    qv::misc::Vector<float> m_Position{0.0f, 0.0f};
    qv::misc::Vector<float> m_Offset{0.0f, 0.0f};
    qv::graphics::Color m_Color{255, 255, 255, 255};
    float m_Speed = -10.0f;
    int32_t m_EndAlpha = 0;
    const qv::graphics::CFont* m_Font = nullptr;
};

/// Loads a float text from the "float_text_effect" definition, attaches it to
/// `owner` and gives it the text; nothing when the load or the attachment is
/// refused.
void ShowFloatText(CEffectOwner& owner, const std::string& text, const qv::misc::Vector<float>& position,
                   const qv::graphics::Color& color);

} // namespace kd
