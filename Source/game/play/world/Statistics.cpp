/*
 * Holds the list of level attempts and moves it between the game, the scripts and the disk.
 * AddRecord opens a record from the player, the current profile and the difficulty; its end values
 * can be written through the pointer from GetCurrentRecord, and Save only calls the script
 * function that stores the list. Load appends records from the statistics file. AddRecord and
 * Clear take records out through Retire, which keeps them alive in m_Retired, so pointers to them
 * stay valid.
 */
#include "game/play/world/Statistics.h"

#include "game/services/Difficulty.h"
#include "game/play/world/PlayerState.h"
#include "game/services/GameHelpers.h"
#include "game/services/Profiles.h"
#include "game/services/SaveStore.h"
#include "game/campaign/Campaign.h"
#include "qv/core/Settings.h"
#include "qv/diag/Log.h"
#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/CallLua.h"
#include "qv/misc/StringUtils.h"

#include <cstdio>
#include <iterator>

namespace kd {

namespace {

const char* const SaveFunction = "game_window.save_statistics";

void Log(int level, const std::string& text) { qv::diag::LogA("game", level, text.c_str()); }

// Numbers of a statistics file: decimal only; a 32-bit field accepts both its
// signed and its unsigned text. Empty gives 0; anything else that is not a
// number is logged and leaves the field as it was.
void ReadNumber(const qv::core::CSettingsGroup& g, const char* key, uint32_t& field)
{
    if (!g.IsValue(key))
        return;
    const std::string& text = g.GetValue(key);
    if (text.empty())
        field = 0;
    else if (!ParseUInt(text, field))
        Log(qv::diag::LogWarning, std::string("statistics: \"") + key + "\" is not a number: \"" + text + "\"");
}

void ReadNumber(const qv::core::CSettingsGroup& g, const char* key, int32_t& field)
{
    if (!g.IsValue(key))
        return;
    const std::string& text = g.GetValue(key);
    if (text.empty())
        field = 0;
    else if (!ParseInt(text, field))
        Log(qv::diag::LogWarning, std::string("statistics: \"") + key + "\" is not a number: \"" + text + "\"");
}

void ReadText(const qv::core::CSettingsGroup& g, const char* key, std::string& field)
{
    if (g.IsValue(key))
        field = g.GetValue(key);
}

} // namespace

CStatistics& CStatistics::Instance()
{
    // Never deleted, so records that scripts still point to outlive static destruction at exit.
    static CStatistics* statistics = new CStatistics;
    return *statistics;
}

bool CStatistics::AddRecord(const CPlayer* player)
{
    const CProfile* profile = CProfileManager::Instance().GetCurrentProfile();
    // GetCampaign also gives null once a listed campaign has left the campaign list, so a player
    // who was given one can still be refused.
    if (!player || !profile || !player->GetCampaign())
    {
        Log(qv::diag::LogWarning, !player    ? "statistics: no record without a player"
                                  : !profile ? "statistics: no record without a current profile"
                                             : "statistics: no record without a campaign");
        return false;
    }
    // Done after the refusals above, so a refused call leaves the unfinished record current.
    if (!m_Records.empty() && m_Records.back().StopReason == Unknown)
        Retire(std::prev(m_Records.end()), m_Records.end());
    m_Records.emplace_back();
    Record& r = m_Records.back();
    r.PlayerName = profile->GetName();
    r.PlayerGUID = profile->GetGUID();
    r.Difficulty = CDifficulty::Instance().GetDifficultyLevel();
    r.CampaignName = player->GetCampaign()->GetId();
    // A zero-based index. The casts wrap a negative value, so -1 lives would be stored as
    // 4294967295.
    r.LevelNumber = static_cast<uint32_t>(player->GetLevelIndex());
    r.LivesStart = static_cast<uint32_t>(player->GetLives());
    r.ScoresStart = static_cast<uint32_t>(player->GetScore());
    r.GemsStart = player->GetGems();
    return true;
}

CStatistics::Record* CStatistics::GetCurrentRecord()
{
    // Load appends too, so after it has added records this is the last one read from the file.
    return m_Records.empty() ? nullptr : &m_Records.back();
}

void CStatistics::Clear()
{
    Retire(m_Records.begin(), m_Records.end());
}

void CStatistics::Retire(Records::iterator first, Records::iterator last)
{
    // splice relinks the list nodes without copying them, so the addresses of the records do not
    // change. The range must come from m_Records.
    m_Retired.splice(m_Retired.end(), m_Records, first, last);
}

bool CStatistics::Save() const
{
    // Looked up on each call: the state may be made after, or deleted before, this object.
    qv::lua::CLua* lua = qv::lua::CLua::GetLua("main");
    if (!lua)
    {
        Log(qv::diag::LogError, std::string("statistics not saved: no Lua state \"main\" for ") + SaveFunction);
        return false;
    }
    return qvbind::CallLuaProcedure(lua, SaveFunction, 0);
}

int CStatistics::GetCountNoSendedRecords() const
{
    FILE* f = std::fopen("stat.txt", "r");
    if (!f)
        return 0;
    // Whole lines, however long; a last line without its break counts too.
    int lines = 0;
    // Starting as a line break makes an empty file count 0 lines.
    int last = '\n';
    for (int c; (c = std::fgetc(f)) != EOF; last = c)
        if (c == '\n')
            ++lines;
    std::fclose(f);
    if (last != '\n')
        ++lines;
    // Four lines, the last without a break, give 3 breaks plus 1, so 4 - 2 = 2 records.
    return lines > 2 ? lines - 2 : 0;
}

void CStatistics::Load()
{
    const char* const path = "properties/statistics.xml";
    qv::core::CSettings tree;
    if (!tree.LoadXml(path))
        return;
    const qv::core::CSettingsGroup* statistics = tree.GetChildRef("Statistics");
    if (!statistics)
        return;
    // Read as the player's other files are: a name that is not text would
    // come back with its bytes replaced.
    const std::string unusable = FindTextThatIsNotUtf8(*statistics);
    // Tested before the first record is appended, so a damaged file adds nothing at all.
    if (!unusable.empty())
    {
        ReportDamagedFile(qv::misc::AsciiToWide(path), unusable);
        return;
    }
    for (const qv::core::CSettingsGroup* g = statistics->GetFirstChildRef(); g; g = g->GetNextSiblingRef())
    {
        if (!(g->GetId() == "record"))
            continue;
        // A fresh record per element: attributes that are absent keep the empty or zero defaults.
        // The list is not cleared first, so a second Load would add the same records again.
        Record r;
        if (g->IsValue("player_name"))
            r.PlayerName = qv::misc::ConvertUtf8ToWide(g->GetValue("player_name"));
        ReadText(*g, "player_guid", r.PlayerGUID);
        ReadNumber(*g, "difficulty", r.Difficulty);
        ReadText(*g, "campaign_name", r.CampaignName);
        ReadNumber(*g, "level_number", r.LevelNumber);
        ReadNumber(*g, "level_time", r.LevelTime);
        ReadNumber(*g, "lives_start", r.LivesStart);
        ReadNumber(*g, "lives_end", r.LivesEnd);
        ReadNumber(*g, "scores_start", r.ScoresStart);
        ReadNumber(*g, "scores_end", r.ScoresEnd);
        ReadNumber(*g, "gems_start", r.GemsStart);
        ReadNumber(*g, "gems_end", r.GemsEnd);
        // Without this attribute the reason stays Unknown, and if the record is then the last in
        // the list, the next successful AddRecord retires it.
        ReadNumber(*g, "stop_reason", r.StopReason);
        ReadNumber(*g, "rating", r.Rating);
        ReadText(*g, "opinion", r.Opinion);
        m_Records.push_back(r);
    }
}

} // namespace kd
