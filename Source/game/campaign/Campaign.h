#pragma once
// The campaign model: the process-wide campaign list, one campaign with its
// ordered levels, and the level entry that joins a level's header values
// (shown in menus without loading the level) with its lazily loaded
// description.
//
// A campaign is stored as one container file ("%06i.tpk") holding the entry
// "header" (the campaign XML), one description per level named by the level's
// file number and that number followed by "_thumbnail". Stock campaigns lie
// in "properties/campaigns" (read through the game pack, with the index
// "misc.xml" and the list "list.txt"); the player's own lie in the user
// campaign folder.
//
// Saving never loses a player's work: every listed level is loaded or read
// back from the old container before anything is written, an entry that could
// not be read refuses the save instead of being replaced by an empty level,
// and the new container replaces the old one only once it is completely on
// disk. A failed save keeps the modified mark and answers false.
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <ctime>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "game/campaign/LevelData.h"
#include "qv/graphics/Texture.h"
#include "qv/misc/Vector.h"

namespace qv { namespace core { class CSettingsGroup; } }
namespace qv { namespace misc { class CSimpleArchiveFSReader; class CSimpleArchiveFSWriter; class CXmlElement; } }

namespace kd {
namespace le {

class CCampaign;

/// True for a container entry name the game makes or accepts for a level:
/// 1 to 32 characters of [0-9A-Za-z_]. Such a name can never reach outside
/// the container, whatever later code does with it.
bool IsValidEntryName(const std::wstring& name);
/// A valid entry name that is free for a level's description: not "header"
/// and not ending in "_thumbnail", which the container's own entries use.
bool IsLevelEntryName(const std::wstring& name);

/// One level of a campaign.
class CLevelEntry
{
public:
    CLevelEntry();
    CLevelEntry(const CLevelEntry& other);
    CLevelEntry& operator=(const CLevelEntry& other);
    ~CLevelEntry();

    const std::string& GetId() const { return m_Id; }
    void SetId(const std::string& id) { m_Id = id; }
    /// May be a string-table reference ("$" and a text number).
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    const std::string& GetBackground() const { return m_Background; }
    void SetBackground(const std::string& background) { m_Background = background; }
    /// The container entry that holds the description; empty until the
    /// campaign is first saved.
    const std::wstring& GetFile() const { return m_File; }
    CCampaign* GetOwner() const { return m_Owner; }
    /// The description is in memory (a level made in memory counts as loaded).
    bool IsLoaded() const { return m_Loaded; }
    /// The last attempt to read the description from the container failed;
    /// the entry stays unloaded and its campaign refuses to save over it.
    bool HasReadError() const { return m_ReadError; }

    /// EnsureLoaded, then the description.
    LevelData& GetData();
    /// Reads the description from the owner's container when it is not in
    /// memory. An entry without a stored description (no file name yet) counts
    /// as loaded with what it holds. A read that fails is logged, marks the
    /// entry with a read error and leaves it unloaded. True when loaded.
    bool EnsureLoaded();
    /// EnsureLoaded, then the description's uid counter `index` (0-6), which
    /// is incremented; 0 for an index out of range.
    uint32_t GetNextUid(int index);
    /// Forgets the description so it is read again on next use. The
    /// directional light, only_board_shadow, change_effect_random, mwb and the
    /// uid counters stay.
    void ClearCache();

    /// Reads the attributes of a "level" element of the campaign header and
    /// marks the entry unloaded; with `loadLevel` then loads the description.
    void ReadHeader(const qv::core::CSettingsGroup& element, bool loadLevel);
    /// Writes one "level" child of the campaign element.
    void WriteHeader(qv::misc::CXmlElement& campaign) const;
    /// Reads header values and description from one element (a campaign kept
    /// as one plain XML file); the entry is loaded afterwards.
    void ReadInline(const qv::core::CSettingsGroup& element);
    /// Adds the description text to the writer under the file name; nothing
    /// when the description is not loaded. False when nothing was added.
    bool WriteDescription(qv::misc::CSimpleArchiveFSWriter& writer) const;

    /// Side of the square thumbnail, in pixels.
    static constexpr uint32_t ThumbnailSize = 128;
    /// Keeps a ThumbnailSize square box-filtered copy of a captured picture
    /// (0xAARRGGBB words, width x height) for the next save, and marks the
    /// owner modified so that save writes it. An empty picture is ignored.
    void SetThumbnail(const uint32_t* pixels, uint32_t width, uint32_t height);
    bool HasThumbnailPixels() const { return m_ThumbnailPixels != nullptr; }
    /// The thumbnail texture, made on first request and kept by the entry: the
    /// level's own JPEG entry "<file>_thumbnail" when it decodes, else the
    /// stock picture; an empty texture for a level without owner.
    qv::graphics::CTexture GetThumbnailTexture();
    /// The cached texture came from the level's own thumbnail entry.
    bool IsOwnThumbnail() const { return m_OwnThumbnail; }
    /// Encodes the captured pixels as JPEG (quality 70) into the writer under
    /// "<file>_thumbnail". False (logged) when there are no pixels or the
    /// encoding failed; the writer is then unchanged.
    bool WriteThumbnail(qv::misc::CSimpleArchiveFSWriter& writer) const;

private:
    friend class CCampaign;

