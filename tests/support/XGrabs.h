#pragma once
// What another program meets when it grabs the pointer: the X server's answer
// to a grab made on a test's own connection, let go at once.
//
// Xlib's names (None, Bool, Status ...) clash with the game's: include this
// header after the game's.
#include <X11/Xlib.h>

namespace qvtest {

/// The server's answer to a grab of the pointer on `display`: GrabSuccess
/// where nobody holds it (the grab is let go at once), AlreadyGrabbed where
/// another program does.
inline int TryPointerGrab(Display* display)
{
    const int result = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask, GrabModeAsync,
                                    GrabModeAsync, 0, 0, CurrentTime);
    if (result == GrabSuccess)
        XUngrabPointer(display, CurrentTime);
    XSync(display, False);
    return result;
}

} // namespace qvtest
