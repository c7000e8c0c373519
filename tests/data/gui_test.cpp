// The shipped window templates, GUI pictures, fonts and strings, checked in
// the real game started on the offscreen driver with the packed data set:
// every window loads through the real widget factory without a logged
// problem and with every child the code and the scripts look up, every
// picture, font, template, particle effect and string a template or the code
// names exists and every value they carry is read, the HUD finds its
// widgets and shows resolved texts, the title screen draws its buttons over
// its background, and a falling bonus's help bubble points its arrow at the
// bonus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../game/RealGameRun.h"
#include "CampaignFixture.h"
#include "game/play/bricks/Bonus.h"
#include "game/services/Difficulty.h"
#include "game/screens/FixedSliderWidget.h"
#include "game/services/GameHelpers.h"
#include "game/screens/GameWindow.h"
#include "game/screens/MainMenu.h"
#include "game/play/world/BubbleHelpWindow.h"
#include "game/campaign/Campaign.h"
#include "qv/core/Application.h"
#include "qv/core/PlatformServices.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/FontManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/TextureManager.h"
#include "qv/gui/ButtonWidget.h"
#include "qv/gui/CheckBoxWidget.h"
#include "qv/gui/EditWidget.h"
#include "qv/gui/ImageWidget.h"
#include "qv/gui/LabelWidget.h"
#include "qv/gui/LuaHandlerCall.h"
#include "qv/gui/Window.h"
#include "qv/lua/Lua.h"
#include "qv/misc/StringTable.h"
#include "qv/misc/StringUtils.h"

