// The shipped main script in the real game: the first start asks for a
// profile, the main menu's buttons open the options (kept with ok, undone
// with cancel), the records and the game; in play Escape opens the pause
// menu, which resumes or goes back to the menu; a lost and a won game end in
// a message and the menu, each message its own also after the screen-mode
// question timed out; Play offers the stock campaign and the player's own
// (files that cannot be played are left out with a log line) and asks for
// the difficulty. Every dialog keeps its texts inside its frame, leaves no
// piece of the main menu showing beside it and covers the other pieces of
// the screens below it whole or not at all. In play, a caught extra life is
// counted once and bursts at the HUD's lives; a lost life does not. No step
// may raise a Lua error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../../tools/make_data/GuiArt.h"
#include "../game/RealGameRun.h"
#include "../game/e2e/UserCampaignFile.h"
#include "MainScriptRun.h"
#include "game/services/Difficulty.h"
#include "game/screens/FixedSliderWidget.h"
#include "game/services/GameOptions.h"
#include "game/app/KDApp.h"
#include "game/play/bricks/Bonus.h"
#include "game/play/paddle/Board.h"
#include "game/play/world/BonusIconPanel.h"
#include "game/play/world/PlayerState.h"
#include "game/screens/ParticleWidget.h"
#include "game/play/world/Level.h"
#include "game/screens/MainMenu.h"
#include "game/services/Profiles.h"
#include "game/screens/SmallDialogs.h"
#include "game/scene/TimerEffect.h"
#include "game/campaign/Campaign.h"
#include "qv/core/Timer.h"
#include "qv/gui/ButtonWidget.h"
#include "qv/gui/EditWidget.h"
#include "qv/gui/ImageWidget.h"
#include "qv/gui/LabelText.h"
#include "qv/gui/SliderWidget.h"
#include "qv/graphics/Surface.h"
#include "qv/misc/GamePack.h"
#include "support/GoldenPng.h"
#include "support/TestClock.h"
#include "support/TestPaths.h"

namespace {

using scriptstest::MainScriptRun;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

/// The value of an option of options.xml ("" when missing).
std::string OptionValue(const std::string& xml, const std::string& id)
{
    const std::string key = "<option id=\"" + id + "\"";
    const size_t at = xml.find(key);
    const size_t value = at == std::string::npos ? at : xml.find("value=\"", at);
    if (value == std::string::npos)
        return "";
    const size_t begin = value + 7;
    return xml.substr(begin, xml.find('"', begin) - begin);
}

/// True when the data set has the bonus scripts.
bool HasBonusScripts()
{
    qv::misc::CGamePack& pack =
        qv::misc::CGamePack::Reopen((std::string(qvtest::BinaryDir()) + "/bin/data/game.pack").c_str());
    const void* file = pack.OpenFile("scripts/bonus.lua");
    pack.CloseFile(file);
    return file != nullptr;
}

/// Lua errors of the run, and the lines of the "script" channel at error
/// level: the script logs there what it could not do. Until the data set has
/// the bonus scripts, their absence is the one thing it may log, besides the
/// lines that contain one of `expected`.
void ExpectNoScriptErrors(const MainScriptRun& run, const std::vector<std::string>& expected = {})
{
    static const bool bonusScripts = HasBonusScripts();
    EXPECT_TRUE(run.ScenarioRan) << "scripts/main.lua never finished";
    EXPECT_TRUE(run.Reports.empty()) << ::testing::PrintToString(run.Reports);
    for (const std::string& line : run.Problems)
    {
        if (!bonusScripts && Contains(line, "scripts/bonus.lua did not define"))
            continue;
        if (std::any_of(expected.begin(), expected.end(), [&](const std::string& e) { return Contains(line, e); }))
            continue;
        EXPECT_FALSE(line.rfind("script: ", 0) == 0 || line.rfind("lua: ", 0) == 0) << line;
    }
}

/// Sets a volume or quality slider the way a drag does: the window hears
/// "value_changed". `value` is on the option's own scale.
::testing::AssertionResult SetSlider(MainScriptRun& run, const char* id, int value, int range)
{
    if (kd::CFixedSliderWidget* fixed = run.Find<kd::CFixedSliderWidget>(id))
        fixed->SetValue(value * (fixed->GetMaxValue() - fixed->GetMinValue()) / range + fixed->GetMinValue(), true);
    else if (qv::gui::CSliderWidget* slider = run.Find<qv::gui::CSliderWidget>(id))
        slider->SetValue(static_cast<float>(value) / static_cast<float>(range), true);
    else
        return ::testing::AssertionFailure() << "no slider " << id;
    run.Frames(1);
    return ::testing::AssertionSuccess();
}

/// The text of the name field of the profile window on top.
std::string EditText(const MainScriptRun& run)
{
    const qv::gui::CEditWidget* edit = run.Find<qv::gui::CEditWidget>("profile_name_edit");
    return edit ? qv::misc::ConvertWideToUtf8(edit->GetText()) : "(no name field)";
}

float SoundVolume() { return kd::CGameOptions::Instance().GetSoundVolume(); }

bool GamePaused() { return kd::FindTimerGroup("game") && kd::FindTimerGroup("game")->IsPaused(); }

/// Dismisses the profile window of the first start with Escape: the game
/// then plays as "Player".
void TakeDefaultProfile(MainScriptRun& run)
{
    run.Frames(2);
    ASSERT_EQ(run.TopTable(), "profile_window");
    run.Key(SDLK_ESCAPE);
    ASSERT_EQ(run.TopTable(), "main_menu");
    const kd::CProfile* profile = kd::CProfileManager::Instance().GetCurrentProfile();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->GetName(), L"Player");
}

/// A piece of a screen: its rectangle on the virtual screen and what it is.
struct Piece
{
    float Left, Top, Right, Bottom;
    std::string What;

    bool Overlaps(const Piece& o) const { return Left < o.Right && Right > o.Left && Top < o.Bottom && Bottom > o.Top; }
    bool Inside(const Piece& o) const { return Left >= o.Left && Right <= o.Right && Top >= o.Top && Bottom <= o.Bottom; }
};

std::string Describe(const Piece& p)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s at x %.0f..%.0f y %.0f..%.0f", p.What.c_str(), p.Left, p.Right, p.Top,
                  p.Bottom);
    return text;
}

Piece PieceOf(const qv::gui::CBaseWidget& widget, const std::string& what)
{
    const qv::misc::Vector<float> at = widget.GetAbsPos(true), size = widget.GetSize();
    return Piece{at.X, at.Y, at.X + size.X, at.Y + size.Y, what};
}

std::string IdOf(const qv::gui::CBaseWidget& widget)
{
    const std::string id = widget.GetId().c_str();
    return id.empty() ? std::string("(no id)") : id;
}

