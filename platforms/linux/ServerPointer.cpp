#include "linux/ServerPointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cstdint>

namespace qv { namespace core {

namespace {
/// The first side button: X's 4 and 5 are the wheel, 6 and 7 its sideways
/// wheel, which are never held.
const unsigned kFirstSideButton = 8;
const unsigned kMostButtons = 32;

unsigned long Bit(unsigned xButton) { return 1ul << (xButton - 1); }

/// The X button of an SDL button: SDL numbers the side buttons 4 and up,
/// X 8 and up.
unsigned XButtonOfSdl(unsigned sdlButton) { return sdlButton <= 3 ? sdlButton : sdlButton + 4; }
/// The X buttons of SDL's mask of held buttons, as bits like ServerButtons'.
unsigned long XButtonsOfSdl(unsigned int sdlHeld)
{
    unsigned long held = 0;
    for (unsigned sdl = 1; sdl <= 32 && XButtonOfSdl(sdl) <= kMostButtons; ++sdl)
        if (sdlHeld & (1u << (sdl - 1)))
            held |= Bit(XButtonOfSdl(sdl));
    return held;
}
/// The SDL button of an X button that is no wheel's.
unsigned SdlButtonOfX(unsigned xButton) { return xButton <= 3 ? xButton : xButton - 4; }

/// XInput 2's word on the buttons of the pointer the server moves for this
/// client; false where the server or the library does not speak it.
bool QueryEveryButton(Display* display, Window window, unsigned long* held)
{
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error))
        return false;
    int pointer = 0;
    // The library asks the server's version first and refuses below 2.0.
    if (!XIGetClientPointer(display, None, &pointer))
        return false;
    Window root = 0, child = 0;
    double rootX = 0, rootY = 0, x = 0, y = 0;
    XIButtonState buttons{};
    XIModifierState modifiers{};
    XIGroupState group{};
    if (!XIQueryPointer(display, pointer, window, &root, &child, &rootX, &rootY, &x, &y, &buttons, &modifiers,
                        &group))
        return false;
    for (unsigned b = 1; b <= kMostButtons && static_cast<int>(b / 8) < buttons.mask_len; ++b)
        if (XIMaskIsSet(buttons.mask, b))
            *held |= Bit(b);
    XFree(buttons.mask);
    return true;
}

/// Asks the server about the pointer, relative to `window`.
ServerButtons QueryServerButtons(Display* x, Window window)
{
    ServerButtons found;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, atX = 0, atY = 0;
    unsigned int mask = 0;
    // The core protocol's state: the buttons it reports, and the keys'.
    if (!XQueryPointer(x, window, &root, &child, &rootX, &rootY, &atX, &atY, &mask))
        return found;
    found.Known = true;
    found.EveryButton = QueryEveryButton(x, window, &found.Held);
    if (!found.EveryButton)
    {
        const unsigned int masks[] = {Button1Mask, Button2Mask, Button3Mask, Button4Mask, Button5Mask};
        for (unsigned b = 1; b <= 5; ++b)
            if (mask & masks[b - 1])
                found.Held |= Bit(b);
    }
    found.Root = root;
    found.RootX = rootX;
    found.RootY = rootY;
    found.X = atX;
    found.Y = atY;
    found.State = mask;
    return found;
}

} // namespace

unsigned long MissedReleases(unsigned int sdlHeld, const ServerButtons& server)
{
    if (!server.Known)
        return 0;
    // The core protocol says nothing of the side buttons: they are taken
    // for up.
    const unsigned long told = server.EveryButton ? ~0ul : Bit(kFirstSideButton) - 1;
    return XButtonsOfSdl(sdlHeld) & ~(server.Held & told);
}

bool PutBackMissedReleases(void* display, unsigned long window, unsigned int sdlHeld)
{
    if (!sdlHeld || !display)
        return false;
    Display* x = static_cast<Display*>(display);
    const ServerButtons server = QueryServerButtons(x, window);
    const unsigned long missed = MissedReleases(sdlHeld, server);
    for (unsigned b = 1; b <= kMostButtons; ++b)
    {
        if (!(missed & Bit(b)))
            continue;
        XEvent release{};
        release.xbutton.type = ButtonRelease;
        release.xbutton.display = x;
        release.xbutton.window = window;
        release.xbutton.root = server.Root;
        release.xbutton.time = CurrentTime;
        release.xbutton.x = server.X;
        release.xbutton.y = server.Y;
        release.xbutton.x_root = server.RootX;
        release.xbutton.y_root = server.RootY;
        release.xbutton.state = server.State | (b <= 5 ? Button1Mask << (b - 1) : 0);
        release.xbutton.button = b;
        release.xbutton.same_screen = True;
        XPutBackEvent(x, &release);
    }
    // A button SDL takes for held that gets no release is still down.
    return server.Known && (XButtonsOfSdl(sdlHeld) & ~missed) != 0;
}

bool CPressPlaces::Attach(unsigned long window)
{
    if (!m_MarkType)
    {
        const Uint32 type = SDL_RegisterEvents(1);
        if (type == static_cast<Uint32>(-1))
            return false;
        m_MarkType = type;
    }
    m_Window = window;
    m_Marked = false;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return true;
}

void CPressPlaces::Detach()
{
    if (m_Window)
        SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    m_Window = 0;
    m_Marked = false;
}

void CPressPlaces::OnXEvent(const void* xevent) const
{
    const XEvent& e = *static_cast<const XEvent*>(xevent);
    if (!m_Window || (e.type != ButtonPress && e.type != ButtonRelease) || e.xbutton.window != m_Window)
        return;
    // The wheel's buttons make no press of SDL's.
    const unsigned b = e.xbutton.button;
    if (b >= 4 && b < kFirstSideButton)
        return;
    SDL_Event mark{};
    mark.type = m_MarkType;
    mark.user.code = static_cast<Sint32>(SdlButtonOfX(b)) * 2 + (e.type == ButtonPress ? 1 : 0);
    mark.user.data1 = reinterpret_cast<void*>(static_cast<intptr_t>(e.xbutton.x));
    mark.user.data2 = reinterpret_cast<void*>(static_cast<intptr_t>(e.xbutton.y));
    SDL_PushEvent(&mark);
}

bool CPressPlaces::Take(const SDL_Event& event)
{
    if (!m_MarkType || event.type != m_MarkType)
        return false;
    m_Marked = true;
    m_Down = (event.user.code & 1) != 0;
    m_Button = static_cast<unsigned>(event.user.code / 2);
    m_X = static_cast<int>(reinterpret_cast<intptr_t>(event.user.data1));
    m_Y = static_cast<int>(reinterpret_cast<intptr_t>(event.user.data2));
    return true;
}

bool CPressPlaces::PlaceOf(const SDL_Event& button, int* x, int* y)
{
    if (button.type != SDL_MOUSEBUTTONDOWN && button.type != SDL_MOUSEBUTTONUP)
        return false;
    const bool marked = m_Marked && m_Button == button.button.button && m_Down == (button.type == SDL_MOUSEBUTTONDOWN);
    m_Marked = false;
    if (!marked)
        return false;
    *x = m_X;
    *y = m_Y;
    return true;
}

}} // namespace qv::core
