/*
 * Carries input from the platform to the main window in stages. OnEvent first lets a waiting main
 * window take over, then maps the pointer position or translates the key, and the delivery methods
 * at the end drop closed child windows and call the main window. Mouse events make a normal pass
 * and then a broadcast pass, if the same main window is still usable after the first.
 * m_KeyboardState carries the modifiers from key events over to the text that follows, and
 * m_PressedIn ties a press to its release. Pointer mapping relies on the values last given to
 * SetViewport.
 */
#include "qv/gui/WidgetManager.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "qv/gui/GuiHost.h"
#include "qv/gui/Cursor.h"
#include "qv/gui/Numbers.h"
#include "qv/misc/StringUtils.h"

namespace qv {
namespace gui {

typedef qv::misc::Vector<int> IntPoint;

namespace {

// The bounds may come in either order, as they do when an extent is negative: v = 5 with a = 10
// and b = 0 gives lo 0, hi 10 and the result 5.
float ClampBetween(float v, float a, float b)
{
    const float lo = a < b ? a : b, hi = a < b ? b : a;
    return v < lo ? lo : (v > hi ? hi : v);
}

bool IsUsable(const BaseWindowPtr& w)
{
    return w && w->IsAvailable();
}

/// Drops every child window under `main` that closed itself (FlagDead) since
/// the last update: an event that follows the one that closed a dialog
/// reaches the window below it, not the closed dialog, and none waits.
void DropClosedChildWindows(const BaseWindowPtr& main)
{
    for (BaseWindowPtr w = main; w; w = w->GetChildWindow())
        while (w->GetChildWindow() && (w->GetChildWindow()->GetFlags() & CBaseWidget::FlagDead))
        {
            // Holding the closed window keeps it alive through the removal, so the comparison
            // below is with an object that still exists.
            const BaseWindowPtr closed = w->GetChildWindow();
            w->RemoveChildWindow();
            if (w->GetChildWindow() == closed)
                break; // it refused to close: it keeps its place
        }
}

} // namespace

CWidgetManager::CWidgetManager() = default;

CWidgetManager::~CWidgetManager()
{
    Clear();
}

void CWidgetManager::SetMainWindow(const BaseWindowPtr& window)
{
    // The window only waits here. A second call before the switch replaces the first, whose window
    // is then never opened by this manager.
    if (window)
        m_PendingMainWindow = window;
}

void CWidgetManager::SwitchToPendingMainWindow()
{
    if (!m_PendingMainWindow)
        return;
    // The local pointer keeps the old window alive through OnClose. If OnClose itself calls
    // SetMainWindow, that window replaces the waiting one and is the one taken over below.
    if (BaseWindowPtr old = m_MainWindow)
        old->OnClose();
    m_MainWindow = m_PendingMainWindow;
    // Emptied before OnOpen runs, so that a SetMainWindow call made from OnOpen stays waiting for
    // the next switch instead of being wiped.
    m_PendingMainWindow.reset();
    BaseWindowPtr now = m_MainWindow;
    now->OnOpen();
}

void CWidgetManager::Update()
{
    SwitchToPendingMainWindow();
    if (!m_MainWindow)
        return;
    if (m_MainWindow->GetFlags() & CBaseWidget::FlagDead)
    {
        // A window that died by itself is just released, without an OnClose call from here;
        // nothing is updated or drawn until another main window is set.
        m_MainWindow.reset();
        return;
    }
    if (!(m_MainWindow->GetFlags() & CBaseWidget::FlagDisabled))
    {
        // The local pointer keeps the window alive until its Update returns, even if that call
        // makes the manager release it.
        BaseWindowPtr main = m_MainWindow;
        main->Update();
    }
}

void CWidgetManager::Draw(qv::graphics::CRenderer* renderer)
{
    if (IsUsable(m_MainWindow))
    {
        BaseWindowPtr main = m_MainWindow;
        main->Draw(renderer);
    }
}

void CWidgetManager::Clear()
{
    // A pressed window is held by a counted pointer, so it would outlive the main window if these
    // were not released as well. OnClose is not called on this path.
    for (BaseWindowPtr& pressed : m_PressedIn)
        pressed.reset();
    m_MainWindow.reset();
    m_PendingMainWindow.reset();
}

void CWidgetManager::SetViewport(float x, float y, float width, float height, const qv::misc::Vector<float>& scale)
{
    m_ViewX = x;
    m_ViewY = y;
    m_ViewWidth = width;
    m_ViewHeight = height;
    m_Scale = scale;
}

bool CWidgetManager::MainAvailable() const
{
    return IsUsable(m_MainWindow);
}

BaseWindowPtr CWidgetManager::InputWindow() const
{
    // Follows the chain of child windows to its end; without a main window the result is null.
    BaseWindowPtr window = m_MainWindow;
    while (window && window->GetChildWindow())
        window = window->GetChildWindow();
    return window;
}

// --- mapping ---

IntPoint CWidgetManager::AdaptEventPos(const IntPoint& point) const
{
    if (!m_MainWindow)
        return point;
    // A scale of 0 (no picture yet) maps nothing.
    const float sx = m_Scale.X != 0.0f ? m_Scale.X : 1.0f;
    const float sy = m_Scale.Y != 0.0f ? m_Scale.Y : 1.0f;
    // The picture's origin is cut to a whole pixel before the division: with m_ViewX 100.6 and
    // scale 2, a point at 301 gives (301 - 100) / 2 = 100.5, which TruncSaturated turns into an
    // int.
    const IntPoint virt(TruncSaturated((static_cast<float>(point.X) - std::trunc(m_ViewX)) / sx),
                        TruncSaturated((static_cast<float>(point.Y) - std::trunc(m_ViewY)) / sy));
    return m_MainWindow->AdaptPos(virt);
}

int CWidgetManager::ClientBottom() const
{
    CGuiHost* app = CGuiHost::GetCurrent();
    // Without a running host or its platform object the bottom is taken as 0.
    if (!app || !app->GetSystemIntegration())
        return 0;
    qv::misc::Rect<int> client;
    app->GetSystemIntegration()->GetClientRect(&client);
    return client.Y + client.Height;
}

int CWidgetManager::TranslateMacKeyCode(uint16_t c, int8_t b)
{
    // Only plain ASCII characters are their own codes: a letter such as U+0141
    // must not pass for the A key through its low byte.
    if (c < 128 && ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z')))
        return b;
    // Space has a code of its own here instead of its character. Lower-case letters and signs end
    // in QV_NONE, so a typed "a" gives OnChar but no OnKeyDown.
    switch (c)
    {
    case 9: return QV_TAB;
    case 13: return QV_RETURN;
    case 27: return QV_ESC;
    case 32: return QV_SPACE;
    case 127: return QV_BACK;
    case 0xF700: return QV_UP;
    case 0xF701: return QV_DOWN;
    case 0xF702: return QV_LEFT;
    case 0xF703: return QV_RIGHT;
    case 0xF727: return QV_INSERT;
    case 0xF728: return QV_DELETE;
    case 0xF729: return QV_HOME;
    case 0xF72B: return QV_END;
    case 0xF72C: return QV_PGUP;
    case 0xF72D: return QV_PGDOWN;
    default: break;
    }
    // Relies on the QV_F codes being consecutive: 0xF706 gives QV_F1 + 2, which is QV_F3. The
    // range ends with QV_F8, so the later function keys get a code only when the platform passes
    // one as keyCode.
    if (c >= 0xF704 && c <= 0xF70B)
        return QV_F1 + (c - 0xF704);
    return QV_NONE;
}

// --- events ---

void CWidgetManager::DeliverKeyCharacter(int character, bool typed, int keyCode)
{
    if (!m_MainWindow)
        return;
    // A code settled by the platform wins over the character table. The range check keeps larger
    // characters out of the 16-bit cast, where 0x10041 would be cut to 0x0041 and pass for the A
    // key.
    const int code = keyCode != QV_NONE ? keyCode
                     : character >= 0 && character <= 0xFFFF
                         ? TranslateMacKeyCode(static_cast<uint16_t>(character), static_cast<int8_t>(character & 0xFF))
                         : QV_NONE;
    if (code != QV_NONE && MainAvailable())
        OnKeyDown(code, m_KeyboardState, 0);
    // Availability is tested again because the key-down handler may have closed or disabled the
    // window. The character is sent whether or not the key-down was used.
    if (typed && MainAvailable())
        OnChar(character, m_KeyboardState, 0);
}

void CWidgetManager::OnKeyEvent(int sym, int modifiers, bool down, int keyCode)
{
    // Other modifier bits are dropped. The state stays as it is until the next key event, and
    // OnTextInput relies on that to recognise text typed with Control held.
    m_KeyboardState = modifiers & (CBaseWidget::ShiftPressed | CBaseWidget::ControlPressed | CBaseWidget::AltPressed);
    const bool printable = sym >= 32 && sym < 127;
    // The platform hands keys that type no text over as their characters.
    const int special = printable ? 0 : sym;
    const bool control = (m_KeyboardState & CBaseWidget::ControlPressed) != 0;
    int character = special;
    if (!special && printable)
    {
        // Pressing "a" (97) with Control gives 97 - 97 + 65 = 65, the code of the A key; without
        // Shift or Control it stays 97, which has no code in the table.
        character = sym;
        const bool letter = sym >= 'a' && sym <= 'z';
        // Letters with Shift or Control count as the capital, which has a key code.
        if (letter && (control || (m_KeyboardState & CBaseWidget::ShiftPressed)))
            character = sym - 'a' + 'A';
    }
    // Only a sym of 0 leaves the character at 0, and such an event is dropped even when it has a
    // keyCode.
    if (!character)
        return;
    if (down)
    {
        if (special)
            DeliverKeyCharacter(character, true, keyCode);
        else if (control)
            DeliverKeyCharacter(character, false, keyCode); // a command, not typed text
        else if (keyCode != QV_NONE && MainAvailable())
            OnKeyDown(keyCode, m_KeyboardState, 0); // its character arrives as text input
        // other printable keys arrive as text input
        return;
    }
    const int code = keyCode != QV_NONE ? keyCode
                                        : TranslateMacKeyCode(static_cast<uint16_t>(character),
                                                              static_cast<int8_t>(character & 0xFF));
    if (code != QV_NONE && MainAvailable())
        OnKeyUp(code, m_KeyboardState, 0);
}

void CWidgetManager::OnTextInput(const char* utf8)
{
    // With Control held the key-down delivered the key already.
    if (m_KeyboardState & CBaseWidget::ControlPressed)
        return;
    // A null pointer counts as empty text, so nothing is delivered. A space gives
    // OnKeyDown(QV_SPACE) and then OnChar(32).
    const std::wstring text = qv::misc::ConvertUtf8ToWide(std::string(utf8 ? utf8 : ""));
    for (wchar_t c : text)
        DeliverKeyCharacter(static_cast<int>(c), true);
}

void CWidgetManager::OnPointerMoved(int x, int y)
{
    float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // Without a picture area yet there is nothing to clamp into.
    if (m_ViewWidth != 0.0f || m_ViewHeight != 0.0f)
    {
        // With the picture starting at 100 and 800 wide, a pointer at 50 becomes 100 and one at
        // 950 becomes 900, so moves outside the picture are reported at its edge.
        fx = ClampBetween(fx, m_ViewX, m_ViewX + m_ViewWidth);
        fy = ClampBetween(fy, m_ViewY, m_ViewY + m_ViewHeight);
    }
    const IntPoint clamped(TruncSaturated(fx), TruncSaturated(fy));
    const float sx = m_Scale.X != 0.0f ? m_Scale.X : 1.0f;
    const float sy = m_Scale.Y != 0.0f ? m_Scale.Y : 1.0f;
    // The cursor gets the virtual-screen position, without the main window's AdaptPos that
    // AdaptEventPos adds for the handlers. It is set before OnMouseMove, so handlers that read the
    // cursor see the new place, and it is set even without a main window.
    CCursor::Instance().SetPosition(IntPoint(TruncSaturated((static_cast<float>(clamped.X) - std::trunc(m_ViewX)) / sx),
                                             TruncSaturated((static_cast<float>(clamped.Y) - std::trunc(m_ViewY)) / sy)));
    OnMouseMove(AdaptEventPos(clamped), 0);
}

void CWidgetManager::OnEvent(const qv::core::EventRecord* record)
{
    if (!record)
        return;
    // Input that comes after a new main window was set is meant for it: a key
    // pressed while the next screen was being built (a level's opening) is
    // not handed to the screen that is going.
    SwitchToPendingMainWindow();
    const qv::core::EventRecord& e = *record;
    switch (e.Type)
    {
    case qv::core::EventRecord::EventMouseDown:
    case qv::core::EventRecord::EventMouseUp:
    {
        CBaseWidget::MouseButtons button;
        if (e.Button == qv::core::EventRecord::ButtonLeft)
            button = CBaseWidget::LeftButton;
        else if (e.Button == qv::core::EventRecord::ButtonRight)
            button = CBaseWidget::RightButton;
        else if (e.Button == qv::core::EventRecord::ButtonMiddle)
            button = CBaseWidget::MiddleButton;
        else
            return;
        const IntPoint point = AdaptEventPos(IntPoint(e.X, e.Y));
        // Mouse handlers get 0 as the keyboard state even while Shift is held; the real modifiers
        // are in GetKeyboardState.
        if (e.Type == qv::core::EventRecord::EventMouseDown)
            OnMouseDown(point, button, 0);
        else
            OnMouseUp(point, button, 0);
        break;
    }
    case qv::core::EventRecord::EventMouseMove:
        // Moves and left drags are tracked; drags with only another button are not.
        if ((e.Held & (qv::core::EventRecord::HeldRight | qv::core::EventRecord::HeldMiddle)) &&
            !(e.Held & qv::core::EventRecord::HeldLeft))
            return;
        OnPointerMoved(e.X, e.Y);
        break;
    case qv::core::EventRecord::EventKeyDown:
        OnKeyEvent(e.Key, e.Modifiers, true, e.KeyCode);
        break;
    case qv::core::EventRecord::EventKeyUp:
        OnKeyEvent(e.Key, e.Modifiers, false, e.KeyCode);
        break;
    case qv::core::EventRecord::EventText:
    {
        // One byte longer than the record's text and filled with zeros, so even a text that uses
        // the whole field ends with a terminator.
        char text[sizeof e.Text + 1] = {};
        std::memcpy(text, e.Text, sizeof e.Text);
        OnTextInput(text);
        break;
    }
    default:
        // The wheel comes through OnScrollWheel.
        break;
    }
}

void CWidgetManager::OnScrollWheel(int x, int y, int delta)
{
    // The wheel does not pass through OnEvent, so the switch to a waiting main window has to be
    // made here too.
    SwitchToPendingMainWindow();
    // Turns the height from the bottom into one from the top: with a client bottom of 600, y = 100
    // becomes 500.
    const IntPoint point = AdaptEventPos(IntPoint(x, ClientBottom() - y));
    OnMouseWheel(point, delta, 0);
}

// --- delivery ---

void CWidgetManager::OnChar(int character, int keyboardState, int extra)
{
    DropClosedChildWindows(m_MainWindow);
    // The local pointer holds the window until the handler returns. The call goes to the main
    // window itself, not to the result of InputWindow.
    if (BaseWindowPtr main = MainAvailable() ? m_MainWindow : BaseWindowPtr())
        main->OnChar(character, keyboardState, extra, false);
}

void CWidgetManager::OnKeyDown(int keyCode, int keyboardState, int extra)
{
    DropClosedChildWindows(m_MainWindow);
    if (BaseWindowPtr main = MainAvailable() ? m_MainWindow : BaseWindowPtr())
        main->OnKeyDown(keyCode, keyboardState, extra, false);
}

void CWidgetManager::OnKeyUp(int keyCode, int keyboardState, int extra)
{
    DropClosedChildWindows(m_MainWindow);
    if (BaseWindowPtr main = MainAvailable() ? m_MainWindow : BaseWindowPtr())
        main->OnKeyUp(keyCode, keyboardState, extra, false);
}

void CWidgetManager::OnMouseMove(const IntPoint& point, int keyboardState)
{
    DropClosedChildWindows(m_MainWindow);
    if (BaseWindowPtr main = MainAvailable() ? m_MainWindow : BaseWindowPtr())
    {
        main->OnMouseMove(point, keyboardState, false);
        // A handler in the first pass may have closed, disabled or replaced the main window, and
        // then the broadcast pass is left out.
        if (MainAvailable() && m_MainWindow == main)
            main->OnMouseMove(point, keyboardState, true);
    }
}

void CWidgetManager::OnMouseDown(const IntPoint& point, CBaseWidget::MouseButtons button, int keyboardState)
{
    DropClosedChildWindows(m_MainWindow);
    if (BaseWindowPtr main = MainAvailable() ? m_MainWindow : BaseWindowPtr())
    {
        // Noted before the press is delivered, because its handler may open a child window and
        // InputWindow would then name the wrong one. The range check guards the three-element
        // array.
        if (button >= 0 && button < 3)
            m_PressedIn[button] = InputWindow();
        main->OnMouseDown(point, button, keyboardState, false);
        if (MainAvailable() && m_MainWindow == main)
            main->OnMouseDown(point, button, keyboardState, true);
    }
}

void CWidgetManager::OnMouseUp(const IntPoint& point, CBaseWidget::MouseButtons button, int keyboardState)
{
    DropClosedChildWindows(m_MainWindow);
    BaseWindowPtr pressed;
    // The swap empties the slot, so a press is matched with one release at most. A release with no
    // noted press leaves the pointer null and takes the normal way below.
    if (button >= 0 && button < 3)
        pressed.swap(m_PressedIn[button]);
    if (pressed && pressed != InputWindow())
    {
        // The press went to another window: the release clicks nothing here.
        // The pressed window's widgets hear it beside everything (its own
        // child windows and handlers left out), so a button held down there
        // is let go instead of clicking at a later release.
        const IntPoint outside(std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::min() / 2);
        // Naming CBaseWidget skips the window's own override of this virtual method. The counted
        // pointer makes the call possible even when the window has closed since the press.
        pressed->CBaseWidget::OnMouseUp(outside, button, keyboardState, true);
        return;
    }
    if (BaseWindowPtr main = MainAvailable() ? m_MainWindow : BaseWindowPtr())
    {
        main->OnMouseUp(point, button, keyboardState, false);
        if (MainAvailable() && m_MainWindow == main)
            main->OnMouseUp(point, button, keyboardState, true);
    }
}

void CWidgetManager::OnDoubleClick(const IntPoint& point, int keyboardState)
{
    DropClosedChildWindows(m_MainWindow);
    // OnEvent makes no double clicks, so this runs only when called directly; it keeps the same
    // two passes as the other mouse events.
    if (BaseWindowPtr main = MainAvailable() ? m_MainWindow : BaseWindowPtr())
    {
        main->OnDoubleClick(point, keyboardState, false);
        if (MainAvailable() && m_MainWindow == main)
            main->OnDoubleClick(point, keyboardState, true);
    }
}

void CWidgetManager::OnMouseWheel(const IntPoint& point, int delta, int keyboardState)
{
    DropClosedChildWindows(m_MainWindow);
    if (BaseWindowPtr main = MainAvailable() ? m_MainWindow : BaseWindowPtr())
    {
        main->OnMouseWheel(point, delta, keyboardState, false);
        if (MainAvailable() && m_MainWindow == main)
            main->OnMouseWheel(point, delta, keyboardState, true);
    }
}

} // namespace gui
} // namespace qv
