// The built program started as a player starts it, in a process of its own:
// where SDL reaches no display and falls back on a driver that shows nothing,
// which nobody asked for, the start fails at once with the display it tried
// named on standard error and in the log, and leaves the player's data and no
// process behind; the driver asked for by SDL_VIDEODRIVER runs the game. A
// driver asked for that cannot start, or a GL context that cannot be made,
// ends the start alike, with SDL's reason and the alert no box could show on
// standard error; so does a data set whose declarations cannot be loaded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/PackedData.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"
#include "support/XDisplays.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A hang guard, not a measure: the refused start ends well inside a second,
// a start that opens the window in a few; a busy machine may take far longer.
constexpr auto kLimit = std::chrono::seconds(120);

struct Variable
{
    const char* Name;
    std::string Value;
};

/// For a start that gets as far as GL: Mesa's libraries, unloaded when the
/// game closes its window, leave blocks behind that the leak check of this
/// build reports as the process ends, and the report ends the process with
/// status 1 whatever the game returned. Such a start runs without the leak
/// check, so that its status is the game's.
const Variable NoLeakCheck{"ASAN_OPTIONS", "detect_leaks=0"};

/// The game started on a throw-away player folder with the environment of
/// the test, less the display and driver variables and those `set` gives,
/// plus `set`; it leads a process group of its own, so that anything it
/// starts can be found.
class GameProcess
{
public:
    GameProcess(const qvtest::TempFolder& home, const std::vector<Variable>& set)
        : m_Err(home / "stderr.txt"), m_Folder(home / "data/QuadVector/Brick Breaker")
    {
        std::vector<std::string> env;
        std::vector<std::string> dropped = {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME",
                                            "XDG_RUNTIME_DIR", "QV_DATA_DIR"};
        for (const Variable& v : set)
            dropped.push_back(v.Name);
        for (char** e = environ; *e; ++e)
        {
            bool keep = true;
            for (const std::string& name : dropped)
                keep = keep && !(std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=');
            if (keep)
                env.push_back(*e);
        }
        env.push_back("XDG_DATA_HOME=" + home / "data");
        env.push_back("XDG_RUNTIME_DIR=" + home.Path());
        env.push_back("SDL_AUDIODRIVER=dummy");
        for (const Variable& v : set)
            env.push_back(std::string(v.Name) + "=" + v.Value);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);

        const std::string program = std::string(qvtest::BinaryDir()) + "/bin/kdgame";
        std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, m_Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawn(&m_Pid, program.c_str(), &files, &attributes, argv.data(), envp.data()) != 0)
            m_Pid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
    }
    ~GameProcess() { Kill(); }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    bool Started() const { return m_Pid > 0; }

    /// Waits until the program ends, or until `done` holds while it runs;
    /// false when neither happens within the limit.
    template <class Done>
    bool WaitFor(Done done)
    {
        for (auto until = std::chrono::steady_clock::now() + kLimit; std::chrono::steady_clock::now() < until;)
        {
            if (m_Pid > 0 && waitpid(m_Pid, &m_Status, WNOHANG) == m_Pid)
            {
                m_Ended = true;
                return true;
            }
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    bool Ended() const { return m_Ended; }
    int Status() const { return m_Status; }
    pid_t Group() const { return m_Pid; }
    std::string Err() const { return qvtest::TempFolder::Read(m_Err); }
    std::string Log() const { return qvtest::TempFolder::Read(m_Folder + "/log.qvlog"); }
    /// The player's language folder, made once the start-up is past the window.
    std::string UserFolder() const { return m_Folder + "/en"; }

    /// Ends whatever is left of the program's process group (its number
    /// stays taken while any process of the group lives).
    void Kill()
    {
        if (m_Pid <= 0)
            return;
        kill(-m_Pid, SIGKILL);
        while (!m_Ended && waitpid(m_Pid, &m_Status, 0) < 0 && errno == EINTR)
        {
        }
        m_Ended = true;
    }

private:
    pid_t m_Pid = -1;
    int m_Status = 0;
    bool m_Ended = false;
    std::string m_Err;
    std::string m_Folder;
};

/// The line of `text` holding `part`, or an empty string.
std::string LineWith(const std::string& text, const std::string& part)
{
    const size_t at = text.find(part);
    if (at == std::string::npos)
        return std::string();
    const size_t begin = text.rfind('\n', at);
    const size_t end = text.find('\n', at);
    return text.substr(begin == std::string::npos ? 0 : begin + 1,
                       end == std::string::npos ? std::string::npos : end - (begin + 1));
}

/// The files below `folder` but the logs, which a failed start writes too.
std::vector<std::string> FilesButLogs(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file() && it->path().extension() != ".qvlog" && it->path().extension() != ".log")
            files.push_back(it->path().string());
    return files;
}

