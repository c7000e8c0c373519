// Particle and text objects: loading from clip XML and from the cache, the
// particle polygon scales and keypoint custom flags, text flags, the frame
// resize rules and text sizing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "AnimTestSupport.h"
#include "qv/graphics/FontTextureHook.h"
#include "qv/graphics/ParticleSystem.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/TextFlags.h"
#include "qv/misc/anim/Clip.h"
#include "qv/misc/anim/ParticleObject.h"
#include "qv/misc/anim/TextObject.h"
#include "support/TestFontBlock.h"

using namespace qv::misc;
using namespace qv::misc::anim;
using animtest::Clock;

namespace {

// "steady" lives 5000 ms, longer than the tests let its particles age, so a count of them shows
// what was emitted and not what has died. It names no emitter size, and the tests expect 0 x 0 for
// it. "wide" carries the 100 x 40 emitter that the scaling tests divide by.
const char kParticles[] =
    "<particle id=\"steady\" emission=\"10\" flags=\"2048\" life_time_min=\"5000\" life_time_max=\"5000\"\n"
    "          max_life_particles=\"100\"/>\n"
    "<particle id=\"wide\" emission=\"20\" flags=\"2048\" life_time_min=\"1000\" life_time_max=\"1000\"\n"
    "          max_life_particles=\"100\" emiter_size=\"100 40\"/>\n";

// The colours are signed 32-bit numbers in alpha, red, green, blue order: -256 is FFFFFF00, opaque
// yellow, and -16776961 is FF0000FF, opaque blue. The text flags 1170 are 1024 + 128 + 16 + 2. In
// the three emitter clips the keypoint's cf value does the work: 1 starts, 2 restarts and 4 stops.
// Their times are multiples of 250 ms, so the steps of Run land exactly on them; keep that when
// adding keypoints.
const char kKinds[] = R"(
<Clip id="kinds" w="100" h="100">
  <particle id="sparks" p_id="wide" adv_time="100" fix_emit="true" scale="true" vis="true" p="10 20"
            py="-100 -50 100 -50 100 50 -100 50" a="0.5" c="-1"/>
  <text id="label" ft="tiny" tx="AAAAAAAA" tx_fl="1170" bnd="0 0 40 20" ins="1 2 3 4" bk_c="-16776961"
        vis="true" p="50 50" py="-20 -10 20 -10 20 10 -20 10" c="-256">
    <kp t="0" p="50 50" py="-20 -10 20 -10 20 10 -20 10" c="-1"/>
  </text>
</Clip>
<Clip id="starter" w="100" h="100">
  <particle id="p" p_id="steady" fix_emit="true" vis="true" p="0 0" py="-25 -25 25 -25 25 25 -25 25">
    <kp t="0" p="0 0" py="-25 -25 25 -25 25 25 -25 25" c="-1"/>
    <kp t="2000" p="0 0" py="-25 -25 25 -25 25 25 -25 25" c="-1" cf="1"/>
    <kp t="3000" p="0 0" py="-25 -25 25 -25 25 25 -25 25" c="-1"/>
  </particle>
</Clip>
<Clip id="stopper" w="100" h="100">
  <particle id="p" p_id="steady" fix_emit="true" vis="true" p="0 0" py="-25 -25 25 -25 25 25 -25 25">
    <kp t="0" p="0 0" py="-25 -25 25 -25 25 25 -25 25" c="-1" cf="1"/>
    <kp t="1000" p="0 0" py="-25 -25 25 -25 25 25 -25 25" c="-1" cf="4"/>
    <kp t="2000" p="0 0" py="-25 -25 25 -25 25 25 -25 25" c="-1" cf="2"/>
    <kp t="3000" p="0 0" py="-25 -25 25 -25 25 25 -25 25" c="-1" cf="1"/>
    <kp t="4000" p="0 0" py="-25 -25 25 -25 25 25 -25 25" c="-1"/>
  </particle>
</Clip>
<Clip id="restarter" w="100" h="100">
  <particle id="p" p_id="steady" fix_emit="true" vis="true" p="0 0" py="-25 -25 25 -25 25 25 -25 25">
    <kp t="0" p="0 0" py="-25 -25 25 -25 25 25 -25 25" c="-1"/>
    <kp t="1000" p="0 0" py="-25 -25 25 -25 25 25 -25 25" c="-1" cf="2"/>
    <kp t="2000" p="0 0" py="-25 -25 25 -25 25 25 -25 25" c="-1"/>
  </particle>
</Clip>)";

