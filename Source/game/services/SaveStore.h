#pragma once
// Shared rules of the player's save files ("saves/options.xml",
// "saves/saves.xml", "saves/records.xml"): how a file is read into a property
// tree, how values are read from it leniently, and how a save begins.
#include <functional>
#include <memory>
#include <string>

#include "qv/core/Settings.h"

namespace kd {

class CSaveFile;

enum class SaveLoadResult
{
    Loaded,  ///< the file was read completely
    Missing, ///< there is no file yet (first run): nothing to lose
    Damaged, ///< the file exists but is cut short, malformed or holds what no store reads: nothing of it is used
};

/// What makes a file that parsed unusable, given its root element: the
/// reason for the log line, or an empty text when the file can be used.
typedef std::function<std::string(const qv::core::CSettingsGroup& root)> SaveContentCheck;

/// Why the texts of a player's file cannot be used: the first value of an
/// attribute, in `group` or below it, that is not UTF-8 text (named with its
/// element and attribute); empty when every value is text. Such a value would
/// be read with its bad bytes replaced, or not match what it names, and go
/// back to the file changed at the next save: the file is treated as damaged.
std::string FindTextThatIsNotUtf8(const qv::core::CSettingsGroup& group);

/// Reports a player's file that is kept unused: one line on the log and on
/// standard error (where it is seen when the log cannot be), with the reason
/// when there is one.
void ReportDamagedFile(const std::wstring& path, const std::string& reason);

/// Reads the file from disk (never the game pack) into a fresh tree that
/// replaces `tree`. The file is damaged when a line of it is not UTF-8 text,
/// when it does not parse, when its root element is not `rootId`, when a
/// value read from it is not UTF-8 text (FindTextThatIsNotUtf8), or when
/// `check` (if given) finds it unusable: it is reported (ReportDamagedFile)
/// with the reason, and the tree is left empty.
SaveLoadResult LoadSaveTree(const std::wstring& path, const char* rootId, std::unique_ptr<qv::core::CSettings>& tree,
                            const SaveContentCheck& check = SaveContentCheck());

/// Whether a store may be written: only after a load of the same path in this
/// run that found the file whole or absent, so that a damaged file is kept for
/// repair instead of being replaced by what little was read.
class CSaveGuard
{
public:
    void OnLoad(const std::wstring& path, SaveLoadResult result);
    bool MaySave(const std::wstring& path) const;
    /// How every store's Save begins: when MaySave agrees, the save file for
    /// `path` with the XML declaration written; null when refused or when the
    /// file could not be opened (logged). The caller writes the document and
    /// commits.
    std::unique_ptr<CSaveFile> BeginXmlSave(const std::wstring& path) const;
    bool WasLoaded() const { return m_Loaded; }

private:
    std::wstring m_Path;
    bool m_Loaded = false;
};

// Lenient attribute readers: a missing attribute, or one holding text that is
// not a number, leaves `out` as it was; an empty text gives 0.
bool ReadIntValue(const qv::core::CSettingsGroup& g, const char* key, int& out);
bool ReadUIntValue(const qv::core::CSettingsGroup& g, const char* key, unsigned& out);
bool ReadFloatValue(const qv::core::CSettingsGroup& g, const char* key, float& out);
/// Present: true exactly for the text "true".
bool ReadBoolValue(const qv::core::CSettingsGroup& g, const char* key, bool& out);
/// Present: the text as stored.
bool ReadStringValue(const qv::core::CSettingsGroup& g, const char* key, std::string& out);

} // namespace kd
