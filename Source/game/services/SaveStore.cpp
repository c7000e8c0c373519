#include "game/services/SaveStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "game/services/GameHelpers.h"
#include "game/services/SaveFile.h"
#include "qv/diag/Log.h"
#include "qv/misc/FileSystem.h"
#include "qv/misc/StringUtils.h"

namespace kd {

namespace {
bool IsUtf8(const std::string& text)
{
    // Each invalid sequence decodes to U+FFFD, which encodes to other bytes.
    return qv::misc::ConvertWideToUtf8(qv::misc::ConvertUtf8ToWide(text)) == text;
}

/// The first line of the file that is not UTF-8 text, as the reason a file
/// is damaged; empty when every line is text (or the file does not map).
std::string FindLineThatIsNotUtf8(const std::wstring& path)
{
    uint32_t size = 0;
    const char* data = static_cast<const char*>(MapFileW(path.c_str(), &size));
    if (!data)
        return std::string();
    std::string reason;
    size_t number = 1;
    for (size_t start = 0; start < size && reason.empty(); ++number)
    {
        size_t end = start;
        while (end < size && data[end] != '\n')
            ++end;
        if (!IsUtf8(std::string(data + start, end - start)))
            reason = "line " + std::to_string(number) + " is not UTF-8 text";
        start = end + 1;
    }
    UnmapFile(data);
    return reason;
}

/// Why the file cannot be used, read into `tree`; empty when it can.
std::string FindDamage(const std::wstring& path, const char* rootId, qv::core::CSettings& tree,
                       const SaveContentCheck& check)
{
    // Bytes that are not text are found before the reader sees them: in a
    // UTF-8 document it takes a byte that leads a sequence together with the
    // bytes after it, a closing quote too, and may read the rest askew.
    const std::string notText = FindLineThatIsNotUtf8(path);
    if (!notText.empty())
        return notText;
    if (!tree.LoadXmlDirect(path))
        return "it is not whole XML";
    // A file of another kind (another store's, or one put there by hand) would
    // read as defaults and be replaced by them at the next save.
    const qv::core::CSettingsGroup* root = tree.GetFirstChildRef();
    if (!root)
        return "it holds no element";
    if (root->GetId().str() != rootId)
        return "its root element is <" + root->GetId().str() + ">, not <" + rootId + ">";
    // A character reference ("&#xFF;") makes a byte that is no text out of text.
    std::string unusable = FindTextThatIsNotUtf8(*root);
    if (unusable.empty() && check)
        unusable = check(*root);
    return unusable;
}

/// One line on the log and on standard error, where it is seen when the log
/// cannot be.
void ReportLine(qv::diag::LogLevel level, const std::string& line)
{
    qv::diag::CLog::Instance().Write("game", level, "%s", line.c_str());
    qv::diag::WriteErrorLine(line);
}

std::string SystemReason(int err) { return std::strerror(err ? err : EIO); }

std::string CannotBeRead(int err) { return "it cannot be read (" + SystemReason(err) + ")"; }

/// Why the regular file at `path` cannot be read (the program may not open
/// it); empty when it can be.
std::string FindUnreadableFile(const std::string& path)
{
    // Not held up by what is no file to read from (a pipe).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return CannotBeRead(errno);
    ::close(fd);
    return std::string();
}

/// What stands at a player file's path, before what it holds is read.
struct Entry
{
    /// Nothing is there: only that is a file that is not there yet.
    bool Missing = false;
    /// Why it cannot be used for what it is, whatever it holds: a folder, a
    /// device, a FIFO, a link to one of them, a file the program may not
    /// read, a path it may not even look at.
    std::string Unusable;
    /// A file that can be read and holds nothing.
    bool Empty = false;
};

/// What the mode says is there, where it is no regular file nor link.
std::string KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "folder";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "device";
    if (S_ISFIFO(mode))
        return "FIFO";
    if (S_ISSOCK(mode))
        return "socket";
    return "special file";
}

/// Judged from what the system says of the path alone: what is no regular
/// file is never opened (opening a FIFO waits for a writer, opening a device
/// may act on it). A link is followed only to a regular file, or to nothing
/// yet, as a save follows it (qv::misc::FindSaveTarget); a link to anything
/// else is itself the player's file, and an unusable one.
Entry LookAt(const std::string& path)
{
    Entry entry;
    struct stat found;
    int looked = ::lstat(path.c_str(), &found);
    const bool linked = looked == 0 && S_ISLNK(found.st_mode);
    if (linked)
        looked = ::stat(path.c_str(), &found);
    if (looked != 0)
    {
        entry.Missing = errno == ENOENT;
        if (!entry.Missing)
            entry.Unusable = CannotBeRead(errno);
        return entry;
    }
    if (S_ISREG(found.st_mode))
        entry.Unusable = FindUnreadableFile(path);
    else if (linked)
        entry.Unusable =
            "it is a link to the " + KindOf(found.st_mode) + " " + qv::misc::FollowLinks(path) + ", not to a file";
    else
        entry.Unusable = "it is a " + KindOf(found.st_mode) + ", not a file";
    entry.Empty = entry.Unusable.empty() && found.st_size == 0;
    return entry;
}

/// Moves the player's file aside (MoveAsideAsDamaged), said with `reason` on
/// the log and on standard error: `target`, the file a save of `file`
/// replaces, beside itself (a link to a file stays; a link to what is no
/// file is `target` itself, and moves). False when it could not be moved: it
/// is reported as kept where it is (ReportDamagedFile).
bool SetAsideDamagedFile(const std::string& file, const std::string& target, const std::string& reason)
{
    const std::string aside = MoveAsideAsDamaged(target);
    if (aside.empty())
    {
        const std::string kept = "it cannot be moved aside (" + SystemReason(errno) + ")";
        ReportDamagedFile(qv::misc::ConvertUtf8ToWide(file), reason, kept);
        return false;
    }
    ReportLine(qv::diag::LogError,
               file + " is damaged (" + reason + "); it is kept as " + aside + ", and a new one is started");
    return true;
}

/// What the player's file was found to be, before its temporary file is
/// looked at.
enum class Judged
{
    Usable,
    Empty,
    None, ///< not there, or moved aside
};

/// A save that did not reach its rename (the program ended between them)
/// leaves its temporary file beside `target`, the file `path` names. Written
/// whole, it is the player's latest: it takes the file's place where it is
/// newer than a file that can be used, or where there is none that can
/// (whatever its date), and its tree, read whole, replaces `tree` (true).
/// Cut short beside a file that can be used, it is nothing. Beside one that
/// cannot (none, one moved aside, an empty one), one that cannot be used
/// either (cut short, not XML, or it could not take the file's place) may
/// hold the player's latest whole in all but its end; one that could not be
/// read may be the player's latest, and one that cannot be removed would
/// stop every save of the file: each is moved aside as a damaged file is.
bool TakeOrRemoveLeftTemporaryFile(const std::string& path, const std::string& target, Judged file,
                                   const char* rootId, const SaveContentCheck& check,
                                   std::unique_ptr<qv::core::CSettings>& tree)
{
    const std::string temporary = target + ".tmp";
    struct stat left;
    if (::lstat(temporary.c_str(), &left) != 0)
        return false;
    qv::diag::CLog& log = qv::diag::CLog::Instance();
    std::string reason = S_ISREG(left.st_mode) ? FindUnreadableFile(temporary) : "it is not a file";
    const bool unread = S_ISREG(left.st_mode) && !reason.empty();
    auto latest = std::make_unique<qv::core::CSettings>();
    if (reason.empty())
    {
        reason = FindDamage(qv::misc::ConvertUtf8ToWide(temporary), rootId, *latest, check);
        if (!reason.empty())
            reason = "it does not read whole (" + reason + ")";
    }
    struct stat found;
    if (reason.empty() && file == Judged::Usable && ::stat(target.c_str(), &found) == 0 &&
        std::make_pair(left.st_mtim.tv_sec, left.st_mtim.tv_nsec) <=
            std::make_pair(found.st_mtim.tv_sec, found.st_mtim.tv_nsec))
        reason = "it is not newer than " + path;
    if (reason.empty())
    {
        if (std::rename(temporary.c_str(), target.c_str()) == 0)
        {
            const char* why = file == Judged::Usable  ? "is newer than the file"
                              : file == Judged::Empty ? "its file is empty"
                                                      : "is the only one";
            log.Write("game", qv::diag::LogWarning,
                      "%s, left by a save that did not end, reads whole and %s: it takes the place of %s",
                      temporary.c_str(), why, path.c_str());
            tree = std::move(latest);
            return true;
        }
        reason = "it could not take the file's place (" + SystemReason(errno) + ")";
    }
    std::string notUsed = temporary + ", left by a save that did not end, is not used (" + reason + ")";
    const bool mayBeLatest = S_ISREG(left.st_mode) && file != Judged::Usable;
    if (!unread && !mayBeLatest)
    {
        if (std::remove(temporary.c_str()) == 0)
        {
            log.Write("game", qv::diag::LogWarning, "%s, left by a save that did not end, is removed: %s",
                      temporary.c_str(), reason.c_str());
            return false;
        }
        notUsed += " and cannot be removed (" + SystemReason(errno) + ")";
    }
    const std::string aside = MoveAsideAsDamaged(temporary);
    const std::string kept = aside.empty() ? "it cannot be moved aside (" + SystemReason(errno) + ")"
                                           : "it is kept as " + aside;
    ReportLine(qv::diag::LogError, notUsed + "; " + kept);
    return false;
}
} // namespace

