#pragma once
// Puts back, after every test, what the game keeps for the whole process
// because a game runs once per process: the settings read once per run, the
// property tree used while no application runs, the special-object and
// effect creators, the campaign list, the record table, the options (made
// anew on their next use) and the game pack an application opened; and it ends a
// physics step a test left open. A test program runs many games in one
// process; with this each test starts as the first one did. Installed for
// the game's test programs by their test environment.
#include <gtest/gtest.h>

#include <set>

#include "game/play/world/EffectsFactory.h"
#include "game/play/bricks/SpecialObject.h"

namespace qv::core {
class CSettingsGroup;
}

namespace qvtest {

class CGameStateReset : public ::testing::EmptyTestEventListener
{
public:
    /// Takes the tables and the tree's groups as the program's start left them.
    void OnTestProgramStart(const ::testing::UnitTest& unitTest) override;
    /// Restores them.
    void OnTestEnd(const ::testing::TestInfo& test) override;

private:
    std::set<const qv::core::CSettingsGroup*> m_Groups;
    kd::CSpecialObjectsFactory::Creators m_SpecialObjects;
    kd::CEffectsFactory::Registry::Entries m_Effects;
};

} // namespace qvtest
