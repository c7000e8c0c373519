#include "game/screens/FileChecker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "qv/core/Settings.h"
#include "qv/diag/Log.h"
#include "qv/misc/Crc.h"
#include "qv/misc/ElementFollowers.h"

namespace kd {

namespace {

const size_t kReadChunk = 256 * 1024;

/// A listed name may only reach into the data folder: relative, no ".."
/// component, no empty name.
bool IsNameInsideFolder(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

void Log(int level, const char* format, const char* a, const char* b)
{
    qv::diag::CLog::Instance().Write("game", level, format, a, b);
}

} // namespace

CFileChecker::CFileChecker(const qv::StringA88& id) : qv::gui::CWidget(id, 0, 0) {}

CFileChecker::~CFileChecker()
{
    StopWorker();
    qv::misc::ForgetElementsOf(&m_ScriptFiles); // what scripts took from the list goes with it
}

void CFileChecker::StopWorker()
{
    m_Abort = true;
    if (m_Worker.joinable())
        m_Worker.join();
}

void CFileChecker::Run(const std::string& path)
{
    StopWorker();
    m_ListPath = path;
    m_Abort = false;
    // What scripts took from the list through its cursors goes with it.
    qv::misc::ForgetElementsOf(&m_ScriptFiles);
    m_ScriptFiles.clear();
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_ChangedFiles.clear();
        m_State = StateRunning;
        m_Progress = 0.0f;
        m_Changed = true;
    }

    // The list is read here on the main thread: the settings loader and the
    // log are not made for the worker.
    char real[PATH_MAX];
    m_DataFolder = ::realpath(".", real) ? real : std::string();
    qv::core::CSettings list;
    // A list cut short would leave files unchecked: it counts as unreadable.
    const bool loaded = list.LoadXml(path) && list.GetLoadStatus() == qv::misc::UberXMLStatus::Complete;
    const qv::core::CSettingsGroup* files = list.GetChildRef("files");
    if (!loaded || !files || m_DataFolder.empty()) {
        // Nothing was checked: never report that as "all files intact".
        Log(qv::diag::LogError, "CFileChecker: the file list %s cannot be read%s", path.c_str(),
            loaded ? " (no \"files\" element)" : "");
        EndCheck(StateFailed, 0.0f);
        return;
    }

    std::vector<Entry> entries;
    for (const qv::core::CSettingsGroup* g = files->GetFirstChildRef(); g; g = g->GetNextSiblingRef()) {
        Entry e;
        e.Info.Location = g->GetValue("location");
        e.Info.Name = g->GetValue("name");
        e.Info.Size = GetDataUInt(*g, "size", 0);
        e.Info.Zip = g->IsValue("zip") && g->GetValue("zip") == "true";
        const std::string& crc = g->GetValue("crc");
        // An entry without a usable CRC cannot be confirmed, so it counts as changed.
        // ParseInt takes both the signed and the unsigned text of a 32-bit value.
        int listed = 0;
        e.HasCrc = !crc.empty() && ParseInt(crc, listed);
        e.Crc = listed;
        if (!crc.empty() && !e.HasCrc)
            Log(qv::diag::LogError, "CFileChecker: entry %s has a crc that is not a number: %s", e.Info.Name.c_str(),
                crc.c_str());
        e.NameAllowed = IsNameInsideFolder(e.Info.Name);
        if (!e.NameAllowed)
            Log(qv::diag::LogError, "CFileChecker: refused entry name \"%s\" of %s", e.Info.Name.c_str(), path.c_str());
        entries.push_back(std::move(e));
    }
    if (entries.empty()) {
        EndCheck(StateFinished, 1.0f);
        return;
    }
    m_Running = true;
    m_Worker = std::thread(&CFileChecker::Check, this, std::move(entries));
}

void CFileChecker::Check(std::vector<Entry> entries)
{
    const size_t n = entries.size();
    for (size_t k = 0; k < n; ++k) {
        if (m_Abort) {
            float progress;
            {
                std::lock_guard<std::mutex> lock(m_Lock);
                progress = m_Progress;
            }
            EndCheck(StateAborted, progress);
            return;
        }
        const Entry& e = entries[k];
        int32_t crc = -1;
        // A file that cannot be read always counts as changed, even when its
        // listed CRC happens to be -1.
        const bool read = e.NameAllowed && FileCrc(e.Info.Name, crc);
        const bool changed = !read || !e.HasCrc || crc != e.Crc;
        std::lock_guard<std::mutex> lock(m_Lock);
        if (changed)
            m_ChangedFiles.push_back(e.Info);
        m_Progress = std::min(1.0f, std::max(0.0f, static_cast<float>(k + 1) / static_cast<float>(n)));
        m_Changed = true;
    }
    EndCheck(StateFinished, 1.0f);
}

void CFileChecker::EndCheck(int state, float progress)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_State = state;
        m_Progress = progress;
        m_Changed = true;
    }
    m_Running = false;
}

bool CFileChecker::FileCrc(const std::string& name, int32_t& crc) const
{
    // Resolve links first: the file itself must lie inside the data folder.
    char real[PATH_MAX];
    const std::string full = m_DataFolder + "/" + name;
    if (!::realpath(full.c_str(), real))
        return false;
    const std::string resolved(real);
    if (resolved.size() <= m_DataFolder.size() + 1 || resolved.compare(0, m_DataFolder.size(), m_DataFolder) != 0 ||
        (m_DataFolder != "/" && resolved[m_DataFolder.size()] != '/'))
        return false;
    // Non-blocking, so a FIFO cannot hold the worker; only regular files are read.
    const int fd = ::open(real, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kReadChunk]);
    uint32_t value = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.get(), kReadChunk);
        if (got < 0) {
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        value = qv::misc::CalcCRC(buffer.get(), static_cast<size_t>(got), value);
    }
    ::close(fd);
    crc = static_cast<int32_t>(value);
    return true;
}

void CFileChecker::DoUpdate()
{
    qv::gui::CWidget::DoUpdate();
    if (m_Paused || !m_Parent)
        return;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_Changed)
            return;
        m_Changed = false;
    }
    // Told outside the lock: the parent reads the state and the files back.
    m_Parent->OnChildAction("changed", this);
}

int CFileChecker::GetState() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_State;
}

float CFileChecker::GetProgress() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Progress;
}

void CFileChecker::Abort()
{
    StopWorker();
}

void CFileChecker::Pause(bool paused)
{
    m_Paused = paused;
}

unsigned long CFileChecker::EnumChangedFiles() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return static_cast<unsigned long>(m_ChangedFiles.size());
}

CFileChecker::FileInfoList CFileChecker::GetChangedFiles() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_ChangedFiles;
}

CFileChecker::FileInfoList& CFileChecker::GetScriptFiles()
{
    // A check only appends to its list (Run empties both lists together), so
    // the records not seen yet are the tail.
    std::lock_guard<std::mutex> lock(m_Lock);
    auto next = m_ChangedFiles.begin();
    std::advance(next, static_cast<std::ptrdiff_t>(std::min(m_ScriptFiles.size(), m_ChangedFiles.size())));
    m_ScriptFiles.insert(m_ScriptFiles.end(), next, m_ChangedFiles.end());
    return m_ScriptFiles;
}

} // namespace kd
