#pragma once
// The game window with its heads-up display loaded from
// tests/game/fixtures/hud_gui.xml, on the manual silent audio output with
// declared sounds, the game's timer tree ticked by hand and a recording
// "main" Lua state. A sound's plays are counted by the identifiers the audio
// manager hands out: every successful play takes the next one.
#include <boost/intrusive_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

#include "GameTestEnv.h"
#include "GameplayFixture.h"
#include "game/screens/GameWidgets.h"
#include "game/screens/GameWindow.h"
#include "qv/gui/LabelWidget.h"
#include "qv/gui/WidgetFactory.h"
#include "qv/misc/StringUtils.h"
#include "support/sound/SoundTestEnv.h"

namespace gametest {

/// The game window, its information texts recorded.
class HudWindow : public kd::CGameWindow
{
public:
    void ShowInformationValue(const std::wstring& text, const qv::graphics::Color& color, float in, float show,
                              float out) override
    {
        Infos.push_back(qv::misc::ConvertWideToUtf8(text));
        kd::CGameWindow::ShowInformationValue(text, color, in, show, out);
    }
    std::vector<std::string> Infos;
};

class HudFixture : public soundtest::SoundEnv
{
protected:
    void SetUp() override
    {
        soundtest::SoundEnv::SetUp();
        WriteXml("<sound id=\"probe\" file=\"sounds/short.wav\" volume=\"100\" max_concurrent_sound_play=\"-1\"/>"
                 "<sound id=\"panel_move\" file=\"sounds/short.wav\" volume=\"100\" max_concurrent_sound_play=\"-1\"/>"
                 "<sound id=\"gems_to_life\" file=\"sounds/short.wav\" volume=\"100\" "
                 "max_concurrent_sound_play=\"-1\"/>");
        LoadTypes();
        qv::gui::RegisterStandardWidgets();
        kd::RegisterGameWidgets();
        m_Timers = std::make_unique<GameTimerTree>();
        m_Lua = std::make_unique<RecordingMainLua>();
        m_Gui = std::make_unique<ScopedGroup>("GUI", "hud_gui.xml");
        InstallConstants(Constants());
    }
    void TearDown() override
    {
        Window.reset();
        m_Gui.reset();
        m_Lua.reset();
        m_Timers.reset();
        soundtest::SoundEnv::TearDown();
    }

    /// The constants of the HUD; tests may add their own before MakeWindow.
    virtual std::string Constants() const
    {
        return "<live><sounds life_for_gems=\"gems_to_life\"/></live>"
               "<sound><info_panel_start_move sound_name=\"panel_move\"/></sound>"
               "<level><info_panel live_to_gem_effect_speed=\"100\"/><begin_info text=\"level %i\"/>"
               "<lighting_delay go_to_light_delay=\"0\"/></level>"
               "<info_panels_creation><panel before_move_delay=\"500\" move_time=\"1000\" "
               "start_offset_vector=\"-100 50\"><widget id=\"score_value\"/><widget id=\"no_such_widget\"/>"
               "</panel></info_panels_creation>";
    }

    void MakeWindow() { Window.reset(new HudWindow()); }

    /// One frame of `ms`: time, audio, then the window.
    void Step(float ms)
    {
        Frame(ms);
        Window->Update();
    }

    std::string Label(const char* id) const
    {
        auto* label = dynamic_cast<qv::gui::CLabelWidget*>(Window->GetWidget(qv::StringA88(id)).get());
        return label ? qv::misc::ConvertWideToUtf8(label->GetText()) : "(none)";
    }
    qv::gui::CBaseWidget& Child(const char* id) const { return *Window->GetWidget(qv::StringA88(id)); }

    /// Successful plays of any sound since `before` (an identifier taken then).
    uint32_t PlaysSince(uint32_t before) { return Am().PlayDeclared(qv::core::CAudioManager::Name("probe")) - before - 1; }
    uint32_t Probe() { return Am().PlayDeclared(qv::core::CAudioManager::Name("probe")); }

    boost::intrusive_ptr<HudWindow> Window;

private:
    std::unique_ptr<GameTimerTree> m_Timers;
    std::unique_ptr<RecordingMainLua> m_Lua;
    std::unique_ptr<ScopedGroup> m_Gui;
};

} // namespace gametest
