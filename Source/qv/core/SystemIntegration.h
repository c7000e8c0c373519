#pragma once
// The engine's one door to the operating system. The application holds one
// platform object, drives it (start-up, message loop, screen modes, geometry,
// cursor) and is driven back through the calls of qv::core::CPlatformLoop
// (core/PlatformLoop.h), which act on the current application.
#include <cstdint>
#include <string>

#include "qv/core/SystemIntegrationGeometry.h"

namespace qv { namespace core {

/// The event the innermost message loop is dispatching, as the platform object
/// translated it for the widgets. Points are drawable pixels with a top-left
/// origin (the space GetClientRect reports).
struct EventRecord
{
    enum Kind : uint32_t
    {
        EventOther = 0, ///< nothing the widgets take (window, quit, wheel ...)
        EventMouseDown = 1,
        EventMouseUp = 2,
        EventMouseMove = 3,
        EventKeyDown = 4,
        EventKeyUp = 5,
        EventText = 6
    };
    /// Button of a press or release.
    enum Button
    {
        ButtonOther = 0,
        ButtonLeft = 1,
        ButtonRight = 2,
        ButtonMiddle = 3
    };
    /// Bits of the buttons held during a move.
    enum HeldButton
    {
        HeldLeft = 1,
        HeldRight = 2,
        HeldMiddle = 4
    };

    uint32_t Type = EventOther;
    int X = 0;
    int Y = 0;
    int Button = ButtonOther;
    uint32_t Held = 0;
    /// A key that types no text as the character the engine expects (arrows
    /// 0xF700.., F1 0xF704.., Insert 0xF727 .. Page Down 0xF72D, Tab 9, Return
    /// 13, keypad Enter 3, Escape 27, Backspace 127); a key that types text as
    /// its own ASCII character (letters in lower case); 0 for any other key.
    int Key = 0;
    /// The engine key code of a key whose character has none in the widget
    /// manager's table (F9 to F12, the punctuation keys 186..192 and
    /// 219..222), settled by the platform; 0 lets the manager translate Key.
    int KeyCode = 0;
    /// Modifier keys held: Shift 1, Control 2, Alt 4.
    int Modifiers = 0;
    /// The typed text of an EventText, UTF-8, terminated.
    char Text[32] = {};
    /// The platform's own event number; only the platform reads it.
    uint32_t NativeType = 0;
};

/// Cursor kinds shared with the GUI cursor.
enum CursorKind
{
    CursorPointer = 0,
    CursorHand = 1,
    CursorText = 2,
    CursorHourglass = 3,
    CursorCustom = 4,
    CursorNone = 5
};

// The destructor is inline so that the interface's vtable and type information come
// with every layer that uses it, not only with the application that starts it.
class CSystemIntegration
{
public:
    virtual ~CSystemIntegration() = default;

    /// Creates the window, drawing context and whatever the loop needs.
    virtual bool Init() = 0;
    /// Runs the message loop until Quit; returns when it ends.
    virtual void Run() = 0;
    /// Ends every running message loop, nested ones included. Final.
    virtual void Quit() = 0;
    /// Platform clean-up at the application's shutdown; may do nothing.
    virtual void Shutdown() = 0;
    /// Asked before Init; false stops the start-up silently.
    virtual bool PreInit() = 0;
    /// Runs the message loop once more, nested, until EndModalLoop or Quit.
    virtual void RunModalLoop() = 0;
    /// Makes the innermost running loop return after its current idle pass.
    virtual void EndModalLoop() = 0;
    /// Switches window or display to the mode (pixels); true on success.
    virtual bool ChangeScreenMode(bool fullScreen, bool bpp32, unsigned width, unsigned height) = 0;
    /// Size of the current display mode in pixels.
    virtual bool GetDesktopSize(int* width, int* height) = 0;
    /// The event the innermost loop is dispatching (null outside dispatch).
    virtual const EventRecord* GetCurrentEvent() = 0;
    /// Called after the application handled the current event.
    virtual void OnEventProcessed() = 0;
    /// 0, 0, width, height of the game view in pixels (all 0 without a view).
    virtual void GetClientRect(misc::Rect<int>* out) = 0;
    /// Replaces Width/Height by the outer size of a window with that client size.
    virtual void GetWindowRectForClient(misc::Rect<int>* inOut) = 0;
    /// Screen area usable by windows (only Width and Height are meaningful).
    virtual void GetWorkArea(misc::Rect<int>* out) = 0;
    /// The screen the pointer moves on (every display together), in screen
    /// coordinates; false, with nothing written, where it is not known.
    virtual bool GetScreenBounds(misc::Rect<int>* /*out*/) { return false; }
    /// Screen point (top-left origin) to client point (top-left of the view).
    virtual void ScreenToClient(misc::Vector<int>* inOut) = 0;
    /// Client point to screen point.
    virtual void ClientToScreen(misc::Vector<int>* inOut) = 0;
    /// Moves the system pointer to a screen point.
    virtual void SetCursorPos(const misc::Vector<int>& pos) = 0;
    /// Pointer position in screen coordinates.
    virtual void GetCursorPos(misc::Vector<int>* out) = 0;
    /// Stores the cursor kind; shows the cursor when show is true.
    virtual void SetCursor(int kind, bool show) = 0;
    /// The stored cursor kind.
    virtual int GetCursor() = 0;
    /// Shows (setting the shape for kinds 0..3) or hides the system cursor.
    virtual void ShowCursor(bool show) = 0;
    /// The stored visible flag.
    virtual bool IsCursorVisible() = 0;
    /// Sets the window's title; platforms without a title bar ignore it.
    virtual void SetTitle(const std::wstring& /*title*/) {}
    /// Empty while the window system serves the game. Once the display the
    /// game's window was on went away, what to tell the player about it: the
    /// message loop has ended as on a quit, the game ends with a failure
    /// status, and nothing more is asked of the window system.
    virtual std::string GetDisplayLoss() const { return std::string(); }
};

}} // namespace qv::core
