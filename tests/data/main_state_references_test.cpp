// What the game keeps of objects the main state's scripts can make go, played
// through the real game with the shipped main script (the test build runs
// under AddressSanitizer, so a read of freed memory ends the run):
// - an image widget shows a texture the script made and dropped, or a
//   campaign's level thumbnail after the campaign or its thumbnails went;
// - the texture a script took from an image widget's image shows what the
//   widget is given next;
// - a game goes on after a script removed the campaign being played;
// - the bonuses and weapons in play outlive a script replacing the
//   application's effect definitions.
// Each step must raise no Lua error.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "../game/e2e/UserCampaignFile.h"
#include "MainScriptRun.h"
#include "game/campaign/Campaign.h"
#include "game/play/bricks/Bonus.h"
#include "game/play/paddle/Board.h"
#include "game/play/weapons/WeaponEffect.h"
#include "game/play/world/EffectsFactory.h"
#include "game/play/world/Level.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"
#include "qv/gui/ImageWidget.h"

namespace {

using scriptstest::MainScriptRun;

/// The profile window of the first start closed with Escape: the main menu is on top.
void ToTheMainMenu(MainScriptRun& run)
{
    run.Frames(2);
    ASSERT_EQ(run.TopTable(), "profile_window");
    run.Key(SDLK_ESCAPE);
    ASSERT_EQ(run.TopTable(), "main_menu");
}

/// The player's campaign folder, made before the game starts.
std::string CampaignFolder(MainScriptRun& run)
{
    std::string folder;
    run.Prepare = [&folder](const std::string& user) {
        folder = user + "/properties/campaigns";
        std::filesystem::create_directories(folder);
    };
    return folder;
}

/// Red, as the player's campaign file paints its level's thumbnail.
bool RedPicture(const qv::graphics::CTexture* texture)
{
    const qv::graphics::CSurface* picture = texture ? texture->GetSurface() : nullptr;
    if (!picture || !picture->GetPixels())
        return false;
    const uint32_t middle = picture->GetPixels()[picture->GetWidth() * (picture->GetHeight() / 2) + picture->GetWidth() / 2];
    return ((middle >> 16) & 0xFF) > 200 && (middle & 0xFF) < 60;
}

void ExpectNoReports(const MainScriptRun& run)
{
    EXPECT_TRUE(run.ScenarioRan);
    EXPECT_TRUE(run.Reports.empty()) << ::testing::PrintToString(run.Reports);
}

// The main menu shows an image widget made from a texture of the script's
// own (or a video's, which goes with the video); the script lets go of
// everything but the menu's hold on the widget. The widget keeps drawing
// what it was given, and the texture a script takes from its image lives as
// long as that, even after the widget left the menu.
TEST(MainStateReferences, AnImageWidgetKeepsShowingATextureTheScriptDropped)
{
    struct Case
    {
        const char* Making; ///< sets `w`, the widget, from a texture that goes with the script's values
        unsigned Width;     ///< of the picture shown
    };
    const Case cases[] = {
        {"w = qv.gui.CImageWidget(qv.graphics.CImage(qv.graphics.CTexture()), 'held', 0, 0)", 0},
        {"w = qv.gui.CImageWidget('', 'held', 0, 0) w.SetImage(qv.graphics.CImage(qv.graphics.CTexture()))", 0},
        {"local video = qv.graphics.COpaqueVideo()\n"
         "w = qv.gui.CImageWidget(qv.graphics.CImage(video.GetTexture()), 'held', 0, 0)", 0},
        {"w = qv.gui.CImageWidget('', 'held', 0, 0) w.SetImage(qv.graphics.CImage('gui_panel'))\n"
         "w.SetImage(qv.graphics.CImage(qv.graphics.CTexture()))", 0},
    };
    MainScriptRun run;
    run.Scenario = [&](MainScriptRun& r) {
        ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(r));
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.Making);
            ASSERT_TRUE(r.Lua(std::string("local menu = qv.core.g_Application.GetMainWindow().get()\nlocal w\n") +
                              c.Making + "\nw.SetSize(64, 64) menu.AddWidget(w)"));
            ASSERT_TRUE(r.Lua("collectgarbage('collect') collectgarbage('collect')"));
            r.Frames(2);
            const auto* widget = r.Find<qv::gui::CImageWidget>("held");
            ASSERT_NE(widget, nullptr);
            ASSERT_NE(widget->GetImage().GetTexture(), nullptr);
            EXPECT_EQ(widget->GetImage().GetTexture()->GetWidth(), c.Width);
            ASSERT_TRUE(r.Lua("local menu = qv.core.g_Application.GetMainWindow().get()\n"
                              "local w = __cast(menu.GetWidget('held', true).get(), 'qv.gui.CImageWidget')\n"
                              "taken = w.GetImage().GetTexture()\n"
                              "menu.RemoveWidget(w)"));
            r.Frames(1);
            EXPECT_EQ(r.Find("held"), nullptr);
            ASSERT_TRUE(r.Lua("collectgarbage('collect') collectgarbage('collect')\n"
                              "assert(taken.GetWidth() == " + std::to_string(c.Width) + ") taken = nil"));
        }
    };
    run.Start();
    ExpectNoReports(run);
}