    std::string m_Id;
    std::string m_Name;
    std::string m_Background;
    LevelData m_Data;
    CCampaign* m_Owner = nullptr;
    std::wstring m_File;
    bool m_Loaded = true;
    bool m_ReadError = false;
    // The capture waiting for the next save (ThumbnailSize squared words).
    std::shared_ptr<const std::vector<uint32_t>> m_ThumbnailPixels;
    // The entry owns its cached texture; copies of the entry share it, and the
    // surface goes with the last texture that refers to it.
    std::shared_ptr<qv::graphics::CTexture> m_ThumbnailTexture;
    bool m_OwnThumbnail = false;
};

/// One campaign.
class CCampaign
{
public:
    enum Flags
    {
        FlagPlayerRatingAviable = 1,
        FlagEditable = 2,
        FlagCanNotBeDelete = 4,
    };

    CCampaign();
    /// Copies every field and level; the copy shares the container reader and
    /// its levels take the copy as their owner.
    CCampaign(const CCampaign& other);
    CCampaign& operator=(const CCampaign& other);
    ~CCampaign();

    /// Reads the container at `path` (UTF-8) and its header and appends its
    /// levels after those already held; with `loadLevels` every description
    /// is read at once. False (logged) when the container or its header cannot
    /// be read; the campaign is then unchanged.
    bool Load(const std::string& path, bool loadLevels);
    /// Writes the container when `force` is set, or when the campaign is
    /// editable and modified. True when written or when there was nothing to
    /// write; false (logged, the modified mark and the old file kept) when the
    /// save was refused or failed.
    bool Save(bool force);
    /// Reads a whole campaign from one plain XML file; its path becomes the
    /// file path with the last ".xml" replaced by ".tpk".
    bool ImportXml(const std::string& path);

    const std::string& GetId() const { return m_Id; }
    void SetId(const std::string& id) { m_Id = id; }
    int GetFlags() const { return m_Flags; }
    void AddFlags(int bits) { m_Flags |= bits; }
    void RemFlags(int bits) { m_Flags &= ~bits; }
    float GetAverageRating() const { return m_AverageRating; }
    void SetAverageRating(float rating) { m_AverageRating = rating; }
    const std::string& GetGUIDStr() const { return m_Guid; }
    void SetGUIDStr(const std::string& guid) { m_Guid = guid; }
    std::tm GetLastUpdate() const { return m_LastUpdate; }
    void SetLastUpdate(const std::tm& time) { m_LastUpdate = time; }
    const std::string& GetFilePath() const { return m_FilePath; }
    std::string& GetFilePath() { return m_FilePath; }
    void SetFilePath(const std::string& path) { m_FilePath = path; }
    const std::string& GetBonusBrickTemplate() const { return m_BonusBrickTemplate; }
    void SetBonusBrickTemplate(const std::string& id) { m_BonusBrickTemplate = id; }
    const std::string& GetBoardTemplate() const { return m_BoardTemplate; }
    const std::string& GetBallTemplate() const { return m_BallTemplate; }
    qv::misc::Vector<int> GetMinVersion() const { return m_MinVersion; }
    void SetMinVersion(int major, int minor) { m_MinVersion = qv::misc::Vector<int>(major, minor); }
    int GetFreeLevelFile() const { return m_FreeLevelFile; }
    bool IsModified() const { return m_Modified; }
    void SetModified() { m_Modified = true; }

    unsigned EnumLevels() const { return static_cast<unsigned>(m_Levels.size()); }
    /// The level at that position, or null.
    CLevelEntry* GetLevel(unsigned index);
    /// Appends a copy owned by this campaign and returns it.
    CLevelEntry* AddLevel(const CLevelEntry& level);
    /// Position of that element (by address), or -1.
    int GetLevelIndex(const CLevelEntry* level) const;
    /// Erases that element; its entries leave the container at the next save.
    void RemoveLevel(const CLevelEntry* level);
    /// Swaps the level's contents with the previous (earlier) or next element;
    /// nothing at the respective end.
    void MoveLevel(CLevelEntry* level, bool earlier);
    int GetNextLevelId() { return m_ULevelId++; }

    /// Opens the reader on the file path when it is not open, reads the entry,
    /// then closes the reader unless a Load holds it open.
    bool ReadEntry(const std::wstring& name, std::vector<char>& data);
    /// Every level's ClearCache, and the thumbnails list is emptied.
    void ClearCache();

