// The shipped particle data, read from the staged data folder: every particle
// description draws something, and every particle effect the game starts for
// an event (a strike, a hit, a blast, a split, a new ball, a catch, a burst
// of the HUD) shows particles and ends on its own within a bounded time. The
// effects are found by walking the data for the attributes that name them,
// so a new one is checked as soon as the data names it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CampaignFixture.h"
#include "game/scene/CompositeParticleSystem.h"
#include "game/scene/EffectDefinitions.h"
#include "qv/graphics/ParticleLibrary.h"
#include "qv/graphics/ParticleSystem.h"
#include "support/TempFolder.h"

namespace {

using campaigntest::CollectValues;
using campaigntest::LoadStaged;

const qv::StringA88 kId("id");

/// The attributes of the property files that name an effect the game starts
/// when something happens, and what happens.
const struct
{
    const char* Attribute;
    const char* Event;
} kEventEffects[] = {
    {"spark_effect", "a ball strikes a brick, a wall or the paddle"},
    {"particle_effect", "an explosion's blast"},
    {"hit_particle_system", "a cannon ball strikes a brick"},
    {"hit_system", "plasma strikes a brick that survives"},
    {"ball_hit_particle_system", "a ball bounces off a barrier"},
    {"apply_particle_system", "the paddle catches a bonus"},
    {"apply_effect", "the paddle catches a gem"},
    {"pre_draw_effect", "a new ball appears (under it)"},
    {"post_draw_effect", "a new ball appears (over it)"},
};

/// The HUD's particle widgets that burst once when a gem is caught or a life
/// is won (the game window restarts them by these ids).
const char* const kHudBursts[] = {"add_gem_effect_pre_draw", "add_gem_effect_post_draw", "add_live_effect_pre_draw",
                                  "add_live_effect_post_draw"};

/// Effects the code names for an event, checked where the data defines them.
const struct
{
    const char* Id;
    const char* Event;
} kCodeNamed[] = {
    {"BallSplitEffect", "a ball splits"},
    {"RailBallBrickDestructionEffect", "a rail ball goes through a brick"},
};

/// The property files whose elements may name particle effects, and their
/// top elements.
const std::pair<std::string, const char*> kFiles[] = {
    {"particle.xml", "Particles"},     {"effects.xml", "Effects"},           {"constants.xml", "Constants"},
    {"templates.xml", "Templates"},    {"guitemplates.xml", "GUITemplates"}, {"gui.xml", "GUI"},
    {"special_objects.xml", "SpecialObjects"}, {"bonuses.xml", "Bonuses"}, {"backgrounds.xml", "Backgrounds"},
    {"settings.xml", "KDSettings"}};

/// The staged property files, each under its top element.
class ShippedParticles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto& file : kFiles)
            m_Roots[file.first] = &LoadStaged(m_Trees[file.first], "properties/" + file.first, file.second);
        // The game reads effect definitions from its own tree.
        std::string effects = gametest::ReadFile(campaigntest::StagedFile("properties/effects.xml"));
        if (effects.compare(0, 5, "<?xml") == 0)
            effects.erase(0, effects.find("?>") + 2);
        gametest::InstallGroup("Effects", effects);
        qvtest::RestoreWorkingDirectory back;
        ASSERT_EQ(chdir(campaigntest::StagedFile("").c_str()), 0);
        ASSERT_TRUE(qv::graphics::CParticleLibrary::Instance().Load()) << "the staged particle.xml";
    }

    const qv::core::CSettingsGroup& Root(const std::string& file) { return *m_Roots[file]; }

private:
    std::map<std::string, qv::core::CSettings> m_Trees;
    std::map<std::string, const qv::core::CSettingsGroup*> m_Roots;
};

/// Ticks of 16 ms.
constexpr int kTick = 16;

