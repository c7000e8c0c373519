// Windows: template loading, main-window switching, child windows and
// modality, focus, dragging, tool tips, open/close sounds and show effects.
#include <gtest/gtest.h>

#include <algorithm>

#include "ControlTestSupport.h"
#include "WindowTestSupport.h"
#include "qv/core/TimeManager.h"
#include "qv/gui/EffectFactory.h"
#include "qv/gui/ToolTipHelperWidget.h"
#include "support/TestClock.h"

using namespace qv::gui;
using namespace qv::gui::test;
typedef qv::misc::Vector<int> P;

namespace {

/// Counts its openings and closings; OnClose answers CloseAnswer.
class CCountingWindow final : public CWindow
{
public:
    // The entry is written before the base class runs, so it stands ahead of whatever the base
    // class may cause to be logged.
    void OnOpen() override
    {
        ++Opens;
        Events().push_back(GetId().str() + ":open");
        CWindow::OnOpen();
    }
    // The base class does its closing work in either case and its answer is dropped. CloseAnswer
    // decides only what the caller is told.
    bool OnClose() override
    {
        ++Closes;
        Events().push_back(GetId().str() + ":close");
        CWindow::OnClose();
        return CloseAnswer;
    }
    int Opens = 0;
    int Closes = 0;
    bool CloseAnswer = true;
};

// Loads the window with the empty group as its template, so it gets no template settings. The size
// is set once more after loading, so the tests start from exactly w by h.
boost::intrusive_ptr<CCountingWindow> MakeCounting(const char* id, float w = 400, float h = 300)
{
    boost::intrusive_ptr<CCountingWindow> win(new CCountingWindow());
    auto doc = ParseXml(std::string("<window id=\"") + id + "\" width=\"" + std::to_string(w) + "\" height=\"" +
                        std::to_string(h) + "\"/>");
    win->Load(doc->GetFirstChild(), qv::core::CSettingsGroup::Empty());
    win->SetSize(w, h);
    return win;
}

// Counts constructed effects. It is global because the factory creates the effects itself and the
// tests never hold them at that moment.
int g_EffectsMade = 0;

class CMarkEffect final : public CEffect
{
public:
    CMarkEffect() { ++g_EffectsMade; }
};

// The wanted template stands second, and the first one has a different tile step, so taking the
// first by mistake would show. The name "unknown" is not registered by these tests and exercises a
// hide effect that cannot be made.
const char* const TemplateXml =
    "<window id=\"main\" window_template=\"dlg\" moveable=\"false\" width=\"300\" height=\"200\">"
    "  <recorder_widget abs_pos=\"true\" id=\"ok\" x=\"10\" y=\"20\" width=\"50\" height=\"20\"/>"
    "</window>"
    "<templates>"
    "  <window_template id=\"other\" tile_step_x=\"99\"/>"
    "  <window_template id=\"dlg\" open_sound=\"no_such_sound\" show_effect=\"test_mark\" hide_effect=\"unknown\""
    "     tile_step_x=\"16\" tile_step_y=\"8\">"
    "    <insets left=\"1\" top=\"2\" right=\"3\" bottom=\"4\"/>"
    "  </window_template>"
    "</templates>";

} // namespace

class WindowTest : public AppFixture
{
protected:
    WindowTest()
    {
        // The global counter outlives each fixture object, so it has to start from zero for every
        // test.
        g_EffectsMade = 0;
        // The factory is a singleton that runs this function whenever an effect of that name is
        // wanted. The constructor of CMarkEffect then does the counting.
        CEffectFactory::Instance().Register(L"test_mark", [] { return new CMarkEffect(); });
    }
};