std::string FindTextThatIsNotUtf8(const qv::core::CSettingsGroup& group)
{
    for (unsigned long i = 0; i < group.EnumAttributes(); ++i)
    {
        const qv::StringA88& key = group.GetAttribute(i);
        if (IsUtf8(group.GetValue(key)))
            continue;
        // The element's id, when it has one that is text, tells the reader
        // which of its kind it is (an option, a difficulty level).
        const qv::StringA88 idKey("id");
        const std::string& id = group.GetValue(idKey);
        const std::string element = group.GetId().str() +
                                    (group.IsValue(idKey) && IsUtf8(id) ? " id=\"" + id.substr(0, 64) + "\"" : "");
        return "the attribute \"" + key.str() + "\" of <" + element + "> is not UTF-8 text";
    }
    for (const qv::core::CSettingsGroup* child = group.GetFirstChildRef(); child; child = child->GetNextSiblingRef())
    {
        const std::string reason = FindTextThatIsNotUtf8(*child);
        if (!reason.empty())
            return reason;
    }
    return std::string();
}

void ReportDamagedFile(const std::wstring& path, const std::string& reason, const std::string& kept)
{
    const std::string why = reason.empty() ? std::string() : " (" + reason + ")";
    const std::string because = kept.empty() ? std::string() : "; " + kept;
    ReportLine(qv::diag::LogError, qv::misc::ConvertWideToUtf8(path) + " is damaged" + why + because +
                                       "; it is not used and will not be overwritten in this run");
}