/// A start that ended within the limit with status 1, its reason on standard
/// error in a line holding `reason` and `also`, the same line in the log, the
/// alert that no box could show on standard error too, and no process left.
void ExpectFailedStart(GameProcess& game, const std::string& reason, const std::string& also)
{
    const bool ended = game.WaitFor([] { return false; });
    if (!ended)
        game.Kill();
    ASSERT_TRUE(ended) << "the game ran on for " << kLimit.count() << " s until it was killed\n" << game.Err();
    EXPECT_TRUE(WIFEXITED(game.Status()) && WEXITSTATUS(game.Status()) == 1)
        << "status " << game.Status() << "\n" << game.Err();
    const std::string err = LineWith(game.Err(), reason);
    EXPECT_NE(err.find(also), std::string::npos) << game.Err();
    EXPECT_FALSE(err.empty() || LineWith(game.Log(), err).empty()) << "the same words in the log\n" << game.Log();
    const std::string alert = "Error: The game could not start. The log in the game's data folder tells why.";
    EXPECT_EQ(LineWith(game.Err(), alert), alert) << game.Err();
    const int left = kill(-game.Group(), 0);
    EXPECT_TRUE(left == -1 && errno == ESRCH) << "a process the game started is left";
}

/// A failed start (ExpectFailedStart) that ended before the player's data:
/// no file but the logs.
void ExpectRefusedStart(GameProcess& game, const qvtest::TempFolder& home, const std::string& reason,
                        const std::string& also)
{
    ExpectFailedStart(game, reason, also);
    EXPECT_TRUE(FilesButLogs(home / "data").empty()) << FilesButLogs(home / "data").front();
}

} // namespace

