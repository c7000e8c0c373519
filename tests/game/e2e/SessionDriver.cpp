/*
 * Plays a scenario against the real game in one process: the game runs on the thread that calls
 * Run, the scenario on a second one, and the two take turns, one per drawn frame. Each frame ends
 * in OnFrameDrawn, which advances a simulated clock, runs work left for the game thread and blocks
 * until the scenario gives the turn back through NextFrame. While the scenario has the turn it may
 * therefore look at widgets directly, but GL calls have to go through OnGameThread. Input is
 * queued as SDL events, which the game handles once it runs on.
 */
#include "SessionDriver.h"

#include <SDL_opengl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include "game/services/GameOptions.h"
#include "game/screens/GameWindow.h"
#include "game/app/KDApp.h"
#include "game/screens/LevelWidget.h"
#include "game/services/Profiles.h"
#include "game/services/RecordTable.h"
#include "linux/LinuxRenderHost.h"
#include "linux/StandaloneApplication.h"
#include "qv/core/Application.h"
#include "qv/core/FrameLimiter.h"
#include "qv/core/PlatformServices.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/RenderHost.h"
#include "qv/graphics/opengl/OpenGL.h"
#include "qv/gui/BaseWindow.h"
#include "qv/gui/EditWidget.h"
#include "qv/gui/LabelWidget.h"
#include "qv/gui/Widget.h"
#include "qv/gui/WidgetManager.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/StringUtils.h"
#include "qv/sound/AudioManager.h"
#include "support/GlContext.h"
#include "support/BrandingClicks.h"
#include "support/TestPaths.h"

