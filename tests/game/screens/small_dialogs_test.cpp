// The small dialog windows: the screen-mode confirmation's time-out, Return
// and Escape turned into child actions, and the hint bubble's placement
// beside its target.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GameTestEnv.h"
#include "GameplayFixture.h"
#include "GuiTestApp.h"
#include "SdlInput.h"
#include "TestTextures.h"
#include "game/play/world/BubbleHelpWindow.h"
#include "game/screens/SmallDialogs.h"
#include "qv/core/TimeManager.h"
#include "qv/gui/EditWidget.h"
#include "qv/graphics/Renderer.h"
#include "qv/misc/Matrix.h"

namespace {

typedef qv::misc::Vector<float> Vec;

class SmallDialogsTest : public ::testing::Test
{
protected:
    SmallDialogsTest() : Main(new qv::gui::CWindow()), Input(Gui.Manager())
    {
        Main->SetSize(1024, 768);
        Main->SetCanDrag(false);
        Gui.App->SetMainWindow(Main);
        Gui.App->GetRenderer().SetSourceResolution(1024, 768);
        Gui.Manager().Update();
    }

    /// One frame: the clock moves by `ms`, then the widgets update.
    void Frame(float ms)
    {
        qv::core::CTimeManager::Instance().GetRoot()->Tick(ms);
        Gui.Manager().Update();
    }

