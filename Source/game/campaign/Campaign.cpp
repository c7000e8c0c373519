/*
 * Holds campaigns in memory and fetches their level descriptions on demand. A level entry keeps
 * its header values at hand; asking for its description goes through EnsureLoaded to the owning
 * campaign's ReadEntry, which opens the container, and the bytes are then parsed into the entry's
 * LevelData. This works only while an entry's owner pointer names the campaign that holds it, so
 * code that copies entries into a campaign sets that pointer again. Levels and campaigns sit in
 * std::list, which keeps element addresses stable, and lookups by address depend on that.
 */
#include "game/campaign/Campaign.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "qv/core/PlatformServices.h"
#include "qv/core/Settings.h"
#include "qv/diag/Log.h"
#include "qv/misc/ElementFollowers.h"
#include "qv/misc/SimpleArchive.h"
#include "qv/misc/StringUtils.h"
#include "qv/misc/XmlWriter.h"

namespace kd {
namespace le {

namespace {

const char* const kCampaignChannel = "campaign";

/// Position of the element at that address in a list, or -1.
template <class List, class T>
int IndexByAddress(const List& list, const T* element)
{
    // Addresses are compared, not contents, so an equal copy of a listed element, or null, gives
    // -1.
    int i = 0;
    for (const T& item : list)
    {
        if (&item == element)
            return i;
        ++i;
    }
    return -1;
}

/// The element at that position of a list, or null.
template <class List>
typename List::value_type* ElementAt(List& list, unsigned index)
{
    // The bound is tested before the list is walked. The index is unsigned, so a negative number
    // passed in becomes a huge one and yields null.
    return index < list.size() ? &*std::next(list.begin(), index) : nullptr;
}

} // namespace

// Plain character ranges keep the answer independent of the locale. A name of 32 characters
// passes, one of 33 does not.
bool IsValidEntryName(const std::wstring& name)
{
    if (name.empty() || name.size() > 32)
        return false;
    for (wchar_t c : name)
        if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_'))
            return false;
    return true;
}

bool IsLevelEntryName(const std::wstring& name)
{
    static const std::wstring thumbnail = L"_thumbnail";
    if (!IsValidEntryName(name) || name == L"header")
        return false;
    // The length test comes first so that the subtraction cannot wrap below zero. For
    // "12_thumbnail" the sizes are 12 and 10, so the comparison starts at position 2, matches, and
    // the name is refused.
    return name.size() < thumbnail.size() || name.compare(name.size() - thumbnail.size(), thumbnail.size(), thumbnail) != 0;
}

// ---------------------------------------------------------------------------
// CLevelEntry

CLevelEntry::CLevelEntry() = default;
// Member-wise, so the owner pointer is copied too: until a campaign adopts the copy, it reads
// through the campaign of the original. The captured pixels and the cached texture are shared, not
// duplicated.
CLevelEntry::CLevelEntry(const CLevelEntry& other) = default;
CLevelEntry& CLevelEntry::operator=(const CLevelEntry& other) = default;
CLevelEntry::~CLevelEntry() = default;

// The reference is returned even when loading failed; HasReadError and IsLoaded tell whether the
// contents came from the container.
LevelData& CLevelEntry::GetData()
{
    EnsureLoaded();
    return m_Data;
}

bool CLevelEntry::EnsureLoaded()
{
    if (m_Loaded)
        return true;
    // Without an owner there is no container to ask. This is not recorded as a read error.
    if (!m_Owner)
        return false;
    if (m_File.empty())
    {
        // Nothing was ever stored for this level: what it holds is all there is.
        m_Loaded = true;
        m_ReadError = false;
        return true;
    }
    std::vector<char> text;
    // Parsing is tried only after the entry was read; a missing entry and an unreadable text end
    // the same way. Since m_Loaded stays false, the next call tries again.
    if (!m_Owner->ReadEntry(m_File, text) || !m_Data.LoadFromText(text.data(), text.size()))
    {
        qv::diag::CLog::Instance().Write(kCampaignChannel, qv::diag::LogError,
                                         "level \"%s\" of campaign %s: its description \"%s\" cannot be read; the "
                                         "level stays unloaded and the campaign is not saved over it",
                                         m_Id.c_str(), m_Owner->GetFilePath().c_str(),
                                         qv::misc::ConvertWideToUtf8(m_File).c_str());
        m_ReadError = true;
        return false;
    }
    m_Loaded = true;
    m_ReadError = false;
    return true;
}

uint32_t CLevelEntry::GetNextUid(int index)
{
    EnsureLoaded();
    if (index < 0 || index >= static_cast<int>(m_Data.Uid.size()))
        return 0;
    // Hands out the present value and stores the next one: a counter at 5 returns 5 and is left at
    // 6.
    return m_Data.Uid[static_cast<size_t>(index)]++;
}

// Whether the description has unsaved edits is not tested here, so that is for the caller to
// decide; CCampaigns::ClearCache does it by passing over modified campaigns.
void CLevelEntry::ClearCache()
{
    // A description that is stored nowhere else would be lost for good.
    if (!m_Loaded || !m_Owner || m_File.empty())
        return;
    // A fresh LevelData receives just the values that must survive and then replaces the old one,
    // so whatever is not listed here falls back to its default until the next load.
    LevelData kept;
    kept.DirLight = m_Data.DirLight;
    kept.OnlyBoardShadow = m_Data.OnlyBoardShadow;
    kept.ChangeEffectRandom = m_Data.ChangeEffectRandom;
    kept.Mwb = m_Data.Mwb;
    kept.Uid = m_Data.Uid;
    m_Data = std::move(kept);
    m_Loaded = false;
    // A capture not yet saved exists nowhere else.
    if (!m_Owner->IsModified())
        m_ThumbnailPixels.reset();
}

void CLevelEntry::ReadHeader(const qv::core::CSettingsGroup& element, bool loadLevel)
{
    // A new entry starts out as loaded. Without this reset EnsureLoaded below would return at once
    // and the stored description would never be read.
    m_Loaded = false;
    m_ReadError = false;
    m_Id = GetDataText(element, "id", m_Id);
    m_Name = GetDataText(element, "name", m_Name);
    m_Background = GetDataText(element, "background", m_Background);
    if (element.IsValue(qv::StringA88("file")))
    {
        // The name is kept even when the check below complains, so the description can still be
        // looked up under it.
        m_File = qv::misc::ConvertUtf8ToWide(element.GetValue(qv::StringA88("file")));
        // The name is only ever looked up inside the container; a save gives
        // the level a proper number.
        if (!m_File.empty() && !IsLevelEntryName(m_File))
            qv::diag::CLog::Instance().Write(kCampaignChannel, qv::diag::LogWarning,
                                             "level \"%s\": entry name \"%s\" is not a plain number; the next save "
                                             "renames it",
                                             m_Id.c_str(), element.GetValue(qv::StringA88("file")).c_str());
    }
    // The owner must be set before this call, or nothing is read. A failure is not returned; it
    // stays visible in m_ReadError.
    if (loadLevel)
        EnsureLoaded();
}

// The "file" attribute is the link by which ReadHeader finds the description again, so it has to
// be the same name that WriteDescription stores the text under.
void CLevelEntry::WriteHeader(qv::misc::CXmlElement& campaign) const
{
    qv::misc::CXmlElement level(campaign, "level");
    level.Attr("id", m_Id);
    level.Attr("name", m_Name);
    level.Attr("background", m_Background);
    level.AttrW("file", m_File.c_str());
    level.Flush();
}

// The file name is not touched. A new entry therefore has none, which keeps ClearCache from
// dropping a description that no container holds yet.
void CLevelEntry::ReadInline(const qv::core::CSettingsGroup& element)
{
    m_Id = GetDataText(element, "id", m_Id);
    m_Name = GetDataText(element, "name", m_Name);
    m_Background = GetDataText(element, "background", m_Background);
    m_Data.LoadFromElement(element);
    m_Loaded = true;
    m_ReadError = false;
}

bool CLevelEntry::WriteDescription(qv::misc::CSimpleArchiveFSWriter& writer) const
{
    // The entry needs its file name before this is called; false also covers a loaded level that
    // has not been given one.
    if (!m_Loaded || m_File.empty())
        return false;
    const std::string text = m_Data.SaveToText();
    writer.Add(m_File, text.data(), text.size());
    return true;
}

// ---------------------------------------------------------------------------
// CCampaign

CCampaign::CCampaign()
    : m_Reader(new qv::misc::CSimpleArchiveFSReader), m_Guid(qv::misc::GenerateGuidString()),
      m_LastUpdate(GetCurrTime()), m_MinVersion(0, 0)
{
}

// std::tm has no constructor of its own, so m_LastUpdate is initialised here instead of starting
// with indeterminate values; CopyFrom sets the rest.
CCampaign::CCampaign(const CCampaign& other) : m_LastUpdate(other.m_LastUpdate) { CopyFrom(other); }

CCampaign& CCampaign::operator=(const CCampaign& other)
{
    // Copying onto itself would make scripts lose their thumbnails although the list stays the
    // same.
    if (this != &other)
        CopyFrom(other);
    return *this;
}

CCampaign::~CCampaign()
{
    // What scripts hold of the campaign (a list element they looked up) and of its thumbnails goes with it.
    qv::misc::ForgetElementsOf(this);
    qv::misc::ForgetElementsOf(ThumbnailList());
}

void CCampaign::DropThumbnails()
{
    // This must precede the clear, while the textures that scripts may refer to still exist.
    qv::misc::ForgetElementsOf(ThumbnailList());
    m_Thumbnails.clear();
}

void CCampaign::CopyFrom(const CCampaign& other)
{
    m_FilePath = other.m_FilePath;
    // The reader is shared, so opening or closing it through one campaign does so for the other as
    // well.
    m_Reader = other.m_Reader;
    // The hold belongs to a Load running on the source. Taken over, it would keep the copy's
    // ReadEntry from closing the reader.
    m_HoldReader = false;
    m_Id = other.m_Id;
    m_Flags = other.m_Flags;
    m_AverageRating = other.m_AverageRating;
    // The copy has the same guid as its source; if both are listed, a lookup by guid finds the one
    // that stands first.
    m_Guid = other.m_Guid;
    m_LastUpdate = other.m_LastUpdate;
    m_ULevelId = other.m_ULevelId;
    m_MinVersion = other.m_MinVersion;
    m_Levels = other.m_Levels;
    // The copied entries still point at the source campaign. Left so, they would read through it
    // and be left dangling once it is destroyed.
    for (CLevelEntry& level : m_Levels)
        level.m_Owner = this;
    m_FreeLevelFile = other.m_FreeLevelFile;
    m_BoardTemplate = other.m_BoardTemplate;
    m_BallTemplate = other.m_BallTemplate;
    m_BonusBrickTemplate = other.m_BonusBrickTemplate;
    m_Modified = other.m_Modified;
    // Assigning the vector overwrites or frees the old textures, so the references to them have to
    // go first.
    qv::misc::ForgetElementsOf(ThumbnailList());
    m_Thumbnails = other.m_Thumbnails;
}

CLevelEntry* CCampaign::GetLevel(unsigned index) { return ElementAt(m_Levels, index); }

// The returned pointer stays valid while other levels are added or removed, and ends when this
// element is erased.
CLevelEntry* CCampaign::AddLevel(const CLevelEntry& level)
{
    m_Levels.push_back(level);
    m_Levels.back().m_Owner = this;
    return &m_Levels.back();
}

int CCampaign::GetLevelIndex(const CLevelEntry* level) const { return IndexByAddress(m_Levels, level); }

void CCampaign::RemoveLevel(const CLevelEntry* level)
{
    for (auto it = m_Levels.begin(); it != m_Levels.end(); ++it)
        if (&*it == level)
        {
            m_Levels.erase(it);
            // The iterator is invalid after the erase, so the loop must not go on.
            return;
        }
}

// Contents are swapped, not list nodes, so a pointer keeps its position and not its level. With A,
// B, C and a pointer to B, moving earlier gives B, A, C and the pointer now addresses A. Both
// entries have the same owner, so that pointer stays right.
void CCampaign::MoveLevel(CLevelEntry* level, bool earlier)
{
    for (auto it = m_Levels.begin(); it != m_Levels.end(); ++it)
    {
        if (&*it != level)
            continue;
        if (earlier && it != m_Levels.begin())
            std::swap(*it, *std::prev(it));
        else if (!earlier && std::next(it) != m_Levels.end())
            std::swap(*it, *std::next(it));
        return;
    }
}

bool CCampaign::ReadEntry(const std::wstring& name, std::vector<char>& data)
{
    // Cleared first, so a failure to open leaves the caller an empty buffer and not the bytes of
    // an earlier entry.
    data.clear();
    if (!m_Reader->IsOpen() && (m_FilePath.empty() || !m_Reader->Open(qv::misc::ConvertUtf8ToWide(m_FilePath))))
        return false;
    const bool ok = m_Reader->ReadEntry(name, data);
    // Closing happens after a failed read too. During a Load the reader stays open, which spares
    // reopening the container for each level.
    if (!m_HoldReader)
        m_Reader->Close();
    return ok;
}

void CCampaign::ClearCache()
{
    // Each entry decides for itself what may go; one that has no file name keeps its description.
    for (CLevelEntry& level : m_Levels)
        level.ClearCache();
    DropThumbnails();
}

void CCampaign::ReadAttributes(const qv::core::CSettingsGroup& element)
{
    m_ULevelId = static_cast<int>(GetDataUInt(element, "ulevelid", static_cast<uint32_t>(m_ULevelId)));
    m_Id = GetDataText(element, "id", m_Id);
    m_AverageRating = GetDataFloat(element, "average_rating", m_AverageRating);
    m_Flags = GetDataInt(element, "flags", m_Flags);
    m_Guid = GetDataText(element, "guid", m_Guid);
    m_BonusBrickTemplate = GetDataText(element, "bonus_brick_template", m_BonusBrickTemplate);
    // Always set; fields the text does not hold are 0.
    m_LastUpdate = StringToTime(element.GetValue(qv::StringA88("last_update")));

    // Three sources in order: the attribute itself, else the "version" group of the game's
    // settings, else -1, -1. A part missing from that group keeps the present value.
    const std::string& minVersion = element.GetValue(qv::StringA88("min_version"));
    if (!minVersion.empty())
        m_MinVersion = StringToIntVector(minVersion);
    else if (const qv::core::CSettingsGroup* version = GetSettings().GetChildRef(qv::StringA88("version"), true))
        m_MinVersion = qv::misc::Vector<int>(GetDataInt(*version, "x", m_MinVersion.X),
                                             GetDataInt(*version, "y", m_MinVersion.Y));
    else
        m_MinVersion = qv::misc::Vector<int>(-1, -1);

    m_FreeLevelFile = static_cast<int>(GetDataUInt(element, "freelevelfile", static_cast<uint32_t>(m_FreeLevelFile)));
}

std::string CCampaign::WriteHeaderText() const
{
    // The inner block ends the campaign element's life before the writer's buffer is copied out.
    qv::misc::CXmlWriter writer(true);
    {
        qv::misc::CXmlElement campaign(writer, "campaign");
        campaign.Attr("ulevelid", qv::misc::UIntToString(static_cast<unsigned>(m_ULevelId)));
        campaign.Attr("id", m_Id);
        campaign.Attr("average_rating", qv::misc::FloatToString(m_AverageRating));
        campaign.Attr("flags", qv::misc::IntToString(m_Flags));
        campaign.Attr("guid", m_Guid);
        campaign.Attr("bonus_brick_template", m_BonusBrickTemplate);
        campaign.Attr("last_update", TimeToString(m_LastUpdate));
        campaign.Attr("min_version", kd::IntVectorToString(m_MinVersion));
        campaign.Attr("freelevelfile", qv::misc::UIntToString(static_cast<unsigned>(m_FreeLevelFile)));
        for (const CLevelEntry& level : m_Levels)
            level.WriteHeader(campaign);
        campaign.Flush();
    }
    void* data = nullptr;
    size_t size = 0;
    std::string text;
    // The buffer is handed over to this function, which has to free it once the text is copied. If
    // the copy fails the result is an empty string.
    if (writer.CopyToBuffer(&data, &size))
    {
        text.assign(static_cast<const char*>(data), size);
        std::free(data);
    }
    return text;
}

// ---------------------------------------------------------------------------
// CCampaigns

const char* const CCampaigns::StockFolder = "properties/campaigns";

CCampaigns& CCampaigns::Instance()
{
    static CCampaigns s_Instance;
    return s_Instance;
}

void CCampaigns::SetFolder(const std::wstring& folder)
{
    // Stored before the folder is created, so the path is kept even when creation fails.
    m_Folder = folder;
    if (folder.empty() || DirectoryExists(folder))
        return;
    // Every missing folder along the path, private to the player.
    const std::string path = qv::misc::ConvertWideToUtf8(folder);
    // The search starts at 1 to skip a leading slash. For "/a/b" the first round makes "/a"; the
    // next finds no further slash, so substr takes the whole path, makes "/a/b" and the loop
    // returns.
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1))
    {
        const std::string part = path.substr(0, at);
        // Parents that already exist are the normal case, hence EEXIST counts as success.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
        {
            qv::diag::CLog::Instance().Write(kCampaignChannel, qv::diag::LogError, "cannot create the campaign folder %s: %s",
                                             part.c_str(), std::strerror(errno));
            return;
        }
        if (at == std::string::npos)
            return;
    }
}

