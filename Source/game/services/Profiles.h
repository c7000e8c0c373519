#pragma once
// Player profiles: a named player with a GUID, progress per campaign and
// difficulty level, the bubble-help hints already seen and named integer
// flags. Stored in "saves/saves.xml" of the user folder; the misspelled names
// ("levels_fineshed", "camapign_id", ...) are the file format.
#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "game/services/SaveStore.h"
#include "qv/core/Settings.h"

namespace kd {

struct DifficultyLevelInfo
{
    DifficultyLevelInfo();
    std::string Id;               ///< "Easy", "Normal", "Hard" or "Expert"
    int TotalLevelsFinished = 0;  ///< "levels_fineshed"
    int GemsColected = 0;         ///< "gems_colected"
    int LifesCount = 0;           ///< "lifes_count"
    int PointNumber = 0;          ///< "points_numer"
    int CurrentLevel = 0;         ///< "current_game_last_level"
    std::tm LastGD;               ///< "lastgd"
};

struct CampaignInfo
{
    CampaignInfo(const std::string& id = std::string(), float rating = 0.0f, const std::string& guid = std::string());
    float Rating;
    std::string Id;
    std::string GUIDStr;
    std::list<DifficultyLevelInfo> DifficultyLevels;

    unsigned EnumDifficultyLevels() const { return static_cast<unsigned>(DifficultyLevels.size()); }
    const DifficultyLevelInfo* GetDifficultyLevel(unsigned index) const;
    DifficultyLevelInfo* GetDifficultyLevel(const std::string& id);
    void AddDifficultyLevel(const DifficultyLevelInfo& info) { DifficultyLevels.push_back(info); }
};

class CProfile
{
public:
    /// A new profile with a fresh GUID, bubble help shown.
    explicit CProfile(const std::wstring& name);
    /// A blank profile as scripts build one: no name, no GUID, last played
    /// difficulty "Normal", bubble help shown.
    CProfile() : m_LastDifficultyId("Normal") {}

    const std::wstring& GetName() const { return m_Name; }
    void SetName(const std::wstring& name) { m_Name = name; }
    const std::string& GetGUID() const { return m_Guid; }
    const std::string& GetLastPlayedCampaignId() const { return m_LastCampaignId; }
    const std::string& GetLastPlayedCampaignGUID() const { return m_LastCampaignGuid; }
    const std::string& GetLastPlayedDifficultyLevelId() const { return m_LastDifficultyId; }
    void SetLastPlayed(const std::string& campaignId, const std::string& difficultyId, const std::string& campaignGuid);

    unsigned EnumCampaigns() const { return static_cast<unsigned>(m_Campaigns.size()); }
    const CampaignInfo* GetCampaign(unsigned index) const;
    CampaignInfo* GetCampaign(const std::string& id);
    CampaignInfo* GetCampaignByGUID(const std::string& guid);
    void AddCampaign(const CampaignInfo& info) { m_Campaigns.push_back(info); }

    void SetVariableValue(const std::string& name, int value) { m_Params[name] = value; }
    /// 0 when missing.
    int GetVariableValue(const std::string& name) const;

    bool IsShow() const { return m_Show; }
    void SetShow(bool show) { m_Show = show; }
    bool HasBubbleHelpAction(const std::string& name) const { return m_SeenActions.count(name) != 0; }
    void AddBubbleHelpAction(const std::string& name) { m_SeenActions.insert(name); }

private:
    friend class CProfileManager;
    void Read(const qv::core::CSettingsGroup& element);
    void Write(FILE* f) const;

    std::list<CampaignInfo> m_Campaigns;
    std::wstring m_Name;
    std::string m_LastCampaignId;
    std::string m_LastDifficultyId;
    std::string m_LastCampaignGuid;
    std::string m_Guid;
    std::set<std::string> m_SeenActions;
    bool m_Show = true;
    std::map<std::string, int> m_Params;
};

class CProfileManager
{
public:
    static CProfileManager& Instance();
    CProfileManager();

    /// Stores the folder and creates it (mode 0700) when missing.
    void SetFolder(const std::wstring& folder);
    /// Folder + "saves/saves.xml".
    std::wstring GetPath() const;
    void Load();
    /// Writes the file through a temporary file; refused (false) when this file
    /// was not loaded in this run or was found damaged.
    /// `inBackground`: the sync to disk and the replace are left to the
    /// saving thread (qv::misc::CSaveFile::CommitInBackground).
    bool Save(bool inBackground = false);
    bool WasLoaded() const { return m_Guard.WasLoaded(); }

    CProfile* CreateProfile(const std::wstring& name, bool select);
    /// The first profile with exactly this name; none: nothing changes.
    void SetCurrentProfile(const std::wstring& name);
    /// Past the end: nothing changes.
    void SetCurrentProfile(unsigned index);
    /// Removes the first profile with exactly this name; the current profile
    /// becomes none only when it is the one removed.
    void DeleteProfile(const std::wstring& name);
    const CProfile* GetProfile(unsigned index) const;
    /// The first profile whose name equals `name` ignoring letter case.
    const CProfile* GetProfile(const std::wstring& name) const;
    unsigned EnumProfiles() const { return static_cast<unsigned>(m_Profiles.size()); }
    CProfile* GetCurrentProfile() const { return m_Current; }
    bool IsBubbleHelpAction(const std::string& name) const { return m_Actions.count(name) != 0; }
    /// Empties the list (at exit, after the last save).
    void Clear();

private:
    void MakeCurrent(CProfile* profile);

    std::unique_ptr<qv::core::CSettings> m_Tree;
    std::list<CProfile> m_Profiles;
    CProfile* m_Current = nullptr;
    std::set<std::string> m_Actions;
    std::wstring m_Folder;
    CSaveGuard m_Guard;
};

/// A copy of the name with every "$" replaced by "S".
std::wstring replace_bad_profile_symbols(const std::wstring& name);

} // namespace kd
