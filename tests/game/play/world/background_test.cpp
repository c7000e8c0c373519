// Backgrounds: loading image and particle objects, snapping to the
// background's own paths, turning, flips and additive blending, the static
// drawing, the particle pre-run and the background's timer group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GameplayFixture.h"
#include "TestTextures.h"
#include "game/play/world/Background.h"
#include "qv/core/Settings.h"
#include "qv/misc/Matrix.h"
#include "support/TestPaths.h"

namespace {

using kd::CBackground;
using kd::CBackgroundImageObject;
using kd::CBackgroundObject;
using kd::CBackgroundParticleSystemObject;

// Both life limits are 300, so each spark lives equally long. The id "spark" is what the particle
// objects in these tests name as their res_id.
const char kParticles[] =
    "<?xml version=\"1.0\"?>\n<particles>\n"
    "  <particle id=\"spark\" tex_id=\"bg_spark\" emission=\"20\" flags=\"2048\" life_time_min=\"300\"\n"
    "            life_time_max=\"300\" max_life_particles=\"100\" size=\"2 2 2 2 2\"/>\n"
    "</particles>\n";

// Path 1 runs along y = 0, path 2 along y = 100, both 200 long.
const char kPaths[] = "<paths>"
                      "<path id=\"1\"><point x=\"0\" y=\"0\" line=\"1\"/><point x=\"200\" y=\"0\" line=\"1\"/></path>"
                      "<path id=\"2\"><point x=\"0\" y=\"100\" line=\"1\"/><point x=\"200\" y=\"100\" line=\"1\"/></path>"
                      "</paths>";

/// A still key: white, opaque, 20 x 10, at (x, y), with extra attributes.
std::string Key(float t, float x, float y, const std::string& extra = "")
{
    // Key times are in seconds, while the timers tick in milliseconds: a key at t = 2 is reached
    // after Tick(2000). The extra text goes inside the same element, so it must not repeat an
    // attribute already written here, as XML forbids duplicates.
    return "<state t=\"" + std::to_string(t) + "\" ba=\"1\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
           "\" width=\"20\" height=\"10\" red=\"255\" green=\"255\" blue=\"255\" alpha=\"255\" layer=\"1\" " + extra +
           "/>";
}

// Shared set-up for the tests: a timer tree, the particle definitions above and the parsed
// documents. Each test builds its backgrounds as locals, so they are destroyed before these
// members, and the timers and documents outlive them.
struct Backgrounds : ::testing::Test
{
    gametest::GameTimerTree timers;
    gametest::ParticleFolder particles{kParticles};
    // Held by pointer so that a growing vector moves only the pointers; groups handed out by
    // earlier Parse calls stay where they are.
    std::vector<std::unique_ptr<qv::core::CSettings>> docs;

