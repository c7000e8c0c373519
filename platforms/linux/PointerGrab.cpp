#include "linux/PointerGrab.h"

#include <X11/Xlib.h>

#include <string>

#include "linux/DisplayLoss.h"
#include "linux/PlatformLog.h"

namespace qv { namespace core {

namespace {
std::string RefusalReason(int result)
{
    switch (result)
    {
    case AlreadyGrabbed:
        return "another program holds the pointer";
    case GrabFrozen:
        return "another program's grab holds the pointer still";
    case GrabNotViewable:
        return "the window is not shown";
    case GrabInvalidTime:
        return "the server took the request for a late one";
    default:
        return "the server answered " + std::to_string(result);
    }
}
} // namespace

void CPointerGrab::Attach(SDL_Window* window, void* display, unsigned long xwindow)
{
    m_Window = window;
    m_Display = display;
    m_XWindow = xwindow;
    m_Held = false;
    m_Asked = false;
}

void CPointerGrab::Update(bool wanted)
{
    if (!m_Display || !m_Window || CDisplayLoss::IsLost())
        return;
    if (!wanted)
    {
        // A press the hand made in play ends first (a key opened the pause
        // menu while a button is held): let go now, the server would drop
        // the press's own hold on the pointer too, and a release outside the
        // window would never reach the game, which would take the button
        // for held and miss the next click. Held, the release comes.
        const bool focused = (SDL_GetWindowFlags(m_Window) & SDL_WINDOW_INPUT_FOCUS) != 0;
        if (m_Held && focused && SDL_GetMouseState(nullptr, nullptr) != 0)
            return;
        Release();
        return;
    }
    if (m_Held && m_Own)
        return;
    const bool taken = m_Held;
    const int result = GrabAsOurs();
    m_Asked = true;
    m_Held = result == GrabSuccess;
    if (taken)
        return;
    if (!m_Held)
    {
        if (result != m_Refusal)
            LogPlatform(2, "the pointer cannot be held in the game's window yet (" + RefusalReason(result) +
                               "); play goes on, and it is asked for again at the next frame");
        m_Refusal = result;
        return;
    }
    // Held now, SDL's request is granted at once; then the grab is made the
    // game's own again.
    SDL_SetWindowMouseGrab(m_Window, SDL_TRUE);
    GrabAsOurs();
    if (m_Refusal != 0)
        LogPlatform(1, "the pointer is held in the game's window now");
    m_Refusal = 0;
}

int CPointerGrab::GrabAsOurs()
{
    // Presses and motion over any window (one that lies over the game's) are
    // reported to the game's window, and the pointer stays inside it.
    const unsigned int events = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    const int result = XGrabPointer(static_cast<Display*>(m_Display), m_XWindow, False, events, GrabModeAsync,
                                    GrabModeAsync, m_XWindow, None, CurrentTime);
    m_Own = result == GrabSuccess;
    return result;
}

void CPointerGrab::Release()
{
    if (!m_Display || !m_Window || CDisplayLoss::IsLost())
        return;
    // SDL's own word (SDL_GetWindowMouseGrab) is false from the moment the
    // focus goes, but the window keeps its flag, and with it SDL takes the
    // pointer again when the focus comes back: the flag is cleared.
    if (SDL_GetWindowFlags(m_Window) & SDL_WINDOW_MOUSE_GRABBED)
        SDL_SetWindowMouseGrab(m_Window, SDL_FALSE);
    else if (m_Asked)
    {
        XUngrabPointer(static_cast<Display*>(m_Display), CurrentTime);
        XFlush(static_cast<Display*>(m_Display));
    }
    m_Asked = false;
    m_Held = false;
    m_Own = false;
}

}} // namespace qv::core
