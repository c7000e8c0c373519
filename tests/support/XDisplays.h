#pragma once
// X display numbers nobody serves, for tests that aim a program at a display
// that cannot answer.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace qvtest {

/// Whether an X server listens for the display number, on its socket file or
/// on the abstract socket of the same name.
inline bool XServerAnswers(int display)
{
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
    for (bool abstract : {false, true})
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            return true;
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
        const socklen_t length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
        const bool answered = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
        ::close(fd);
        if (answered)
            return true;
    }
    return false;
}

/// The first display number from `first` (of a hundred) no X server answers,
/// or -1.
inline int FreeXDisplay(int first)
{
    for (int display = first; display < first + 100; ++display)
        if (!XServerAnswers(display))
            return display;
    return -1;
}

} // namespace qvtest
