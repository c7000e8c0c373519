/*
 * Runs the main menu: link buttons, two promotion pictures shown while the pointer is over their
 * buttons, the rate button and a typed code word that flips g_CheatMode. Load must come first, as
 * it looks up the widgets by id and keeps the promotion captions that the other handlers use. A
 * widget that was not found stays null, and the helpers accept that, so the rest of the menu keeps
 * working. While the application is locked, child actions, mouse moves and mouse presses stop here
 * and do not reach the base window.
 */
#include "game/screens/MainMenu.h"

#include <cwchar>

#include "game/services/GameHelpers.h"
#include "game/screens/GameApplication.h"
#include "game/services/PlatformHelpers.h"
#include "game/services/Profiles.h"
#include "game/services/RatePrompt.h"
#include "qv/diag/Log.h"
#include "qv/gui/ButtonWidget.h"

namespace kd {

bool g_CheatMode = false;

const wchar_t* const CMainMenu::CodeWord = L"mivok";

namespace {

// The opener is a function-local static, so it is built on first use and shared by all menus.
CMainMenu::UrlOpener& Opener()
{
    static CMainMenu::UrlOpener opener;
    return opener;
}

// Compares ids, not pointers, so a different widget with the same id also matches; a null on
// either side gives false.
bool IsId(const qv::gui::CWidget* sender, const qv::gui::WidgetPtr& widget)
{
    return sender && widget && sender->GetId() == widget->GetId();
}

void SetHidden(const qv::gui::WidgetPtr& widget, bool hidden)
{
    if (!widget)
        return;
    if (hidden)
        widget->AddFlags(qv::gui::CBaseWidget::FlagHidden);
    else
        widget->RemFlags(qv::gui::CBaseWidget::FlagHidden);
}

} // namespace

CMainMenu::CMainMenu() {}

CMainMenu::~CMainMenu() {}

void CMainMenu::SetUrlOpener(UrlOpener opener) { Opener() = std::move(opener); }

bool CMainMenu::OpenLink(const std::string& url)
{
    if (url.empty())
        return false;
    // The check comes before the choice of opener, so an installed opener too is handed only links
    // that passed it.
    if (!IsOpenableUrl(url))
    {
        qv::diag::CLog::Instance().Write("game", qv::diag::LogWarning,
                                         "main menu: refused to open \"%s\" (only http and https links open)",
                                         url.c_str());
        return false;
    }
    if (Opener())
        return Opener()(url);
    return OpenUrlFromUtf8Text(url.c_str());
}

void CMainMenu::OpenSettingsLink(const char* key)
{
    const qv::core::CSettingsGroup& settings = GetGameXmlSettings();
    const qv::StringA88 name(key);
    // A missing key does nothing; a key with an empty value is stopped in OpenLink.
    if (settings.IsValue(name))
        OpenLink(settings.GetValue(name));
}

bool CMainMenu::IsLocked() const
{
    const CGameApplication* app = CGameApplication::GetGameApplication();
    // Without a game application the menu counts as unlocked.
    return app && app->IsAppLocked();
}

void CMainMenu::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    qv::gui::CWindow::Load(element, templates);

    m_Adv1Button = GetWidget(qv::StringA88("adv1_button"), true);
    m_Adv2Button = GetWidget(qv::StringA88("adv2_button"), true);
    m_RateButton = GetWidget(qv::StringA88("rate_button"), true);
    m_MoreGamesButton = GetWidget(qv::StringA88("more_games_button"), true);
    m_Adv1Image = GetWidget(qv::StringA88("adv1_image"));
    m_Adv2Image = GetWidget(qv::StringA88("adv2_image"));
    m_ChangePlayerButton = GetWidget(qv::StringA88("change_player_button"));
    m_WelcomeLabel = GetWidget(qv::StringA88("welcome_label"));

    const std::pair<const char*, const qv::gui::WidgetPtr*> expected[] = {
        {"adv1_button", &m_Adv1Button},   {"adv2_button", &m_Adv2Button},
        {"rate_button", &m_RateButton},   {"more_games_button", &m_MoreGamesButton},
        {"adv1_image", &m_Adv1Image},     {"adv2_image", &m_Adv2Image},
        {"change_player_button", &m_ChangePlayerButton}, {"welcome_label", &m_WelcomeLabel}};
    // A missing widget is logged and does not end the loading.
    for (const auto& entry : expected)
        if (!*entry.second)
            qv::diag::CLog::Instance().Write("game", qv::diag::LogWarning,
                                             "main menu \"%s\": no widget \"%s\", its part of the menu is left out",
                                             GetId().c_str(), entry.first);

    SetHidden(m_Adv1Image, true);
    SetHidden(m_Adv2Image, true);

    // The captions must be read before the buttons are blanked below, since OnChildAction puts
    // these copies back when the pointer enters. A widget that is not a button leaves its caption
    // empty.
    if (auto* button = dynamic_cast<qv::gui::CButtonWidget*>(m_Adv1Button.get()))
        m_Adv1Caption = button->GetText();
    if (auto* button = dynamic_cast<qv::gui::CButtonWidget*>(m_Adv2Button.get()))
        m_Adv2Caption = button->GetText();
    SetCaption(m_Adv1Button.get(), std::wstring());
    SetCaption(m_Adv2Button.get(), std::wstring());

    const CProfile* profile = CProfileManager::Instance().GetCurrentProfile();
    // A profile already marked as rated starts with the rate button both disabled and hidden, the
    // same state a press on it leads to.
    if (profile && m_RateButton && profile->GetVariableValue(AppRateStateParameter) == RateStateRated)
    {
        m_RateButton->AddFlags(FlagDisabled);
        m_RateButton->AddFlags(FlagHidden);
    }
}

