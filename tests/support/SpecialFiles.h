#pragma once
// What may stand where a program expects a file, laid by a test: a folder
// holding a file, a FIFO, a device node; and what shows that a program left
// one alone: the same kind and inode at the same path, and no event of the
// system's on it (never opened, read, written, renamed nor removed).
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>

namespace qvtest {

enum class SpecialFile
{
    Folder, ///< a folder holding "inside", the bytes "kept"
    Fifo,
    Device, ///< a character device of the null device's kind (major 1, minor 3)
};

inline const char* NameOf(SpecialFile kind)
{
    switch (kind)
    {
    case SpecialFile::Folder:
        return "folder";
    case SpecialFile::Fifo:
        return "FIFO";
    case SpecialFile::Device:
        return "device";
    }
    return "?";
}

/// Lays `kind` at `path` (a device node is made there, never the system's
/// own). False where the test may not make it (a device node wants the
/// administrator), with nothing made.
inline bool LaySpecialFile(SpecialFile kind, const std::string& path)
{
    switch (kind)
    {
    case SpecialFile::Folder:
        if (::mkdir(path.c_str(), 0755) != 0)
            return false;
        std::ofstream(path + "/inside") << "kept";
        return true;
    case SpecialFile::Fifo:
        return ::mkfifo(path.c_str(), 0644) == 0;
    case SpecialFile::Device:
        return ::geteuid() == 0 && ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    }
    return false;
}

/// What stands at a path (a link is not followed): its kind and its inode.
struct FileIdentity
{
    mode_t Kind = 0; ///< 0: nothing is there
    dev_t Device = 0;
    ino_t Inode = 0;

    static FileIdentity Of(const std::string& path)
    {
        FileIdentity id;
        struct stat found;
        if (::lstat(path.c_str(), &found) == 0)
        {
            id.Kind = found.st_mode & S_IFMT;
            id.Device = found.st_dev;
            id.Inode = found.st_ino;
        }
        return id;
    }
    bool operator==(const FileIdentity& o) const { return Kind == o.Kind && Device == o.Device && Inode == o.Inode; }
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }
    friend std::ostream& operator<<(std::ostream& out, const FileIdentity& id)
    {
        return out << "kind 0" << std::oct << id.Kind << std::dec << ", inode " << id.Inode;
    }
};

/// Every event the system reports on the file or folder at `path` (and, for
/// a folder, on what it holds) while the object lives: opened, read,
/// written, its attributes changed, moved, removed.
class FileWatch
{
public:
    explicit FileWatch(const std::string& path)
        : m_Descriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          m_Set(m_Descriptor >= 0 && ::inotify_add_watch(m_Descriptor, path.c_str(), IN_ALL_EVENTS | IN_DONT_FOLLOW) >= 0)
    {
    }
    ~FileWatch()
    {
        if (m_Descriptor >= 0)
            ::close(m_Descriptor);
    }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    bool IsSet() const { return m_Set; }

    /// The events reported so far, their masks joined (IN_OPEN, IN_MOVE_SELF ...).
    uint32_t Seen()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;)
        {
            const ssize_t size = ::read(m_Descriptor, buffer, sizeof(buffer));
            if (size <= 0)
                break;
            for (ssize_t at = 0; at < size;)
            {
                const inotify_event* e = reinterpret_cast<const inotify_event*>(buffer + at);
                m_Seen |= e->mask;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return m_Seen;
    }

private:
    int m_Descriptor;
    bool m_Set;
    uint32_t m_Seen = 0;
};

} // namespace qvtest