namespace {

typedef qv::StringA88 Key;

enum WidgetKind
{
    Label,
    Button,
    Image,
    Slider,
    Checkbox,
    Edit,
    Any
};

bool IsKind(const qv::gui::CBaseWidget* w, WidgetKind kind)
{
    switch (kind)
    {
    case Label: return dynamic_cast<const qv::gui::CLabelWidget*>(w) != nullptr;
    case Button: return dynamic_cast<const qv::gui::CButtonWidget*>(w) != nullptr;
    case Image: return dynamic_cast<const qv::gui::CImageWidget*>(w) != nullptr;
    case Slider: return dynamic_cast<const kd::CFixedSliderWidget*>(w) != nullptr;
    case Checkbox: return dynamic_cast<const qv::gui::CCheckboxWidget*>(w) != nullptr;
    case Edit: return dynamic_cast<const qv::gui::CEditWidget*>(w) != nullptr;
    case Any: return w != nullptr;
    }
    return false;
}

struct Child
{
    const char* Id;
    WidgetKind Kind;
};

struct Contract
{
    const char* Window;
    const char* Table; ///< the scripts' handler table, "" for none
    std::vector<Child> Children;
};

/// The windows the scripts and the code load by id, with what they look up.
std::vector<Contract> Contracts()
{
    std::vector<Contract> list = {
        {"loading", "", {}},
        {"main_menu",
         "main_menu",
         {{"play", Button}, {"options", Button}, {"records", Button}, {"change_player_button", Button},
          {"exit", Button}, {"welcome_label", Label}, {"rate_button", Button}, {"more_games_button", Button},
          {"adv1_button", Button}, {"adv2_button", Button}, {"adv1_image", Image}, {"adv2_image", Image}}},
        {"pause_menu", "pause_menu", {{"continue", Button}, {"options", Button}, {"to_menu", Button}}},
        {"kd_options",
         "options_window",
         {{"sound_volume_slider", Slider}, {"music_volume_slider", Slider}, {"graph_quality_slider", Slider},
          {"full_screen_checkbox", Checkbox}, {"ok", Button}, {"cancel", Button}}},
        {"records_window", "records_window", {{"back", Button}}},
        {"message_box", "message_box", {{"title_label", Label}, {"message_label", Label}, {"ok", Button}}},
        {"profile_window", "profile_window", {{"profile_name_edit", Edit}, {"ok", Button}, {"cancel", Button}}},
        {"difficulty_window",
         "difficulty_window",
         {{"easy", Button}, {"normal", Button}, {"hard", Button}, {"expert", Button}, {"cancel", Button}}},
        {"campaign_window",
         "campaign_window",
         {{"previous_page", Button}, {"next_page", Button}, {"page_label", Label}, {"cancel", Button}}},
        {"bonus_info_window",
         "",
         {{"bonus_name_label", Label}, {"bonus_description_label", Label}, {"bonus_image", Image}, {"ok", Button}}},
        {"kd_gem_info_window", "", {{"bonus_info_label", Label}, {"ok", Button}}},
        {"kd_gem_to_live_info_window", "", {{"ok", Button}}},
        {"float_change_window",
         "",
         {{"float_ok_button", Button}, {"float_cancel_button", Button}, {"float_period_edit", Edit},
          {"float_amplitude_edit", Edit}, {"float_clockwise_checkbox", Checkbox}}},
        {"phasing_change_window",
         "",
         {{"phasing_ok_button", Button}, {"phasing_cancel_button", Button}, {"phasing_time_offset_edit", Edit},
          {"phasing_period_edit", Edit}, {"phasing_alpha_edit", Edit}, {"phasing_alpha_change_time_edit", Edit}}},
        {"kd_game_window",
         "",
         {{"kd_level_widget", Any}, {"score_value", Label}, {"gems_value", Label}, {"lives_value", Label},
          {"level_value", Label}, {"campaign_value", Label}, {"difficulty_value", Label},
          {"level_time_value", Label}, {"ball_image", Image}, {"gem_image", Image},
          {"gem_to_live_particle_widget", Any}, {"add_live_effect_pre_draw", Any},
          {"add_live_effect_post_draw", Any}, {"add_gem_effect_pre_draw", Any}, {"add_gem_effect_post_draw", Any},
          {"gem_particle_effect_pre_draw", Any}, {"gem_particle_effect_post_draw", Any},
          {"final_effect_background", Any}, {"start_level_label_num", Label}, {"finish_level_label", Label},
          {"finish_campaign_label", Label}, {"information_value", Label}, {"lives_label", Label}}},
    };
    for (Contract& c : list)
        if (std::string(c.Window) == "campaign_window")
            for (const char* part : {"campaign_card_", "campaign_thumbnail_", "campaign_name_", "campaign_levels_",
                                     "campaign_kind_", "campaign_play_"})
                for (int card = 1; card <= 3; ++card)
                {
                    static std::set<std::string> names; // the ids outlive the table
                    const std::string p = part;
                    const WidgetKind kind = p == "campaign_card_" ? Any
                                      : p == "campaign_thumbnail_" ? Image
                                      : p == "campaign_play_" ? Button
                                                              : Label;
                    c.Children.push_back({names.insert(p + std::to_string(card)).first->c_str(), kind});
                }
    for (Contract& c : list)
        if (std::string(c.Window) == "records_window")
            for (const char* column : {"record_name_", "record_score_", "record_gems_"})
                for (int row = 1; row <= 10; ++row)
                {
                    static std::set<std::string> names; // the ids outlive the table
                    c.Children.push_back({names.insert(column + std::to_string(row)).first->c_str(), Label});
                }
    return list;
}

/// Each "window" group of the tree, depth first.
void ForEachWindow(const qv::core::CSettingsGroup& group,
                   const std::function<void(const qv::core::CSettingsGroup&)>& visit)
{
    for (const qv::core::CSettingsGroup* g = group.GetFirstChildRef(); g; g = g->GetNextSiblingRef())
    {
        if (g->GetId() == Key("window"))
            visit(*g);
        ForEachWindow(*g, visit);
    }
}

/// Every value of the tree below `group` with its element's name and key.
void ForEachValue(const qv::core::CSettingsGroup& group,
                  const std::function<void(const std::string& element, const std::string& key,
                                           const std::string& value)>& visit)
{
    for (unsigned long i = 0; i < group.EnumAttributes(); ++i)
    {
        const Key& key = group.GetAttribute(i);
        visit(group.GetId().c_str(), key.c_str(), group.GetValue(key));
    }
    for (const qv::core::CSettingsGroup* g = group.GetFirstChildRef(); g; g = g->GetNextSiblingRef())
        ForEachValue(*g, visit);
}

/// The numbers of the "$<n>" string references in a text.
std::vector<int> StringReferences(const std::string& text)
{
    std::vector<int> ids;
    for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + 1))
    {
        size_t end = at + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end > at + 1)
            ids.push_back(std::atoi(text.substr(at + 1, end - at - 1).c_str()));
    }
    return ids;
}