namespace gametest {

/// The game's drawing host with one addition: the end of every frame (after
/// the last draw, before the platform swaps the buffers) belongs to the
/// session driver.
class FrameHost final : public qv::graphics::CRenderHost
{
public:
    explicit FrameHost(SessionDriver& driver) : m_Driver(driver) {}
    ~FrameHost() override
    {
        if (m_View)
            SDL_DestroyWindow(m_View);
    }
    FrameHost(const FrameHost&) = delete;
    FrameHost& operator=(const FrameHost&) = delete;
    bool MakeContextCurrent() override
    {
        UseView();
        return m_Inner.MakeContextCurrent();
    }
    // Neither presenting call is passed on to m_Inner, which serves only for the context, the size
    // and the display modes. The frame is thus still in the back buffer when the driver reads it.
    void Present() override { Presented(false); }
    void PresentRegions(const std::vector<qv::graphics::ScreenRect>&) override { Presented(true); }
    /// Every frame is presented (each is the scenario's turn), yet where the
    /// driver's buffer keeps the frame drawn last, as the offscreen driver's
    /// pixel buffer does, frames may be drawn only where they changed.
    bool ComparesFrames() const override { return KeepsDrawnFrame(); }
    bool KeepsDrawnFrame() const override
    {
        // SDL returns null while no video driver is initialised, so the pointer is tested before a
        // string is made from it.
        const char* driver = SDL_GetCurrentVideoDriver();
        return m_Driver.DrawWhereChanged && driver && std::string(driver) == "offscreen";
    }
    void GetClientSize(int& width, int& height) override
    {
        // The view is made current first, so that the size asked for next is that of the window
        // really drawn into.
        UseView();
        m_Inner.GetClientSize(width, height);
    }
    void GetDisplayModes(std::vector<qv::graphics::DisplayMode>& out) override { m_Inner.GetDisplayModes(out); }

private:
    /// Where the driver asks for a window of another size: makes it, once
    /// the platform has its own window and GL context, and keeps the context
    /// current on it (the platform's view of the window is the current one).
    void UseView()
    {
        qv::core::CStandaloneApplicationLinux* platform = qv::core::CStandaloneApplicationLinux::GetInstance();
        // Does nothing until the platform has both window and context, so it can be called from
        // the first request on.
        if (m_Driver.ViewWidth <= 0 || m_Driver.ViewHeight <= 0 || !platform || !platform->GetWindow() ||
            !platform->GetContext())
            return;
        // Made once: a later change of ViewWidth or ViewHeight does not resize it. If SDL cannot
        // make it, m_View stays null and the next call tries again.
        if (!m_View)
            m_View = SDL_CreateWindow("session view", 0, 0, m_Driver.ViewWidth, m_Driver.ViewHeight,
                                      SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (m_View && (SDL_GL_GetCurrentWindow() != m_View || SDL_GL_GetCurrentContext() != platform->GetContext()))
            SDL_GL_MakeCurrent(m_View, platform->GetContext());
    }

    void Presented(bool whereChanged)
    {
        // The whole frame drawn for a comparison is not a frame of its own.
        if (!m_Driver.m_RedrawingWhole)
            m_Driver.OnFrameDrawn(whereChanged);
    }

    SessionDriver& m_Driver;
    qv::core::CLinuxRenderHost m_Inner;
    SDL_Window* m_View = nullptr;
};

namespace {

// Matches "error" and "Error" alike by leaving out the first letter. "Lua: attempt to call a nil
// value" counts as well, while a line that only mentions Lua does not.
bool ReportsLuaError(const std::string& text)
{
    return text.find("Lua") != std::string::npos &&
           (text.find("rror") != std::string::npos || text.find("attempt to") != std::string::npos);
}

qv::core::CApplication* App() { return qv::core::CApplication::GetCurrent(); }

std::string Narrow(const std::wstring& text) { return qv::misc::ConvertWideToUtf8(text); }

} // namespace

/// The scenario's turn in the game's update, where the platform shows the
/// frames itself: a child of the game's own widget, updated once per frame
/// after the frame before was shown.
class TurnWidget final : public qv::gui::CWidget
{
public:
    explicit TurnWidget(SessionDriver& driver) : qv::gui::CWidget(qv::StringA88("session_turn"), 0, 0), m_Driver(driver)
    {
    }
    // Passes false because on this path no presenting call tells how the frame was drawn.
    void DoUpdate() override { m_Driver.OnFrameDrawn(false); }

private:
    SessionDriver& m_Driver;
};

// A temporary home is made only where none is given, and it is kept as long as the driver. Several
// runs of one driver therefore share the player's files, so a second run can find what the first
// one saved.
SessionDriver::SessionDriver(std::string shotPrefix, std::string home)
    : m_ShotPrefix(std::move(shotPrefix)),
      m_Home(home.empty() ? std::make_unique<qvtest::TempFolder>() : nullptr),
      m_HomePath(m_Home ? m_Home->Path() : std::move(home))
{
}
SessionDriver::~SessionDriver() = default;

// Blocks until both the game and the scenario have ended. The environment, clock, hooks and log
// observer it sets belong to the whole process, so they are put back at the end and two runs must
// not overlap.
SessionDriver::Outcome SessionDriver::Run(const std::function<void(SessionDriver&)>& scenario)
{
    // What a run before this one left, but the home folder.
    m_Outcome = Outcome();
    m_ScenarioTurn = m_ScenarioDone = m_GameOver = m_QuitPushed = false;
    m_GameWork = nullptr;
    m_Frames = m_FramesAfterScenario = 0;
    m_CompareEvery = 0;
    qvtest::PinGlLibraries();
    const std::string data = std::string(qvtest::BinaryDir()) + "/bin/data";
    // Checked before any hook or environment variable is set, so this early return has nothing to
    // put back.
    if (!std::filesystem::exists(data + "/game.pack"))
    {
        m_Outcome.Failure = "no " + data + "/game.pack: the data set is built with the game_data target";
        return m_Outcome;
    }
    char cwd[4096];
    // An empty string marks a folder that could not be read; the way back at the end is then
    // skipped.
    if (!getcwd(cwd, sizeof cwd))
        cwd[0] = 0;
    setenv("XDG_DATA_HOME", m_HomePath.c_str(), 1);
    // The record table lives as long as the process and keeps what it holds
    // when it loads; each run is a new player's first start.
    kd::CRecordTable::Instance() = kd::CRecordTable();
    setenv("QV_DATA_DIR", data.c_str(), 1);
    qv::misc::CGamePack::Reopen((data + "/game.pack").c_str());
    qv::core::SetAlertCaptureHook([this](const std::string& title, const std::string& text) {
        std::lock_guard<std::mutex> lock(m_LogLock);
        m_Outcome.Errors.push_back("alert box: " + title + ": " + text);
    });
    const std::thread::id gameThread = std::this_thread::get_id();
    // Null unless the platform presents the frames itself. The observer's copy of the pointer
    // keeps the widget alive until the observer is removed.
    boost::intrusive_ptr<TurnWidget> turn(PlatformPresents ? new TurnWidget(*this) : nullptr);
    // Lines may come from any thread that logs, hence the lock around the lists and the thread
    // check before the widget tree is touched. The widget is added before the lock is taken: a
    // line logged while adding it would come back here on the same thread and lock the mutex
    // twice. A Lua error logged at error level lands in both lists.
    qv::diag::CLog::Instance().SetObserver([this, gameThread, turn](const char* channel, int level,
                                                                    const std::string& text) {
        // The game's widget of its own exists once the application starts up.
        if (turn && text == "app init..." && std::this_thread::get_id() == gameThread)
            if (kd::CKDApp* app = kd::CKDApp::GetKDApp())
                app->GetAppWidget().AddWidget(turn);
        std::lock_guard<std::mutex> lock(m_LogLock);
        const std::string line = std::string(channel ? channel : "") + ": " + text;
        if (level >= qv::diag::LogError)
            m_Outcome.Errors.push_back(line);
        if (ReportsLuaError(text))
            m_Outcome.LuaErrors.push_back(line);
        if (ClickThroughLogos)
            qvtest::ClickThroughBranding(text);
    });

    // The time manager reads a clock this driver moves: it carries on from
    // the time so far and then advances one frame step per drawn frame.
    qv::core::CTimeManager::Instance();
    // Rounded down and raised by one, so the game's time never steps back: 1234.6 ms so far
    // becomes 1235. The steps below count on a new time manager taking the clock's reading as its
    // zero. It is built while the clock reads 0, and the jump to sofar then makes the game's time
    // carry on from there.
    const double sofar = std::floor(qv::core::CTimeManager::GetRealTime()) + 1.0;
    m_ClockMs = 0.0;
    qv::core::CTimeManager::SetClock([this] { return m_ClockMs; });
    { qv::core::CTimeManager rebase; }
    m_ClockMs = sofar;

    // Holds back everything written to standard error until the game has ended; it is then stored
    // in the outcome and printed in one piece.
    testing::internal::CaptureStderr();
    // Declared outside the platform's block below, so the host outlives the platform object that
    // draws through it.
    FrameHost host(*this);
    // Without a host of its own installed, the platform object installs its own.
    qv::graphics::SetRenderHost(PlatformPresents ? nullptr : &host);
    // The scenario's thread starts at once but waits for the first drawn frame. A game that ends
    // before drawing one wakes it too, and this becomes a failed step instead of an endless wait.
    std::thread player([this, &scenario] {
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            m_Turn.wait(lock, [this] { return m_ScenarioTurn || m_GameOver; });
        }
        // An exception leaving a thread's function would end the whole process, so failed steps
        // and standard exceptions become the outcome's Failure text here.
        try
        {
            if (m_GameOver)
                Fail("the game left its loop before it drew a frame");
            scenario(*this);
        }
        catch (const StepFailed& failed)
        {
            m_Outcome.Failure = failed.What;
        }
        catch (const std::exception& e)
        {
            m_Outcome.Failure = std::string("the scenario threw: ") + e.what();
        }
        std::lock_guard<std::mutex> lock(m_Lock);
        // Set together with giving up the turn: OnFrameDrawn wakes, sees that the scenario is done
        // and from then on no longer waits for it.
        m_ScenarioDone = true;
        m_ScenarioTurn = false;
        m_Turn.notify_all();
    });
    {
        qv::core::CStandaloneApplicationLinux platform;
        // ExitCode is stored before m_GameOver is set below, so NextFrame can quote it when it
        // reports that the game has left.
        m_Outcome.ExitCode = kd::RunGame(platform);
    }
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Wakes a scenario still waiting for a turn that no frame will bring any more; without
        // this the join below would not return.
        m_GameOver = true;
        m_Turn.notify_all();
    }
    // The scenario may go on after the game has ended, for instance to read the saved files, and
    // Run waits for it.
    player.join();
    // The music streams from the data set: it stops before the set is closed.
    qv::core::CAudioManager::DestroyInstance();
    qv::graphics::SetRenderHost(nullptr);
    m_Outcome.StandardError = testing::internal::GetCapturedStderr();
    if (!m_Outcome.StandardError.empty())
        std::fprintf(stderr, "%s", m_Outcome.StandardError.c_str());

