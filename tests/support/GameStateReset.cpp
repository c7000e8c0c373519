#include "support/GameStateReset.h"

#include <vector>

#include "game/services/GameHelpers.h"
#include "game/services/GameOptions.h"
#include "game/services/GameSettingsTree.h"
#include "game/play/world/Physics.h"
#include "game/services/RecordTable.h"
#include "game/campaign/Campaign.h"
#include "qv/core/Application.h"
#include "qv/core/Settings.h"
#include "qv/misc/GamePack.h"

namespace qvtest {

namespace {

// The tree the game reads while no application runs; null while one does
// (its tree goes with it).
qv::core::CSettings* TreeWithoutApplication()
{
    return qv::core::CApplication::GetCurrent() ? nullptr : &kd::GetSettingsTree();
}

} // namespace

void CGameStateReset::OnTestProgramStart(const ::testing::UnitTest&)
{
    if (qv::core::CSettings* tree = TreeWithoutApplication())
        for (const qv::core::CSettingsGroup* g = tree->GetFirstChildRef(); g; g = g->GetNextSiblingRef())
            m_Groups.insert(g);
    m_SpecialObjects = kd::CSpecialObjectsFactory::Instance().GetCreators();
    m_Effects = kd::CEffectsFactory::Instance().GetRegistry().GetEntries();
}

void CGameStateReset::OnTestEnd(const ::testing::TestInfo&)
{
    kd::ForgetSettingsReadOnce();
    // A test that stepped the world without the frame's event pass leaves it
    // in its step, where a ball's new velocity waits for the next step: end
    // the step as the frame does.
    kd::physics::CPhysicsWorld& world = kd::physics::CPhysicsWorld::Instance();
    if (world.IsInStep())
        world.ProcessEvents();
    if (qv::core::CSettings* tree = TreeWithoutApplication())
    {
        std::vector<const qv::core::CSettingsGroup*> added;
        for (const qv::core::CSettingsGroup* g = tree->GetFirstChildRef(); g; g = g->GetNextSiblingRef())
            if (!m_Groups.count(g))
                added.push_back(g);
        for (const qv::core::CSettingsGroup* g : added)
            tree->RemoveChild(*g);
    }
    kd::CSpecialObjectsFactory::Instance().GetCreators() = m_SpecialObjects;
    kd::CEffectsFactory::Instance().GetRegistry().Restore(m_Effects);
    kd::le::CCampaigns::Instance().Reset();
    kd::CRecordTable::Instance() = kd::CRecordTable();
    // The options take their defaults from the constants when first used: the
    // next test's (or game's) constants make them anew.
    kd::CGameOptions::DestroyInstance();
    // A game opens the pack of its resource folder once per run; an
    // application a test made there leaves it open, and the next test's
    // declarations would come from the shipped data instead of its own files.
    qv::misc::CGamePack& pack = qv::misc::CGamePack::Instance();
    if (pack.IsLoaded())
        qv::misc::CGamePack::Reopen(nullptr);
}

} // namespace qvtest