/// Where a label's text is drawn: the union of its characters' cells, laid
/// out as the label lays them out (false for a label that draws no text).
bool DrawnText(const qv::gui::CLabelWidget& label, Piece& piece)
{
    const std::wstring& text = label.GetText();
    if (!label.GetFont() || text.empty())
        return false;
    const qv::misc::Rect<int> box = label.GetTextRect();
    const uint32_t flags = label.GetTextFlags() | (label.GetWordBreak() ? qv::gui::CLabelWidget::TextWordWrap : 0u);
    const qv::misc::Vector<float> at = label.GetAbsPos(true);
    const float scale = label.GetFontScale();
    bool any = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        qv::misc::Rect<int> c;
        if (text[i] == L' ' || text[i] == L'\n' ||
            !qv::gui::GetLabelTextCalls().GetCharRect(label.GetFont(), text, box, flags, static_cast<int>(i), c) ||
            c.Width <= 0)
            continue;
        const Piece cell{at.X + static_cast<float>(c.X) * scale, at.Y + static_cast<float>(c.Y) * scale,
                         at.X + static_cast<float>(c.X + c.Width) * scale,
                         at.Y + static_cast<float>(c.Y + c.Height) * scale, ""};
        if (!any)
            piece = cell;
        piece.Left = std::min(piece.Left, cell.Left);
        piece.Top = std::min(piece.Top, cell.Top);
        piece.Right = std::max(piece.Right, cell.Right);
        piece.Bottom = std::max(piece.Bottom, cell.Bottom);
        any = true;
    }
    piece.What = "text \"" + qv::misc::ConvertWideToUtf8(text) + "\" of " + IdOf(label);
    return any;
}

/// The texts a window draws (its own, not those of its child windows) and
/// its other shown widgets. A text that wraps has its label's box to fill:
/// where it runs out of the box, `overflows` gets it.
void CollectPieces(const qv::gui::CBaseWidget& widget, const qv::gui::CBaseWindow& window, std::vector<Piece>& texts,
                   std::vector<Piece>& widgets, std::vector<std::string>* overflows = nullptr)
{
    for (const qv::gui::WidgetPtr& child : widget.GetWidgets())
    {
        if (!child || (child->GetFlags() & qv::gui::CBaseWidget::FlagHidden) || dynamic_cast<qv::gui::CBaseWindow*>(child.get()))
            continue;
        const qv::misc::Vector<float> size = child->GetSize();
        if (const auto* label = dynamic_cast<const qv::gui::CLabelWidget*>(child.get()))
        {
            Piece text;
            if (!DrawnText(*label, text))
                continue;
            texts.push_back(text);
            const Piece box = PieceOf(*label, "its label");
            if (overflows && label->GetWordBreak() && !text.Inside(box))
                overflows->push_back(Describe(text) + " runs out of " + Describe(box));
            continue;
        }
        // The window's background and widgets without a size are no pieces.
        const qv::misc::Vector<float> ws = window.GetSize();
        if (size.X > 0.0f && size.Y > 0.0f && (size.X < ws.X || size.Y < ws.Y))
            widgets.push_back(PieceOf(*child, IdOf(*child)));
        CollectPieces(*child, window, texts, widgets, overflows);
    }
}

/// The checks of a dialog: every text of the dialog on top lies inside its
/// frame; no piece of the main menu (its texts and widgets) shows beside it,
/// while the menu's background does; and every other piece of the screens below it (the texts and widgets of
/// the dialogs between, the ball and the paddle of the menu's background) is
/// covered whole or left whole, so no cut-off edge shows beside the dialog.
/// "" when all hold, else what does not.
std::string DialogFaults(const MainScriptRun& run)
{
    const qv::gui::CBaseWindow* top = run.TopWindow();
    const qv::gui::CBaseWindow* main = run.MainWindow();
    if (!top || !main || top == main)
        return "(no dialog open)";
    const Piece frame = PieceOf(*top, "the dialog " + run.TopTable());
    std::string faults;
    std::vector<Piece> texts, widgets;
    std::vector<std::string> overflows;
    CollectPieces(*top, *top, texts, widgets, &overflows);
    if (texts.empty())
        faults += "(no text in the dialog) ";
    for (const std::string& overflow : overflows)
        faults += overflow + "; ";
    for (const Piece& text : texts)
        if (!text.Inside(frame))
            faults += Describe(text) + " runs out of " + Describe(frame) + "; ";
    std::vector<Piece> below, menu;
    for (const qv::gui::CBaseWindow* w = main; w && w != top; w = w->GetChildWindow().get())
    {
        if (w == main && !dynamic_cast<const kd::CMainMenu*>(w))
            continue; // over the game: the playfield is no menu
        std::vector<Piece> wt, ww;
        CollectPieces(*w, *w, wt, ww);
        std::vector<Piece>& into = w == main ? menu : below;
        into.insert(into.end(), wt.begin(), wt.end());
        into.insert(into.end(), ww.begin(), ww.end());
        if (w != main)
            continue;
        for (const qv::gui::WidgetPtr& child : w->GetWidgets())
            if (child->GetSize().X >= w->GetSize().X && child->GetSize().Y >= w->GetSize().Y &&
                (child->GetFlags() & qv::gui::CBaseWidget::FlagHidden))
                faults += "the main menu's background is hidden; ";
        const std::pair<makedata::PictureRect, const char*> art[] = {{makedata::kMenuPaddle, "the background's paddle"},
                                                                     {makedata::kMenuBall, "the background's ball"}};
        for (const auto& [r, what] : art)
            below.push_back(Piece{static_cast<float>(r.X), static_cast<float>(r.Y), static_cast<float>(r.X + r.Width),
                                  static_cast<float>(r.Y + r.Height), what});
    }
    // A piece that a dialog between covers whole is out of sight already.
    std::vector<Piece> between;
    for (const qv::gui::CBaseWindow* w = main->GetChildWindow().get(); w && w != top; w = w->GetChildWindow().get())
        between.push_back(PieceOf(*w, ""));
    auto covered = [&](const Piece& piece) {
        return piece.Inside(frame) ||
               std::any_of(between.begin(), between.end(), [&](const Piece& d) { return piece.Inside(d); });
    };
    for (const Piece& piece : menu)
        if (!covered(piece))
            faults += Describe(piece) + " of the main menu shows beside " + Describe(frame) + "; ";
    for (const Piece& piece : below)
        if (piece.Overlaps(frame) && !covered(piece))
            faults += Describe(piece) + " is cut by " + Describe(frame) + "; ";
    return faults;
}

/// The seconds a text counts: its digits as a number (-1 without digits).
int SecondsIn(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits.empty() ? -1 : std::stoi(digits);
}