// The corners run top left, top right, bottom right, bottom left, the same order as the py lists
// in the XML. ExpectPoly compares index by index, and other tests take P2 minus P0 as the size, so
// a different order would break both.
Poly<4> Box(float x0, float y0, float x1, float y1)
{
    return Poly<4>(Vector<float>(x0, y0), Vector<float>(x1, y0), Vector<float>(x1, y1), Vector<float>(x0, y1));
}

// Scaled corners come out of float arithmetic, hence the tolerance instead of equality. The checks
// are non-fatal, so one call reports all the wrong corners, and `what` tells which polygon of a
// test they belong to.
void ExpectPoly(const Poly<4>& got, const Poly<4>& want, const char* what)
{
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(got[i].X, want[i].X, 1e-3f) << what << " corner " << i;
        EXPECT_NEAR(got[i].Y, want[i].Y, 1e-3f) << what << " corner " << i;
    }
}

struct ObjectsTest : ::testing::Test
{
    animtest::ClipFolder folder;
    qv::graphics::CSurface surface{16, 8, 0};
    // The texture takes the address of `surface`, so `surface` must stay declared above it:
    // members are built in order and destroyed in reverse.
    qv::graphics::CTexture fontPicture{&surface};
    qv::graphics::TextureLookup oldLookup;

    void SetUp() override
    {
        Clock::Advance(0);
        qv::graphics::SeedParticleRandom();
        // Only the name handed to LoadTinyFont below resolves, to the blank 16 x 8 picture; other
        // names give null. The lambda captures the fixture, so it may not stay installed once the
        // fixture is gone.
        oldLookup = qv::graphics::SetTextureLookup([this](const char* id) -> qv::graphics::CTexture* {
            return std::strcmp(id, "tiny_img") == 0 ? &fontPicture : nullptr;
        });
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can rely on the
        // particle descriptions, the font and the clips being loaded.
        ASSERT_TRUE(animtest::LoadParticles(folder, kParticles));
        ASSERT_TRUE(animtest::LoadTinyFont(folder, "tiny_img"));
        ASSERT_TRUE(folder.LoadXml(kKinds));
    }
    // Puts back the lookup saved in SetUp, since the one installed there points into this fixture
    // and would dangle in the next test.
    void TearDown() override { qv::graphics::SetTextureLookup(oldLookup); }

    template <typename T>
    static T* Find(CClip& clip, const char* id)
    {
        // FindObject hands out a const object while the tests need to drive it. The result is null
        // both for an unknown id and for an object of another type, so callers assert on it before
        // use.
        return dynamic_cast<T*>(const_cast<CClipObject*>(clip.FindObject(id)));
    }
    /// Moves the clock in 250 ms steps, updating the clip, until `ms` passed.
    static void Run(CClip& clip, int ms)
    {
        // Times are rounded up to whole steps: 750 gives three updates, 300 would give two and so
        // 500 ms. Updating after each small advance lets the clip meet its keypoints one by one
        // instead of jumping over several.
        for (int t = 0; t < ms; t += 250)
        {
            Clock::Advance(250);
            clip.Update();
        }
    }
};

