#pragma once
// A real game window over a headless two-level campaign: the game's timer
// tree ticked by hand, a "main" Lua state whose game hooks record their
// calls, a profile, options and record table in a temp folder, and a window
// template with the level widget and the level-end background.
#include <gtest/gtest.h>

#include <string>

#include "GuiTestApp.h"
#include "LevelBuildFixture.h"
#include "game/screens/BackgroundWidget.h"
#include "game/services/Difficulty.h"
#include "game/screens/GameWidgets.h"
#include "game/screens/GameWindow.h"
#include "game/services/Profiles.h"
#include "game/services/RecordTable.h"
#include "game/play/world/Statistics.h"
#include "qv/gui/WidgetFactory.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/misc/StringUtils.h"

namespace gamewindowtest {

inline const char* const kGuid = "{6a0f3c2e-0000-4000-8000-00000000ab54}";

/// The hooks the window calls, each recording itself (the win hook with its
/// arguments, "window" when it got the window object).
inline const char* const kHooks =
    "game = game or {}\n"
    "game.update = function() record('update') end\n"
    "game_window = {\n"
    "  start_game_menu_script = function(w) record('menu') end,\n"
    "  level_rating = function(w) record('rating') end,\n"
    "  need_send_statistics = function(w) record('send') end,\n"
    "  lose_game_script = function(w) record('lose') end,\n"
    "  start_dificulty_menu_script = function(w) record('difficulty') end,\n"
    "  win_game_script = function(w, name, gems, score)\n"
    "    record('win:' .. (w and 'window' or 'nil') .. ':' .. name .. ':' .. gems .. ':' .. score)\n"
    "  end,\n"
    "}\n";

/// Level constants with finish delays long enough for the fade-in to end
/// before the level fades out, the lose sound and the level-end settings.
inline std::string WindowConstants()
{
    std::string text = leveltest::kLevelConstants;
    for (const char* key : {"final_effect_main_delay=\"3000\"", "final_effect_main_camp_delay=\"5000\""})
    {
        const std::string k(key);
        text.replace(text.find(k), k.size(), k.substr(0, k.find('=')) + "=\"7000\"");
    }
    return text + "<campaign><sounds lose=\"lose_sound\"/></campaign>"
                  "<final_effects>"
                  "<setting id=\"forest_fx\" level_final_sound_name=\"level_end\" final_effect_id=\"fx_last\""
                  " campaign_final_sound_name=\"campaign_end\">"
                  "<effect id=\"fx_a\"/><effect id=\"fx_b\"/><effect id=\"fx_c\"/></setting>"
                  "<setting id=\"lake_fx\" level_final_sound_name=\"lake_end\"><effect id=\"fx_a\"/>"
                  "<effect id=\"fx_b\"/></setting>"
                  "<setting id=\"single_fx\"><effect id=\"fx_c\"/></setting>"
                  "</final_effects>";
}

inline const char* const kBackgrounds =
    "<Backgrounds><background name=\"forest\" setting=\"forest_fx\"/>"
    "<background name=\"fx_a\"/><background name=\"fx_b\"/><background name=\"fx_c\"/>"
    "<background name=\"fx_last\"/></Backgrounds>";

inline const char* const kGui =
    "<GUI><window id=\"kd_game_window\" width=\"1024\" height=\"768\">"
    "<kd_level_widget id=\"kd_level_widget\" x=\"0\" y=\"0\" width=\"800\" height=\"600\"/>"
    "<background_not_edit_widget id=\"final_effect_background\"/>"
    "<label_widget id=\"level_value\" x=\"820\" y=\"100\" width=\"150\" height=\"22\"/>"
    "</window></GUI>";

class GameWindowFixture : public leveltest::LevelBuildFixture
{
protected:
    void SetUp() override
    {
        LevelBuildFixture::SetUp();
        qv::gui::RegisterStandardWidgets();
        kd::RegisterGameWidgets();
        gametest::InstallConstants(WindowConstants());
        gametest::InstallGroup("Backgrounds", kBackgrounds);
        gametest::InstallGroup("GUI", kGui);
        std::filesystem::create_directories(m_Home / "saves");
        const std::wstring home = qv::misc::ConvertUtf8ToWide(m_Home.Path());
        kd::CProfileManager::Instance().SetFolder(home);
        kd::CProfileManager::Instance().Load();
        m_OptionsFolder = kd::CGameOptions::Instance().GetFolder();
        kd::CGameOptions::Instance().SetFolder(home);
        kd::CGameOptions::Instance().Load();
        kd::CRecordTable::Instance().SetFolder(home);
        kd::CRecordTable::Instance().Load();
        kd::CStatistics::Instance().Clear();

        kd::le::CCampaign campaign;
        campaign.SetId("Two levels");
        campaign.SetGUIDStr(kGuid);
        for (const char* name : {"one", "two"})
        {
            kd::le::CLevelEntry entry;
            entry.SetName(name);
            entry.SetBackground("forest");
            campaign.AddLevel(entry);
        }
        kd::le::CCampaigns::Instance().AddCampaign(campaign, false);
        kd::le::CCampaigns::Instance().GetCampaignByGUID(kGuid)->SetModified();

        Main.Lua().Run(kHooks);
    }
    void TearDown() override
    {
        Game.reset();
        kd::le::CCampaigns::Instance().RemoveCampaign(kGuid);
        kd::CStatistics::Instance().Clear();
        kd::CProfileManager::Instance().Clear();
        kd::CProfileManager::Instance().SetFolder(std::wstring());
        kd::CGameOptions::Instance().SetFolder(m_OptionsFolder);
        kd::CGameOptions::Instance().SetDifDialogShowed(false);
        kd::CRecordTable::Instance().SetFolder(std::wstring());
        gametest::InstallGroup("GUI", "<GUI/>");
        LevelBuildFixture::TearDown();
    }

    /// Lets the "main" state see the window's class, as the game's Lua API does.
    void DeclareWindowClass()
    {
        ASSERT_TRUE(qvbind::BeginDeclarations(&Main.Lua()));
        Main.Lua().InsertClass(qvbind::Class<kd::CGameWindow>("CGameWindow"));
        qvbind::EndDeclarations();
    }

    /// A window as the scripts make it.
    kd::CGameWindow& MakeWindow()
    {
        Game.reset(new kd::CGameWindow(false));
        return *Game;
    }

    /// The window started on the two-level campaign.
    kd::CGameWindow& Start(int level = 0, int score = 100, int gems = 3, int lives = 2)
    {
        MakeWindow().InitGame(kGuid, level, score, gems, lives);
        return *Game;
    }

    /// One frame: `ms` pass on the timer tree, then the window's update.
    void Step(float ms = 100.0f)
    {
        Timers.Tick(ms);
        Game->Update();
    }

    std::string SavesFile() const { return gametest::ReadFile(m_Home / "saves/saves.xml"); }

    gametest::RecordingMainLua Main;
    boost::intrusive_ptr<kd::CGameWindow> Game;

private:
    qvtest::TempFolder m_Home;
    std::wstring m_OptionsFolder;
};

} // namespace gamewindowtest