    // Back to the steady clock, carrying on from the simulated time.
    const double now = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    // Makes the steady clock carry on from simulated time. With the steady clock at 5000000 and
    // 90000 simulated, the rebasing clock reads 4910000; the steady clock less that zero gives
    // 90000 again, and grows from there.
    const double advanced = m_ClockMs;
    qv::core::CTimeManager::SetClock([now, advanced] { return now - advanced; });
    { qv::core::CTimeManager rebase; }
    qv::core::CTimeManager::SetClock(qv::core::CTimeManager::ClockFunction());

    // The observer and the alert hook capture this driver, so they are removed before it can go
    // away.
    qv::diag::CLog::Instance().SetObserver(nullptr);
    qv::core::SetAlertCaptureHook(nullptr);
    unsetenv("QV_DATA_DIR");
    if (cwd[0] && chdir(cwd) != 0)
        std::perror("chdir");
    qv::misc::CGamePack::Reopen(nullptr);

    m_Outcome.Frames = m_Frames;
    for (const std::string& shot : m_Outcome.Screenshots)
        std::printf("screenshot: %s\n", shot.c_str());
    for (const std::string& line : m_Outcome.Errors)
        std::printf("logged error: %s\n", line.c_str());
    for (const std::string& line : m_Outcome.LuaErrors)
        std::printf("Lua error: %s\n", line.c_str());
    std::printf("frames drawn: %d (%.1f s of simulated time)\n", m_Frames, m_Frames * FrameMs / 1000.0);
    return m_Outcome;
}

