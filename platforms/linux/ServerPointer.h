#pragma once
// SDL's idea of the pointer (which buttons are held, where the pointer is) is
// made from the events its window gets, and it goes wrong in two ways that
// the X server's own word mends.
//
// Buttons. Some events never come: a button held as the focus goes is
// let go of by SDL's own hold on the pointer, and let go outside the window
// its release goes to another window. SDL would take the button for held:
// the first click after the focus comes back would be taken for nothing, and
// SDL's hold on the pointer while a button is down would keep the pointer
// from every other program at the menus. The X server is asked what is held
// now, and SDL is handed each release it missed, as the server would have
// sent it.
//
// XInput 2 reports every button's state; the core protocol only buttons 1
// to 5, not the side buttons (8 "back", 9 "forward" and beyond). Where the
// server cannot say, a side button SDL takes for held is let go: the game
// uses none, and a real release after it changes nothing.
//
// Places. SDL places a press where it last saw the pointer move, and it does
// not always see the pointer come into the window: once its hold on the
// pointer for a button ended outside the window (the focus came back with a
// button down), it still takes the pointer for over the window, and the
// pointer coming back in one motion (a jump: a pen, a touch screen, a remote
// desktop) is taken for no motion at all. The press that follows would act
// where the pointer last was, not where it is. Each press and release of the
// window's is marked, ahead of SDL's own event for it, with the place the
// server gave it.
#include <SDL.h>

namespace qv { namespace core {

/// Which X buttons are held now, as far as the server says.
struct ServerButtons
{
    /// The server answered.
    bool Known = false;
    /// It reports every button (XInput 2); otherwise buttons 1 to 5 only.
    bool EveryButton = false;
    /// Bit n - 1 for X button n (up to 32).
    unsigned long Held = 0;
    /// The pointer's place, relative to the window asked about, and on the
    /// screen, and the core protocol's key and button state, for the events
    /// made up.
    int X = 0, Y = 0, RootX = 0, RootY = 0;
    unsigned long Root = 0;
    unsigned int State = 0;
};

/// The X buttons (bit n - 1 for X button n) whose release SDL missed: of the
/// buttons of `sdlHeld` (SDL's mask of held buttons: SDL numbers the side
/// buttons 4 and up, X 8 and up), those the server says are up, and, where
/// it cannot say (the core protocol's word only), the side buttons. None
/// where the server did not answer.
unsigned long MissedReleases(unsigned int sdlHeld, const ServerButtons& server);

/// Puts back into `display`'s queue, for `window`, the release of each
/// button of `sdlHeld` (SDL's mask of held buttons) that the server says is
/// not held; where it cannot say, a side button's release. The next events
/// SDL takes in are these. True while a button of `sdlHeld` is still down.
bool PutBackMissedReleases(void* display, unsigned long window, unsigned int sdlHeld);

/// The places the server gave the window's presses and releases, handed to
/// the events SDL makes of them.
class CPressPlaces
{
public:
    /// Starts marking the presses and releases of `window` (an X window) on
    /// its display; false where SDL cannot hand over the X events.
    bool Attach(unsigned long window);
    /// Stops marking.
    void Detach();

    /// Each X event SDL takes in, before SDL handles it (from SDL's event
    /// filter, on the thread that takes the events in): a press or release
    /// of the window's puts its mark in SDL's queue, ahead of SDL's event.
    void OnXEvent(const void* xevent) const;
    /// Whether `event` is a mark; it is then taken (it goes no further).
    bool Take(const SDL_Event& event);
    /// The place (window pixels, as SDL gives them) the server gave the
    /// press or release `button` (an SDL button event) is: false where none
    /// is marked for it (an event a program pushed). A mark serves the one
    /// event that follows it.
    bool PlaceOf(const SDL_Event& button, int* x, int* y);

private:
    unsigned long m_Window = 0;
    Uint32 m_MarkType = 0;
    /// The last mark taken, until the button event that follows it.
    bool m_Marked = false;
    bool m_Down = false;
    unsigned m_Button = 0; ///< SDL's number of the button
    int m_X = 0, m_Y = 0;
};

}} // namespace qv::core
