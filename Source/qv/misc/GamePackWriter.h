#pragma once
// Builds a game.pack archive (format in qv/misc/GamePack.h): the qvpack tool
// packs the game's data folder with it, and tests build fixture packs.
#include <cstdint>
#include <map>
#include <string>

namespace qv {
namespace misc {

class CGamePackWriter
{
public:
    /// Adds (or replaces) a file under its pack path ("/" separators, at most
    /// 111 bytes). False for an empty or too long path, or one with a "\",
    /// a zero byte, an empty, "." or ".." component or a leading "/".
    bool AddFile(const std::string& packPath, const std::string& bytes);
    /// Adds every regular file below folder under its relative path, so
    /// "<folder>/!langs/de/a.xml" becomes the German copy of "a.xml". Files
    /// are read whole; exclude (a disk path) is skipped. False with a reason
    /// in error when a file cannot be read or a path cannot be stored.
    bool AddFolder(const std::string& folder, std::string* error, const std::string& exclude = std::string());
    size_t GetFileCount() const { return m_Files.size(); }

    /// The whole archive as bytes; false when it would exceed 4 GiB - 1.
    bool Build(std::string& out, std::string* error) const;
    /// Writes the archive whole or not at all (qv/misc/SaveFile.h); the
    /// failure's line goes to the log and to error.
    bool Write(const std::string& outPath, std::string* error) const;

private:
    // std::map orders by std::string::compare, which is the unsigned byte
    // order the reader's binary search expects.
    std::map<std::string, std::string> m_Files;
};

} // namespace misc
} // namespace qv