TEST_F(ShippedParticles, EveryDescriptionDrawsSomething)
{
    const std::set<std::string> pictures = campaigntest::DeclaredPictures();
    int descriptions = 0;
    for (const qv::core::CSettingsGroup* p = Root("particle.xml").GetFirstChildRef(); p; p = p->GetNextSiblingRef())
    {
        if (p->GetId() != qv::StringA88("particle"))
            continue;
        ++descriptions;
        const std::string id = p->GetValue(kId);
        EXPECT_EQ(pictures.count(p->GetValue(qv::StringA88("tex_id"))), 1u) << id << " names no declared picture";
        qv::graphics::CParticleSystem system(qv::core::CTimeManager::Instance().AttachTimer());
        ASSERT_TRUE(system.LoadById(qv::StringA88(id.c_str()))) << id;
        // Drawn: a live particle of size 0.1 or more at some time in the
        // first 5 s (smaller ones are skipped when drawing).
        float largest = 0.0f;
        unsigned most = 0;
        for (int t = 0; t < 5000; t += kTick)
        {
            system.Tick(kTick);
            most = std::max(most, system.GetLifeParticlesCount());
            for (unsigned i = 0; i < system.GetLifeParticlesCount(); ++i)
                largest = std::max(largest, system.GetParticles()[i].Size);
        }
        EXPECT_GT(most, 0u) << id << " emits no particle";
        EXPECT_GE(largest, 0.1f) << id << ": its particles are too small to draw";
    }
    EXPECT_GT(descriptions, 0);
}

TEST_F(ShippedParticles, EveryEffectAnEventStartsShowsAndEndsWithinTwoSeconds)
{
    // What happens, by effect id.
    std::map<std::string, std::string> started;
    for (const auto& e : kEventEffects)
    {
        std::vector<std::string> ids;
        for (const auto& file : kFiles)
            CollectValues(Root(file.first), {e.Attribute}, ids);
        EXPECT_FALSE(ids.empty()) << "no data names \"" << e.Attribute << "\" any more: the list above is stale";
        for (const std::string& id : ids)
            started[id] = e.Event;
    }
    for (const char* widget : kHudBursts)
    {
        const qv::core::CSettingsGroup* hud =
            Root("gui.xml").GetChildByAttributeRef(qv::StringA88("particle_widget"), kId, widget, true);
        ASSERT_TRUE(hud) << widget;
        started[hud->GetValue(qv::StringA88("particle_system_id"))] = std::string("the HUD's ") + widget;
    }
    for (const auto& named : kCodeNamed)
        if (&kd::FindEffectDefinition(named.Id) != &qv::core::CSettingsGroup::Empty())
            started[named.Id] = named.Event;
    EXPECT_EQ(started.count("BallSplitEffect"), 1u) << "a split shows its burst";
    // A brick's particle burst when it breaks.
    for (const qv::core::CSettingsGroup* e = Root("effects.xml").GetFirstChildRef(); e; e = e->GetNextSiblingRef())
        if (e->GetValue(qv::StringA88("type")) == "brick_particle_effect")
            started[e->GetValue(kId)] = "a brick breaks";

    for (const auto& effect : started)
    {
        const std::string& id = effect.first;
        const qv::core::CSettingsGroup& definition = kd::FindEffectDefinition(id);
        ASSERT_NE(&definition, &qv::core::CSettingsGroup::Empty()) << id << " (" << effect.second << ") is not defined";
        kd::CCompositeParticleSystem particles;
        particles.Load(definition);
        ASSERT_FALSE(particles.GetSystems().empty()) << id << " names no particles";
        particles.SetTimerGroup(nullptr);
        int most = 0, ended = -1;
        for (int t = kTick; t <= 2000 && ended < 0; t += kTick)
        {
            qv::core::CTimeManager::Instance().GetRoot()->Tick(static_cast<float>(kTick));
            if (particles.Update())
                ended = t;
            most = std::max(most, particles.GetLifeParticlesCount());
        }
        EXPECT_GT(most, 0) << id << " (" << effect.second << ") shows nothing";
        EXPECT_GT(ended, 0) << id << " (" << effect.second << ") still runs after 2 s";
    }
}

} // namespace