// SetMainWindow only notes the request. The next Update closes the old window and opens the new
// one, which sets off the sound and the show effect; until then input goes to the old window.
TEST_F(WindowTest, TemplateWindowBecomesMainWindowAtNextUpdate)
{
    boost::intrusive_ptr<CCountingWindow> first = MakeCounting("first");
    Show(first);
    Events().clear();
    ASSERT_EQ(Manager().GetMainWindow(), first);
    EXPECT_EQ(first->Opens, 1);

    // Has to be in place before the Update below, which opens the window and plays its sound.
    CSoundRecorder sounds;
    std::unique_ptr<qv::core::CSettings> doc;
    WindowPtr win = LoadWindow(TemplateXml, &doc);
    EXPECT_EQ(win->GetId().str(), "main");
    EXPECT_EQ(win->GetTileStepX(), 16);
    EXPECT_EQ(win->GetTileStepY(), 8);
    EXPECT_FALSE(win->IsCanDrag());
    EXPECT_EQ(win->GetOpenSound().str(), "no_such_sound");
    // FloatInsets takes left, right, top, bottom, whereas the template lists left, top, right,
    // bottom. Hence 2 and 3 appear swapped.
    EXPECT_EQ(win->GetInsets(), FloatInsets(1, 3, 2, 4));
    EXPECT_EQ(win->GetShowEffect(), L"test_mark");
    ASSERT_NE(win->GetBackground(), nullptr);
    EXPECT_EQ(win->GetWidgets().back().get(), win->GetBackground()) << "the background lies behind the children";
    EXPECT_NE(win->GetWidget("ok"), nullptr);
    EXPECT_EQ(win->GetToolTipLabel(), nullptr) << "no label_template: no tool tips";
    // The window has no label here, so the call must return without using one.
    win->ShowToolTip(P(5, 5), L"ignored");

    Manager().SetMainWindow(win);
    EXPECT_EQ(Manager().GetMainWindow(), first) << "the switch waits for the next update";
    // The point would hit the "ok" widget of the new window, so an early switch would show up as
    // an entry in Events.
    Manager().OnMouseDown(P(15, 25), CBaseWidget::LeftButton, 0);
    EXPECT_TRUE(Events().empty()) << "events still go to the old main window";

    Manager().Update();
    EXPECT_EQ(Manager().GetMainWindow(), win);
    EXPECT_EQ(App->GetTopWindow(), win);
    EXPECT_EQ(first->Closes, 1);
    EXPECT_EQ(g_EffectsMade, 1);
    EXPECT_TRUE(win->GetShowEffect().empty()) << "played once";
    EXPECT_EQ(win->GetEffects().size(), 1u);
    EXPECT_EQ(sounds.Played, (std::vector<std::string>{"no_such_sound"})) << "through the GUI sound player";

    Manager().OnMouseDown(P(15, 25), CBaseWidget::LeftButton, 0);
    // Searched for instead of compared with the whole list, because the switch has already logged
    // "first:close". The point (15, 25) minus the widget's position (10, 20) gives the 5 5 in the
    // entry.
    EXPECT_NE(std::find(Events().begin(), Events().end(), "ok:down 5 5 0"), Events().end());

    // Closing: the unknown hide effect is ignored and cleared; a second opening plays no effect.
    EXPECT_TRUE(win->OnClose());
    EXPECT_TRUE(win->GetHideEffect().empty());
    // The show effect's name was cleared when it was played, so the count stays at 1. The sound's
    // name is kept and plays again.
    win->OnOpen();
    EXPECT_EQ(g_EffectsMade, 1);
    EXPECT_EQ(sounds.Played.size(), 2u) << "the open sound plays at every opening";
}

// A null request counts as no request, so it cannot be used to remove the main window. Setting
// FlagDead does remove it, at the next Update, and leaves no top window.
TEST_F(WindowTest, NullMainWindowChangesNothingAndDeadMainWindowIsDropped)
{
    boost::intrusive_ptr<CCountingWindow> a = MakeCounting("a");
    Show(a);
    Manager().SetMainWindow(nullptr);
    Manager().Update();
    EXPECT_EQ(Manager().GetMainWindow(), a);
    a->AddFlags(CBaseWidget::FlagDead);
    Manager().Update();
    EXPECT_EQ(Manager().GetMainWindow(), nullptr);
    EXPECT_EQ(App->GetTopWindow(), nullptr);
}