bool HasString(int id)
{
    const std::wstring text = qv::misc::CStringTable::Instance().GetString(id);
    return text.find(L"has not found") == std::wstring::npos;
}

std::string LabelText(const qv::gui::CBaseWindow& window, const char* id)
{
    auto* label = dynamic_cast<qv::gui::CLabelWidget*>(window.GetWidget(Key(id), true).get());
    return label ? qv::misc::ConvertWideToUtf8(label->GetText()) : std::string("(no label)");
}

/// What the run saw.
struct Report
{
    bool Ran = false;
    std::map<std::string, std::vector<std::string>> LoadProblems; ///< window -> logged lines
    std::vector<std::string> MissingChildren;
    std::vector<std::string> WrongTables;
    std::vector<std::string> TemplateWindows;
    std::vector<std::string> MissingNames;
    std::vector<int> MissingStrings;
    std::vector<std::string> UnreadValues; ///< of the window templates, once every window is loaded
    std::map<std::string, std::string> Hud;
    float HudColumnFirstX = 0, HudColumnLastX = 0; ///< the column's picture at the level's start and later
    // The title screen as drawn.
    bool Captured = false;
    int ButtonBackgroundDifference = 0;
    int TitleBrightPixels = 0;
    size_t DistinctColours = 0;
    /// A bonus's help bubble, the bonus at the middle of each quarter of the
    /// screen: the gap from the bubble to the bonus's picture in pixels
    /// (-1 when none of the bubble comes within 80 pixels of the bonus) and
    /// the pixels of the picture the bubble covers.
    struct Bubble
    {
        float Gap = -1.0f;
        int Covered = 0;
    };
    std::map<std::string, Bubble> Bubbles;
};

/// The sum over the three channels of the difference of two average colours.
int AverageDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    auto average = [](const std::vector<uint32_t>& px, int shift) {
        double sum = 0;
        for (uint32_t p : px)
            sum += (p >> shift) & 0xFF;
        return px.empty() ? 0.0 : sum / double(px.size());
    };
    double d = 0;
    for (int shift : {16, 8, 0})
        d += std::abs(average(a, shift) - average(b, shift));
    return int(d);
}

void LoadEveryWindow(Report& report, std::vector<std::string>& problems)
{
    const qv::core::CSettingsGroup& gui = kd::GetGUISettings();
    ForEachWindow(gui, [&](const qv::core::CSettingsGroup& element) {
        const std::string id = element.GetValue(Key("id"));
        report.TemplateWindows.push_back(id);
        const size_t before = problems.size();
        boost::intrusive_ptr<qv::gui::CWindow> window;
        if (id == "kd_game_window")
            window.reset(new kd::CGameWindow()); // its constructor loads the template
        else
        {
            if (id == "main_menu")
                window.reset(new kd::CMainMenu());
            else if (id == "bonus_info_window" || id == "kd_gem_info_window" || id == "kd_gem_to_live_info_window")
                window.reset(new kd::CBubbleHelpWindow(qv::misc::Vector<float>(500, 400),
                                                       qv::misc::Vector<float>(20, 20)));
            else
                window.reset(new qv::gui::CWindow());
            window->Load(element, kd::GetGUITemplates());
        }
        window->UpdateLayout();
        report.LoadProblems[id].assign(problems.begin() + long(before), problems.end());
        for (const Contract& c : Contracts())
        {
            if (id != c.Window)
                continue;
            for (const Child& child : c.Children)
                if (!IsKind(window->GetWidget(Key(child.Id), true).get(), child.Kind))
                    report.MissingChildren.push_back(id + "/" + child.Id);
            const bool scripted = *c.Table != 0;
            if (scripted && (element.GetValue(Key("lua")) != "main" ||
                             element.GetValue(Key("lua_overload_table")) != c.Table))
                report.WrongTables.push_back(id);
        }
    });
    for (const Contract& c : Contracts())
        if (std::find(report.TemplateWindows.begin(), report.TemplateWindows.end(), c.Window) ==
            report.TemplateWindows.end())
            report.MissingChildren.push_back(std::string(c.Window) + " (no such window)");
}

