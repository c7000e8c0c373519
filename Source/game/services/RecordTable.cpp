/*
 * Keeps the high-score tables in memory between a load and a save of their XML file. The
 * constructor sets the table size, the four difficulty ids and the leaderboard names; Load then
 * creates the entries, and until it has run there is no entry to add to. AddRecord and
 * UpdateRecord both end in Place, which alone inserts, trims, notes the last position and reports
 * the score. The order by descending score is kept by these insertions, and their searches rely on
 * it. Changes reach the disk when Save is called.
 */
#include "game/services/RecordTable.h"

#include <algorithm>
#include <cstdio>

#include "game/services/GameHelpers.h"
#include "game/services/PlatformHelpers.h"
#include "game/services/Profiles.h"
#include "game/services/SaveFile.h"
#include "game/services/XmlAttributes.h"
#include "qv/diag/Log.h"
#include "qv/misc/FileSystem.h"
#include "qv/misc/StringUtils.h"

namespace kd {

namespace {
typedef qv::core::CSettingsGroup Group;

// Shared by all instances and refilled by the constructor, so it is empty until a first
// CRecordTable exists.
std::map<std::string, std::string>& Leaderboards()
{
    static std::map<std::string, std::string> boards;
    return boards;
}

CRecordTable::ScoreReporter& Reporter()
{
    static CRecordTable::ScoreReporter reporter;
    return reporter;
}

// An empty reporter is the normal case without an online service: the score then goes to the log
// at trace level.
void ReportScore(const std::string& board, int score)
{
    if (Reporter())
        Reporter()(board, score);
    else
        qv::diag::CLog::Instance().Write("game", qv::diag::LogTrace, "score %d for leaderboard %s", score,
                                         board.c_str());
}
} // namespace

const std::map<std::string, std::string>& CRecordTable::GetLeaderboards() { return Leaderboards(); }

void CRecordTable::SetScoreReporter(ScoreReporter reporter) { Reporter() = std::move(reporter); }

CRecordTable& CRecordTable::Instance()
{
    // Allocated once and not deleted, so the table stays usable by code that runs during static
    // destruction.
    static CRecordTable* table = new CRecordTable;
    return *table;
}

CRecordTable::CRecordTable() : m_Tree(new qv::core::CSettings)
{
    int size = 10;
    const std::string& text = GetConstants().GetChild(qv::StringA88("records_table")).GetValue(qv::StringA88("size"));
    // A size that does not parse falls back to 10. One that parses is clamped to 10..100: 5
    // becomes 10, 250 becomes 100.
    if (!ParseInt(text, size))
        size = 10;
    m_Sizes["Local"] = std::min(100, std::max(10, size));
    m_Difficulties = {"Easy", "Normal", "Hard", "Expert"};

    // The keys must match the ids in m_Difficulties, because Place looks up the board by
    // difficulty id.
    const std::string prefix = "grp." + GetBundleIdentifier();
    std::map<std::string, std::string>& boards = Leaderboards();
    boards.clear();
    boards["Easy"] = prefix + ".MainLBEasy";
    boards["Normal"] = prefix + ".MainLB";
    boards["Hard"] = prefix + ".MainLBHard";
    boards["Expert"] = prefix + ".MainLBExp";
}

std::wstring CRecordTable::GetPath() const { return qv::misc::AppendPath(m_Folder, L"saves/records.xml"); }

int CRecordTable::GetTableSize(const std::string& table) const
{
    // An unknown table has size 0, which makes Place refuse every record.
    auto it = m_Sizes.find(table);
    return it == m_Sizes.end() ? 0 : it->second;
}

void CRecordTable::Load()
{
    const std::wstring path = GetPath();
    const SaveLoadResult result = LoadSaveTree(path, "Records", m_Tree);
    // The guard remembers this path and result. Save asks it with the path of that moment, so
    // after SetFolder changes the folder, saving is refused until Load has run again.
    m_Guard.OnLoad(path, result);
    // Saving stays refused after this, but scores can still be added in memory for the rest of the
    // run.
    if (result == SaveLoadResult::Damaged)
    {
        // Nothing of the file is used; make sure the tables exist.
        for (const auto& size : m_Sizes)
            for (const std::string& d : m_Difficulties)
                m_Tables[size.first].emplace(d, DifficultyTable());
        return;
    }

    // A missing file or one set aside comes through here too, as does a loaded one. The loops go
    // by the known sizes and difficulties, not by the file, so other ids in the file are ignored
    // and are not written back.
    const Group& r = m_Tree->GetChild(qv::StringA88("Records")).GetChild(qv::StringA88("RecordTables"));
    for (const auto& size : m_Sizes)
    {
        const Group& table =
            r.GetChildByAttribute(qv::StringA88("RecordTable"), qv::StringA88("id"), size.first);
        std::map<std::string, DifficultyTable> difficulties;
        for (const std::string& d : m_Difficulties)
        {
            const Group& level = table.GetChildByAttribute(qv::StringA88("difficulty_level"), qv::StringA88("id"), d,
                                                           true);
            DifficultyTable t;
            if (!ReadIntValue(level, "last_record_num", t.LastRecordNum))
                t.LastRecordNum = -1;
            const Group& list = level.GetChild(qv::StringA88("records_list"));
            // Stops at the table's size, so surplus records at the end of the file are dropped.
            // The file's order is kept as it is.
            for (const Group* e = list.GetFirstChildRef(); e && static_cast<int>(t.Records.size()) < size.second;
                 e = e->GetNextSiblingRef())
            {
                if (e->GetId().str() != "record")
                    continue;
                RecordInfo info;
                info.Name = qv::misc::ConvertUtf8ToWide(e->GetValue(qv::StringA88("name")));
                if (!ReadIntValue(*e, "score", info.Score))
                    info.Score = 0;
                if (!ReadIntValue(*e, "gems", info.Gems))
                    info.Gems = 0;
                info.CampName = e->GetValue(qv::StringA88("camp_name"));
                t.Records.push_back(info);
            }
            // A position that names no record (hand-edited file) names none.
            if (t.LastRecordNum < -1 || t.LastRecordNum >= static_cast<int>(t.Records.size()))
                t.LastRecordNum = -1;
            difficulties.emplace(d, t);
        }
        auto& held = m_Tables[size.first];
        for (auto& d : difficulties)
            held.emplace(d.first, d.second); // an id already present keeps its content
    }
}

bool CRecordTable::Save()
{
    // Null when the guard refuses the path or the temporary file could not be opened; nothing has
    // been written then.
    const std::unique_ptr<CSaveFile> file = m_Guard.BeginXmlSave(GetPath());
    if (!file)
        return false;
    FILE* f = file->Get();
    std::fputs("<Records>\n<RecordTables>\n", f);
    for (const auto& table : m_Tables)
    {
        std::fputs("<RecordTable\n", f);
        WriteXmlStringAttribute(f, "id", table.first);
        std::fputs(">\n<DifficultyLevels>\n", f);
        for (const auto& d : table.second)
        {
            std::fputs("<difficulty_level", f);
            WriteXmlStringAttribute(f, "id", d.first);
            WriteXmlIntAttribute(f, "last_record_num", d.second.LastRecordNum);
            std::fputs(">\n<records_list>\n", f);
            for (const RecordInfo& rec : d.second.Records)
            {
                std::fputs("<record", f);
                WriteXmlWideStringAttribute(f, "name", rec.Name);
                WriteXmlIntAttribute(f, "score", rec.Score);
                WriteXmlIntAttribute(f, "gems", rec.Gems);
                WriteXmlStringAttribute(f, "camp_name", rec.CampName);
                std::fputs("/>\n", f);
            }
            std::fputs("</records_list>\n</difficulty_level>\n", f);
        }
        std::fputs("</DifficultyLevels>\n</RecordTable>\n", f);
    }
    std::fputs("</RecordTables>\n</Records>\n", f);
    // The single writes above are not checked one by one, since Commit checks them before the file
    // replaces the old one.
    return file->Commit();
}

CRecordTable::DifficultyTable* CRecordTable::FindLocal(const std::string& difficulty)
{
    auto table = m_Tables.find("Local");
    if (!m_Sizes.count("Local") || table == m_Tables.end())
        return nullptr;
    auto dt = table->second.find(difficulty);
    return dt == table->second.end() ? nullptr : &dt->second;
}

int CRecordTable::Place(DifficultyTable& entry, const std::string& difficulty, const RecordInfo& info)
{
    std::vector<RecordInfo>& records = entry.Records;
    // Equal scores keep their order: the record goes below them.
    size_t pos = 0;
    while (pos < records.size() && records[pos].Score >= info.Score)
        ++pos;
    // Tested before the insertion, so a refusal leaves the entry untouched. In a full table of 10,
    // a score equal to the last one gets position 10 and is refused.
    const int size = GetTableSize("Local");
    if (static_cast<int>(pos) >= size)
        return -1;
    // With scores 900, 700, 500, a new 700 goes in at position 2. If the table was full, the
    // resize then drops the lowest record.
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(pos), info);
    if (static_cast<int>(records.size()) > size)
        records.resize(static_cast<size_t>(size));
    entry.LastRecordNum = static_cast<int>(pos);

