// Widget effects on the time manager's clock moved by hand: colour, position
// and removal; a window opening and closing with its scale, colour and screen
// shadow, the closed window drawn by a proxy until the animation ends, and
// the shadow drawn over the whole screen even when the window is scaled to
// nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "GameTestEnv.h"
#include "GameplayFixture.h"
#include "GuiTestApp.h"
#include "WidgetClock.h"
#include "game/screens/WindowEffects.h"
#include "qv/gui/EffectFactory.h"

namespace {

using qv::graphics::Color;
using qv::misc::Vector;

// The numbers fix the instants used below: showing runs from 200 ms to 1200 ms after opening,
// hiding from 100 ms to 500 ms after closing. The show effect sits inside a group element and the
// other two do not, so the opening tests also depend on nested definitions being found.
const char* const kEffects =
    "<Effects>"
    "<group>"
    "<gui_effect id=\"show_window_effect\" begin_scale=\"0.5 0.5\" end_scale=\"1 1\" time=\"1000\""
    " shift_time=\"200\" begin_color=\"#0 255 255 255\"/>"
    "</group>"
    "<gui_effect id=\"hide_window_effect\" begin_scale=\"1 1\" end_scale=\"0\" time=\"400\" shift_time=\"100\""
    " end_color=\"#0 10 20 30\"/>"
    "<gui_effect id=\"shadow_window_effect\" shadow_color=\"#128 0 0 0\" no_shadow_color=\"#0 0 0 0\"/>"
    "</Effects>";

const char* const kDialogTemplates = "<window_template id=\"wt\" show_effect=\"show_window_effect\""
                               " hide_effect=\"hide_window_effect\"/>";

// Compares all four channels with no tolerance, so a value that is rounded where the effect
// truncates fails the test.
bool SameColor(const Color& a, const Color& b)
{
    return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue && a.Alpha == b.Alpha;
}

// Alpha comes first, in the same order as the colour strings of the effect definitions: "#0 10 20
// 30" is alpha 0, red 10.
std::string Text(const Color& c)
{
    return std::to_string(c.Alpha) + " " + std::to_string(c.Red) + " " + std::to_string(c.Green) + " " +
           std::to_string(c.Blue);
}

class WindowEffects : public ::testing::Test
{
protected:
    // Runs before each test, so registering the widgets has to tolerate being repeated within one
    // process.
    void SetUp() override
    {
        gametest::InstallGroup("Effects", kEffects);
        kd::RegisterGameWidgets();
    }
    // The installed group outlives the fixture object, so an empty one replaces it to keep these
    // definitions out of later tests.
    void TearDown() override { gametest::InstallGroup("Effects", "<Effects/>"); }

    /// A window with the show and hide effects, 200 x 100 at (100, 100).
    qv::gui::WindowPtr Dialog()
    {
        qv::gui::WindowPtr w(new qv::gui::CWindow());
        // Held in a member so that the settings nodes given to Load() stay alive after this method
        // returns. A second call replaces the document.
        m_Doc = std::make_unique<qv::core::CSettings>();
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
        EXPECT_TRUE(m_Doc->LoadXmlFromString(std::string("<?xml version=\"1.0\"?><doc>") +
                                             "<window id=\"dialog\" window_template=\"wt\"/><templates>" + kDialogTemplates +
                                             "</templates></doc>"));
        // This is the doc element. The window has to be its first child, since it is fetched by
        // position and the templates by name.
        const qv::core::CSettingsGroup& top = m_Doc->GetFirstChild();
        w->Load(top.GetFirstChild(), top.GetChild("templates"));
        // Size and offset are set after loading and place the centre at (200, 150), the point the
        // scaling tests calculate from.
        w->SetSize(200, 100);
        w->SetOffset(100, 100);
        w->SetCanDrag(false);
        return w;
    }

    /// The window and its main window, opened through the widget manager.
    void OpenDialog()
    {
        // The main window is installed and updated first. Adding the child then starts the show
        // effect at the clock's current time, which is why a test can read its start time right
        // after this call.
        Main.reset(new qv::gui::CWindow());
        Main->SetSize(1024, 768);
        Gui.Manager().SetMainWindow(Main);
        Gui.Manager().Update();
        Win = Dialog();
        Main->AddChildWindow(Win);
    }