void CheckNames(Report& report)
{
    const qv::core::CSettingsGroup& gui = kd::GetGUISettings();
    const qv::core::CSettingsGroup& templates = kd::GetGUITemplates();
    static const std::set<std::string> pictureKeys = {
        "image",     "background",   "back_image",     "select_image",     "blink_image",     "box_image",
        "check_image", "gray_box_image", "gray_check_image", "cursor_image", "slider_image", "thumb_image"};
    static const std::set<std::string> templateKeys = {"label_template", "button_template", "window_template",
                                                       "checkbox_template", "edit_template",
                                                       "fixed_slider_template", "slider_template"};
    auto check = [&](const std::string& element, const std::string& key, const std::string& value) {
        if (pictureKeys.count(key) && !value.empty() &&
            !qv::core::CTextureManager::Instance().GetItem(value.c_str()))
            report.MissingNames.push_back("picture " + value);
        if (key == "font" && !qv::core::CFontManager::Instance().GetItem(value.c_str()))
            report.MissingNames.push_back("font " + value);
        // A template naming itself as a template kind is the template's own id.
        if (templateKeys.count(key) && key != element &&
            !templates.GetChildByAttributeRef(Key(key.c_str()), Key("id"), value, false))
            report.MissingNames.push_back(key + " " + value);
        if (key == "particle_system_id" &&
            !kd::GetEffectsSettings().GetChildByAttributeRef(Key("effect"), Key("id"), value, false))
            report.MissingNames.push_back("effect " + value);
        for (int id : StringReferences(value))
            if (!HasString(id))
                report.MissingStrings.push_back(id);
    };
    ForEachValue(gui, check);
    ForEachValue(templates, check);

    // The HUD panels that slide in move direct children of the game window.
    const qv::core::CSettingsGroup* hud =
        gui.GetChildByAttributeRef(Key("window"), Key("id"), "kd_game_window", true);
    const qv::core::CSettingsGroup& panels = kd::GetConstants().GetChild(Key("info_panels_creation"));
    for (const qv::core::CSettingsGroup* p = panels.GetFirstChildRef(); p; p = p->GetNextSiblingRef())
        for (const qv::core::CSettingsGroup* w = p->GetFirstChildRef(); w; w = w->GetNextSiblingRef())
        {
            const std::string id = w->GetValue(Key("id"));
            bool direct = false;
            for (const qv::core::CSettingsGroup* c = hud ? hud->GetFirstChildRef() : nullptr; c;
                 c = c->GetNextSiblingRef())
                direct = direct || c->GetValue(Key("id")) == id;
            if (!direct)
                report.MissingNames.push_back("panel widget " + id);
        }

    // The strings the code reads by number, and the references of the
    // constants the game shows as texts.
    std::vector<int> read = {168, 237, 238, 239, 240, 10001, 10002, 10003, 10004, 10011};
    ForEachValue(kd::GetConstants(), [&](const std::string&, const std::string&, const std::string& value) {
        for (int id : StringReferences(value))
            read.push_back(id);
    });
    for (int id : read)
        if (!HasString(id))
            report.MissingStrings.push_back(id);
}

/// The HUD of a game window that starts the stock campaign.
void PlayHud(Report& report)
{
    kd::le::CCampaign* stock = kd::le::CCampaigns::Instance().GetCampaign(0);
    ASSERT_TRUE(stock);
    kd::CDifficulty::Instance().SetDifficultyLevel(kd::CDifficulty::DifficultyNormal);
    boost::intrusive_ptr<kd::CGameWindow> window(new kd::CGameWindow());
    window->InitGame(stock->GetGUIDStr(), 0, 1234, 12, 3);
    for (const char* id : {"score_value", "gems_value", "lives_value", "level_value", "campaign_value",
                           "difficulty_value", "level_time_value", "lives_label", "finish_level_label"})
        report.Hud[id] = LabelText(*window, id);
    // The column slides in as the constants say: from beyond the right edge
    // into its place within the first two seconds of the level.
    qv::gui::WidgetPtr column = window->GetWidget(Key("hud_panel"));
    ASSERT_TRUE(column);
    auto frame = [&]() {
        kd::GetTimeManager().GetRoot()->Tick(16.0f);
        window->Update();
    };
    for (int i = 0; i < 4; ++i) // the slide starts on the third frame
        frame();
    report.HudColumnFirstX = column->GetOffset().X;
    for (int i = 0; i < 125; ++i)
        frame();
    report.HudColumnLastX = column->GetOffset().X;
}

