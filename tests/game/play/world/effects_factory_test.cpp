// The effects factory: its type names, registration, and effects made from
// the definitions of the "Effects" group.
#include <gtest/gtest.h>

#include <set>

#include "EffectProbe.h"
#include "GameplayFixture.h"
#include "game/play/world/EffectsFactory.h"
#include "game/play/world/LuaCallEffect.h"

namespace {

using kd::CEffectsFactory;
using kd::EffectPtr;

struct EffectsFactory : ::testing::Test
{
    gametest::ScopedGroup effects{"Effects", "effects.xml"};
    gametest::GameTimerTree timers;
    gametest::RecordingMainLua lua;
};

TEST_F(EffectsFactory, TypeNamesAreFixedAndDistinct)
{
    const std::set<std::string> names(std::begin(CEffectsFactory::TypeNames), std::end(CEffectsFactory::TypeNames));
    EXPECT_EQ(names.size(), 41u);
    for (const char* n : {"lighting_effect", "chain_lighting_gun_effect", "extra_effect", "mine_effect",
                          "detonate_ball_effect", "brick_explosion_effect", "cannon_effect"})
        EXPECT_EQ(names.count(n), 1u) << n;
    // Every registered creator is under one of the names.
    for (const auto& e : CEffectsFactory::Instance().GetRegistry().GetEntries())
        EXPECT_EQ(names.count(e.Key), 1u) << e.Key;
}

EffectPtr MakeProbe(const std::string& name) { return EffectPtr(new kd::CEffect(name + "-second")); }

TEST_F(EffectsFactory, FirstRegistrationWins)
{
    CEffectsFactory& f = CEffectsFactory::Instance();
    auto saved = f.GetRegistry().GetEntries();
    EXPECT_FALSE(f.RegisterEffect("lua_call_effect", &MakeProbe));
    EffectPtr e = f.CreateEffect("lua_call_effect", "n");
    EXPECT_NE(dynamic_cast<kd::CLuaCallEffect*>(e.get()), nullptr);
    EXPECT_EQ(e->GetName(), "n");
    EXPECT_EQ(f.CreateEffect("nowhere", "n"), nullptr);
    f.GetRegistry().Restore(saved);
}

TEST_F(EffectsFactory, CreateAndLoadEffectFindsTheFirstEffectElementOfTheId)
{
    CEffectsFactory& f = CEffectsFactory::Instance();
    EffectPtr e = f.CreateAndLoadEffect("shadowed");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetName(), "first_def"); // named by "name", not by "id"
    EXPECT_EQ(static_cast<kd::CLuaCallEffect&>(*e).GetFunction(), "first");

    // Only "effect" elements count; unknown and unbuilt types give null.
    for (const char* id : {"only_other_element", "unknown_type", "no_such_type", "missing", ""})
        EXPECT_EQ(f.CreateAndLoadEffect(id), nullptr) << id;
    // A definition whose Load fails still gives the effect.
    EXPECT_NE(f.CreateAndLoadEffect("call_nowhere"), nullptr);
    EXPECT_NE(f.CreateAndLoadEffect("float_no_period"), nullptr);
}

TEST_F(EffectsFactory, MissingEffectsGroupGivesNull)
{
    qv::core::CSettings& tree = kd::GetSettingsTree();
    while (const qv::core::CSettingsGroup* g = tree.GetChildRef(qv::StringA88("Effects")))
        tree.RemoveChild(*g);
    EXPECT_EQ(CEffectsFactory::Instance().CreateAndLoadEffect("call"), nullptr);
}

} // namespace
