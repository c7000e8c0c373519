#pragma once
// Stand-ins for the neighbours of the level that later work brings: each
// class or function keeps only what the level calls, under the names it will
// have, and its comment says until when it stays. The hooks are virtual so
// tests can watch them. Delete an entry when its real one lands.
#include <cstdint>
#include <string>

#include "game/Effect.h"
#include "game/LevelObject.h"
#include "qv/core/Timer.h"
#include "qv/graphics/Color.h"
#include "qv/gui/Window.h"
#include "qv/misc/RefCounted.h"
#include "qv/misc/Vector.h"

namespace qv { namespace core { class CSettingsGroup; } }
namespace qv { namespace gui { class CLabelWidget; } }
namespace qvbind { namespace i { class Namespace; } }

namespace kd {

namespace le { class CCampaign; }

// stand-in until the in-level game window lands: the calls the level makes
// into it.
class CGameWindow
{
public:
    virtual ~CGameWindow() = default;
    /// Level end: the final effect and sound.
    virtual void OnLevelFinished() {}
    virtual void StartFadeOut() {}
    /// 0 idle, 1 start fade-in, 2 fading in, 3 shown, 4 start fade-out, 5 fading out.
    virtual int GetFadeState() const { return 0; }
    virtual void ShowDifficultyDialog() {}
    /// Readies the level-end effect of the background's setting; `lastLevel`
    /// when the level is the campaign's last.
    virtual void PrepareLevelEndEffect(const std::string& /*setting*/, bool /*lastLevel*/) {}
    virtual void StopBackgroundWidget() {}
    /// Restarts the HUD's gem-collected effect.
    virtual void PlayAddGemEffect() {}
    /// The HUD's "information_value" label fades the text in over
    /// `showAlphaTime`, keeps it `showTime` and fades it out over
    /// `hideAlphaTime` (milliseconds). stand-in until the HUD label and its
    /// colour-change effects land: nothing is shown.
    virtual void ShowInformationValue(const std::wstring& /*text*/, const qv::graphics::Color& /*color*/,
                                      float /*showAlphaTime*/, float /*showTime*/, float /*hideAlphaTime*/)
    {
    }
};

// stand-in until the game's timed text widget lands: phases 0 hidden, 1
// delay, 2 fade in, 3 shown, 4 fade out; the phases do not advance by
// themselves here.
class CShowText : public qv::misc::CRefCountedObj
{
public:
    explicit CShowText(qv::gui::CLabelWidget* label) : m_Label(label) {}
    virtual ~CShowText() = default;
    virtual void Load(const qv::core::CSettingsGroup& /*group*/) {}
    virtual void SetText(const std::wstring& text) { m_Text = text; }
    virtual void Show() { m_Phase = 1; }
    virtual void ShowImmediately() { m_Phase = 3; }
    virtual void Hide() { m_Phase = 0; }
    virtual void Update() {}
    int GetPhase() const { return m_Phase; }
    bool IsHidden() const { return m_Phase == 0; }
    const std::wstring& GetText() const { return m_Text; }
    qv::gui::CLabelWidget* GetLabel() const { return m_Label; }

protected:
    qv::gui::CLabelWidget* m_Label;
    std::wstring m_Text;
    int m_Phase = 0;
};

namespace standin {

// stand-in until the level scripting API lands: the class CLevel with its
// stage constants and the level's own queries, and the free functions Error
// and GetElapsedTime, declared in the global namespace. Call inside a
// declaration pass.
qvbind::i::Namespace* CreateLevelLuaNamespace();
/// The global names that namespace publishes (null-terminated), which the
/// level also gives its scripts.
extern const char* const LevelLuaNames[];

} // namespace standin

} // namespace kd