/// The title screen drawn in the program's window: the "play" button
/// against the same stretch of background just left of it, the title's
/// pixels and the number of colours of the whole frame.
void DrawMainMenu(Report& report)
{
    qv::core::CApplication* app = qv::core::CApplication::GetCurrent();
    ASSERT_TRUE(app);
    const qv::core::CSettingsGroup* element =
        kd::GetGUISettings().GetChildByAttributeRef(Key("window"), Key("id"), "main_menu", true);
    ASSERT_TRUE(element);
    boost::intrusive_ptr<kd::CMainMenu> menu(new kd::CMainMenu());
    menu->Load(*element, kd::GetGUITemplates());
    menu->UpdateLayout();
    app->SetMainWindow(menu);
    qv::graphics::CRenderer& renderer = app->GetRenderer();
    // The window drawn into the frame and read before the frame is shown.
    ASSERT_TRUE(renderer.BeginScene());
    menu->Draw(&renderer);
    renderer.Flush();
    const qv::misc::Vector<float> scale = renderer.GetScale(), origin = renderer.GetAspectOffset();
    auto capture = [&](float x, float y, float w, float h, std::vector<uint32_t>& px) {
        int cw = 0, ch = 0;
        return renderer.CaptureScreen(px, cw, ch,
                                      qv::misc::Rect<int>(int(origin.X + x * scale.X), int(origin.Y + y * scale.Y),
                                                          std::max(1, int(w * scale.X)), std::max(1, int(h * scale.Y))));
    };
    qv::gui::WidgetPtr play = menu->GetWidget(Key("play"), true);
    ASSERT_TRUE(play);
    const qv::misc::Vector<float> at = play->GetAbsPos(false);
    const qv::misc::Vector<float> size = play->GetSize();
    std::vector<uint32_t> button, beside, title, frame;
    report.Captured = capture(at.X + 4, at.Y + 4, size.X - 8, size.Y - 8, button) &&
                      capture(at.X - size.X - 20, at.Y + 4, size.X - 8, size.Y - 8, beside) &&
                      capture(0, 176, 1024, 56, title) && capture(0, 0, 1024, 768, frame);
    report.ButtonBackgroundDifference = AverageDifference(button, beside);
    report.TitleBrightPixels = int(std::count_if(title.begin(), title.end(), [](uint32_t p) {
        return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 160; // the gold title text
    }));
    report.DistinctColours = std::set<uint32_t>(frame.begin(), frame.end()).size();
}

/// The window drawn by `draw` alone on a frame cleared to black: the points
/// (in the virtual screen's pixels) that are not black within `reach` of
/// `centre`.
std::vector<qv::misc::Vector<float>> DrawnNear(qv::graphics::CRenderer& renderer,
                                               const qv::misc::Vector<float>& centre, float reach,
                                               const std::function<void()>& draw)
{
    std::vector<qv::misc::Vector<float>> points;
    if (!renderer.BeginScene())
        return points;
    renderer.Clear(qv::graphics::Color(0, 0, 0, 0));
    draw();
    renderer.Flush();
    const qv::misc::Vector<float> scale = renderer.GetScale(), origin = renderer.GetAspectOffset();
    const int x0 = int(origin.X + (centre.X - reach) * scale.X), y0 = int(origin.Y + (centre.Y - reach) * scale.Y);
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    if (renderer.CaptureScreen(px, w, h,
                               qv::misc::Rect<int>(x0, y0, int(2 * reach * scale.X), int(2 * reach * scale.Y))))
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (px[size_t(y) * size_t(w) + size_t(x)] & 0x00ffffffu)
                    points.emplace_back((float(x0 + x) + 0.5f - origin.X) / scale.X,
                                        (float(y0 + y) + 0.5f - origin.Y) / scale.Y);
    renderer.EndScene();
    return points;
}