    gametest::GuiTestApp Gui;
    gametest::GameTimerTree Timers;
    gametest::RecordingMainLua Lua;
    qv::gui::WindowPtr Main;
    gametest::SdlInput Input;
};

TEST_F(SmallDialogsTest, ResolutionDialogCallsItsFunctionStrictlyAfterTheTimeOut)
{
    ASSERT_TRUE(Lua.Lua().Run("function restore_mode(dialog) record('restore') end"));
    boost::intrusive_ptr<kd::CResolutionApplyDialog> dialog(new kd::CResolutionApplyDialog("restore_mode", 100.0f));
    Main->AddChildWindow(dialog);

    Frame(60.0f);
    Frame(40.0f);
    EXPECT_EQ(dialog->GetElapsed(), 100.0f);
    EXPECT_EQ(Lua.Calls(), "") << "exactly the time-out does not fire";
    Frame(1.0f);
    EXPECT_EQ(Lua.Calls(), "restore");
    EXPECT_EQ(dialog->GetElapsed(), 0.0f) << "the count starts again";

    // Still open: the function comes again after every further period, and the
    // count runs on the root group, so a paused game does not hold it.
    gametest::GameTimerTree::Get("game")->Pause(true);
    Frame(100.0f);
    EXPECT_EQ(Lua.Calls(), "restore");
    Frame(0.5f);
    EXPECT_EQ(Lua.Calls(), "restore restore");
    gametest::GameTimerTree::Get("game")->Pause(false);
    EXPECT_TRUE(Lua.Errors.empty());
}

TEST_F(SmallDialogsTest, ResolutionDialogEdgeCases)
{
    ASSERT_TRUE(Lua.Lua().Run("function restore_mode(dialog) record('restore') end"));

    // A time-out of 0 fires at the first frame with any time passing.
    boost::intrusive_ptr<kd::CResolutionApplyDialog> zero(new kd::CResolutionApplyDialog("restore_mode", 0.0f));
    Main->AddChildWindow(zero);
    Frame(0.0f);
    EXPECT_EQ(Lua.Calls(), "");
    Frame(0.25f);
    EXPECT_EQ(Lua.Calls(), "restore");

    // No name: nothing is called, yet the count starts again.
    boost::intrusive_ptr<kd::CResolutionApplyDialog> silent(new kd::CResolutionApplyDialog("", 10.0f));
    Main->AddChildWindow(silent);
    Frame(11.0f);
    EXPECT_EQ(silent->GetElapsed(), 0.0f);
    EXPECT_EQ(Lua.Calls(), "restore");
    EXPECT_TRUE(Lua.Errors.empty());

    // A name that names nothing is reported, and the dialog keeps going.
    boost::intrusive_ptr<kd::CResolutionApplyDialog> missing(new kd::CResolutionApplyDialog("no_such.fn", 10.0f));
    Main->AddChildWindow(missing);
    Frame(11.0f);
    ASSERT_EQ(Lua.Errors.size(), 1u);
    EXPECT_EQ(Lua.Errors[0], "CallLuaFunction: error - can't find function no_such.fn.");
    EXPECT_EQ(missing->GetElapsed(), 0.0f);
}

TEST_F(SmallDialogsTest, ResolutionDialogMayBeClosedByItsOwnFunction)
{
    // The usual script: put the old mode back and close the dialog.
    ASSERT_TRUE(Lua.Lua().Run("function restore_mode(dialog) record('restore') close_dialog() end"));
    boost::intrusive_ptr<kd::CResolutionApplyDialog> dialog(new kd::CResolutionApplyDialog("restore_mode", 5.0f));
    Main->AddChildWindow(dialog);
    qv::gui::CWindow* main = Main.get();
    lua_State* L = Lua.Lua().GetLuaState();
    lua_pushlightuserdata(L, main);
    lua_pushcclosure(
        L,
        [](lua_State* s) {
            static_cast<qv::gui::CWindow*>(lua_touserdata(s, lua_upvalueindex(1)))->RemoveChildWindow();
            return 0;
        },
        1);
    lua_setglobal(L, "close_dialog");
    dialog.reset();

    Frame(6.0f);
    EXPECT_EQ(Lua.Calls(), "restore");
    EXPECT_FALSE(Main->GetChildWindow());
    Frame(6.0f);
    EXPECT_EQ(Lua.Calls(), "restore");
}

TEST_F(SmallDialogsTest, ReturnAndEscapeBecomeChildActionsUnlessTheWindowTookThem)
{
    ASSERT_TRUE(Lua.Lua().Run("keys = {}\n"
                              "function keys.OnChildAction(window, action, sender) record(action) end\n"
                              "own_return = false\n"
                              "function keys.OnKeyDown(window, key, state, extra, broadcast)\n"
                              "  if key == 10012 and own_return then record('own') return true end\n"
                              "  return false\n"
                              "end"));
    boost::intrusive_ptr<kd::COnKeyDownWindow> window(new kd::COnKeyDownWindow());
    window->SetLua(&Lua.Lua());
    window->SetLuaOverloadTable("keys");
    Main->AddChildWindow(window);

    Input.Key(SDLK_RETURN);
    Input.Key(SDLK_ESCAPE);
    Input.Key(SDLK_TAB);
    EXPECT_EQ(Lua.Calls(), "key_down_enter key_down_escape") << "other keys are not actions";

    // The window's own handler took Return: no action.
    ASSERT_TRUE(Lua.Lua().Run("own_return = true"));
    Input.Key(SDLK_RETURN);
    EXPECT_EQ(Lua.Calls(), "key_down_enter key_down_escape own");
    EXPECT_TRUE(Lua.Errors.empty());
}

// A focused one-line edit ends its input on Return (it gives up the focus),
// yet the dialog still answers Return and Escape, and the edit keeps the
// focus through the answer; a multiline edit keeps Return for its line
// break, and other keys stay with the edit.
TEST_F(SmallDialogsTest, ReturnAndEscapeAnswerTheDialogWhileAnEditHasTheFocus)
{
    // The edit's own reports ("lost_focus", "text_changed") are not the point here.
    ASSERT_TRUE(Lua.Lua().Run("keys = {}\n"
                              "function keys.OnChildAction(window, action, sender)\n"
                              "  if action:sub(1, 8) == 'key_down' then record(action) end\n"
                              "end"));
    struct Case
    {
        bool multiline;
        SDL_Keycode key;
        const char* calls;
    };
    const Case cases[] = {
        {false, SDLK_RETURN, "key_down_enter"},
        {false, SDLK_ESCAPE, "key_down_escape"},
        {false, SDLK_LEFT, ""},
        {true, SDLK_RETURN, ""},
        {true, SDLK_ESCAPE, "key_down_escape"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.multiline ? "multiline " : "one line ") + SDL_GetKeyName(c.key));
        boost::intrusive_ptr<kd::COnKeyDownWindow> window(new kd::COnKeyDownWindow());
        window->SetLua(&Lua.Lua());
        window->SetLuaOverloadTable("keys");
        window->SetSize(400, 200);
        boost::intrusive_ptr<qv::gui::CEditWidget> edit(new qv::gui::CEditWidget(
            qv::graphics::CImage(), qv::graphics::CImage(), L"Ann", nullptr, qv::gui::FloatInsets(),
            qv::StringA88("name"), 0, 0));
        edit->SetMultiline(c.multiline);
        edit->SetSize(200, 40);
        window->AddWidget(edit);
        window->SetChildFocused(edit.get());
        Main->AddChildWindow(window);
        ASSERT_TRUE(Lua.Lua().Run("calls = {}"));

        Input.Key(c.key);
        EXPECT_EQ(Lua.Calls(), c.calls);
        EXPECT_EQ(window->GetFocusedWidget(), edit.get());
        EXPECT_TRUE(edit->IsFocused());
        Main->RemoveChildWindow();
    }
    EXPECT_TRUE(Lua.Errors.empty());
}

TEST_F(SmallDialogsTest, KeyActionsComeFromOneSharedSender)
{
    struct Recorder : kd::COnKeyDownWindow
    {
        void OnChildAction(const char* action, qv::gui::CWidget* sender) override
        {
            Actions += std::string(action) + " ";
            Senders.push_back(sender);
        }
        std::string Actions;
        std::vector<qv::gui::CWidget*> Senders;
    };
    boost::intrusive_ptr<Recorder> a(new Recorder()), b(new Recorder());
    EXPECT_TRUE(a->OnKeyDown(qv::gui::QV_RETURN, 0, 0, false));
    EXPECT_TRUE(b->OnKeyDown(qv::gui::QV_ESC, 0, 0, false));
    EXPECT_FALSE(a->OnKeyDown('A', 0, 0, false));
    EXPECT_EQ(a->Actions, "key_down_enter ");
    EXPECT_EQ(b->Actions, "key_down_escape ");
    ASSERT_NE(a->Senders[0], nullptr);
    EXPECT_EQ(a->Senders[0], b->Senders[0]);
    EXPECT_EQ(a->Senders[0]->GetId(), qv::StringA88());
}

