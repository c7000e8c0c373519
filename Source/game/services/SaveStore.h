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
    Missing, ///< there is no file (first run): nothing to lose
    /// The file could not be used (cut short, malformed, holding what no
    /// store reads, a folder or a device, a link to one, a file the program
    /// may not read) and was moved aside under a name of its own, or it was
    /// empty: the store starts afresh and is saved as usual.
    SetAside,
    /// The file could not be used nor moved aside (a read-only folder): it
    /// stays where it is, nothing of it is used, and it is not overwritten.
    Damaged,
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
/// when there is one, and `kept` saying why it stays where it is when that
/// is not the usual case of a file the program does not write.
void ReportDamagedFile(const std::wstring& path, const std::string& reason, const std::string& kept = std::string());

/// Moves the file (or folder) at `path` to the first free name of
/// `path`.damaged, `path`.damaged-2, `path`.damaged-3 ..., never over a file
/// that is there, even one made meanwhile. The name taken, or an empty text
/// with errno set when it could not be moved.
std::string MoveAsideAsDamaged(const std::string& path);

/// Reads the file from disk (never the game pack) into a fresh tree that
/// replaces `tree`. Only a path where nothing is counts as no file (Missing).
///
/// The file is judged first. It is damaged when it cannot be used for what
/// it is, whatever it holds (a folder, a device, a FIFO, a socket, a link to
/// one of them, a file the program may not read, a path it may not look
/// at; what is no regular file is judged from what the system says of the
/// path, never opened), when a line of it is not UTF-8 text, when it
/// does not parse, when its root element is not `rootId`, when a value read
/// from it is not UTF-8 text (FindTextThatIsNotUtf8), or when `check` (if
/// given) finds it unusable. A damaged file is moved aside
/// (MoveAsideAsDamaged) so that the player's own bytes are kept for repair
/// while what the player does from now on is saved as usual (SetAside); an
/// empty file has nothing to keep and is left for the next save to replace
/// (SetAside too). Each is one line on the log and on standard error.
///
/// Then a temporary file that a save left beside it ("<path>.tmp", the
/// program ended between its writing and its rename) is taken in the file's
/// place, its tree read once, when it reads whole (the checks above) and is
/// newer than the file, or, whatever its date, where there is no file that
/// can be used (none, one moved aside, an empty one). Otherwise it is
/// removed beside a file that can be used. Beside one that cannot, a
/// temporary file that cannot be used either (cut short, not XML, one that
/// could not take the file's place) may hold the player's latest whole in
/// all but its end: it is moved aside as a damaged file is ("<path>.tmp"
/// becomes "<path>.tmp.damaged"); so is one that cannot be read or removed,
/// beside any file. Each is one line on the log (a temporary file moved
/// aside or kept is on standard error too).
///
/// A damaged file that cannot be moved aside is reported (ReportDamagedFile)
/// and stays (Damaged), and its temporary file is not touched either. The
/// tree of a file that is not used is left empty.
///
/// Where the path is a symbolic link to a regular file, or to nothing yet
/// (qv::misc::FindSaveTarget), the file it points to is the one judged,
/// moved aside beside itself or replaced, and its temporary file is the one
/// beside it, where a save of the path leaves it; the link stays. A link to
/// anything else (a folder, a device, a FIFO, a socket) is itself the
/// player's file: it is damaged, the link is moved aside and a new file
/// started in its place, with its temporary file beside it, and what it
/// points to is never opened, renamed or written. The lines name the file by
/// `path`.
SaveLoadResult LoadSaveTree(const std::wstring& path, const char* rootId, std::unique_ptr<qv::core::CSettings>& tree,
                            const SaveContentCheck& check = SaveContentCheck());

/// Whether a store may be written: only after a load of the same path in this
/// run that found the file whole, absent or set aside, so that a damaged file
/// that could not be moved aside is kept for repair instead of being replaced
/// by what little was read.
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