// The end of one frame, on the game's thread. The order matters: the comparison needs the frame
// just drawn, the clock moves before the scenario looks, and work for the game thread is done
// before the turn passes, so the scenario finds it finished.
void SessionDriver::OnFrameDrawn(bool whereChanged)
{
    if (m_CompareEvery > 0 && ++m_SinceCompared >= m_CompareEvery)
    {
        m_SinceCompared = 0;
        CompareWithWholeFrame(whereChanged);
    }
    ++m_Frames;
    m_ClockMs += FrameMs;
    // The shipped script paces frames at the display rate; here time is
    // simulated, so frames follow each other as fast as they are computed.
    if (qv::core::CFrameLimiter::GetInterval() != 0)
        qv::core::CFrameLimiter::SetFrameRate(0);
    // An empty LogFile stands for "not asked yet": the paths are taken once, on the first frame
    // with an application.
    if (m_Outcome.LogFile.empty() && App())
    {
        m_Outcome.LogFile = Narrow(App()->GetAppDataFolder()) + "/log.qvlog";
        m_Outcome.SavesFile = Narrow(kd::CProfileManager::Instance().GetPath());
        m_Outcome.RecordsFile = Narrow(kd::CRecordTable::Instance().GetPath());
        m_Outcome.OptionsFile = Narrow(kd::CGameOptions::Instance().GetPath());
    }
    if (m_GameWork)
    {
        m_GameWork();
        m_GameWork = nullptr;
    }

    std::unique_lock<std::mutex> lock(m_Lock);
    if (!m_ScenarioDone)
    {
        m_ScenarioTurn = true;
        m_Turn.notify_all();
        // The game thread stands here for as long as the scenario has the turn, which is what lets
        // the scenario read the game's objects. NextFrame, WaitForExit and the scenario's end
        // clear the flag.
        m_Turn.wait(lock, [this] { return !m_ScenarioTurn; });
    }
    // The first quit is sent at once. After that the counter runs, so another follows on every
    // 600th frame for as long as the game goes on.
    if (m_ScenarioDone && (!m_QuitPushed || ++m_FramesAfterScenario % 600 == 0))
    {
        // The scenario is over but the program still runs (a step failed):
        // close the window, as a player would.
        m_QuitPushed = true;
        SDL_Event quit;
        SDL_zero(quit);
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
}

SessionDriver::Picture SessionDriver::ReadWindow() const
{
    Picture picture;
    ReadWindowInto(picture);
    return picture;
}

// Must run on the thread where the GL context is current. An empty Rgba with both sizes 0 means
// there was nothing to read. Clearing keeps the vector's memory, so repeated reads of one size do
// not allocate the picture again.
void SessionDriver::ReadWindowInto(Picture& picture) const
{
    picture.Width = picture.Height = 0;
    picture.Rgba.clear();
    qv::core::CStandaloneApplicationLinux* platform = qv::core::CStandaloneApplicationLinux::GetInstance();
    // The window drawn into: the platform's, or the driver's of another size.
    int w = 0, h = 0;
    if (platform && platform->GetWindow() && SDL_GL_GetCurrentWindow())
        SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &w, &h);
    if (w <= 0 || h <= 0)
        return;
    picture.Rgba.resize(size_t(w) * size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The back buffer holds the frame just drawn, since the read comes before the platform swaps.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, picture.Rgba.data());
    // GL's rows run bottom up; the picture's top down: the rows are swapped
    // in place, pairwise from the ends.
    picture.Width = w;
    picture.Height = h;
    const size_t row = size_t(w) * 4;
    std::vector<uint8_t> kept(row);
    // Half the rows are enough, and the middle row of an odd height stays: with h = 5, rows 0 and
    // 4 then 1 and 3 change places.
    for (int y = 0; y < h / 2; ++y)
    {
        uint8_t* const top = &picture.Rgba[size_t(y) * row];
        uint8_t* const bottom = &picture.Rgba[size_t(h - 1 - y) * row];
        std::memcpy(kept.data(), top, row);
        std::memcpy(top, bottom, row);
        std::memcpy(bottom, kept.data(), row);
    }
}

