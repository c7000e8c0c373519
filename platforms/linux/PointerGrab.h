#pragma once
// While play holds the pointer, the X server holds it too: an active pointer
// grab confined to the game's window. The game's own hold is a warp once a
// frame, and between two frames the server has already moved the pointer
// where the hand sent it, outside the window: a press there lands on the
// window manager's frame (resizing or moving the window), on the desktop
// (taking the focus away) or on whatever window lies over the game's (a
// panel), and the motion there is not the game's. Confined by the server,
// the pointer never leaves the window, and every press and motion goes to
// the game, also over a window that lies on top of it.
//
// SDL's window grab is the grab: SDL takes it again wherever its own
// handling of the pointer lets go of it (the pointer entering the window, a
// click's capture ending), which a grab SDL did not know of would lose. Yet
// SDL's call waits when the server refuses (it asks again for up to five
// seconds inside the one call, then gives up for the rest of the run): the
// grab is first asked for here, in one request, and handed to SDL only once
// the server gave it. No frame waits: where the server refuses (another
// program holds the pointer, the window is not shown), play goes on with
// the game's own hold and the grab is asked for again at the next frame.
//
// SDL grabs with the window's own events reported as usual (owner events),
// and the X server then hands the game each raw motion (XInput 2, which SDL
// selects on the root window) twice: once through the grab and once through
// that selection. The game's only window is the grab's, so all the grab
// reports comes to it either way: once SDL holds it, the grab is asked for
// again as the game's own, the same but for the owner events, and each time
// SDL takes it again (the pointer entering the window).
#include <SDL.h>

namespace qv { namespace core {

class CPointerGrab
{
public:
    /// The game's window, and its X display (`Display*`) and window; a null
    /// display (another video driver) makes every call a no-op.
    void Attach(SDL_Window* window, void* display, unsigned long xwindow);

    /// Once a frame: the grab held while `wanted`, let go otherwise (once no
    /// button is held: a press made in play ends in the window). Taking it
    /// is one request to the server, made only while it is not known to be
    /// held; a refusal is logged once until the grab is taken.
    void Update(bool wanted);
    /// Lets the pointer go at once (the focus gone, a message box over the
    /// game, the end). SDL is told too, so that it asks for nothing when the
    /// focus comes back.
    void Release();
    /// The pointer entered the window (an X event, seen before SDL handles
    /// it): SDL takes its grab again there, with its owner events; the next
    /// Update makes it the game's own again.
    void OnPointerEntered() { m_Own = false; }
    /// Something the window system did may have ended the grab (the window
    /// was unmapped, moved or changed its mode): the next Update asks for it
    /// again where it is wanted.
    void Forget() { m_Held = false; }

    /// Whether the grab is held, as far as this object knows.
    bool Held() const { return m_Held; }

private:
    /// Asks for the grab without owner events: the server's answer.
    int GrabAsOurs();

    SDL_Window* m_Window = nullptr;
    void* m_Display = nullptr;
    unsigned long m_XWindow = 0;
    bool m_Held = false;
    /// The grab held is the game's own (no owner events), not SDL's.
    bool m_Own = false;
    /// Asked for since the last Release: an ungrab is owed when it goes.
    bool m_Asked = false;
    /// The refusal last logged (0 when none): logged again only when the
    /// reason changes or after the grab was taken.
    int m_Refusal = 0;
};

}} // namespace qv::core
