#pragma once
// The prompt that asks the player to rate the game in the store, shown at
// quit in store builds after some minutes of play. Its progress is kept per
// profile in the integer parameter "app_rate_state": 0 never asked, 1 remind
// later, -1 went to the store page, -2 declined. The minutes come from the
// "settings" group of "game.xml" ("FirstRateSessionTime", default 15;
// "SecondRateSessionTime", default 25), the page from "RateAppUrl".
#include <functional>
#include <string>
#include <vector>

namespace kd {

/// Answers of the rate alert.
enum RateAnswer
{
    RateAnswerNone = -1,    ///< closed without a choice, or no alert could be shown
    RateAnswerRate = 0,
    RateAnswerLater = 1,
    RateAnswerDecline = 2
};

/// Values of the profile parameter "app_rate_state".
enum RateState
{
    RateStateNeverAsked = 0,
    RateStateRemindLater = 1,
    RateStateRated = -1,
    RateStateDeclined = -2
};

/// The profile parameter's name.
extern const char* const AppRateStateParameter;

/// At quit: shows the alert when due for the current profile (state 0 after
/// the first time, state 1 after the second) and stores the answer in the
/// profile, saving the profiles. Nothing without a current profile, and
/// nothing changes when the alert got no answer.
void RunRatePrompt();
/// Shows the alert: rate, [remind later,] decline. Answers 0 for rate, 1 for
/// remind later, 2 for decline, -1 when it could not be shown or was closed.
/// Never blocks where no display exists (logged instead).
int ShowRateAlert(bool offerLater);
/// Opens the "RateAppUrl" page and marks the current profile as rated (-1);
/// the profiles are not saved here.
void OpenRateAppUrl();

/// The alert as shown (UTF-8 texts, buttons in display order).
struct RateAlert
{
    std::string Message;
    std::string Informative;
    std::vector<std::string> Buttons;
};
/// Shows the alert in place of the system message box and answers the index
/// of the pressed button in `Buttons`, or -1. An empty hook restores the box.
typedef std::function<int(const RateAlert& alert)> RateAlertHook;
void SetRateAlertHook(RateAlertHook hook);
/// Opens an address in place of the desktop's handler (tests). Empty restores it.
typedef std::function<bool(const std::string& url)> RateUrlOpener;
void SetRateUrlOpener(RateUrlOpener opener);

} // namespace kd