    // Reached by updates as well, so a record brought up to date reports its new score again.
    auto board = Leaderboards().find(difficulty);
    if (board != Leaderboards().end())
        ReportScore(board->second, info.Score);
    return entry.LastRecordNum;
}

int CRecordTable::AddRecord(const CProfile& profile, const std::string& difficulty, int score, int gems,
                            const std::string& campaign)
{
    DifficultyTable* entry = score != 0 ? FindLocal(difficulty) : nullptr;
    if (!entry)
        return -1;
    // The same profile already holding a score at least as high refuses it.
    for (const RecordInfo& held : entry->Records)
    {
        if (held.Score < score)
            break;
        if (held.Name == profile.GetName())
            return -1;
    }
    RecordInfo info;
    info.Name = profile.GetName();
    info.Score = score;
    info.Gems = gems;
    info.CampName = campaign;
    return Place(*entry, difficulty, info);
}

int CRecordTable::UpdateRecord(const std::string& difficulty, const RecordInfo& entered, int score, int gems)
{
    DifficultyTable* entry = FindLocal(difficulty);
    if (!entry)
        return -1;
    std::vector<RecordInfo>& records = entry->Records;
    // All four fields must match; among identical records the first one is taken.
    const auto found = std::find_if(records.begin(), records.end(), [&](const RecordInfo& r) {
        return r.Name == entered.Name && r.Score == entered.Score && r.Gems == entered.Gems &&
               r.CampName == entered.CampName;
    });
    if (found == records.end())
        return -1;
    // Copied before the erase, which invalidates `found`. Name and campaign are carried over, and
    // the record must be out of the list so that Place does not count it against itself.
    RecordInfo info = *found;
    records.erase(found);
    info.Score = score;
    info.Gems = gems;
    const int pos = Place(*entry, difficulty, info);
    // Place leaves LastRecordNum alone when it refuses, and after the erase the old number could
    // name another record.
    if (pos < 0)
        entry->LastRecordNum = -1;
    return pos;
}