/// Play, the stock campaign (the first card) and the normal difficulty.
void StartPlaying(MainScriptRun& run)
{
    ASSERT_TRUE(run.Click("play"));
    ASSERT_EQ(run.TopTable(), "campaign_window");
    EXPECT_EQ(DialogFaults(run), "");
    ASSERT_TRUE(run.Click("campaign_play_1"));
    ASSERT_EQ(run.TopTable(), "difficulty_window");
    EXPECT_EQ(DialogFaults(run), "");
    ASSERT_TRUE(run.Click("normal"));
    run.Frames(5);
    ASSERT_NE(run.GameWindow(), nullptr) << "play shows the game window";
    EXPECT_EQ(run.GameWindow()->GetCampaignId(), "First steps");
    EXPECT_EQ(kd::CDifficulty::Instance().GetDifficultyLevel(), kd::CDifficulty::DifficultyNormal);
}

// Every function and table the game calls by name in the main state.
const char* const kHooks[] = {
    "game.update", "game_window.start_game_menu_script", "game_window.win_game_script",
    "game_window.lose_game_script", "game_window.start_dificulty_menu_script", "game_window.level_rating",
    "game_window.need_send_statistics", "game_window.save_statistics", "main_menu.OnChildAction",
    "pause_menu.OnChildAction", "options_window.OnChildAction", "options_window.revert_resolution",
    "records_window.OnChildAction", "message_box.OnChildAction", "profile_window.OnChildAction",
    "difficulty_window.OnChildAction", "campaign_window.OnChildAction",
};
// Those of the bonus scripts, once they are in the data set.
const char* const kBonusHooks[] = {
    "help_window.fill_bonus_info_window", "bonus.apply_bonus_effect", "bonus.apply_weapon_effect",
    "bonus.warp_level", "bonus.extra_life",
};

void ExpectEveryHook(MainScriptRun& run, bool bonusScripts)
{
    std::vector<const char*> names(std::begin(kHooks), std::end(kHooks));
    if (bonusScripts)
        names.insert(names.end(), std::begin(kBonusHooks), std::end(kBonusHooks));
    for (const char* name : names)
        EXPECT_TRUE(run.Lua("local f = _G for part in ('" + std::string(name) +
                            "'):gmatch('[^.]+') do f = f[part] end assert(type(f) == 'function', 'not a function')"))
            << name;
    EXPECT_TRUE(run.Lua("assert(type(bonus) == 'table' and type(help_window) == 'table')"));
}

