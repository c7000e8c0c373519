#include "game/services/SaveFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "qv/diag/Log.h"
#include "qv/misc/FileSystem.h"
#include "qv/misc/StringUtils.h"

namespace kd {

namespace {
std::function<bool(const std::string&)>& BeforeRenameHook()
{
    static std::function<bool(const std::string&)> hook;
    return hook;
}
} // namespace

void CSaveFile::SetBeforeRenameHook(std::function<bool(const std::string& path)> hook)
{
    BeforeRenameHook() = std::move(hook);
}

CSaveFile::CSaveFile(const std::wstring& path)
    : m_Path(qv::misc::ConvertWideToUtf8(path)), m_TempPath(m_Path + ".tmp")
{
    m_File = std::fopen(m_TempPath.c_str(), "w");
    if (!m_File)
        Fail("cannot create");
}

CSaveFile::~CSaveFile()
{
    if (m_File)
        std::fclose(m_File);
    if (!m_Done)
        std::remove(m_TempPath.c_str());
}

void CSaveFile::Fail(const char* what)
{
    const int err = errno;
    qv::diag::CLog::Instance().Write("game", qv::diag::LogError, "save of %s failed (%s: %s); the previous file is kept",
                                     m_Path.c_str(), what, std::strerror(err));
}

bool CSaveFile::Commit()
{
    if (!m_File || m_Done)
        return false;
    FILE* f = m_File;
    m_File = nullptr;
    bool ok = !std::ferror(f) && std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
    if (!ok)
        Fail("write");
    if (std::fclose(f) != 0 && ok)
    {
        Fail("close");
        ok = false;
    }
    if (!ok)
        return false;
    if (BeforeRenameHook() && !BeforeRenameHook()(m_Path))
    {
        qv::diag::CLog::Instance().Write("game", qv::diag::LogError, "save of %s interrupted before the rename",
                                         m_Path.c_str());
        return false;
    }
    if (std::rename(m_TempPath.c_str(), m_Path.c_str()) != 0)
    {
        Fail("rename");
        return false;
    }
    m_Done = true;
    qv::misc::SetNamedFullAccess(qv::misc::ConvertUtf8ToWide(m_Path), true);
    return true;
}

} // namespace kd
