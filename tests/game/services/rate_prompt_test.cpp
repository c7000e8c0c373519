/*
 * Checks when the player is asked to rate the game and what each answer does. The fixture puts
 * hooks in place of the alert and the URL opener, stops the clock at a chosen play time and starts
 * with a fresh profile. RunRatePrompt then decides from the play time, the settings and the state
 * stored in the profile, and the tests look at the recorded alerts and URLs, the profile and the
 * saved file. All of this state is process-wide, so TearDown has to put it back.
 */
#include "GameTestEnv.h"
#include "game/services/GameSettingsTree.h"
#include "game/services/Profiles.h"
#include "game/services/RatePrompt.h"
#include "qv/core/TimeManager.h"
#include "qv/misc/StringTable.h"
#include "qv/misc/StringUtils.h"
#include "support/TempFolder.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The alert takes its texts from this table; the assertions on the message and the button labels
// repeat them word for word.
const char* const kStrings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<strings>"
    "<s id=\"10001\">Do you like the game?</s>"
    "<s id=\"10002\">Please rate it.</s>"
    "<s id=\"10003\">No, thanks</s>"
    "<s id=\"10004\">Rate</s>"
    "<s id=\"10011\">Remind me later</s>"
    "</strings>";

/// Replaces "game.xml"'s document with one whose "settings" element is `xml`.
void SetSettings(const char* xml)
{
    qv::core::CSettings& tree = kd::GetSettingsTree();
    // Removes one child at a time until no "game" is left, so documents loaded more than once go
    // too. With a null `xml` none is put back, and the built-in times of 15 and 25 minutes apply.
    while (const qv::core::CSettingsGroup* old = tree.GetChildRef("game"))
        tree.RemoveChild(*old);
    if (xml)
    {
        // A failed ASSERT returns from this helper alone; the calling test goes on.
        ASSERT_TRUE(tree.LoadXmlFromString(std::string("<?xml version=\"1.0\"?>\n<game>") + xml + "</game>"));
    }
}

class RatePromptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qv::misc::CStringTable::Instance().LoadXmlFromMemory(kStrings, std::strlen(kStrings)));
        // Makes sure that the time manager exists, since SetPlayedMinutes measures from its start.
        qv::core::CTimeManager::Instance();
        // Captures `this`, so m_Press is read when the alert is shown and a test can change the
        // answer between prompts.
        kd::SetRateAlertHook([this](const kd::RateAlert& alert) {
            m_Alerts.push_back(alert);
            return m_Press;
        });
        kd::SetRateUrlOpener([this](const std::string& url) {
            m_Opened.push_back(url);
            return true;
        });
        gametest::UseFreshProfiles(m_Dir, L"Ann");
        SetSettings(nullptr);
    }
    void TearDown() override
    {
        // Both hooks point into this fixture and would outlive it, so empty ones take their place.
        kd::SetRateAlertHook(kd::RateAlertHook());
        kd::SetRateUrlOpener(kd::RateUrlOpener());
        qv::core::CTimeManager::SetClock(qv::core::CTimeManager::ClockFunction());
        qv::misc::CStringTable::Instance().Clear();
        kd::CProfileManager::Instance().Clear();
        SetSettings(nullptr);
    }
    // Needs a current profile: the pointer is dereferenced unchecked, so neither this nor State()
    // may be called after the manager was cleared.
    kd::CProfile& Profile() { return *kd::CProfileManager::Instance().GetCurrentProfile(); }
    int State() { return Profile().GetVariableValue(kd::AppRateStateParameter); }
    void SetState(int state) { Profile().SetVariableValue(kd::AppRateStateParameter, state); }
    /// The saved profiles file, empty when none was written.
    std::string Saved() { return qvtest::TempFolder::Read(m_Dir / "saves/saves.xml"); }
    // Looks for the state in the saved text, which tells a saved change from one made only in
    // memory.
    bool SavedState(int state)
    {
        return Saved().find("<param name=\"app_rate_state\" value=\"" + std::to_string(state) + "\" />") !=
               std::string::npos;
    }
    /// Makes the time manager's real time read `minutes` since its start.
    void SetPlayedMinutes(double minutes)
    {
        // Goes back to the running clock first, because an earlier call may have stopped it and
        // `base` has to come from live readings.
        qv::core::CTimeManager::SetClock(qv::core::CTimeManager::ClockFunction());
        // The steady time at which the real time was 0. With a steady time of 5000 ms and a real
        // time of 2000 ms it is 3000, and 15 minutes then lie at 3000 + 900000 = 903000.
        const double base = qvtest::SteadyMs() - qv::core::CTimeManager::GetRealTime();
        const double wanted = minutes * 60000.0;
        double at = base + wanted;
        qv::core::CTimeManager::SetClock([at] { return at; });
        // The two readings above are apart, and the real time comes as a
        // float, rounded the more the longer the program has run: correct
        // the stopped clock until it reads the wanted time itself.
        for (int i = 0; i < 4 && qv::core::CTimeManager::GetRealTime() != static_cast<float>(wanted); ++i)
        {
            at += wanted - qv::core::CTimeManager::GetRealTime();
            // The lambda holds a copy of `at`, so a corrected value takes effect only through a
            // new clock function.
            qv::core::CTimeManager::SetClock([at] { return at; });
        }
        ASSERT_EQ(qv::core::CTimeManager::GetRealTime(), static_cast<float>(wanted));
    }

    std::vector<kd::RateAlert> m_Alerts;
    std::vector<std::string> m_Opened;
    // Index of the button the next alert reports as pressed, counted from 0; -1 stands for an
    // alert closed without a choice.
    int m_Press = 0;
    qvtest::TempFolder m_Dir;
};

} // namespace