// A script takes the texture of an image widget's image (the widget's own
// copy of a texture that is not the texture manager's), then gives the widget
// another such texture and lets go of it: the widget's copy shows the new
// one, sharing its surface, and what the script took is that copy, so it
// shows the new texture too. Also after the widget showed one of the
// manager's textures in between.
TEST(MainStateReferences, ATextureTakenFromAnImageWidgetShowsTheNextOneTheWidgetIsGiven)
{
    struct Case
    {
        const char* Making; ///< sets `w`, the widget, from a texture that is not the manager's
        const char* Giving; ///< gives `w` another one
        unsigned Width;     ///< of the picture shown then
        bool Red;           ///< the thumbnail is shown then
    };
    const Case cases[] = {
        {"w = qv.gui.CImageWidget(qv.graphics.CImage(qv.graphics.CTexture()), 'held', 0, 0)", "w.SetImage(thumbnail())",
         128, true},
        {"w = qv.gui.CImageWidget(thumbnail(), 'held', 0, 0)", "w.SetImage(qv.graphics.CImage(qv.graphics.CTexture()))",
         0, false},
        {"local video = qv.graphics.COpaqueVideo()\n"
         "w = qv.gui.CImageWidget('', 'held', 0, 0) w.SetImage(qv.graphics.CImage(video.GetTexture()))",
         "w.SetImage('gui_panel') w.SetImage(thumbnail())", 128, true},
    };
    const gametest::UserCampaignFile own;
    const std::string widget = "__cast(qv.core.g_Application.GetMainWindow().get().GetWidget('held', true).get(), "
                               "'qv.gui.CImageWidget')";
    MainScriptRun run;
    run.Scenario = [&](MainScriptRun& r) {
        ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(r));
        // The first level's thumbnail of a campaign of the script's own, which goes with the script's values.
        const std::string file = r.UserFolder() + "/held.tpk";
        ASSERT_TRUE(own.Write(file));
        ASSERT_TRUE(r.Lua("function thumbnail()\nlocal mine = kd.le.CCampaign()\nassert(mine.Load('" + file +
                          "', false))\nmine.LoadLevelsThumbnails()\n"
                          "return qv.graphics.CImage(mine.GetLevelThumbnail(0))\nend"));
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.Making);
            ASSERT_TRUE(r.Lua(std::string("local menu = qv.core.g_Application.GetMainWindow().get()\nlocal w\n") +
                              c.Making + "\nw.SetSize(64, 64) menu.AddWidget(w)\ntaken = w.GetImage().GetTexture()"));
            r.Frames(2);
            ASSERT_TRUE(r.Lua("local w = " + widget + "\n" + c.Giving +
                              "\nw = nil collectgarbage('collect') collectgarbage('collect')"));
            r.Frames(2);
            const auto* shown = r.Find<qv::gui::CImageWidget>("held");
            ASSERT_NE(shown, nullptr);
            ASSERT_NE(shown->GetImage().GetTexture(), nullptr);
            EXPECT_EQ(shown->GetImage().GetTexture()->GetWidth(), c.Width);
            EXPECT_EQ(RedPicture(shown->GetImage().GetTexture()), c.Red);
            ASSERT_TRUE(r.Lua("local width = taken.GetWidth()\nassert(width == " + std::to_string(c.Width) +
                              ", 'the texture taken is ' .. width .. ' wide')\n"
                              "qv.core.g_Application.GetMainWindow().get().RemoveWidget(" + widget + ")\n"
                              "taken = nil collectgarbage('collect')"));
            r.Frames(1);
            EXPECT_EQ(r.Find("held"), nullptr);
        }
    };
    run.Start();
    ExpectNoReports(run);
}

