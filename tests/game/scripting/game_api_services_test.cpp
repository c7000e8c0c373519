// Brick templates, the data-file checker with its records and cursor,
// backgrounds, the music player and the application object, as the main
// state's scripts use them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GameApiFixture.h"
#include "game/campaign/BrickTemplate.h"
#include "game/app/KDApp.h"
#include "qv/core/Settings.h"
#include "qv/lua/Lua.h"
#include "qv/misc/Crc.h"
#include "support/FakePlatform.h"
#include "support/TempFolder.h"

namespace {

using gametest::GameApiTest;

/// The template scripts are given by the fixture's `fixture.Template()`.
boost::intrusive_ptr<kd::CBrickTemplate>& HeldTemplate()
{
    // A function-level static lets the bound function below reach the template without any
    // captured state. It outlives a single test, which is why the fixture empties it.
    static boost::intrusive_ptr<kd::CBrickTemplate> held;
    return held;
}
// Gives scripts a pointer to const, so they can call only the const accessors. The reference held
// above keeps the object alive, and the result is null while no template is set.
const kd::CBrickTemplate* FixtureTemplate() { return HeldTemplate().get(); }

// Adds a way to build a brick template from XML and hand it to scripts. Tests that need no
// template use the plain main state.
class ServicesApi : public GameApiTest
{
protected:
    // Runs before the base class is torn down and drops the held reference, so the next test
    // starts without a template.
    ~ServicesApi() override { HeldTemplate().reset(); }

