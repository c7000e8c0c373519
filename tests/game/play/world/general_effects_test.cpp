// The particle, Lua-call and float-object effects, made from the fixture's
// effect definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "EffectProbe.h"
#include "GameplayFixture.h"
#include "game/play/world/EffectsFactory.h"
#include "game/play/world/FloatObjectEffect.h"
#include "game/play/world/LuaCallEffect.h"
#include "game/play/world/ParticleEffect.h"
#include "game/play/world/Physics.h"
#include "game/play/bricks/Brick.h"

namespace {

using gametest::CProbeOwner;
using gametest::Journal;
using kd::CEffectsFactory;
using kd::EffectPtr;

struct GeneralEffects : ::testing::Test
{
    gametest::ScopedGroup effects{"Effects", "effects.xml"};
    gametest::GameTimerTree timers;
    gametest::ScriptedRandom random;
    Journal j;
    CProbeOwner owner{j};

    EffectPtr Make(const char* id)
    {
        EffectPtr e = CEffectsFactory::Instance().CreateAndLoadEffect(id);
        EXPECT_NE(e, nullptr) << id;
        return e;
    }
};

TEST_F(GeneralEffects, LuaCallEffectCallsOnceAtTheFirstUpdate)
{
    gametest::RecordingMainLua lua;
    ASSERT_TRUE(lua.Lua().Run("bonus = { catch = function() record('catch') end }"));
    EffectPtr e = Make("call");
    EXPECT_EQ(e->GetName(), "caught");
    EXPECT_TRUE(owner.AddEffect(e));
    EXPECT_EQ(lua.Calls(), "");
    for (int i = 0; i < 4; ++i)
        owner.Update();
    EXPECT_EQ(lua.Calls(), "catch");
    EXPECT_EQ(owner.GetEffectCount(), 0u);
    EXPECT_TRUE(lua.Errors.empty());

    // Without its state the effect loads to false and is refused.
    kd::CLuaCallEffect orphan("x");
    qv::core::CSettingsGroup g;
    g.AddValue("lua", "no_state");
    EXPECT_FALSE(orphan.Load(g));
    EXPECT_FALSE(owner.AddEffect(Make("call_nowhere")));
}

TEST_F(GeneralEffects, LuaCallEffectOutlivingItsStateCallsNothing)
{
    EffectPtr e;
    {
        gametest::RecordingMainLua lua;
        e = Make("call");
        EXPECT_TRUE(owner.AddEffect(e));
    }
    owner.Update(); // the state is gone: no call, and the effect ends
    EXPECT_TRUE(e->IsFinished());
}

TEST_F(GeneralEffects, FloatObjectGoesRoundItsCircleOncePerPeriod)
{
    random.Script({2250}); // phase 2250 mod 1000 = 250 ms
    auto cw = boost::static_pointer_cast<kd::CFloatObjectEffect>(Make("float"));
    ASSERT_TRUE(owner.AddEffect(cw));
    EXPECT_EQ(cw->GetTime(), 250.0f);
    struct Case
    {
        float advance;
        float x, y;
    };
    // theta = t / period x 3.1415; offset = 4 (cos 2 theta, sin 2 theta).
    for (const Case& c : {Case{0, 0, 4}, Case{250, -4, 0}, Case{250, 0, -4}, Case{500, 0, 4}})
    {
        timers.Tick(c.advance);
        const qv::misc::Vector<float> d = cw->GetOffset();
        EXPECT_NEAR(d.X, c.x, 0.01f) << cw->GetTime();
        EXPECT_NEAR(d.Y, c.y, 0.01f) << cw->GetTime();
        EXPECT_NEAR(std::hypot(d.X, d.Y), 4.0f, 0.001f);
    }
    owner.Update();
    EXPECT_FALSE(cw->IsFinished()); // endless

    random.Script({250});
    auto ccw = boost::static_pointer_cast<kd::CFloatObjectEffect>(Make("float_ccw"));
    ASSERT_TRUE(owner.AddEffect(ccw));
    // The same phase, mirrored: where the clockwise one started at (0, 4).
    EXPECT_NEAR(ccw->GetOffset().X, 0.0f, 0.01f);
    EXPECT_NEAR(ccw->GetOffset().Y, -4.0f, 0.01f);
    timers.Tick(125);
    EXPECT_LT(ccw->GetOffset().X, -2.0f);
    EXPECT_LT(ccw->GetOffset().Y, -2.0f);

    // The owner's drawing is moved by the offset.
    gametest::RecordingRenderer r;
    struct Mover : CProbeOwner
    {
        using CProbeOwner::CProbeOwner;
        void Draw(qv::graphics::CRenderer* renderer) override { seen = renderer->GetMatrix(); }
        qv::misc::FloatMatrix seen;
    } moved(j);
    random.Script({0});
    EffectPtr f = Make("float");
    moved.AddEffect(f);
    moved.Render(r.get());
    EXPECT_NEAR(moved.seen.m20, 4.0f, 0.01f);
    EXPECT_NEAR(moved.seen.m21, 0.0f, 0.01f);
}

TEST_F(GeneralEffects, FloatObjectRunsOnFromEveryStartingPhase)
{
    // A phase of 0 is a timer at 0, which a countdown would read as its end.
    for (int draw : {0, 3000, 999})
    {
        random.Script({draw});
        EffectPtr e = Make("float");
        ASSERT_TRUE(owner.AddEffect(e)) << draw;
        for (float advance : {0.0f, 0.0f, 500.0f, 1000.0f})
        {
            timers.Tick(advance);
            owner.Update();
            EXPECT_FALSE(e->IsFinished()) << "phase from " << draw << " after " << advance;
        }
        EXPECT_EQ(e->GetOwner(), &owner);
        owner.ClearEffects();
    }
}

TEST_F(GeneralEffects, FloatObjectWithoutAPeriodIsRefused)
{
    for (const char* id : {"float_no_period", "float_bad_period"})
    {
        EffectPtr e = Make(id);
        EXPECT_FALSE(owner.AddEffect(e)) << id;
        gametest::RecordingRenderer r;
        e->PreRender(r.get()); // no division by a period of 0
    }
    EXPECT_EQ(owner.GetEffectCount(), 0u);
}

TEST_F(GeneralEffects, ParticleEffectFinishesWhenItsParticlesAreGone)
{
    gametest::ParticleFolder particles(
        "<?xml version=\"1.0\"?>\n<particles>\n"
        "  <particle id=\"burst\" emission=\"20\" flags=\"4096\" life_time_min=\"300\" life_time_max=\"300\"\n"
        "            max_life_particles=\"100\"/>\n"
        "  <particle id=\"glow\" emission=\"20\" life_time_min=\"100\" life_time_max=\"100\" system_life_time=\"100\"\n"
        "            max_life_particles=\"100\"/>\n"
        "</particles>\n");
    EffectPtr empty = Make("empty_particles");
    ASSERT_TRUE(owner.AddEffect(empty));
    owner.Update();
    EXPECT_TRUE(empty->IsFinished());

    auto sparks = boost::static_pointer_cast<kd::CParticleEffect>(Make("sparks"));
    EXPECT_TRUE(sparks->IsPreDraw());
    EXPECT_FALSE(sparks->IsRelative());
    ASSERT_TRUE(owner.AddEffect(sparks));
    // Its particles run on "game": pausing that group holds them.
    EXPECT_EQ(sparks->GetParticles().GetSystems()[0].System.GetTimer()->GetGroup(), gametest::GameTimerTree::Get("game"));
    int frames = 0;
    while (!sparks->IsFinished() && frames < 200)
    {
        timers.Tick(20);
        owner.Update();
        ++frames;
    }
    EXPECT_TRUE(sparks->IsFinished());
    EXPECT_GT(frames, 5);
}

// A brick of 100 x 52 (twice the size particles are made for) at (300, 200),
// in a fresh world, with particle effects that are drawn over it.
struct ParticlesOnABrick : GeneralEffects
{
    ParticlesOnABrick()
    {
        kd::physics::CPhysicsWorld::Instance().ResetWithWalls();
        brick = std::make_unique<kd::CBrick>();
        brick->GetBody().SetBoxShape(100.0f, 52.0f);
        brick->GetBody().SetPosition(300.0f, 200.0f);
    }
    ~ParticlesOnABrick() override
    {
        brick.reset();
        kd::physics::CPhysicsWorld::Instance().ResetWithWalls();
    }

