// Game API section: the player's profiles with their progress per campaign
// and difficulty, the profile manager and the difficulty, each singleton
// reached through its g_ table's Instance.
//
// Records inside the profile manager are lent to scripts, never owned by
// them. Deleting a profile destroys the profile and every record inside it,
// so the Lua objects that still refer to any of them are cleared first: a
// script that kept one gets a report when it uses it, never freed memory.
#include "game/scripting/GameApiDeclare.h"
#include "game/scripting/GameApiInstance.h"

#include "game/services/Difficulty.h"
#include "game/services/Profiles.h"
#include "game/services/ScriptObjectSweep.h"
#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/Bind.h"

namespace kd {
namespace gameapi {

namespace {

// Binds player profiles, their campaign and difficulty records, the profile manager and the
// difficulty setting to Lua. Most script calls go directly to the service classes or through
// one-line forwarding functions. Deletion is the exception: DeleteProfile gathers the memory
// ranges of the doomed profile with SpansOfProfile, has the Lua host forget objects pointing into
// them, and then lets the manager delete. The two Declare functions publish the classes, and the
// second also adds the g_ProfileManager and g_Difficulty tables.
unsigned EnumDifficultyLevels(const CampaignInfo& info) { return info.EnumDifficultyLevels(); }

unsigned EnumCampaigns(const CProfile& profile) { return profile.EnumCampaigns(); }
void SetName(CProfile& profile, const std::wstring& name) { profile.SetName(name); }
// The reference points at the name held by the profile; no copy is made here, so it is good only
// as long as that profile lives.
const std::wstring& GetName(const CProfile& profile) { return profile.GetName(); }

void Save(CProfileManager& manager) { manager.Save(); }
unsigned EnumProfiles(const CProfileManager& manager) { return manager.EnumProfiles(); }
CProfile* GetCurrentProfile(CProfileManager& manager) { return manager.GetCurrentProfile(); }

/// The profile, its campaign records and their difficulty records.
std::vector<MemorySpan> SpansOfProfile(const CProfile& profile)
{
    // Spans describe live addresses, so they must be gathered before the profile is destroyed and
    // used before its records move. A profile with two campaigns of three difficulty records each
    // gives 1 + 2 * (1 + 3) = 9 spans.
    std::vector<MemorySpan> spans{SpanOf(profile)};
    for (unsigned i = 0; i < profile.EnumCampaigns(); ++i)
    {
        // EnumCampaigns is used as a count, and the pointer is dereferenced at once, so every
        // index below that count must yield a record.
        const CampaignInfo* info = profile.GetCampaign(i);
        spans.push_back(SpanOf(*info));
        // Iterating by reference matters: a copied level would give the address of a temporary,
        // and script objects referring to the real record would not be found.
        for (const DifficultyLevelInfo& level : info->DifficultyLevels)
            spans.push_back(SpanOf(level));
    }
    return spans;
}

// Sweeps the script objects first and deletes second, because the spans can only be read from a
// profile that still exists.
void DeleteProfile(CProfileManager& manager, const std::wstring& name)
{
    // The same profile the manager removes: the first with exactly this name.
    for (unsigned i = 0; i < manager.EnumProfiles(); ++i)
    {
        const CProfile* profile = manager.GetProfile(i);
        // The comparison is exact, so case and spaces count. It has to agree with the manager's
        // own lookup, or the objects of one profile would be cleared while another is deleted.
        if (profile->GetName() != name)
            continue;
        // The cast gives null when the current host is absent or is not a CLua; the sweep is then
        // skipped and the deletion below still goes ahead.
        if (auto* lua = dynamic_cast<qv::lua::CLua*>(qvbind::CHost::GetCurrentHost()))
            ForgetScriptObjects(*lua, SpansOfProfile(*profile));
        // Stops at the first match, so a later profile with the same name keeps its script
        // objects.
        break;
    }
    // Reached even when the loop found no match, which leaves the handling of an unknown name to
    // the manager.
    manager.DeleteProfile(name);
}

int GetDifficultyLevel(CDifficulty& difficulty) { return difficulty.GetDifficultyLevel(); }
void SetDifficultyLevel(CDifficulty& difficulty, int level) { difficulty.SetDifficultyLevel(level); }

} // namespace

void DeclareCampaignInfo(qvbind::i::Namespace* kd)
{
    using namespace qvbind;
    // No constructor is declared for this class, unlike CampaignInfo below; scripts get these
    // records from a campaign's GetDifficultyLevel.
    i::CCl<DifficultyLevelInfo>* level = Class<DifficultyLevelInfo>("DifficultyLevelInfo");
    level->Member("Id", &DifficultyLevelInfo::Id)
        .Member("TotalLevelsFinished", &DifficultyLevelInfo::TotalLevelsFinished)
        .Member("GemsColected", &DifficultyLevelInfo::GemsColected)
        .Member("LifesCount", &DifficultyLevelInfo::LifesCount)
        .Member("PointNumber", &DifficultyLevelInfo::PointNumber)
        .Member("LastGD", &DifficultyLevelInfo::LastGD)
        .Member("CurrentLevel", &DifficultyLevelInfo::CurrentLevel);
    AddClass(kd, level);

    i::CCl<CampaignInfo>* campaign = Class<CampaignInfo>("CampaignInfo");
    campaign->Constructor<const std::string&, float, const std::string&>();
    // GetDifficultyLevel is registered twice and the casts choose the C++ overload. Lookup by
    // index hands out a const record, while lookup by string hands out a modifiable one, so the
    // form a script uses decides whether it may change the record.
    campaign->Member("Id", &CampaignInfo::Id)
        .Member("Rating", &CampaignInfo::Rating)
        .Member("GUIDStr", &CampaignInfo::GUIDStr)
        .Method("EnumDifficultyLevels", &EnumDifficultyLevels)
        .Method("GetDifficultyLevel",
                static_cast<const DifficultyLevelInfo* (CampaignInfo::*)(unsigned) const>(&CampaignInfo::GetDifficultyLevel))
        .Method("GetDifficultyLevel",
                static_cast<DifficultyLevelInfo* (CampaignInfo::*)(const std::string&)>(&CampaignInfo::GetDifficultyLevel));
    AddClass(kd, campaign);
}

void DeclareProfilesAndDifficulty(qvbind::i::Namespace* kd)
{
    using namespace qvbind;
    i::CCl<CProfile>* profile = Class<CProfile>("CProfile");
    profile->Constructor<>();
    // GetCampaign follows the same pattern as GetDifficultyLevel on a campaign: the index form is
    // read-only and the string form is modifiable.
    profile->Method("EnumCampaigns", &EnumCampaigns)
        .Method("GetGUID", &CProfile::GetGUID)
        .Method("SetVariableValue", &CProfile::SetVariableValue)
        .Method("SetName", &SetName)
        .Method("GetName", &GetName)
        .Method("GetLastPlayedCampaignId", &CProfile::GetLastPlayedCampaignId)
        .Method("GetLastPlayedCampaignGUID", &CProfile::GetLastPlayedCampaignGUID)
        .Method("GetCampaign", static_cast<const CampaignInfo* (CProfile::*)(unsigned) const>(&CProfile::GetCampaign))
        .Method("GetCampaign", static_cast<CampaignInfo* (CProfile::*)(const std::string&)>(&CProfile::GetCampaign))
        .Method("AddCampaign", &CProfile::AddCampaign)
        .Method("GetCampaignByGUID", &CProfile::GetCampaignByGUID)
        .Method("GetLastPlayedDifficultyLevelId", &CProfile::GetLastPlayedDifficultyLevelId)
        .Method("IsShow", &CProfile::IsShow)
        .Method("SetShow", &CProfile::SetShow);
    AddClass(kd, profile);

    i::CCl<CProfileManager>* manager = Class<CProfileManager>("CProfileManager");
    // DeleteProfile must stay bound to the function above, since binding the manager's own method
    // would skip the sweep. Both GetProfile forms return const profiles, whereas GetCurrentProfile
    // returns a modifiable one, which is what SetName needs.
    manager->Method("Save", &Save)
        .Method("SetCurrentProfile", static_cast<void (CProfileManager::*)(const std::wstring&)>(&CProfileManager::SetCurrentProfile))
        .Method("SetCurrentProfile", static_cast<void (CProfileManager::*)(unsigned)>(&CProfileManager::SetCurrentProfile))
        .Method("EnumProfiles", &EnumProfiles)
        .Method("GetProfile", static_cast<const CProfile* (CProfileManager::*)(unsigned) const>(&CProfileManager::GetProfile))
        .Method("GetProfile",
                static_cast<const CProfile* (CProfileManager::*)(const std::wstring&) const>(&CProfileManager::GetProfile))
        .Method("GetCurrentProfile", &GetCurrentProfile)
        .Method("DeleteProfile", &DeleteProfile)
        .Method("CreateProfile", &CProfileManager::CreateProfile);
    AddClass(kd, manager);
    DeclareInstanceTable<CProfileManager>(kd, "g_ProfileManager");

    i::CCl<CDifficulty>* difficulty = Class<CDifficulty>("CDifficulty");
    // The default constructor lets scripts make a CDifficulty of their own; setting a level on
    // that object is separate from setting it on the one reached through g_Difficulty.
    difficulty->Constant("DifficultyEasy", static_cast<double>(CDifficulty::DifficultyEasy))
        .Constant("DifficultyNormal", static_cast<double>(CDifficulty::DifficultyNormal))
        .Constant("DifficultyHard", static_cast<double>(CDifficulty::DifficultyHard))
        .Constant("DifficultyExpert", static_cast<double>(CDifficulty::DifficultyExpert))
        .Constructor<>()
        .Method("GetDifficultyLevel", &GetDifficultyLevel)
        .Method("SetDifficultyLevel", &SetDifficultyLevel);
    AddClass(kd, difficulty);
    DeclareInstanceTable<CDifficulty>(kd, "g_Difficulty");
}

} // namespace gameapi
} // namespace kd