// Takes the picture by value because it changes it: alpha is set to opaque, so that what blending
// left in that channel does not make the saved image see-through. Returns an empty string and
// notes an error where the file cannot be written.
std::string SessionDriver::WritePng(const std::string& name, Picture picture)
{
    for (size_t i = 3; i < picture.Rgba.size(); i += 4)
        picture.Rgba[i] = 255;
    const std::filesystem::path folder = std::filesystem::path(qvtest::BinaryDir()) / "artefacts";
    std::error_code ec;
    // A folder that cannot be made is not reported here; writing the file then fails and says so.
    std::filesystem::create_directories(folder, ec);
    const std::string path = (folder / (m_ShotPrefix + "_" + name + ".png")).string();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.Width);
    image.height = static_cast<png_uint_32>(picture.Height);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, picture.Rgba.data(), 0, nullptr))
    {
        m_Outcome.Errors.push_back("picture " + name + ": cannot write " + path);
        return std::string();
    }
    return path;
}

SessionDriver::Picture SessionDriver::ReadFrame()
{
    Picture read;
    // The scenario's thread has no GL context, so the reading is done by the game thread in the
    // next frame.
    OnGameThread([&] { read = ReadWindow(); });
    return read;
}

// For the scenario's thread only, and only in its turn. The first check finds the work still set
// and gives up the turn; OnFrameDrawn runs it and clears it, so normally one frame passes. The
// caller waits here, which is why the work may refer to the caller's locals.
void SessionDriver::OnGameThread(const std::function<void()>& work)
{
    m_GameWork = work;
    WaitFor("the work on the game thread", 3, [this] { return !m_GameWork; });
}

void SessionDriver::Screenshot(const std::string& name)
{
    Picture picture = ReadFrame();
    if (picture.Rgba.empty())
    {
        m_Outcome.Errors.push_back("screenshot " + name + ": no window to read");
        return;
    }
    // Each pixel's red, green and blue are packed into one number, so the set's size is the count
    // of distinct colours. A frame of a single colour gives 1, which lets a scenario tell a blank
    // screen.
    std::set<uint32_t> colours;
    for (size_t x = 0; x < picture.Rgba.size(); x += 4)
        colours.insert(uint32_t(picture.Rgba[x]) << 16 | uint32_t(picture.Rgba[x + 1]) << 8 | picture.Rgba[x + 2]);
    const std::string path = WritePng(name, picture);
    if (path.empty())
        return;
    m_Outcome.Screenshots.push_back(path);
    m_Outcome.ScreenshotColours.push_back(colours.size());
}

// With every = 3, the third, sixth and ninth frames from here on are compared; 0 or less turns
// comparing off. The moment is only a label for the differences found.
void SessionDriver::CompareFrames(int every, const std::string& moment)
{
    m_CompareEvery = std::max(every, 0);
    m_SinceCompared = 0;
    m_Moment = moment;
}

// Swapping with an empty result both hands over the tally and starts it anew.
SessionDriver::FrameComparison SessionDriver::TakeFrameComparison()
{
    FrameComparison taken;
    std::swap(taken, m_Comparison);
    return taken;
}

