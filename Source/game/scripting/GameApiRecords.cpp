// The high-score tables and the play statistics as the scripts see them:
// records, the cursors that walk them, and the two singletons.
//
// What a cursor hands out must stay readable however the table changes
// after: a high-score record is read-only for scripts, so it reaches them as
// a copy (adding a record re-sorts and may move the whole table); a
// statistics record is handed out in place, since scripts fill it in, and the
// statistics keep removed records alive for that.
#include "game/scripting/GameApiDeclare.h"
#include "game/scripting/GameApiInstance.h"

#include "game/play/world/PlayerState.h"
#include "game/services/Profiles.h"
#include "game/services/RecordTable.h"
#include "game/play/world/Statistics.h"
#include "qv/lua/qvbind/Bind.h"

#include <vector>

namespace kd {
namespace gameapi {

namespace {

typedef qv::misc::CGenericIterator<std::vector<RecordInfo>> RecordCursor;
typedef CRecordTable::ConstRecordCursor ConstRecordCursor;

const RecordInfo GetRecordCopy(const ConstRecordCursor& cursor) { return cursor.Get(); }
void NextRecord(ConstRecordCursor& cursor) { cursor.Next(); }
bool IsRecordEnd(const ConstRecordCursor& cursor) { return cursor.IsEnd(); }

qvbind::i::CCl<RecordInfo>* DeclareRecordInfo()
{
    using namespace qvbind;
    i::CCl<RecordInfo>* c = Class<RecordInfo>("RecordInfo");
    c->Member("Name", &RecordInfo::Name)
        .Member("Gems", &RecordInfo::Gems)
        .Member("Score", &RecordInfo::Score)
        .Member("CampName", &RecordInfo::CampName);
    return c;
}

/// CRecordTable.CObjectIteratorT and CRecordTable.ConstCObjectIteratorT.
qvbind::i::Namespace* DeclareRecordCursors()
{
    using namespace qvbind;
    i::Namespace* table = NewNamespace("CRecordTable");
    AddClass(table, i::DeclareCursorClass<RecordCursor>("CObjectIteratorT"));
    i::CCl<ConstRecordCursor>* c = Class<ConstRecordCursor>("ConstCObjectIteratorT");
    i::AddContainerMethod(c, "Next", &NextRecord);
    i::AddContainerMethod(c, "Get", &GetRecordCopy);
    i::AddContainerMethod(c, "IsEnd", &IsRecordEnd);
    AddClass(table, c);
    return table;
}

qvbind::i::CCl<CRecordTable>* DeclareRecordTableClass()
{
    using namespace qvbind;
    i::CCl<CRecordTable>* c = Class<CRecordTable>("CRecordTable");
    c->Method("GetRecords", &CRecordTable::IterRecords)
        .Method("ClearTable", &CRecordTable::ClearTable)
        .Method("GetLastRecordPos", &CRecordTable::GetLastRecordPos)
        .Method("AddRecord", &CRecordTable::AddRecord);
    return c;
}

// A refused record (no player, no current profile) is logged by the
// statistics; scripts get no result.
void AddStatisticsRecord(CStatistics& statistics, const CPlayer* player) { statistics.AddRecord(player); }
void SaveStatistics(const CStatistics& statistics) { statistics.Save(); }

qvbind::i::CCl<CStatistics>* DeclareStatisticsClass()
{
    using namespace qvbind;
    typedef CStatistics S;
    i::CCl<S>* c = Class<S>("CStatistics");
    c->Constant("Unknown", static_cast<double>(S::Unknown))
        .Constant("LevelComplete", static_cast<double>(S::LevelComplete))
        .Constant("LevelCompleteWarpLevel", static_cast<double>(S::LevelCompleteWarpLevel))
        .Constant("AbortByMainMenu", static_cast<double>(S::AbortByMainMenu))
        .Constant("AbortByCloseButton", static_cast<double>(S::AbortByCloseButton))
        .Constant("LostAllLives", static_cast<double>(S::LostAllLives))
        .Method("GetCurrentRecord", &S::GetCurrentRecord)
        .Method("AddRecord", &AddStatisticsRecord)
        .Method("GetRecords", &S::IterRecords)
        .Method("GetCountNoSendedRecords", &S::GetCountNoSendedRecords)
        .Method("Save", &SaveStatistics)
        .Method("Clear", &S::Clear);
    return c;
}

/// CStatistics.Record and CStatistics.IterRecordsT.
qvbind::i::Namespace* DeclareStatisticsRecord()
{
    using namespace qvbind;
    typedef CStatistics::Record R;
    i::CCl<R>* c = Class<R>("Record");
    c->Member("PlayerName", &R::PlayerName)
        .Member("PlayerGUID", &R::PlayerGUID)
        .Member("Difficulty", &R::Difficulty)
        .Member("CampaignName", &R::CampaignName)
        .Member("LevelNumber", &R::LevelNumber)
        .Member("LevelTime", &R::LevelTime)
        .Member("LivesStart", &R::LivesStart)
        .Member("LivesEnd", &R::LivesEnd)
        .Member("ScoresStart", &R::ScoresStart)
        .Member("ScoresEnd", &R::ScoresEnd)
        .Member("GemsStart", &R::GemsStart)
        .Member("GemsEnd", &R::GemsEnd)
        .Member("StopReason", &R::StopReason)
        .Member("Rating", &R::Rating)
        .Member("Opinion", &R::Opinion);
    i::Namespace* statistics = NewNamespace("CStatistics");
    AddClass(statistics, c);
    AddClass(statistics, i::DeclareCursorClass<CStatistics::RecordCursor>("IterRecordsT"));
    return statistics;
}

} // namespace

void DeclareRecordTable(qvbind::i::Namespace* kd)
{
    using namespace qvbind;
    AddClass(kd, DeclareRecordInfo());
    // The iterators' table is complete before the class: publishing the
    // class then reuses that table, which keeps them.
    AddNamespace(kd, DeclareRecordCursors());
    AddClass(kd, DeclareRecordTableClass());
    DeclareInstanceTable<CRecordTable>(kd, "g_RecordTable");
}

void DeclareStatistics(qvbind::i::Namespace* kd)
{
    using namespace qvbind;
    AddClass(kd, DeclareStatisticsClass());
    AddNamespace(kd, DeclareStatisticsRecord());
    DeclareInstanceTable<CStatistics>(kd, "g_Statistics");
}

} // namespace gameapi
} // namespace kd