TEST(MainScript, FirstStartProfileOptionsRecordsAndExit)
{
    MainScriptRun run;
    run.Prepare = [](const std::string& folder) {
        std::ofstream(folder + "/saves/records.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Records><RecordTables><RecordTable id=\"Local\"><DifficultyLevels>"
               "<difficulty_level id=\"Normal\" last_record_num=\"-1\"><records_list>"
               "<record name=\"Ann\" score=\"900\" gems=\"12\" camp_name=\"First steps\"/>"
               "<record name=\"Bob\" score=\"500\" gems=\"3\" camp_name=\"First steps\"/>"
               "<record name=\"Cy\" score=\"100\" gems=\"0\" camp_name=\"First steps\"/>"
               "</records_list></difficulty_level>"
               "<difficulty_level id=\"Hard\" last_record_num=\"-1\"><records_list>"
               "<record name=\"Dee\" score=\"700\" gems=\"1\" camp_name=\"First steps\"/>"
               "</records_list></difficulty_level></DifficultyLevels></RecordTable></RecordTables></Records>";
    };
    const bool bonusScripts = HasBonusScripts();
    run.Scenario = [&](MainScriptRun& r) {
        ExpectEveryHook(r, bonusScripts);
        r.Frames(2);
        ASSERT_NE(dynamic_cast<kd::CMainMenu*>(r.MainWindow()), nullptr) << "the main menu is the main window";
        // No profile yet: the menu asks for a name first, and takes no clicks
        // meanwhile. The name's field has the focus: what the player types
        // first goes into it, with its spaces and its case.
        ASSERT_EQ(r.TopTable(), "profile_window");
        EXPECT_EQ(DialogFaults(r), "");
        r.Type("Tester Ann");
        EXPECT_EQ(EditText(r), "Tester Ann");
        // The symbols kept out of names are refused; the field takes 16
        // characters and refuses the 17th.
        r.Type("!$%");
        // So are those beyond ASCII. The shipped fonts draw ASCII alone, and
        // a field refuses what its font cannot draw; without its font the
        // field takes any character (a letter such as e-acute shows it), and
        // the dialog's own filter still keeps these symbols out.
        {
            qv::gui::CEditWidget* field = r.Find<qv::gui::CEditWidget>("profile_name_edit");
            ASSERT_NE(field, nullptr);
            const qv::graphics::CFont* font = field->GetFont();
            field->SetFont(nullptr);
            for (const char* symbol : {"\u00a7", "\u00b1", "\u2213", "\u2116"})
            {
                r.Type(symbol);
                EXPECT_EQ(EditText(r), "Tester Ann") << symbol;
            }
            r.Type("\u00e9");
            EXPECT_EQ(EditText(r), "Tester Ann\u00e9");
            field->SetFont(font);
            r.Key(SDLK_BACKSPACE);
            EXPECT_EQ(EditText(r), "Tester Ann");
        }
        r.Type(" Longer");
        EXPECT_EQ(EditText(r), "Tester Ann Longe");
        // At the limit a character typed before the end is refused too: it
        // does not push the last one out.
        r.Key(SDLK_HOME);
        r.Type("X");
        EXPECT_EQ(EditText(r), "Tester Ann Longe");
        r.Key(SDLK_END);
        for (int i = 0; i < 6; ++i)
            r.Key(SDLK_BACKSPACE);
        EXPECT_EQ(EditText(r), "Tester Ann");
        // Return confirms the name while the edit still has the focus.
        ASSERT_NE(r.TopWindow()->GetFocusedWidget(), nullptr);
        r.Key(SDLK_RETURN);
        ASSERT_EQ(r.TopTable(), "main_menu") << "Return confirms the name typed";
        const kd::CProfile* profile = kd::CProfileManager::Instance().GetCurrentProfile();
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->GetName(), L"Tester Ann");
        EXPECT_TRUE(Contains(r.ReadUserFile("saves/saves.xml"), "\"Tester Ann\"")) << r.ReadUserFile("saves/saves.xml");
        EXPECT_TRUE(Contains(r.LabelText("welcome_label"), "Tester Ann")) << r.LabelText("welcome_label");

        // Change player shows the name selected in the focused field: typing replaces it.
        ASSERT_TRUE(r.Click("change_player_button"));
        ASSERT_EQ(r.TopTable(), "profile_window");
        EXPECT_EQ(DialogFaults(r), "");
        r.Type("Bo");
        EXPECT_EQ(EditText(r), "Bo");
        r.Key(SDLK_ESCAPE);
        ASSERT_EQ(r.TopTable(), "main_menu");

        // Return and Escape answer every dialog with ok or cancel, also while
        // an edit has the focus; Escape keeps the name as it was.
        struct KeyAnswer
        {
            const char* button;
            const char* table;
            const char* focus;
            SDL_Keycode key;
        };
        const KeyAnswer answers[] = {
            {"change_player_button", "profile_window", "profile_name_edit", SDLK_ESCAPE},
            {"change_player_button", "profile_window", "profile_name_edit", SDLK_RETURN},
            {"options", "options_window", nullptr, SDLK_ESCAPE},
            {"records", "records_window", nullptr, SDLK_RETURN},
        };
        for (const KeyAnswer& a : answers)
        {
            SCOPED_TRACE(std::string(a.table) + " " + SDL_GetKeyName(a.key));
            ASSERT_TRUE(r.Click(a.button));
            ASSERT_EQ(r.TopTable(), a.table);
            EXPECT_EQ(DialogFaults(r), "");
            if (a.focus)
            {
                // The pointer moved over the menu below: it shows none of
                // its pieces again.
                ASSERT_TRUE(r.Click(a.focus));
                EXPECT_EQ(DialogFaults(r), "");
            }
            r.Key(a.key);
            EXPECT_EQ(r.TopTable(), "main_menu");
            EXPECT_EQ(kd::CProfileManager::Instance().GetCurrentProfile()->GetName(), L"Tester Ann");
        }

        // Keys on the main menu itself, after buttons were clicked, press no
        // button: nothing opens and the game runs on.
        for (SDL_Keycode key : {SDLK_RETURN, SDLK_SPACE, SDLK_ESCAPE, SDLK_KP_ENTER})
        {
            r.Key(key);
            r.Frames(5);
            EXPECT_EQ(r.TopTable(), "main_menu") << SDL_GetKeyName(key);
            EXPECT_LT(kd::CKDApp::GetKDApp()->GetState(), 4) << SDL_GetKeyName(key) << " ended the game";
        }

        // Options: a new volume is heard at once and kept with ok.
        ASSERT_TRUE(r.Click("options"));
        ASSERT_EQ(r.TopTable(), "options_window");
        ASSERT_TRUE(SetSlider(r, "sound_volume_slider", 40, 100));
        EXPECT_EQ(SoundVolume(), 40.0f);
        ASSERT_TRUE(r.Click("ok"));
        EXPECT_EQ(r.TopTable(), "main_menu");
        EXPECT_EQ(SoundVolume(), 40.0f);
        EXPECT_EQ(OptionValue(r.ReadUserFile("saves/options.xml"), "sound_volume"), "40")
            << r.ReadUserFile("saves/options.xml");

        // ... and undone with cancel.
        ASSERT_TRUE(r.Click("options"));
        const kd::CFixedSliderWidget* shown = r.Find<kd::CFixedSliderWidget>("sound_volume_slider");
        if (shown)
        {
            EXPECT_EQ(shown->GetValue() * 100 / std::max(1, shown->GetMaxValue()), 40) << "the window shows the option";
        }
        ASSERT_TRUE(SetSlider(r, "sound_volume_slider", 70, 100));
        EXPECT_EQ(SoundVolume(), 70.0f);
        ASSERT_TRUE(r.Click("cancel"));
        EXPECT_EQ(r.TopTable(), "main_menu");
        EXPECT_EQ(SoundVolume(), 40.0f);
        EXPECT_EQ(OptionValue(r.ReadUserFile("saves/options.xml"), "sound_volume"), "40");

        // A new screen mode waits for a yes: a no, or no answer in time,
        // brings the old one back; the other options are kept either way.
        const bool wasFull = kd::CGameOptions::Instance().GetFullScreenMode();
        const std::string before = wasFull ? "true" : "false", after = wasFull ? "false" : "true";
        for (const char* answer : {"escape", "time-out", "ok"})
        {
            SCOPED_TRACE(answer);
            ASSERT_TRUE(r.Click("options"));
            ASSERT_TRUE(r.Click("full_screen_checkbox"));
            ASSERT_TRUE(r.Click("ok"));
            ASSERT_EQ(r.TopTable(), "message_box") << "the screen mode is to be confirmed";
            EXPECT_NE(dynamic_cast<kd::CResolutionApplyDialog*>(r.TopWindow()), nullptr);
            EXPECT_EQ(DialogFaults(r), "");
            const int first = SecondsIn(r.LabelText("message_label"));
            EXPECT_GE(first, 14) << r.LabelText("message_label");
            EXPECT_LE(first, 15) << r.LabelText("message_label");
            if (std::string(answer) == "escape")
                r.Key(SDLK_ESCAPE);
            else if (std::string(answer) == "ok")
                ASSERT_TRUE(r.Click("ok"));
            else
            {
                // The question counts its seconds down to the time-out. The
                // player presses OK too late: the release comes after the
                // time-out, over the menu, whose button under it (the one
                // to change player) must not take it as a click.
                qv::misc::Vector<int> held;
                ASSERT_TRUE(r.Press("ok", held));
                std::vector<int> shown{first};
                EXPECT_TRUE(r.FramesUntil(
                    [&r, &shown] {
                        if (r.TopTable() == "main_menu")
                            return true;
                        const int seconds = SecondsIn(r.LabelText("message_label"));
                        if (seconds != shown.back())
                            shown.push_back(seconds);
                        return false;
                    },
                    3000));
                EXPECT_GE(shown.size(), 10u) << ::testing::PrintToString(shown);
                EXPECT_TRUE(std::is_sorted(shown.rbegin(), shown.rend())) << ::testing::PrintToString(shown);
                EXPECT_LE(shown.back(), 1) << ::testing::PrintToString(shown);
                r.Release(held);
                r.Frames(5);
            }
            EXPECT_EQ(r.TopTable(), "main_menu");
            const std::string kept = std::string(answer) == "ok" ? after : before;
            EXPECT_EQ(kd::CGameOptions::Instance().GetFullScreenMode() ? "true" : "false", kept);
            EXPECT_EQ(OptionValue(r.ReadUserFile("saves/options.xml"), "full_screen"), kept);
            EXPECT_EQ(OptionValue(r.ReadUserFile("saves/options.xml"), "sound_volume"), "40");
        }

        // Records are kept per difficulty: the dialog opens on the table of
        // the difficulty set, names it, and steps through the others; each
        // shows its rows and the rest empty.
        ASSERT_TRUE(r.Click("records"));
        ASSERT_EQ(r.TopTable(), "records_window");
        EXPECT_EQ(DialogFaults(r), "");
        struct Row
        {
            const char *Name, *Score, *Gems;
        };
        struct Table
        {
            const char* Step; ///< the button that shows the table, "" for the first
            const char* Difficulty;
            std::vector<Row> Rows;
        } tables[] = {
            {"", "Normal", {{"Ann", "900", "12"}, {"Bob", "500", "3"}, {"Cy", "100", "0"}}},
            {"next_difficulty", "Hard", {{"Dee", "700", "1"}}},
            {"next_difficulty", "Expert", {}},
            {"previous_difficulty", "Hard", {{"Dee", "700", "1"}}},
            {"previous_difficulty", "Normal", {{"Ann", "900", "12"}, {"Bob", "500", "3"}, {"Cy", "100", "0"}}},
            {"previous_difficulty", "Easy", {}},
        };
        for (const Table& table : tables)
        {
            SCOPED_TRACE(table.Difficulty);
            if (*table.Step)
            {
                ASSERT_TRUE(r.Click(table.Step));
            }
            EXPECT_EQ(r.LabelText("records_difficulty"), table.Difficulty);
            for (size_t i = 0; i <= table.Rows.size(); ++i)
            {
                const Row row = i < table.Rows.size() ? table.Rows[i] : Row{"", "", ""};
                const std::string n = std::to_string(i + 1);
                EXPECT_EQ(r.LabelText(("record_name_" + n).c_str()), row.Name) << n;
                EXPECT_EQ(r.LabelText(("record_score_" + n).c_str()), row.Score) << n;
                EXPECT_EQ(r.LabelText(("record_gems_" + n).c_str()), row.Gems) << n;
            }
            // There is no difficulty before the first or after the last.
            const qv::gui::CButtonWidget* previous = r.Find<qv::gui::CButtonWidget>("previous_difficulty");
            const qv::gui::CButtonWidget* next = r.Find<qv::gui::CButtonWidget>("next_difficulty");
            ASSERT_TRUE(previous && next);
            EXPECT_EQ(previous->GetButtonState() == qv::gui::CButtonWidget::StateDisabled, std::string(table.Difficulty) == "Easy");
            EXPECT_EQ(next->GetButtonState() == qv::gui::CButtonWidget::StateDisabled, std::string(table.Difficulty) == "Expert");
            EXPECT_EQ(DialogFaults(r), "");
        }
        ASSERT_TRUE(r.Click("back"));
        EXPECT_EQ(r.TopTable(), "main_menu");

        // A dialog that opens between the press on a menu button and its
        // release (here the options, opened by the script) takes the release
        // away from the menu: the button clicks neither then nor at a later
        // release over it whose press was elsewhere.
        qv::misc::Vector<int> held;
        ASSERT_TRUE(r.Press("records", held));
        ASSERT_TRUE(r.Lua("local menu = qv.core.g_Application.GetMainWindow().get()"
                          " main_menu.OnChildAction(menu, 'pressed', menu.GetWidget('options', true).get())"));
        r.Frames(2);
        ASSERT_EQ(r.TopTable(), "options_window");
        r.Release(held);
        EXPECT_EQ(r.TopTable(), "options_window");
        r.Key(SDLK_ESCAPE);
        ASSERT_EQ(r.TopTable(), "main_menu");
        ASSERT_TRUE(r.Press("welcome_label", held));
        ASSERT_TRUE(r.Middle("records", held));
        r.Release(held);
        EXPECT_EQ(r.TopTable(), "main_menu") << "the records opened at a release whose press was beside the button";

        // Exit ends the program.
        r.ExpectQuit();
        ASSERT_TRUE(r.Click("exit"));
    };
    run.Start();
    EXPECT_TRUE(run.QuitByItself()) << "exit stops the game";
    if (!run.Supplied.empty())
        std::printf("window templates from the test fixture: %s\n", ::testing::PrintToString(run.Supplied).c_str());
    ExpectNoScriptErrors(run);
}