// Draws the present frame a second time in full and compares the two, to find places a partial
// drawing failed to bring up to date. It returns early, without counting, where there is no
// application, nothing to read, or the size changed between the readings.
void SessionDriver::CompareWithWholeFrame(bool whereChanged)
{
    qv::core::CApplication* app = App();
    // Read into the pictures of the comparison before, whose memory serves
    // again.
    Picture& drawn = m_Drawn;
    ReadWindowInto(drawn);
    if (!app || drawn.Rgba.empty())
        return;
    // The same frame again, drawn whole over what the window holds.
    qv::graphics::opengl::COpenGL::Get().ForgetSentFrame();
    // The rendering below presents as well and would enter OnFrameDrawn again from within itself.
    // The flag makes the host ignore that presentation, so it neither counts as a frame nor moves
    // the clock.
    m_RedrawingWhole = true;
    app->Render();
    m_RedrawingWhole = false;
    Picture& whole = m_Whole;
    ReadWindowInto(whole);
    if (whole.Rgba.size() != drawn.Rgba.size())
        return;
    ++m_Comparison.Compared;
    m_Comparison.WhereChanged += whereChanged ? 1 : 0;
    // Most frames are the same to the byte; the others pixel by pixel.
    if (std::memcmp(drawn.Rgba.data(), whole.Rgba.data(), drawn.Rgba.size()) == 0)
        return;
    const int w = drawn.Width;
    size_t count = 0;
    // The box starts inside out, so the first differing pixel sets all four edges.
    int x0 = w, y0 = drawn.Height, x1 = -1, y1 = -1;
    // Three bytes of each pixel are compared, leaving alpha out.
    for (size_t i = 0; i < drawn.Rgba.size(); i += 4)
        if (std::memcmp(&drawn.Rgba[i], &whole.Rgba[i], 3) != 0)
        {
            ++count;
            // Byte offset to pixel: in a picture 1024 wide, i = 8200 is pixel 2050, which is x = 2
            // in row 2.
            const int x = int(i / 4 % size_t(w)), y = int(i / 4 / size_t(w));
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    // Reached when the pictures differ in alpha only: the frame counts as compared but not as
    // differing.
    if (count == 0)
        return;
    ++m_Comparison.Differing;
    // Only the first eight are described, while Differing goes on counting.
    if (m_Comparison.Differences.size() < 8)
        m_Comparison.Differences.push_back(
            m_Moment + ", frame " + std::to_string(m_Frames) + (whereChanged ? " (drawn where it changed)" : "") +
            ": " + std::to_string(count) + " pixels differ in x " + std::to_string(x0) + "-" + std::to_string(x1) +
            ", y " + std::to_string(y0) + "-" + std::to_string(y1) + "; the screen: " + DescribeScreen());
    if (m_DifferenceSaved)
        return;
    // Only the first differing pair is written as pictures, whatever number of frames differ after
    // it.
    m_DifferenceSaved = true;
    WritePng("differs_drawn", drawn);
    WritePng("differs_whole", whole);
}

// Gives the turn to the game and returns after its next frame, still in step with it. If the game
// ends instead, it throws, so a scenario that expects the end must use WaitForExit. Widget
// pointers taken before the call may be gone after it.
void SessionDriver::NextFrame(const char* step)
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_ScenarioTurn = false;
    m_Turn.notify_all();
    m_Turn.wait(lock, [this] { return m_ScenarioTurn || m_GameOver; });
    if (m_GameOver)
    {
        lock.unlock();
        Fail(std::string(step) + ": the game left its loop (exit code " + std::to_string(m_Outcome.ExitCode) + ")");
    }
}

// Looks before each frame and once more after the last, so maxFrames = 3 means up to four looks,
// and a condition that already holds costs no frame. The condition runs on the scenario's thread
// while the game stands still.
void SessionDriver::WaitFor(const std::string& step, int maxFrames, const std::function<bool()>& done)
{
    for (int i = 0; i < maxFrames; ++i)
    {
        if (done())
            return;
        NextFrame(step.c_str());
    }
    if (done())
        return;
    Fail(step + " did not happen within " + std::to_string(maxFrames) + " frames; the screen: " + DescribeScreen());
}

// The same hand-over as in NextFrame, but here the game's end is the success and running out of
// frames is the failure.
void SessionDriver::WaitForExit(const std::string& step, int maxFrames)
{
    for (int i = 0; i < maxFrames; ++i)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_ScenarioTurn = false;
        m_Turn.notify_all();
        m_Turn.wait(lock, [this] { return m_ScenarioTurn || m_GameOver; });
        if (m_GameOver)
            return;
    }
    Fail(step + " did not happen within " + std::to_string(maxFrames) + " frames; the screen: " + DescribeScreen());
}