std::string MoveAsideAsDamaged(const std::string& path)
{
    // Far more than a player's folder ever holds; it only bounds the search.
    const int kMostNames = 10000;
    for (int n = 1; n <= kMostNames; ++n)
    {
        const std::string aside = path + ".damaged" + (n == 1 ? std::string() : "-" + std::to_string(n));
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return std::string();
        // A file system that cannot rename without replacing: a new link
        // never replaces either (a folder cannot be linked, and stays).
        if (::link(path.c_str(), aside.c_str()) != 0)
        {
            if (errno == EEXIST)
                continue;
            return std::string();
        }
        if (::unlink(path.c_str()) == 0)
            return aside;
        const int err = errno;
        ::unlink(aside.c_str());
        errno = err;
        return std::string();
    }
    errno = EEXIST;
    return std::string();
}

SaveLoadResult LoadSaveTree(const std::wstring& path, const char* rootId, std::unique_ptr<qv::core::CSettings>& tree,
                            const SaveContentCheck& check)
{
    tree.reset(new qv::core::CSettings);
    const std::string file = qv::misc::ConvertWideToUtf8(path);
    // A save of this file that the saving thread still ends comes first: its
    // temporary file is not one left behind.
    qv::misc::CSaveFile::FinishBackgroundCommits();
    // Where the file is a link to a file (or to nothing yet), saves replace
    // the file it points to and leave their temporary file beside it: that
    // file is the one moved aside or replaced here, and the link stays. A
    // link to what is no file is itself the file saved, moved aside and
    // replaced.
    const std::string target = qv::misc::FindSaveTarget(file);
    // The file is judged whole before its temporary file is looked at: one
    // that cannot be used goes aside first, and a whole temporary file then
    // takes its place whatever its date. Where it cannot go aside, nothing on
    // the disk is touched.
    const Entry entry = LookAt(file);
    std::string reason = entry.Unusable;
    if (reason.empty() && !entry.Missing && !entry.Empty)
        reason = FindDamage(path, rootId, *tree, check);
    const bool setAside = !reason.empty();
    if (setAside)
    {
        tree.reset(new qv::core::CSettings);
        if (!SetAsideDamagedFile(file, target, reason))
            return SaveLoadResult::Damaged;
    }
    const Judged judged = setAside || entry.Missing ? Judged::None : entry.Empty ? Judged::Empty : Judged::Usable;
    if (TakeOrRemoveLeftTemporaryFile(file, target, judged, rootId, check, tree) || judged == Judged::Usable)
        return SaveLoadResult::Loaded;
    if (judged == Judged::Empty)
    {
        // Nothing to keep: the next save writes the file anew over it.
        ReportLine(qv::diag::LogWarning, file + " is empty; it is not used, and a new one replaces it");
        return SaveLoadResult::SetAside;
    }
    return setAside ? SaveLoadResult::SetAside : SaveLoadResult::Missing;
}

