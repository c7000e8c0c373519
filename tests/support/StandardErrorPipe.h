#pragma once
// Standard error sent into a pipe while the object lives. A pipe is no file:
// a full disk, or the file size limit standing in for one, takes nothing
// from it (gtest's capture of standard error goes to a file). The pipe does
// not block: what does not fit in it (64 KiB) is lost.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace qvtest {

class StandardErrorPipe
{
public:
    StandardErrorPipe()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        std::fflush(stderr);
        m_Saved = ::dup(2);
        ::dup2(fds[1], 2);
        ::close(fds[1]);
        m_Read = fds[0];
    }
    ~StandardErrorPipe()
    {
        std::fflush(stderr);
        if (m_Saved >= 0)
        {
            ::dup2(m_Saved, 2);
            ::close(m_Saved);
        }
        if (m_Read >= 0)
            ::close(m_Read);
    }
    StandardErrorPipe(const StandardErrorPipe&) = delete;
    StandardErrorPipe& operator=(const StandardErrorPipe&) = delete;

    bool IsSet() const { return m_Read >= 0 && m_Saved >= 0; }
    /// What was written since the last call.
    std::string Take()
    {
        std::fflush(stderr);
        std::string text;
        char buffer[4096];
        ssize_t n;
        while (m_Read >= 0 && (n = ::read(m_Read, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(n));
        return text;
    }

private:
    int m_Saved = -1;
    int m_Read = -1;
};

} // namespace qvtest