// The campaign chooser shows the player's campaign with its level's
// thumbnail; while it is open a script removes the campaign (by GUID or by
// the campaign itself) or empties the campaigns' thumbnails. The chooser
// keeps showing the red picture, frame after frame, and goes back to the
// menu.
TEST(MainStateReferences, TheCampaignChooserKeepsAThumbnailWhoseCampaignOrThumbnailsGo)
{
    const gametest::UserCampaignFile own;
    const std::string list = "local list = kd.le.g_Campaigns.Instance()\n";
    const std::string goings[] = {
        list + "list.RemoveCampaign('" + own.Guid + "')",
        list + "list.RemoveCampaign(list.GetCampaignByGUID('" + own.Guid + "'))",
        list + "list.ClearCache()",
    };
    MainScriptRun run;
    const std::string folder = CampaignFolder(run);
    run.Scenario = [&](MainScriptRun& r) {
        ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(r));
        for (const std::string& going : goings)
        {
            SCOPED_TRACE(going);
            ASSERT_TRUE(own.Write(folder + "/my_bricks.tpk"));
            ASSERT_TRUE(r.Click("play"));
            ASSERT_EQ(r.TopTable(), "campaign_window");
            ASSERT_EQ(r.LabelText("campaign_name_2"), own.Id);
            const auto* thumbnail = r.Find<qv::gui::CImageWidget>("campaign_thumbnail_2");
            ASSERT_NE(thumbnail, nullptr);
            EXPECT_TRUE(RedPicture(thumbnail->GetImage().GetTexture()));
            ASSERT_TRUE(r.Lua(going));
            r.Frames(3);
            EXPECT_TRUE(RedPicture(thumbnail->GetImage().GetTexture()));
            ASSERT_TRUE(r.Click("cancel"));
            ASSERT_EQ(r.TopTable(), "main_menu");
            kd::le::CCampaigns::Instance().RemoveCampaign(own.Guid);
        }
    };
    run.Start();
    ExpectNoReports(run);
}

// A game of the player's campaign is under way when a script removes that
// campaign: the level in play goes on without it, and leaving through the
// pause menu goes back to the main menu.
TEST(MainStateReferences, AGameGoesOnAfterAScriptRemovedTheCampaignInPlay)
{
    const gametest::UserCampaignFile own;
    MainScriptRun run;
    const std::string folder = CampaignFolder(run);
    run.Scenario = [&](MainScriptRun& r) {
        ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(r));
        ASSERT_TRUE(own.Write(folder + "/my_bricks.tpk"));
        ASSERT_TRUE(r.Click("play"));
        ASSERT_TRUE(r.Click("campaign_play_2"));
        ASSERT_TRUE(r.Click("normal"));
        r.Frames(5);
        ASSERT_NE(r.GameWindow(), nullptr);
        ASSERT_EQ(r.GameWindow()->GetCampaignGUID(), own.Guid);
        ASSERT_TRUE(r.Lua("kd.le.g_Campaigns.Instance().RemoveCampaign('" + own.Guid + "')"));
        r.Frames(30);
        ASSERT_NE(r.GameWindow(), nullptr);
        EXPECT_EQ(r.GameWindow()->GetCampaignGUID(), "");
        EXPECT_EQ(r.GameWindow()->GetLevel().GetBricks().size(), static_cast<size_t>(own.Bricks));
        r.Key(SDLK_ESCAPE);
        ASSERT_EQ(r.TopTable(), "pause_menu");
        ASSERT_TRUE(r.Click("to_menu"));
        r.Frames(3);
        EXPECT_EQ(r.GameWindow(), nullptr);
        EXPECT_EQ(r.TopTable(), "main_menu");
    };
    run.Start();
    ExpectNoReports(run);
}

