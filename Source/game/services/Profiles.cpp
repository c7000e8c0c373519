/*
 * Holds the players' progress as a list of profiles and moves it between memory and an XML save
 * file. Load parses the file into m_Tree, makes a CProfile for each "profile" element and lets it
 * read that element; Save prints the same structure by hand, so Read and Write have to agree on
 * the names. m_Current points into m_Profiles, a std::list whose elements stay in place while
 * others come and go, and it must be reset before its target is destroyed. SetFolder comes before
 * Load and Save, because it supplies their path.
 */
#include "game/services/Profiles.h"

#include <cstdio>
#include <cstring>

#include "game/services/GameHelpers.h"
#include "game/services/GameOptions.h"
#include "game/services/PlatformHelpers.h"
#include "game/services/SaveFile.h"
#include "game/services/XmlAttributes.h"
#include "qv/core/PlatformServices.h"
#include "qv/misc/FileSystem.h"
#include "qv/misc/StringUtils.h"

namespace kd {

namespace {
typedef qv::core::CSettingsGroup Group;

const Group& Child(const Group& g, const char* id) { return g.GetChild(qv::StringA88(id)); }
bool Is(const Group& g, const char* id) { return g.GetId().str() == id; }

/// An integer attribute: empty, missing or not a number give 0.
int IntOr0(const Group& g, const char* key)
{
    // Set again on failure, so the result does not depend on what the failed read left in it.
    int v = 0;
    if (!ReadIntValue(g, key, v))
        v = 0;
    return v;
}
} // namespace

// std::tm has no initial values of its own; without this, a level that was never played would
// carry a random date.
DifficultyLevelInfo::DifficultyLevelInfo() { std::memset(&LastGD, 0, sizeof LastGD); }

CampaignInfo::CampaignInfo(const std::string& id, float rating, const std::string& guid)
    : Rating(rating), Id(id), GUIDStr(guid)
{
}

// A list has no direct access, so the index is counted down along the way: index 2 passes two
// elements and returns the third. Past the end gives null.
const DifficultyLevelInfo* CampaignInfo::GetDifficultyLevel(unsigned index) const
{
    for (const DifficultyLevelInfo& d : DifficultyLevels)
        if (index-- == 0)
            return &d;
    return nullptr;
}

// Exact match, the first one in case of duplicates. The pointer goes into the list and can be used
// to change the level; it stays valid when further levels are added.
DifficultyLevelInfo* CampaignInfo::GetDifficultyLevel(const std::string& id)
{
    for (DifficultyLevelInfo& d : DifficultyLevels)
        if (d.Id == id)
            return &d;
    return nullptr;
}

// The new GUID is provisional for a profile being loaded: Read replaces it when the file has one.
CProfile::CProfile(const std::wstring& name) : m_Name(name), m_Guid(qv::misc::GenerateGuidString()) {}

// The order is campaign id, difficulty id, campaign GUID. All three are plain strings, so swapped
// arguments would compile without a warning.
void CProfile::SetLastPlayed(const std::string& campaignId, const std::string& difficultyId,
                             const std::string& campaignGuid)
{
    m_LastCampaignId = campaignId;
    m_LastDifficultyId = difficultyId;
    m_LastCampaignGuid = campaignGuid;
}

// Counts the index down along the list like GetDifficultyLevel; null past the end.
const CampaignInfo* CProfile::GetCampaign(unsigned index) const
{
    for (const CampaignInfo& c : m_Campaigns)
        if (index-- == 0)
            return &c;
    return nullptr;
}

CampaignInfo* CProfile::GetCampaign(const std::string& id)
{
    for (CampaignInfo& c : m_Campaigns)
        if (c.Id == id)
            return &c;
    return nullptr;
}

// An empty argument finds the first campaign stored without a GUID, since the texts are simply
// compared.
CampaignInfo* CProfile::GetCampaignByGUID(const std::string& guid)
{
    for (CampaignInfo& c : m_Campaigns)
        if (c.GUIDStr == guid)
            return &c;
    return nullptr;
}

// Uses find rather than operator[], which would add an entry for each name asked about. A stored 0
// and a missing name look the same to the caller.
int CProfile::GetVariableValue(const std::string& name) const
{
    auto it = m_Params.find(name);
    return it == m_Params.end() ? 0 : it->second;
}

// Replaces the campaigns but adds seen actions and params to those already held; Load calls it on
// a profile it has just created. The name is not read here, as Load has already passed it to the
// constructor.
void CProfile::Read(const Group& e)
{
    const std::string& guid = e.GetValue(qv::StringA88("guid"));
    // Older or hand-made elements without a GUID keep the generated one, so the options selected
    // by GUID still have a key.
    if (!guid.empty())
        m_Guid = guid;
    m_Campaigns.clear();

    if (const Group* last = e.GetChildRef(qv::StringA88("last_game_info")))
    {
        m_LastCampaignId = last->GetValue(qv::StringA88("camapign_id"));
        m_LastDifficultyId = last->GetValue(qv::StringA88("dif_level_id"));
        m_LastCampaignGuid = last->GetValue(qv::StringA88("camapign_GUID"));
    }
    else
    {
        m_LastCampaignId.clear();
        // The same default as in a blank profile.
        m_LastDifficultyId = "Normal";
    }

    const Group& campaigns = Child(e, "campaigns");
    for (const Group* c = campaigns.GetFirstChildRef(); c; c = c->GetNextSiblingRef())
    {
        // Elements with another name are skipped, here and in the loops below, and do not make the
        // load fail.
        if (!Is(*c, "campaign"))
            continue;
        float rating = 0.0f;
        if (!ReadFloatValue(*c, "rating", rating))
            rating = 0.0f;
        CampaignInfo info(c->GetValue(qv::StringA88("name")), rating, c->GetValue(qv::StringA88("guid")));
        const Group& levels = Child(*c, "difficulty_levels");
        for (const Group* l = levels.GetFirstChildRef(); l; l = l->GetNextSiblingRef())
        {
            if (!Is(*l, "difficulty_level"))
                continue;
            DifficultyLevelInfo d;
            d.Id = l->GetValue(qv::StringA88("id"));
            d.GemsColected = IntOr0(*l, "gems_colected");
            d.LifesCount = IntOr0(*l, "lifes_count");
            d.PointNumber = IntOr0(*l, "points_numer");
            d.TotalLevelsFinished = IntOr0(*l, "levels_fineshed");
            d.CurrentLevel = IntOr0(*l, "current_game_last_level");
            // Counterpart of TimeToString in Write; both have to use one text form for the date to
            // survive a save and a load.
            d.LastGD = StringToTime(l->GetValue(qv::StringA88("lastgd")));
            info.DifficultyLevels.push_back(d);
        }
        m_Campaigns.push_back(info);
    }

    if (const Group* help = e.GetChildRef(qv::StringA88("bubble_help")))
    {
        ReadBoolValue(*help, "show", m_Show);
        const Group& actions = Child(*help, "actions");
        for (const Group* a = actions.GetFirstChildRef(); a; a = a->GetNextSiblingRef())
            if (Is(*a, "action"))
                m_SeenActions.insert(a->GetValue(qv::StringA88("name")));
    }

    if (const Group* params = e.GetChildRef(qv::StringA88("params")))
    {
        for (const Group* p = params->GetFirstChildRef(); p; p = p->GetNextSiblingRef())
            if (Is(*p, "param"))
                m_Params.emplace(p->GetValue(qv::StringA88("name")), IntOr0(*p, "value")); // first value stays
    }
}

// Appends one "profile" element to a file whose root element Save has already opened. An attribute
// name changed here but not in Read would lose its value at the next load, with no error: numbers
// would come back as 0 and texts as empty.
void CProfile::Write(FILE* f) const
{
    std::fputs("<profile", f);
    WriteXmlWideStringAttribute(f, "name", m_Name);
    WriteXmlStringAttribute(f, "guid", m_Guid);
    std::fputs(">\n", f);

    std::fputs("<last_game_info", f);
    WriteXmlStringAttribute(f, "camapign_id", m_LastCampaignId);
    WriteXmlStringAttribute(f, "dif_level_id", m_LastDifficultyId);
    WriteXmlStringAttribute(f, "camapign_GUID", m_LastCampaignGuid);
    std::fputs("/>\n", f);

    std::fputs("<campaigns>\n", f);
    for (const CampaignInfo& c : m_Campaigns)
    {
        std::fputs("<campaign", f);
        WriteXmlStringAttribute(f, "name", c.Id);
        WriteXmlFloatAttribute(f, "rating", c.Rating);
        WriteXmlStringAttribute(f, "guid", c.GUIDStr);
        std::fputs(">\n<difficulty_levels>\n", f);
        for (const DifficultyLevelInfo& d : c.DifficultyLevels)
        {
            std::fputs("<difficulty_level", f);
            WriteXmlStringAttribute(f, "id", d.Id);
            WriteXmlIntAttribute(f, "levels_fineshed", d.TotalLevelsFinished);
            WriteXmlIntAttribute(f, "current_game_last_level", d.CurrentLevel);
            WriteXmlIntAttribute(f, "gems_colected", d.GemsColected);
            WriteXmlIntAttribute(f, "lifes_count", d.LifesCount);
            WriteXmlIntAttribute(f, "points_numer", d.PointNumber);
            WriteXmlStringAttribute(f, "lastgd", TimeToString(d.LastGD));
            std::fputs("/>\n", f);
        }
        std::fputs("</difficulty_levels>\n</campaign>\n", f);
    }
    std::fputs("</campaigns>\n", f);

    std::fputs("<bubble_help ", f);
    WriteXmlBoolAttribute(f, "show", m_Show);
    std::fputs(" >\n<actions>\n", f);
    // A set, and likewise the map of params below, is written in sorted order without duplicates,
    // so equal content gives the same text.
    for (const std::string& a : m_SeenActions)
    {
        std::fputs("<action", f);
        WriteXmlStringAttribute(f, "name", a);
        std::fputs("/>\n", f);
    }
    std::fputs("</actions>\n</bubble_help>\n", f);

    std::fputs("<params>\n", f);
    // The name is escaped like every other attribute (a quote in it would
    // otherwise make the whole file unreadable).
    for (const auto& p : m_Params)
        std::fprintf(f, "<param name=\"%s\" value=\"%i\" />\n", qv::misc::EscapeXmlA(p.first).c_str(), p.second);
    std::fputs("</params>\n", f);
    std::fputs("</profile>\n", f);
}

CProfileManager& CProfileManager::Instance()
{
    static CProfileManager* manager = new CProfileManager;
    return *manager;
}

// Starts with an empty tree, not a null pointer.
CProfileManager::CProfileManager() : m_Tree(new qv::core::CSettings) {}

void CProfileManager::SetFolder(const std::wstring& folder)
{
    m_Folder = folder;
    if (!DirectoryExists(folder))
        CreateDirectory(folder);
}

std::wstring CProfileManager::GetPath() const { return qv::misc::AppendPath(m_Folder, L"saves/saves.xml"); }

// A damaged file leaves the profiles in memory and the current one as they were. The known help
// actions are refilled in either case, because they come from the game's constants and not from
// the save.
void CProfileManager::Load()
{
    const std::wstring path = GetPath();
    const SaveLoadResult result = LoadSaveTree(path, "Profiles", m_Tree);
    // The guard learns the result here, and Save asks it before writing.
    m_Guard.OnLoad(path, result);
    if (result != SaveLoadResult::Damaged)
    {
        // Reset before the list is emptied, so that it never points to a destroyed profile.
        m_Current = nullptr;
        m_Profiles.clear();
        const Group& root = Child(*m_Tree, "Profiles");
        for (const Group* e = root.GetFirstChildRef(); e; e = e->GetNextSiblingRef())
        {
            if (!Is(*e, "profile"))
                continue;
            // Not selected yet: the GUID by which MakeCurrent selects the options is settled only
            // after Read.
            CProfile* p = CreateProfile(qv::misc::ConvertUtf8ToWide(e->GetValue(qv::StringA88("name"))), false);
            p->Read(*e);
        }
        // Has to follow the loop, since it searches the finished list. When no name matches, there
        // is no current profile.
        SetCurrentProfile(qv::misc::ConvertUtf8ToWide(root.GetValue(qv::StringA88("current_profile_name"))));
    }

    m_Actions.clear();
    const Group& actions = Child(Child(GetConstants(), "bubble_help"), "actions");
    for (const Group* a = actions.GetFirstChildRef(); a; a = a->GetNextSiblingRef())
        m_Actions.insert(a->GetValue(qv::StringA88("name")));
}

bool CProfileManager::Save(bool inBackground)
{
    // A null file is the guard's refusal; nothing has been written at that point.
    std::unique_ptr<CSaveFile> file = m_Guard.BeginXmlSave(GetPath());
    if (!file)
        return false;
    FILE* f = file->Get();
    std::fputs("<Profiles", f);
    // Without a current profile both attributes are still written, as empty texts.
    WriteXmlWideStringAttribute(f, "current_profile_name", m_Current ? m_Current->GetName() : std::wstring());
    WriteXmlStringAttribute(f, "current_profile_guid", m_Current ? m_Current->GetGUID() : std::string());
    std::fputs(">\n", f);
    for (const CProfile& p : m_Profiles)
        p.Write(f);
    std::fputs("</Profiles>\n", f);
    // The background way takes over the file object, so it must not be touched after the move.
    return inBackground ? CSaveFile::CommitInBackground(std::move(file)) : file->Commit();
}

// Does not check for a name already in use; searches by name then find the older profile first.
// The pointer stays valid until the profile is deleted or the list is emptied by Load or Clear.
CProfile* CProfileManager::CreateProfile(const std::wstring& name, bool select)
{
    m_Profiles.emplace_back(name);
    CProfile* p = &m_Profiles.back();
    if (select)
        MakeCurrent(p);
    return p;
}

// Needs a non-null profile. Options are chosen by GUID, so the switch of profile and of options
// happens together here, and selecting by any other route would leave them apart.
void CProfileManager::MakeCurrent(CProfile* profile)
{
    m_Current = profile;
    CGameOptions::Instance().SelectProfileOptions(profile->GetGUID());
}

// Compares letter case, unlike GetProfile: "anna" does not select "Anna" here but finds it there.
void CProfileManager::SetCurrentProfile(const std::wstring& name)
{
    for (CProfile& p : m_Profiles)
        if (p.GetName() == name)
            return MakeCurrent(&p);
}

void CProfileManager::SetCurrentProfile(unsigned index)
{
    for (CProfile& p : m_Profiles)
        if (index-- == 0)
            return MakeCurrent(&p);
}

void CProfileManager::DeleteProfile(const std::wstring& name)
{
    for (auto it = m_Profiles.begin(); it != m_Profiles.end(); ++it)
    {
        if (it->GetName() != name)
            continue;
        // Compared and reset before the erase, while the element still exists. No other profile is
        // selected in its place.
        if (m_Current == &*it)
            m_Current = nullptr;
        m_Profiles.erase(it);
        // The erased iterator must not be advanced, so the loop ends here.
        return;
    }
}

const CProfile* CProfileManager::GetProfile(unsigned index) const
{
    for (const CProfile& p : m_Profiles)
        if (index-- == 0)
            return &p;
    return nullptr;
}

const CProfile* CProfileManager::GetProfile(const std::wstring& name) const
{
    for (const CProfile& p : m_Profiles)
        if (EqualsIgnoreCase(p.GetName(), name))
            return &p;
    return nullptr;
}

// A Save after this would write a file without profiles.
void CProfileManager::Clear()
{
    m_Current = nullptr;
    m_Profiles.clear();
}

// "Ca$h" becomes "CaSh"; the length does not change.
std::wstring replace_bad_profile_symbols(const std::wstring& name)
{
    std::wstring out = name;
    for (wchar_t& c : out)
        if (c == L'$')
            c = L'S';
    return out;
}

} // namespace kd