// What a loaded "kinds" clip must hold, from XML or from the cache alike.
void ExpectKinds(CClip& clip)
{
    // The size check guards the two indexed reads below. A fatal assertion in a helper leaves only
    // the helper, so the calling test goes on after it.
    ASSERT_EQ(clip.GetObjects().size(), 2u);
    auto* particle = dynamic_cast<CParticleObject*>(clip.GetObjects()[0]);
    auto* text = dynamic_cast<CTextObject*>(clip.GetObjects()[1]);
    ASSERT_NE(particle, nullptr);
    ASSERT_NE(text, nullptr);

    EXPECT_STREQ(particle->GetType(), "particle");
    EXPECT_STREQ(particle->GetResourceId().c_str(), "wide");
    EXPECT_EQ(particle->GetAdvanceTime(), 100);
    EXPECT_TRUE(particle->IsFixedEmitter());
    EXPECT_TRUE(particle->IsScaleEmission());
    // The 200 x 100 polygon against the 100 x 40 emitter (taken as 100 x 50):
    // scale 2, 2; with
    // scale-emission in fixed-emitter mode the particles grow and the emitter
    // follows, the emission stays.
    EXPECT_FLOAT_EQ(particle->GetScale().X, 2.0f);
    EXPECT_FLOAT_EQ(particle->GetScale().Y, 2.0f);
    const qv::graphics::CParticleSystem& sys = particle->GetSystem();
    EXPECT_FLOAT_EQ(sys.GetEmiterSize().X, 200.0f);
    // The emitter grows from its real height, 40 x 2 = 80, although the scale itself was found
    // against the 50 minimum, 100 / 50 = 2. Multiplying the minimum instead would give 100.
    EXPECT_FLOAT_EQ(sys.GetEmiterSize().Y, 80.0f);
    EXPECT_FLOAT_EQ(sys.GetSizeScale().X, 2.0f);
    EXPECT_FLOAT_EQ(sys.GetEmission(), 20.0f);
    EXPECT_EQ(sys.GetLocation(), Vector<float>(10, 20)) << "the fixed emitter sits at the object";
    // In fixed-emitter mode the object's angle, a="0.5" in the XML, is passed on to the emitter.
    EXPECT_FLOAT_EQ(sys.GetDescription().EmiterAngle, 0.5f);
    ExpectPoly(particle->GetPoly(), Box(-100, -50, 100, 50), "particle polygon");

    EXPECT_STREQ(text->GetType(), "text");
    EXPECT_STREQ(text->GetFontId(), "tiny");
    EXPECT_EQ(text->GetTextKey(), "AAAAAAAA");
    EXPECT_EQ(text->GetText(), L"AAAAAAAA");
    EXPECT_EQ(text->GetTextFlags(), 1170);
    EXPECT_EQ(text->GetColor(), qv::graphics::Color(255, 255, 255, 0)) << "alpha, red, green, blue";
    EXPECT_EQ(text->GetBackgroundColor(), qv::graphics::Color(255, 0, 0, 255));
    EXPECT_EQ(text->GetInsets()[3], 4.0f);
    // Eight glyphs of advance 7 measure 56: the 40-wide bounds grow to 56 and
    // the frame, resized about its centre (flag 128), by the same factor 1.4.
    EXPECT_FLOAT_EQ(text->GetBounds().Width, 56.0f);
    EXPECT_FLOAT_EQ(text->GetBounds().Height, 20.0f);
    ExpectPoly(text->GetPoly(), Box(-28, -10, 28, 10), "text frame");
    // Growth about the centre adds 8 on both sides, so the position does not move.
    EXPECT_EQ(text->GetPos(), Vector<float>(50, 50));
    // The keypoint stores a frame of its own, -20 to 20 in the XML. It has to be resized together
    // with the object, by 1.4 to -28 to 28, or the two would disagree on the frame's width.
    ASSERT_EQ(text->GetKeyPointCount(), 1);
    ExpectPoly(text->GetKeyPoints()[0].Polygon, Box(-28, -10, 28, 10), "keypoint frame");
}

} // namespace

