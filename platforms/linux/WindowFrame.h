#pragma once
// The frame a window manager puts round the game's window (title bar and
// borders), as it says on the window (_NET_FRAME_EXTENTS), and the place that
// shows a window with its frame whole in the desktop's work area.
#include <SDL.h>

namespace qv { namespace core {

/// The frame's width on each side of the window, in pixels.
struct FrameExtents
{
    int Left = 0, Right = 0, Top = 0, Bottom = 0;
};

/// The frame the window manager says it gives `window` on `display` (an X
/// `Display*`); false while it has said nothing (no window manager, or not
/// yet).
bool ReadFrameExtents(void* display, unsigned long window, FrameExtents* out);

/// Asks the window manager what frame it gives `window`
/// (_NET_REQUEST_FRAME_EXTENTS, answered also before the window is managed)
/// and waits up to `waitMs` for the answer; false without one.
bool RequestFrameExtents(void* display, unsigned long window, int waitMs, FrameExtents* out);

/// The top left corner of the frame of a window `width` x `height` with
/// `frame` round it, centred in `work`; where the frame is larger than the
/// work area, its top left corner is the work area's, so that the title bar
/// stays on the screen.
SDL_Point CentredFrame(const SDL_Rect& work, const FrameExtents& frame, int width, int height);

/// Whether a window at `x`, `y` (its top left corner, inside the frame) of
/// `width` x `height` shows with its frame whole in `work`.
bool FrameInside(const SDL_Rect& work, const FrameExtents& frame, int x, int y, int width, int height);

}} // namespace qv::core