const CRecordTable::DifficultyTable* CRecordTable::FindEntry(const std::string& table,
                                                             const std::string& difficulty) const
{
    auto t = m_Tables.find(table);
    if (t == m_Tables.end())
        return nullptr;
    auto d = t->second.find(difficulty);
    return d == t->second.end() ? nullptr : &d->second;
}

const std::vector<RecordInfo>* CRecordTable::GetRecords(const std::string& table, const std::string& difficulty) const
{
    // The pointer leads to the held list itself, so later additions, updates and clearing show
    // through it.
    const DifficultyTable* entry = FindEntry(table, difficulty);
    return entry ? &entry->Records : nullptr;
}

CRecordTable::ConstRecordCursor CRecordTable::IterRecords(const std::string& table, const std::string& difficulty) const
{
    const DifficultyTable* entry = FindEntry(table, difficulty);
    return entry ? ConstRecordCursor(entry->Records, entry->Life) : ConstRecordCursor();
}

void CRecordTable::ClearTable(const std::string& table, const std::string& difficulty)
{
    if (!m_Sizes.count(table))
        return;
    auto t = m_Tables.find(table);
    if (t == m_Tables.end())
        return;
    auto d = t->second.find(difficulty);
    if (d == t->second.end())
        return;
    // The entry itself stays, so pointers from GetRecords remain valid and see an empty list. The
    // position is reset because it would name a record that is gone.
    d->second.Records.clear();
    d->second.LastRecordNum = -1;
}

int CRecordTable::GetLastRecordPos(const std::string& table, const std::string& difficulty) const
{
    const DifficultyTable* entry = FindEntry(table, difficulty);
    return entry ? entry->LastRecordNum : -1;
}

} // namespace kd