    // A finished effect can stay in the widget's list for a while after it dies, so dead ones are
    // skipped to count only those still at work.
    template <class T>
    static int Count(const qv::gui::CBaseWidget& w)
    {
        int n = 0;
        for (const qv::gui::EffectPtr& e : w.GetEffects())
            if (dynamic_cast<T*>(e.get()) && !e->IsDead())
                ++n;
        return n;
    }

    // Members are destroyed in reverse order, so the window pointers and the document are released
    // before the clock and the application.
    gametest::GuiTestApp Gui;
    gametest::WidgetClock Clock;
    std::unique_ptr<qv::core::CSettings> m_Doc;
    qv::gui::WindowPtr Main;
    qv::gui::WindowPtr Win;
};

TEST_F(WindowEffects, ColourChangeWaitsForItsDelayTruncatesAndEndsOnTheTarget)
{
    qv::gui::WidgetPtr w(new qv::gui::CWidget(qv::StringA88("w"), 0, 0));
    w->SetColor(Color(255, 200, 0, 10));
    // The extra reference keeps the effect readable after it has finished, whatever the widget
    // does with its own list.
    qv::gui::EffectPtr e(new kd::CColorChangeEffect(Color(0, 100, 255, 10), 1000, 500));
    w->AddEffect(e);
    // Each advance is added to the ones before, so the checks fall at 0, 499, 500, 750, 1499 and
    // 1500 ms. At 1499 ms the blue channel is 10... 254.745 before truncation, hence 254.
    const struct
    {
        double advance;
        Color expected;
        bool done;
    } steps[] = {
        {0, Color(255, 200, 0, 10), false},
        {499, Color(255, 200, 0, 10), false},  // still waiting
        {1, Color(255, 200, 0, 10), false},    // the start: no change yet
        {250, Color(191, 175, 63, 10), false}, // a quarter: 191.25, 175, 63.75 truncated
        {749, Color(0, 100, 254, 10), false},
        {1, Color(0, 100, 255, 10), true}, // the end: the target exactly
    };
    for (const auto& s : steps)
    {
        Clock.Advance(s.advance);
        w->Update();
        EXPECT_TRUE(SameColor(w->GetColor(), s.expected)) << "after +" << s.advance << ": " << Text(w->GetColor());
        EXPECT_EQ(e->IsDead(), s.done) << s.advance;
    }
}

TEST_F(WindowEffects, ColourChannelsNeverLeaveTheByteRange)
{
    qv::gui::WidgetPtr w(new qv::gui::CWidget(qv::StringA88("w"), 0, 0));
    // Both ends lie outside 0..255. Taken as raw numbers, 1% of the way gives alpha 301, red 296.5
    // and green -9.81, so the intermediate values need clamping as well as the final one.
    w->SetColor(Color(300, 300, -20, 128));
    w->AddEffect(qv::gui::EffectPtr(new kd::CColorChangeEffect(Color(400, -50, 999, 128), 1000, 0)));
    Clock.Advance(10);
    w->Update();
    const Color& c = w->GetColor();
    for (int16_t channel : {c.Alpha, c.Red, c.Green, c.Blue})
    {
        EXPECT_GE(channel, 0);
        EXPECT_LE(channel, 255);
    }
    // 1010 ms have now passed, beyond the duration. The target itself must arrive clamped: 400
    // becomes 255, -50 becomes 0 and 999 becomes 255.
    Clock.Advance(1000);
    w->Update();
    EXPECT_TRUE(SameColor(w->GetColor(), Color(255, 0, 255, 128))) << Text(w->GetColor());
}

TEST_F(WindowEffects, PositionChangeMovesLinearlyAndAZeroDurationJumpsAtItsStart)
{
    qv::gui::WidgetPtr w(new qv::gui::CWidget(qv::StringA88("w"), 0, 0));
    w->SetOffset(10, 20);
    w->AddEffect(qv::gui::EffectPtr(new kd::CPositionChangeEffect(Vector<float>(110, -80), 400, 100)));
    Clock.Advance(100);
    w->Update();
    EXPECT_FLOAT_EQ(w->GetOffset().X, 10);
    // 200 ms in total is 100 ms into the 400 ms movement, a quarter of the way: x = 10 + 100 *
    // 0.25 = 35 and y = 20 - 100 * 0.25 = -5.
    Clock.Advance(100);
    w->Update();
    EXPECT_FLOAT_EQ(w->GetOffset().X, 35);
    EXPECT_FLOAT_EQ(w->GetOffset().Y, -5);
    Clock.Advance(300);
    w->Update();
    EXPECT_FLOAT_EQ(w->GetOffset().X, 110);
    EXPECT_FLOAT_EQ(w->GetOffset().Y, -80);
    EXPECT_TRUE(w->GetEffects().front()->IsDead());

    qv::gui::WidgetPtr z(new qv::gui::CWidget(qv::StringA88("z"), 0, 0));
    // With no duration, elapsed time divided by duration would be 0/0 at the start, so this case
    // must go straight to the target once the 50 ms delay is over.
    z->AddEffect(qv::gui::EffectPtr(new kd::CPositionChangeEffect(Vector<float>(5, 6), 0, 50)));
    Clock.Advance(49);
    z->Update();
    EXPECT_FLOAT_EQ(z->GetOffset().X, 0);
    Clock.Advance(1);
    z->Update();
    EXPECT_FLOAT_EQ(z->GetOffset().X, 5);
    EXPECT_FLOAT_EQ(z->GetOffset().Y, 6);
}

TEST_F(WindowEffects, ARemovedWidgetLeavesAtItsParentsNextUpdateAfterTheDelay)
{
    qv::gui::WidgetPtr parent(new qv::gui::CWidget(qv::StringA88("p"), 0, 0));
    qv::gui::WidgetPtr child(new qv::gui::CWidget(qv::StringA88("c"), 0, 0));
    parent->AddWidget(child);
    child->AddEffect(qv::gui::EffectPtr(new kd::CRemoveWidgetEffect(300)));
    Clock.Advance(299);
    // Repeated updates at the same instant must not bring the removal forward; only the clock
    // counts.
    parent->Update();
    parent->Update();
    EXPECT_EQ(parent->GetWidgets().size(), 1u);
    Clock.Advance(1);
    parent->Update(); // the child marks itself dead while updated
    EXPECT_TRUE(child->GetFlags() & qv::gui::CBaseWidget::FlagDead);
    // Removal takes two updates: the previous one only set the flag, and this one drops the
    // flagged child. The local pointer keeps the child readable in between.
    parent->Update();
    EXPECT_TRUE(parent->GetWidgets().empty());
}

TEST_F(WindowEffects, AnOpeningWindowScalesAboutItsCentreFadesInAndLeavesAStaticShadow)
{
    OpenDialog();
    // Later steps are given as absolute times from here, so each advance subtracts the time
    // already spent.
    const float t0 = Clock.Now();
    // Disabled, in the begin colour, not yet scaled (the shift has not passed).
    EXPECT_TRUE(Win->GetFlags() & qv::gui::CBaseWidget::FlagDisabled);
    EXPECT_TRUE(SameColor(Win->GetColor(), Color(0, 255, 255, 255))) << Text(Win->GetColor());
    EXPECT_EQ(Count<kd::CWindowChangeShadowEffect>(*Win), 1);
    // Still inside the 200 ms shift: the begin colour is applied at once, but offset and scale
    // stay untouched until the shift is over.
    Clock.Advance(100);
    Gui.Manager().Update();
    EXPECT_FLOAT_EQ(Win->GetOffset().X, 100);
    EXPECT_FLOAT_EQ(Win->GetRotation().m00, 1);

    // Half-way: scale 0.75 about the centre, alpha 127.
    Clock.Advance(t0 + 700 - Clock.Now());
    Gui.Manager().Update();
    // Keeping the centre fixed moves the corner by half of the lost size: 100 + 200 * 0.25 / 2 =
    // 125 across and 100 + 100 * 0.25 / 2 = 112.5 down.
    EXPECT_FLOAT_EQ(Win->GetOffset().X, 125);
    EXPECT_FLOAT_EQ(Win->GetOffset().Y, 112.5f);
    EXPECT_FLOAT_EQ(Win->GetRotation().m00, 0.75f);
    EXPECT_FLOAT_EQ(Win->GetRotation().m11, 0.75f);
    EXPECT_EQ(Win->GetColor().Alpha, 127);

    Clock.Advance(t0 + 1200 - Clock.Now());
    Gui.Manager().Update();
    EXPECT_FLOAT_EQ(Win->GetOffset().X, 100);
    EXPECT_FLOAT_EQ(Win->GetOffset().Y, 100);
    EXPECT_FLOAT_EQ(Win->GetRotation().m00, 1);
    EXPECT_FALSE(Win->GetFlags() & qv::gui::CBaseWidget::FlagDisabled);
    EXPECT_TRUE(SameColor(Win->GetColor(), Color(255, 255, 255, 255))) << Text(Win->GetColor());
    // The changing shadow is replaced by the static one in the same update, so the two are not
    // both live at the end.
    EXPECT_EQ(Count<kd::CWindowChangeShadowEffect>(*Win), 0);
    EXPECT_EQ(Count<kd::CWindowShadowEffect>(*Win), 1);
}

TEST_F(WindowEffects, AClosingWindowIsDrawnByAProxyUntilTheAnimationEnds)
{
    OpenDialog();
    // Passes the 1200 ms end of the show effect, so the window closes from its full size and with
    // its static shadow.
    Clock.Advance(1500);
    Gui.Manager().Update();
    Gui.Manager().Update();
    ASSERT_EQ(Count<kd::CWindowShadowEffect>(*Win), 1);

    Main->RemoveChildWindow();
    EXPECT_FALSE(Main->GetChildWindow());
    EXPECT_EQ(Count<kd::CWindowShadowEffect>(*Win), 0) << "the static shadow ends with the window";
    ASSERT_EQ(Main->GetWidgets().size(), 1u);
    // A borrowed pointer: the main window's list owns the proxy, so it must not be used after the
    // update that drops it.
    auto* proxy = dynamic_cast<kd::CDrawWindowWidget*>(Main->GetWidgets().front().get());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->GetWindow(), Win.get());
    // The proxy takes over the window's place and the window's own offset becomes zero, so the
    // position is held in one of them only.
    EXPECT_FLOAT_EQ(proxy->GetOffset().X, 100);
    EXPECT_FLOAT_EQ(Win->GetOffset().X, 0);
    EXPECT_FALSE(Win->GetFlags() & qv::gui::CBaseWidget::FlagDead);

