#include "linux/LinuxRenderHost.h"

#include <SDL.h>

#include "linux/DisplayLoss.h"

namespace qv { namespace core {

CLinuxRenderHost::~CLinuxRenderHost()
{
    // Video whose display was lost is left as it is (see CDisplayLoss).
    if (m_HoldsVideo && !CDisplayLoss::IsLost())
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool CLinuxRenderHost::MakeContextCurrent()
{
    // One context on one thread: the platform keeps it current from its
    // creation to its destruction (SDL clears it when it is deleted). A
    // context whose display was lost is none: nothing more is drawn with it
    // or released through it.
    return SDL_WasInit(SDL_INIT_VIDEO) && !CDisplayLoss::IsLost() && SDL_GL_GetCurrentWindow() &&
           SDL_GL_GetCurrentContext();
}

void CLinuxRenderHost::GetClientSize(int& width, int& height)
{
    width = height = 0;
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    if (SDL_Window* window = SDL_GL_GetCurrentWindow())
        SDL_GL_GetDrawableSize(window, &width, &height);
}

void CLinuxRenderHost::GetDisplayModes(std::vector<graphics::DisplayMode>& out)
{
    // The application lists the modes before the platform opens its window;
    // SDL counts subsystem users, so the reference held here leaves the
    // platform's own video alone.
    if (!m_HoldsVideo)
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return;
        m_HoldsVideo = true;
    }
    const auto add = [&out](const SDL_DisplayMode& mode) {
        // Some drivers (the offscreen one) list a placeholder mode without a size.
        if (mode.w <= 0 || mode.h <= 0)
            return false;
        graphics::DisplayMode m;
        m.Width = mode.w;
        m.Height = mode.h;
        m.BitsPerPixel = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
        out.push_back(m);
        return true;
    };
    bool any = false;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i)
    {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && add(mode))
            any = true;
    }
    // A display that lists no usable mode still has its desktop mode.
    SDL_DisplayMode desktop;
    if (!any && SDL_GetDesktopDisplayMode(0, &desktop) == 0)
        add(desktop);
}

}} // namespace qv::core
