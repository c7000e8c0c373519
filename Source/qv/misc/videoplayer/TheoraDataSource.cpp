/*
 * Supplies clip data either straight from an open file or from a copy held in memory. Both
 * constructors throw when the file cannot be opened, and both sources then serve reads from a
 * current position that SeekTo moves.
 */
#include "qv/misc/videoplayer/TheoraDataSource.h"

#include <algorithm>
#include <cstring>

#include "qv/misc/videoplayer/TheoraException.h"

namespace {
const char* const kSourceFile = "Source/qv/misc/videoplayer/TheoraDataSource";
}

TheoraFileDataSource::TheoraFileDataSource(const std::string& fileName) : m_FileName(fileName)
{
    m_File = std::fopen(fileName.c_str(), "rb");
    if (!m_File)
        throw _TheoraGenericException("Can't open video file: " + fileName, "", kSourceFile, 30);
    std::fseek(m_File, 0, SEEK_END);
    const long size = std::ftell(m_File);
    // A failed ftell returns -1, which is reported as size 0.
    m_Size = size > 0 ? static_cast<uint64_t>(size) : 0;
    std::fseek(m_File, 0, SEEK_SET);
}

TheoraFileDataSource::~TheoraFileDataSource()
{
    if (m_File)
        std::fclose(m_File);
}

int TheoraFileDataSource::ReadBytes(void* buffer, int n)
{
    if (n <= 0)
        return 0;
    // Near the end fread returns fewer bytes than asked, and that count is passed on.
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(n), m_File));
}

void TheoraFileDataSource::SeekTo(uint64_t offset)
{
    std::fseek(m_File, static_cast<long>(offset), SEEK_SET);
}

uint64_t TheoraFileDataSource::GetOffset()
{
    const long at = std::ftell(m_File);
    return at > 0 ? static_cast<uint64_t>(at) : 0;
}

TheoraMemoryFileDataSource::TheoraMemoryFileDataSource(const std::string& fileName) : m_FileName(fileName)
{
    FILE* f = std::fopen(fileName.c_str(), "rb");
    bool ok = f != nullptr;
    if (ok)
    {
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        ok = size >= 0;
        if (ok)
        {
            m_Data.resize(static_cast<size_t>(size));
            // A short read counts as failure, but an empty file passes because 0 bytes were wanted
            // and read.
            ok = std::fread(m_Data.data(), 1, m_Data.size(), f) == m_Data.size();
        }
        std::fclose(f);
    }
    // Thrown only after the file has been closed.
    if (!ok)
        throw _TheoraGenericException("Can't open video file: " + fileName, "", kSourceFile, 68);
}

int TheoraMemoryFileDataSource::ReadBytes(void* buffer, int n)
{
    if (n <= 0 || m_Position >= m_Data.size())
        return 0;
    // With 10 bytes loaded and the position at 8, a request for 4 copies 2.
    const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(n), m_Data.size() - m_Position);
    std::memcpy(buffer, m_Data.data() + m_Position, count);
    m_Position += count;
    return static_cast<int>(count);
}

void TheoraMemoryFileDataSource::SeekTo(uint64_t offset)
{
    // Clamped to the end, so the next read returns 0.
    m_Position = std::min<uint64_t>(offset, m_Data.size());
}
