// The particle, Lua-call and float-object effects, made from the fixture's
// effect definitions.
#include <gtest/gtest.h>

#include <cmath>

#include "EffectProbe.h"
#include "GameplayFixture.h"
#include "game/EffectsFactory.h"
#include "game/FloatObjectEffect.h"
#include "game/LuaCallEffect.h"
#include "game/ParticleEffect.h"

namespace {

using gametest::CProbeOwner;
using gametest::Journal;
using kd::CEffectsFactory;
using kd::EffectPtr;

// Drives effects, made by id from the fixture's definitions, through an owner that accepts or
// refuses them, updates them and renders with them. Time moves only when a test ticks the timer
// tree, and the phase of a float effect comes from the scripted random, so each expected position
// can be worked out by hand. The journal is declared before the owner because the owner is built
// from it.
struct GeneralEffects : ::testing::Test
{
    gametest::ScopedGroup effects{"Effects", "effects.xml"};
    gametest::GameTimerTree timers;
    gametest::ScriptedRandom random;
    Journal j;
    CProbeOwner owner{j};

    EffectPtr Make(const char* id)
    {
        // A null result is recorded as a failure but still returned, so the calling test goes on
        // with it.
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
    // Adding the effect must not run the script; the call waits for the owner's first update.
    EXPECT_EQ(lua.Calls(), "");
    // Four updates but one recorded call: the effect ends after calling and the owner drops it.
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
    // Make still expects an object here: a failed load shows up as a refusal by AddEffect, not as
    // a null pointer.
    EXPECT_FALSE(owner.AddEffect(Make("call_nowhere")));
}

TEST_F(GeneralEffects, LuaCallEffectOutlivingItsStateCallsNothing)
{
    EffectPtr e;
    {
        // The Lua state lives only in this block, while the effect and its owner outlast it.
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
        // The advances add up: from 250 ms the cases stand at 250, 500, 750 and 1250 ms. At 500, 2
        // theta is 3.1415, which gives (-4, 0); the last case is one whole period after the first
        // and returns to (0, 4).
        timers.Tick(c.advance);
        const qv::misc::Vector<float> d = cw->GetOffset();
        EXPECT_NEAR(d.X, c.x, 0.01f) << cw->GetTime();
        EXPECT_NEAR(d.Y, c.y, 0.01f) << cw->GetTime();
        // The radius holds for any angle, so its tolerance can be tighter than that of the
        // coordinates, which suffer from the rounded pi.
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
    // An eighth of the 1000 ms period turns the offset by 45 degrees, from (0, -4) to about
    // (-2.83, -2.83).
    timers.Tick(125);
    EXPECT_LT(ccw->GetOffset().X, -2.0f);
    EXPECT_LT(ccw->GetOffset().Y, -2.0f);

    // The owner's drawing is moved by the offset.
    gametest::RecordingRenderer r;
    struct Mover : CProbeOwner
    {
        using CProbeOwner::CProbeOwner;
        // The matrix is copied during the draw, when the effect's offset is applied to it.
        void Draw(qv::graphics::CRenderer* renderer) override { seen = renderer->GetMatrix(); }
        qv::misc::FloatMatrix seen;
    } moved(j);
    // Phase 0 puts the offset at (4, 0), the translation expected in m20 and m21.
    random.Script({0});
    EffectPtr f = Make("float");
    moved.AddEffect(f);
    moved.Render(r.get());
    EXPECT_NEAR(moved.seen.m20, 4.0f, 0.01f);
    EXPECT_NEAR(moved.seen.m21, 0.0f, 0.01f);
}

TEST_F(GeneralEffects, FloatObjectWithoutAPeriodIsRefused)
{
    for (const char* id : {"float_no_period", "float_bad_period"})
    {
        EffectPtr e = Make(id);
        EXPECT_FALSE(owner.AddEffect(e)) << id;
        gametest::RecordingRenderer r;
        // The refused effect is called directly, since the owner does not hold it.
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
    // The cap of 200 frames, 4 seconds of game time, makes an effect that never ends fail the test
    // instead of hanging it.
    while (!sparks->IsFinished() && frames < 200)
    {
        timers.Tick(20);
        owner.Update();
        ++frames;
    }
    EXPECT_TRUE(sparks->IsFinished());
    EXPECT_GT(frames, 5);
}

} // namespace
