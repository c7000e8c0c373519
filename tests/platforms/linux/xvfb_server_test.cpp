// The X server the tests start ends with the test however it behaves: one
// that takes SIGTERM and goes on (as an Xvfb was seen to, waiting for
// clients) is killed once its grace has passed, so that a test's end never
// waits for it for ever.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/TempFolder.h"
#include "support/XvfbServer.h"

namespace xvfb_server_test {

TEST(XvfbServerStop, AServerThatGoesOnAfterSigtermIsKilled)
{
    // A stand-in found first on the search path: it names its display as
    // Xvfb does (-displayfd N) and then ignores SIGTERM.
    qvtest::TempFolder bin;
    const std::string script = bin.Path() + "/Xvfb";
    std::ofstream(script) << "#!/bin/sh\ntrap '' TERM\necho 99 >&$2\nwhile :; do sleep 1; done\n";
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    const char* was = std::getenv("PATH");
    const std::string path = was ? was : "";
    setenv("PATH", (bin.Path() + ":" + path).c_str(), 1);

    qvtest::CXvfbServer server;
    server.StopGraceMs = 200;
    const bool started = server.Start();
    setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(started) << server.Why();
    EXPECT_EQ(server.Display(), ":99");
    const pid_t pid = server.Pid();
    server.Stop();
    EXPECT_EQ(server.Pid(), -1);
    // Ended and waited for: the process is gone.
    errno = 0;
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

} // namespace xvfb_server_test
