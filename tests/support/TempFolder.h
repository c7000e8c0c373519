#pragma once
// A fresh folder under the system's temp folder, removed with everything in it
// when the object dies; small helpers to write and read files there.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qvtest {

class TempFolder
{
public:
    TempFolder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvtest-XXXXXX").string();
        char* made = ::mkdtemp(&tmpl[0]);
        m_Path = made ? made : tmpl;
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_Path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& rel) const { return m_Path + "/" + rel; }

    /// Writes a file (creating its folders) below the temp folder.
    std::string Write(const std::string& rel, const std::string& bytes) const
    {
        const std::filesystem::path p = std::filesystem::path(m_Path) / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }

    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string m_Path;
};

/// Changes the working directory for the life of the object.
class ScopedWorkingDirectory
{
public:
    explicit ScopedWorkingDirectory(const std::string& path) : m_Old(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~ScopedWorkingDirectory()
    {
        std::error_code ec;
        std::filesystem::current_path(m_Old, ec);
    }
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    std::filesystem::path m_Old;
};

/// Puts the working directory back at the end of a test that lets code under
/// test change it (the application enters its resource folder), so a later
/// test never starts inside a deleted temporary folder.
class RestoreWorkingDirectory
{
public:
    RestoreWorkingDirectory() : m_Old(std::filesystem::current_path()) {}
    ~RestoreWorkingDirectory()
    {
        std::error_code ec;
        std::filesystem::current_path(m_Old, ec);
    }
    RestoreWorkingDirectory(const RestoreWorkingDirectory&) = delete;
    RestoreWorkingDirectory& operator=(const RestoreWorkingDirectory&) = delete;

private:
    std::filesystem::path m_Old;
};

} // namespace qvtest
