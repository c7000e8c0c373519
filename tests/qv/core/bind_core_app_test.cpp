// The application object through the engine's Lua API: the platform
// constants, qv.core.g_Application and its methods, on an application whose
// platform and neighbours record what they are asked.
#include "qv/core/Application.h"
#include "qv/core/FrameLimiter.h"
#include "qv/lua/BindingFixture.h"
#include "qv/core/Settings.h"
#include "support/FakePlatform.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using namespace qvtest;
using qv::core::CApplication;

/// The application, made before the fixture's host so that the host's
/// g_Application holds it.
struct RecordedApplication
{
    // Dir is declared before the two environment members, so its path exists when their
    // initialisers read it. Both variables then point inside the temporary folder, and they must
    // be in place before the body builds the application.
    RecordedApplication() : DataEnv("QV_DATA_DIR", Dir.Path()), XdgEnv("XDG_DATA_HOME", Dir.Path() + "/xdg")
    {
        // Log and Platform have default initialisers that run before this body, so the hooks and
        // the fake platform write into one shared log. Clearing it at the end drops what
        // construction and SetSystemIntegration recorded, and a test then sees only the calls it
        // caused.
        App = std::make_unique<CApplication>(std::make_unique<CRecordingHooks>(Log));
        App->SetSystemIntegration(&Platform);
        Log->clear();
    }
    bool Called(const std::string& call) const { return std::find(Log->begin(), Log->end(), call) != Log->end(); }

    // Members are destroyed in reverse order, so being declared first makes this one the last to
    // go.
    RestoreWorkingDirectory Cwd; // the application enters Dir, which goes first
    CTempDir Dir;
    CScopedEnv DataEnv;
    CScopedEnv XdgEnv;
    std::shared_ptr<CallLog> Log = std::make_shared<CallLog>();
    CFakePlatform Platform{Log};
    std::unique_ptr<CApplication> App;
};

// The order of the bases matters: RecordedApplication is constructed before BindingTest and
// destroyed after it. Swapping them would start the Lua host before there is an application for it
// to hold.
class ApplicationScripts : protected RecordedApplication, public BindingTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Run("app = qv.core.g_Application")); }
    // The frame limiter is static and outlives the fixture. A rate of 0 turns it off, so the 60
    // set by a script doesn't carry over into later tests.
    void TearDown() override { qv::core::CFrameLimiter::SetFrameRate(0); }
};

