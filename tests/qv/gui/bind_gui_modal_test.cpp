// A modal dialog from a script over the real platform object's nested message
// loop (offscreen driver): the dialog's handler table receives a synthetic SDL
// key press inside the loop and ends the dialog, and DoModal returns its result.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "linux/StandaloneApplication.h"
#include "qv/core/Application.h"
#include "qv/gui/Window.h"
#include "qv/lua/BindingFixture.h"
#include "support/FakePlatform.h"
#include "support/FrameApp.h"
#include "support/GlContext.h"
#include "support/TempFolder.h"

namespace {

using qvtest::FrameApp;
using qv::gui::CWindow;
using qv::gui::WindowPtr;

// The functions bound for Lua are plain functions without a fixture pointer, so they reach the
// windows through these two globals. SetUp fills them and TearDown must clear them while the
// application still exists.
WindowPtr g_ModalMain;
WindowPtr g_Dialog;

CWindow* ModalMainWindow()
{
    return g_ModalMain.get();
}
CWindow* Dialog()
{
    return g_Dialog.get();
}

class ScriptedModal : public qvtest::BindingTest
{
protected:
    void SetUp() override
    {
        qvtest::PinGlLibraries();
        App = std::make_unique<FrameApp>();
        Platform = std::make_unique<qv::core::CStandaloneApplicationLinux>();
        App->SetSystemIntegration(Platform.get());
        ASSERT_TRUE(App->Init()) << SDL_GetError();
        g_ModalMain = new CWindow();
        g_ModalMain->SetSize(1024, 768);
        App->SetMainWindow(g_ModalMain);
        g_Dialog = new CWindow();
        g_Dialog->SetSize(200, 100);
        g_Dialog->SetLua(&Lua());
        // Only the table's name is stored here. The test's script creates the dlg table later,
        // before the first key is sent.
        g_Dialog->SetLuaOverloadTable("dlg");
        Declare([](qvbind::CHost& host) {
            qvbind::i::Namespace* globals = qvbind::NewNamespace("");
            qvbind::AddFunction(globals, qvbind::Function("main_window", &ModalMainWindow));
            qvbind::AddFunction(globals, qvbind::Function("dialog", &Dialog));
            host.Insert(globals);
        });
    }
    void TearDown() override
    {
        // The order matters: script objects go first, then the last references to the windows,
        // then the application. The platform goes last because the application was given a raw
        // pointer to it.
        Collect();
        g_Dialog.reset();
        g_ModalMain.reset();
        App->DoShutdown();
        App.reset();
        Platform.reset();
    }

    qvtest::RestoreWorkingDirectory m_Cwd; // the application may change the working directory
    // Declared before the two environment guards because they read its path when they are built.
    // They are also destroyed before it, so the variables are put back before the folder object
    // goes.
    qvtest::CTempDir m_Dir;
    qvtest::CScopedEnv m_DataEnv{"QV_DATA_DIR", m_Dir.Path()};
    qvtest::CScopedEnv m_XdgEnv{"XDG_DATA_HOME", m_Dir.Path()};
    std::unique_ptr<FrameApp> App;
    std::unique_ptr<qv::core::CStandaloneApplicationLinux> Platform;
};

TEST_F(ScriptedModal, TheDialogsHandlerEndsTheLoopAndDoModalReturnsItsResult)
{
    // The handler answers true to both kinds of call but records the key and ends the dialog only
    // for the non-broadcast one, so #keys counts a press once.
    ASSERT_TRUE(Run(R"(
        keys, depth_seen = {}, 0
        dlg = {}
        function dlg.OnKeyDown(w, key, state, extra, broadcast)
          if not broadcast then
            keys[#keys + 1] = key
            w.EndModal(2)
          end
          return true
        end
    )"));
    int depthInside = 0;
    // Starts at a value other than the expected 1, so a DoModal that is never reached fails the
    // check below.
    int depthAfter = -1;
    // This callback runs in the outer and the nested loop, and the depth tells them apart. Frame 2
    // at depth 1 enters DoModal and stays inside it. Frames at depth 2 then re-enter the callback,
    // and the first one pushes Escape. The handler calls EndModal(2), the nested loop ends, and
    // DoModal returns 2 at depth 1.
    App->OnFrame = [&](int frame) {
        const int depth = Platform->GetLoopDepth();
        if (frame == 2 && depth == 1)
        {
            EXPECT_TRUE(Run("result = main_window().DoModal(dialog())"));
            depthAfter = Platform->GetLoopDepth();
            App->Stop();
        }
        else if (depth == 2 && depthInside == 0)
        {
            // Also serves as a latch: once it is non-zero, later nested frames push no second key.
            depthInside = depth;
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.windowID = SDL_GetWindowID(Platform->GetWindow());
            e.key.state = SDL_PRESSED;
            e.key.keysym.sym = SDLK_ESCAPE;
            e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
            ASSERT_EQ(SDL_PushEvent(&e), 1);
        }
        else if (frame > 60)
            App->Stop(); // a dialog that never ended
    };
    App->Run();
    EXPECT_EQ(depthInside, 2);
    EXPECT_EQ(depthAfter, 1);
    EXPECT_TRUE(Run(R"(
        test.eq(#keys, 1, "the key reached the dialog's handler once")
        test.eq(keys[1], qv.gui.QV_ESC)
        test.eq(result, 2)
        test.eq(main_window().GetChildWindow().get(), nil, "the dialog was closed")
    )"));
}

} // namespace
