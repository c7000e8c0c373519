#pragma once
// The unprivileged user a test acts as where the program must meet a file
// it may not read or write: the administrator the tests may run as reads
// and writes every file. Taken in a process of the test's own, for good.
#include <grp.h>
#include <unistd.h>

namespace qvtest {

/// The user and group "nobody".
constexpr uid_t kUnprivilegedUser = 65534;
constexpr gid_t kUnprivilegedGroup = 65534;

/// From here on the process acts as the unprivileged user (a process that
/// is no administrator's acts as its own user already). False when it
/// cannot, with errno set.
inline bool ActAsUnprivilegedUser()
{
    return ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(kUnprivilegedGroup) == 0 &&
                                ::setuid(kUnprivilegedUser) == 0);
}

} // namespace qvtest
