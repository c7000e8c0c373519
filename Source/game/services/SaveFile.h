#pragma once
// A save file written whole or not at all: the text goes to "<path>.tmp"
// beside the target, which replaces the target (rename) only when every write,
// the flush to disk and the close succeeded. On failure the previous file is
// left as it was and the failure is logged.
#include <cstdio>
#include <functional>
#include <string>

namespace kd {

class CSaveFile
{
public:
    /// Opens the temporary file for `path` (UTF-8 on this platform).
    explicit CSaveFile(const std::wstring& path);
    /// Discards the temporary file when Commit did not run.
    ~CSaveFile();
    CSaveFile(const CSaveFile&) = delete;
    CSaveFile& operator=(const CSaveFile&) = delete;

    /// The stream to write to; null when the temporary file could not be opened.
    FILE* Get() const { return m_File; }
    /// Checks, flushes, closes and renames over the target. True on success.
    bool Commit();

    /// Test hook run after the temporary file is complete and closed, right
    /// before the rename; returning false abandons the save there (as a crash
    /// at that moment would). Pass an empty function to remove it.
    static void SetBeforeRenameHook(std::function<bool(const std::string& path)> hook);

private:
    void Fail(const char* what);

    std::string m_Path;
    std::string m_TempPath;
    FILE* m_File = nullptr;
    bool m_Done = false;
};

} // namespace kd