TEST(MainScript, PauseMenuResumesAndGoesBackToTheMenu)
{
    MainScriptRun run;
    const bool bonusScripts = HasBonusScripts(); // it reopens the data set: never while the game runs
    run.Scenario = [&](MainScriptRun& r) {
        ASSERT_NO_FATAL_FAILURE(TakeDefaultProfile(r));
        ASSERT_NO_FATAL_FAILURE(StartPlaying(r));
        EXPECT_EQ(r.GameWindow()->GetLevelIndex(), 0);
        EXPECT_TRUE(r.Lua("assert(game.g_Level ~= nil, 'the level is published')"));
        EXPECT_FALSE(GamePaused());

        // The help bubbles shown over play (each bonus's help, the first
        // gem's and the gems-to-life hint) fit their texts too.
        const char* const show =
            "local app = qv.core.g_Application "
            "local function bubble(id) "
            "  local element = app.GetSettings().GetChild('GUI', false).GetChildByAttributeRef('window', 'id', id, true) "
            "  local w = qv.gui.CWindow() "
            "  w.Load(element, app.GetSettings().GetChild('GUITemplates', false)) "
            "  return w "
            "end "
            "local w = HELP "
            "w.SetOffset(math.floor((1024 - w.GetSize().X) / 2), math.floor((768 - w.GetSize().Y) / 2)) "
            "app.GetMainWindow().get().AddChildWindow(w)";
        std::vector<std::string> helps = {"bubble('kd_gem_info_window')", "bubble('kd_gem_to_live_info_window')"};
        if (bonusScripts)
        {
            ASSERT_TRUE(r.Lua("help_ids = {} for id in pairs(bonus.kinds) do help_ids[#help_ids + 1] = id end"
                              " table.sort(help_ids)"));
            for (int i = 1; r.Lua("assert(help_ids[" + std::to_string(i) + "])"); ++i)
                helps.push_back("(function() local w = qv.gui.CWindow() help_window.fill_bonus_info_window(w, help_ids[" +
                                std::to_string(i) + "]) return w end)()");
            EXPECT_GT(helps.size(), 10u);
        }
        for (const std::string& help : helps)
        {
            std::string chunk = show;
            chunk.replace(chunk.find("HELP"), 4, help);
            ASSERT_TRUE(r.Lua(chunk)) << help;
            r.Frames(1);
            EXPECT_EQ(DialogFaults(r), "") << help;
            ASSERT_TRUE(r.Lua("qv.core.g_Application.GetMainWindow().get().RemoveChildWindow()"));
            r.Frames(1);
        }

        // Several effects start while play stands still under the pause
        // menu, each with its icon in the column at the bottom left of the
        // playfield. Every icon shows whole in its place, with its frame and
        // picture, from the first frame it is in: the column looks the same
        // once its own clock has moved on, and nothing of it lies left of
        // the playfield (the grab starts at the playfield's left edge).
        if (bonusScripts)
        {
            r.Key(SDLK_ESCAPE);
            ASSERT_EQ(r.TopTable(), "pause_menu");
            for (const char* id : {"barrier", "balloons", "mine", "aim_ball", "slow_ball", "cannon"})
                ASSERT_TRUE(r.Lua(std::string("bonus.apply_bonus_effect('") + id + "')")) << id;
            kd::CLevel& level = r.GameWindow()->GetLevel();
            ASSERT_EQ(level.GetRect().X, 0.0f);
            kd::CBonusIconPanel& panel = level.GetBonusIconPanel();
            EXPECT_GE(panel.GetIcons().size(), 3u);
            for (const kd::IconObjectPtr& icon : panel.GetIcons())
                EXPECT_TRUE(icon->GetBackImage().GetTexture() && icon->GetBonusImage().GetTexture())
                    << "an icon \"" << qv::misc::ConvertWideToUtf8(icon->GetValueText()) << "\" without its pictures";
            const int top = 300, width = 160, height = 468;
            const std::vector<uint32_t> first = r.FrameWithPixels(0, top, width, height);
            panel.GetTimer()->SetTime(panel.GetTimer()->GetTime() + 2000.0f);
            const std::vector<uint32_t> later = r.FrameWithPixels(0, top, width, height);
            EXPECT_EQ(qvtest::CountDifferentPixels(first, later, 0), 0);
            r.Key(SDLK_ESCAPE);
            EXPECT_FALSE(GamePaused());
        }

        // Escape pauses and opens the menu; continue (or Escape again) resumes.
        for (const bool byKey : {false, true})
        {
            r.Key(SDLK_ESCAPE);
            ASSERT_EQ(r.TopTable(), "pause_menu");
            EXPECT_EQ(DialogFaults(r), "");
            EXPECT_TRUE(GamePaused());
            if (byKey)
                r.Key(SDLK_ESCAPE);
            else
                ASSERT_TRUE(r.Click("continue"));
            EXPECT_EQ(r.TopWindow(), r.MainWindow()) << "the pause menu is closed";
            EXPECT_FALSE(GamePaused()) << (byKey ? "Escape" : "continue");
        }
        // The difficulty dialog sets the difficulty and lets play go on.
        ASSERT_TRUE(r.Lua("local w = kd.ConvertToGameWindow(qv.core.g_Application.GetMainWindow().get())"
                          " w.PauseGame(true) game_window.start_dificulty_menu_script(w)"));
        r.Frames(2);
        ASSERT_EQ(r.TopTable(), "difficulty_window");
        EXPECT_EQ(DialogFaults(r), "");
        ASSERT_TRUE(r.Click("hard"));
        EXPECT_EQ(kd::CDifficulty::Instance().GetDifficultyLevel(), kd::CDifficulty::DifficultyHard);
        EXPECT_EQ(r.TopWindow(), r.MainWindow());
        EXPECT_FALSE(GamePaused());
        // Escape (or cancel) there keeps the difficulty played.
        ASSERT_TRUE(r.Lua("local w = kd.ConvertToGameWindow(qv.core.g_Application.GetMainWindow().get())"
                          " w.PauseGame(true) game_window.start_dificulty_menu_script(w)"));
        r.Frames(2);
        ASSERT_EQ(r.TopTable(), "difficulty_window");
        r.Key(SDLK_ESCAPE);
        EXPECT_EQ(kd::CDifficulty::Instance().GetDifficultyLevel(), kd::CDifficulty::DifficultyHard);
        EXPECT_EQ(r.TopWindow(), r.MainWindow());
        EXPECT_FALSE(GamePaused());

        // A lost focus asks for the menu too; it opens once.
        r.GameWindow()->ShowOptionsOnNextUpdate();
        r.Frames(2);
        r.GameWindow()->ShowOptionsOnNextUpdate();
        r.Frames(2);
        ASSERT_EQ(r.TopTable(), "pause_menu");
        EXPECT_EQ(r.TopWindow()->GetParentWindow(), r.MainWindow());

        ASSERT_TRUE(r.Click("to_menu"));
        r.Frames(2);
        EXPECT_NE(dynamic_cast<kd::CMainMenu*>(r.MainWindow()), nullptr);
        EXPECT_EQ(r.TopTable(), "main_menu");
        EXPECT_TRUE(r.Lua("assert(game.g_Level == nil, 'the game window is gone')"));
        EXPECT_FALSE(GamePaused()) << "the game's clock is left running for the next game";
    };
    run.Start();
    ExpectNoScriptErrors(run);
}

