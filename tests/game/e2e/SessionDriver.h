#pragma once
// A whole session of the real game driven like a player drives it: the
// program runs its own loop on the offscreen driver with the shipped data
// (bin/data/game.pack) and a fresh home folder, and a scenario plays against
// it on a second thread, one frame at a time. The two threads take turns:
// the game thread stops at the end of every drawn frame and hands the frame
// to the scenario, which looks at the widgets and the level, pushes SDL
// events (they reach the game through its own event loop on the next
// frame) and hands the frame back. So the scenario never runs beside the
// game, and everything it reads stands still while it reads.
//
// Time is simulated: the time manager's clock moves 16 ms per frame and the
// frame pacing is switched off, so a minute of play takes as long as its
// frames take to compute.
//
// Frames may be drawn only where they changed, as the platform draws them on
// the offscreen driver, whose pixel buffer keeps the frame drawn last; the
// driver can then read such a frame, draw the same frame again whole and
// compare the two pixel by pixel.
#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qv/misc/Vector.h"
#include "support/TempFolder.h"

namespace qv { namespace gui {
class CBaseWindow;
class CBaseWidget;
}} // namespace qv::gui

namespace kd {
class CGameWindow;
class CLevel;
}

namespace gametest {

class SessionDriver
{
public:
    /// What a run left behind.
    struct Outcome
    {
        int ExitCode = -1;
        /// Log lines at error level, "channel: text".
        std::vector<std::string> Errors;
        /// Log lines that report a Lua error, whatever their level.
        std::vector<std::string> LuaErrors;
        /// What the program wrote to standard error.
        std::string StandardError;
        /// The first step that did not happen ("" when every step did).
        std::string Failure;
        /// Screenshots written, full paths, and how many colours each holds.
        std::vector<std::string> Screenshots;
        std::vector<size_t> ScreenshotColours;
        /// Frames the game drew.
        int Frames = 0;
        /// The game's log and the player's files (saves, records, options);
        /// they stay on disk until the driver goes.
        std::string LogFile, SavesFile, RecordsFile, OptionsFile;
    };

    /// A step that did not happen; thrown on the scenario thread only.
    struct StepFailed
    {
        std::string What;
    };

    static constexpr double FrameMs = 16.0;

    /// Screenshots are named "<shotPrefix>_<name>.png". The player's home
    /// folder is `home` when given (a later start on the same player's
    /// files), otherwise a fresh one of the driver's own.
    explicit SessionDriver(std::string shotPrefix, std::string home = std::string());
    ~SessionDriver();
    SessionDriver(const SessionDriver&) = delete;
    SessionDriver& operator=(const SessionDriver&) = delete;

    /// The start-up pictures are clicked away one by one as they show (a
    /// player who does not wait), instead of being watched to their end.
    bool ClickThroughLogos = false;
    /// Frames are drawn only where they changed, as on the offscreen driver
    /// whose pixel buffer keeps the frame drawn last; set before Run.
    bool DrawWhereChanged = false;
    /// The game draws into a hidden window of this many pixels with its GL
    /// context instead of into its own 1024 x 768 one (0: its own), its
    /// screen scaled into it as into a player's window of that size (the
    /// offscreen driver cannot give a window's buffer another size); set
    /// before Run.
    int ViewWidth = 0, ViewHeight = 0;
    /// The platform object draws and shows every frame with its own drawing
    /// host, as on a player's screen, instead of handing it to the driver
    /// before it is shown; the scenario's turn then comes once per frame in
    /// the game's update (the game's widget of its own updates a child of
    /// the driver's), when the frame before has been shown. Frames are not
    /// compared with whole frames then (CompareFrames). Set before Run.
    bool PlatformPresents = false;

    /// What comparing frames with the same frames drawn whole found.
    struct FrameComparison
    {
        int Compared = 0;     ///< frames compared
        int WhereChanged = 0; ///< of them, drawn only where they changed
        int Differing = 0;    ///< of them, with pixels the whole frame has not
        /// The first few differing frames, described.
        std::vector<std::string> Differences;
    };

    /// Runs the real game until it leaves its loop, with `scenario` playing
    /// on its own thread. When the scenario returns or a step fails, the
    /// program is asked to quit as a window close would. A driver may run
    /// the game again: the player's home folder stays, so the next start is
    /// a returning player's.
    Outcome Run(const std::function<void(SessionDriver&)>& scenario);

    // --- for the scenario ---

    /// Hands the current frame back and waits for the next one. A step
    /// failure when the game left its loop meanwhile.
    void NextFrame(const char* step);
    /// Waits until `done` holds, at most `maxFrames` frames; otherwise the
    /// step fails with "<step> did not happen within N frames" and what the
    /// screen showed.
    void WaitFor(const std::string& step, int maxFrames, const std::function<bool()>& done);
    /// Waits until the program has left its loop (after an exit the
    /// scenario asked for); the step fails when it still runs after
    /// `maxFrames` frames.
    void WaitForExit(const std::string& step, int maxFrames);
    /// Fails the step now.
    [[noreturn]] void Fail(const std::string& what) const;

