// A change of screen mode in the running game: the options are saved with the
// new mode, and an open options window ("kd_options") anywhere down the chain
// of child windows ticks or clears its "full_screen_checkbox" without telling
// its listeners; a checkbox of the same id in another window is left alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GuiTestApp.h"
#include "RealGameRun.h"
#include "game/services/GameOptions.h"
#include "game/app/KDApp.h"
#include "qv/gui/CheckBoxWidget.h"
#include "qv/gui/Window.h"

namespace {

/// A window that records the actions its children report.
class RecordingWindow : public qv::gui::CWindow
{
public:
    void OnChildAction(const char* action, qv::gui::CWidget* sender) override
    {
        Actions.push_back(std::string(action ? action : "") + " " + (sender ? sender->GetId().c_str() : ""));
    }
    std::vector<std::string> Actions;
};

qv::gui::CCheckboxWidget* Box(const qv::gui::CWindow& window)
{
    return dynamic_cast<qv::gui::CCheckboxWidget*>(
        window.GetWidget(qv::StringA88("full_screen_checkbox"), true).get());
}

struct Seen
{
    bool Ran = false;
    bool OptionsTicked = false, OtherTicked = false, OptionsCleared = false;
    bool SavedFullScreen = false, SavedWindowed = false;
    std::vector<std::string> OptionsActions, OtherActions;
};

TEST(KDAppScreenMode, AnOpenOptionsWindowShowsTheNewModeWithoutTellingItsListeners)
{
    Seen seen;
    std::vector<std::string> problems;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(
        [&]() {
            kd::CKDApp* app = kd::CKDApp::GetKDApp();
            ASSERT_TRUE(app);
            // The chain hangs below the window that shows now (a new main
            // window would take over only at the next frame).
            qv::gui::BaseWindowPtr main = app->GetMainWindow();
            ASSERT_TRUE(main);
            boost::intrusive_ptr<RecordingWindow> other(new RecordingWindow());
            boost::intrusive_ptr<RecordingWindow> options(new RecordingWindow());
            const auto b = gametest::LoadWindow(
                *other, "<window id=\"other\"><checkbox_widget id=\"full_screen_checkbox\"/></window>");
            // The checkbox sits inside a group of the options window.
            const auto c = gametest::LoadWindow(*options, "<window id=\"kd_options\"><vbox><checkbox_widget "
                                                          "id=\"full_screen_checkbox\"/></vbox></window>");
            ASSERT_TRUE(Box(*other) && Box(*options));
            main->AddChildWindow(other);
            other->AddChildWindow(options);

            app->OnScreenModeChanged(true, true, 1024, 768);
            seen.OptionsTicked = Box(*options)->IsChecked();
            seen.OtherTicked = Box(*other)->IsChecked();
            seen.SavedFullScreen = kd::CGameOptions::Instance().GetFullScreenMode();
            app->OnScreenModeChanged(false, true, 1024, 768);
            seen.OptionsCleared = !Box(*options)->IsChecked();
            seen.SavedWindowed = !kd::CGameOptions::Instance().GetFullScreenMode();
            seen.OptionsActions = options->Actions;
            seen.OtherActions = other->Actions;
            seen.Ran = true;
            main->RemoveChildWindow();
        },
        qv::diag::LogError, problems));
    ASSERT_TRUE(seen.Ran);
    EXPECT_TRUE(seen.OptionsTicked);
    EXPECT_FALSE(seen.OtherTicked) << "only the options window shows the mode";
    EXPECT_TRUE(seen.OptionsCleared);
    EXPECT_TRUE(seen.SavedFullScreen);
    EXPECT_TRUE(seen.SavedWindowed);
    EXPECT_TRUE(seen.OptionsActions.empty()) << ::testing::PrintToString(seen.OptionsActions);
    EXPECT_TRUE(seen.OtherActions.empty()) << ::testing::PrintToString(seen.OtherActions);
}

} // namespace
