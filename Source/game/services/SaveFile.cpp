#include "game/services/SaveFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "qv/diag/Log.h"
#include "qv/misc/FileSystem.h"
#include "qv/misc/StringUtils.h"

namespace kd {

namespace {
CSaveFile::StepHook& Hook()
{
    static CSaveFile::StepHook hook;
    return hook;
}
} // namespace

void CSaveFile::SetStepHook(StepHook hook)
{
    Hook() = std::move(hook);
}

void CSaveFile::SetBeforeRenameHook(std::function<bool(const std::string& path)> hook)
{
    if (!hook)
    {
        Hook() = nullptr;
        return;
    }
    Hook() = [hook](SaveStep step, const std::string& path) {
        return step == SaveStep::Rename && !hook(path) ? ECANCELED : 0;
    };
}

template <class Call>
bool CSaveFile::RunStep(SaveStep step, Call call)
{
    if (Hook())
        if (const int injected = Hook()(step, m_Path))
        {
            errno = injected;
            return false;
        }
    return call();
}

CSaveFile::CSaveFile(const std::wstring& path)
    : m_Path(qv::misc::ConvertWideToUtf8(path)), m_TempPath(m_Path + ".tmp")
{
    if (!RunStep(SaveStep::Open, [this] {
            m_File = std::fopen(m_TempPath.c_str(), "w");
            return m_File != nullptr;
        }))
        Fail("cannot create");
}

CSaveFile::~CSaveFile()
{
    if (m_File)
        std::fclose(m_File);
    if (!m_Done)
        std::remove(m_TempPath.c_str());
}

bool CSaveFile::Fail(const char* what)
{
    const int err = errno;
    qv::diag::CLog::Instance().Write("game", qv::diag::LogError, "save of %s failed (%s: %s); the previous file is kept",
                                     m_Path.c_str(), what, std::strerror(err));
    return false;
}

bool CSaveFile::Commit()
{
    if (!m_File || m_Done)
        return false;
    // Each step stops the save when it fails: what is on disk under the
    // temporary name may be cut short, and the destructor removes it.
    if (!RunStep(SaveStep::Write, [this] { return !std::ferror(m_File); }))
        return Fail("write");
    if (!RunStep(SaveStep::Flush, [this] { return std::fflush(m_File) == 0; }))
        return Fail("flush");
    if (!RunStep(SaveStep::Sync, [this] { return ::fsync(::fileno(m_File)) == 0; }))
        return Fail("fsync");
    if (!RunStep(SaveStep::Close, [this] {
            // fclose lets go of the stream whether or not it succeeds.
            FILE* f = m_File;
            m_File = nullptr;
            return std::fclose(f) == 0;
        }))
        return Fail("close");
    if (!RunStep(SaveStep::Rename, [this] { return std::rename(m_TempPath.c_str(), m_Path.c_str()) == 0; }))
        return Fail("rename");
    m_Done = true;
    qv::misc::SetNamedFullAccess(qv::misc::ConvertUtf8ToWide(m_Path), true);
    return true;
}

} // namespace kd