/// A falling bonus's first-fall help bubble as the game opens it (the
/// bonus's position and size, filled by the main script), with the bonus at
/// the middle of each quarter of the screen: the bubble drawn alone against
/// the bonus's picture drawn alone.
void BonusBubbles(Report& report)
{
    qv::core::CApplication* app = qv::core::CApplication::GetCurrent();
    qv::lua::CLua* main = qv::lua::CLua::GetLua("main");
    ASSERT_TRUE(app && main);
    qv::graphics::CRenderer& renderer = app->GetRenderer();
    typedef qv::misc::Vector<float> Vec;
    const struct
    {
        const char* Name;
        Vec At;
    } places[] = {{"top left", Vec(256, 192)}, {"top right", Vec(768, 192)},
                  {"bottom left", Vec(256, 576)}, {"bottom right", Vec(768, 576)}};
    for (const auto& place : places)
    {
        boost::intrusive_ptr<kd::CBonus> bonus(new kd::CBonus("multi_ball", place.At, 0.0f, false));
        const qv::graphics::CImage picture(Key("bonus_multi_ball"));
        unsigned pw = 0, ph = 0;
        picture.GetTextureSize(pw, ph);
        const std::vector<Vec> shown = DrawnNear(renderer, place.At, 80.0f, [&] {
            picture.Draw(&renderer, place.At.X - float(pw) / 2.0f, place.At.Y - float(ph) / 2.0f);
        });
        boost::intrusive_ptr<kd::CBubbleHelpWindow> bubble(
            new kd::CBubbleHelpWindow(place.At, bonus->GetMaxImageSize()));
        qv::gui::CallLuaHandler<void>(*main, "help_window.fill_bonus_info_window",
                                      static_cast<qv::gui::CWindow*>(bubble.get()), std::string("multi_ball"));
        const std::vector<Vec> bubbled = DrawnNear(renderer, place.At, 80.0f, [&] { bubble->Draw(&renderer); });
        Report::Bubble& seen = report.Bubbles[place.Name];
        const std::set<std::pair<float, float>> onPicture = [&] {
            std::set<std::pair<float, float>> set;
            for (const Vec& p : shown)
                set.emplace(p.X, p.Y);
            return set;
        }();
        for (const Vec& q : bubbled)
        {
            seen.Covered += int(onPicture.count(std::make_pair(q.X, q.Y)));
            for (const Vec& p : shown)
            {
                const float d = std::max(0.0f, std::hypot(q.X - p.X, q.Y - p.Y) - 1.0f);
                if (seen.Gap < 0.0f || d < seen.Gap)
                    seen.Gap = d;
            }
        }
        // Closed, as its OK button closes it: the game it paused goes on.
        bubble->OnChildAction("key_down_escape", nullptr);
    }
}

/// What of the window templates and the windows' widget templates loading
/// every window left unread. The bonus icon templates are read by the
/// falling bonuses and the running bonuses' icons, not by windows.
void UnreadWindowValues(Report& report)
{
    campaigntest::Unread(kd::GetGUISettings(), "gui.xml", report.UnreadValues);
    const qv::core::CSettingsGroup& templates = kd::GetGUITemplates();
    for (const qv::core::CSettingsGroup* t = templates.GetFirstChildRef(); t; t = t->GetNextSiblingRef())
        if (!(t->GetId() == Key("bonus_icon_template")))
            campaigntest::Unread(*t, std::string("guitemplates.xml/") + t->GetId().c_str() + "[" +
                                         t->GetValue(Key("id")) + "]",
                                 report.UnreadValues);
}

const Report& RunGameOnce()
{
    static Report report;
    static bool done = false;
    if (done)
        return report;
    done = true;
    std::vector<std::string> problems;
    gametest::RunRealGame(
        [&]() {
            report.Ran = true;
            // The shipped window templates, read by nothing yet.
            gametest::InstallGroup("GUI", campaigntest::StagedGroup("properties/gui.xml"));
            gametest::InstallGroup("GUITemplates", campaigntest::StagedGroup("properties/guitemplates.xml"));
            LoadEveryWindow(report, problems);
            UnreadWindowValues(report);
            CheckNames(report);
            PlayHud(report);
            DrawMainMenu(report);
            BonusBubbles(report);
        },
        qv::diag::LogWarning, problems);
    return report;
}

TEST(ShippedGui, EveryWindowLoadsThroughTheFactoryWithoutALoggedProblem)
{
    const Report& r = RunGameOnce();
    ASSERT_TRUE(r.Ran);
    EXPECT_GE(r.TemplateWindows.size(), Contracts().size());
    for (const auto& entry : r.LoadProblems)
        EXPECT_TRUE(entry.second.empty()) << entry.first << ":\n" << ::testing::PrintToString(entry.second);
}