TEST_F(ObjectsTest, FactoryMakesParticleAndTextObjectsFromXmlAndFromTheCache)
{
    {
        // The inner scope destroys this clip before the loader is filled again, so no object from
        // the first load is alive when the cache is read.
        CClip clip;
        ASSERT_TRUE(clip.Load("kinds"));
        ExpectKinds(clip);
    }
    // The order matters: the cache is written from the clips built out of XML, then Load replaces
    // them. IsBuilt being false proves that the second ExpectKinds really checks the cache and not
    // the XML again.
    ASSERT_TRUE(CClipsLoader::Instance().SaveCache());
    ASSERT_TRUE(CClipsLoader::Instance().Load());
    ASSERT_FALSE(CClipsLoader::Instance().IsBuilt()) << "read back from the cache";
    CClip clip;
    ASSERT_TRUE(clip.Load("kinds"));
    ExpectKinds(clip);

    // Copies keep their own system and text.
    CClip copy(clip);
    auto* p = dynamic_cast<CParticleObject*>(copy.GetObjects()[0]);
    ASSERT_NE(p, nullptr);
    // Different addresses show that the copy has a particle system of its own, so running one clip
    // cannot move the other's particles.
    EXPECT_NE(&p->GetSystem(), &dynamic_cast<CParticleObject*>(clip.GetObjects()[0])->GetSystem());
    EXPECT_EQ(dynamic_cast<CTextObject*>(copy.GetObjects()[1])->GetText(), L"AAAAAAAA");
}