    /// Fills the thumbnails list once (one texture per level, in level order)
    /// from the container; nothing when the container cannot be opened.
    void LoadLevelsThumbnails();
    /// The texture of that level from the thumbnails list; one process-wide
    /// empty texture when the list is empty or the index is beyond it.
    qv::graphics::CTexture* GetLevelThumbnail(unsigned index);
    /// The address by which the thumbnails list's textures are named when
    /// they go (the list emptied or replaced, the campaign destroyed): what
    /// scripts hold of them follows them there (qv/misc/ElementFollowers.h),
    /// as what they hold of the campaign follows the campaign's own address.
    const void* ThumbnailList() const { return &m_Thumbnails; }

    /// Reads the attributes of the "campaign" element (absent ones keep their
    /// values; "last_update" and "min_version" are always set).
    void ReadAttributes(const qv::core::CSettingsGroup& element);
    /// The header document: the campaign element with one "level" child per level.
    std::string WriteHeaderText() const;

private:
    friend class CCampaigns;

    void CopyFrom(const CCampaign& other);
    /// Empties the thumbnails list; what scripts hold of it goes first.
    void DropThumbnails();
    /// Reads the header at `path` with the reader already open.
    bool LoadHeader(const std::string& path, bool loadLevels);

    std::string m_FilePath;
    boost::shared_ptr<qv::misc::CSimpleArchiveFSReader> m_Reader;
    bool m_HoldReader = false;
    std::string m_Id;
    int m_Flags = FlagPlayerRatingAviable | FlagEditable;
    float m_AverageRating = -1.0f;
    std::string m_Guid;
    std::tm m_LastUpdate;
    int m_ULevelId = 1;
    qv::misc::Vector<int> m_MinVersion;
    std::list<CLevelEntry> m_Levels;
    int m_FreeLevelFile = 1;
    std::string m_BoardTemplate = "standard";
    std::string m_BallTemplate = "standard";
    std::string m_BonusBrickTemplate = "bonus01_ancient_bricks_common_circ_nm412_412";
    bool m_Modified = false;
    std::vector<qv::graphics::CTexture> m_Thumbnails;
};

/// The campaign list.
class CCampaigns
{
public:
    /// Where the stock campaigns, the stock index and the list lie, relative
    /// to the resource folder.
    static const char* const StockFolder;

    CCampaigns() = default;
    CCampaigns(const CCampaigns&) = delete;
    CCampaigns& operator=(const CCampaigns&) = delete;

    /// The process-wide list, made on first use.
    static CCampaigns& Instance();

    /// Stores the player's campaign folder and creates it (mode 0700) when missing.
    void SetFolder(const std::wstring& folder);
    const std::wstring& GetFolder() const { return m_Folder; }
    /// Once per list: reads the counters (the stock index, then the user
    /// folder's, which has the last word) and every campaign named in the
    /// stock list.
    void Load();
    /// Writes the counters, then saves every campaign (force false). False
    /// when any of it failed (logged).
    bool Save();
    /// A new campaign file path "%06i.tpk" in the user folder (the stock
    /// folder without one) that names no existing file or folder.
    std::string MakeFilePath();

    /// Appends a copy of a campaign that is not itself in the list (a list
    /// element is ignored). A copy without a path, or whose path another
    /// listed campaign uses, gets a fresh path, after its levels were read
    /// from the old one. With `save` the copy is saved with force; the result
    /// is that save's.
    bool AddCampaign(const CCampaign& campaign, bool save);
    /// Deletes the file of the first campaign with that guid and erases it.
    /// A campaign flagged FlagCanNotBeDelete is kept (logged). False when
    /// nothing was removed.
    bool RemoveCampaign(const std::string& guid);
    bool RemoveCampaign(const CCampaign& campaign);

    CCampaign* GetCampaign(unsigned index);
    CCampaign* GetCampaignByGUID(const std::string& guid);
    unsigned EnumCampaigns() const { return static_cast<unsigned>(m_Campaigns.size()); }
    /// Drops the descriptions of every campaign that has no unsaved changes
    /// (they read back on next use); a modified campaign keeps them, since
    /// they exist nowhere else. Every campaign's thumbnails list is emptied.
    void ClearCache();
    int GetNextCampaignId() { return m_UCampaignId++; }
    int GetCampaignIndex(const CCampaign* campaign) const;

    int GetUCampaignId() const { return m_UCampaignId; }
    int GetUIdFileName() const { return m_UIdFileName; }
    /// Forgets the campaigns, the counters and the folder, as before the first
    /// Load. A game loads its list once per process; a test program runs many
    /// games and starts each test from here.
    void Reset();

private:
    /// Reads "CampaignsInfo" from a loaded index tree into the counters.
    void ReadIndex(const qv::core::CSettingsGroup& root);
    bool SaveIndex() const;
    bool IsPathListed(const std::string& path, const CCampaign* except) const;

    std::list<CCampaign> m_Campaigns;
    int m_UCampaignId = 1;
    int m_UIdFileName = 1;
    bool m_Loaded = false;
    std::wstring m_Folder;
};

} // namespace le
} // namespace kd
