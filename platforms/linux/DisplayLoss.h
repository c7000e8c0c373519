#pragma once
// The X display the game's window is on going away under the game: its server
// killed or crashed, the session ended. Xlib meets the broken connection in
// whatever call next reaches the server (an event poll, a buffer swap, a
// pointer query) and calls its I/O error handler, then the display's exit
// handler, whose default ends the process with exit(1) from inside that call:
// static objects are destroyed while the game's threads still run (an abort),
// and nothing of the player's is saved.
//
// For the display watched here both handlers only note the loss and return.
// Xlib then returns to its caller, and every later call on that display fails
// at once without waiting for the server. The platform's loop sees the loss
// after the call, makes no window-system or drawing call any more, and ends
// the game as a quit does, with status 1.
//
// Main thread: Xlib calls its handlers on the thread whose call met the loss,
// and only the main thread talks to the window system.
#include <string>

namespace qv { namespace core {

class CDisplayLoss
{
public:
    /// Makes Xlib's I/O error handler this one (Xlib has one for all displays;
    /// it stays for the process). A display lost while none is watched (the
    /// start-up, before the window exists) is handed to `onUnwatchedLoss` with
    /// what to say about it (null: nothing), after which Xlib ends the process
    /// with status 1, as a start that reaches no display ends. Any other
    /// display gets the handler Xlib had before.
    static void InstallHandler(void (*onUnwatchedLoss)(const std::string& report));
    /// Watches `display` (the X11 `Display*` of the game's window) from now on,
    /// in place of any display watched before: its loss is noted, not ended on.
    static void Watch(void* display);
    /// True once the watched display was lost.
    static bool IsLost();
    /// What to tell the player about the loss, naming the display: "the
    /// display \":1\" was lost (...)". Empty while it is not lost.
    static std::string Report();
};

}} // namespace qv::core