void CSaveGuard::OnLoad(const std::wstring& path, SaveLoadResult result)
{
    m_Path = path;
    m_Loaded = result != SaveLoadResult::Damaged;
}

bool CSaveGuard::MaySave(const std::wstring& path) const
{
    if (m_Loaded && m_Path == path)
        return true;
    qv::diag::CLog::Instance().Write("game", qv::diag::LogWarning, "%s was not loaded in this run; not saved",
                                     qv::misc::ConvertWideToUtf8(path).c_str());
    return false;
}

std::unique_ptr<CSaveFile> CSaveGuard::BeginXmlSave(const std::wstring& path) const
{
    if (!MaySave(path))
        return nullptr;
    auto file = std::make_unique<CSaveFile>(path);
    if (!file->Get())
        return nullptr;
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n", file->Get());
    return file;
}

namespace {
const std::string* Value(const qv::core::CSettingsGroup& g, const char* key)
{
    const qv::StringA88 k(key);
    return g.IsValue(k) ? &g.GetValue(k) : nullptr;
}

bool IsBlank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }
} // namespace

bool ReadIntValue(const qv::core::CSettingsGroup& g, const char* key, int& out)
{
    const std::string* v = Value(g, key);
    if (!v)
        return false;
    if (IsBlank(*v))
    {
        out = 0;
        return true;
    }
    return ParseInt(*v, out);
}

bool ReadUIntValue(const qv::core::CSettingsGroup& g, const char* key, unsigned& out)
{
    int v = 0;
    if (!ReadIntValue(g, key, v))
        return false;
    out = static_cast<unsigned>(v);
    return true;
}

bool ReadFloatValue(const qv::core::CSettingsGroup& g, const char* key, float& out)
{
    const std::string* v = Value(g, key);
    if (!v)
        return false;
    if (IsBlank(*v))
    {
        out = 0.0f;
        return true;
    }
    return ParseFloat(*v, out);
}

bool ReadBoolValue(const qv::core::CSettingsGroup& g, const char* key, bool& out)
{
    const std::string* v = Value(g, key);
    if (!v)
        return false;
    out = *v == "true";
    return true;
}

bool ReadStringValue(const qv::core::CSettingsGroup& g, const char* key, std::string& out)
{
    const std::string* v = Value(g, key);
    if (!v)
        return false;
    out = *v;
    return true;
}

} // namespace kd