// Ends the scenario by an exception that only the scenario's thread catches, so it must not be
// called from the game's thread.
void SessionDriver::Fail(const std::string& what) const { throw StepFailed{what}; }

// Follows the chain of child windows from the main one to the innermost, so an open dialog is
// found before the window beneath it.
qv::gui::CBaseWindow* SessionDriver::FrontWindow() const
{
    qv::core::CApplication* app = App();
    if (!app)
        return nullptr;
    qv::gui::CBaseWindow* window = app->GetWidgetManager().GetMainWindow().get();
    while (window && window->GetChildWindow())
        window = window->GetChildWindow().get();
    return window;
}

// Null unless the widget is in the front window and neither it nor a parent below that window is
// hidden or dead. A button of a window behind a dialog is therefore not shown. The result is a
// plain pointer, good for the present turn only.
qv::gui::CBaseWidget* SessionDriver::Shown(const char* id) const
{
    qv::gui::CBaseWindow* front = FrontWindow();
    if (!front)
        return nullptr;
    qv::gui::WidgetPtr found = front->GetWidget(qv::StringA88(id), true);
    if (!found)
        return nullptr;
    for (const qv::gui::CBaseWidget* w = found.get(); w && w != front;)
    {
        if (w->GetFlags() & (qv::gui::CBaseWidget::FlagHidden | qv::gui::CBaseWidget::FlagDead))
            return nullptr;
        // Only a CWidget can name its parent; for another kind the walk ends here and the widget
        // counts as shown.
        const qv::gui::CWidget* child = dynamic_cast<const qv::gui::CWidget*>(w);
        w = child ? child->GetParentWidget() : nullptr;
    }
    return found.get();
}

// An empty result may mean an empty text, a widget not shown, or one that is neither label nor
// edit field.
std::wstring SessionDriver::TextOf(const char* id) const
{
    qv::gui::CBaseWidget* w = Shown(id);
    if (auto* label = dynamic_cast<qv::gui::CLabelWidget*>(w))
        return label->GetText();
    if (auto* edit = dynamic_cast<qv::gui::CEditWidget*>(w))
        return edit->GetText();
    return std::wstring();
}

kd::CGameWindow* SessionDriver::GameWindow() const
{
    qv::core::CApplication* app = App();
    return app ? dynamic_cast<kd::CGameWindow*>(app->GetWidgetManager().GetMainWindow().get()) : nullptr;
}

std::string SessionDriver::DescribeScreen() const
{
    qv::gui::CBaseWindow* front = FrontWindow();
    if (!front)
        return "no window";
    std::ostringstream out;
    qv::core::CApplication* app = App();
    qv::gui::CBaseWindow* main = app ? app->GetWidgetManager().GetMainWindow().get() : nullptr;
    out << "main window \"" << (main ? main->GetId().c_str() : "") << "\", front window \"" << front->GetId().c_str()
        << "\" showing [";
    const char* sep = "";
    // Lists only the front window's direct children, leaving out hidden ones and those without an
    // id.
    for (const qv::gui::WidgetPtr& w : front->GetWidgets())
        if (!(w->GetFlags() & qv::gui::CBaseWidget::FlagHidden) && !w->GetId().empty())
        {
            out << sep << w->GetId().c_str();
            sep = ", ";
        }
    out << "]";
    return out.str();
}

// Waits out animations, since a click aimed at a moving button could miss it. The position has to
// stay the same on three looks after the first: the same place seen four times counts 0, 1, 2, 3.
// A move, or a spell of being hidden or unavailable, starts the count again.
void SessionDriver::WaitStill(const char* id, int maxFrames)
{
    qv::misc::Vector<float> last(-1.0f, -1.0f);
    int still = 0;
    const std::string step = std::string("the button \"") + id + "\" shown and still";
    WaitFor(step, maxFrames, [&] {
        qv::gui::CBaseWidget* w = Shown(id);
        if (!w || !w->IsAvailable())
        {
            still = 0;
            return false;
        }
        const qv::misc::Vector<float> at = w->GetAbsPos(true);
        still = (at.X == last.X && at.Y == last.Y) ? still + 1 : 0;
        last = at;
        return still >= 3;
    });
}