TEST_F(WindowTest, ChildWindowTakesAllInputAndDisabledChildSwallowsIt)
{
    boost::intrusive_ptr<CCountingWindow> main = MakeCounting("main");
    // Covers the whole main window, so any click that gets past the dialog would leave an entry.
    WidgetPtr below(new CRecorder("below", 0));
    below->SetSize(400, 300);
    main->AddWidget(below);
    Show(main);

    boost::intrusive_ptr<CCountingWindow> dlg = MakeCounting("dlg", 100, 100);
    dlg->SetOffset(50, 50);
    WidgetPtr inDialog(new CRecorder("inside", 0));
    inDialog->SetSize(100, 100);
    dlg->AddWidget(inDialog);
    // Unlike a change of main window, this opens the child at once: the checks below run without
    // an Update.
    main->AddChildWindow(dlg);
    EXPECT_EQ(dlg->GetParentWindow(), main.get());
    EXPECT_EQ(dlg->Opens, 1);
    EXPECT_EQ(App->GetTopWindow(), dlg);
    EXPECT_EQ(dlg->GetAbsPos(true), qv::misc::Vector<float>(50, 50));

    Events().clear();
    // The dialog lies at (50, 50), so its child sees (60, 70) as (10, 20). The single entry shows
    // that the widget below got nothing.
    Manager().OnMouseDown(P(60, 70), CBaseWidget::LeftButton, 0);
    EXPECT_EQ(Events(), std::vector<std::string>({"inside:down 10 20 0"}));

    dlg->AddFlags(CBaseWidget::FlagDisabled);
    Events().clear();
    // Called on the window directly to see the return value. The point lies outside the dialog and
    // over "below", yet the disabled child still makes the window report the input as handled.
    EXPECT_TRUE(main->OnMouseDown(P(5, 5), CBaseWidget::LeftButton, 0, false));
    EXPECT_TRUE(main->OnKeyDown(65, 0, 0, false));
    EXPECT_TRUE(Events().empty());

    // A dead child window is removed at the next update; its parent link is cleared.
    dlg->RemFlags(CBaseWidget::FlagDisabled);
    dlg->AddFlags(CBaseWidget::FlagDead);
    Manager().Update();
    EXPECT_EQ(main->GetChildWindow(), nullptr);
    EXPECT_EQ(dlg->GetParentWindow(), nullptr);
    EXPECT_EQ(dlg->Closes, 1);
}

TEST_F(WindowTest, DoModalRunsTheNestedLoopAndKeepsAChildThatRefusesToClose)
{
    boost::intrusive_ptr<CCountingWindow> main = MakeCounting("main");
    Show(main);
    boost::intrusive_ptr<CCountingWindow> dlg = MakeCounting("dlg", 100, 100);
    // EndModal leaves its code behind, so calling it before DoModal makes the nested loop come
    // back with 5 without any real input.
    dlg->EndModal(5);
    EXPECT_EQ(std::count(Log->begin(), Log->end(), "platform.EndModalLoop"), 1);
    // Emptied so that the count of RunModalLoop entries covers the following DoModal alone.
    Log->clear();
    EXPECT_EQ(main->DoModal(dlg), 5);
    EXPECT_EQ(std::count(Log->begin(), Log->end(), "platform.RunModalLoop"), 1);
    EXPECT_EQ(dlg->Opens, 1);
    EXPECT_EQ(dlg->Closes, 1);
    EXPECT_EQ(main->GetChildWindow(), nullptr);

    // DoModal returns its code even if the child refuses to close. The difference is in the links:
    // the child stays attached to its parent, and callers cannot see this from the code 9.
    dlg->CloseAnswer = false;
    dlg->EndModal(9);
    EXPECT_EQ(main->DoModal(dlg), 9);
    EXPECT_EQ(main->GetChildWindow(), dlg) << "OnClose said no";
    EXPECT_EQ(dlg->GetParentWindow(), main.get());

    // Replacing the child lets the former one go without asking.
    boost::intrusive_ptr<CCountingWindow> other = MakeCounting("other");
    main->AddChildWindow(other);
    EXPECT_EQ(dlg->GetParentWindow(), nullptr);
    // One call came from each of the two DoModal runs. The replacement adds no third, so a
    // replaced child gets no chance to object.
    EXPECT_EQ(dlg->Closes, 2);
    // Both the local handle and the manager hold the main window. It is destroyed once both let
    // go, and that is when the child's parent link is cleared.
    main.reset();
    Manager().Clear();
    EXPECT_EQ(other->GetParentWindow(), nullptr) << "a dying parent clears the link";
}