// A script in play replaces the application's effect definitions with a
// fresh copy (the old group goes) while a bonus falls and two weapons are
// mounted; then the bonus is caught and the weapons fire, each with the
// definitions there are now.
TEST(MainStateReferences, LevelObjectsOutliveAScriptReplacingTheEffectDefinitions)
{
    const char* const kReplaceEffects =
        "local settings = qv.core.g_Application.GetSettings()\n"
        "local old = settings.GetChild('Effects', false)\n"
        "assert(old.EnumChildren('') > 0)\n"
        "local fresh = qv.core.CSettingsGroup('Effects')\n"
        "old.CopyTo(fresh)\n"
        "settings.RemoveChild(old)\n"
        "settings.AddChild(fresh, '')\n"
        "old = nil collectgarbage('collect')";
    MainScriptRun run;
    run.Scenario = [&](MainScriptRun& r) {
        ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(r));
        ASSERT_TRUE(r.Click("play"));
        ASSERT_TRUE(r.Click("campaign_play_1"));
        ASSERT_TRUE(r.Click("normal"));
        r.Frames(5);
        ASSERT_NE(r.GameWindow(), nullptr);
        kd::CLevel& level = r.GameWindow()->GetLevel();
        kd::CBoard* board = level.GetBoard();
        ASSERT_NE(board, nullptr);

        struct Case
        {
            const char* Name;
            std::function<void()> Before, Use;
            std::function<bool()> Used;
        };
        boost::intrusive_ptr<kd::CBonus> bonus;
        boost::intrusive_ptr<kd::CWeaponEffect> weapon;
        size_t before = 0;
        const auto mount = [&](const char* id) {
            kd::EffectPtr made = kd::CEffectsFactory::Instance().CreateAndLoadEffect(id);
            weapon.reset(dynamic_cast<kd::CWeaponEffect*>(made.get()));
            ASSERT_TRUE(weapon && board->AddBoardEffect(weapon)) << id;
        };
        const Case cases[] = {
            {"a bonus caught",
             [&] {
                 bonus.reset(new kd::CBonus("extra_life", qv::misc::Vector<float>(512.0f, 600.0f), 100.0f, false));
                 ASSERT_FALSE(bonus->IsDead());
                 ASSERT_TRUE(level.AddBonus(bonus));
                 before = level.GetParticleSystems().size();
             },
             [&] { bonus->Catch(board); }, [&] { return level.GetParticleSystems().size() == before + 1; }},
            {"a rocket shot",
             [&] {
                 mount("rockets_effect");
                 before = level.GetProjectiles().size();
             },
             [&] { weapon->Shoot(); }, [&] { return level.GetProjectiles().size() == before + 1; }},
            {"a chain lightning shot", [&] { mount("chain_lighting_gun_effect"); }, [&] { weapon->Shoot(); },
             [&] { return level.FindEffect("chain_lighting_effect") != nullptr; }},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.Name);
            ASSERT_NO_FATAL_FAILURE(c.Before());
            ASSERT_TRUE(r.Lua(kReplaceEffects));
            c.Use();
            EXPECT_TRUE(c.Used());
            r.Frames(2);
            if (weapon)
                board->RemoveEffect(weapon.get());
            weapon.reset();
        }
    };
    run.Start();
    ExpectNoReports(run);
}

} // namespace