TEST_F(RatePromptTest, FirstPromptAfterFifteenMinutesWithThreeButtons)
{
    // Just under the 15 minutes: no alert, and no file is written either.
    SetPlayedMinutes(14.99);
    kd::RunRatePrompt();
    EXPECT_TRUE(m_Alerts.empty());
    EXPECT_EQ(Saved(), "");

    SetPlayedMinutes(15.01);
    // With three buttons, index 1 is "Remind me later".
    m_Press = 1;
    kd::RunRatePrompt();
    ASSERT_EQ(m_Alerts.size(), 1u);
    EXPECT_EQ(m_Alerts[0].Message, "Do you like the game?");
    EXPECT_EQ(m_Alerts[0].Informative, "Please rate it.");
    EXPECT_EQ(m_Alerts[0].Buttons, (std::vector<std::string>{"Rate", "Remind me later", "No, thanks"}));
    EXPECT_EQ(State(), kd::RateStateRemindLater);
    EXPECT_TRUE(SavedState(kd::RateStateRemindLater)) << Saved();
}

TEST_F(RatePromptTest, SecondPromptAfterTwentyFiveMinutesWhereTheSecondButtonDeclines)
{
    SetState(kd::RateStateRemindLater);
    // 20 minutes would be enough for the first prompt; the stored state makes the second time, 25
    // minutes, count instead.
    SetPlayedMinutes(20);
    kd::RunRatePrompt();
    EXPECT_TRUE(m_Alerts.empty());

    // Exactly 25 minutes is enough: the limit itself counts as reached.
    SetPlayedMinutes(25);
    // The same index as in the first prompt now means "No, thanks", because this alert has no
    // button for later.
    m_Press = 1;
    kd::RunRatePrompt();
    ASSERT_EQ(m_Alerts.size(), 1u);
    EXPECT_EQ(m_Alerts[0].Buttons, (std::vector<std::string>{"Rate", "No, thanks"}));
    EXPECT_EQ(State(), kd::RateStateDeclined);
    EXPECT_TRUE(SavedState(kd::RateStateDeclined)) << Saved();

    // Declined (or rated) players are never asked again.
    SetPlayedMinutes(600);
    kd::RunRatePrompt();
    SetState(kd::RateStateRated);
    kd::RunRatePrompt();
    EXPECT_EQ(m_Alerts.size(), 1u);
}