// A key goes to the focused widget first and then, as a broadcast, to widgets that asked for it.
// The trailing "b" in an entry marks the broadcast.
TEST_F(WindowTest, FocusedWidgetGetsKeysFirstAndLosesFocusWhenItLeaves)
{
    boost::intrusive_ptr<CCountingWindow> main = MakeCounting("main");
    boost::intrusive_ptr<CRecorder> plain(new CRecorder("plain", 0));
    boost::intrusive_ptr<CRecorder> keen(new CRecorder("keen", CWidget::BroadcastOnKeyDown));
    main->AddWidget(plain);
    main->AddWidget(keen);
    Show(main);

    keen->SetChildFocused(keen.get()); // widgets reach the window through their parents
    EXPECT_TRUE(keen->IsFocused());
    Events().clear();
    Manager().OnKeyDown(QV_RETURN, 0, 0);
    EXPECT_EQ(Events(), std::vector<std::string>({"keen:keydown 10012 0", "keen:keydown 10012 0 b"}))
        << "a focused widget that wants broadcast keys hears each key twice";

    // There is one focus per window, so giving it to plain takes it from keen. As keen asked for
    // broadcasts, it still hears the key, but after plain and once.
    plain->SetChildFocused(plain.get());
    EXPECT_FALSE(keen->IsFocused());
    EXPECT_TRUE(plain->IsFocused());
    Events().clear();
    Manager().OnKeyDown(QV_ESC, 0, 0);
    EXPECT_EQ(Events(), std::vector<std::string>({"plain:keydown 10014 0", "keen:keydown 10014 0 b"}));

    // Removed from the tree: the focus goes with it, no key reaches it again.
    main->RemoveWidget(plain.get());
    // RemoveWidget only marks the widget. This Update takes it out of the tree, and the focus goes
    // with it.
    Manager().Update();
    EXPECT_EQ(main->GetFocusedWidget(), nullptr);
    EXPECT_FALSE(plain->IsFocused());
    Events().clear();
    Manager().OnKeyDown(QV_TAB, 0, 0);
    EXPECT_EQ(Events(), std::vector<std::string>({"keen:keydown 10013 0 b"}));

    // A focused widget whose only other holder lets go stays alive for the window
    // until it is seen outside the tree; nothing dangles.
    keen->SetChildFocused(keen.get());
    CRecorder* raw = keen.get();
    keen.reset();
    // After this the window's focus reference is the last one. No Update follows, so OnKeyDown
    // itself has to notice that the focused widget has left the tree, drop it and report the key
    // as not handled.
    main->RemoveAllWidgets();
    Events().clear();
    EXPECT_FALSE(main->OnKeyDown(QV_TAB, 0, 0, false));
    EXPECT_EQ(main->GetFocusedWidget(), nullptr);
    (void)raw;
}

// The window moves by the distance between the pointer and the grabbed point, and the result is
// then limited to the screen. Points are relative to the window, so each move is measured from
// where the window stands now.
TEST_F(WindowTest, DragStopsAtTheVirtualScreenEdge)
{
    Hooks->SourceWidth = 1024;
    Hooks->SourceHeight = 768;
    boost::intrusive_ptr<CCountingWindow> main = MakeCounting("main", 200, 100);
    main->SetOffset(800, 10);
    Show(main);
    // The manager's direct delivery takes points in the main window's coordinates.
    Manager().OnMouseDown(P(10, 10), CBaseWidget::LeftButton, 0);
    EXPECT_TRUE(main->IsDragging());
    // The pointer is 190 to the right of the grabbed point, which would give 800 + 190 = 990. The
    // limit is 1024 - 200 = 824.
    Manager().OnMouseMove(P(200, 10), 0);
    EXPECT_EQ(main->GetOffset(), qv::misc::Vector<float>(824, 10)) << "right edge at the screen edge";
    // The distance is (-310, -410). This gives 824 - 310 = 514 across, and 10 - 410 = -400 down,
    // which is limited to 0.
    Manager().OnMouseMove(P(-300, -400), 0);
    EXPECT_EQ(main->GetOffset(), qv::misc::Vector<float>(514, 0));
    Manager().OnMouseUp(P(0, 0), CBaseWidget::LeftButton, 0);
    EXPECT_FALSE(main->IsDragging());
    // After the button is released a move must change nothing, so the offset is compared with the
    // previous one.
    Manager().OnMouseMove(P(50, 50), 0);
    EXPECT_EQ(main->GetOffset(), qv::misc::Vector<float>(514, 0));

    // Not moveable, or a click outside the window's rectangle: no drag.
    main->SetCanDrag(false);
    Manager().OnMouseDown(P(10, 5), CBaseWidget::LeftButton, 0);
    EXPECT_FALSE(main->IsDragging());
    main->SetCanDrag(true);
    Manager().OnMouseDown(P(-10, 5), CBaseWidget::LeftButton, 0);
    EXPECT_FALSE(main->IsDragging());
    // A child that takes the click keeps the window still.
    WidgetPtr taker(new CRecorder("taker", 0));
    taker->SetSize(50, 50);
    main->AddWidget(taker);
    // The same point could start a drag now that moving is allowed again. The child covers it and
    // takes the click first.
    Manager().OnMouseDown(P(10, 5), CBaseWidget::LeftButton, 0);
    EXPECT_FALSE(main->IsDragging());
}

