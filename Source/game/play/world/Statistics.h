#pragma once
// Play statistics: one record per level attempt (who played, which campaign,
// difficulty and level, how lives, score and gems changed, how the attempt
// ended, the player's rating and opinion). The scripts start a record with
// AddRecord, fill in its end values and hand the records to the script
// function "game_window.save_statistics" (Save), which stores them.
#include <cstdint>
#include <list>
#include <string>

#include "qv/misc/GenericIterator.h"

namespace kd {

class CPlayer;

class CStatistics
{
public:
    /// Why an attempt ended; Unknown (0): it has not ended yet.
    enum StopReason
    {
        Unknown = 0,
        LevelComplete = 1,
        LevelCompleteWarpLevel = 2,
        AbortByMainMenu = 3,
        AbortByCloseButton = 4,
        LostAllLives = 5
    };

    /// One attempt; a new record has empty texts and zero numbers.
    struct Record
    {
        std::wstring PlayerName;   ///< "player_name"
        std::string PlayerGUID;    ///< "player_guid"
        int32_t Difficulty = 0;    ///< "difficulty", 0 Easy .. 3 Expert
        std::string CampaignName;  ///< "campaign_name": the campaign's id
        uint32_t LevelNumber = 0;  ///< "level_number": the level index
        int32_t LevelTime = 0;     ///< "level_time"
        uint32_t LivesStart = 0;   ///< "lives_start"
        uint32_t LivesEnd = 0;     ///< "lives_end"
        uint32_t ScoresStart = 0;  ///< "scores_start"
        uint32_t ScoresEnd = 0;    ///< "scores_end"
        uint32_t GemsStart = 0;    ///< "gems_start"
        uint32_t GemsEnd = 0;      ///< "gems_end"
        int32_t StopReason = 0;    ///< "stop_reason"
        uint32_t Rating = 0;       ///< "rating"
        std::string Opinion;       ///< "opinion"
    };
    typedef std::list<Record> Records;
    typedef qv::misc::CGenericIterator<Records> RecordCursor;

    /// The statistics, made on first use with an empty list.
    static CStatistics& Instance();
    CStatistics() = default;

    /// Starts a record with the player's start values, the current profile's
    /// name and GUID and the current difficulty; a last record that never got
    /// a stop reason is replaced. Refused (logged, nothing changes) without a
    /// player, a current profile or a campaign on the player.
    bool AddRecord(const CPlayer* player);
    /// The last record; null when there is none.
    Record* GetCurrentRecord();
    const Records& GetRecords() const { return m_Records; }
    /// A cursor at the first record, for scripts.
    RecordCursor IterRecords() { return RecordCursor(m_Records, m_Life); }
    void Clear();
    /// Calls the script function "game_window.save_statistics" (no arguments)
    /// in the Lua state "main". A missing state or function, or a script
    /// error, is reported and logged; the records stay. True when it ran.
    bool Save() const;
    /// Lines of "stat.txt" (working directory) after its two header lines;
    /// 0 without the file or with no line past the header.
    int GetCountNoSendedRecords() const;
    /// Appends the records of "properties/statistics.xml" (through the game
    /// pack): "Statistics" > "record" elements with the attributes above.
    void Load();

private:
    /// Moves records out of the list. Scripts may still hold them (the
    /// current record, what a cursor gave), so they are kept, unlisted,
    /// for the rest of the run: a few hundred bytes per level played.
    void Retire(Records::iterator first, Records::iterator last);

    Records m_Records;
    Records m_Retired;
    qv::misc::CContainerLife m_Life;
};

} // namespace kd