    // Half-way through the 400 ms after the 100 ms shift: scale 0.5 (x) and
    // 0.5 (y: the single number "0" scales y to 0 as well), the colour half-way
    // to "end_color".
    Clock.Advance(300);
    Gui.Manager().Update();
    EXPECT_FLOAT_EQ(proxy->GetRotation().m00, 0.5f);
    EXPECT_FLOAT_EQ(proxy->GetRotation().m11, 0.5f);
    // The corner moves by half of the lost width, 100 + 200 * 0.5 / 2 = 150. Red is half-way from
    // 255 to 10, 132.5, truncated to 132.
    EXPECT_FLOAT_EQ(proxy->GetOffset().X, 150);
    EXPECT_EQ(proxy->GetColor().Alpha, 127);
    EXPECT_EQ(proxy->GetColor().Red, 132);

    Clock.Advance(200);
    Gui.Manager().Update(); // time + shift passed: the proxy marks itself dead
    Gui.Manager().Update();
    EXPECT_TRUE(Main->GetWidgets().empty());
    EXPECT_FLOAT_EQ(Win->GetOffset().X, 100) << "the window stands where it stood";
    EXPECT_FALSE(Win->GetFlags() & qv::gui::CBaseWidget::FlagDisabled);
}

TEST_F(WindowEffects, AWindowWithoutAParentWindowClosesWithoutAnimation)
{
    // The open and close handlers are called directly, so there is no parent window whose widget
    // list could take a proxy.
    qv::gui::WindowPtr w = Dialog();
    w->OnOpen();
    w->OnClose();
    EXPECT_TRUE(w->GetWidgets().size() <= 1u); // at most its background
    for (const qv::gui::WidgetPtr& c : w->GetWidgets())
        EXPECT_EQ(dynamic_cast<kd::CDrawWindowWidget*>(c.get()), nullptr);
}