TEST_F(ObjectsTest, ParticlePolygonIsMeasuredAgainstAtLeastFiftyPixels)
{
    struct Case
    {
        const char* id;
        bool scaleEmission;
        // sx and sy are the expected polygon scale, emitW and emitH the emitter size after
        // scaling, and sizeScale the growth of the particles. Either emission or sizeScale changes
        // in a row, depending on scaleEmission: "steady" goes from 10 to 10 x 2 x 2 = 40 without
        // it, and keeps 10 with particles twice as large with it.
        float sx, sy, emitW, emitH, emission, sizeScale;
    };
    const Case cases[] = {
        // Base emitter 0 x 0 counts as 50 x 50: 100 x 100 is scale 2, 2.
        {"steady", false, 2.0f, 2.0f, 0.0f, 0.0f, 40.0f, 1.0f},
        {"steady", true, 2.0f, 2.0f, 0.0f, 0.0f, 10.0f, 2.0f},
        // A 100 x 40 emitter is measured as 100 x 50: 1, 2; emission 20 x 2;
        // the emitter itself grows from its own size.
        {"wide", false, 1.0f, 2.0f, 100.0f, 80.0f, 40.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        CParticleObject o(c.id);
        // The mode is chosen before the polygon is set, so the scaling done for the polygon
        // already runs under it.
        o.SetScaleEmission(c.scaleEmission);
        o.SetPoly(Box(-50, -50, 50, 50));
        EXPECT_FLOAT_EQ(o.GetScale().X, c.sx) << c.id;
        EXPECT_FLOAT_EQ(o.GetScale().Y, c.sy) << c.id;
        EXPECT_FLOAT_EQ(o.GetSystem().GetEmiterSize().X, c.emitW) << c.id;
        EXPECT_FLOAT_EQ(o.GetSystem().GetEmiterSize().Y, c.emitH) << c.id;
        EXPECT_FLOAT_EQ(o.GetSystem().GetEmission(), c.emission) << c.id;
        EXPECT_FLOAT_EQ(o.GetSystem().GetSizeScale().X, c.sizeScale) << c.id;
        ExpectPoly(o.GetPoly(), Box(-50, -50, 50, 50), c.id);
        // Resetting the polygon must bring the scale back to 1, whatever the case had set.
        o.ResetPoly();
        EXPECT_FLOAT_EQ(o.GetScale().X, 1.0f) << c.id;
    }

    // Out of fixed-emitter mode the emitter keeps its base size and stays put.
    CParticleObject loose("wide");
    loose.SetFixedEmitter(false);
    loose.SetScaleEmission(true);
    loose.SetPosDirect(Vector<float>(300, 300));
    loose.SetAngle(1.0f);
    // A 200 x 80 polygon would double the emitter's width in fixed mode. Here the emitter must
    // keep 100, the emission 20, the location (0, 0) and the angle 0, even though the object was
    // moved to (300, 300) and turned by 1.0 first.
    loose.SetPoly(Box(-100, -40, 100, 40));
    EXPECT_FLOAT_EQ(loose.GetSystem().GetEmiterSize().X, 100.0f);
    EXPECT_FLOAT_EQ(loose.GetSystem().GetEmission(), 20.0f);
    EXPECT_EQ(loose.GetSystem().GetLocation(), Vector<float>(0, 0));
    EXPECT_FLOAT_EQ(loose.GetSystem().GetDescription().EmiterAngle, 0.0f);
}

TEST_F(ObjectsTest, CustomFlagOneStartsTheEmitterAtItsKeypoint)
{
    CClip clip;
    ASSERT_TRUE(clip.Load("starter"));
    auto* p = Find<CParticleObject>(clip, "p");
    ASSERT_NE(p, nullptr);
    // The clip has a keypoint with flag 1 at 2000 ms. Its presence alone keeps the emitter paused
    // after loading, until the clip reaches that time.
    EXPECT_TRUE(p->GetSystem().IsPaused()) << "a keypoint starts it";
    // Seven steps end at 1750, the last update before the starting keypoint, so not a single
    // particle may exist yet.
    Run(clip, 1750);
    EXPECT_EQ(p->GetSystem().GetLifeParticlesCount(), 0u);
    Run(clip, 250); // 2000: the keypoint
    EXPECT_FALSE(p->GetSystem().IsPaused());
    Run(clip, 1000);
    // Ten particles per second over one second make ten, none of which is old enough to die. The
    // range of one either way allows for where the emission falls between updates.
    EXPECT_GE(p->GetSystem().GetLifeParticlesCount(), 9u);
    EXPECT_LE(p->GetSystem().GetLifeParticlesCount(), 11u);

    // Without a starting keypoint, Play from stopped runs the emitter at once.
    CClip other;
    // This clip only has a restart flag, 2, at 1000 ms. That does not count as a starting
    // keypoint, so the emitter is already running after loading.
    ASSERT_TRUE(other.Load("restarter"));
    auto* q = Find<CParticleObject>(other, "p");
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(q->GetSystem().IsPaused());
}

TEST_F(ObjectsTest, CustomFlagsStopAndRestartTheEmitter)
{
    CClip clip;
    ASSERT_TRUE(clip.Load("stopper"));
    auto* p = Find<CParticleObject>(clip, "p");
    ASSERT_NE(p, nullptr);
    Run(clip, 750);
    EXPECT_GT(p->GetSystem().GetLifeParticlesCount(), 0u) << "started by the keypoint at 0";
    // The particles live 5000 ms, so a count of zero 250 ms after the stop means that flag 4
    // removes the living ones as well as ending the emission.
    Run(clip, 500); // 1250: stopped at 1000
    EXPECT_EQ(p->GetSystem().GetLifeParticlesCount(), 0u);
    EXPECT_TRUE(p->GetSystem().IsPaused());
    Run(clip, 1000); // 2250: a restart does not start a stopped emitter
    EXPECT_EQ(p->GetSystem().GetLifeParticlesCount(), 0u);
    Run(clip, 1000); // 3250: started again
    EXPECT_FALSE(p->GetSystem().IsPaused());
    EXPECT_GT(p->GetSystem().GetLifeParticlesCount(), 0u);

    CClip again;
    ASSERT_TRUE(again.Load("restarter"));
    auto* q = Find<CParticleObject>(again, "p");
    ASSERT_NE(q, nullptr);
    Run(again, 750);
    const unsigned before = q->GetSystem().GetLifeParticlesCount();
    // 750 ms at ten per second give about seven particles. The check makes sure there is something
    // to drop, otherwise the zero below would prove nothing.
    EXPECT_GE(before, 6u);
    // This step lands exactly on the keypoint, so the count is read before the restarted emitter
    // has had time to emit. Another step would already show new particles.
    Run(again, 250); // 1000: restart drops every particle
    EXPECT_EQ(q->GetSystem().GetLifeParticlesCount(), 0u);
    EXPECT_FALSE(q->GetSystem().IsPaused());
    Run(again, 500);
    EXPECT_GT(q->GetSystem().GetLifeParticlesCount(), 0u);
}

TEST(TextObject, TextFlagsBecomeLayoutFlags)
{
    CTextObject t;
    // The default 5266 is 4096 + 1024 + 128 + 16 + 2. Bits 1, 4 and 12 turn into the centring and
    // word wrap flags expected below; 128 and 1024 concern resizing of the frame and add nothing
    // to the layout.
    EXPECT_EQ(t.GetTextFlags(), 5266);
    EXPECT_EQ(t.GetRenderFlags(),
              qv::graphics::TextAlignCenterH | qv::graphics::TextAlignCenterV | qv::graphics::TextWordWrap);
    const struct
    {
        int bit;
        uint32_t flag;
    } table[] = {{0, qv::graphics::TextAlignLeft},   {1, qv::graphics::TextAlignCenterH},
                 {2, qv::graphics::TextAlignRight},  {3, qv::graphics::TextAlignTop},
                 {4, qv::graphics::TextAlignCenterV}, {5, qv::graphics::TextAlignBottom},
                 {12, qv::graphics::TextWordWrap},    {7, 0u}};
    for (const auto& row : table)
    {
        // One bit at a time, so a wrong mapping cannot hide behind another flag. Bit 7 is in the
        // table to show that a resize flag gives 0.
        t.SetTextFlags(1 << row.bit);
        EXPECT_EQ(t.GetRenderFlags(), row.flag) << "bit " << row.bit;
    }
    t.SetTextFlags(0);
    // Adding 130 and removing 2 must leave 128: removal clears just the named bits.
    t.AddTextFlags(128 | 2);
    t.RemTextFlags(2);
    EXPECT_EQ(t.GetTextFlags(), 128);
}

TEST(TextObject, ScaleLocationKeepsTheEdgeTheFlagsName)
{
    struct Case
    {
        int flags;
        Poly<4> placed;
        Vector<float> pos;
    };
    // Frame 200 x 40 about the position (0, 0), resized by 1.3 x 1.5.
    const Case cases[] = {
        {0, Box(-100, -20, 100, 20), {0, 0}},
        {64, Box(-100, -20, 160, 20), {30, 0}},
        {128, Box(-130, -20, 130, 20), {0, 0}},
        {256, Box(-160, -20, 100, 20), {-30, 0}},
        {64 | 256, Box(-100, -20, 160, 20), {30, 0}}, // the first flag decides
        {512, Box(-100, -20, 100, 40), {0, 10}},
        {1024, Box(-100, -30, 100, 30), {0, 0}},
        {2048, Box(-100, -40, 100, 20), {0, -10}},
        {128 | 2048, Box(-130, -40, 130, 20), {0, -10}},
    };
    for (const Case& c : cases)
    {
        // ScaleLocation changes the location in place, so each case starts from a fresh one. The
        // width becomes 260 and the height 60 where a flag allows it. With 64 the left edge stays
        // at -100, the right one goes to 160 and the centre to 30; with 512 the top stays at -20,
        // the bottom goes to 40 and the centre to 10. An axis without a flag keeps its size.
        Location l(Vector<float>(0, 0), Box(-100, -20, 100, 20), 0.0f);
        ScaleLocation(l, 1.3f, 1.5f, c.flags);
        ExpectPoly(l.GetPoly(), c.placed, "placed frame");
        EXPECT_NEAR(l.Pos.X, c.pos.X, 1e-3f) << "flags " << c.flags;
        EXPECT_NEAR(l.Pos.Y, c.pos.Y, 1e-3f) << "flags " << c.flags;
    }

    // A turned frame resizes along its own axes: the left edge (now on top)
    // stays and the frame grows downwards.
    Location turned(Vector<float>(10, 10), Box(-100, -20, 100, 20), float(M_PI / 2));
    ScaleLocation(turned, 1.3f, 1.0f, 64);
    const Poly<4> p = turned.GetPoly();
    // A quarter turn sends (x, y) to (-y, x), then the position is added: the corner (-100, -20)
    // lands on (30, -90) and the grown corner (160, -20) on (30, 170). The 60 extra units run down
    // the screen, so the centre moves by half of them, from 10 to 40.
    ExpectPoly(p, Poly<4>(Vector<float>(30, -90), Vector<float>(30, 170), Vector<float>(-10, 170),
                          Vector<float>(-10, -90)),
               "turned frame");
    EXPECT_NEAR(turned.Pos.X, 10.0f, 1e-3f);
    EXPECT_NEAR(turned.Pos.Y, 40.0f, 1e-3f);
}

TEST(TextObject, WiderTextWidensTheFrameAboutItsCentre)
{
    qvtest::TestFontMetrics m;
    m.PixHeight = 40;
    m.Baseline = 30;
    auto block = qvtest::BuildFontBlock(qvtest::MonospaceGlyphs(10), m);
    qv::graphics::CFont font;
    font.SetData(reinterpret_cast<const qv::graphics::FontDataBlock*>(block.data()));

    CTextObject t;
    t.SetTextFlags(128);
    t.SetFont(&font);
    // Font, bounds, frame and position are all set before the text, because setting the text is
    // what measures it and resizes the rest.
    t.SetBounds(Rect<float>(0, 0, 200, 40), false);
    t.SetPoly(Box(-100, -20, 100, 20));
    t.SetPosDirect(Vector<float>(300, 200));
    t.SetTextW(L"ABCDEFGHIJKLMNOPQRSTUVWXYZ"); // 26 x 10 = 260
    EXPECT_FLOAT_EQ(t.GetBounds().Width, 260.0f);
    EXPECT_FLOAT_EQ(t.GetBounds().Height, 40.0f);
    // 260 / 200 = 1.3, and the half width of 100 becomes 130. Flag 128 alone resizes only the
    // width.
    ExpectPoly(t.GetPoly(), Box(-130, -20, 130, 20), "frame");
    EXPECT_EQ(t.GetPos(), Vector<float>(300, 200));

    // Narrower text keeps the bounds (never below their size).
    t.SetTextW(L"AB");
    EXPECT_FLOAT_EQ(t.GetBounds().Width, 260.0f);

    // Word wrap at the bounds' width: the height follows the last line.
    t.SetTextFlags(128 | 1024 | CTextObject::TextFlagWrap);
    // The first word is exactly 260 wide and fits on one line; the second goes to the next. Two
    // lines of 40 need at least 80, and flag 1024 makes the frame follow in height.
    t.SetTextW(L"ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEFGHIJ");
    EXPECT_FLOAT_EQ(t.GetBounds().Width, 260.0f);
    EXPECT_GE(t.GetBounds().Height, 80.0f);
    EXPECT_NEAR(t.GetPoly().P2.Y - t.GetPoly().P0.Y, t.GetBounds().Height, 1e-3f);

    // ResetPoly gives the frame the bounds' size; without font no layout runs.
    t.SetPoly(Box(-10, -10, 10, 10));
    t.ResetPoly();
    EXPECT_NEAR(t.GetPoly().P2.X - t.GetPoly().P0.X, 260.0f, 1e-3f);
    CTextObject bare;
    bare.SetFontById("no such font");
    // An unknown font id leaves the font null, and setting a text must cope with that: nothing is
    // measured and the bounds stay empty.
    EXPECT_EQ(bare.GetFont(), nullptr);
    bare.SetText("AB");
    EXPECT_FLOAT_EQ(bare.GetBounds().Width, 0.0f);
}
