#pragma once
// High-score tables: per table id ("Local" is the one in use) and difficulty
// level, records ordered by descending score, at most the table's size.
// Stored in "saves/records.xml" of the user folder; each accepted score is
// reported to the leaderboard of its difficulty level.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/services/SaveStore.h"
#include "qv/core/Settings.h"
#include "qv/misc/GenericIterator.h"

namespace kd {

class CProfile;

struct RecordInfo
{
    std::wstring Name; ///< profile name
    int Score = 0;
    int Gems = 0;
    std::string CampName; ///< campaign id
};

class CRecordTable
{
public:
    struct DifficultyTable
    {
        std::vector<RecordInfo> Records;
        int LastRecordNum = -1; ///< position of the last accepted record, -1 none
        /// Ends the scripts' cursors over Records when the entry goes.
        qv::misc::CContainerLife Life;
    };
    typedef qv::misc::CConstGenericIterator<std::vector<RecordInfo>> ConstRecordCursor;
    /// Receives (leaderboard identifier, score) for every accepted record.
    typedef std::function<void(const std::string&, int)> ScoreReporter;

    static CRecordTable& Instance();
    CRecordTable();

    void SetFolder(const std::wstring& folder) { m_Folder = folder; }
    /// Folder + "saves/records.xml".
    std::wstring GetPath() const;
    void Load();
    /// Writes the file through a temporary file; refused (false) when this
    /// file was not loaded in this run or was found damaged.
    bool Save();
    bool WasLoaded() const { return m_Guard.WasLoaded(); }

    /// Adds a record to "Local": its position after sorting, or -1 when
    /// refused (zero score, unknown difficulty, the same profile already holds
    /// a score at least as high, or the record falls off the end of the table).
    int AddRecord(const CProfile& profile, const std::string& difficulty, int score, int gems,
                  const std::string& campaign);
    /// Brings a record of "Local" up to date instead of adding another: the
    /// first record of `difficulty` equal to `entered` (a record AddRecord
    /// took) takes `score` and `gems` and moves to the place AddRecord would
    /// give them. Its position then, or -1 when there is no such record or it
    /// falls off the end of the table.
    int UpdateRecord(const std::string& difficulty, const RecordInfo& entered, int score, int gems);
    /// Null when the table or the difficulty is missing.
    const std::vector<RecordInfo>* GetRecords(const std::string& table, const std::string& difficulty) const;
    /// A cursor at the best record; at its end at once when the table or the
    /// difficulty is missing.
    ConstRecordCursor IterRecords(const std::string& table, const std::string& difficulty) const;
    void ClearTable(const std::string& table, const std::string& difficulty);
    int GetLastRecordPos(const std::string& table, const std::string& difficulty) const;
    /// Records kept per difficulty table (10..100, from the constants).
    int GetTableSize(const std::string& table) const;

    /// "grp." + bundle identifier + suffix, by difficulty id.
    static const std::map<std::string, std::string>& GetLeaderboards();
    /// Replaces where scores go (there is no online leaderboard service here:
    /// by default they are logged). An empty function restores the default.
    static void SetScoreReporter(ScoreReporter reporter);

private:
    DifficultyTable* FindLocal(const std::string& difficulty);
    /// Puts `info` into `entry` below the scores at least as high; its
    /// position, or -1 (nothing changed) below the last place of a full table.
    int Place(DifficultyTable& entry, const std::string& difficulty, const RecordInfo& info);
    const DifficultyTable* FindEntry(const std::string& table, const std::string& difficulty) const;

    std::map<std::string, std::map<std::string, DifficultyTable>> m_Tables;
    std::unique_ptr<qv::core::CSettings> m_Tree;
    std::map<std::string, int> m_Sizes;
    std::vector<std::string> m_Difficulties;
    std::wstring m_Folder;
    CSaveGuard m_Guard;
};

} // namespace kd
