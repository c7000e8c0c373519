#pragma once
// An Xvfb server of the test's own, for tests that need a real X11 window: it
// picks a free display itself and tells its number once it accepts clients.
// Stopped (and waited for) with the object.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace qvtest {

class CXvfbServer
{
public:
    CXvfbServer() = default;
    CXvfbServer(const CXvfbServer&) = delete;
    CXvfbServer& operator=(const CXvfbServer&) = delete;
    ~CXvfbServer() { Stop(); }

    /// The server's font path (its -fp argument, folders and "built-ins"
    /// apart by commas); empty, the path Xvfb is built with (the machine's
    /// font folders). Set before Start.
    std::string FontPath;

    /// Starts the server with one screen of `width` x `height` x 24 and waits
    /// (up to `timeoutMs` of wall time: a hang guard, as long as a busy
    /// machine may take, and no cost when the server comes up at once) until
    /// it accepts clients. False, with Why() (how long it waited included),
    /// when Xvfb is missing or does not come up.
    bool Start(int width = 1280, int height = 1024, int timeoutMs = 120000)
    {
        typedef std::chrono::steady_clock Clock;
        const Clock::time_point began = Clock::now();
        const Clock::time_point until = began + std::chrono::milliseconds(timeoutMs);
        int fds[2];
        if (pipe(fds) != 0)
            return Fail("no pipe");
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string fd = std::to_string(fds[1]);
        // Made before the fork: the child only calls what is safe after it.
        std::vector<const char*> args{"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                                      "tcp",  "-noreset"};
        if (!FontPath.empty())
        {
            args.push_back("-fp");
            args.push_back(FontPath.c_str());
        }
        args.push_back(nullptr);
        m_Pid = fork();
        if (m_Pid < 0)
        {
            close(fds[0]);
            close(fds[1]);
            return Fail("no fork");
        }
        if (m_Pid == 0)
        {
            // The server ends with the process that started it, however that
            // ends (a test's process of its own ended by an X error too).
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(fds[0]);
            const int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0)
            {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            execvp("Xvfb", const_cast<char* const*>(args.data()));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number and a newline once it is ready.
        std::string number;
        bool closed = false;
        pollfd p{fds[0], POLLIN, 0};
        while (!closed && number.find('\n') == std::string::npos && Clock::now() < until)
        {
            if (poll(&p, 1, 100) <= 0)
                continue;
            char buf[16];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n > 0)
                number.append(buf, static_cast<size_t>(n));
            else
                closed = true;
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos)
        {
            const long waited =
                static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count());
            // The pipe closed without a number: the child ended (or is ending).
            int status = 0;
            const bool ended = closed && waitpid(m_Pid, &status, 0) == m_Pid;
            if (ended)
                m_Pid = -1;
            Stop();
            if (ended && WIFEXITED(status) && WEXITSTATUS(status) == 127)
                return Fail("Xvfb is not installed");
            return Fail(std::string(ended ? "Xvfb ended at its start" : "Xvfb did not come up") + " after " +
                        std::to_string(waited) + " ms (the limit " + std::to_string(timeoutMs) + " ms)");
        }
        m_Display = ":" + number.substr(0, number.find('\n'));
        return true;
    }

    /// Whether Xvfb is on the search path (looked up, not started).
    static bool IsInstalled()
    {
        const char* path = std::getenv("PATH");
        std::string folders = path ? path : "";
        for (size_t begin = 0; begin <= folders.size();)
        {
            size_t end = folders.find(':', begin);
            if (end == std::string::npos)
                end = folders.size();
            const std::string folder = folders.substr(begin, end - begin);
            if (!folder.empty() && access((folder + "/Xvfb").c_str(), X_OK) == 0)
                return true;
            begin = end + 1;
        }
        return false;
    }

    /// The display name (":N") of the running server.
    const std::string& Display() const { return m_Display; }
    const std::string& Why() const { return m_Why; }
    /// The server's process; -1 when it is not running.
    pid_t Pid() const { return m_Pid; }

    /// How long Stop waits for the server to end after a signal other than
    /// SIGKILL before it kills it: as long as a busy machine may take.
    int StopGraceMs = 60000;

    /// Ends the server with `signal` (SIGKILL: as if it crashed, its clients
    /// told nothing) and waits for it. A server that has not ended within
    /// StopGraceMs of another signal (seen: an Xvfb that took SIGTERM and
    /// went on waiting for clients) is killed.
    void Stop(int signal = SIGTERM)
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, signal);
            typedef std::chrono::steady_clock Clock;
            const Clock::time_point until = Clock::now() + std::chrono::milliseconds(StopGraceMs);
            bool ended = false;
            while (!ended && signal != SIGKILL && Clock::now() < until)
            {
                const pid_t waited = waitpid(m_Pid, nullptr, WNOHANG);
                if (waited == m_Pid || (waited < 0 && errno != EINTR))
                    ended = true;
                else
                    usleep(10000);
            }
            if (!ended)
            {
                if (signal != SIGKILL)
                    kill(m_Pid, SIGKILL);
                while (waitpid(m_Pid, nullptr, 0) < 0 && errno == EINTR)
                {
                }
            }
        }
        m_Pid = -1;
        m_Display.clear();
    }

private:
    bool Fail(const std::string& why)
    {
        m_Why = why;
        return false;
    }

    pid_t m_Pid = -1;
    std::string m_Display;
    std::string m_Why;
};

} // namespace qvtest
