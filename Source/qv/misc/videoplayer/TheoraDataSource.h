#pragma once
// Byte sources a video clip reads its Ogg data from. A clip owns its source.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class TheoraDataSource
{
public:
    virtual ~TheoraDataSource() = default;
    /// Copies up to n bytes; the number copied (0 at the end).
    virtual int ReadBytes(void* buffer, int n) = 0;
    /// Names the source in log lines.
    virtual std::string Describe() = 0;
    /// Moves to a byte offset from the start.
    virtual void SeekTo(uint64_t offset) = 0;
    virtual uint64_t GetByteSize() = 0;
    virtual uint64_t GetOffset() = 0;
};

/// Reads a file as it goes. Throws _TheoraGenericException when it cannot be opened.
class TheoraFileDataSource final : public TheoraDataSource
{
public:
    explicit TheoraFileDataSource(const std::string& fileName);
    ~TheoraFileDataSource() override;
    TheoraFileDataSource(const TheoraFileDataSource&) = delete;
    TheoraFileDataSource& operator=(const TheoraFileDataSource&) = delete;

    int ReadBytes(void* buffer, int n) override;
    std::string Describe() override { return m_FileName; }
    void SeekTo(uint64_t offset) override;
    uint64_t GetByteSize() override { return m_Size; }
    uint64_t GetOffset() override;

private:
    std::string m_FileName;
    FILE* m_File = nullptr;
    uint64_t m_Size = 0;
};

/// Reads the whole file into memory at construction. Throws like the file source.
class TheoraMemoryFileDataSource final : public TheoraDataSource
{
public:
    explicit TheoraMemoryFileDataSource(const std::string& fileName);

    int ReadBytes(void* buffer, int n) override;
    /// "MEM:" + the file name.
    std::string Describe() override { return "MEM:" + m_FileName; }
    void SeekTo(uint64_t offset) override;
    uint64_t GetByteSize() override { return m_Data.size(); }
    uint64_t GetOffset() override { return m_Position; }

private:
    std::string m_FileName;
    std::vector<unsigned char> m_Data;
    uint64_t m_Position = 0;
};
