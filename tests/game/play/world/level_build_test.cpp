// Starting a level from a campaign entry: Init's order, the builder's
// creation order across kinds, its skips and data exceptions, unions, groups
// and the dummy brick.
#include "LevelBuildFixture.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

#include "game/campaign/BrickTemplate.h"
#include "game/play/bricks/BrickEffects.h"
#include "game/play/world/LevelLimits.h"
#include "game/play/world/ParticleEffect.h"
#include "game/scene/EffectDefinitions.h"
#include "game/play/world/ObjectGroup.h"
#include "game/play/world/Physics.h"
#include "qv/diag/Message.h"
#include "qv/lua/Lua.h"
#include "qv/misc/StringUtils.h"
#include "support/LogCapture.h"

namespace {

using namespace leveltest;

std::string Brick(const std::string& id, unsigned key, const std::string& extra = "",
                  const std::string& tmpl = "red", float x = 100.0f)
{
    return "<brick id=\"" + id + "\" template=\"" + tmpl + "\" size=\"50 26\" pos=\"" + std::to_string(x) +
           " 100\" layer=\"" +
           std::to_string(key) + "\" " + extra + "/>";
}

typedef LevelBuildFixture LevelBuild;

TEST_F(LevelBuild, KeysDecideTheOrderAcrossKindsAndTiesGoToGroupsFirst)
{
    // Image 3 and brick 3 before the group at 5: the group's brick is built
    // last and so stands first in the brick list.
    Level->Init(Entry("<layer>" + Brick("plain", 3) + "<image image_id=\"\" pos=\"10 10\" layer=\"3\"/>" +
                      "<object_group pos=\"0 0\" layer=\"5\">" + Brick("member", 0) + "</object_group></layer>"));
    EXPECT_EQ(Ids(Level->GetBricks()), "member plain");
    EXPECT_EQ(Level->EnumLevelImages(), 1u);

    // On equal keys the group comes before the brick.
    Level->Init(Entry("<layer>" + Brick("plain", 5) + "<object_group layer=\"5\">" + Brick("member", 9) +
                      "</object_group></layer>"));
    EXPECT_EQ(Ids(Level->GetBricks()), "plain member");
}

TEST_F(LevelBuild, EachKindListHoldsTheLastCreatedFirstAndLayersFollowEachOther)
{
    Level->Init(Entry("<layer>" + Brick("a", 0) + Brick("b", 0) + Brick("c", 0) + "</layer><layer>" +
                      Brick("d", 0) + "</layer>"));
    EXPECT_EQ(Ids(Level->GetBricks()), "d c b a");
}

TEST_F(LevelBuild, TheLargestKeyStillEndsTheMergeAndItsObjectIsBuilt)
{
    Level->Init(Entry("<layer>" + Brick("last", 4294967295u) + Brick("first", 7) +
                      "<point_light id=\"l\" pos=\"5 5\" layer=\"4294967295\"/></layer>"));
    EXPECT_EQ(Ids(Level->GetBricks()), "first last");
    EXPECT_EQ(Level->GetLights().size(), 1u);
}

TEST_F(LevelBuild, ASpecialObjectOfAnUnknownTemplateIsLeftOutWithALogLineAndTheRestIsBuilt)
{
    CapturedErrors errors;
    Level->Init(Entry("<layer>" + Brick("before", 1) +
                      "<special_object id=\"x\" tepmlate=\"no_such_device\" pos=\"50 50\" layer=\"2\"/>" +
                      Brick("after", 3) + "</layer>"));
    EXPECT_EQ(Level->EnumSpecialObjects(), 0u);
    EXPECT_TRUE(errors.Contains("no special object template \"no_such_device\""));
    EXPECT_EQ(Ids(Level->GetBricks()), "after before");
}

TEST_F(LevelBuild, SkipsBricksWithoutTemplateTheCycleBrickAndTheAncientHardSideOnlyInItsLevel)
{
    const std::string layer = "<layer>" + Brick("TnTcycle1", 0) + Brick("ghost", 0, "", "no_such_template") +
                              Brick("ancient", 0, "", "hardside03_bricks_ancient_rect_nm008a_008a") +
                              Brick("kept", 0) + "</layer>";
    Level->Init(Entry(layer, "$850"));
    EXPECT_EQ(Ids(Level->GetBricks()), "kept");
    Level->Init(Entry(layer, "$851"));
    EXPECT_EQ(Ids(Level->GetBricks()), "kept ancient");
}

TEST_F(LevelBuild, BricksOfOneUnionJoinItInCreationOrder)
{
    Level->Init(Entry("<layer>" + Brick("g1", 1, "b_group=\"gate\"") + Brick("x", 2) +
                      Brick("g2", 3, "b_group=\"gate\"") + "</layer>"));
    ASSERT_NE(Level->FindBrickUnion("gate"), nullptr);
    EXPECT_EQ(Ids(*Level->FindBrickUnion("gate")), "g1 g2");
    EXPECT_EQ(Level->GetBrickUnions().size(), 1u);
}

TEST_F(LevelBuild, AGroupsMembersLiveInTheLevelAndInTheGroupPlacedInItsFrame)
{
    Level->Init(Entry("<layer><object_group pos=\"100 100\" angle=\"1.5707964\" layer=\"0\">" +
                      Brick("m1", 0, "", "red", 110.0f) + Brick("m2", 1, "", "red", 100.0f) +
                      "<point_light id=\"lamp\" pos=\"100 90\" layer=\"0\"/></object_group>"
                      "<object_group layer=\"1\"/></layer>"));
    ASSERT_EQ(Level->GetObjectGroups().size(), 2u);
    const kd::CObjectGroup& group = Level->GetObjectGroups().front();
    EXPECT_EQ(Level->EnumBricks(), 2u);
    EXPECT_EQ(Level->GetLights().size(), 1u);
    ASSERT_EQ(group.GetBricks().size(), 2u);
    ASSERT_EQ(group.GetLights().size(), 1u);
    const auto& m1 = group.GetBricks().front();
    EXPECT_EQ(m1.Object->GetId(), "m1");
    EXPECT_NEAR(m1.LocalPosition.X, 0.0f, 1e-4f);
    EXPECT_NEAR(m1.LocalPosition.Y, -10.0f, 1e-4f);
    EXPECT_NEAR(m1.LocalAngle, -1.5707964f, 1e-5f);
    EXPECT_NEAR(m1.Size.X, 50.0f, 1e-4f);
    // The light 10 above the group: turned by -pi/2 it lies at (-10, 0).
    EXPECT_NEAR(group.GetLights().front().LocalPosition.X, -10.0f, 1e-4f);
    EXPECT_NEAR(group.GetLights().front().LocalPosition.Y, 0.0f, 1e-4f);
    // The empty group has four empty lists.
    const kd::CObjectGroup& empty = Level->GetObjectGroups().back();
    EXPECT_TRUE(empty.GetBricks().empty() && empty.GetLights().empty() && empty.GetImages().empty() &&
                empty.GetSpecialObjects().empty());
}

TEST_F(LevelBuild, InitStartsFromAnEmptyLevelWithTheDescriptionsSettings)
{
    Level->Init(Entry("<layer>" + Brick("old", 0) + "<image pos=\"1 1\"/></layer>"
                      "<path id=\"1\" name=\"track\"><point x=\"0\" y=\"0\"/><point x=\"10\" y=\"0\"/></path>"));
    Level->AddBrick(new kd::CBrick());
    Level->Init(Entry("<dir_light dir_x=\"-1\" dir_y=\"0\" shadow_dist=\"7\"/><random_bonus id=\"x\" chance=\"50\"/>"
                      "<layer>" + Brick("new", 0) + "</layer>",
                      "second", "mwb=\"6\""));
    EXPECT_EQ(Ids(Level->GetBricks()), "new");
    EXPECT_EQ(Level->EnumLevelImages(), 0u);
    EXPECT_TRUE(Level->GetPaths().empty());
    EXPECT_EQ(Level->GetName(), "second");
    EXPECT_EQ(Level->GetMinBricksForWarp(), 6);
    EXPECT_FLOAT_EQ(Level->GetDirectionalLight().GetDirection().X, -1.0f);
    EXPECT_FLOAT_EQ(Level->GetDirectionalLight().GetShadowDistance(), 7.0f);
    EXPECT_EQ(Level->GetRandomBonuses().size(), 1u);
    EXPECT_EQ(Level->GetCurrentStage(), kd::LevelStageStartNewLevel);
    EXPECT_NE(Level->FindEffect("brick_creatiion_effect"), nullptr);
    EXPECT_NE(Level->FindEffect("board_creatiion_effect"), nullptr);
}

TEST_F(LevelBuild, TheDummyBrickIsStaticIgnoresEverythingAndStaysOutOfTheLevel)
{
    Level->Init(Entry("<layer/>"));
    kd::CBrick* dummy = kd::CLevel::GetDummyBrick();
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(dummy->GetPhysicalState(), kd::CBrick::PhysicalStatic);
    EXPECT_TRUE(dummy->ReadFlag(kd::CBrick::FlagIgnoreOtherBricks | kd::CBrick::FlagIgnoreBalls));
    EXPECT_FLOAT_EQ(dummy->GetPosition().X, -1000.0f);
    EXPECT_FLOAT_EQ(dummy->GetPosition().Y, -1000.0f);
    EXPECT_EQ(dummy->GetLevel(), Level.get());
    EXPECT_EQ(Level->EnumBricks(), 0u);
    // Cleared with the level it points to.
    Level->Clear();
    EXPECT_EQ(kd::CLevel::GetDummyBrick(), nullptr);
}

TEST_F(LevelBuild, TheLevelScriptRunsAfterTheObjectsAreBuilt)
{
    // The script's Error writes to the standard error stream.
    CapturedErrors errors;
    CapturedStderr err;
    Level->Init(Entry("<layer>" + Brick("a", 0) + Brick("b", 0) + "</layer>", "scripted",
                      "script=\"Error('bricks ' .. g_Level.EnumBricks())\""));
    EXPECT_EQ(err.Take(), "bricks 2\n");
    EXPECT_TRUE(errors.Lines.empty()) << errors.Lines.front();
}

// A level script whose start runs away is stopped there; the level's first
// frame has a budget of its own, in which its threads run.
TEST_F(LevelBuild, AScriptThatSpendsTheLevelsStartLeavesTheFirstFrameItsOwnBudget)
{
    CapturedErrors errors;
    CapturedStderr err;
    Level->Init(Entry("<layer>" + Brick("a", 0) + "</layer>", "spinning",
                      "script=\"CreateScript(function() Wait(0) Error('first frame') end) while true do end\""));
    const std::string stop = "script stopped: it ran too long without finishing";
    EXPECT_EQ(Joined(errors.Lines), "report: " + stop + " lua: " + qvtest::LuaErrorEntry(stop));
    Frame();
    EXPECT_EQ(err.Take(), "first frame\n");
    EXPECT_EQ(errors.Lines.size(), 2u) << Joined(errors.Lines);
}

TEST_F(LevelBuild, ARandomBonusWithoutItsTableIsReported)
{
    testing::internal::CaptureStdout();
    Level->Init(Entry("<brick_bonus id=\"random_bonus\" chance=\"10\"/><layer>" + Brick("a", 0) + "</layer>"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\"Random bonus\" or \"Bonus bricks bonus\" used, but not initialized!");
    testing::internal::CaptureStdout();
    Level->Init(Entry("<brick_bonus id=\"random_bonus\" chance=\"10\"/><random_bonus id=\"x\" chance=\"10\"/>"
                      "<layer>" + Brick("a", 0, "", "red") + "</layer>"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(LevelBuild, AScriptThatFailsEveryFrameShowsOneBoxPerLevelAndLogsTheRest)
{
    // Boxes on, as where a player can answer them; the platform's box is the
    // test's, which counts what it is asked to show.
    std::vector<std::string> boxes;
    qv::diag::message::SetBoxPresenter(
        [&boxes](const std::string& caption, const std::string& text, const std::vector<std::string>&) {
            boxes.push_back(caption + ": " + text);
            qv::diag::message::BoxResult shown;
            shown.Shown = true;
            shown.Pressed = 0;
            return shown;
        });
    qv::diag::message::SupressBoxes(false);
    size_t reports = 0;
    qv::diag::CLog::Instance().SetObserver([&reports](const char* channel, int level, const std::string&) {
        reports += std::string(channel) == "lua" && level == qv::diag::LogError;
    });
    CapturedStderr err;
    auto countLines = [](const std::string& text, const std::string& line) {
        size_t n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    };

    const std::string level = "<layer>" + Brick("a", 0) + "</layer>";
    const std::string script = "script=\"while true do g_Level.EnumBricks(1, 2, 3) Wait(0) end\"";
    Level->Init(Entry(level, "failing", script));
    for (int i = 0; i < 30; ++i)
        Frame();
    // Each report names the script and the line of the failed call.
    const std::string report = "Lua Error: [string \"level_init\"]:1: Can't match method to call";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(report, 0), 0u) << boxes[0];
    EXPECT_GE(reports, 30u) << "every failure is logged";
    // The failures after the box go to standard error: the first written,
    // the others, all the same, counted.
    const std::string text = err.Take();
    EXPECT_EQ(countLines(text, report), 1u) << text;
    EXPECT_EQ(countLines(text, "last line repeated " + std::to_string(reports - 2) + " more times\n"), 1u) << text;

    // The level started again may show one box again.
    Level->Init(Entry(level, "failing", script));
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(boxes.size(), 2u);

    qv::diag::CLog::Instance().SetObserver(nullptr);
    qv::diag::message::SetBoxPresenter(nullptr);
    qv::diag::message::ResetSwitches();
}

/// The entries of a log file, each without its time ("[channel][level]: text"),
/// the lines of a text of several lines kept in its entry.
std::vector<std::string> LogEntries(const std::string& file)
{
    std::vector<std::string> entries;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);)
    {
        // "[hh:mm:ss:mmm]" begins an entry; other lines go on with the one before.
        if (line.size() > 14 && line[0] == '[' && line[13] == ']')
            entries.push_back(line.substr(14));
        else if (!entries.empty())
            entries.back() += "\n" + line;
    }
    return entries;
}

// A level script that fails in each frame, frame after frame: each failure
// is one entry of the log, so the log counts the repeats instead of writing
// them, whichever way its reports are shown.
TEST_F(LevelBuild, AScriptThatFailsEveryFrameLogsItsReportOnceAndCountsTheRepeats)
{
    const auto shown = [](const std::string&, const std::string&, const std::vector<std::string>&) {
        qv::diag::message::BoxResult result;
        result.Shown = true;
        result.Pressed = 0;
        return result;
    };
    const auto failed = [](const std::string&, const std::string&, const std::vector<std::string>&) {
        qv::diag::message::BoxResult result;
        result.Error = "no window";
        return result;
    };
    const std::string refused = "a message box cannot be shown (no window): boxes are off for this run, and their "
                                "texts go to the log and standard error";
    struct Case
    {
        const char* Name;
        bool Boxes;                                ///< boxes switched on
        qv::diag::message::BoxPresenter Presenter; ///< the platform's box, if any
        std::string Between; ///< an entry the platform's box writes after the first report
    } cases[] = {
        {"boxes off, as in a headless run", false, nullptr, ""},
        {"the first report in a box, the others without", true, shown, ""},
        {"no display to show a box on", true, nullptr, ""},
        {"a box the platform fails to show", true, failed, "[message][3]: " + refused},
    };
    const std::string report = "[string \"level_init\"]:1: Can't match method to call";
    const int frames = 50;
    // The audio output opens in the first frame a level plays, and logs it:
    // opened before the log is read.
    Level->Init(Entry("<layer>" + Brick("a", 0) + "</layer>"));
    Frame();
    for (const Case& c : cases)
    {
        qvtest::TempFolder folder;
        const std::string path = folder / "log.qvlog";
        qv::diag::CLog::Instance().Open(qv::misc::ConvertUtf8ToWide(path).c_str());
        qv::diag::message::SetBoxPresenter(c.Presenter);
        qv::diag::message::SupressBoxes(!c.Boxes);
        {
            CapturedStderr err; // where the reports without a box go
            Level->Init(Entry("<layer>" + Brick("a", 0) + "</layer>", "failing",
                              "script=\"while true do g_Level.EnumBricks(1, 2, 3) Wait(0) end\""));
            for (int i = 0; i < frames; ++i)
                Frame();
        }
        qv::diag::CLog::Instance().Close();
        qv::diag::message::SetBoxPresenter(nullptr);
        qv::diag::message::ResetSwitches();

        // From the first report on: the report, the entry the box wrote after
        // it (then the report again), the count of the others, the log's end.
        std::vector<std::string> entries = LogEntries(gametest::ReadFile(path));
        auto first = std::find_if(entries.begin(), entries.end(),
                                  [&report](const std::string& e) { return e.find(report) != std::string::npos; });
        ASSERT_NE(first, entries.end()) << c.Name;
        entries.erase(entries.begin(), first);
        // Its caption, its text, and that it is a Lua error.
        EXPECT_EQ(entries[0].rfind("[lua][3]: " + qvtest::LuaErrorEntry(report), 0), 0u) << entries[0];
        std::vector<std::string> expected = {entries[0]};
        if (!c.Between.empty())
            expected.insert(expected.end(), {c.Between, entries[0]});
        // The level's start runs the script to its first wait: one failure more than the frames.
        const int written = c.Between.empty() ? 1 : 2;
        expected.push_back("[lua][3]: last line repeated " + std::to_string(frames + 1 - written) + " more times");
        expected.push_back("[log][1]: log destroyed");
        EXPECT_EQ(entries, expected) << c.Name;
    }
}

} // namespace

namespace {

/// A brick of the "red" template at (x, y) in physical state `ps`.
std::string PlacedBrick(const std::string& id, float x, float y, int ps)
{
    return "<brick id=\"" + id + "\" template=\"red\" size=\"50 26\" pos=\"" + std::to_string(x) + " " +
           std::to_string(y) + "\" ps=\"" + std::to_string(ps) + "\"/>";
}

/// A layer of `count` bricks named `prefix` and their number, side by side
/// in rows of `perRow`, in physical state `ps`.
std::string BrickRows(const std::string& prefix, size_t count, size_t perRow, int ps)
{
    std::string layer = "<layer>";
    for (size_t i = 0; i < count; ++i)
        layer += PlacedBrick(prefix + std::to_string(i), 30.0f + 60.0f * static_cast<float>(i % perRow),
                             20.0f + 30.0f * static_cast<float>(i / perRow), ps);
    return layer + "</layer>";
}

size_t MovingBricks(const kd::CLevel& level)
{
    size_t n = 0;
    for (const auto& brick : level.GetBricks())
        n += brick->GetPhysicalState() != kd::CBrick::PhysicalStatic;
    return n;
}

// A level whose description makes three more moving bricks than a level may
// hold: the last three are built static, in their places, with one log line
// naming the first; a brick a script sets moving while the level holds that
// many stays static, and one may move again once another stopped. The
// level's end counts them.
TEST_F(LevelBuild, BricksMadeToMovePastTheLimitAreStaticWithOneLogLine)
{
    const size_t limit = kd::limits::MaxMovingBricks;
    qvtest::CLogCapture lines;
    Level->Init(Entry(BrickRows("m", limit + 3, 60, kd::CBrick::PhysicalDynamic)));
    ASSERT_EQ(Level->EnumBricks(), limit + 3);
    EXPECT_EQ(MovingBricks(*Level), limit);
    kd::physics::CPhysicsWorld& world = kd::physics::CPhysicsWorld::Instance();
    EXPECT_EQ(world.GetMovingBricks(), limit);
    EXPECT_EQ(world.GetBricksMadeStatic(), 3u);
    EXPECT_EQ(lines.Count("bricks that move, the most it may"), 1);
    EXPECT_EQ(lines.Count("\"m" + std::to_string(limit) + "\""), 1) << "the first brick past the limit";
    kd::CBrick* last = Level->GetBricks().front().get(); // built last
    EXPECT_EQ(last->GetPhysicalState(), kd::CBrick::PhysicalStatic);
    EXPECT_FLOAT_EQ(last->GetPosition().X, 30.0f + 60.0f * static_cast<float>((limit + 2) % 60));

    last->SetPhysicalState(kd::CBrick::PhysicalDynamic);
    EXPECT_EQ(last->GetPhysicalState(), kd::CBrick::PhysicalStatic);
    Level->GetBricks().back()->SetPhysicalState(kd::CBrick::PhysicalStatic); // the first one built stops
    last->SetPhysicalState(kd::CBrick::PhysicalNoRotation);
    EXPECT_EQ(last->GetPhysicalState(), kd::CBrick::PhysicalNoRotation);
    EXPECT_EQ(world.GetMovingBricks(), limit);
    EXPECT_EQ(lines.Count("bricks that move, the most it may"), 1);

    Level->Clear();
    EXPECT_EQ(lines.Count("4 bricks of the level were made static"), 1);
    EXPECT_EQ(world.GetMovingBricks(), 0u);
}

// A level whose description makes three more bricks than a level may hold:
// the last three are not built, with one log line naming the first of them.
// A brick built as a script's CreateBrick builds it is refused while the
// level holds that many, without another line, and is built once a brick
// has left play. The level's end counts the bricks that were not built.
TEST_F(LevelBuild, BricksPastTheBrickLimitAreNotBuiltWithOneLogLine)
{
    const size_t limit = kd::limits::MaxBricks;
    qvtest::CLogCapture lines;
    Level->Init(Entry(BrickRows("s", limit + 3, 100, kd::CBrick::PhysicalStatic)));
    ASSERT_EQ(Level->EnumBricks(), limit);
    kd::physics::CPhysicsWorld& world = kd::physics::CPhysicsWorld::Instance();
    EXPECT_EQ(world.GetBricks(), limit);
    EXPECT_EQ(world.GetBricksNotBuilt(), 3u);
    EXPECT_EQ(lines.Count("bricks, the most it may"), 1);
    EXPECT_EQ(lines.Count("\"s" + std::to_string(limit) + "\""), 1) << "the first brick past the limit";
    EXPECT_EQ(Ids(Level->GetBricks()).find("s" + std::to_string(limit)), std::string::npos);

    auto build = [this](const std::string& id) {
        kd::le::Brick d;
        d.SetTemplate(*kd::FindBrickTemplate("red"));
        d.Id = id;
        d.Pos = qv::misc::Vector<float>(400.0f, 3100.0f);
        boost::intrusive_ptr<kd::CBrick> brick(new kd::CBrick());
        brick->SetLevel(Level.get());
        if (!brick->Init(d))
            return false;
        Level->AddBrick(brick);
        return true;
    };
    EXPECT_FALSE(build("more"));
    EXPECT_EQ(world.GetBricksNotBuilt(), 4u);
    Level->GetBricks().front()->SetDead(true);
    Frame();
    ASSERT_EQ(Level->EnumBricks(), limit - 1);
    EXPECT_TRUE(build("again"));
    EXPECT_EQ(Level->EnumBricks(), limit);
    EXPECT_EQ(lines.Count("bricks, the most it may"), 1);

    Level->Clear();
    EXPECT_EQ(lines.Count("4 bricks of the level were not built"), 1);
    EXPECT_EQ(world.GetBricks(), 0u);
}

// Bricks piled at one place: no more than a level allows lie there, the rest
// are not built, with one log line; bricks side by side, each overlapping its
// neighbours, are all built.
TEST_F(LevelBuild, BricksPiledAtOnePlacePastTheLimitAreNotBuilt)
{
    const size_t limit = kd::limits::MaxBricksAtOnePlace;
    struct Case
    {
        const char* name;
        size_t bricks;
        float step; ///< between two bricks' centres along a row
        size_t built;
    } cases[] = {{"pile", limit + 5, 0.0f, limit}, {"overlapping row", limit + 5, 40.0f, limit + 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string layer = "<layer>";
        for (size_t i = 0; i < c.bricks; ++i)
            layer += PlacedBrick("p" + std::to_string(i), 40.0f + c.step * static_cast<float>(i % 20),
                                 100.0f + 20.0f * static_cast<float>(c.step > 0.0f ? i / 20 : 0),
                                 kd::CBrick::PhysicalStatic);
        qvtest::CLogCapture lines;
        Level->Init(Entry(layer + "</layer>"));
        EXPECT_EQ(Level->EnumBricks(), c.built);
        EXPECT_EQ(kd::physics::CPhysicsWorld::Instance().GetBricksNotBuilt(), c.bricks - c.built);
        EXPECT_EQ(lines.Count("the most one may: it is not built"), c.bricks > c.built ? 1 : 0);
        if (c.bricks > c.built)
        {
            EXPECT_EQ(lines.Count("\"p" + std::to_string(limit) + "\""), 1) << "the first brick past the limit";
        }
    }
}

/// The particle effects the level description gave its bricks, and the
/// sparks they show.
struct BrickSparks
{
    size_t Bricks = 0;
    size_t Running = 0;  ///< bricks whose effect runs
    size_t Showing = 0;  ///< of them, those that show sparks
    size_t Sparks = 0;
    size_t MostSparks = 0; ///< what the running effects may hold
    std::vector<kd::CBrick*> WithEffect;
};

BrickSparks SparksOf(const kd::CLevel& level)
{
    BrickSparks s;
    for (const auto& brick : level.GetBricks())
    {
        ++s.Bricks;
        for (kd::CEffectOwner::EffectIterator it = brick->GetEffects(); !it.AtEnd(); it.Next())
        {
            auto* effect = dynamic_cast<kd::CBrickDataEffect*>(it.Get());
            auto* renderer = effect ? dynamic_cast<kd::CParticleEffectRenderer*>(effect->GetRenderer()) : nullptr;
            if (!renderer)
                continue;
            ++s.Running;
            s.WithEffect.push_back(brick.get());
            const kd::CCompositeParticleSystem& particles = renderer->GetParticleSystem();
            s.Showing += particles.GetLifeParticlesCount() > 0;
            s.Sparks += static_cast<size_t>(particles.GetLifeParticlesCount());
            for (const auto& sub : particles.GetSystems())
                s.MostSparks += static_cast<size_t>(sub.System.GetCapacity());
        }
    }
    return s;
}

/// A particle effect of the shipped definition `id` attached to the level by
/// the game itself (not by the level's description or scripts).
boost::intrusive_ptr<kd::CParticleEffect> GameEffect(kd::CLevel& level, const char* id)
{
    boost::intrusive_ptr<kd::CParticleEffect> effect(new kd::CParticleEffect(""));
    effect->Load(kd::FindEffectDefinition(id));
    EXPECT_TRUE(level.AddEffect(effect));
    return effect;
}

/// The particles the level's free systems show (a blast's burst among them).
int FreeParticles(const kd::CLevel& level)
{
    int n = 0;
    for (const auto& system : level.GetParticleSystems())
        n += system->GetLifeParticlesCount();
    return n;
}

// A level whose description gives more bricks than its effects may hold the
// game's continuous sparks ("marker_sparks", which stream for as long as
// their brick lives): the effects that come once they may show as many
// particle systems or particles as they may make none (their bricks do not
// keep them), with one log line as the level is built; the others run and
// show their sparks, within the limits. A blast the level script sets off then shows no burst, while the
// game's own effects still run. Bricks that leave play give their effects'
// room back, and the script's next blast bursts. The level's end counts the
// effects refused, and the level started again says it once more.
TEST_F(LevelBuild, EffectsOfTheDescriptionAndScriptsPastTheLevelsLimitsMakeNoParticlesWithOneLineALevel)
{
    UseShippedEffects();
    // The paddle comes to rest at the bottom, below the bricks (a brick
    // below it would leave play).
    gametest::InstallConstants(kLevelConstants + "<board><pos y=\"580\"/></board>");
    const size_t bricks = kd::limits::MaxLevelEffectSystems + 20;
    std::string layer = "<layer>";
    for (size_t i = 0; i < bricks; ++i)
        layer += "<brick id=\"e" + std::to_string(i) + "\" template=\"red\" size=\"12 8\" pos=\"" +
                 std::to_string(30 + 30 * (i % 20)) + " " + std::to_string(30 + 20 * (i / 20)) +
                 "\" ps=\"4\"><predefined_effect id=\"marker_sparks\"/></brick>";
    // Two blasts far from the bricks, 40 and 80 frames in.
    const char* script = "script=\"CreateScript(function() for k = 1, 2 do for i = 1, 40 do Wait(0) end "
                         "g_Level.AddExplosion('level_blast', 700, 450) end end)\"";
    kd::le::CLevelEntry& entry = Entry(layer + "</layer>", "test", script);
    qvtest::CLogCapture lines;
    const char* const limitLine = "particles, the most they may";
    Level->Init(entry);
    ASSERT_EQ(Level->EnumBricks(), bricks);
    // Refused as the level is built: their bricks do not keep them.
    const size_t running = SparksOf(*Level).Running;
    EXPECT_GT(running, 0u);
    EXPECT_LT(running, bricks);
    const kd::CParticleBudget& budget = kd::CParticleBudget::Instance();
    EXPECT_EQ(budget.GetRefused(), bricks - running);
    EXPECT_EQ(lines.Count(limitLine), 1);
    for (int i = 0; i < 30; ++i) // the sparks stream at their fullest
        Frame();

    const BrickSparks shown = SparksOf(*Level);
    EXPECT_EQ(shown.Bricks, bricks) << "the limits take no brick";
    EXPECT_EQ(shown.Running, running);
    EXPECT_EQ(shown.Showing, shown.Running) << "an effect that runs shows its sparks";
    EXPECT_LE(shown.Running, kd::limits::MaxLevelEffectSystems);
    EXPECT_LE(shown.MostSparks, kd::limits::MaxLevelEffectParticles);
    EXPECT_LE(shown.Sparks, kd::limits::MaxLevelEffectParticles);
    EXPECT_EQ(budget.GetRefused(), bricks - running);
    EXPECT_EQ(lines.Count(limitLine), 1);

    auto own = GameEffect(*Level, "marker_sparks");
    int burst = 0;
    for (int i = 0; i < 14; ++i) // the first blast
    {
        Frame();
        burst = std::max(burst, FreeParticles(*Level));
    }
    EXPECT_EQ(burst, 0) << "the script's blast burst";
    EXPECT_FALSE(own->GetParticles().IsRefused());
    EXPECT_GT(own->GetParticles().GetLifeParticlesCount(), 0) << "the game's own effects run";

    for (kd::CBrick* brick : shown.WithEffect)
        brick->SetDead(true);
    for (int i = 0; i < 40; ++i) // the second blast
    {
        Frame();
        burst = std::max(burst, FreeParticles(*Level));
    }
    EXPECT_GT(burst, 0) << "the room of the bricks that left is free";
    EXPECT_EQ(lines.Count(limitLine), 1);

    const size_t refusals = budget.GetRefused();
    Level->Clear();
    EXPECT_EQ(lines.Count(std::to_string(refusals) + " effects of the level's description and scripts made no "
                          "particles"),
              1);
    Level->Init(entry);
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(lines.Count(limitLine), 2) << "once per level";
    EXPECT_EQ(SparksOf(*Level).Running, shown.Running);
}

/// The particle effects on the level's bricks (the bonus markers, where the
/// description gives the bricks no effect): those running, those showing
/// their particles, and those counted as markers.
struct Markers
{
    size_t Running = 0;
    size_t Showing = 0;
    size_t CountedAsMarkers = 0;
};

Markers MarkersOf(const kd::CLevel& level)
{
    Markers m;
    for (const auto& brick : level.GetBricks())
        for (kd::CEffectOwner::EffectIterator it = brick->GetEffects(); !it.AtEnd(); it.Next())
            if (auto* effect = dynamic_cast<kd::CParticleEffect*>(it.Get()))
            {
                ++m.Running;
                m.Showing += effect->GetParticles().GetLifeParticlesCount() > 0;
                m.CountedAsMarkers += effect->GetParticles().IsBonusMarker();
            }
    return m;
}

// A brick's bonus marker is the game's own sign of its bonus, not an effect
// the level's description chose: a level of 40 bricks holding bonuses (past
// what the description's and scripts' own effects may show) shows every
// marker, its script's blast bursts, and the game's own effects run. Past
// the level's bound on markers, the bricks built show none, with one log
// line in the level and a count at its end; the blast and the game's effects
// still show.
TEST_F(LevelBuild, EveryBrickHoldingABonusShowsItsMarkerUpToItsOwnBoundBesideTheLevelsEffects)
{
    UseShippedEffects();
    gametest::InstallConstants(kLevelConstants + "<board><pos y=\"580\"/></board>");
    const char* const markerLine = "bonus markers of";
    const size_t bound = kd::limits::MaxBonusMarkerSystems;
    for (const size_t bricks : {size_t{40}, bound + 10})
    {
        SCOPED_TRACE(std::to_string(bricks) + " bricks holding bonuses");
        std::string layer = "<layer>";
        for (size_t i = 0; i < bricks; ++i)
            layer += "<brick id=\"m" + std::to_string(i) + "\" template=\"red\" size=\"12 8\" pos=\"" +
                     std::to_string(30 + 15 * (i % 40)) + " " + std::to_string(30 + 12 * (i / 40)) +
                     "\" ps=\"4\"><bonus id=\"extra_life\" chance=\"100\"/></brick>";
        // A blast far from the bricks, 30 frames in.
        const char* script =
            "script=\"CreateScript(function() for i = 1, 30 do Wait(0) end g_Level.AddExplosion('level_blast', 700, 450) end)\"";
        qvtest::CLogCapture lines;
        Level->Init(Entry(layer + "</layer>", "test", script));
        ASSERT_EQ(Level->EnumBricks(), bricks);
        auto own = GameEffect(*Level, "marker_sparks");
        int burst = 0;
        for (int i = 0; i < 50; ++i)
        {
            Frame();
            burst = std::max(burst, FreeParticles(*Level));
        }
        const Markers markers = MarkersOf(*Level);
        EXPECT_EQ(markers.Running, std::min(bricks, bound));
        EXPECT_EQ(markers.Showing, markers.Running) << "a marker that runs shows its particles";
        EXPECT_EQ(markers.CountedAsMarkers, markers.Running);
        EXPECT_GT(burst, 0) << "the script's blast made no particles";
        EXPECT_FALSE(own->GetParticles().IsRefused());
        EXPECT_GT(own->GetParticles().GetLifeParticlesCount(), 0) << "the game's own effects run";
        const kd::CParticleBudget& budget = kd::CParticleBudget::Instance();
        EXPECT_EQ(budget.GetMarkersCounted().Systems, markers.Running);
        EXPECT_LE(budget.GetMarkersCounted().Particles, kd::limits::MaxBonusMarkerParticles);
        EXPECT_EQ(budget.GetRefused(), bricks - markers.Running);
        EXPECT_EQ(lines.Count(", the most"), bricks > bound ? 1 : 0) << "a line for the markers' bound only";
        EXPECT_EQ(lines.Count(markerLine), bricks > bound ? 1 : 0);
        Level->Clear();
        EXPECT_EQ(lines.Count("10 bricks holding a bonus showed no marker"), bricks > bound ? 1 : 0);
    }
}

} // namespace