// The bubble beside its target: a 200 x 100 window, a 20 x 10 arrow, gaps of
// 7 (arrow_bonus_size) and 3 (window_arrow_size) on a 1024 x 768 screen.
class BubblePlacementTest : public SmallDialogsTest
{
protected:
    BubblePlacementTest()
    {
        gametest::InstallConstants(
            "<bubble_help arrow_image=\"bg_rock\" arrow_bonus_size=\"7\" window_arrow_size=\"3\"/>");
    }

    boost::intrusive_ptr<kd::CBubbleHelpWindow> Open(const Vec& target, const Vec& size)
    {
        boost::intrusive_ptr<kd::CBubbleHelpWindow> bubble(new kd::CBubbleHelpWindow(target, size));
        m_Docs.push_back(gametest::LoadWindow(*bubble, "<window id=\"hint\" width=\"200\" height=\"100\"/>"));
        return bubble;
    }

private:
    std::vector<std::unique_ptr<qv::core::CSettings>> m_Docs;
};

TEST_F(BubblePlacementTest, OpensOnTheSideWithMoreRoomAndPointsTheArrowAtTheTarget)
{
    ASSERT_TRUE(gametest::DeclareTestTextures());
    struct Case
    {
        const char* name;
        Vec target;
        Vec window;
        Vec arrow;
        int angle;
    };
    // The test textures have no surface here, so the arrow picture is 0 x 0.
    // Right of the middle: x = 700 - 200 - 0 - 0.5 * 40 - 10 = 470, arrow at 203;
    // left of it: x = 300 + 0 + 20 + 10 = 330, arrow at -3. Vertically with
    // height 100 and target 30: below the middle y = 600 - 100 - 0 - 15 - 10
    // = 475, arrow 103; above it y = 200 + 0 + 15 + 10 = 225, arrow -3.
    const Case cases[] = {
        {"lower right", Vec(700, 600), Vec(470, 475), Vec(203, 103), 360},
        {"lower left", Vec(300, 600), Vec(330, 475), Vec(-3, 103), 450},
        {"upper right", Vec(700, 200), Vec(470, 225), Vec(203, -3), 270},
        {"upper left", Vec(300, 200), Vec(330, 225), Vec(-3, -3), 180},
        {"the middle counts as upper left", Vec(512, 384), Vec(542, 409), Vec(-3, -3), 180},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        boost::intrusive_ptr<kd::CBubbleHelpWindow> bubble = Open(c.target, Vec(40, 30));
        ASSERT_EQ(bubble->GetSize(), Vec(200, 100));
        ASSERT_NE(bubble->GetArrow(), nullptr);
        EXPECT_EQ(bubble->GetOffset(), c.window);
        EXPECT_EQ(bubble->GetArrow()->GetOffset(), c.arrow);
        EXPECT_EQ(bubble->GetArrowAngle(), c.angle);
        const float radians = static_cast<float>(c.angle / 180.0 * 3.14159265358979323846);
        EXPECT_EQ(bubble->GetArrow()->GetImage().GetTransformationMatrix(), qv::misc::MatrixRotation(radians));
        EXPECT_FALSE(bubble->IsCanDrag());
    }
}

TEST_F(BubblePlacementTest, MovingTheBubbleKeepsTheArrowOnItsSpotAndAMissingPictureGivesAnEmptyArrow)
{
    gametest::InstallConstants("<bubble_help/>");
    boost::intrusive_ptr<kd::CBubbleHelpWindow> early(new kd::CBubbleHelpWindow(Vec(10, 10), Vec(0, 0)));
    early->SetOffset(5, 6); // before Load: there is no arrow yet
    EXPECT_EQ(early->GetOffset(), Vec(5, 6));

    boost::intrusive_ptr<kd::CBubbleHelpWindow> bubble = Open(Vec(300, 200), Vec(0, 0));
    ASSERT_NE(bubble->GetArrow(), nullptr);
    EXPECT_EQ(bubble->GetArrow()->GetSize(), Vec(0, 0));
    EXPECT_EQ(bubble->GetOffset(), Vec(300, 200));
    const Vec arrowOnScreen = bubble->GetOffset() + bubble->GetArrow()->GetOffset();
    bubble->SetOffset(310, 180);
    EXPECT_EQ(bubble->GetOffset(), Vec(310, 180));
    EXPECT_EQ(bubble->GetOffset() + bubble->GetArrow()->GetOffset(), arrowOnScreen);
}

} // namespace
