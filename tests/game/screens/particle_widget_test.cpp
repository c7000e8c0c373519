// The particle widget: an effect of "Effects" named by the template,
// prewarmed, emitting at the widget's offset on a timer group of its own.
#include <gtest/gtest.h>

#include "GameplayFixture.h"
#include "GuiTestApp.h"
#include "game/screens/ParticleWidget.h"

namespace {

const char kParticles[] =
    "<?xml version=\"1.0\"?>\n<particles>\n"
    "  <particle id=\"glow\" emission=\"20\" flags=\"2048\" life_time_min=\"300\" life_time_max=\"300\"\n"
    "            max_life_particles=\"100\" size=\"2 2 2 0 0\"/>\n"
    "</particles>\n";

class ParticleWidget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gametest::InstallGroup("Effects", "<Effects><effect id=\"sparkle\"><particle id=\"glow\"/></effect>"
                                          "<group><effect id=\"deep\"><particle id=\"glow\"/></effect></group>"
                                          "</Effects>");
    }
    void TearDown() override { gametest::InstallGroup("Effects", "<Effects/>"); }

    /// The widget "p" of a window loaded from the element's attributes.
    kd::CParticleWidget* Load(const std::string& attributes)
    {
        m_Window.reset(new qv::gui::CWindow());
        m_Doc = gametest::LoadWindow(*m_Window, "<window id=\"w\"><particle_widget id=\"p\" " + attributes +
                                                    "/></window>");
        return dynamic_cast<kd::CParticleWidget*>(m_Window->GetWidget(qv::StringA88("p")).get());
    }

    gametest::GameTimerTree Timers;
    gametest::ParticleFolder Particles{kParticles};

private:
    qv::gui::WindowPtr m_Window;
    std::unique_ptr<qv::core::CSettings> m_Doc;
};

// A loaded widget is already in full flow; an unknown effect, or one not
// among the direct children of "Effects", gives an empty effect.
TEST_F(ParticleWidget, LoadsAndPrewarms)
{
    kd::CParticleWidget* w = Load("particle_system_id=\"sparkle\" x=\"40\" y=\"60\"");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->GetParticles().GetSystems().size(), 1u);
    EXPECT_GT(w->GetLifeParticlesCount(), 0);
    EXPECT_GE(w->GetParticles().GetSystems()[0].System.GetElapsed(), 10000.0f);

    for (const char* id : {"particle_system_id=\"nothing\"", "particle_system_id=\"deep\"", ""})
    {
        kd::CParticleWidget* empty = Load(id);
        ASSERT_NE(empty, nullptr) << id;
        EXPECT_EQ(empty->GetParticles().GetSystems().size(), 0u) << id;
        EXPECT_EQ(empty->GetLifeParticlesCount(), 0) << id;
        empty->Update();
        gametest::RecordingRenderer r;
        empty->Draw(r.get());
    }
}

// A screen's particles are no level's: while a level shows as many particles
// as it may, a widget loaded and run then still shows its own.
TEST_F(ParticleWidget, ShowsItsParticlesWhateverTheLevelShows)
{
    const int level = 0;
    kd::CParticleBudget::Instance().Open(&level, {0, 0}, {0, 0}, {0, 0}, nullptr);
    kd::CParticleWidget* w = Load("particle_system_id=\"sparkle\"");
    ASSERT_NE(w, nullptr);
    Timers.Tick(20.0f);
    w->Update();
    kd::CParticleBudget::Instance().Close(&level);
    EXPECT_FALSE(w->GetParticles().IsRefused());
    EXPECT_GT(w->GetLifeParticlesCount(), 0);
}

// The emitters follow the widget's offset; moved under the group "game",
// pausing that group freezes the particles; stopping emission lets the live
// ones die out.
TEST_F(ParticleWidget, FollowsOffsetAndPausesWithItsParent)
{
    kd::CParticleWidget* w = Load("particle_system_id=\"sparkle\" x=\"40\" y=\"60\"");
    ASSERT_NE(w, nullptr);
    w->SetOffset(100.0f, 200.0f);
    Timers.Tick(20.0f);
    w->Update();
    EXPECT_EQ(w->GetParticles().GetPosition(), qv::misc::Vector<float>(100.0f, 200.0f));

    w->SetTimerParent(gametest::GameTimerTree::Get("game"));
    EXPECT_EQ(w->GetTimerGroup()->GetParent(), gametest::GameTimerTree::Get("game"));
    gametest::GameTimerTree::Get("game")->Pause(true);
    const float elapsed = w->GetParticles().GetSystems()[0].System.GetElapsed();
    for (int i = 0; i < 10; ++i)
    {
        Timers.Tick(20.0f);
        w->Update();
    }
    EXPECT_EQ(w->GetParticles().GetSystems()[0].System.GetElapsed(), elapsed);
    gametest::GameTimerTree::Get("game")->Pause(false);

    w->SetEmissionStopped(true);
    for (int i = 0; i < 30; ++i)
    {
        Timers.Tick(20.0f);
        w->Update();
    }
    EXPECT_EQ(w->GetLifeParticlesCount(), 0);
    w->Restart();
    Timers.Tick(20.0f);
    w->Update();
}

} // namespace