TEST_F(WindowTest, ToolTipShowsAfterTheHoverDelayAndHidesWhenThePointerLeaves)
{
    // The clock reads this variable by reference, so adding to it moves time on. The time manager
    // sees the change at its next Tick, and the tool tip at the Update after that, hence the
    // repeated three steps.
    double now = 1000000.0;
    const qvtest::CScopedClock clock([&now] { return now; });
    qv::core::CTimeManager& time = qv::core::CTimeManager::Instance();
    // Brings the time manager to the test's clock before hovering starts; otherwise the wait would
    // be measured from another time base.
    time.Tick();

    std::unique_ptr<qv::core::CSettings> doc;
    WindowPtr win = LoadWindow("<window id=\"w\" window_template=\"t\" width=\"300\" height=\"200\">"
                               "  <recorder_widget abs_pos=\"true\" id=\"btn\" x=\"100\" y=\"100\" width=\"50\" height=\"20\""
                               "     tool_tip_text=\"Hello\"/>"
                               "</window>"
                               "<templates><window_template id=\"t\" label_template=\"tip\"/></templates>",
                               &doc);
    win->SetSize(300, 200);
    ASSERT_NE(win->GetToolTipLabel(), nullptr);
    EXPECT_TRUE(win->GetToolTipLabel()->GetFlags() & CBaseWidget::FlagHidden);
    Show(win);
    CWidget* btn = win->GetWidget("btn").get();
    auto* helper = dynamic_cast<CToolTipHelperWidget*>(btn->GetWidget("ToolTipHelperWidget").get());
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(btn->GetSize(), qv::misc::Vector<float>(50, 20));
    EXPECT_EQ(btn->GetOffset(), qv::misc::Vector<float>(100, 100));
    // The helper must cover its widget completely, since it is the helper that notices the
    // pointer.
    EXPECT_EQ(helper->GetSize(), qv::misc::Vector<float>(50, 20));

    Manager().OnMouseMove(P(110, 105), 0);
    EXPECT_TRUE(helper->IsHovering());
    now += 400;
    time.Tick();
    Manager().Update();
    EXPECT_FALSE(helper->IsShown());
    Manager().OnMouseMove(P(120, 110), 0); // moving inside does not restart the wait
    // This makes exactly 500 ms since the pointer came in, and the tip needs more than that. One
    // further millisecond shows it; had the second move restarted the wait, only 101 ms would have
    // passed by then.
    now += 100;
    time.Tick();
    Manager().Update();
    EXPECT_FALSE(helper->IsShown()) << "500 ms are not enough";
    now += 1;
    time.Tick();
    Manager().Update();
    EXPECT_TRUE(helper->IsShown());
    CLabelWidget* label = win->GetToolTipLabel();
    EXPECT_FALSE(label->GetFlags() & CBaseWidget::FlagHidden);
    EXPECT_EQ(label->GetText(), L"Hello");
    // The tip follows the last pointer position (y 110) and not the point where hovering began,
    // with 30 added below it.
    EXPECT_FLOAT_EQ(label->GetOffset().Y, 110 + 30);

    // Hiding does not wait for an Update: the move out of the widget clears the tip at once.
    Manager().OnMouseMove(P(10, 10), 0);
    EXPECT_TRUE(label->GetFlags() & CBaseWidget::FlagHidden);
    EXPECT_FALSE(helper->IsShown());
}

TEST_F(WindowTest, ToolTipIsKeptInsideTheWindow)
{
    std::unique_ptr<qv::core::CSettings> doc;
    WindowPtr win = LoadWindow("<window id=\"w\" window_template=\"t\"/>"
                               "<templates><window_template id=\"t\" label_template=\"tip\"/></templates>",
                               &doc);
    win->SetSize(300, 200);
    CLabelWidget* label = win->GetToolTipLabel();
    ASSERT_NE(label, nullptr);
    label->SetSize(80, 20); // no font: the label keeps the size it has
    // The point lies beyond the 300 by 200 window, so the label is pushed back until it just fits:
    // 300 - 80 = 220 and 200 - 20 = 180.
    win->ShowToolTip(P(400, 250), L"tip");
    EXPECT_EQ(label->GetOffset(), qv::misc::Vector<float>(300 - label->GetSize().X, 200 - label->GetSize().Y));
    // Negative points are limited to 0 on both axes. A result of 0 for y = -10 also shows that
    // ShowToolTip itself does not add the distance of 30 seen when hovering.
    win->ShowToolTip(P(-50, -10), L"tip");
    EXPECT_EQ(label->GetOffset(), qv::misc::Vector<float>(0, 0));
    win->HideToolTip();
    // Compares the whole flag word, so hiding must leave no other bit set on the label.
    EXPECT_EQ(label->GetFlags(), static_cast<int>(CBaseWidget::FlagHidden));
}