    // Parses one XML element, keeps the template built from it and declares fixture.Template(). It
    // has to run before the script that calls that function.
    void UseTemplate(const std::string& element)
    {
        qv::core::CSettings doc;
        doc.LoadXmlFromString("<?xml version=\"1.0\"?>" + element);
        // The document's first child is the element passed in, as only the XML declaration is put
        // in front of it.
        HeldTemplate().reset(new kd::CBrickTemplate(doc.GetFirstChild()));
        Declare([](qv::lua::CLua& lua) {
            qvbind::i::Namespace* ns = qvbind::NewNamespace("fixture");
            qvbind::AddFunction(ns, qvbind::Function("Template", &FixtureTemplate));
            lua.Insert(ns);
        });
    }
};

TEST_F(ServicesApi, BrickTemplateAccessorsReadTheTemplate)
{
    // Several attributes are edge values. Shape -1 reads back as 4294967295, max_hp 0 is raised to
    // 1, and the flag is the largest unsigned 32-bit number. The fractions 2.5 and 0.5 are exact
    // in binary, so the script can compare them directly.
    UseTemplate("<brick_template id=\"stone\" shape=\"-1\" size=\"40 10\" max_hp=\"0\" hp_from_hard_side=\"4\" "
                "flag=\"4294967295\" mass=\"2.5\" angle=\"30\" score=\"120\" light_k=\"0.5\" physical_state=\"3\" "
                "move_restraint=\"0 1\"/>");
    // With an unknown shape the height 10 is ignored and worked out from the width as for an
    // equilateral triangle: 40 times half the root of 3 is about 34.641. Scaling by 1000 and
    // rounding gives 34641, which avoids comparing inexact fractions.
    EXPECT_TRUE(Run(R"lua(
local T = kd.CBrickTemplate
test.eq(T.ShapeRectangle, 0) test.eq(T.ShapeTriangle, 1) test.eq(T.ShapeCircle, 2)
test.eq(T.PhysicalDynamic, 0) test.eq(T.PhysicalNoMovement, 1) test.eq(T.PhysicalNoRotation, 2)
test.eq(T.PhysicalRestrainMovement, 3) test.eq(T.PhysicalStatic, 4)
local t = fixture.Template()
-- texts are string objects, not Lua strings
test.eq(t.GetId() == "stone", false, "a string object is no Lua string")
test.eq(t.GetId().c_str(), "stone")
test.eq(t.GetSetting().c_str(), "")
test.eq(t.GetShape(), 4294967295, "a stored -1 reads unsigned")
test.eq(t.GetMaxHp(), 1, "at least one hit point")
test.eq(t.GetHpFromHardSide(), 4)
test.eq(t.GetFlags(), 4294967295)
test.eq(t.GetMass(), 2.5) test.eq(t.GetAngle(), 30) test.eq(t.GetScore(), 120)
test.eq(t.GetLightCoefficient(), 0.5)
test.eq(t.GetPhysicalState(), T.PhysicalRestrainMovement)
local size = t.GetShapeSize()
test.eq(size.X, 40) test.eq(math.floor(size.Y * 1000 + 0.5), 34641, "unknown shapes size as triangles")
local dir = t.GetRestrainDirection()
test.eq(dir.X, 0) test.eq(dir.Y, 1)
)lua"));
}

// The effect's class is not declared to this state, so the call cannot convert its result. It
// reports that and gives nil, and the next call on the same template works; its score is 0 because
// the element sets none.
TEST_F(ServicesApi, ADestroyEffectIsReportedAndGivesNilWhileTheScriptGoesOn)
{
    UseTemplate("<brick_template id=\"t\"/>");
    EXPECT_TRUE(Run(R"lua(
local t = fixture.Template()
local e = test.expect_report("can't find GenericClass", function() return t.GetDestroyEffect() end)
test.eq(e, nil)
-- read-only: the template cannot be changed through a method that is not const
test.eq(t.GetScore(), 0)
)lua"));
}

// Numbers and booleans convert into each other, but a text does not become a number: assigning "5"
// to Size is reported and the earlier 1 stays. The string fields take both Lua strings and
// std.string objects.
TEST_F(ServicesApi, FileInfoPropertiesConvertOrReport)
{
    EXPECT_TRUE(Run(R"lua(
local f = kd.CFileChecker.FileInfo()
test.eq(f.Location.c_str(), "") test.eq(f.Name.c_str(), "") test.eq(f.Size, 0) test.eq(f.Zip, false)
f.Size = true
test.eq(f.Size, 1, "a boolean is 1")
test.expect_report("can't convert a variable to assign", function() f.Size = "5" end)
test.eq(f.Size, 1, "the string leaves the field")
f.Zip = 0
test.eq(f.Zip, false)
f.Zip = 2
test.eq(f.Zip, true, "non-zero is true")
f.Name = "data/a.bin"
f.Location = std.string("http://x")
test.eq(f.Name.c_str(), "data/a.bin") test.eq(f.Location.c_str(), "http://x")
)lua"));
}

// A checker is in StateChecking from the start, before any Run, so that state alone does not show
// that work is under way. Abort and Pause must return even though nothing runs.
TEST_F(ServicesApi, ANewCheckerHasNoChangedFilesAndAbortsAtOnce)
{
    EXPECT_TRUE(Run(R"lua(
test.eq(kd.CFileChecker.StateChecking, 0) test.eq(kd.CFileChecker.StateCheckingEnded, 1)
local c = kd.CFileChecker("checker")
test.eq(c.GetState(), kd.CFileChecker.StateChecking)
test.eq(c.GetProgress(), 0)
test.eq(c.EnumChangedFiles(), 0)
test.eq(c.GetChangedFiles().IsEnd(), true)
c.Abort()
c.Pause(true) c.Pause(false)
-- a checker is a widget for the engine's GUI bindings
local w = qv.gui.CWidgetPtrT(c)
test.eq(w.get() ~= nil, true)
)lua"));
}

TEST_F(ServicesApi, RunChecksTheListAndTheCursorChangesTheCheckersRecords)
{
    qvtest::TempFolder folder;
    // The list and the files in it are named by relative paths, so the working directory has to be
    // the folder that holds them.
    qvtest::ScopedWorkingDirectory cwd{folder.Path()};
    folder.Write("a.bin", "alpha");
    folder.Write("b.bin", "bravo");
    // The checksum is written as a signed 32-bit number, so a value above 2147483647 appears in
    // the list as a negative one. The 5 is the length of "alpha".
    const std::string good = std::to_string(static_cast<int32_t>(qv::misc::CalcCRC("alpha", 5)));
    // One file of each kind: a.bin matches its checksum and is left out, b.bin has a wrong one,
    // and missing.bin does not exist. That leaves two changed files, whose size and zip flag come
    // from the list, with 0 where no size is given.
    folder.Write("list.xml", "<?xml version=\"1.0\"?>\n<files>"
                             "<file name=\"a.bin\" crc=\"" + good + "\"/>"
                             "<file name=\"b.bin\" crc=\"1\" location=\"http://x/b\" size=\"5\"/>"
                             "<file name=\"missing.bin\" crc=\"2\" zip=\"true\"/>"
                             "</files>");
    // Run returns before the check is done, so the script polls the state, for about 20 seconds at
    // most so that a hang becomes a failure. The checker is a global because the next chunk drops
    // it and expects the cursor to end.
    EXPECT_TRUE(Run(R"lua(
checker = kd.CFileChecker("checker")
checker.Run("list.xml")
local deadline = os.time() + 20
while checker.GetState() == kd.CFileChecker.StateChecking and os.time() < deadline do end
test.eq(checker.GetState(), kd.CFileChecker.StateCheckingEnded)
test.eq(checker.GetProgress(), 1)
test.eq(checker.EnumChangedFiles(), 2)
local names, it = {}, checker.GetChangedFiles()
while not it.IsEnd() do
  local f = it.Get()
  names[#names + 1] = f.Name.c_str() .. ":" .. f.Size .. ":" .. tostring(f.Zip)
  it.Next()
end
test.eq(table.concat(names, " "), "b.bin:5:false missing.bin:0:true")
-- the record the cursor gives is the checker's own
local first = checker.GetChangedFiles()
first.Get().Zip = true
test.eq(checker.GetChangedFiles().Get().Zip, true)
-- a new run starts the list anew and ends the old cursors
local kept = checker.GetChangedFiles()
checker.Run("no_such_list.xml")
test.eq(kept.IsEnd(), true)
)lua"));
    // The cursor outlives its checker only as an ended cursor.
    EXPECT_TRUE(Run(R"lua(
local it = checker.GetChangedFiles()
checker = nil
test.collect()
test.eq(it.IsEnd(), true)
)lua"));
}

// Every record a script took through the cursors goes with the checker's
// list, however many it took: a new run starts the list anew and the
// checker's end takes it along. Each use is then one destroyed-object report.
TEST_F(ServicesApi, EveryRecordAScriptTookOfTheChangedFilesGoesWithTheList)
{
    qvtest::TempFolder folder;
    qvtest::ScopedWorkingDirectory cwd{folder.Path()};
    folder.Write("a.bin", "alpha");
    // All three entries count as changed: a.bin exists with another checksum, and the other two
    // files are absent.
    folder.Write("list.xml", "<?xml version=\"1.0\"?>\n<files>"
                             "<file name=\"a.bin\" crc=\"1\"/>"
                             "<file name=\"b.bin\" crc=\"2\"/>"
                             "<file name=\"c.bin\" crc=\"3\"/>"
                             "</files>");
    // Each case takes all three records, then lets the list go by its own function, which returns
    // the checker or nil. With nil the last reference is gone and the collection destroys the
    // checker. The test "name and name.c_str()" stops at a nil name, so one use makes one report.
    // Abort ends a run that the case itself started.
    EXPECT_TRUE(Run(R"lua(
local function checked(list)
  local checker = kd.CFileChecker("checker")
  checker.Run(list)
  local deadline = os.time() + 20
  while checker.GetState() == kd.CFileChecker.StateChecking and os.time() < deadline do end
  test.eq(checker.GetState(), kd.CFileChecker.StateCheckingEnded)
  return checker
end
local goings = {
  {"run again", function(checker) checker.Run("list.xml") return checker end},
  {"run on a list that cannot be read", function(checker) checker.Run("no_such_list.xml") return checker end},
  {"the checker goes", function(checker) return nil end},
}
test.cases(goings, function(going)
  local checker = checked("list.xml")
  local held, it = {}, checker.GetChangedFiles()
  while not it.IsEnd() do
    held[#held + 1] = it.Get()
    it.Next()
  end
  test.eq(#held, 3, "every record taken")
  checker = going[2](checker)
  test.collect()
  for _, record in ipairs(held) do
    test.expect_report("Attempt to use a destroyed object of class kd.CFileChecker.FileInfo",
                       function() local name = record.Name return name and name.c_str() end)
  end
  if checker then checker.Abort() end
end)
)lua"));
}

TEST_F(ServicesApi, AScriptBuiltBackgroundLoadedWithNilDoesNothing)
{
    // With nil loaded there is nothing to play, so each call has to cope with an empty background.
    // Dropping the last reference before the collection covers its destruction in that state too.
    EXPECT_TRUE(Run(R"lua(
local b = kd.CBackground()
b.Load(nil)
b.Play() b.Pause() b.Stop()
b = nil
test.collect()
)lua"));
}

TEST_F(ServicesApi, TheMusicPlayerIsOneObjectLuaNeverOwns)
{
    // Setting p to nil and collecting would destroy the player if Lua owned it. Asking for the
    // instance again afterwards shows that it is still there.
    EXPECT_TRUE(Run(R"lua(
local p = kd.g_MusicPlayer.Instance()
test.eq(p ~= nil, true)
p.StopWithoutSlide()
p.PlayFromSetting("no_such_setting")
p = nil
test.collect()
test.eq(kd.g_MusicPlayer.Instance() ~= nil, true)
)lua"));
}

/// The game application itself, as the program builds it, with its main state.
class AppApi : public ::testing::Test
{
protected:
    // The observer is in place before the application is built, so reports made during its start
    // are collected too.
    AppApi()
    {
        qvbind::CHost::SetErrorReportObserver([this](qvbind::CHost&, const std::string& text) { reports.push_back(text); });
        app = std::make_unique<kd::CKDApp>();
        app->SetGameFolder("/games/bricks");
    }
    // The application goes first, while the observer can still store its reports. The observer has
    // to be removed after that, as it captures this fixture and would otherwise point to a
    // destroyed object.
    ~AppApi() override
    {
        app.reset();
        qvbind::CHost::SetErrorReportObserver(nullptr);
    }
    // Looks up the state by name at each call, so it works only while the application that set it
    // up exists.
    bool Run(const std::string& code) { return qv::lua::CLua::GetLua("main")->Run(code); }

    qvtest::TempFolder home;
    // Sends the user data directory to a temporary folder, so the application does not touch the
    // real one. It needs home to be built first, hence the order of these members.
    qvtest::CScopedEnv xdg{"XDG_DATA_HOME", home.Path()};
    std::vector<std::string> reports;
    std::unique_ptr<kd::CKDApp> app;
};

TEST_F(AppApi, TheApplicationIsReachedByCastingTheEnginesApplication)
{
    ASSERT_TRUE(Run(R"lua(
local app = __cast(qv.core.g_Application, kd.CKDApp)
assert(app ~= nil, "the application is the game's")
assert(not app.IsNeedRestart())
app.SetNeedRestart(true)
assert(app.IsNeedRestart())
app.SetNeedRestart(0)
assert(not app.IsNeedRestart(), "0 clears it")
assert(app.IsPlayTest() == false)
local a, b = app.GetGameFolder(), app.GetGameFolder()
assert(a.c_str() == "/games/bricks" and b.c_str() == "/games/bricks")
assert(rawequal(a, b) == false, "two objects")
-- the engine's application methods answer through the base
assert(app.GetDebugLevel() == qv.core.g_Application.GetDebugLevel())
)lua"));
    // The text after << is evaluated only when the expectation fails, so front() is never called
    // on an empty list.
    EXPECT_TRUE(reports.empty()) << reports.front();
    // The script's last assignment was 0, so the native flag has to be clear again; the next chunk
    // sets it and shows that scripts and native code share one flag.
    EXPECT_TRUE(app->IsNeedRestart() == false);
    ASSERT_TRUE(Run("__cast(qv.core.g_Application, kd.CKDApp).SetNeedRestart(true)"));
    EXPECT_TRUE(app->IsNeedRestart());
}

// The append is refused with a single report while the chunk still runs to its end. The native
// folder is compared as well, to show that the refused call changed nothing.
TEST_F(AppApi, TheGameFolderCannotBeChanged)
{
    ASSERT_TRUE(Run(R"lua(
local folder = __cast(qv.core.g_Application, kd.CKDApp).GetGameFolder()
folder.append("/x")
)lua"));
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ("/games/bricks", app->GetGameFolder());
}

} // namespace
