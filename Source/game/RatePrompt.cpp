/*
 * Asks the player to rate the game and keeps the outcome in the current profile. RunRatePrompt
 * picks a waiting time by the stored state, ShowRateAlert turns the pressed button into an answer,
 * and that answer sets the next state and may open the store page. An installed hook or opener
 * takes the place of the SDL message box or the platform's link call. Without a current profile
 * RunRatePrompt asks nothing.
 */
#include "game/RatePrompt.h"

#include "game/PlatformHelpers.h"
#include "game/Profiles.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/misc/StringTable.h"
#include "qv/misc/StringUtils.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace kd {

const char* const AppRateStateParameter = "app_rate_state";

namespace {

RateAlertHook& AlertHook()
{
    static RateAlertHook hook;
    return hook;
}

RateUrlOpener& UrlOpener()
{
    static RateUrlOpener opener;
    return opener;
}

void Log(int level, const char* format, const char* text)
{
    qv::diag::CLog::Instance().Write("game", level, format, text);
}

std::string Text(int id)
{
    return qv::misc::ConvertWideToUtf8(qv::misc::CStringTable::Instance().GetString(id));
}

// A null driver name counts as not headless.
bool IsHeadlessDriver(const char* driver)
{
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// A modal box would wait forever where nobody can see it.
bool HasDisplay()
{
    // Once video runs, the driver in use is known for certain; before that only the environment
    // can tell.
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return !IsHeadlessDriver(SDL_GetCurrentVideoDriver());
    if (IsHeadlessDriver(std::getenv("SDL_VIDEODRIVER")))
        return false;
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

int ShowMessageBox(const RateAlert& alert)
{
    if (!HasDisplay())
    {
        Log(qv::diag::LogInfo, "rate prompt not shown (no display): %s", alert.Message.c_str());
        // ShowRateAlert maps -1 to RateAnswerNone, so an unseen prompt leaves the stored state
        // alone.
        return -1;
    }
    std::vector<SDL_MessageBoxButtonData> buttons(alert.Buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        buttons[i].flags = i == 0 ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
        // The id is the button's index in the alert, the same number a hook returns, so
        // ShowRateAlert reads both alike.
        buttons[i].buttonid = static_cast<int>(i);
        // Only pointers are stored here, so the alert's strings have to stay alive and unchanged
        // until the box closes.
        buttons[i].text = alert.Buttons[i].c_str();
    }
    SDL_MessageBoxData data = {};
    data.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.title = alert.Message.c_str();
    data.message = alert.Informative.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0)
    {
        Log(qv::diag::LogWarning, "rate prompt could not be shown: %s", SDL_GetError());
        return -1;
    }
    return pressed;
}

CProfile* CurrentProfile() { return CProfileManager::Instance().GetCurrentProfile(); }

void OpenUrl(const std::string& url)
{
    if (url.empty())
    {
        Log(qv::diag::LogWarning, "%s", "no store page to open (\"RateAppUrl\" is not set)");
        return;
    }
    if (UrlOpener())
        UrlOpener()(url);
    else
        OpenUrlFromUtf8Text(url.c_str());
}

} // namespace

// Passing an empty hook brings the message box back.
void SetRateAlertHook(RateAlertHook hook) { AlertHook() = std::move(hook); }
void SetRateUrlOpener(RateUrlOpener opener) { UrlOpener() = std::move(opener); }

int ShowRateAlert(bool offerLater)
{
    RateAlert alert;
    alert.Message = Text(10001);
    alert.Informative = Text(10002);
    alert.Buttons.push_back(Text(10004));
    if (offerLater)
        alert.Buttons.push_back(Text(10011));
    // Declining comes last, so its index depends on offerLater: 2 when the "later" button is
    // present, 1 when it is not. The switch below has to follow any change in this order.
    alert.Buttons.push_back(Text(10003));

    const int pressed = AlertHook() ? AlertHook()(alert) : ShowMessageBox(alert);
    switch (pressed)
    {
    case 0:
        return RateAnswerRate;
    case 1:
        return offerLater ? RateAnswerLater : RateAnswerDecline;
    case 2:
        return offerLater ? RateAnswerDecline : RateAnswerNone;
    default:
        return RateAnswerNone;
    }
}

void RunRatePrompt()
{
    CProfile* profile = CurrentProfile();
    if (!profile)
        return;
    // The settings are in minutes and the clock in milliseconds: the default 15 gives a threshold
    // of 900000, the default 25 one of 1500000.
    const double first = GetInfoPlistInteger("FirstRateSessionTime", 15);
    const double second = GetInfoPlistInteger("SecondRateSessionTime", 25);
    const int state = profile->GetVariableValue(AppRateStateParameter);
    qv::core::CTimeManager::Instance(); // the clock base is set when the manager is made
    const double elapsed = qv::core::CTimeManager::GetRealTime();

    int answer;
    // Only these two states lead to a question, so a player who has rated or declined is not asked
    // again. The second question leaves out "later", which means a reminder is offered once.
    if (state == RateStateNeverAsked && elapsed >= first * 60000.0)
        answer = ShowRateAlert(true);
    else if (state == RateStateRemindLater && elapsed >= second * 60000.0)
        answer = ShowRateAlert(false);
    else
        return;

    int newState;
    switch (answer)
    {
    case RateAnswerRate:
        OpenUrl(GetInfoPlistString("RateAppUrl"));
        newState = RateStateRated;
        break;
    case RateAnswerLater:
        newState = RateStateRemindLater;
        break;
    case RateAnswerDecline:
        newState = RateStateDeclined;
        break;
    default:
        return; // not seen or not answered: asked again at a later quit
    }
    // Reached only with a real answer; it is saved at once so that the next session starts from
    // the new state.
    profile->SetVariableValue(AppRateStateParameter, newState);
    CProfileManager::Instance().Save();
}

void OpenRateAppUrl()
{
    OpenUrl(GetInfoPlistString("RateAppUrl"));
    // Opening the page this way counts as having rated, so RunRatePrompt no longer asks. The page
    // opens even without a profile.
    if (CProfile* profile = CurrentProfile())
        profile->SetVariableValue(AppRateStateParameter, RateStateRated);
}

} // namespace kd