void SessionDriver::Click(const char* id, int maxFrames)
{
    WaitStill(id, maxFrames);
    // Not null here: WaitStill has just seen the widget, and no frame has passed since.
    qv::gui::CBaseWidget* w = Shown(id);
    const qv::misc::Vector<float> at = w->GetAbsPos(true);
    const qv::misc::Vector<float> size = w->GetSize();
    ClickAt(qv::misc::Vector<float>(at.X + size.X / 2.0f, at.Y + size.Y / 2.0f));
}

// Scales a point of the game's screen and adds the corner of the active area. With that corner at
// x = 128 and a scale of 0.5, x = 100 becomes 128 + 50 = 178. Without an application the point is
// only cut to whole numbers.
qv::misc::Vector<int> SessionDriver::ToWindowPixels(const qv::misc::Vector<float>& at) const
{
    qv::core::CApplication* app = App();
    if (!app)
        return qv::misc::Vector<int>(static_cast<int>(at.X), static_cast<int>(at.Y));
    const qv::misc::Rect<float> active = app->GetHooks().GetActiveRect();
    float sx = 1.0f, sy = 1.0f;
    app->GetHooks().GetScale(&sx, &sy);
    return qv::misc::Vector<int>(static_cast<int>(std::lround(active.X + at.X * sx)),
                                 static_cast<int>(std::lround(active.Y + at.Y * sy)));
}

void SessionDriver::Push(const SDL_Event& event)
{
    // SDL_PushEvent wants a pointer it may write through, hence the copy. Only a negative result
    // is an error; 0 means that an event filter dropped the event, which is let pass.
    SDL_Event copy = event;
    if (SDL_PushEvent(&copy) < 0)
        Fail(std::string("SDL refused an input event: ") + SDL_GetError());
}

// The state parameter has to refer to a field of this same event, which is how setting it changes
// what is pushed. Both events are queued in one turn, with no frame between press and release.
void SessionDriver::PushPressAndRelease(SDL_Event& event, Uint32 down, Uint32 up, Uint8& state)
{
    event.type = down;
    state = SDL_PRESSED;
    Push(event);
    event.type = up;
    state = SDL_RELEASED;
    Push(event);
}

void SessionDriver::MoveMouse(const qv::misc::Vector<float>& at)
{
    const qv::misc::Vector<int> p = ToWindowPixels(at);
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.x = p.X;
    e.motion.y = p.Y;
    Push(e);
}

void SessionDriver::ClickAt(const qv::misc::Vector<float>& at, Uint8 button)
{
    // The motion goes into the queue first, so the game's pointer is already at the spot when the
    // press arrives.
    MoveMouse(at);
    const qv::misc::Vector<int> p = ToWindowPixels(at);
    SDL_Event e;
    SDL_zero(e);
    e.button.x = p.X;
    e.button.y = p.Y;
    e.button.button = button;
    e.button.clicks = 1;
    PushPressAndRelease(e, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, e.button.state);
}

void SessionDriver::Key(SDL_Keycode key)
{
    SDL_Event e;
    SDL_zero(e);
    // Only the key code is filled in: the scan code and the modifiers stay 0.
    e.key.keysym.sym = key;
    PushPressAndRelease(e, SDL_KEYDOWN, SDL_KEYUP, e.key.state);
}

void SessionDriver::CloseWindow()
{
    qv::core::CStandaloneApplicationLinux* platform = qv::core::CStandaloneApplicationLinux::GetInstance();
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    // The event names the game's own window; without one the id is 0, which is no SDL window's id.
    e.window.windowID = platform && platform->GetWindow() ? SDL_GetWindowID(platform->GetWindow()) : 0;
    Push(e);
}

void SessionDriver::Type(const char* utf8)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_TEXTINPUT;
    // SDL's text event has a small fixed buffer, so longer text is cut to fit, terminator
    // included; a long text takes several calls.
    std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    Push(e);
}

// Only shifts by the level widget's place on the screen, with no scaling, so the result can go
// straight to MoveMouse or ClickAt. Without a level widget the point comes back unchanged.
qv::misc::Vector<float> SessionDriver::LevelToScreen(const qv::misc::Vector<float>& p) const
{
    kd::CGameWindow* window = GameWindow();
    kd::CLevelWidget* widget = window ? window->GetLevelWidget() : nullptr;
    if (!widget)
        return p;
    const qv::misc::Vector<float> origin = widget->GetAbsPos(true);
    return qv::misc::Vector<float>(origin.X + p.X, origin.Y + p.Y);
}

} // namespace gametest