// Every value the window templates and the widget templates carry is one a
// window or widget reads when the windows load: none is an attribute no
// widget takes or a template no window names.
TEST(ShippedGui, EveryValueOfTheWindowAndWidgetTemplatesIsOneTheirWidgetsRead)
{
    const Report& r = RunGameOnce();
    ASSERT_TRUE(r.Ran);
    EXPECT_TRUE(r.UnreadValues.empty()) << ::testing::PrintToString(r.UnreadValues);
}

TEST(ShippedGui, EveryWindowHasTheChildrenAndHandlerTableTheCodeAndScriptsUse)
{
    const Report& r = RunGameOnce();
    ASSERT_TRUE(r.Ran);
    EXPECT_TRUE(r.MissingChildren.empty()) << ::testing::PrintToString(r.MissingChildren);
    EXPECT_TRUE(r.WrongTables.empty()) << ::testing::PrintToString(r.WrongTables);
}

TEST(ShippedGui, EveryPictureFontTemplateEffectAndStringNamedExists)
{
    const Report& r = RunGameOnce();
    ASSERT_TRUE(r.Ran);
    EXPECT_TRUE(r.MissingNames.empty()) << ::testing::PrintToString(r.MissingNames);
    EXPECT_TRUE(r.MissingStrings.empty()) << ::testing::PrintToString(r.MissingStrings);
}

TEST(ShippedGui, TheHudShowsThePlayerInResolvedTextsAndSlidesIn)
{
    const Report& r = RunGameOnce();
    ASSERT_TRUE(r.Ran);
    const std::map<std::string, std::string> expected = {
        {"score_value", "1234"},          {"gems_value", "x 12"},         {"lives_value", "x 3"},
        {"level_value", "1"},             {"campaign_value", "First steps"}, {"difficulty_value", "Normal"},
        {"level_time_value", "000:00:00"}, {"lives_label", "Lives"},       {"finish_level_label", "Level complete!"}};
    for (const auto& e : expected)
    {
        auto it = r.Hud.find(e.first);
        ASSERT_NE(it, r.Hud.end()) << e.first;
        EXPECT_EQ(it->second, e.second) << e.first;
    }
    EXPECT_GE(r.HudColumnFirstX, 1024.0f) << "the HUD column starts outside the screen";
    EXPECT_EQ(r.HudColumnLastX, 851.0f) << "and rests beside the playfield";
}

TEST(ShippedGui, TheTitleScreenDrawsItsButtonsAndTitleOverItsBackground)
{
    const Report& r = RunGameOnce();
    ASSERT_TRUE(r.Ran);
    ASSERT_TRUE(r.Captured);
    EXPECT_GT(r.ButtonBackgroundDifference, 60) << "the play button is not told apart from the background";
    EXPECT_GT(r.TitleBrightPixels, 500) << "the title is not drawn";
    EXPECT_GT(r.DistinctColours, 200u) << "a blank frame";
}

// A falling bonus's help bubble opens beside the bonus, on the side with more
// room, and points its arrow at the bonus: the arrow's tip touches the
// bonus's picture (within 2 pixels) without covering it, wherever on the
// screen the bonus falls.
TEST(ShippedGui, ABonusHelpBubblesArrowTouchesTheBonusWhereverItFalls)
{
    const Report& r = RunGameOnce();
    ASSERT_TRUE(r.Ran);
    ASSERT_EQ(r.Bubbles.size(), 4u);
    for (const auto& b : r.Bubbles)
    {
        SCOPED_TRACE("the bonus at the " + b.first);
        std::printf("bonus at the %s: the bubble %.1f pixels from its picture, covering %d of its pixels\n",
                    b.first.c_str(), b.second.Gap, b.second.Covered);
        EXPECT_GE(b.second.Gap, 0.0f) << "the bubble comes within 80 pixels of the bonus";
        EXPECT_LE(b.second.Gap, 2.0f) << "the arrow touches the bonus";
        EXPECT_LE(b.second.Covered, 12) << "pixels of the bonus the arrow covers";
    }
}

} // namespace