// Paths are compared as exact text. A listed campaign passes itself as the exception, or it would
// find its own path.
bool CCampaigns::IsPathListed(const std::string& path, const CCampaign* except) const
{
    for (const CCampaign& c : m_Campaigns)
        if (&c != except && c.GetFilePath() == path)
            return true;
    return false;
}

bool CCampaigns::AddCampaign(const CCampaign& campaign, bool save)
{
    // Told by address: an element of the list is reported as added, and is not saved even when
    // `save` is set.
    for (const CCampaign& c : m_Campaigns)
        if (&c == &campaign)
            return true;
    m_Campaigns.push_back(campaign);
    CCampaign& copy = m_Campaigns.back();
    if (copy.GetFilePath().empty() || IsPathListed(copy.GetFilePath(), &copy))
    {
        // The copy gets a file of its own; it takes its levels along first, so
        // that saving it writes them into the new file.
        for (unsigned i = 0; i < copy.EnumLevels(); ++i)
            copy.GetLevel(i)->EnsureLoaded();
        // From here on ReadEntry would open the new path, where no file exists until the save, so
        // the levels had to be loaded before.
        copy.SetFilePath(MakeFilePath());
    }
    // When the save fails the answer is false, but the copy stays in the list.
    return save ? copy.Save(true) : true;
}

