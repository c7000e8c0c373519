#pragma once
// Connects the widget tree to the application and the platform: owns the
// current main window (switching main windows between frames, or before the
// next platform event when a new one waits, so that input goes to the window
// the player will see), updates and draws it once per frame, and turns each
// platform event into calls of its input handlers, with pointer positions
// mapped from window pixels into the virtual screen and then into the main
// window's coordinates. It keeps the modifier-key state that scripts read
// with GetKeyboardState.
//
// Events (the platform object's translated record; points are window pixels
// with a top-left origin):
//  - left / right / middle button down and up: OnMouseDown / OnMouseUp, not
//    clamped; no double clicks are produced (a second click is a second down).
//    A release belongs to the window its press went to: when another window
//    takes the input by then (the pressed one closed, or a window opened over
//    it, or the main window changed), the release is not delivered there; the
//    pressed window, while it lives, hears it in the broadcast pass at a point
//    outside everything, so its widgets let go without a click;
//  - motion: the point is clamped into the picture area, the cursor learns the
//    position, then OnMouseMove;
//  - key down: the keyboard state follows the event's modifiers; keys that do
//    not type text (arrows, F-keys, Tab, Return, Escape, Backspace, Insert,
//    Delete, Home, End, page keys) become the characters the engine expects
//    (arrows 0xF700.., F1 0xF704.., Insert 0xF727 ... Page Down 0xF72D, Tab 9,
//    Return 13, Escape 27, Backspace 127) and give OnKeyDown(code) when the
//    character has a key code, then OnChar(character); printable keys with
//    Control held give OnKeyDown with the upper-case letter (or the key's own
//    digit or sign), so Ctrl+A, Ctrl+Z and Ctrl+Y reach the widgets, but no
//    OnChar (nothing is typed);
//  - text input: for each character OnKeyDown(code) when it has one (digits,
//    capitals, space), then OnChar(character); text arriving while Control is
//    held is dropped, the key-down delivered it already;
//  - key up: OnKeyUp(code) for keys that have a code;
//  - the wheel reaches OnScrollWheel from the platform (y from the bottom).
#include <cstdint>

#include "qv/core/SystemIntegration.h"
#include "qv/gui/BaseWindow.h"
#include "qv/misc/Vector.h"

namespace qv {
namespace graphics {
class CRenderer;
}
namespace gui {

/// Engine key codes. Digit and capital-letter keys use their character codes.
enum KeyCodes
{
    QV_NONE = 0,
    QV_LEFT = 10000,
    QV_RIGHT = 10001,
    QV_UP = 10002,
    QV_DOWN = 10003,
    QV_HOME = 10004,
    QV_END = 10005,
    QV_PGUP = 10006,
    QV_PGDOWN = 10007,
    QV_INSERT = 10008,
    QV_DELETE = 10009,
    QV_SPACE = 10010,
    QV_BACK = 10011,
    QV_RETURN = 10012,
    QV_TAB = 10013,
    QV_ESC = 10014,
    QV_F1 = 10015,
    QV_F2 = 10016,
    QV_F3 = 10017,
    QV_F4 = 10018,
    QV_F5 = 10019,
    QV_F6 = 10020,
    QV_F7 = 10021,
    QV_F8 = 10022,
    QV_F9 = 10023,
    QV_F10 = 10024,
    QV_F11 = 10025,
    QV_F12 = 10026,
    QV_OEM_2 = 10027
};

class CWidgetManager
{
public:
    CWidgetManager();
    ~CWidgetManager();
    CWidgetManager(const CWidgetManager&) = delete;
    CWidgetManager& operator=(const CWidgetManager&) = delete;

    /// The window becomes the main window at the next Update, or before the
    /// next platform event is delivered when that comes first; null changes
    /// nothing.
    void SetMainWindow(const BaseWindowPtr& window);
    /// The current main window (a pending one shows only after the switch).
    const BaseWindowPtr& GetMainWindow() const { return m_MainWindow; }

    /// Switches to a pending main window (OnClose of the old one, OnOpen of
    /// the new one), drops a dead main window, updates it unless disabled.
    void Update();
    /// Draws the main window unless disabled or dead (hidden is drawn).
    void Draw(qv::graphics::CRenderer* renderer);
    /// Releases the main window, then the pending one.
    void Clear();

    /// The picture area inside the client area (window pixels) and the window
    /// pixels per virtual-screen unit.
    void SetViewport(float x, float y, float width, float height, const qv::misc::Vector<float>& scale);
    int GetKeyboardState() const { return m_KeyboardState; }

    /// One platform event (null: nothing).
    void OnEvent(const qv::core::EventRecord* event);
    /// The wheel with the pointer in window pixels, origin bottom left.
    void OnScrollWheel(int x, int y, int delta);

    // Direct delivery to the main window (nothing without one, or while it is
    // disabled or dead). Keys: the normal pass only; mouse: normal, then broadcast.
    void OnChar(int character, int keyboardState, int extra);
    void OnKeyDown(int keyCode, int keyboardState, int extra);
    void OnKeyUp(int keyCode, int keyboardState, int extra);
    void OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState);
    void OnMouseDown(const qv::misc::Vector<int>& point, CBaseWidget::MouseButtons button, int keyboardState);
    void OnMouseUp(const qv::misc::Vector<int>& point, CBaseWidget::MouseButtons button, int keyboardState);
    void OnDoubleClick(const qv::misc::Vector<int>& point, int keyboardState);
    void OnMouseWheel(const qv::misc::Vector<int>& point, int delta, int keyboardState);

    /// A window point (top-left origin) in the main window's coordinates.
    qv::misc::Vector<int> AdaptEventPos(const qv::misc::Vector<int>& point) const;
    /// The engine's key code of a character (the low byte given separately as
    /// a signed 8-bit value): digits and capitals are their own codes, the
    /// control and function-key characters map to QV_*, everything else 0.
    static int TranslateMacKeyCode(uint16_t character, int8_t lowByte);

private:
    bool MainAvailable() const;
    /// The window set by SetMainWindow takes over (the old one closes, the
    /// new one opens); nothing when none is waiting.
    void SwitchToPendingMainWindow();
    /// Key-down of one character: OnKeyDown when it has a code (`keyCode`
    /// when the platform settled one, else the character's), then OnChar
    /// unless `typed` is false.
    void DeliverKeyCharacter(int character, bool typed, int keyCode = 0);
    /// `keyCode`: the platform's code for a key the character table lacks, or 0.
    void OnKeyEvent(int key, int modifiers, bool down, int keyCode);
    void OnTextInput(const char* utf8);
    void OnPointerMoved(int x, int y);
    int ClientBottom() const;
    /// The window input goes to now: the innermost child window of the main window.
    BaseWindowPtr InputWindow() const;

    int m_KeyboardState = 0;
    BaseWindowPtr m_PendingMainWindow;
    BaseWindowPtr m_MainWindow;
    /// Per mouse button, the window its press went to, until the release.
    BaseWindowPtr m_PressedIn[3];
    float m_ViewX = 0, m_ViewY = 0, m_ViewWidth = 0, m_ViewHeight = 0;
    qv::misc::Vector<float> m_Scale{1.0f, 1.0f};
};

} // namespace gui
} // namespace qv
