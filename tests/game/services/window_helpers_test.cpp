// The window helpers: modal windows built from the GUI group and run over the
// real platform object's nested message loop (offscreen driver), the top-most
// window, the enclosing window of a widget and the edit widgets' refused
// characters.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameTestEnv.h"
#include "game/services/GameHelpers.h"
#include "linux/StandaloneApplication.h"
#include "qv/core/Application.h"
#include "qv/diag/Log.h"
#include "qv/gui/EditWidget.h"
#include "qv/gui/WidgetManager.h"
#include "qv/gui/Window.h"
#include "support/FakePlatform.h"
#include "support/FrameApp.h"
#include "support/GlContext.h"
#include "support/TempFolder.h"

using namespace qvtest;
using qv::gui::CBaseWindow;
using qv::gui::CWidget;
using qv::gui::CWindow;
using qv::gui::WidgetPtr;
using qv::gui::WindowPtr;
using qv::misc::Vector;

namespace {

/// Collects the log lines while alive.
struct LogCollector
{
    // The observer captures this, so the collector has to stay at one address until its destructor
    // takes the observer away.
    LogCollector()
    {
        qv::diag::CLog::Instance().SetObserver(
            [this](const char*, int, const std::string& message) { Lines.push_back(message); });
    }
    // Sets an empty observer and not the one before it, so collectors are not meant to be nested.
    ~LogCollector() { qv::diag::CLog::Instance().SetObserver(qv::diag::CLog::Observer()); }
    bool Contains(const std::string& text) const
    {
        for (const std::string& l : Lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> Lines;
};

// The wanted window lies two groups deep and after another window, so a lookup that took the first
// window or only looked at the top level would fail. Its size and moveable="false" are values the
// tests read back to see that the element was loaded.
const char* kGui = R"(<GUI>
    <window id="other" width="50" height="50"/>
    <screens><menu><window id="dlg" width="200" height="100" moveable="false"/></menu></screens>
</GUI>)";

/// The real platform object with a 1024 x 768 main window installed.
class ModalWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PinGlLibraries();
        App = std::make_unique<FrameApp>();
        Platform = std::make_unique<qv::core::CStandaloneApplicationLinux>();
        // The application gets a plain pointer and the fixture keeps ownership, so Platform has to
        // outlive App. It is set before Init, which needs it to start.
        App->SetSystemIntegration(Platform.get());
        ASSERT_TRUE(App->Init()) << SDL_GetError();
        gametest::InstallGroup("GUI", kGui);
        gametest::InstallGroup("GUITemplates", "<GUITemplates/>");
        Main = new CWindow();
        Main->SetSize(1024, 768);
        App->SetMainWindow(Main);
    }
    void TearDown() override
    {
        // The fixture's reference to the window goes first, while the application is still there.
        // App is then destroyed before Platform, whose address it was given in SetUp.
        Main.reset();
        App->DoShutdown();
        App.reset();
        Platform.reset();
    }

    /// Runs the loop: at frame 2 `open` runs (as a script would call it), and
    /// inside the modal loop `inside` sees the top window once, which then
    /// ends it with 7. The loop stops after `open` returned.
    void RunDialog(const std::function<int()>& open, const std::function<void(CBaseWindow& top)>& inside)
    {
        // The outer and the nested loop both call this handler, and the loop depth tells them
        // apart. The call at frame 2 stays inside open() while the nested loop runs, so later
        // frames enter the handler again at depth 2 before that first call has finished.
        App->OnFrame = [&](int frame) {
            if (frame == 2 && Platform->GetLoopDepth() == 1)
            {
                Result = open();
                DepthAfter = Platform->GetLoopDepth();
                App->Stop();
            }
            else if (frame > 2 && Platform->GetLoopDepth() == 2)
            {
                // The counted reference keeps the dialog alive through the callback and EndModal,
                // even if its parent lets it go meanwhile.
                boost::intrusive_ptr<CBaseWindow> top = kd::GetTopWindow();
                ASSERT_TRUE(top);
                ++Inside;
                inside(*top);
                // The 7 comes back as the return value of open() and ends up in Result.
                top->EndModal(7);
            }
            else if (frame > 50)
                App->Stop(); // a dialog that never ended
        };
        App->Run();
    }