/// Full screen chosen in the options and the question whether to keep it
/// left unanswered until it times out, on a clock moved by hand half a
/// second a frame: the old mode comes back and the menu is on top again.
void LetTheScreenModeQuestionTimeOut(MainScriptRun& r)
{
    const bool wasFull = kd::CGameOptions::Instance().GetFullScreenMode();
    ASSERT_TRUE(r.Click("options"));
    ASSERT_TRUE(r.Click("full_screen_checkbox"));
    ASSERT_TRUE(r.Click("ok"));
    ASSERT_EQ(r.TopTable(), "message_box");
    ASSERT_NE(dynamic_cast<kd::CResolutionApplyDialog*>(r.TopWindow()), nullptr);
    EXPECT_TRUE(Contains(r.LabelText("message_label"), "Keep this screen mode?")) << r.LabelText("message_label");
    double now = qvtest::SteadyMs();
    qvtest::CScopedClock clock([&now] { return now; });
    EXPECT_TRUE(r.FramesUntil(
        [&] {
            now += 500.0;
            return r.TopTable() == "main_menu";
        },
        100))
        << r.TopTable() << ": " << r.LabelText("message_label");
    EXPECT_EQ(kd::CGameOptions::Instance().GetFullScreenMode(), wasFull) << "the old mode comes back";
}

