/*
 * Asks the player to rate the game and remembers the answer as a variable of the current profile.
 * RunRatePrompt checks that state and the elapsed time, ShowRateAlert puts the question and turns
 * the pressed button into an answer, and the new state is then stored and saved. Two replaceable
 * hooks stand between this logic and the platform: one for the message box, one for opening the
 * address.
 */
#include "game/services/RatePrompt.h"

#include "game/services/PlatformHelpers.h"
#include "game/services/Profiles.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/diag/Message.h"
#include "qv/misc/StringTable.h"
#include "qv/misc/StringUtils.h"

#include <cstdlib>
#include <cstring>

namespace kd {

const char* const AppRateStateParameter = "app_rate_state";

namespace {

// A static inside a function is built on first use, so a hook can be set even while other globals
// are still being initialised.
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

// The format must contain exactly one %s, as text is the only argument passed on.
void Log(int level, const char* format, const char* text)
{
    qv::diag::CLog::Instance().Write("game", level, format, text);
}

std::string Text(int id)
{
    return qv::misc::ConvertWideToUtf8(qv::misc::CStringTable::Instance().GetString(id));
}

// Returns the position of the pressed button in alert.Buttons, or -1 when no box appeared, which
// ShowRateAlert turns into "no answer".
int ShowMessageBox(const RateAlert& alert)
{
    // The platform draws the box; a modal box would wait forever where nobody
    // can see it, so headless runs only log the question.
    const qv::diag::message::BoxResult result =
        qv::diag::message::ShowBox(alert.Message, alert.Informative, alert.Buttons);
    if (result.NoDisplay)
    {
        Log(qv::diag::LogInfo, "rate prompt not shown (no display): %s", alert.Message.c_str());
        return -1;
    }
    if (!result.Shown)
    {
        Log(qv::diag::LogWarning, "rate prompt could not be shown: %s", result.Error.c_str());
        return -1;
    }
    return result.Pressed;
}

CProfile* CurrentProfile() { return CProfileManager::Instance().GetCurrentProfile(); }

void OpenUrl(const std::string& url)
{
    if (url.empty())
    {
        Log(qv::diag::LogWarning, "%s", "no store page to open (\"RateAppUrl\" is not set)");
        return;
    }
    // A hook that is set replaces the normal opener completely.
    if (UrlOpener())
        UrlOpener()(url);
    else
        OpenUrlFromUtf8Text(url.c_str());
}

} // namespace

void SetRateAlertHook(RateAlertHook hook) { AlertHook() = std::move(hook); }
void SetRateUrlOpener(RateUrlOpener opener) { UrlOpener() = std::move(opener); }

int ShowRateAlert(bool offerLater)
{
    RateAlert alert;
    alert.Message = Text(10001);
    alert.Informative = Text(10002);
    // The order fixes the meaning of the index: rate, later, decline with offerLater, otherwise
    // rate, decline. Index 1 therefore means "later" in the first case and "decline" in the
    // second, and the switch below must follow any change here.
    alert.Buttons.push_back(Text(10004));
    if (offerLater)
        alert.Buttons.push_back(Text(10011));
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
    // Both limits are in minutes: the default 15 becomes 900000 ms below, and 25 becomes 1500000.
    const double first = GetInfoPlistInteger("FirstRateSessionTime", 15);
    const double second = GetInfoPlistInteger("SecondRateSessionTime", 25);
    const int state = profile->GetVariableValue(AppRateStateParameter);
    qv::core::CTimeManager::Instance(); // the clock base is set when the manager is made
    const double elapsed = qv::core::CTimeManager::GetRealTime();

    int answer;
    // The first question offers "later", the second no longer does. A state of rated or declined
    // matches neither branch, so the player is not asked again.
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
        // Set whether or not the page could be opened, as OpenUrl reports nothing back.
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
    profile->SetVariableValue(AppRateStateParameter, newState);
    // Saved in the foreground, so the commit has been carried out when this returns.
    CProfileManager::Instance().Save();
}

void OpenRateAppUrl()
{
    OpenUrl(GetInfoPlistString("RateAppUrl"));
    // Also keeps RunRatePrompt from asking later. Only the profile in memory changes here; the
    // next Save writes it.
    if (CProfile* profile = CurrentProfile())
        profile->SetVariableValue(AppRateStateParameter, RateStateRated);
}

} // namespace kd
