#pragma once
// A text shown for a while in a label of the game window: it waits, fades the
// label in (playing the "text_appear" sound as it comes), stays, fades out
// and hides the label. It runs on a timer of the group "game", so it stands
// still while the game is paused.
#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "qv/core/Timer.h"
#include "qv/graphics/Color.h"
#include "qv/misc/RefCounted.h"

namespace qv { namespace core { class CSettingsGroup; } }
namespace qv { namespace gui { class CLabelWidget; } }

namespace kd {

class CShowText : public qv::misc::CRefCountedObj
{
public:
    enum Phase
    {
        PhaseHidden = 0,
        PhaseWaiting = 1,
        PhaseFadingIn = 2,
        PhaseShown = 3,
        PhaseFadingOut = 4,
    };

    /// A hidden text on that label (may be null: the text then keeps its
    /// phases and sound but shows nothing); takes the label's colour.
    explicit CShowText(qv::gui::CLabelWidget* label);
    virtual ~CShowText();

    /// Stores the text and puts it on the label.
    void SetText(const std::wstring& text);
    /// Reads the phase lengths "before_show_text", "go_to_visible",
    /// "show_time" and "go_to_hide" (ms); absent keys keep theirs.
    void Load(const qv::core::CSettingsGroup& group);
    /// Starts over from the wait, transparent.
    void Show();
    /// Fully shown at once.
    void ShowImmediately();
    /// Hidden at once.
    void Hide();
    /// Advances the phases and sets the label's alpha.
    void Update();

    int GetPhase() const { return m_Phase; }
    bool IsHidden() const { return m_Phase == PhaseHidden; }
    const std::wstring& GetText() const { return m_Text; }
    qv::gui::CLabelWidget* GetLabel() const { return m_Label.get(); }
    /// The length of a phase in ms (1..4).
    float GetDuration(int phase) const { return phase >= 1 && phase <= 4 ? m_Durations[phase] : 0.0f; }
    uint32_t GetSoundId() const { return m_SoundId; }
    qv::core::CTimer* GetTimer() const { return m_Timer.get(); }

private:
    void SetLabelHidden(bool hidden);

    int32_t m_Phase = PhaseHidden;
    float m_Durations[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t m_SoundId = 0;
    std::wstring m_Text;
    // Held so that a label the window drops early never leaves a dangling pointer.
    boost::intrusive_ptr<qv::gui::CLabelWidget> m_Label;
    qv::core::TimerPtr m_Timer;
    qv::graphics::Color m_Color;
};

} // namespace kd
