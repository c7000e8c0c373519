#pragma once
// The title-screen window. Its script handles most buttons through
// OnChildAction; the class adds what the script does not do: two promotion
// buttons whose captions show only under the pointer and whose pictures
// replace the greeting while hovered, links opened in the desktop's browser,
// the rate-the-game button, a lock that makes the menu deaf while a leaderboard
// view is open, and a typed code word that toggles the cheat mode.
//
// Template widgets used: "adv1_button", "adv2_button", "rate_button",
// "more_games_button" (anywhere in the tree), "adv1_image", "adv2_image",
// "change_player_button", "welcome_label" (direct children). Any of them may
// be missing; the menu then leaves out what needs it (logged once at Load).
#include <cstdint>
#include <functional>
#include <string>

#include "qv/gui/Window.h"

namespace kd {

/// The debug switch of the game window's key handlers: clear at start, never
/// saved, toggled by typing the main menu's code word.
extern bool g_CheatMode;

class CMainMenu : public qv::gui::CWindow
{
public:
    /// The code word, lower case.
    static const wchar_t* const CodeWord;

    CMainMenu();
    ~CMainMenu() override;

    /// Promotion, rate and more-games buttons, then the window's handling (the
    /// script sees every action). Nothing at all while the application is locked.
    void OnChildAction(const char* action, qv::gui::CWidget* sender) override;
    /// The window's handling first; when nothing took the character it is
    /// matched against the code word (upper case counts as lower case).
    bool OnChar(int character, int keyboardState, int extra, bool broadcast) override;
    /// Promotion hover pictures, then the window's handling. Handled and
    /// nothing else while the application is locked.
    bool OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast) override;
    /// The window's handling unless the application is locked (then handled).
    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                     bool broadcast) override;
    /// The window's Load, then finds the template widgets, hides the promotion
    /// pictures, keeps and clears the promotion captions, and hides the rate
    /// button when the current profile was already sent to rate the game.
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;

    /// How many letters of the code word were typed in a row.
    uint32_t GetCodeMatchPosition() const { return m_CodeMatch; }

    /// Opens `url` in place of the desktop's handler (tests). Only addresses
    /// IsOpenableUrl accepts ever reach it. Empty restores the desktop's handler.
    typedef std::function<bool(const std::string& url)> UrlOpener;
    static void SetUrlOpener(UrlOpener opener);
    /// Opens the link text through the opener: http and https only; an empty
    /// text does nothing, any other address is refused and logged. True when opened.
    static bool OpenLink(const std::string& url);

private:
    /// True while a leaderboard view holds the application.
    bool IsLocked() const;
    /// The promotion picture of one button shown in place of the greeting.
    void ShowPromotion(const qv::gui::WidgetPtr& image);
    /// Both pictures hidden, the greeting back.
    void HidePromotions();
    /// Caption of a promotion button: the kept one, or empty.
    static void SetCaption(qv::gui::CWidget* button, const std::wstring& caption);
    /// Opens the URL of the group "settings" key.
    static void OpenSettingsLink(const char* key);

    uint32_t m_CodeMatch = 0;
    qv::gui::WidgetPtr m_Adv1Button;
    qv::gui::WidgetPtr m_Adv2Button;
    qv::gui::WidgetPtr m_RateButton;
    qv::gui::WidgetPtr m_MoreGamesButton;
    std::wstring m_Adv1Caption;
    std::wstring m_Adv2Caption;
    qv::gui::WidgetPtr m_Adv1Image;
    qv::gui::WidgetPtr m_Adv2Image;
    qv::gui::WidgetPtr m_ChangePlayerButton;
    qv::gui::WidgetPtr m_WelcomeLabel;
};

} // namespace kd
