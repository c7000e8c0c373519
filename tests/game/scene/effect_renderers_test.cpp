// Effect renderers: the parameter block's transform, image and particle
// drawing, the phasing cycle and the float offset.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "BrickDataFixture.h"
#include "game/scene/EffectRenderers.h"
#include "qv/graphics/RenderTypes.h"
#include "qv/graphics/Texture.h"

using namespace kd;
using qv::misc::FloatMatrix;
using qv::misc::Vector;

namespace {

const float kQuarter = 1.5707964f;

// Timers gives the renderers the named groups they attach to, and definitions serves the tests
// that build records from XML. The helpers make records by hand and ask each for its renderer, and
// the tests then set the renderer's timer directly instead of waiting for frames.
struct Renderers : ::testing::Test
{
    gametest::GameTimerTree timers;
    gametest::BrickEffectDefinitions definitions;

    // The setters store the values as given, without the clamping that loading does. Tests can
    // therefore pass a negative period, a change time that is not a number or an alpha of 900.
    static boost::intrusive_ptr<CPhasingEffectData> Phasing(float period, float change, int alpha)
    {
        boost::intrusive_ptr<CPhasingEffectData> d(new CPhasingEffectData("", "phasing_effect"));
        d->SetPeriod(period);
        d->SetAlphaChangeTime(change);
        d->SetAlpha(alpha);
        return d;
    }
    static boost::intrusive_ptr<CFloatEffectData> Float(int period, float amplitude, bool clockwise)
    {
        boost::intrusive_ptr<CFloatEffectData> d(new CFloatEffectData("f", "float_effect"));
        d->SetPeriod(period);
        d->SetAmplitude(amplitude);
        d->SetClockwise(clockwise);
        return d;
    }
    template <class T>
    static boost::intrusive_ptr<T> RendererOf(const EffectDataPtr& data)
    {
        EffectRendererPtr r = data->CreateRenderer();
        // The typed pointer takes its own reference, so the renderer survives the end of this
        // function. A renderer of another class gives null and a recorded failure.
        boost::intrusive_ptr<T> typed(dynamic_cast<T*>(r.get()));
        EXPECT_TRUE(typed);
        return typed;
    }
    /// The renderer's translation after the float renderer's PreRender at time t.
    static Vector<float> FloatOffset(CFloatEffectRenderer& f, float t)
    {
        f.GetTimer()->SetTime(t);
        // A fresh renderer starts with the identity matrix, so the two translation entries read
        // below hold only what PreRender added.
        gametest::RecordingRenderer r;
        f.PreRender(r.get(), EffectRenderParams(), EffectRenderList());
        return Vector<float>(r->GetMatrix().m20, r->GetMatrix().m21);
    }
};

TEST_F(Renderers, TransformTurnsTheBoxAboutItsCentre)
{
    EffectRenderParams p;
    p.X = 10;
    p.Y = 20;
    p.Width = 40;
    p.Height = 20;
    // With the default scale and rotation the transform is a plain move to the box corner.
    EXPECT_EQ(p.GetTransform(), qv::misc::MatrixTranslation(10, 20));

    // The box is 40 x 20 at (10, 20), so its centre is (30, 30). A point is scaled from the box
    // corner, turned about the centre and then moved. For (40, 0), the offset from the centre is
    // (20, -10), a quarter turn makes it (-(-10), 20) = (10, 20), and the result is (40, 50).
    struct Case
    {
        float scale, angle;
        Vector<float> point, expected;
    } cases[] = {
        {1, 0, {0, 0}, {10, 20}},
        {1, 0, {40, 20}, {50, 40}},
        {1, kQuarter, {20, 10}, {30, 30}}, // the centre stays
        {1, kQuarter, {0, 0}, {40, 10}},   // corner (-20, -10) from the centre turned a quarter
        {1, kQuarter, {40, 0}, {40, 50}},
        {2, 0, {10, 5}, {30, 30}}, // scaled first: (10, 5) doubles onto the centre
        {2, 0, {0, 0}, {10, 20}},
    };
    for (const Case& c : cases)
    {
        p.ScaleX = p.ScaleY = c.scale;
        p.Rotation = qv::misc::MatrixRotation(c.angle);
        const Vector<float> q = p.GetTransform().Transform(c.point);
        // A small tolerance is needed because the cosine of a float quarter turn is not exactly 0.
        EXPECT_NEAR(q.X, c.expected.X, 1e-4) << c.scale << " " << c.angle << " " << c.point.X << "," << c.point.Y;
        EXPECT_NEAR(q.Y, c.expected.Y, 1e-4) << c.scale << " " << c.angle << " " << c.point.X << "," << c.point.Y;
    }
}

TEST_F(Renderers, ApplyMultipliesTheColourAndPutsTheTransformOnTheStack)
{
    // The two alphas are multiplied, divided by 255 and cut to a whole number: 127 x 128 / 255 is
    // 63.75, which gives 63. A current alpha of 255 leaves the block's value as it is.
    struct Case
    {
        int blockAlpha, currentAlpha, expected;
    } cases[] = {{127, 255, 127}, {127, 128, 63}, {255, 90, 90}, {0, 255, 0}};
    for (const Case& c : cases)
    {
        gametest::RecordingRenderer r;
        r->SetColor(qv::graphics::Color(c.currentAlpha, 255, 255, 255));
        // A move is already on the stack, so the result also shows that the block's transform is
        // combined with it and does not replace it.
        r->ApplyMatrix(qv::misc::MatrixTranslation(1, 2));
        EffectRenderParams p;
        p.Color = qv::graphics::Color(c.blockAlpha, 255, 255, 255);
        p.X = 5;
        ApplyEffectRenderParams(r.get(), p, qv::misc::MatrixScale(2, 2), qv::misc::MatrixIdentity());
        EXPECT_EQ(r->GetColor().Alpha, c.expected) << c.blockAlpha << " x " << c.currentAlpha;
        // before x transform, then what the stack held: (1, 1) -> (2, 2) -> (7, 2) -> (8, 4).
        const Vector<float> q = r->GetMatrix().Transform(Vector<float>(1, 1));
        EXPECT_NEAR(q.X, 8, 1e-5);
        EXPECT_NEAR(q.Y, 4, 1e-5);
    }
}

TEST_F(Renderers, PhasingCycle)
{
    auto data = Phasing(2000, 500, 127);
    auto phasing = RendererOf<CPhasingEffectRenderer>(data);
    EXPECT_EQ(phasing->GetTimer()->GetGroup(), gametest::GameTimerTree::Get("bonus_main_timer"));
    EXPECT_EQ(phasing->GetData(), data);
    // Time, then alpha, hidden flag and timer afterwards.
    struct Step
    {
        float t;
        int alpha;
        bool hidden;
        float timerAfter;
    } steps[] = {
        {0, 255, false, 0},       {1000, 255, false, 1000}, {1500, 255, false, 1500},
        {1750, 191, false, 1750}, {2010, 127, true, 10},    {1000, 127, true, 1000},
        {1600, 152, true, 1600},  {1999, 254, true, 1999},  {2000, 255, false, 0},
    };
    for (const Step& s : steps)
    {
        phasing->GetTimer()->SetTime(s.t);
        EffectRenderParams p;
        p.Color = qv::graphics::Color(255, 10, 20, 30);
        // The answer stays false because a phasing effect has no end. A particle renderer whose
        // particles are gone answers true.
        EXPECT_FALSE(phasing->Update(p));
        EXPECT_EQ(p.Color.Alpha, s.alpha) << s.t;
        EXPECT_EQ(p.Color.Red, 10) << "only the alpha changes";
        EXPECT_EQ(phasing->IsHidden(), s.hidden) << s.t;
        EXPECT_EQ(phasing->GetTimer()->GetTime(), s.timerAfter) << s.t;
    }
}

TEST_F(Renderers, PhasingLongFramesZeroFadesAndPeriodsBelowOne)
{
    // An even number of periods in one frame keeps the phase.
    auto phasing = RendererOf<CPhasingEffectRenderer>(Phasing(2000, 500, 127));
    EffectRenderParams p;
    // At 1900 the fade is 400 of 500 milliseconds along: 255 - 128 x 0.8 is 152.6, cut to 152.
    // This leaves the renderer in its visible half before the long jump.
    phasing->GetTimer()->SetTime(1900);
    phasing->Update(p);
    EXPECT_EQ(p.Color.Alpha, 152);
    // 4100.75 spans two whole periods of 2000, so the hidden flag flips twice and ends where it
    // was, with 100 milliseconds left on the timer.
    phasing->GetTimer()->SetTime(4100.75f);
    phasing->Update(p);
    EXPECT_FALSE(phasing->IsHidden());
    EXPECT_EQ(p.Color.Alpha, 255);
    EXPECT_EQ(phasing->GetTimer()->GetTime(), 100.0f) << "the fraction of a millisecond is dropped";

    // No fade: the alpha jumps at each period end.
    auto sharp = RendererOf<CPhasingEffectRenderer>(Phasing(1000, 0, 40));
    // The pairs have to run in this order. The first 1000 ends the visible period and drops to 40,
    // the second 999 is still in the hidden one, and the next 1000 goes back to 255.
    for (auto s : {std::make_pair(999.0f, 255), std::make_pair(1000.0f, 40), std::make_pair(999.0f, 40),
                   std::make_pair(1000.0f, 255)})
    {
        sharp->GetTimer()->SetTime(s.first);
        sharp->Update(p);
        EXPECT_EQ(p.Color.Alpha, s.second) << s.first;
    }

    // A period below one millisecond is no effect, never a division by zero.
    for (float period : {0.0f, 0.5f, -0.5f, -300.0f})
    {
        // The record's alpha is 0, so if the effect ran at all, a hidden half would show as 0
        // instead of 255.
        auto still = RendererOf<CPhasingEffectRenderer>(Phasing(period, 0, 0));
        for (float t : {0.0f, 1.0f, 5000.0f})
        {
            still->GetTimer()->SetTime(t);
            EffectRenderParams q;
            // Starting from 7 shows that Update writes full alpha into the block even when there
            // is no effect, and does not just leave the block alone.
            q.Color.Alpha = 7;
            EXPECT_FALSE(still->Update(q));
            EXPECT_EQ(q.Color.Alpha, 255) << period << " at " << t;
            EXPECT_FALSE(still->IsHidden()) << period;
        }
    }

    // Values set directly by scripts may be anything: a change time that is
    // not a number fades to nothing defined, but the alpha stays in range.
    auto odd = RendererOf<CPhasingEffectRenderer>(Phasing(1000, std::nanf(""), 40));
    // A comparison with a value that is not a number is false, so ordinary limit checks let it
    // through. Only the range of the resulting alpha is promised here, not its value.
    odd->GetTimer()->SetTime(500);
    odd->Update(p);
    EXPECT_GE(p.Color.Alpha, 0);
    EXPECT_LE(p.Color.Alpha, 255);

    // An alpha beyond the channel's range is brought into 0..255 in the block.
    auto bright = RendererOf<CPhasingEffectRenderer>(Phasing(100, 0, 900));
    // Time 100 is exactly one period, so the renderer enters its hidden half and uses the record's
    // 900. The alpha of 255 alone would look like the visible half, and the hidden flag checked
    // below settles it.
    bright->GetTimer()->SetTime(100);
    bright->Update(p);
    EXPECT_EQ(p.Color.Alpha, 255);
    EXPECT_TRUE(bright->IsHidden());
}

TEST_F(Renderers, PhasingRunsOnItsTimerGroup)
{
    auto phasing = RendererOf<CPhasingEffectRenderer>(Phasing(2000, 500, 127));
    // Five steps of 100 bring the timer to 500. Update is not called, so the period never wraps
    // it.
    timers.Run(5, 100);
    EXPECT_EQ(phasing->GetTimer()->GetTime(), 500.0f);
    // The renderer's timer is not paused itself. It stands still because its group does.
    gametest::GameTimerTree::Get("bonus_main_timer")->Pause(true);
    timers.Run(5, 100);
    EXPECT_EQ(phasing->GetTimer()->GetTime(), 500.0f);
    gametest::GameTimerTree::Get("bonus_main_timer")->Pause(false);
    // This extra reference keeps the timer object alive after the renderer is gone, so that it can
    // still be asked whether it is attached.
    qv::core::TimerPtr timer(phasing->GetTimer());
    phasing.reset();
    EXPECT_FALSE(timer->IsAttached()) << "the renderer's timer goes with it";
}

TEST_F(Renderers, FloatOffsets)
{
    auto cw = RendererOf<CFloatEffectRenderer>(Float(4000, 10, true));
    auto ccw = RendererOf<CFloatEffectRenderer>(Float(4000, 10, false));
    EXPECT_EQ(cw->GetTimer()->GetGroup(), gametest::GameTimerTree::Get("visual_effects_timer"));
    // The angle is the time's share of the period times 6.283, so 1000 of 4000 gives 1.57075. That
    // shortened value matters: with a more exact quarter turn x would be off by about 0.0005, more
    // than the tolerance of 0.0001. 2000.9 counts as 2000, and 5000 comes back to 1000.
    struct Case
    {
        float t;
        float x, y; // clockwise; counter-clockwise mirrors y
    } cases[] = {
        {0, 10, 0},
        {1000, 10 * std::cos(1.57075f), 10 * std::sin(1.57075f)},
        {2000.9f, 10 * std::cos(3.1415f), 10 * std::sin(3.1415f)}, // whole milliseconds
        {5000, 10 * std::cos(1.57075f), 10 * std::sin(1.57075f)},  // modulo the period
    };
    for (const Case& c : cases)
    {
        // At time 0 the offset is already (10, 0): the owner circles around its place at the
        // distance of the amplitude and does not start from it.
        Vector<float> a = FloatOffset(*cw, c.t);
        EXPECT_NEAR(a.X, c.x, 1e-4) << c.t;
        EXPECT_NEAR(a.Y, c.y, 1e-4) << c.t;
        Vector<float> b = FloatOffset(*ccw, c.t);
        EXPECT_NEAR(b.X, c.x, 1e-4) << c.t;
        EXPECT_NEAR(b.Y, -c.y, 1e-4) << c.t;
    }
    EXPECT_NEAR(FloatOffset(*cw, 1000).Y, 10.0f, 1e-3);

    // The shadow moves the same way; nothing else draws or changes.
    gametest::RecordingRenderer r;
    cw->GetTimer()->SetTime(1000);
    cw->PreRenderShadow(r.get());
    EXPECT_NEAR(r->GetMatrix().m21, 10.0f, 1e-3);
    const FloatMatrix after = r->GetMatrix();
    // The post hooks do not take the move back, so the translation stays on the matrix for
    // whatever the caller draws next.
    cw->PostRender(r.get(), EffectRenderParams(), EffectRenderList());
    cw->PostRenderShadow(r.get());
    EXPECT_EQ(r->GetMatrix(), after);
    EffectRenderParams p;
    EXPECT_FALSE(cw->Update(p));

    // A period below one millisecond (0 when the data has none) leaves the owner in place.
    for (int period : {0, -5})
    {
        auto still = RendererOf<CFloatEffectRenderer>(Float(period, 10, true));
        // With amplitude 10 a running effect would show an offset at every moment, so zero on both
        // axes means it is off. The period divides the time, which is why 0 has to be caught
        // before.
        Vector<float> o = FloatOffset(*still, 1234);
        EXPECT_EQ(o.X, 0.0f) << period;
        EXPECT_EQ(o.Y, 0.0f) << period;
    }
}

// An image record with a 20 x 10 texture drawn for an owner centred on (100, 50).
struct ImageRenderer : Renderers
{
    ImageRenderer()
    {
        texture.SetFrames(20, 10, {qv::graphics::UVRect{0, 0, 1, 1}});
        data = new CImageEffectData("gem", "gem_brick_effect");
        // The image refers to a texture that belongs to this fixture. The texture is declared
        // before the record, so it is destroyed after it.
        data->GetImage().GetImage().SetTexture(&texture, true);
        params.X = 100;
        params.Y = 50;
        params.Width = 50; // the owner's size does not matter: the image keeps its own
        params.Height = 26;
        params.Color = qv::graphics::Color(127, 255, 255, 255);
    }
    /// The quads drawn by PreRender and by PostRender, as their corner boxes.
    std::vector<qv::misc::Rect<float>> Drawn(bool post)
    {
        gametest::RecordingRenderer r;
        auto renderer = data->CreateRenderer();
        // The matrix is compared before and after, and the colour has to read full alpha again, so
        // the renderer's tint and placement may not leak into later drawing.
        const FloatMatrix before = r->GetMatrix();
        if (post)
            renderer->PostRender(r.get(), params, EffectRenderList());
        else
            renderer->PreRender(r.get(), params, EffectRenderList());
        EXPECT_EQ(r->GetMatrix(), before) << "the state is popped";
        EXPECT_EQ(r->GetColor().Alpha, 255);
        // The quads are read from the device, so the renderer is flushed first.
        r->Flush();
        std::vector<qv::misc::Rect<float>> boxes;
        for (const auto& quad : r.Device->Draws())
        {
            // The limits start inverted, far beyond any real coordinate, so the first corner
            // replaces all four of them.
            float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
            for (const auto& v : quad)
            {
                x0 = std::min(x0, v.x), y0 = std::min(y0, v.y);
                x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
                EXPECT_EQ(v.Diffuse, qv::graphics::PackVertexColor(255, 255, 255, 127)) << "tinted by the owner";
            }
            boxes.emplace_back(x0, y0, x1 - x0, y1 - y0);
        }
        return boxes;
    }
    static void ExpectBox(const qv::misc::Rect<float>& b, float x, float y, float w, float h, const char* what)
    {
        EXPECT_NEAR(b.X, x, 1e-3) << what;
        EXPECT_NEAR(b.Y, y, 1e-3) << what;
        EXPECT_NEAR(b.Width, w, 1e-3) << what;
        EXPECT_NEAR(b.Height, h, 1e-3) << what;
    }

