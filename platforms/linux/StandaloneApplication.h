#pragma once
// The Linux platform object: an SDL2 window with one OpenGL 2.1-compatible
// (compatibility profile, double-buffered) context, the non-blocking message
// loop with nested modal loops, screen modes (windowed or desktop full screen,
// keeping the one context), geometry, and the system cursor.
#include <SDL.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "linux/FramePresenter.h"
#include "linux/GLDriverPreload.h"
#include "linux/LinuxRenderHost.h"
#include "linux/PointerGrab.h"
#include "linux/ServerPointer.h"
#include "linux/WindowFrame.h"
#include "qv/core/ApplicationHooks.h"
#include "qv/core/SystemIntegration.h"

namespace qv { namespace core {

class CNoBusAutolaunch;

class CStandaloneApplicationLinux final : public CSystemIntegration
{
public:
    /// Records the object as the process-wide platform object and installs its
    /// drawing host unless another one is installed. From then on a write
    /// past the process's file size limit fails (EFBIG) instead of ending the
    /// process (SIGXFSZ is ignored). Until Init ends (the application lists
    /// the display modes before it), SDL is kept from starting a session bus
    /// of its own, and the GL driver's libraries load on a thread of their
    /// own while the application builds itself.
    CStandaloneApplicationLinux();
    ~CStandaloneApplicationLinux() override;

    bool Init() override;
    void Run() override;
    void Quit() override;
    void Shutdown() override;
    bool PreInit() override;
    void RunModalLoop() override;
    void EndModalLoop() override;
    /// A window of the size, its frame centred in the desktop's work area, or
    /// desktop full screen (the window given the display's size and place
    /// where no window manager does it; refused on a display larger than the
    /// GL driver draws).
    /// Its first frame makes the GL buffer take the window's size. A mode that
    /// cannot be set, or whose first frame cannot be shown (SDL or the X
    /// server refused it), is not kept: false, logged, the mode before put
    /// back.
    bool ChangeScreenMode(bool fullScreen, bool bpp32, unsigned width, unsigned height) override;
    bool GetDesktopSize(int* width, int* height) override;
    const EventRecord* GetCurrentEvent() override;
    void OnEventProcessed() override;
    void GetClientRect(misc::Rect<int>* out) override;
    void GetWindowRectForClient(misc::Rect<int>* inOut) override;
    void GetWorkArea(misc::Rect<int>* out) override;
    /// The displays' bounds together (SDL's, which it keeps: no request to
    /// the X server).
    bool GetScreenBounds(misc::Rect<int>* out) override;
    void ScreenToClient(misc::Vector<int>* inOut) override;
    void ClientToScreen(misc::Vector<int>* inOut) override;
    void SetCursorPos(const misc::Vector<int>& pos) override;
    void GetCursorPos(misc::Vector<int>* out) override;
    void SetCursor(int kind, bool show) override;
    int GetCursor() override;
    void ShowCursor(bool show) override;
    bool IsCursorVisible() override;

    /// The process-wide platform object (null when none exists).
    static CStandaloneApplicationLinux* GetInstance();
    /// Hide count of the system cursor kept at 0 or 1.
    static void HideSystemCursor();
    static void ShowSystemCursor();
    static bool IsSystemCursorHidden();

    /// Every display mode of the main display, largest first.
    static std::vector<ScreenResolution> EnumerateDisplayModes();

    /// Sets the window title (UTF-32 text).
    void SetTitle(const std::wstring& title) override;
    /// What to say about the X display the window was on once it went away
    /// ("the display \":1\" was lost ..."); empty until then. On its loss the
    /// message loop ends as on a quit (without the application's OnStop),
    /// having said it once on standard error and in the log, and nothing more
    /// is asked of the window system or drawn; the object's destruction then
    /// leaves the window, the GL context and SDL's video as they are.
    std::string GetDisplayLoss() const override;

    /// The engine's record of an SDL event (points as SDL gives them).
    static EventRecord TranslateEvent(const SDL_Event& event);
    /// SDL modifier bits to the widgets' keyboard state (Shift 1, Control 2, Alt 4).
    static int TranslateModifierFlags(unsigned sdlModifiers);
    /// The character the engine expects for a key that types no text
    /// (arrows, F-keys, Tab ...); 0 for keys that type text or are unknown.
    static int KeyToCharacter(int sdlKeycode);
    /// The engine key code of a key the widget manager cannot tell from its
    /// character: F9 to F12 and the punctuation keys (';' 186, '=' 187,
    /// ',' 188, '-' 189, '.' 190, '/' 191, '`' 192, '[' 219, '\\' 220,
    /// ']' 221, '\'' 222, whatever Shift makes of them); 0 for any other key.
    static int KeyToEngineCode(int sdlKeycode);
    SDL_Window* GetWindow() const { return m_Window; }
    SDL_GLContext GetContext() const { return m_Context; }
    bool IsFullScreen() const { return m_FullScreen; }
    /// Number of message loops running (0 outside Run).
    int GetLoopDepth() const { return m_LoopDepth; }
    /// Draws a frame through the application and shows it (CFramePresenter):
    /// whole, or only the rectangles that changed where the window keeps the
    /// rest. True when it was presented (false: unchanged, or no window). The
    /// message loop calls it once per pass.
    bool DrawFrame();
    /// How frames reach the window.
    CFramePresenter& GetPresenter() { return m_Presenter; }

    /// Waits until the GL driver's libraries, loaded on a thread of their own
    /// from the construction on, are loaded.
    void WaitForDriverPreload();