    // Wraps the XML in a new document and hands out its root element. The group belongs to that
    // document, which is why the document is stored in docs until the test ends.
    const qv::core::CSettingsGroup& Parse(const std::string& xml)
    {
        docs.emplace_back(new qv::core::CSettings());
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and
        // so compiles only in void functions. Malformed XML fails the test and prints the text,
        // but the call carries on.
        EXPECT_TRUE(docs.back()->LoadXmlFromString("<?xml version=\"1.0\"?>" + xml)) << xml;
        return docs.back()->GetFirstChild();
    }
    static qv::core::CGroupTimer* BackgroundTimer() { return gametest::GameTimerTree::Get("background_timer"); }
};

/// The corner boxes of the quads that reached the device.
std::vector<qv::misc::Rect<float>> Boxes(gametest::RecordingRenderer& r) { return r.QuadBoxes(); }

// Searches the whole call log, so it tells whether the mode was set at some point, not which mode
// was active for a given quad.
bool SawBlendMode(gametest::RecordingRenderer& r, uint32_t mode)
{
    for (const auto& c : r.Device->Calls)
        if (c.Name == "SetBlendMode" && c.Value == mode)
            return true;
    return false;
}

TEST_F(Backgrounds, LoadsImageAndParticleObjectsInFileOrderAndSkipsOtherElements)
{
    CBackground bg(BackgroundTimer());
    // The sprite element sits between the two known kinds and must not leave a gap: the particle
    // system has to land at index 1, not 2.
    bg.Load(Parse(std::string("<background name=\"night\" setting=\"music_night\">") + kPaths +
                  "<objects><image res_id=\"bg_rock\">" + Key(0, 5, 6) + "</image>"
                  "<sprite res_id=\"bg_rock\"/>"
                  "<particle_system res_id=\"spark\">" + Key(0, 1, 2) + "</particle_system></objects></background>"));
    ASSERT_EQ(bg.GetObjects().size(), 2u);
    EXPECT_NE(dynamic_cast<CBackgroundImageObject*>(bg.GetObjects()[0].get()), nullptr) << "the image comes first";
    EXPECT_NE(dynamic_cast<CBackgroundParticleSystemObject*>(bg.GetObjects()[1].get()), nullptr);
    EXPECT_EQ(bg.GetObjects()[0]->GetResourceId(), "bg_rock");
    EXPECT_TRUE(bg.GetObjects()[0]->IsStaticDraw());
    EXPECT_FALSE(bg.GetObjects()[1]->IsStaticDraw()) << "particles are never drawn statically";
    EXPECT_EQ(bg.GetSetting(), "music_night");
    EXPECT_EQ(bg.GetPaths().size(), 2u);
    ASSERT_NE(bg.FindPathById(2), nullptr);
    // An unknown id gives null, not some other path; the snapping test relies on this for its
    // unbound object.
    EXPECT_EQ(bg.FindPathById(3), nullptr);
    EXPECT_FLOAT_EQ(bg.GetObjects()[0]->GetOffset().X, 5.0f) << "the key for time 0 is shown at load";
    EXPECT_FLOAT_EQ(bg.GetObjects()[0]->GetOffset().Y, 6.0f);
    EXPECT_TRUE(bg.GetObjects()[0]->GetFlags() & CBackgroundObject::FlagDrawFloatRect);

    // Loading again replaces objects, paths and setting; the timer group stays.
    qv::core::CGroupTimer* group = bg.GetTimerGroup();
    // This group has no paths and no setting attribute, so anything left of the first load would
    // show up in the checks below. The particle system has no key either, and must still be
    // loaded.
    bg.Load(Parse("<background name=\"day\"><objects><particle_system res_id=\"spark\"/></objects></background>"));
    ASSERT_EQ(bg.GetObjects().size(), 1u);
    EXPECT_NE(dynamic_cast<CBackgroundParticleSystemObject*>(bg.GetObjects()[0].get()), nullptr);
    EXPECT_TRUE(bg.GetPaths().empty());
    EXPECT_EQ(bg.GetSetting(), "");
    EXPECT_EQ(bg.GetTimerGroup(), group);

    // A null group is accepted and works as a clear: the one object from the previous load must be
    // gone.
    bg.Load(nullptr);
    EXPECT_TRUE(bg.GetObjects().empty());
}

TEST_F(Backgrounds, ASnappedObjectMovesAlongItsPathWithItsCentreOnIt)
{
    CBackground bg(BackgroundTimer());
    // Both keys of the first image have x = y = 0, so its movement can come only from the path
    // attributes. The second image names path 9, which does not exist.
    bg.Load(Parse(std::string("<background name=\"b\">") + kPaths +
                  "<objects><image res_id=\"bg_rock\" path=\"2\" snap=\"1\">"
                  "<animation behavior=\"one\"/>" +
                  Key(0, 0, 0, "pp=\"1\" pc=\"0\"") + Key(2, 0, 0, "pp=\"1\" pc=\"1\"") +
                  "</image><image res_id=\"bg_rock\" path=\"9\" snap=\"1\">" + Key(0, 30, 40) +
                  "</image></objects></background>"));
    ASSERT_EQ(bg.GetObjects().size(), 2u);
    CBackgroundObject& onPath = *bg.GetObjects()[0];
    EXPECT_EQ(onPath.GetPath(), bg.FindPathById(2));
    EXPECT_TRUE(onPath.IsSnap());
    // Path 2 starts at (0, 100) and the image is 20 x 10, so the top-left offset is (0 - 10, 100 -
    // 5) = (-10, 95).
    EXPECT_FLOAT_EQ(onPath.GetOffset().X, -10.0f) << "the centre sits on the path's start";
    EXPECT_FLOAT_EQ(onPath.GetOffset().Y, 95.0f);

    // One of the animation's two seconds: the centre reaches x = 100 on the 200 long path, which
    // puts the left edge at 90.
    timers.Tick(1000);
    bg.Update();
    EXPECT_NEAR(onPath.GetOffset().X, 90.0f, 0.5f) << "half way along path 2 after half the time";
    EXPECT_NEAR(onPath.GetOffset().Y, 95.0f, 1e-3f);

    // A position given from outside is taken as the centre and moved onto the path.
    onPath.SetPosition(150.0f, 130.0f);
    // The centre x of 150 is already within the path, so only the half width comes off: 140. The y
    // of 130 is dropped in favour of the path's 100, which gives 95 again.
    EXPECT_NEAR(onPath.GetOffset().X, 140.0f, 0.5f);
    EXPECT_NEAR(onPath.GetOffset().Y, 95.0f, 1e-3f);

    // A path id that names no path leaves the object unbound: it is placed by coordinates.
    CBackgroundObject& unbound = *bg.GetObjects()[1];
    EXPECT_EQ(unbound.GetPath(), nullptr);
    EXPECT_FLOAT_EQ(unbound.GetOffset().X, 30.0f);
    EXPECT_FLOAT_EQ(unbound.GetOffset().Y, 40.0f);

    // A path without points is kept and can be bound: the object sits on
    // (0, 0) with its centre and the animation still runs.
    CBackground empty(BackgroundTimer());
    empty.Load(Parse("<background name=\"e\"><paths><path id=\"4\"/></paths><objects>"
                     "<image res_id=\"bg_rock\" path=\"4\" snap=\"1\">" +
                     Key(0, 50, 50, "pp=\"1\" pc=\"0\"") + Key(1, 60, 60, "pp=\"3\" pc=\"0.5\"") +
                     "</image></objects></background>"));
    ASSERT_EQ(empty.GetPaths().size(), 1u);
    ASSERT_EQ(empty.GetObjects().size(), 1u);
    EXPECT_EQ(empty.GetObjects()[0]->GetPath(), empty.FindPathById(4));
    // Half way between keys with different path attributes, so the update has to blend them on a
    // path that has no points to measure.
    timers.Tick(500);
    empty.Update();
    empty.GetObjects()[0]->SetPosition(70.0f, 80.0f);
    // Neither the key coordinates of 50 and 60 nor the position (70, 80) may show through. With
    // the centre on (0, 0), half of 20 x 10 gives (-10, -5).
    EXPECT_FLOAT_EQ(empty.GetObjects()[0]->GetOffset().X, -10.0f);
    EXPECT_FLOAT_EQ(empty.GetObjects()[0]->GetOffset().Y, -5.0f);
}

TEST_F(Backgrounds, KeysBlendSizeColourAndAngleAndTurnAboutTheCentreWithPiAs314)
{
    CBackground bg(BackgroundTimer());
    // The two keys differ in position, size, red, green, alpha and angle, while blue and the layer
    // are equal. At half time each blended value is the plain mean, for example a width of (20 +
    // 40) / 2 = 30.
    bg.Load(Parse("<background name=\"b\"><objects><image res_id=\"bg_rock\"><animation behavior=\"one\"/>"
                  "<state t=\"0\" ba=\"1\" x=\"0\" y=\"0\" width=\"20\" height=\"10\" red=\"0\" green=\"100\" "
                  "blue=\"255\" alpha=\"255\" angle=\"0\" layer=\"3\"/>"
                  "<state t=\"1\" ba=\"1\" x=\"100\" y=\"50\" width=\"40\" height=\"20\" red=\"255\" green=\"0\" "
                  "blue=\"255\" alpha=\"0\" angle=\"180\" layer=\"3\"/>"
                  "</image></objects></background>"));
    ASSERT_EQ(bg.GetObjects().size(), 1u);
    CBackgroundObject& o = *bg.GetObjects()[0];
    EXPECT_EQ(o.GetLayer(), 3u);

    timers.Tick(500);
    bg.Update();
    EXPECT_NEAR(o.GetOffset().X, 50.0f, 1e-3f);
    EXPECT_NEAR(o.GetOffset().Y, 25.0f, 1e-3f);
    EXPECT_NEAR(o.GetSize().X, 30.0f, 1e-3f);
    EXPECT_NEAR(o.GetSize().Y, 15.0f, 1e-3f);
    EXPECT_NEAR(o.GetAngle(), 90.0f, 1e-3f);
    // Half way from 0 to 255 is 127.5, which must come out as 127, not 128. Alpha runs the other
    // way, from 255 to 0, and is cut in the same manner.
    EXPECT_EQ(o.GetColor().Red, 127) << "channels are truncated";
    EXPECT_EQ(o.GetColor().Green, 50);
    EXPECT_EQ(o.GetColor().Alpha, 127);

    // 90 degrees are 90 / 180 x 3.14 radians, about the centre (15, 7.5).
    const float a = 90.0f / 180.0f * 3.14f;
    // The rotation works in the object's own space, where (0, 0) is its top-left corner. At the
    // blended size of 30 x 15 that corner lies (-15, -7.5) from the centre.
    const qv::misc::Vector<float> corner = o.GetRotation().Transform(qv::misc::Vector<float>(0.0f, 0.0f));
    // The usual rotation of (-15, -7.5) by a, moved back by the centre. It is written out here so
    // that the expected corner does not depend on the matrix class under test.
    const float ex = 15.0f + (-15.0f * std::cos(a) - (-7.5f) * std::sin(a));
    const float ey = 7.5f + (-15.0f * std::sin(a) + (-7.5f) * std::cos(a));
    EXPECT_NEAR(corner.X, ex, 1e-4f);
    EXPECT_NEAR(corner.Y, ey, 1e-4f);
    // An exact quarter turn would put the corner at y = -7.5. With 3.14 the cosine is about
    // 0.0008, which shifts y by about 7.5 x 0.0008 = 0.006. That is just over the 0.005 asked for
    // here, so a looser limit would not tell the two apart.
    EXPECT_GT(std::fabs(corner.Y - (7.5f - 15.0f)), 5e-3f) << "not turned by the exact pi";

    // A key without "alpha" reads 0: fully transparent.
    CBackground bare(BackgroundTimer());
    bare.Load(Parse("<background name=\"b\"><objects><image res_id=\"bg_rock\"><state t=\"0\" x=\"1\"/>"
                    "</image></objects></background>"));
    ASSERT_EQ(bare.GetObjects().size(), 1u);
    EXPECT_EQ(bare.GetObjects()[0]->GetColor().Alpha, 0);
    // A missing layer reads 0 as well, like the missing alpha.
    EXPECT_EQ(bare.GetObjects()[0]->GetLayer(), 0u);
}

TEST_F(Backgrounds, AdditiveAndFlippedImagesDrawMirroredInsideTheirRectangle)
{
    // Drawing needs the test's own textures. If the process has already built its textures without
    // them, the test is skipped instead of failing.
    if (!gametest::DeclareTestTextures())
        GTEST_SKIP() << "the process's textures were built without the test's declarations";
    // The additive switch is an attribute of the image element, while the flips belong to the key,
    // so the two strings go to different places in the XML.
    struct Case
    {
        const char* attributes;
        const char* flips;
        bool additive;
        bool vertical;
        bool horizontal;
    };
    const Case cases[] = {
        {"", "", false, false, false},
        {"additive=\"1\"", "vertical_flip=\"1\"", true, true, false},
        {"", "horizontal_flip=\"1\"", false, false, true},
        {"additive=\"1\"", "vertical_flip=\"1\" horizontal_flip=\"1\"", true, true, true},
    };
    for (const Case& c : cases)
    {
        CBackground bg(BackgroundTimer());
        bg.Load(Parse(std::string("<background name=\"b\"><objects><image res_id=\"bg_rock\" ") + c.attributes + ">" +
                      Key(0, 100, 50, c.flips) + "</image></objects></background>"));
        ASSERT_EQ(bg.GetObjects().size(), 1u);
        const CBackgroundObject& o = *bg.GetObjects()[0];
        EXPECT_EQ(o.IsAdditive(), c.additive) << c.flips;
        EXPECT_EQ(o.IsVerticalFlip(), c.vertical) << c.flips;
        EXPECT_EQ(o.IsHorizontalFlip(), c.horizontal) << c.flips;

        gametest::RecordingRenderer r;
        bg.Draw(r.get());
        // The draws are read from the recording device, so the renderer is flushed first to pass
        // on what it still holds.
        r->Flush();
        const auto draws = r.Device->Draws();
        ASSERT_EQ(draws.size(), 1u) << c.flips;
        // One quad is drawn as two triangles, so it has six vertices.
        ASSERT_EQ(draws[0].size(), 6u);
        // The quad stays inside the object's rectangle (100, 50, 20, 10) ...
        const auto boxes = Boxes(r);
        // A mirrored quad covers the same rectangle as a plain one, so the box shows only that a
        // flip does not move the image out of place. The vertex check below is what tells the
        // flips apart.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NEAR(boxes[0].X, 100.0f, 1e-3f) << c.flips;
        EXPECT_NEAR(boxes[0].Y, 50.0f, 1e-3f) << c.flips;
        EXPECT_NEAR(boxes[0].Width, 20.0f, 1e-3f) << c.flips;
        EXPECT_NEAR(boxes[0].Height, 10.0f, 1e-3f) << c.flips;
        // ... and the texture's top-left corner lands on the mirrored corner.
        const auto& tl = draws[0][0];
        // Mirroring swaps the edges: the left edge at 100 becomes the right one at 100 + 20 = 120,
        // and the top at 50 becomes the bottom at 50 + 10 = 60.
        EXPECT_NEAR(tl.x, c.horizontal ? 120.0f : 100.0f, 1e-3f) << c.flips;
        EXPECT_NEAR(tl.y, c.vertical ? 60.0f : 50.0f, 1e-3f) << c.flips;
        EXPECT_EQ(SawBlendMode(r, qv::graphics::BlendAdditive), c.additive) << c.flips;
        if (!c.additive)
        {
            EXPECT_TRUE(SawBlendMode(r, qv::graphics::BlendNormal));
        }
        // Read from the renderer's current state rather than the call log, so an additive object
        // that left its mode behind would be caught here.
        EXPECT_EQ(r->GetBlendMode(), qv::graphics::BlendNormal) << "the state is popped";
    }
}

TEST_F(Backgrounds, DrawStaticLeavesOutParticleObjects)
{
    if (!gametest::DeclareTestTextures())
        GTEST_SKIP() << "the process's textures were built without the test's declarations";
    CBackground bg(BackgroundTimer());
    // The particle system comes first in the file, so the static drawing has to pass over it and
    // still reach the image. Its begin_time gives it particles without a tick of the timers.
    bg.Load(Parse("<background name=\"b\"><objects>"
                  "<particle_system res_id=\"spark\" begin_time=\"1\">" + Key(0, 300, 300) + "</particle_system>"
                  "<image res_id=\"bg_rock\">" + Key(0, 100, 50) + "</image></objects></background>"));
    ASSERT_EQ(bg.GetObjects().size(), 2u);
    auto* ps = dynamic_cast<CBackgroundParticleSystemObject*>(bg.GetObjects()[0].get());
    ASSERT_NE(ps, nullptr);
    // Without live particles both drawings would show just the image, and the comparison below
    // would prove nothing.
    ASSERT_GT(ps->GetParticleSystem().GetLifeParticlesCount(), 0u) << "the pre-run left live particles";

    gametest::RecordingRenderer full;
    bg.Draw(full.get());
    const size_t all = Boxes(full).size();
    EXPECT_GT(all, 1u) << "particles and the image";

    // A second recorder starts with an empty log, so quads of the full drawing cannot be counted
    // again.
    gametest::RecordingRenderer still;
    bg.DrawStatic(still.get());
    const auto boxes = Boxes(still);
    ASSERT_EQ(boxes.size(), 1u) << "only the image";
    EXPECT_NEAR(boxes[0].X, 100.0f, 1e-3f);
    EXPECT_NEAR(boxes[0].Y, 50.0f, 1e-3f);
}

TEST_F(Backgrounds, BeginTimeRunsTheParticlesAheadEvenBelowOneSecond)
{
    // The begin time is in seconds and the expected run in whole milliseconds: "0.5" gives 500,
    // while "0.0004" is 0.4 ms and gives 0. Negative and huge values such as "1e30" must run
    // nothing at all, and the load must still return.
    struct Case
    {
        const char* beginTime;
        uint32_t elapsed;
    };
    // Below one second the step of whole seconds would be 0 ms: the pre-run
    // must still end, in 1 ms steps.
    const Case cases[] = {{"2", 2000}, {"0.5", 500}, {"0.0004", 0}, {"0", 0}, {"-3", 0}, {"1e30", 0}};
    for (const Case& c : cases)
    {
        CBackground bg(BackgroundTimer());
        bg.Load(Parse(std::string("<background name=\"b\"><objects><particle_system res_id=\"spark\" begin_time=\"") +
                      c.beginTime + "\">" + Key(0, 10, 10) + "</particle_system></objects></background>"));
        ASSERT_EQ(bg.GetObjects().size(), 1u);
        auto* ps = dynamic_cast<CBackgroundParticleSystemObject*>(bg.GetObjects()[0].get());
        ASSERT_NE(ps, nullptr);
        EXPECT_EQ(ps->GetParticleSystem().GetElapsed(), c.elapsed) << c.beginTime;
        // The system's own timer has to be moved along with the elapsed count; otherwise the first
        // update after loading would start from a different time.
        EXPECT_FLOAT_EQ(ps->GetParticleSystem().GetTimer()->GetTime(), static_cast<float>(c.elapsed)) << c.beginTime;
        // Only the two long runs are checked for live particles; the other cases expect no time to
        // have passed.
        if (c.elapsed >= 500)
        {
            EXPECT_GT(ps->GetParticleSystem().GetLifeParticlesCount(), 0u) << c.beginTime;
        }
        // A reset does not repeat the pre-run: even with a begin time of "2" the system goes back
        // to 0 ms and holds no particles.
        bg.ResetParticleSystems();
        EXPECT_EQ(ps->GetParticleSystem().GetElapsed(), 0u) << c.beginTime;
        EXPECT_EQ(ps->GetParticleSystem().GetLifeParticlesCount(), 0u) << c.beginTime;
    }
}

TEST_F(Backgrounds, TheOwnTimerGroupFreezesAndLeavesWithTheBackground)
{
    // Counted before the inner scope opens, so that a group or timer left over by the background
    // shows as a difference once the scope has closed.
    const size_t groupsBefore = qv::core::CTimeManager::Instance().GetGroupCount();
    const size_t timersBefore = qv::core::CTimeManager::Instance().GetTimerCount();
    {
        CBackground bg(BackgroundTimer());
        ASSERT_NE(bg.GetTimerGroup(), nullptr);
        EXPECT_EQ(bg.GetTimerGroup()->GetParent(), BackgroundTimer());
        // The image moves 100 px in one second, so each 10 ms that reaches the background adds 1
        // px to x in the checks below.
        bg.Load(Parse("<background name=\"b\"><objects><image res_id=\"bg_rock\"><animation behavior=\"one\"/>" +
                      Key(0, 0, 0) + Key(1, 100, 0) + "</image><particle_system res_id=\"spark\"/>"
                      "</objects></background>"));
        CBackgroundObject& o = *bg.GetObjects()[0];

        // Pausing the level's group freezes the animation.
        BackgroundTimer()->Pause(true);
        timers.Tick(500);
        bg.Update();
        EXPECT_FLOAT_EQ(o.GetOffset().X, 0.0f);
        // The 500 ms spent in the pause are not made up for: after another 500 ms the object is at
        // 50, not at 100.
        BackgroundTimer()->Pause(false);
        timers.Tick(500);
        bg.Update();
        EXPECT_NEAR(o.GetOffset().X, 50.0f, 1e-3f);

        // Moved under another group, the background follows that group.
        bg.SetParentTimer(gametest::GameTimerTree::Get("game"));
        EXPECT_EQ(bg.GetTimerGroup()->GetParent(), gametest::GameTimerTree::Get("game"));
        // The former parent is paused to prove the link is cut. The position is kept across the
        // move, so 250 ms take x from 50 to 75.
        BackgroundTimer()->Pause(true);
        timers.Tick(250);
        bg.Update();
        EXPECT_NEAR(o.GetOffset().X, 75.0f, 1e-3f);
        // The old group is set running again, so the following steps depend only on the
        // background's own Pause and Play.
        BackgroundTimer()->Pause(false);

        bg.Pause();
        timers.Tick(100);
        bg.Update();
        EXPECT_NEAR(o.GetOffset().X, 75.0f, 1e-3f) << "paused objects hold still";
        bg.Play();
        // The 100 ms that passed during the pause are lost, so only this tick counts: 75 + 10 =
        // 85.
        timers.Tick(100);
        bg.Update();
        EXPECT_NEAR(o.GetOffset().X, 85.0f, 1e-3f);

        // The effect is immediate: the offset is back at the first key without an Update in
        // between.
        bg.Stop();
        EXPECT_FLOAT_EQ(o.GetOffset().X, 0.0f) << "stopping shows time 0";
    }
    EXPECT_EQ(qv::core::CTimeManager::Instance().GetGroupCount(), groupsBefore) << "the group leaves with the background";
    EXPECT_EQ(qv::core::CTimeManager::Instance().GetTimerCount(), timersBefore) << "and every timer in it";
}

TEST_F(Backgrounds, CloneIsAPlainObjectWithTheSameResource)
{
    CBackground bg(BackgroundTimer());
    bg.Load(Parse("<background name=\"b\"><objects><image res_id=\"bg_rock\" additive=\"1\">" + Key(0, 7, 8) +
                  "</image></objects></background>"));
    ASSERT_EQ(bg.GetObjects().size(), 1u);
    // The source is additive and shown at (7, 8), so the checks can tell what is carried over. The
    // copy keeps the resource id, but it is no image object, is not additive and sits at x = 0.
    kd::BackgroundObjectPtr copy = bg.GetObjects()[0]->Clone();
    EXPECT_EQ(copy->GetResourceId(), "bg_rock");
    EXPECT_EQ(dynamic_cast<CBackgroundImageObject*>(copy.get()), nullptr);
    EXPECT_FALSE(copy->IsAdditive());
    EXPECT_FLOAT_EQ(copy->GetOffset().X, 0.0f);
}

TEST_F(Backgrounds, TheStockNightBackgroundUsesDeclaredPicturesAndParticles)
{
    // Reads the game's own data files from the source tree, so a change to those files can fail
    // this test without any change in code.
    const std::string dir = std::string(qvtest::SourceDir()) + "/data/files/properties/";
    // Declared before the background, so these documents outlive it; the group passed to Load
    // belongs to the first of them.
    qv::core::CSettings backgrounds, resources, library;
    ASSERT_TRUE(backgrounds.LoadXmlFromString(gametest::ReadFile(dir + "backgrounds.xml")));
    ASSERT_TRUE(resources.LoadXmlFromString(gametest::ReadFile(dir + "resources.xml")));
    ASSERT_TRUE(library.LoadXmlFromString(gametest::ReadFile(dir + "particle.xml")));
    const qv::core::CSettingsGroup* night = backgrounds.GetChildByAttributeRef(
        qv::StringA88("background"), qv::StringA88("name"), "night", true);
    ASSERT_NE(night, nullptr);

    CBackground bg(BackgroundTimer());
    bg.Load(night);
    EXPECT_EQ(bg.GetSetting(), "night");
    // Ties the test to the content of the file: adding or removing an object of the night
    // background means changing this number.
    ASSERT_EQ(bg.GetObjects().size(), 4u);
    for (const kd::BackgroundObjectPtr& o : bg.GetObjects())
    {
        const bool particle = dynamic_cast<CBackgroundParticleSystemObject*>(o.get()) != nullptr;
        const char* element = particle ? "particle" : "image";
        // Particle objects are looked up in the particle library and images in the resources, as a
        // res_id names an entry in a different file for each kind. A misspelt id is reported by
        // name.
        EXPECT_NE((particle ? library : resources)
                      .GetChildByAttributeRef(qv::StringA88(element), qv::StringA88("id"), o->GetResourceId(), true),
                  nullptr)
            << o->GetResourceId() << " is declared";
    }
    // The object is picked by its place in the file, so reordering the objects of this background
    // would make the check look at another one.
    const CBackgroundObject& cloud = *bg.GetObjects()[2];
    EXPECT_EQ(cloud.GetPath(), bg.FindPathById(1));
    EXPECT_TRUE(cloud.IsSnap());
}

} // namespace
