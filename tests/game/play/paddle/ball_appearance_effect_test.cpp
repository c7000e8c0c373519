// The ball's appearance: invisible through the pre-creation time, then a
// linear fade-in over the creation time that the ball's shadow follows;
// particles handed to the level when the ball is launched early.
#include "LevelFixture.h"

#include "game/play/paddle/BallAppearanceEffect.h"
#include "qv/graphics/Renderer.h"

namespace {

using namespace leveltest;

class BallAppearance : public LevelFixture
{
protected:
    static void Times(const char* preCreation, const char* creation)
    {
        gametest::InstallConstants(std::string("<ball><creation pre_draw_effect=\"below\" post_draw_effect=\"above\""
                                               " pre_creation_time=\"") +
                                   preCreation + "\" creation_time=\"" + creation + "\"/></ball>");
    }
    /// A ball in the level with a fresh appearance effect; ticks of 100 ms.
    boost::intrusive_ptr<kd::CBallOccurrenceEffect> Appear()
    {
        Ball = Make<ProbeBall>("ball");
        Level->AddBall(Ball);
        boost::intrusive_ptr<kd::CBallOccurrenceEffect> effect(new kd::CBallOccurrenceEffect());
        EXPECT_TRUE(Ball->AddEffect(effect));
        return effect;
    }
    boost::intrusive_ptr<ProbeBall> Ball;
};

TEST_F(BallAppearance, TheBallStaysInvisibleThenFadesInLinearly)
{
    Times("500", "1000");
    auto effect = Appear();
    EXPECT_EQ("ball_creation_effect", effect->GetName());
    std::vector<float> alphas;
    for (int i = 0; i < 30 && !effect->IsFinished(); ++i)
    {
        Ball->Update();
        alphas.push_back(effect->GetAlpha());
        Timers.Tick(100.0f);
    }
    ASSERT_TRUE(effect->IsFinished());
    // Updates at 0..500 ms wait (the one past 500 starts the fade with the
    // timer back at 0), then 0, 25.5, ... 255 and one more past the end.
    ASSERT_EQ(18u, alphas.size());
    for (int i = 0; i <= 6; ++i)
        EXPECT_FLOAT_EQ(0.0f, alphas[i]) << i;
    EXPECT_NEAR(127.5f, alphas[11], 0.01f);
    EXPECT_FLOAT_EQ(255.0f, alphas[16]);
    EXPECT_FLOAT_EQ(255.0f, alphas[17]);
    Ball->Update();
    EXPECT_EQ(nullptr, Ball->FindEffect("ball_creation_effect"));
}

TEST_F(BallAppearance, ACreationTimeOfZeroShowsTheBallAtOnce)
{
    Times("0", "0");
    auto effect = Appear();
    Timers.Tick(10.0f);
    Ball->Update(); // the pre-creation ends
    EXPECT_EQ(1, effect->GetPhase());
    Timers.Tick(10.0f);
    Ball->Update();
    EXPECT_TRUE(effect->IsFinished());
    EXPECT_FLOAT_EQ(255.0f, effect->GetAlpha());
}

TEST_F(BallAppearance, WithoutSettingsBothTimesAreZero)
{
    gametest::InstallConstants("<ball/>");
    auto effect = Appear();
    EXPECT_FLOAT_EQ(0.0f, effect->GetPreCreationTime());
    EXPECT_FLOAT_EQ(0.0f, effect->GetCreationTime());
    EXPECT_TRUE(effect->GetPreDrawParticles().GetSystems().empty());
}

TEST_F(BallAppearance, TheBallAndItsShadowTakeTheFadesAlphaAndTheColourComesBack)
{
    Times("0", "1000");
    auto effect = Appear();
    Timers.Tick(10.0f);
    Ball->Update();
    Timers.Tick(500.0f);
    Ball->Update();
    ASSERT_NEAR(127.5f, effect->GetAlpha(), 0.01f);

    gametest::RecordingRenderer renderer;
    renderer->SetColor(qv::graphics::Color(200, 10, 20, 30)); // alpha first
    effect->PreRender(renderer.get());
    EXPECT_EQ(127, renderer->GetColor().Alpha);
    EXPECT_EQ(10, renderer->GetColor().Red);
    EXPECT_EQ(30, renderer->GetColor().Blue);
    effect->PostRender(renderer.get());
    EXPECT_EQ(200, renderer->GetColor().Alpha);
    EXPECT_EQ(20, renderer->GetColor().Green);
    effect->PreRenderShadow(renderer.get());
    EXPECT_EQ(127, renderer->GetColor().Alpha);
    EXPECT_EQ(255, renderer->GetColor().Red);
}

TEST_F(BallAppearance, ParticlesDroppedAtLaunchPlayOutInTheLevelBelowAndAboveTheBall)
{
    Times("500", "1000");
    auto effect = Appear();
    effect->DropParticles();
    ASSERT_EQ(2u, Level->GetParticleSystems().size());
    EXPECT_EQ(190, Level->GetParticleSystems().front()->GetDrawOrder());
    EXPECT_EQ(210, Level->GetParticleSystems().back()->GetDrawOrder());
    for (const auto& system : Level->GetParticleSystems())
        EXPECT_TRUE(system->IsEmissionStopped());

    // A ball outside a level has nowhere to put them.
    auto loose = Make<ProbeBall>("loose");
    boost::intrusive_ptr<kd::CBallOccurrenceEffect> other(new kd::CBallOccurrenceEffect());
    ASSERT_TRUE(loose->AddEffect(other));
    other->DropParticles();
    EXPECT_EQ(2u, Level->GetParticleSystems().size());
}

} // namespace