    RestoreWorkingDirectory m_Cwd; // the application enters m_Dir, which the test removes
    CTempDir m_Dir;
    // Built from m_Dir's path, so both environment members have to be declared after the folder.
    CScopedEnv m_DataEnv{"QV_DATA_DIR", m_Dir.Path()};
    CScopedEnv m_XdgEnv{"XDG_DATA_HOME", m_Dir.Path()};
    std::unique_ptr<FrameApp> App;
    std::unique_ptr<qv::core::CStandaloneApplicationLinux> Platform;
    WindowPtr Main;
    // Neither the 7 of an ended dialog nor the -1 of a refused one, so an open() that never ran
    // can be told from both.
    int Result = -100;
    int DepthAfter = -1;
    int Inside = 0;
};

TEST_F(ModalWindows, DialogFromTheGuiGroupRunsCentredOverTheNestedLoop)
{
    // The id is looked up while the loop runs, and the expected offset is half the space left in
    // the main window: (1024 - 200) / 2 = 412 and (768 - 100) / 2 = 334.
    RunDialog([&] { return kd::ModalWindow("dlg", Main.get()); },
              [&](CBaseWindow& top) {
                  EXPECT_NE(&top, Main.get());
                  EXPECT_EQ(top.GetId().str(), "dlg") << "found below nested groups, not the first window";
                  EXPECT_EQ(top.GetParentWindow(), Main.get());
                  EXPECT_EQ(top.GetSize(), Vector<float>(200, 100));
                  EXPECT_EQ(top.GetOffset(), Vector<float>(412, 334));
                  ASSERT_NE(dynamic_cast<CWindow*>(&top), nullptr);
                  EXPECT_FALSE(static_cast<CWindow&>(top).IsCanDrag()) << "loaded from its element";
              });
    EXPECT_EQ(Inside, 1);
    EXPECT_EQ(Result, 7);
    EXPECT_EQ(DepthAfter, 1) << "the nested loop has returned";
    EXPECT_FALSE(Main->GetChildWindow()) << "the dialog is let go afterwards";
    EXPECT_EQ(kd::GetTopWindow(), Main);
}

TEST_F(ModalWindows, CallerMadeWindowAndNilParentGoOverTheTopWindow)
{
    // A dialog is already open over the main window; nil puts the new one over it.
    WindowPtr first(new CWindow());
    first->SetSize(600, 400);
    App->GetWidgetManager().Update(); // the main window is installed
    Main->AddChildWindow(first);
    ASSERT_EQ(kd::GetTopWindow(), first);

    // Made without a size: the 200 x 100 comes from the "dlg" element. Centred in the 600 x 400
    // window that gives (600 - 200) / 2 = 200 and (400 - 100) / 2 = 150, whereas centring in the
    // main window would give 412, 334.
    WindowPtr own(new CWindow());
    RunDialog([&] { return kd::ModalWindowFromTemplate(own, "dlg", nullptr); },
              [&](CBaseWindow& top) {
                  EXPECT_EQ(&top, own.get());
                  EXPECT_EQ(top.GetParentWindow(), first.get());
                  EXPECT_EQ(top.GetOffset(), Vector<float>(200, 150)) << "centred in the window below it";
              });
    EXPECT_EQ(Result, 7);
    EXPECT_EQ(first->GetChildWindow(), nullptr);
    EXPECT_EQ(Main->GetChildWindow(), first) << "the window below stays";
}

TEST_F(ModalWindows, UnknownIdOrMissingWindowIsRefusedWithoutALoop)
{
    // Gets the main window installed without running the loop, so the depth of 0 checked below is
    // that of a platform whose loop was never entered.
    App->GetWidgetManager().Update();
    LogCollector log;
    EXPECT_EQ(kd::ModalWindow("nope", Main.get()), -1);
    EXPECT_TRUE(log.Contains("no window \"nope\" in GUI"));
    // Here the id is known and the parent is given, so the missing window alone causes the
    // refusal.
    EXPECT_EQ(kd::ModalWindowFromTemplate(nullptr, "dlg", Main.get()), -1);
    EXPECT_EQ(Platform->GetLoopDepth(), 0);
    EXPECT_FALSE(Main->GetChildWindow());
}