    boost::intrusive_ptr<kd::CParticleEffect> Attach(kd::CEffectOwner& to, const char* id)
    {
        auto e = boost::static_pointer_cast<kd::CParticleEffect>(Make(id));
        EXPECT_TRUE(to.AddEffect(e)) << id;
        return e;
    }
    // The renderer's matrix and colour once the effect has set them up.
    struct Seen
    {
        qv::misc::FloatMatrix matrix;
        qv::graphics::Color color;
    };
    Seen DrawState(const kd::CParticleEffect& e, const qv::graphics::Color& current = qv::graphics::Color())
    {
        gametest::RecordingRenderer r;
        r->SetColor(current);
        e.ApplyDrawState(r.get());
        return Seen{r->GetMatrix(), r->GetColor()};
    }

    std::unique_ptr<kd::CBrick> brick;
};

TEST_F(ParticlesOnABrick, RelativeParticlesAreScaledTurnedAndMovedWithTheBrick)
{
    auto glow = Attach(*brick, "brick_glow");
    EXPECT_TRUE(glow->IsRelative());
    struct Case
    {
        float angle; // the brick's, radians
        qv::misc::Vector<float> point, expected;
    };
    const float quarter = 1.5707964f;
    // Particles are made around the centre of a 50 x 26 brick: this brick
    // doubles them, and its turn and place follow.
    const Case cases[] = {
        {0.0f, {0.0f, 0.0f}, {300.0f, 200.0f}},
        {0.0f, {25.0f, 13.0f}, {350.0f, 226.0f}},
        {0.0f, {-25.0f, 0.0f}, {250.0f, 200.0f}},
        {quarter, {0.0f, 0.0f}, {300.0f, 200.0f}},
        {quarter, {25.0f, 0.0f}, {300.0f, 250.0f}},
        {quarter, {0.0f, 13.0f}, {274.0f, 200.0f}},
    };
    for (const Case& c : cases)
    {
        brick->GetBody().SetRotation(qv::misc::MatrixRotation(c.angle));
        const qv::misc::Vector<float> q = DrawState(*glow).matrix.Transform(c.point);
        EXPECT_NEAR(q.X, c.expected.X, 0.01f) << c.angle << " " << c.point.X << "," << c.point.Y;
        EXPECT_NEAR(q.Y, c.expected.Y, 0.01f) << c.angle << " " << c.point.X << "," << c.point.Y;
    }

    // The effect's own turn about the composite's position comes first, in the
    // particles' frame: a point 10 right of (5, 0) turned a quarter lands 10
    // below it, then the unturned brick doubles and moves it.
    brick->GetBody().SetRotation(qv::misc::MatrixRotation(0.0f));
    glow->SetPosition(qv::misc::Vector<float>(5.0f, 0.0f));
    glow->SetRotation(qv::misc::MatrixRotation(quarter));
    const qv::misc::Vector<float> q = DrawState(*glow).matrix.Transform(qv::misc::Vector<float>(15.0f, 0.0f));
    EXPECT_NEAR(q.X, 310.0f, 0.01f);
    EXPECT_NEAR(q.Y, 220.0f, 0.01f);

    // Without "relative" a brick's particles stay in level coordinates, and on
    // any other owner nothing but the effect's own turn applies.
    auto plain = Attach(*brick, "empty_particles");
    EXPECT_EQ(DrawState(*plain).matrix, qv::misc::MatrixIdentity());
    auto elsewhere = Attach(owner, "brick_glow");
    EXPECT_EQ(DrawState(*elsewhere).matrix, qv::misc::MatrixIdentity());
}

TEST_F(ParticlesOnABrick, ParticlesFadeWithTheBricksAlpha)
{
    auto glow = Attach(*brick, "brick_glow");
    auto plain = Attach(*brick, "empty_particles"); // not relative: fades all the same
    struct Case
    {
        int16_t brickAlpha, currentAlpha, expected;
    };
    // current x brick / 255, truncated, clamped to 0..255.
    const Case cases[] = {
        {255, 255, 255}, {128, 255, 128}, {128, 200, 100}, {0, 255, 0},
        {300, 255, 255}, {-20, 255, 0},   {255, 77, 77},
    };
    for (const Case& c : cases)
    {
        brick->SetColor(qv::graphics::Color(c.brickAlpha, 10, 20, 30));
        for (kd::CParticleEffect* e : {glow.get(), plain.get()})
        {
            const qv::graphics::Color seen = DrawState(*e, qv::graphics::Color(c.currentAlpha, 40, 50, 60)).color;
            EXPECT_EQ(seen.Alpha, c.expected) << c.brickAlpha << " x " << c.currentAlpha;
            EXPECT_EQ(seen.Red, 40); // only the alpha changes; the brick's tint is its own business
            EXPECT_EQ(seen.Blue, 60);
        }
    }

    // Any other owner leaves the colour alone.
    auto elsewhere = Attach(owner, "brick_glow");
    EXPECT_EQ(DrawState(*elsewhere, qv::graphics::Color(90, 1, 2, 3)).color.Alpha, 90);
}

TEST_F(ParticlesOnABrick, DrawingHooksLeaveTheRendererAsTheyFoundIt)
{
    brick->SetColor(qv::graphics::Color(128, 255, 255, 255));
    brick->GetBody().SetRotation(qv::misc::MatrixRotation(0.5f));
    auto glow = Attach(*brick, "brick_glow");
    auto under = Attach(*brick, "brick_glow_under");
    gametest::RecordingRenderer r;
    r->ApplyMatrix(qv::misc::MatrixTranslation(7.0f, 9.0f));
    const qv::misc::FloatMatrix before = r->GetMatrix();
    for (kd::CParticleEffect* e : {glow.get(), under.get()})
    {
        e->PreRender(r.get());
        e->PostRender(r.get());
        EXPECT_EQ(r->GetMatrix(), before);
        EXPECT_EQ(r->GetColor().Alpha, 255);
    }
}

} // namespace