TEST_F(RatePromptTest, ButtonMapping)
{
    // Leaving out the middle button moves declining from index 2 to index 1, so an index has a
    // meaning only together with offerLater. An index past the buttons shown, or -1, counts as no
    // answer.
    struct Case
    {
        bool offerLater;
        int pressed;
        int answer;
    } const cases[] = {
        {true, 0, kd::RateAnswerRate},     {true, 1, kd::RateAnswerLater},   {true, 2, kd::RateAnswerDecline},
        {false, 0, kd::RateAnswerRate},    {false, 1, kd::RateAnswerDecline}, {true, -1, kd::RateAnswerNone},
        {false, 2, kd::RateAnswerNone},
    };
    for (const Case& c : cases)
    {
        m_Press = c.pressed;
        EXPECT_EQ(kd::ShowRateAlert(c.offerLater), c.answer) << c.offerLater << " " << c.pressed;
    }
}

TEST_F(RatePromptTest, RatingOpensTheStorePageAndMarksTheProfile)
{
    // The session times are in minutes, so one minute of play is already enough here.
    SetSettings("<settings FirstRateSessionTime=\"1\" SecondRateSessionTime=\"2\" "
                "RateAppUrl=\"https://example.com/rate\"/>");
    SetPlayedMinutes(1);
    m_Press = 0;
    kd::RunRatePrompt();
    ASSERT_EQ(m_Alerts.size(), 1u) << "the threshold comes from the settings";
    EXPECT_EQ(m_Opened, (std::vector<std::string>{"https://example.com/rate"}));
    EXPECT_EQ(State(), kd::RateStateRated);
    EXPECT_TRUE(SavedState(kd::RateStateRated)) << Saved();

    // The main menu's button: opens the page, marks the profile, saves nothing.
    SetState(0);
    kd::OpenRateAppUrl();
    EXPECT_EQ(m_Opened.size(), 2u);
    EXPECT_EQ(State(), kd::RateStateRated);
    EXPECT_TRUE(SavedState(kd::RateStateRated)) << "the file is as the prompt saved it";
    SetState(0);
    kd::OpenRateAppUrl();
    EXPECT_TRUE(SavedState(kd::RateStateRated)) << "not saved by the button";
}

TEST_F(RatePromptTest, NothingWithoutProfileOrAnswer)
{
    SetPlayedMinutes(100);
    // Leaves no current profile although the play time is long past the limit, so the missing
    // profile alone must stop the prompt.
    kd::CProfileManager::Instance().Clear();
    kd::RunRatePrompt();
    EXPECT_TRUE(m_Alerts.empty());
    kd::OpenRateAppUrl(); // no "RateAppUrl": nothing to open, no profile to mark
    EXPECT_TRUE(m_Opened.empty());

    // An alert closed without a choice changes nothing: asked again next time.
    kd::CProfileManager::Instance().CreateProfile(L"Bob", true);
    // Bob starts with state 0 at 100 minutes, so the alert is due; it is then closed unanswered.
    m_Press = -1;
    kd::RunRatePrompt();
    EXPECT_EQ(m_Alerts.size(), 1u);
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(Saved(), "");

    // Headless without a hook: logged, never blocks, nothing changes.
    kd::SetRateAlertHook(kd::RateAlertHook());
    // With the recording hook gone, the answer comes from ShowRateAlert itself and not from
    // m_Press.
    EXPECT_EQ(kd::ShowRateAlert(true), kd::RateAnswerNone);
    kd::RunRatePrompt();
    EXPECT_EQ(State(), 0);
}