TEST_F(ApplicationScripts, PlatformAndDebugConstantsAreNumbers)
{
    EXPECT_TRUE(Run(R"lua(
        local core = qv.core
        test.cases({{"QV_Unknown", 0}, {"QV_Windows", 1}, {"QV_MacOSX", 2}, {"QV_iPhone", 3}}, function(c)
            test.eq(core[c[1]], c[2], c[1])
            test.eq(type(core[c[1]]), "number", c[1])
        end)
        test.eq(core.g_QVPlatform, core.QV_MacOSX, "desktop build")
        test.eq(type(core.g_QVPlatform), "number", "platform type")
        test.cases({{"DebugNone", 0}, {"DebugCheats", 1}, {"DebugLight", 2}, {"DebugHeavy", 3}}, function(c)
            test.eq(core.CApplication[c[1]], c[2], c[1])
        end)
        test.eq(type(app), "userdata", "the application object")
    )lua"));
}

TEST_F(ApplicationScripts, DebugLevelAndFramePacing)
{
    // The level is unsigned on the C++ side, so -1 wraps to 2^32 - 1 = 4294967295, and true
    // arrives as 1. The string matches no overload, which leaves the 1 in place for the check made
    // from C++ below.
    EXPECT_TRUE(Run(R"lua(
        app.SetDebugLevel(-1)
        test.eq(app.GetDebugLevel(), 4294967295, "-1")
        app.SetDebugLevel(true)
        test.eq(app.GetDebugLevel(), 1, "true")
        test.expect_report("Can't match method", function() app.SetDebugLevel("high") end)
        test.eq(app.GetDebugLevel(), 1, "an unmatched call changes nothing")
        app.LimitFPS(60)
    )lua"));
    EXPECT_EQ(App->GetDebugLevel(), 1u);
    // The interval is in whole milliseconds: 1000 / 60 = 16.67 is cut to 16.
    EXPECT_EQ(qv::core::CFrameLimiter::GetInterval(), 16u);
    // Both scripts must end with the limiter off: 0 asks for it directly, and 1000 / 2000 is 0 in
    // whole milliseconds. The second script sets 60 first because the previous pass already left
    // the interval at 0, which would hide a call that did nothing.
    for (const char* off : {"app.LimitFPS(0)", "app.LimitFPS(60) app.LimitFPS(2000)"})
    {
        EXPECT_TRUE(Run(off));
        EXPECT_EQ(qv::core::CFrameLimiter::GetInterval(), 0u) << off;
    }
}

TEST_F(ApplicationScripts, GettersHandOutTheApplicationsObjects)
{
    EXPECT_TRUE(Run(R"lua(
        local s = app.GetSettings()
        s.AddValue("bind_app_key", "yes")
        test.eq(s.IsValue("bind_app_key"), true, "writable settings")
        test.eq(app.GetTextureManager().GetItem(""), nil, "texture manager")
        test.eq(app.GetFontManager().GetItem("no such font"), nil, "font manager")
        test.eq(app.GetAudioManager().GetGroupVolume("nothing"), 100, "audio manager")
        test.eq(type(app.GetTimeManager().GetTime()), "number", "time manager")
        test.eq(app.GetRenderer() ~= nil, true, "renderer")
        test.eq(app.GetAppDataFolder() ~= nil, true, "data folder")
        -- No class describes the resource declarations: reported, nothing handed over.
        test.expect_report("can't find GenericClass", function() return app.GetResourceDeclarations() end)
    )lua"));
    // Finding the key from C++ shows that the script wrote to the application's own settings and
    // not to a copy.
    EXPECT_TRUE(App->GetSettings().IsValue("bind_app_key"));
}

TEST_F(ApplicationScripts, StopAndScreenModeGoThroughThePlatformShutdownOnlyAsks)
{
    EXPECT_TRUE(Run(R"lua(
        app.Shutdown()
        test.eq(type(app.ChangeScreenMode(false, true, 800, 600)), "boolean", "screen mode result")
    )lua"));
    EXPECT_FALSE(App->IsShutDown()) << "Shutdown only requests";
    // rfind with position 0 is a prefix test, so whatever follows the call's name in the log entry
    // doesn't matter here.
    EXPECT_TRUE(std::any_of(Log->begin(), Log->end(),
                            [](const std::string& c) { return c.rfind("platform.ChangeScreenMode", 0) == 0; }));
    // This is checked before Stop runs, so the flag seen afterwards can only come from Stop and
    // not from Shutdown or the screen mode change.
    EXPECT_FALSE(Platform.Quitted);
    EXPECT_TRUE(Run("app.Stop()"));
    EXPECT_TRUE(Platform.Quitted);
}

TEST_F(ApplicationScripts, MainWindowBeforeAnyWindowIsAnEmptyPointer)
{
    // The getters return a pointer object even when it holds nothing, so a script has to test
    // get() and not the object itself. This runner tolerates reports, and the check after it then
    // requires that there were none.
    EXPECT_TRUE(RunAllowingReports(R"lua(
        local w = app.GetMainWindow()
        local top = app.GetTopWindow()
        test.eq(w ~= nil, true, "a pointer object, not nil")
        test.eq(w.get(), nil, "holding nothing")
        test.eq(top.get(), nil, "no top window")
    )lua"));
    EXPECT_TRUE(TakeReports().empty());
}

} // namespace