void CMainMenu::SetCaption(qv::gui::CWidget* button, const std::wstring& caption)
{
    if (auto* b = dynamic_cast<qv::gui::CButtonWidget*>(button))
        b->SetText(caption);
}

void CMainMenu::OnChildAction(const char* action, qv::gui::CWidget* sender)
{
    if (IsLocked())
        return;
    // A null action becomes an empty name, which matches no branch and still reaches the base
    // window.
    const std::string name = action ? action : "";
    if (name == "pressed")
    {
        if (IsId(sender, m_Adv1Button))
            OpenSettingsLink("adv1_link");
        else if (IsId(sender, m_Adv2Button))
            OpenSettingsLink("adv2_link");
        else if (IsId(sender, m_MoreGamesButton))
            OpenSettingsLink("more_link");
        else if (IsId(sender, m_RateButton))
        {
            OpenRateAppUrl();
            // IsId returned true, so m_RateButton is not null here.
            m_RateButton->AddFlags(FlagDisabled);
            m_RateButton->AddFlags(FlagHidden);
        }
    }
    else if (name == "overed")
    {
        if (IsId(sender, m_Adv1Button))
            SetCaption(m_Adv1Button.get(), m_Adv1Caption);
        else if (IsId(sender, m_Adv2Button))
            SetCaption(m_Adv2Button.get(), m_Adv2Caption);
    }
    else if (name == "lost_over")
    {
        if (IsId(sender, m_Adv1Button))
            SetCaption(m_Adv1Button.get(), std::wstring());
        else if (IsId(sender, m_Adv2Button))
            SetCaption(m_Adv2Button.get(), std::wstring());
    }
    qv::gui::CWindow::OnChildAction(action, sender);
}

bool CMainMenu::OnChar(int character, int keyboardState, int extra, bool broadcast)
{
    // The base window is asked first: a character it consumes, as a text field might, does not
    // count towards the code word and breaks a partly typed one.
    if (qv::gui::CWindow::OnChar(character, keyboardState, extra, broadcast))
    {
        m_CodeMatch = 0;
        return true;
    }
    // Only the low 8 bits are compared, and capitals are folded to small letters: 'M' is 77, and
    // adding 32 gives 109, 'm'.
    int letter = character & 0xFF;
    if (letter >= 'A' && letter <= 'Z')
        letter += 'a' - 'A';
    const size_t length = std::wcslen(CodeWord);
    // m_CodeMatch is the number of letters matched so far and the index of the next one expected.
    // A wrong letter sets it back to 0 and is reported as not handled.
    if (m_CodeMatch >= length || static_cast<wchar_t>(letter) != CodeWord[m_CodeMatch])
    {
        m_CodeMatch = 0;
        return false;
    }
    // The fifth letter completes the word and flips the mode, so typing the word again turns it
    // off. The count returns to 0 to keep the index inside the word.
    if (++m_CodeMatch == length)
    {
        m_CodeMatch = 0;
        g_CheatMode = !g_CheatMode;
    }
    return true;
}

namespace {

/// Whether `point` (window coordinates) lies on `button`, which may sit
/// anywhere in the window's tree.
bool IsOver(const qv::gui::WidgetPtr& button, const qv::misc::Vector<int>& point)
{
    if (!button)
        return false;
    // The button's polygon is relative to its parent, while the point is in window coordinates, so
    // each corner is moved by the parent's position: a corner at (20, 30) in a parent at (100,
    // 200) becomes (120, 230). A button without a parent is tested as it stands.
    qv::misc::Poly<4> poly = button->GetPoly();
    if (const qv::gui::CBaseWidget* parent = button->GetParentWidget())
    {
        const qv::misc::Vector<float> origin = parent->GetAbsPos(false);
        for (int i = 0; i < 4; ++i)
            poly[i] = poly[i] + origin;
    }
    return poly.IsContains(static_cast<float>(point.X), static_cast<float>(point.Y));
}

} // namespace

// The change-player button and the welcome label are hidden while a promotion shows;
// HidePromotions brings them back.
void CMainMenu::ShowPromotion(const qv::gui::WidgetPtr& image)
{
    SetHidden(image, false);
    SetHidden(m_ChangePlayerButton, true);
    SetHidden(m_WelcomeLabel, true);
}

void CMainMenu::HidePromotions()
{
    SetHidden(m_Adv1Image, true);
    SetHidden(m_Adv2Image, true);
    SetHidden(m_ChangePlayerButton, false);
    SetHidden(m_WelcomeLabel, false);
}

bool CMainMenu::OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast)
{
    // Returning true marks the move as handled, and the promotions stay as they were when the lock
    // began.
    if (IsLocked())
        return true;
    // The first button wins if the two overlap. A move over neither runs HidePromotions again,
    // which is harmless as it only sets and clears flags.
    if (IsOver(m_Adv1Button, point))
        ShowPromotion(m_Adv1Image);
    else if (IsOver(m_Adv2Button, point))
        ShowPromotion(m_Adv2Image);
    else
        HidePromotions();
    return qv::gui::CWindow::OnMouseMove(point, keyboardState, broadcast);
}

bool CMainMenu::OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                            bool broadcast)
{
    if (IsLocked())
        return true;
    return qv::gui::CWindow::OnMouseDown(point, button, keyboardState, broadcast);
}

} // namespace kd