TEST_F(WindowEffects, TheShadowCoversTheScreenEvenUnderAWindowScaledToNothing)
{
    gametest::RecordingRenderer r;
    r->SetSourceResolution(1024, 768);
    // The reference: the fill at the top level.
    kd::FillScreen(*r.get(), Color(128, 0, 0, 0));
    // Flushing hands the queued drawing to the recording device; without it there would be nothing
    // to read back.
    r->Flush();
    const auto reference = r.Device->Draws();
    ASSERT_FALSE(reference.empty());
    const auto expected = reference.back();
    // Cleared so that the reference fill is not mistaken for the widget's own drawing.
    r.Device->Calls.clear();

    // A widget scaled to zero on both axes carries a changing shadow.
    qv::gui::WidgetPtr w(new qv::gui::CWidget(qv::StringA88("w"), 0, 0));
    w->SetSize(200, 100);
    w->SetOffset(300, 200);
    // A zero scale has no inverse, so undoing the transform by inverting it would give infinite or
    // undefined vertices. The finiteness check below guards against that.
    w->SetRotation(qv::misc::MatrixScale(0.0f, 0.0f));
    w->AddEffect(qv::gui::EffectPtr(
        new kd::CWindowChangeShadowEffect(Color(0, 0, 0, 0), Color(128, 0, 0, 0), 1000, 0, false)));
    // Half-way, the shadow has a visible alpha. Only vertex positions are compared, because its
    // colour differs from the reference fill's.
    Clock.Advance(500);
    w->Draw(r.get());
    r->Flush();
    const auto draws = r.Device->Draws();
    ASSERT_FALSE(draws.empty());
    const auto& got = draws.front();
    // Must be fatal on mismatch, as the loop indexes both lists with one counter.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
    {
        EXPECT_TRUE(std::isfinite(got[i].x) && std::isfinite(got[i].y));
        EXPECT_FLOAT_EQ(got[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(got[i].y, expected[i].y);
    }
}

TEST_F(WindowEffects, ChangingShadowTimesAndColours)
{
    const Color from(0, 0, 0, 0), to(128, 40, 0, 0);
    // Lives on the stack and is only attached through InitWidget(), never added to the widget, so
    // no counted pointer may take ownership of it.
    kd::CWindowChangeShadowEffect shadow(from, to, 1000, 200, true);
    qv::gui::WidgetPtr w(new qv::gui::CWidget(qv::StringA88("w"), 0, 0));
    const float t0 = Clock.Now();
    w->AddEffect(qv::gui::EffectPtr(new kd::CWindowChangeShadowEffect(from, to, 0, 0, true)));
    w->Update();
    // A zero duration ends at once and leaves its static shadow.
    EXPECT_EQ(Count<kd::CWindowChangeShadowEffect>(*w), 0);
    EXPECT_EQ(Count<kd::CWindowShadowEffect>(*w), 1);

    shadow.InitWidget(*w);
    // 700 ms is the 200 ms shift plus half of the duration, giving half of alpha 128 and of red
    // 40. Times beyond the end stay at the target.
    EXPECT_TRUE(SameColor(shadow.ColorAt(t0 + 700), Color(64, 20, 0, 0))) << Text(shadow.ColorAt(t0 + 700));
    EXPECT_TRUE(SameColor(shadow.ColorAt(t0 + 5000), to));
}

TEST_F(WindowEffects, MissingColoursAreAllZeroAndASecondRegistrationKeepsTheFirst)
{
    // Replaces the fixture's group before the window is loaded, leaving a show effect with no
    // colours and no hide or shadow definition.
    gametest::InstallGroup("Effects", "<Effects><gui_effect id=\"show_window_effect\" time=\"100\"/></Effects>");
    OpenDialog();
    EXPECT_TRUE(SameColor(Win->GetColor(), Color(0, 0, 0, 0))) << Text(Win->GetColor());

    qv::gui::CEffectFactory& factory = qv::gui::CEffectFactory::Instance();
    // The identifier is already taken by SetUp(), so this is refused. The casts below confirm that
    // neither this plain effect nor the repeated registration displaced the original creators.
    EXPECT_FALSE(factory.Register(L"show_window_effect", []() -> qv::gui::CEffect* { return new qv::gui::CEffect(); }));
    kd::RegisterWindowEffects();
    EXPECT_NE(dynamic_cast<kd::CWindowShowEffect*>(factory.CreateObject(L"show_window_effect").get()), nullptr);
    EXPECT_NE(dynamic_cast<kd::CWindowHideEffect*>(factory.CreateObject(L"hide_window_effect").get()), nullptr);
}

} // namespace