TEST(MainScript, LostAndWonGamesEndWithAMessageAndTheMenu)
{
    MainScriptRun run;
    run.Scenario = [&](MainScriptRun& r) {
        ASSERT_NO_FATAL_FAILURE(TakeDefaultProfile(r));
        // The screen-mode question that timed out before leaves every later
        // message box its own text.
        ASSERT_NO_FATAL_FAILURE(LetTheScreenModeQuestionTimeOut(r));
        struct Case
        {
            const char* Name;
            const char* Title;
            int Gems;
            const char* Message;
        } cases[] = {{"lost", "Game over", 0, "No lives left. Better luck next time!"},
                     {"won", "Congratulations!", 5, "Player finished the campaign with 1234 points and 5 gems."},
                     {"won", "Congratulations!", 1, "Player finished the campaign with 1234 points and 1 gem."}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.Name);
            ASSERT_NO_FATAL_FAILURE(StartPlaying(r));
            kd::CGameWindow* window = r.GameWindow();
            if (std::string(c.Name) == "lost")
                ASSERT_TRUE(r.Lua("game.g_Level.GetPlayer().SetLives(-1)"));
            else
            {
                // The campaign's last level, then done.
                const std::string guid = window->GetCampaignGUID();
                kd::le::CCampaign* campaign = kd::le::CCampaigns::Instance().GetCampaignByGUID(guid);
                ASSERT_NE(campaign, nullptr);
                window->InitGame(guid, static_cast<int>(campaign->EnumLevels()) - 1, 1234, c.Gems, 2);
                r.Frames(2);
                ASSERT_TRUE(r.Lua("game.g_Level.SetComplete()"));
            }
            ASSERT_TRUE(r.FramesUntil([&r] { return r.TopTable() == "message_box"; }, 600)) << r.TopTable();
            EXPECT_EQ(r.LabelText("title_label"), c.Title);
            EXPECT_EQ(r.LabelText("message_label"), c.Message);
            EXPECT_EQ(DialogFaults(r), "");
            ASSERT_TRUE(r.Click("ok"));
            r.Frames(2);
            EXPECT_NE(dynamic_cast<kd::CMainMenu*>(r.MainWindow()), nullptr);
            EXPECT_EQ(r.TopTable(), "main_menu");
        }
        // The won game's score is in the records.
        ASSERT_TRUE(r.Click("records"));
        ASSERT_EQ(r.TopTable(), "records_window");
        EXPECT_EQ(r.LabelText("record_name_1"), "Player");
        EXPECT_EQ(r.LabelText("record_score_1"), "1234");
    };
    run.Start();
    ExpectNoScriptErrors(run);
}

/// The particles of the HUD's life burst alive now: its flash under the
/// lives counter and its sparks over it (-1 when the window lacks either).
int LifeBurstParticles(const kd::CGameWindow& window)
{
    int alive = 0;
    for (const char* id : {"add_live_effect_pre_draw", "add_live_effect_post_draw"})
    {
        const auto* widget = dynamic_cast<const kd::CParticleWidget*>(window.GetWidget(qv::StringA88(id), false).get());
        if (!widget)
            return -1;
        alive += widget->GetLifeParticlesCount();
    }
    return alive;
}

// A bonus caught in play, in the game the main script started: it falls onto
// the paddle and the shipped bonus script gives what it gives. An extra life
// is counted once, shown on the lives counter and bursts there, as a life
// bought with gems does; a lost life takes one and plays no burst. The catch
// still scores.
TEST(MainScript, ACaughtExtraLifeIsCountedOnceAndBurstsAtTheLives)
{
    MainScriptRun run;
    run.Scenario = [&](MainScriptRun& r) {
        ASSERT_NO_FATAL_FAILURE(TakeDefaultProfile(r));
        ASSERT_NO_FATAL_FAILURE(StartPlaying(r));
        kd::CGameWindow* window = r.GameWindow();
        kd::CLevel& level = window->GetLevel();
        kd::CPlayer& player = window->GetPlayer();
        // Frames of 16 ms on a clock of the test's own.
        double now = qvtest::SteadyMs();
        qvtest::CScopedClock clock([&now] { return now; });
        auto framesUntil = [&](const std::function<bool()>& done, int limit) {
            return r.FramesUntil(
                [&] {
                    now += 16.0;
                    return done();
                },
                limit);
        };
        ASSERT_TRUE(framesUntil(
            [&] {
                const kd::CStartLevelBoardEffect* start = gametest::StartEffect(level);
                return start && start->GetState() == 1 && level.GetCurrentStage() == kd::LevelStageGameplay;
            },
            60 * 30))
            << "the opening ends with the ball on the paddle";
        ASSERT_EQ(LifeBurstParticles(*window), 0) << "the HUD has the life burst, at rest";

        const struct
        {
            const char* Id;
            int Lives;
            bool Burst;
        } cases[] = {{"life_loss", -1, false}, {"extra_life", 1, true}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.Id);
            const int lives = player.GetLives();
            const int score = player.GetScore();
            kd::CBoard* board = level.GetBoard();
            const qv::misc::Vector<float> above(board->GetPosition().X + 20.0f, board->GetPosition().Y - 80.0f);
            boost::intrusive_ptr<kd::CBonus> bonus(new kd::CBonus(c.Id, above, 150.0f, false));
            level.AddBonus(bonus);
            ASSERT_TRUE(framesUntil([&] { return bonus->IsDead(); }, 120)) << "the bonus falls";
            ASSERT_GT(player.GetScore(), score) << "the paddle caught the bonus";
            framesUntil([] { return false; }, 3);
            EXPECT_EQ(player.GetLives(), lives + c.Lives);
            EXPECT_EQ(r.LabelText("lives_value"), "x " + std::to_string(lives + c.Lives));
            if (c.Burst)
                EXPECT_GT(LifeBurstParticles(*window), 0) << "the life burst plays at the lives counter";
            else
                EXPECT_EQ(LifeBurstParticles(*window), 0) << "a lost life plays no burst";
            // Nothing counts it again later.
            framesUntil([] { return false; }, 60);
            EXPECT_EQ(player.GetLives(), lives + c.Lives);
        }
    };
    run.Start();
    ExpectNoScriptErrors(run);
}

/// The texture the image widget of that id in the top window shows.
const qv::graphics::CTexture* ShownTexture(const MainScriptRun& run, const char* id)
{
    const qv::gui::CImageWidget* image = run.Find<qv::gui::CImageWidget>(id);
    return image ? image->GetImage().GetTexture() : nullptr;
}

bool Shown(const MainScriptRun& run, const char* id)
{
    const qv::gui::CWidget* widget = run.Find(id);
    return widget && !(widget->GetFlags() & qv::gui::CBaseWidget::FlagHidden);
}

/// How many of the problems logged contain `part`.
size_t Logged(const MainScriptRun& run, const std::string& part)
{
    return static_cast<size_t>(std::count_if(run.Problems.begin(), run.Problems.end(),
                                             [&](const std::string& line) { return Contains(line, part); }));
}