TEST(WindowHelpers, NilParentWithoutAnyWindowIsRefused)
{
    // An application left over from another test could supply a top window for the nil parent, and
    // the refusal would then not be tested.
    ASSERT_EQ(qv::core::CApplication::GetCurrent(), nullptr);
    LogCollector log;
    EXPECT_EQ(kd::ModalWindow("dlg", nullptr), -1);
    EXPECT_TRUE(log.Contains("no window to show \"dlg\" over"));
    EXPECT_FALSE(kd::GetTopWindow()) << "no application";
}

TEST(WindowHelpers, TopWindowFollowsTheChildWindows)
{
    // Declared before the folder and so destroyed after it: the working directory is put back
    // last.
    RestoreWorkingDirectory cwd;
    CTempDir dir;
    CScopedEnv data("QV_DATA_DIR", dir.Path());
    CScopedEnv xdg("XDG_DATA_HOME", dir.Path());
    auto log = std::make_shared<CallLog>();
    qv::core::CApplication app(std::make_unique<CRecordingHooks>(log));
    EXPECT_FALSE(kd::GetTopWindow()) << "no main window";

    WindowPtr main(new CWindow()), a(new CWindow()), b(new CWindow());
    app.SetMainWindow(main);
    app.GetWidgetManager().Update();
    EXPECT_EQ(kd::GetTopWindow(), main);
    main->AddChildWindow(a);
    a->AddChildWindow(b);
    EXPECT_EQ(kd::GetTopWindow(), b);
    // Takes b off the chain main, a, b, so the search from the main window now ends at a.
    a->RemoveChildWindow();
    EXPECT_EQ(kd::GetTopWindow(), a);
}

// Needs no application: the search only follows the parents of the widgets built here.
TEST(WindowHelpers, ParentWindowIsTheNearestWindowAboveTheWidget)
{
    WindowPtr window(new CWindow());
    WidgetPtr outer(new CWidget("outer", 0, 0)), inner(new CWidget("inner", 0, 0));
    window->AddWidget(outer);
    outer->AddWidget(inner);
    EXPECT_EQ(kd::FindParentWindow(inner.get()), window.get());
    EXPECT_EQ(kd::FindParentWindow(outer.get()), window.get());

    // A widget tree that was never added to a window, so climbing from the child runs out of
    // parents at "loose".
    WidgetPtr loose(new CWidget("loose", 0, 0)), child(new CWidget("child", 0, 0));
    loose->AddWidget(child);
    EXPECT_EQ(kd::FindParentWindow(child.get()), nullptr) << "the chain ends without a window";
    EXPECT_EQ(kd::FindParentWindow(loose.get()), nullptr) << "the widget itself is not considered";
    EXPECT_EQ(kd::FindParentWindow(nullptr), nullptr);
}

TEST(WindowHelpers, ExcludedSymbolsBecomeTheEditWidgetsRefusedCharacters)
{
    // The refused characters are static, shared by all edit widgets in the process, so a copy is
    // kept and put back at the end for the tests that follow.
    const std::wstring before = qv::gui::CEditWidget::GetForbiddenChars();
    // Emptied first, so that the characters found afterwards must come from the call under test.
    qv::gui::CEditWidget::SetForbiddenChars(L"");
    kd::SetExcludedSymbols(nullptr);
    EXPECT_EQ(qv::gui::CEditWidget::GetForbiddenChars(), kd::GetExcludedSymbols());
    // Fixes the length too, since the comparison above would also hold if both strings were empty.
    EXPECT_EQ(qv::gui::CEditWidget::GetForbiddenChars().size(), 38u);
    qv::gui::CEditWidget::SetForbiddenChars(before.c_str());
}

} // namespace