    qv::graphics::CTexture texture;
    boost::intrusive_ptr<CImageEffectData> data;
    EffectRenderParams params;
};

TEST_F(ImageRenderer, UnderTheOwnerOrOverItCentredScaledAndTurned)
{
    // pre_draw false: under the owner (PreRender) only.
    auto under = Drawn(false);
    // The size is asserted because the next line reads the first element.
    ASSERT_EQ(under.size(), 1u);
    // The owner's position is the centre of the image: 100 - 20 / 2 is 90 and 50 - 10 / 2 is 45.
    // The owner's 50 x 26 plays no part.
    ExpectBox(under[0], 90, 45, 20, 10, "centred on the owner");
    EXPECT_TRUE(Drawn(true).empty());

    data->SetPreDraw(true);
    EXPECT_TRUE(Drawn(false).empty());
    ASSERT_EQ(Drawn(true).size(), 1u);

    params.ScaleX = params.ScaleY = 2;
    // The doubled image is 40 x 20 around the same centre (100, 50), so its corner moves out to
    // (80, 40).
    ExpectBox(Drawn(true)[0], 80, 40, 40, 20, "scaled about its centre");
    params.ScaleX = params.ScaleY = 1;
    params.Rotation = qv::misc::MatrixRotation(kQuarter);
    // A quarter turn swaps the sides to 10 x 20, and the corner becomes (100 - 5, 50 - 10). The
    // scale was set back to 1 first, so only the turn shows.
    ExpectBox(Drawn(true)[0], 95, 40, 10, 20, "turned about its centre");

    EXPECT_EQ(data->CreateRenderer()->GetData(), EffectDataPtr(data));
}

TEST_F(Renderers, ParticlesStayUprightUnlessRelative)
{
    gametest::ParticleFolder library("<?xml version=\"1.0\"?>\n<particles>\n"
                                     "  <particle id=\"short\" emission=\"10\" life_time_min=\"300\" "
                                     "life_time_max=\"300\" max_life_particles=\"100\"/>\n</particles>\n");
    // The two ids differ in whether the owner's rotation reaches the particles. Both are drawn
    // with scale 2 and a quarter turn, so the same checks show which part each one keeps.
    struct Case
    {
        const char* id;
        bool relative;
    } cases[] = {{"glow", true}, {"flat_glow", false}};
    EffectRenderParams p;
    p.X = 300;
    p.Y = 200;
    p.Width = 100;
    p.Height = 52;
    p.ScaleX = p.ScaleY = 2;
    p.Rotation = qv::misc::MatrixRotation(kQuarter);
    for (const Case& c : cases)
    {
        qv::core::CSettings doc;
        auto data = boost::dynamic_pointer_cast<CParticleEffectData>(
            CreateEffectData(gametest::ParseElement(doc, std::string("<predefined_effect id=\"") + c.id + "\"/>")));
        ASSERT_TRUE(data);
        auto particles = RendererOf<CParticleEffectRenderer>(data);
        EXPECT_EQ(particles->GetParticleSystem().GetSystems().size(), 1u) << "loaded from the definition";
        gametest::RecordingRenderer r;
        particles->ApplyDrawState(r.get(), p);
        // Emitted at the owner's position (the size is not used), scaled with it.
        const Vector<float> origin = r->GetMatrix().Transform(Vector<float>(0, 0));
        EXPECT_NEAR(origin.X, 300, 1e-3) << c.id;
        EXPECT_NEAR(origin.Y, 200, 1e-3) << c.id;
        // The image of (1, 0) shows scale and turn together. It is 2 away from the origin in both
        // cases, downwards at (300, 202) when the rotation applies and sideways at (302, 200) when
        // it does not.
        const Vector<float> right = r->GetMatrix().Transform(Vector<float>(1, 0));
        if (c.relative)
        {
            EXPECT_NEAR(right.X, 300, 1e-3) << c.id;
            EXPECT_NEAR(right.Y, 202, 1e-3) << c.id;
        }
        else
        {
            EXPECT_NEAR(right.X, 302, 1e-3) << c.id;
            EXPECT_NEAR(right.Y, 200, 1e-3) << c.id;
        }
        // Both passes leave the renderer as they found it.
        gametest::RecordingRenderer fresh;
        particles->PreRender(fresh.get(), p, EffectRenderList());
        particles->PostRender(fresh.get(), p, EffectRenderList());
        EXPECT_EQ(fresh->GetMatrix(), qv::misc::MatrixIdentity());
    }

    // A missing definition gives no particles: dead from the start.
    boost::intrusive_ptr<CParticleEffectData> missing(new CParticleEffectData("no_such_definition", "particle_effect"));
    auto none = RendererOf<CParticleEffectRenderer>(missing);
    EXPECT_TRUE(none->GetParticleSystem().GetSystems().empty());
    // With no particle system there is nothing left to wait for, so the first Update already
    // reports the effect as finished.
    EXPECT_TRUE(none->Update(p));
}

TEST_F(Renderers, DestructionDrawsThroughItsParticlePart)
{
    qv::core::CSettings doc;
    auto data = CreateEffectData(gametest::ParseElement(doc, "<brick_template destruction_effect=\"boom\"/>"));
    auto destruction = RendererOf<CDestructionEffectRenderer>(data);
    ASSERT_TRUE(destruction->GetInnerRenderer());
    EXPECT_EQ(destruction->GetData(), data);
    // The inner renderer belongs to the particle part named by the destruction definition, while
    // the outer one still answers with the destruction record itself.
    EXPECT_EQ(destruction->GetInnerRenderer()->GetData()->GetId(), "boom_particles");
    EffectRenderParams p;
    EXPECT_TRUE(destruction->Update(p)) << "the inner renderer's answer: no particles, all dead";

    // Never loaded: no particle part, no inner renderer, every hook does nothing.
    boost::intrusive_ptr<CDestructionEffectData> bare(new CDestructionEffectData("x", "destruction_effect"));
    auto empty = RendererOf<CDestructionEffectRenderer>(bare);
    EXPECT_FALSE(empty->GetInnerRenderer());
    // With no inner renderer to ask, the answer is false, so this effect never reports itself
    // finished. An inner renderer without particles gives true instead.
    EXPECT_FALSE(empty->Update(p));
    gametest::RecordingRenderer r;
    empty->PreRender(r.get(), p, EffectRenderList());
    empty->PostRender(r.get(), p, EffectRenderList());
    r->Flush();
    EXPECT_TRUE(r.Device->Draws().empty());
}

TEST_F(Renderers, BaseRendererDrawsNothingAndAnswersFreshEmptyRecords)
{
    // A light record has fields of its own but no renderer class of its own, so it gets the same
    // base renderer as an unknown element.
    for (const char* xml : {"<effect id=\"l\" type=\"light_effect\"/>", "<nothing/>"})
    {
        qv::core::CSettings doc;
        // The record is a temporary that ends with this statement, while the renderer is used on.
        // The base renderer does not hand back that record: the id "l" does not show up in the
        // data checked below.
        EffectRendererPtr base = CreateEffectData(gametest::ParseElement(doc, xml))->CreateRenderer();
        EXPECT_EQ(typeid(*base), typeid(CBaseEffectRenderer)) << xml;
        EffectDataPtr a = base->GetData(), b = base->GetData();
        ASSERT_TRUE(a && b);
        // Both records are held at the same time, so different addresses prove two objects. Had
        // the first been released, its address could have been used again.
        EXPECT_NE(a.get(), b.get());
        EXPECT_EQ(a->GetId(), "");
        EXPECT_EQ(a->GetTypeName(), "");
        EffectRenderParams p;
        p.Color.Alpha = 99;
        EXPECT_FALSE(base->Update(p));
        // The base Update leaves the block alone, unlike the phasing renderer, which writes an
        // alpha each time.
        EXPECT_EQ(p.Color.Alpha, 99);
        EXPECT_FALSE(base->IsHidden());
        gametest::RecordingRenderer r;
        base->PreRender(r.get(), p, EffectRenderList());
        base->PostRender(r.get(), p, EffectRenderList());
        base->PreRenderShadow(r.get());
        base->PostRenderShadow(r.get());
        r->Flush();
        EXPECT_TRUE(r.Device->Draws().empty());
        EXPECT_EQ(r->GetMatrix(), qv::misc::MatrixIdentity());
    }
}

} // namespace