TEST(ProgramStart, NoReachableDisplayEndsTheStartNamingItUnlessADriverWasAskedFor)
{
    ASSERT_TRUE(fs::exists(std::string(qvtest::BinaryDir()) + "/bin/kdgame")) << "the game is built";
    const int free = qvtest::FreeXDisplay(4300);
    ASSERT_GE(free, 0) << "no free X display number";
    const std::string display = ":" + std::to_string(free);

    struct Case
    {
        const char* Name;
        std::vector<Variable> Set;
        const char* Named; ///< what the refusal names of the display tried; null: the game runs
    };
    const std::string noServer = "DISPLAY=\"" + display + "\"";
    const Case cases[] = {
        {"DISPLAY names no server", {{"DISPLAY", display}}, noServer.c_str()},
        {"no display named", {}, "DISPLAY unset, WAYLAND_DISPLAY unset"},
        {"DISPLAY empty", {{"DISPLAY", ""}}, "DISPLAY unset, WAYLAND_DISPLAY unset"},
        {"WAYLAND_DISPLAY names no compositor", {{"WAYLAND_DISPLAY", "wayland-nobody"}},
         "WAYLAND_DISPLAY=\"wayland-nobody\""},
        // SDL takes an empty name for no name: nobody asked for a driver.
        {"SDL_VIDEODRIVER empty", {{"DISPLAY", display}, {"SDL_VIDEODRIVER", ""}}, noServer.c_str()},
        {"the offscreen driver asked for", {{"DISPLAY", display}, {"SDL_VIDEODRIVER", "offscreen"}}, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        qvtest::TempFolder home;
        GameProcess game(home, c.Set);
        ASSERT_TRUE(game.Started());
        if (!c.Named)
        {
            // Past the window the start-up makes the player's folder; the
            // game goes on from there and is ended by the test.
            EXPECT_TRUE(game.WaitFor([&] { return fs::exists(game.UserFolder()); })) << "no start within " << kLimit.count() << " s";
            EXPECT_FALSE(game.Ended()) << "the game ended, status " << game.Status() << "\n" << game.Err();
            game.Kill();
            continue;
        }
        ExpectRefusedStart(game, home, c.Named, "display");
    }
}

TEST(ProgramStart, AVideoDriverThatFailsEndsTheStartWithSdlsReasonOnStandardError)
{
    ASSERT_TRUE(fs::exists(std::string(qvtest::BinaryDir()) + "/bin/kdgame")) << "the game is built";
    const int free = qvtest::FreeXDisplay(4400);
    ASSERT_GE(free, 0) << "no free X display number";
    const std::string display = ":" + std::to_string(free);

    struct Case
    {
        const char* Name;
        std::vector<Variable> Set;
        const char* Reason; ///< the words of the line on standard error that gives the reason
        const char* Sdl;    ///< a part of SDL's own text in that line
    };
    // The display named answers no driver; SDL's box program (zenity), which
    // could not open it either, would end as a box the player closed. The
    // offscreen driver starts, and its window cannot be made without EGL; with
    // Mesa held to an older GL than the game asks for, the window is made but
    // its GL context is not.
    const Case cases[] = {
        {"x11", {{"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"}}, "SDL video init failed: ", "x11"},
        {"wayland", {{"DISPLAY", display}, {"SDL_VIDEODRIVER", "wayland"}}, "SDL video init failed: ", "wayland"},
        {"a driver that does not exist", {{"DISPLAY", display}, {"SDL_VIDEODRIVER", "no-such-driver"}},
         "SDL video init failed: ", "no-such-driver"},
        {"no EGL library for the window",
         {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so"}},
         "cannot create the window: ", "EGL"},
        {"no GL context of the version the game asks for",
         {{"SDL_VIDEODRIVER", "offscreen"}, {"MESA_GL_VERSION_OVERRIDE", "2.0"}, NoLeakCheck},
         "cannot create the OpenGL context: ", "eglCreateContext"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        qvtest::TempFolder home;
        GameProcess game(home, c.Set);
        ASSERT_TRUE(game.Started());
        ExpectRefusedStart(game, home, c.Reason, c.Sdl);
    }
}

// Past the window the game loads its declarations from the data set: a set
// that lacks one ends the start with what is missing on standard error and in
// the log, and with the alert that no box could show. By then the start has
// made the player's folder and applied the stored screen mode; it writes
// nothing of the player's (no options.xml in the fresh folder).
TEST(ProgramStart, ADataSetWithoutItsDeclarationsEndsTheStartSayingWhichOnStandardError)
{
    ASSERT_TRUE(fs::exists(std::string(qvtest::BinaryDir()) + "/bin/kdgame")) << "the game is built";
    struct Case
    {
        const char* Missing; ///< the file left out of the data set
        const char* Reason;  ///< what the line on standard error says is missing
    };
    const Case cases[] = {
        {"properties/resources.xml", "no texture declarations"},
        {"properties/sounds.xml", "no sound declarations"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Missing);
        qvtest::TempFolder data;
        ASSERT_TRUE(qvtest::PackDataWithout(c.Missing, data.Path()));
        qvtest::TempFolder home;
        GameProcess game(home, {{"SDL_VIDEODRIVER", "offscreen"}, {"QV_DATA_DIR", data / "data"}, NoLeakCheck});
        ASSERT_TRUE(game.Started());
        ExpectRefusedStart(game, home, std::string("start-up failed: ") + c.Reason, c.Reason);
    }
}
