/*
 * Finds out how wide the window manager's frame round an X window is, and works out window places
 * from it. RequestFrameExtents sends the request and then reads the property through
 * ReadFrameExtents, so an answer passes the same checks on either path. CentredFrame and
 * FrameInside are plain arithmetic on rectangles. Built without X11, the two reading functions
 * return false and leave `out` alone.
 */
#include "linux/WindowFrame.h"

#include <algorithm>
#include <cstring>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace qv { namespace core {

bool ReadFrameExtents(void* display, unsigned long window, FrameExtents* out)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* x = static_cast<Display*>(display);
    if (!x || !window)
        return false;
    // True looks the name up without creating it: if nobody has interned it, no window can carry
    // the property.
    const Atom extents = XInternAtom(x, "_NET_FRAME_EXTENTS", True);
    if (extents == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool read = false;
    // A property of another type still gives Success, but no data, so type, format and count are
    // checked too.
    if (XGetWindowProperty(x, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_CARDINAL && format == 32 && count == 4 && data)
    {
        // Xlib hands 32-bit items over as longs.
        const long* v = reinterpret_cast<const long*>(data);
        // A frame wider than any screen is not a frame.
        const auto side = [](long n) { return static_cast<int>(std::clamp(n, 0L, 4096L)); };
        out->Left = side(v[0]);
        out->Right = side(v[1]);
        out->Top = side(v[2]);
        out->Bottom = side(v[3]);
        read = true;
    }
    if (data)
        XFree(data);
    return read;
#else
    (void)display;
    (void)window;
    (void)out;
    return false;
#endif
}

bool RequestFrameExtents(void* display, unsigned long window, int waitMs, FrameExtents* out)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* x = static_cast<Display*>(display);
    if (!x || !window)
        return false;
    XEvent request;
    std::memset(&request, 0, sizeof request);
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = XInternAtom(x, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    // The window manager listens for substructure events on the root window, so the message goes
    // there and names the window inside it.
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(x);
    // The answer is a property on the window: it is read, not waited for as
    // an event, so that no event meant for SDL is taken from its queue.
    const Uint32 until = SDL_GetTicks() + static_cast<Uint32>(std::max(0, waitMs));
    for (;;)
    {
        // False keeps the events already queued.
        XSync(x, False);
        if (ReadFrameExtents(display, window, out))
            return true;
        if (!SDL_TICKS_PASSED(until, SDL_GetTicks()))
            SDL_Delay(2);
        else
            return false;
    }
#else
    (void)display;
    (void)window;
    (void)waitMs;
    (void)out;
    return false;
#endif
}

SDL_Point CentredFrame(const SDL_Rect& work, const FrameExtents& frame, int width, int height)
{
    const int outerWidth = width + frame.Left + frame.Right;
    const int outerHeight = height + frame.Top + frame.Bottom;
    SDL_Point p;
    // With work.w 1920, width 1024 and side borders of 4, x is work.x + (1920 - 1032) / 2 = work.x
    // + 444.
    p.x = work.x + std::max(0, (work.w - outerWidth) / 2);
    p.y = work.y + std::max(0, (work.h - outerHeight) / 2);
    return p;
}

bool FrameInside(const SDL_Rect& work, const FrameExtents& frame, int x, int y, int width, int height)
{
    // Touching edges count as inside: with work.x 0 and Left 4, x = 4 passes and x = 3 fails.
    return x - frame.Left >= work.x && y - frame.Top >= work.y &&
           x + width + frame.Right <= work.x + work.w && y + height + frame.Bottom <= work.y + work.h;
}

}} // namespace qv::core