    /// While play holds the pointer (the application's cursor-clip flag) and
    /// the window has the focus, the X server holds it in the game's window
    /// too (CPointerGrab); let go as soon as either ends. The message loop
    /// calls it after the application's update, and after each event with
    /// `mayTake` false (it then only lets go).
    void HoldPointer(bool mayTake = true);
    /// Lets the pointer go at once, for a window of another program's over
    /// the game (a message box); the next pass takes it again where play
    /// still holds it.
    void ReleasePointer();
    /// ReleasePointer, on the thread that runs the window (from SDL's event
    /// watch; nothing on another thread).
    void ReleasePointerOnItsThread();
    /// Whether the X server holds the pointer for the game, as far as the
    /// platform knows.
    bool HoldsPointer() const { return m_PointerGrab.Held(); }

private:
    void MessageLoop();
    void ProcessEvent(const SDL_Event& event);
    void ScaleToDrawable(float* fx, float* fy) const;
    /// What the constructor set up for the start-up ends: the driver's
    /// loading is waited for, the environment put back.
    void EndStartUp();
    /// Watches the X display the window is on (CDisplayLoss), when it is one.
    void WatchDisplay();
    /// As the focus comes back: a button SDL still takes for held that the
    /// X server says is not (let go while the focus was away, outside the
    /// window) gets its release (ServerPointer.h). While one is still down,
    /// the server is asked again at each pass of the loop until it is up.
    void MatchButtonsToTheServer();
    /// SDL's event filter while the window is on an X display: each X event
    /// SDL takes in is shown to the press places (CPressPlaces) and to the
    /// grab (the pointer entering the window) and goes no further; every
    /// other event goes on to the filter that was set before.
    static int SDLCALL FilterXEvents(void* platform, SDL_Event* event);
    /// SDL's video runs and its display was not lost: calls that reach the
    /// window system may be made.
    bool Serves() const;
    /// True once the display was lost: the loss is reported (once) and every
    /// loop is told to end.
    bool EndsForLostDisplay();
    /// Logs the X protocol errors the handler met since the last pass.
    void ReportXProtocolErrors();

    /// The window's mode and place, to put back a mode that cannot be used.
    struct Place
    {
        bool FullScreen = false;
        int Width = 0;
        int Height = 0;
        int X = 0;
        int Y = 0;
    };
    Place TakePlace() const;
    /// Puts `place` back after a mode that could not be used (logged when
    /// that fails too).
    void PutBack(const Place& place);
    /// The frame round the window: the window manager's word on it, read
    /// from the X server while the window is not full screen (SDL learns it
    /// only once its events are pumped, after the start's mode is set), and
    /// kept for the full screen, which has none. SDL's word where the window
    /// manager said nothing.
    FrameExtents Frame();
    /// At the start, the window just shown: its frame, asked of the window
    /// manager where it has not said it yet.
    void LearnFrame();
    /// The desktop's work area on the window's display (the screen less the
    /// panels), cut to the largest buffer the GL driver draws.
    SDL_Rect UsableBounds() const;
    /// Whether the GL driver draws a buffer of the display's size; otherwise
    /// false and why.
    bool DrawsWholeScreen(std::string* why) const;
    /// Puts a window of `width` x `height` where its frame is centred in the
    /// work area.
    void PlaceWindow(int width, int height);
    /// Whether the window, as the X server has it, shows with its frame whole
    /// in the work area (true off X11).
    bool WholeInWorkArea();
    /// Desktop full screen; where no window manager answers SDL's request,
    /// the window is given the display's size and place itself. False (with
    /// the reason) when SDL refuses it.
    bool EnterFullScreen(std::string* why);
    /// A window of the size, its frame centred in the work area (also a
    /// window of that size whose frame reaches out of it): out of full
    /// screen first, and given the size on the X server even where SDL
    /// already reports it.
    bool EnterWindow(int width, int height, std::string* why);
    /// The X window's size as the server has it (false off X11).
    bool XWindowSize(int* width, int* height) const;
    /// Whether a window manager that follows the desktop conventions (EWMH)
    /// runs on the window's display.
    bool WindowManagerRuns() const;

    CLinuxRenderHost m_RenderHost;
    CFramePresenter m_Presenter;
    CPointerGrab m_PointerGrab;
    CPressPlaces m_PressPlaces;
    /// FilterXEvents is SDL's event filter.
    bool m_FiltersXEvents = false;
    /// The event filter set before FilterXEvents, while it is set.
    SDL_EventFilter m_PreviousFilter = nullptr;
    void* m_PreviousFilterData = nullptr;
    /// A button was still down as the focus came back: its release may go
    /// to another window (MatchButtonsToTheServer).
    bool m_WatchingButtons = false;
    std::thread::id m_MainThread;
    std::vector<graphics::ScreenRect> m_Regions;
    /// The window's X display (`Display*`) and window; null and 0 off X11.
    void* m_XDisplay = nullptr;
    unsigned long m_XWindow = 0;
    std::unique_ptr<CNoBusAutolaunch> m_NoBusAutolaunch;
    CGLDriverPreload m_DriverPreload;
    SDL_Window* m_Window = nullptr;
    SDL_GLContext m_Context = nullptr;
    /// One record per loop depth; entry 0 is never used.
    std::vector<EventRecord> m_Events;
    int m_LoopDepth = 0;
    bool m_EndModal = false;
    bool m_Quit = false;
    bool m_LossReported = false;
    int m_CursorType = CursorPointer;
    bool m_CursorVisible = true;
    bool m_FullScreen = false;
    bool m_VideoInit = false;
    FrameExtents m_Frame;
    bool m_FrameKnown = false;
    /// The largest buffer the GL driver draws (its largest viewport); 0
    /// while unknown.
    int m_LargestDrawableWidth = 0;
    int m_LargestDrawableHeight = 0;
    SDL_Cursor* m_Cursors[3] = {nullptr, nullptr, nullptr};
};

}} // namespace qv::core
