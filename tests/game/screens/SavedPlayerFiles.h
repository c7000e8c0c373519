#pragma once
// What the player's files on disk hold, read as a later start reads them:
// a profile's progress in one campaign and difficulty from "saves.xml", and
// the records of "records.xml". The game's own stores are not asked, so what
// is read is what a process ended at that moment would leave.
#include <fstream>
#include <sstream>
#include <string>

#include "qv/core/Settings.h"

namespace gametest {

struct SavedProgress
{
    bool Found = false; ///< the profile has a record of the campaign on that difficulty
    /// The profile's last played campaign id ("last_game_info"; empty once
    /// the campaign is finished).
    std::string LastCampaign;
    int CurrentLevel = -1, LevelsFinished = -1, Points = -1, Lives = -1, Gems = -1;

    bool operator==(const SavedProgress& o) const
    {
        return Found == o.Found && LastCampaign == o.LastCampaign && CurrentLevel == o.CurrentLevel &&
               LevelsFinished == o.LevelsFinished && Points == o.Points && Lives == o.Lives && Gems == o.Gems;
    }

    std::string Describe() const
    {
        if (!Found)
            return "no progress saved";
        std::ostringstream out;
        out << "level to play " << CurrentLevel + 1 << ", levels finished " << LevelsFinished << ", " << Points
            << " points, " << Lives << " lives, " << Gems << " gems, last played \"" << LastCampaign << "\"";
        return out.str();
    }

    /// Read from the saves file at `path`.
    static SavedProgress Read(const std::string& path, const std::string& player, const std::string& campaign,
                              const std::string& difficulty)
    {
        SavedProgress saved;
        qv::core::CSettings tree;
        if (!LoadFile(path, tree))
            return saved;
        const qv::StringA88 name("name"), id("id");
        const qv::core::CSettingsGroup& profile =
            tree.GetChild(qv::StringA88("Profiles")).GetChildByAttribute(qv::StringA88("profile"), name, player);
        const qv::core::CSettingsGroup* level =
            profile.GetChild(qv::StringA88("campaigns"))
                .GetChildByAttribute(qv::StringA88("campaign"), name, campaign)
                .GetChild(qv::StringA88("difficulty_levels"))
                .GetChildByAttributeRef(qv::StringA88("difficulty_level"), id, difficulty);
        if (!level)
            return saved;
        saved.Found = true;
        saved.LastCampaign = profile.GetChild(qv::StringA88("last_game_info")).GetValue(qv::StringA88("camapign_id"));
        saved.CurrentLevel = Int(*level, "current_game_last_level");
        saved.LevelsFinished = Int(*level, "levels_fineshed");
        saved.Points = Int(*level, "points_numer");
        saved.Lives = Int(*level, "lifes_count");
        saved.Gems = Int(*level, "gems_colected");
        return saved;
    }

    /// The records file at `path`: how many records of the "Local" table on
    /// `difficulty` are the player's, and of them how many hold `score`.
    static void CountRecords(const std::string& path, const std::string& difficulty, const std::string& player,
                             int score, int& players, int& withScore)
    {
        players = withScore = 0;
        qv::core::CSettings tree;
        if (!LoadFile(path, tree))
            return;
        const qv::core::CSettingsGroup* level =
            tree.GetChild(qv::StringA88("Records"))
                .GetChild(qv::StringA88("RecordTables"))
                .GetChildByAttribute(qv::StringA88("RecordTable"), qv::StringA88("id"), "Local")
                .GetChildByAttributeRef(qv::StringA88("difficulty_level"), qv::StringA88("id"), difficulty, true);
        if (!level)
            return;
        const qv::core::CSettingsGroup& list = level->GetChild(qv::StringA88("records_list"));
        for (const qv::core::CSettingsGroup* r = list.GetFirstChildRef(); r; r = r->GetNextSiblingRef())
            if (r->GetValue(qv::StringA88("name")) == player)
            {
                ++players;
                withScore += Int(*r, "score") == score ? 1 : 0;
            }
    }

private:
    static bool LoadFile(const std::string& path, qv::core::CSettings& tree)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        std::stringstream text;
        text << in.rdbuf();
        return tree.LoadXmlFromString(text.str());
    }

    static int Int(const qv::core::CSettingsGroup& group, const char* key)
    {
        const std::string& text = group.GetValue(qv::StringA88(key));
        return text.empty() ? -1 : std::stoi(text);
    }
};

} // namespace gametest
