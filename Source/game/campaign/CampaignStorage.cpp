// Where campaigns live and how they are read and written: the index and the
// list of the stock folder, the counters, new file names, and the load and
// save sequences of one campaign.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "game/campaign/Campaign.h"
#include "game/campaign/DataLimits.h"
#include "game/services/DataValues.h"
#include "game/services/SaveFile.h"
#include "qv/core/Settings.h"
#include "qv/diag/Log.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/SimpleArchive.h"
#include "qv/misc/StringUtils.h"

namespace kd {
namespace le {

namespace {

const char* const kStorageChannel = "campaign";
/// Longest name "list.txt" may hold.
const size_t kMaxListName = 127;

bool PathExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

/// A stock campaign file name from "list.txt": a plain name inside the folder.
bool IsPlainFileName(const std::string& name)
{
    return name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

/// Whether the "&" at `p` begins a character or entity reference.
bool IsReference(const char* p, const char* end)
{
    static const char* const kNamed[] = {"&lt;", "&gt;", "&amp;", "&quot;", "&apos;"};
    for (const char* named : kNamed)
    {
        const size_t length = std::strlen(named);
        if (static_cast<size_t>(end - p) >= length && std::memcmp(p, named, length) == 0)
            return true;
    }
    if (end - p < 2 || p[1] != '#')
        return false;
    p += 2;
    const bool hex = p < end && *p == 'x';
    if (hex)
        ++p;
    const char* digits = p;
    while (p < end && (hex ? std::isxdigit(static_cast<unsigned char>(*p)) : std::isdigit(static_cast<unsigned char>(*p))))
        ++p;
    return p > digits && p < end && *p == ';';
}

/// The XML reader passes over a raw "<" or "&" inside a value and a stray
/// "&" in text; a header holding one is not well-formed and not read.
bool IsWellFormedText(const char* p, size_t size)
{
    const char* const end = p + size;
    char quote = 0;
    bool inTag = false;
    for (; p < end; ++p)
    {
        if (quote)
        {
            if (*p == quote)
                quote = 0;
            else if (*p == '<' || (*p == '&' && !IsReference(p, end)))
                return false;
        }
        else if (inTag)
        {
            if (*p == '"' || *p == '\'')
                quote = *p;
            else if (*p == '>')
                inTag = false;
        }
        else if (*p == '<')
        {
            if (end - p >= 4 && std::memcmp(p, "<!--", 4) == 0)
            {
                static const char kClose[] = "-->";
                const char* close = std::search(p + 4, end, kClose, kClose + 3);
                if (close == end)
                    return false;
                p = close + 2;
            }
            else
                inTag = true;
        }
        else if (*p == '&' && !IsReference(p, end))
            return false;
    }
    return true;
}

/// Counters read from data are kept in the range new numbers are made from.
int PositiveCounter(uint32_t value) { return value < 1 || value >= INT_MAX ? 1 : static_cast<int>(value); }

} // namespace

// ---------------------------------------------------------------------------
// The campaign list

void CCampaigns::ReadIndex(const qv::core::CSettingsGroup& root)
{
    const qv::core::CSettingsGroup* info = root.GetChildRef(qv::StringA88("CampaignsInfo"));
    if (!info)
        return;
    m_UCampaignId = PositiveCounter(GetDataUInt(*info, "ucampaignid", static_cast<uint32_t>(m_UCampaignId)));
    m_UIdFileName = PositiveCounter(GetDataUInt(*info, "uidfilename", static_cast<uint32_t>(m_UIdFileName)));
}

void CCampaigns::Load()
{
    if (m_Loaded)
        return;
    m_Campaigns.clear();

    // The shipped index seeds the counters; the player's own copy (the stock
    // folder is not writable once installed) has the last word, but never
    // takes a counter back below the shipped one.
    qv::misc::CGamePack& pack = qv::misc::CGamePack::Instance();
    const std::string stockIndex = std::string(StockFolder) + "/misc.xml";
    if (pack.FileExists(stockIndex.c_str()))
    {
        qv::core::CSettings index;
        if (index.LoadXml(stockIndex))
            ReadIndex(index);
    }
    if (!m_Folder.empty())
    {
        const std::wstring userIndex = m_Folder + L"/misc.xml";
        if (PathExists(qv::misc::ConvertWideToUtf8(userIndex)))
        {
            const int stockCampaignId = m_UCampaignId, stockFileName = m_UIdFileName;
            qv::core::CSettings index;
            if (index.LoadXmlDirect(userIndex))
                ReadIndex(index);
            m_UCampaignId = std::max(m_UCampaignId, stockCampaignId);
            m_UIdFileName = std::max(m_UIdFileName, stockFileName);
        }
    }

    const std::string listPath = std::string(StockFolder) + "/list.txt";
    uint32_t size = 0;
    if (const char* list = static_cast<const char*>(pack.OpenFile(listPath.c_str(), &size)))
    {
        auto isSeparator = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
        size_t at = 0;
        while (at < size && list[at] != '\0')
        {
            if (isSeparator(list[at]))
            {
                ++at;
                continue;
            }
            const size_t start = at;
            while (at < size && list[at] != '\0' && !isSeparator(list[at]))
                ++at;
            const std::string name(list + start, at - start);
            if (name.find(".tpk") == std::string::npos)
                continue;
            if (name.size() > kMaxListName || !IsPlainFileName(name))
            {
                qv::diag::CLog::Instance().Write(kStorageChannel, qv::diag::LogError,
                                                 "%s: \"%.*s\" is not a campaign file name of the folder; skipped",
                                                 listPath.c_str(), 127, name.c_str());
                continue;
            }
            m_Campaigns.emplace_back();
            if (!m_Campaigns.back().Load(std::string(StockFolder) + "/" + name, false))
                m_Campaigns.pop_back();
        }
        pack.CloseFile(list);
    }
    m_Loaded = true;
}

void CCampaigns::Reset()
{
    m_Campaigns.clear();
    m_UCampaignId = 1;
    m_UIdFileName = 1;
    m_Loaded = false;
    m_Folder.clear();
}

bool CCampaigns::SaveIndex() const
{
    const std::wstring folder = m_Folder.empty() ? qv::misc::ConvertUtf8ToWide(StockFolder) : m_Folder;
    CSaveFile file(folder + L"/misc.xml");
    if (!file.Get())
        return false;
    std::fprintf(file.Get(), "<?xml version=\"1.0\"?>\n<CampaignsInfo ucampaignid=\"%i\" uidfilename=\"%i\">\n"
                             "</CampaignsInfo>\n",
                 m_UCampaignId, m_UIdFileName);
    return file.Commit();
}

bool CCampaigns::Save()
{
    bool ok = SaveIndex();
    for (CCampaign& c : m_Campaigns)
        ok = c.Save(false) && ok;
    return ok;
}

std::string CCampaigns::MakeFilePath()
{
    const std::string folder = m_Folder.empty() ? std::string(StockFolder) : qv::misc::ConvertWideToUtf8(m_Folder);
    for (;;)
    {
        if (m_UIdFileName < 1 || m_UIdFileName == INT_MAX)
            m_UIdFileName = 1;
        char name[32];
        std::snprintf(name, sizeof name, "%06i.tpk", m_UIdFileName++);
        const std::string path = folder + "/" + name;
        if (!PathExists(path))
            return path;
    }
}

// ---------------------------------------------------------------------------
// One campaign

bool CCampaign::Load(const std::string& path, bool loadLevels)
{
    m_Reader->Close();
    if (!m_Reader->Open(qv::misc::ConvertUtf8ToWide(path)))
        return false;
    std::vector<char> header;
    qv::core::CSettings tree;
    const qv::core::CSettingsGroup* element = nullptr;
    if (!m_Reader->ReadEntry(L"header", header))
        qv::diag::CLog::Instance().Write(kStorageChannel, qv::diag::LogError, "campaign %s has no readable header",
                                         path.c_str());
    else if (IsWithinXmlLimits(header.data(), header.size(), CampaignHeaderLimits,
                               ("the header of campaign " + path).c_str()) &&
             (!IsWellFormedText(header.data(), header.size()) ||
              !tree.LoadXmlFromMemory(header.data(), header.size()) ||
              tree.GetLoadStatus() != qv::misc::UberXMLStatus::Complete || !(element = tree.GetFirstChildRef())))
        qv::diag::CLog::Instance().Write(kStorageChannel, qv::diag::LogError, "campaign %s: the header is damaged",
                                         path.c_str());
    if (!element)
    {
        m_Reader->Close();
        return false;
    }

    ReadAttributes(*element);
    m_FilePath = path;
    m_HoldReader = true;
    for (const qv::core::CSettingsGroup* child = element->GetFirstChildRef(); child; child = child->GetNextSiblingRef())
    {
        if (child->GetId() != qv::StringA88("level"))
            continue;
        m_Levels.emplace_back();
        m_Levels.back().m_Owner = this;
        m_Levels.back().ReadHeader(*child, loadLevels);
    }
    m_HoldReader = false;
    m_Reader->Close();
    return true;
}

bool CCampaign::Save(bool force)
{
    if (!force && (!(m_Flags & FlagEditable) || !m_Modified))
        return true;
    auto refuse = [&](const char* reason, const std::wstring& entry) {
        qv::diag::CLog::Instance().Write(kStorageChannel, qv::diag::LogError,
                                         "campaign \"%s\" not saved to %s: %s%s; the previous file is kept",
                                         m_Id.c_str(), m_FilePath.c_str(), reason,
                                         entry.empty() ? "" : (" \"" + qv::misc::ConvertWideToUtf8(entry) + "\"").c_str());
        return false;
    };
    if (m_FilePath.empty())
        return refuse("it has no file path", std::wstring());

    const std::wstring widePath = qv::misc::ConvertUtf8ToWide(m_FilePath);
    qv::misc::CSimpleArchiveFSReader old;
    const bool haveOld = PathExists(m_FilePath) && old.Open(widePath);

    // Every level's description goes into the new container: from memory when
    // loaded, else read back from the old one. A level that cannot be read
    // refuses the whole save, so the old file, which still holds it, stays.
    qv::misc::CSimpleArchiveFSWriter writer;
    std::set<std::wstring> kept;
    std::vector<std::pair<CLevelEntry*, std::vector<char>>> bodies;
    for (CLevelEntry& level : m_Levels)
    {
        std::vector<char> body;
        if (!level.m_Loaded && level.m_File.empty())
            level.m_Loaded = true; // nothing was ever stored for it
        if (level.m_Loaded)
        {
            const std::string text = level.m_Data.SaveToText();
            body.assign(text.begin(), text.end());
        }
        else if (!haveOld || !old.ReadEntry(level.m_File, body))
        {
            level.m_ReadError = true;
            return refuse("the description cannot be read back from the old file for level", level.m_File);
        }
        if (IsLevelEntryName(level.m_File))
            kept.insert(level.m_File);
        bodies.emplace_back(&level, std::move(body));
    }

    // New numbers for levels without a (usable) name of their own; they are
    // applied for good only once the file is written.
    const int oldFreeLevelFile = m_FreeLevelFile;
    std::vector<std::pair<CLevelEntry*, std::wstring>> oldNames;
    std::vector<CLevelEntry*> newThumbnails;
    std::set<std::wstring> named;
    // Entry names whose stored thumbnail a level has taken: the first level
    // of a name, the one that keeps it, owns what is stored under it.
    std::set<std::wstring> thumbnailClaimed;
    for (auto& item : bodies)
    {
        CLevelEntry& level = *item.first;
        const std::wstring previous = level.m_File;
        const bool ownsStoredThumbnail = !previous.empty() && thumbnailClaimed.insert(previous).second;
        if (!IsLevelEntryName(previous) || !named.insert(previous).second)
        {
            std::wstring fresh;
            do
            {
                if (m_FreeLevelFile < 1 || m_FreeLevelFile == INT_MAX)
                    m_FreeLevelFile = 1;
                fresh = std::to_wstring(m_FreeLevelFile++);
            } while (kept.count(fresh) || named.count(fresh));
            named.insert(fresh);
            oldNames.emplace_back(&level, previous);
            level.m_File = fresh;
        }
        writer.Add(level.m_File, std::move(item.second));
        // A new capture replaces the stored thumbnail; otherwise the stored
        // one travels with its level when the old file has a sound one.
        if (level.HasThumbnailPixels() && level.WriteThumbnail(writer))
            newThumbnails.push_back(&level);
        else if (haveOld && !previous.empty())
        {
            const std::wstring thumb = previous + L"_thumbnail";
            std::vector<char> bytes;
            if (!ownsStoredThumbnail)
            {
                // A header that gives two levels one name: the picture stays
                // with the level that keeps the name, never becomes another's.
                if (old.Contains(thumb))
                    qv::diag::CLog::Instance().Write(kStorageChannel, qv::diag::LogWarning,
                                                     "campaign \"%s\": level \"%s\" shares the entry name \"%s\" "
                                                     "with an earlier level; the thumbnail stored under it stays "
                                                     "with that level",
                                                     m_Id.c_str(), level.m_Id.c_str(),
                                                     qv::misc::ConvertWideToUtf8(previous).c_str());
            }
            else if (old.Contains(thumb) && old.ReadEntry(thumb, bytes))
                writer.Add(level.m_File + L"_thumbnail", std::move(bytes));
        }
    }
    old.Close();

    const std::string header = WriteHeaderText();
    writer.Add(L"header", header.data(), header.size());
    if (!writer.Save(widePath))
    {
        for (auto& renamed : oldNames)
            renamed.first->m_File = renamed.second;
        m_FreeLevelFile = oldFreeLevelFile;
        return refuse("the container could not be written", std::wstring());
    }
    for (CLevelEntry& level : m_Levels)
        level.m_ReadError = false;
    // Textures made before the new thumbnails were stored show the old ones.
    for (CLevelEntry* level : newThumbnails)
    {
        level->m_ThumbnailTexture.reset();
        level->m_OwnThumbnail = false;
    }
    if (!newThumbnails.empty())
        DropThumbnails();
    m_Modified = false;
    return true;
}

bool CCampaign::ImportXml(const std::string& path)
{
    qv::core::CSettings tree;
    if (!tree.LoadXml(path))
        return false;
    const qv::core::CSettingsGroup* campaign = tree.GetChildRef(qv::StringA88("campaign"));
    if (!campaign)
    {
        qv::diag::CLog::Instance().Write(kStorageChannel, qv::diag::LogError, "%s holds no campaign", path.c_str());
        return false;
    }
    ReadAttributes(*campaign);
    for (const qv::core::CSettingsGroup* child = campaign->GetFirstChildRef(); child; child = child->GetNextSiblingRef())
    {
        if (child->GetId() != qv::StringA88("level"))
            continue;
        m_Levels.emplace_back();
        m_Levels.back().m_Owner = this;
        m_Levels.back().ReadInline(*child);
    }
    m_FilePath = path;
    const size_t xml = m_FilePath.rfind(".xml");
    if (xml != std::string::npos)
        m_FilePath.replace(xml, 4, ".tpk");
    return true;
}

} // namespace le
} // namespace kd
