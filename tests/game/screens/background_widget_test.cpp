// The background widget: a declared background chosen by name, played,
// stopped (hidden and disabled), paused and reset, on a timer group its owner
// may move.
#include <gtest/gtest.h>

#include "GameplayFixture.h"
#include "GuiTestApp.h"
#include "game/play/world/Background.h"
#include "game/screens/BackgroundWidget.h"

namespace {

class BackgroundWidget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gametest::InstallGroup("Backgrounds", "<Backgrounds><background name=\"dawn\"/><background name=\"dusk\"/>"
                                              "</Backgrounds>");
    }
    void TearDown() override { gametest::InstallGroup("Backgrounds", "<Backgrounds/>"); }
    static int Flags(const kd::CBackgroundWidget& w)
    {
        return w.GetFlags() & (qv::gui::CBaseWidget::FlagHidden | qv::gui::CBaseWidget::FlagDisabled);
    }

    gametest::GameTimerTree Timers;
};

// A name no background declares drops the background but keeps the old id;
// the id already held then does nothing, another declared one brings a
// background back.
TEST_F(BackgroundWidget, UnknownNameKeepsTheOldId)
{
    boost::intrusive_ptr<kd::CBackgroundWidget> w(new kd::CBackgroundWidget());
    w->SetBackgroundId("dawn");
    EXPECT_EQ(w->GetBackgroundId(), "dawn");
    ASSERT_NE(w->GetBackground(), nullptr);

    w->SetBackgroundId("nowhere");
    EXPECT_EQ(w->GetBackgroundId(), "dawn");
    EXPECT_EQ(w->GetBackground(), nullptr);

    w->SetBackgroundId("dawn");
    EXPECT_EQ(w->GetBackground(), nullptr);
    w->SetBackgroundId("dusk");
    EXPECT_EQ(w->GetBackgroundId(), "dusk");
    EXPECT_NE(w->GetBackground(), nullptr);

    // Without a background every operation but Play's flags does nothing.
    w->SetBackgroundId("nowhere");
    w->Pause();
    w->Reset();
    w->SetTimerGroup(gametest::GameTimerTree::Get("game"));
    w->Update();
    gametest::RecordingRenderer r;
    w->Draw(r.get());
    w->Play();
    EXPECT_EQ(Flags(*w), 0);
}

// Stopped from construction until played or loaded: the first Stop of a
// fresh widget changes nothing; afterwards Stop hides and disables once and
// Play shows and enables again.
TEST_F(BackgroundWidget, StopAndPlay)
{
    boost::intrusive_ptr<kd::CBackgroundWidget> w(new kd::CBackgroundWidget());
    EXPECT_TRUE(w->IsStopped());
    EXPECT_FALSE(w->Stop());
    EXPECT_EQ(Flags(*w), 0);

    w->Play();
    EXPECT_FALSE(w->IsStopped());
    EXPECT_TRUE(w->Stop());
    EXPECT_EQ(Flags(*w), qv::gui::CBaseWidget::FlagHidden | qv::gui::CBaseWidget::FlagDisabled);
    EXPECT_FALSE(w->Stop());
    w->Play();
    EXPECT_EQ(Flags(*w), 0);
}

// Window templates make it by type name with its "background_name"; loading
// clears the stopped mark. The timer group moves under the given group.
TEST_F(BackgroundWidget, LoadsFromAWindowTemplate)
{
    qv::gui::WindowPtr window(new qv::gui::CWindow());
    auto doc = gametest::LoadWindow(
        *window, "<window id=\"w\"><background_not_edit_widget id=\"bg\" background_name=\"dusk\"/>"
                 "<background_not_edit_widget id=\"none\"/></window>");
    auto* w = dynamic_cast<kd::CBackgroundWidget*>(window->GetWidget(qv::StringA88("bg")).get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetBackgroundId(), "dusk");
    ASSERT_NE(w->GetBackground(), nullptr);
    EXPECT_FALSE(w->IsStopped());
    EXPECT_TRUE(w->Stop());

    w->SetTimerGroup(gametest::GameTimerTree::Get("game"));
    EXPECT_EQ(w->GetBackground()->GetTimerGroup()->GetParent(), gametest::GameTimerTree::Get("game"));

    auto* none = dynamic_cast<kd::CBackgroundWidget*>(window->GetWidget(qv::StringA88("none")).get());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetBackgroundId(), "");
    EXPECT_EQ(none->GetBackground(), nullptr);
}

} // namespace