bool CCampaigns::RemoveCampaign(const std::string& wanted)
{
    const std::string guid = wanted; // the argument may live in the element erased below
    // The first match decides: if it is protected, later campaigns with the same guid are not
    // looked at.
    for (auto it = m_Campaigns.begin(); it != m_Campaigns.end(); ++it)
    {
        if (it->GetGUIDStr() != guid)
            continue;
        if (it->GetFlags() & CCampaign::FlagCanNotBeDelete)
        {
            qv::diag::CLog::Instance().Write(kCampaignChannel, qv::diag::LogError,
                                             "campaign \"%s\" (%s) can not be deleted; it is kept", it->GetId().c_str(),
                                             guid.c_str());
            return false;
        }
        const std::string path = it->GetFilePath();
        // Only a campaign container is ever deleted, and never one that
        // another listed campaign still reads.
        const bool isContainer = path.size() > 4 && path.compare(path.size() - 4, 4, ".tpk") == 0;
        if (isContainer && !IsPathListed(path, &*it))
            DeleteFile(qv::misc::ConvertUtf8ToWide(path));
        // The list entry goes even when its file was left in place because it is shared or is not
        // a container.
        m_Campaigns.erase(it);
        return true;
    }
    return false;
}

// Matching is by guid, not address, so a copy of a listed campaign removes the listed one.
bool CCampaigns::RemoveCampaign(const CCampaign& campaign) { return RemoveCampaign(campaign.GetGUIDStr()); }

CCampaign* CCampaigns::GetCampaign(unsigned index) { return ElementAt(m_Campaigns, index); }

CCampaign* CCampaigns::GetCampaignByGUID(const std::string& guid)
{
    for (CCampaign& c : m_Campaigns)
        if (c.GetGUIDStr() == guid)
            return &c;
    return nullptr;
}

void CCampaigns::ClearCache()
{
    for (CCampaign& c : m_Campaigns)
    {
        // For an unmodified campaign this already empties the thumbnails; the call after it is
        // there for the modified ones.
        if (!c.IsModified())
            c.ClearCache();
        c.DropThumbnails();
    }
}

int CCampaigns::GetCampaignIndex(const CCampaign* campaign) const { return IndexByAddress(m_Campaigns, campaign); }

} // namespace le
} // namespace kd
