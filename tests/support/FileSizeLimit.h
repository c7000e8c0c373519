#pragma once
// A real refusal of the system to let files grow, standing in for a full
// disk: while the object lives, no write may take a file past `bytes` (the
// process's file size limit). The write past the limit fails with EFBIG, as
// one on a full disk fails with ENOSPC; the signal the system sends with it
// is ignored meanwhile.
#include <sys/resource.h>

#include <csignal>

namespace qvtest {

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_Signal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_Old);
        rlimit limit = m_Old;
        limit.rlim_cur = bytes;
        m_Set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_Old);
        std::signal(SIGXFSZ, m_Signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    /// Whether the system took the limit.
    bool IsSet() const { return m_Set; }

private:
    rlimit m_Old{};
    void (*m_Signal)(int) = SIG_DFL;
    bool m_Set = false;
};

} // namespace qvtest