TEST(MainScript, PlayOffersTheStockAndThePlayersOwnCampaignsWithThumbnailsThenTheDifficulty)
{
    MainScriptRun run;
    std::string folder;
    run.Prepare = [&](const std::string& user) {
        folder = user + "/properties/campaigns";
        std::filesystem::create_directories(folder);
        // Not a campaign at all, and a copy of the stock campaign (its GUID
        // is listed already): both are left out, and the menu goes on.
        std::ofstream(folder + "/broken.tpk", std::ios::binary) << "these bytes are no campaign";
        std::filesystem::copy_file(std::string(qvtest::BinaryDir()) + "/bin/data/" +
                                       kd::le::CCampaigns::StockFolder + "/000001.tpk",
                                   folder + "/copy.tpk");
    };
    const gametest::UserCampaignFile own;
    gametest::UserCampaignFile more[2];
    more[0].Id = "More bricks";
    more[0].Guid = "0c6f3a9e-1d2b-4e7f-a8c5-6b4d2e9f1a30";
    more[1].Id = "Last bricks";
    more[1].Guid = "7a2e9d4c-5b1f-4c83-9e6a-3f8b0d2c7e15";
    run.Scenario = [&](MainScriptRun& r) {
        ASSERT_NO_FATAL_FAILURE(TakeDefaultProfile(r));
        // The player's file appears while the game runs: the next Play lists it.
        ASSERT_TRUE(own.Write(folder + "/my_bricks.tpk"));

        ASSERT_TRUE(r.Click("play"));
        ASSERT_EQ(r.TopTable(), "campaign_window");
        EXPECT_EQ(Logged(r, folder + "/broken.tpk is not listed"), 1u) << ::testing::PrintToString(r.Problems);
        EXPECT_EQ(Logged(r, folder + "/copy.tpk is not listed: it has the GUID of the campaign \"First steps\""), 1u)
            << ::testing::PrintToString(r.Problems);
        ASSERT_EQ(kd::le::CCampaigns::Instance().EnumCampaigns(), 2u);

        // The stock campaign, then the player's, each with its first level's thumbnail.
        EXPECT_EQ(r.LabelText("campaign_name_1"), "First steps");
        EXPECT_EQ(r.LabelText("campaign_levels_1"), "7 levels");
        EXPECT_EQ(r.LabelText("campaign_kind_1"), "Stock campaign");
        kd::le::CLevelEntry* stockFirst = kd::le::CCampaigns::Instance().GetCampaign(0)->GetLevel(0);
        ASSERT_NE(stockFirst, nullptr);
        EXPECT_TRUE(stockFirst->IsOwnThumbnail()) << "the stock levels carry thumbnails";
        const qv::graphics::CTexture* stockShown = ShownTexture(r, "campaign_thumbnail_1");
        ASSERT_NE(stockShown, nullptr);
        EXPECT_NE(stockShown->GetSurface(), nullptr);
        EXPECT_EQ(stockShown->GetSurface(), stockFirst->GetThumbnailTexture().GetSurface());

        EXPECT_EQ(r.LabelText("campaign_name_2"), own.Id);
        EXPECT_EQ(r.LabelText("campaign_levels_2"), "1 level");
        EXPECT_EQ(r.LabelText("campaign_kind_2"), "Your campaign");
        const qv::graphics::CTexture* ownShown = ShownTexture(r, "campaign_thumbnail_2");
        ASSERT_TRUE(ownShown && ownShown->GetSurface() && ownShown->GetSurface()->GetPixels());
        const qv::graphics::CSurface& picture = *ownShown->GetSurface();
        const uint32_t middle = picture.GetPixels()[picture.GetWidth() * (picture.GetHeight() / 2) +
                                                    picture.GetWidth() / 2];
        EXPECT_GT((middle >> 16) & 0xFF, 200u) << std::hex << middle << ": the red capture of the player's level";
        EXPECT_LT(middle & 0xFF, 60u) << std::hex << middle;

        EXPECT_TRUE(Shown(r, "campaign_card_1") && Shown(r, "campaign_card_2"));
        EXPECT_FALSE(Shown(r, "campaign_card_3")) << "two campaigns, two cards";
        EXPECT_FALSE(Shown(r, "next_page") || Shown(r, "previous_page")) << "one page";

        // Cancel goes back to the menu. Two more files: the next Play lists
        // them after the others, three cards a page, and does not log the
        // refused files again.
        ASSERT_TRUE(r.Click("cancel"));
        EXPECT_EQ(r.TopTable(), "main_menu");
        EXPECT_EQ(r.GameWindow(), nullptr);
        ASSERT_TRUE(more[0].Write(folder + "/more_a.tpk") && more[1].Write(folder + "/more_b.tpk"));
        ASSERT_TRUE(r.Click("play"));
        ASSERT_EQ(r.TopTable(), "campaign_window");
        EXPECT_EQ(kd::le::CCampaigns::Instance().EnumCampaigns(), 4u);
        EXPECT_EQ(Logged(r, "broken.tpk is not listed"), 1u);
        EXPECT_EQ(r.LabelText("campaign_name_2"), own.Id);
        EXPECT_EQ(r.LabelText("campaign_name_3"), more[0].Id);
        EXPECT_TRUE(Shown(r, "campaign_card_3") && Shown(r, "next_page") && Shown(r, "previous_page"));
        EXPECT_EQ(r.LabelText("page_label"), "1 / 2");
        EXPECT_EQ(DialogFaults(r), "");
        ASSERT_TRUE(r.Click("next_page"));
        EXPECT_EQ(r.LabelText("page_label"), "2 / 2");
        EXPECT_EQ(r.LabelText("campaign_name_1"), more[1].Id);
        EXPECT_FALSE(Shown(r, "campaign_card_2") || Shown(r, "campaign_card_3"));
        ASSERT_TRUE(r.Click("previous_page"));
        EXPECT_EQ(r.LabelText("campaign_name_1"), "First steps");

        // The player's campaign: the difficulty comes next (Escape goes back
        // to the campaigns), and the game starts on the difficulty chosen.
        ASSERT_TRUE(r.Click("campaign_play_2"));
        ASSERT_EQ(r.TopTable(), "difficulty_window");
        r.Key(SDLK_ESCAPE);
        ASSERT_EQ(r.TopTable(), "campaign_window");
        ASSERT_TRUE(r.Click("campaign_play_2"));
        ASSERT_EQ(r.TopTable(), "difficulty_window");
        ASSERT_TRUE(r.Click("expert"));
        r.Frames(5);
        ASSERT_NE(r.GameWindow(), nullptr);
        EXPECT_EQ(r.GameWindow()->GetCampaignId(), own.Id);
        EXPECT_EQ(r.GameWindow()->GetCampaignGUID(), own.Guid);
        EXPECT_EQ(r.GameWindow()->GetLevelIndex(), 0);
        EXPECT_EQ(r.GameWindow()->GetLevel().GetBricks().size(), static_cast<size_t>(own.Bricks));
        EXPECT_EQ(kd::CDifficulty::Instance().GetDifficultyLevel(), kd::CDifficulty::DifficultyExpert);
        EXPECT_TRUE(r.FramesUntil([&r] { return r.LabelText("difficulty_value") == "Expert"; }, 120))
            << r.LabelText("difficulty_value");
    };
    run.Start();
    // The campaign list lives as long as the process: the next game started
    // in it finds the stock campaign alone again.
    for (const std::string& guid : {own.Guid, more[0].Guid, more[1].Guid})
        kd::le::CCampaigns::Instance().RemoveCampaign(guid);
    ExpectNoScriptErrors(run, {"broken.tpk is not listed", "copy.tpk is not listed"});
}

} // namespace