    /// The innermost open window (main window, then its child windows).
    qv::gui::CBaseWindow* FrontWindow() const;
    /// A widget of the front window with this id that is shown (it and
    /// every parent up to the window not hidden); null otherwise.
    qv::gui::CBaseWidget* Shown(const char* id) const;
    /// The text of the front window's label or edit box `id` (empty when none).
    std::wstring TextOf(const char* id) const;
    /// The game window when it is the main window.
    kd::CGameWindow* GameWindow() const;
    /// Ids of the front window and of its shown children, for failure messages.
    std::string DescribeScreen() const;

    /// Waits until the widget is shown, usable and has stood still for a few
    /// frames (windows slide in).
    void WaitStill(const char* id, int maxFrames = 600);
    /// WaitStill, then clicks the widget's middle with the left button (the
    /// game sees the click on the next frame).
    void Click(const char* id, int maxFrames = 600);
    /// Mouse events at a point of the virtual screen (the game's 1024x768 or
    /// whatever the game window's size is), given in window pixels to SDL.
    void MoveMouse(const qv::misc::Vector<float>& at);
    void ClickAt(const qv::misc::Vector<float>& at, Uint8 button = SDL_BUTTON_LEFT);
    /// A key pressed and released.
    void Key(SDL_Keycode key);
    /// The window system asks the game's window to close.
    void CloseWindow();
    /// Text typed (SDL's text-input event).
    void Type(const char* utf8);

    /// The player's home folder of this run (XDG_DATA_HOME).
    const std::string& HomeFolder() const { return m_HomePath; }

    /// Runs `work` on the game thread (where the GL context is current) at
    /// the next turn, before the scenario has it, and waits for that turn.
    void OnGameThread(const std::function<void()>& work);

    /// A point of the level in virtual-screen coordinates.
    qv::misc::Vector<float> LevelToScreen(const qv::misc::Vector<float>& p) const;

    /// Asks for a screenshot of the frame drawn next, saved as
    /// artefacts/<prefix>_<name>.png in the build folder; waits for it.
    void Screenshot(const std::string& name);

    /// The pixels of a frame: RGBA bytes, top row first.
    struct Picture
    {
        int Width = 0, Height = 0;
        std::vector<uint8_t> Rgba;
    };
    /// The frame drawn next, as the window holds it (empty without a
    /// window); waits for it.
    Picture ReadFrame();
    /// Writes the picture as artefacts/<prefix>_<name>.png (opaque); the
    /// path, or "" (with an error noted) when it cannot be written.
    std::string WritePng(const std::string& name, Picture picture);

    /// From the next frame on, every `every`th frame (0: none) is read as
    /// drawn, drawn again whole and read again: the two must hold the same
    /// pixels. `moment` names the frames in the descriptions. The first
    /// differing frame is saved as artefacts/<prefix>_differs_drawn.png and
    /// _whole.png.
    void CompareFrames(int every, const std::string& moment = std::string());
    /// What the comparisons found since the last call.
    FrameComparison TakeFrameComparison();

private:
    friend class FrameHost;
    friend class TurnWidget;
    /// Game thread, at the end of each drawn frame (`whereChanged`: drawn
    /// only where it changed).
    void OnFrameDrawn(bool whereChanged);
    /// Game thread: the frame just drawn against the same frame drawn whole.
    void CompareWithWholeFrame(bool whereChanged);
    /// Game thread: the window's pixels; empty without a window.
    Picture ReadWindow() const;
    /// The same into `picture`, whose memory is used again: a frame read
    /// into the same picture as the one before asks for no new memory (with
    /// the address sanitizer a picture's worth is mapped afresh, and its
    /// pages faulted in, at every allocation).
    void ReadWindowInto(Picture& picture) const;

    void Push(const SDL_Event& event);
    /// `event` pushed as `down`, then as `up`; `state` is its pressed field.
    void PushPressAndRelease(SDL_Event& event, Uint32 down, Uint32 up, Uint8& state);
    qv::misc::Vector<int> ToWindowPixels(const qv::misc::Vector<float>& at) const;

    std::mutex m_Lock;
    /// Log lines may come from the audio thread too.
    std::mutex m_LogLock;
    std::condition_variable m_Turn;
    bool m_ScenarioTurn = false;
    bool m_ScenarioDone = false;
    bool m_GameOver = false;
    int m_Frames = 0;
    int m_FramesAfterScenario = 0;
    bool m_QuitPushed = false;
    double m_ClockMs = 0.0;
    std::function<void()> m_GameWork;
    std::string m_ShotPrefix;
    int m_CompareEvery = 0;
    int m_SinceCompared = 0;
    std::string m_Moment;
    bool m_RedrawingWhole = false;
    FrameComparison m_Comparison;
    bool m_DifferenceSaved = false;
    /// The pictures of the last comparison (game thread), kept for the next.
    Picture m_Drawn, m_Whole;
    /// The fresh home folder of the driver's own, when it is given none.
    std::unique_ptr<qvtest::TempFolder> m_Home;
    std::string m_HomePath;
    Outcome m_Outcome;
};

} // namespace gametest
