/*
 * Collects files in memory under their pack paths and lays them out as one archive. AddFile is the
 * only way in, and AddFolder goes through it too, so each stored path has passed ValidPackPath.
 * Build then walks the sorted map once, filling the directory and the data area side by side, and
 * Write hands the result to CSaveFile. Build and Write leave the collected files unchanged.
 */
#include "qv/misc/GamePackWriter.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "qv/misc/GamePack.h"
#include "qv/misc/SaveFile.h"
#include "qv/misc/String.h"

namespace qv {
namespace misc {
namespace {

void PutU16(std::string& out, size_t at, uint16_t v)
{
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
}

// Low byte first whatever the host's byte order; the four bytes must already exist in out.
void PutU32(std::string& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool ValidPackPath(const std::string& path)
{
    if (path.empty() || path.size() > kPackMaxPath || path[0] == '/')
        return false;
    if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    // The "<=" allows one more round after a trailing "/": for "a/" start becomes 2, the size, and
    // the empty part found there rejects the path. Without a trailing slash start ends at size +
    // 1.
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

void SetError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

} // namespace

bool CGamePackWriter::AddFile(const std::string& packPath, const std::string& bytes)
{
    if (!ValidPackPath(packPath))
        return false;
    m_Files[packPath] = bytes;
    return true;
}

// Files added before a failure stay in the writer.
bool CGamePackWriter::AddFolder(const std::string& folder, std::string* error, const std::string& exclude)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path root = fs::path(folder);
    if (!fs::is_directory(root, ec))
    {
        SetError(error, folder + " is not a folder");
        return false;
    }
    // Both sides are made canonical, so a relative and an absolute spelling of the same file
    // match; the excluded file need not exist yet.
    const fs::path skip = exclude.empty() ? fs::path() : fs::weakly_canonical(exclude, ec);
    for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec))
    {
        if (ec)
            break;
        if (!it->is_regular_file(ec))
            continue;
        if (!skip.empty() && fs::weakly_canonical(it->path(), ec) == skip)
            continue;
        const std::string rel = it->path().lexically_relative(root).generic_string();
        std::ifstream in(it->path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that could not be opened has its fail bit set and ends up here instead of being
        // stored as empty.
        if (!in.good() && !in.eof())
        {
            SetError(error, "cannot read " + it->path().string());
            return false;
        }
        if (!AddFile(rel, bytes))
        {
            SetError(error, "path cannot be stored in a pack (at most 111 bytes, plain components): " + rel);
            return false;
        }
    }
    // A failed step turns the iterator into the end iterator, so only ec tells a broken listing
    // from a finished one.
    if (ec)
    {
        SetError(error, "cannot list " + folder + ": " + ec.message());
        return false;
    }
    return true;
}

bool CGamePackWriter::Build(std::string& out, std::string* error) const
{
    const uint64_t count = m_Files.size();
    uint64_t total = kPackHeaderSize + count * sizeof(PackEntry);
    for (const auto& f : m_Files)
        total += 4 + f.second.size();
    // The sum is 64-bit; once it fits 32 bits, so do the count and every size and offset written
    // below.
    if (total > UINT32_MAX)
    {
        SetError(error, "the pack would exceed 4 GiB");
        return false;
    }
    // The zero fill also supplies each path's terminator and the Reserved field, which are not
    // written separately.
    out.assign(static_cast<size_t>(total), '\0');
    std::memcpy(&out[0], kPackMagic, 4);
    PutU32(out, 4, static_cast<uint32_t>(count));
    PutU32(out, 8, static_cast<uint32_t>(total));

    size_t entry = kPackHeaderSize;
    size_t data = kPackHeaderSize + static_cast<size_t>(count) * sizeof(PackEntry);
    for (const auto& f : m_Files)
    {
        const std::string& path = f.first;
        const std::string& bytes = f.second;
        PutU16(out, entry + 0, static_cast<uint16_t>(path.size()));
        PutU16(out, entry + 2, 112);
        PutU16(out, entry + 4, StringImpl::HashBytes(path.data(), path.size()));
        std::memcpy(&out[entry + 8], path.data(), path.size());
        PutU32(out, entry + 120, static_cast<uint32_t>(bytes.size()));
        // Offset skips the size word: a single 3-byte file has data = 12 + 128 = 140, Offset 144
        // and a total of 147.
        PutU32(out, entry + 124, static_cast<uint32_t>(data + 4));
        PutU32(out, data, static_cast<uint32_t>(bytes.size()));
        if (!bytes.empty())
            std::memcpy(&out[data + 4], bytes.data(), bytes.size());
        entry += sizeof(PackEntry);
        data += 4 + bytes.size();
    }
    return true;
}

bool CGamePackWriter::Write(const std::string& outPath, std::string* error) const
{
    std::string bytes;
    if (!Build(bytes, error))
        return false;
    CSaveFile file(outPath, "gamepack");
    file.Write(bytes.data(), bytes.size());
    if (file.Commit())
        return true;
    SetError(error, file.GetFailure());
    return false;
}

} // namespace misc
} // namespace qv
