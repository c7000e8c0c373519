#include "linux/FramePresenter.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <cstring>

#include "linux/LinuxRenderHost.h"
#include "linux/PlatformLog.h"
#include "linux/XProtocolErrors.h"

namespace qv { namespace core {

void CFramePresenter::Choose(SDL_Window* window)
{
    m_Window = window;
    m_Way = Way::Swap;
    m_CopySubBuffer = nullptr;
    m_Display = nullptr;
    m_Drawable = 0;
    m_BufferWidth = m_BufferHeight = 0;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "offscreen") == 0)
    {
        // The offscreen driver draws into an EGL pixel buffer, and swapping a
        // pixel buffer has no effect: what was drawn stays.
        m_Way = Way::SwapKeeps;
    }
#if defined(SDL_VIDEO_DRIVER_X11)
    else if (driver && std::strcmp(driver, "x11") == 0)
    {
        // Nothing keeps a swapped back buffer on X11 (no buffer age here), but
        // copying rectangles of it to the window leaves it as it was.
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        using QueryExtensions = const char* (*)(Display*, int);
        auto query = reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
        if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 && query)
        {
            Display* display = info.info.x11.display;
            const char* extensions = query(display, DefaultScreen(display));
            const char* name = "GLX_MESA_copy_sub_buffer";
            const size_t length = std::strlen(name);
            bool offered = false;
            for (const char* p = extensions ? std::strstr(extensions, name) : nullptr; p && !offered;
                 p = std::strstr(p + 1, name))
                offered = (p == extensions || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0');
            void* copy = offered ? SDL_GL_GetProcAddress("glXCopySubBufferMESA") : nullptr;
            if (copy)
            {
                m_CopySubBuffer = reinterpret_cast<decltype(m_CopySubBuffer)>(copy);
                m_Display = display;
                m_Drawable = info.info.x11.window;
                m_Way = Way::CopyRegions;
            }
        }
    }
#endif
    m_Host.SetKeptBuffer(m_Way != Way::Swap);
    OnWindowChanged();
    LogPlatform(1, m_Way == Way::CopyRegions ? "frames show the rectangles that changed"
                   : m_Way == Way::SwapKeeps ? "frames are drawn where they changed"
                                             : "frames are drawn whole");
}

void CFramePresenter::Forget()
{
    m_Window = nullptr;
    m_CopySubBuffer = nullptr;
    m_Display = nullptr;
    m_Drawable = 0;
}

void CFramePresenter::OnWindowChanged()
{
    m_Changed = true;
    m_Host.OnExposed();
}

bool CFramePresenter::PrepareFrame()
{
    if (!m_Window || m_Way != Way::CopyRegions || !m_Changed)
        return true;
    CXProtocolErrors::CScope errors(m_Display);
    SwapAndNoteSize();
    if (!errors.Failed())
        return true;
    FallBackToSwaps(errors.First().Describe());
    return false;
}

void CFramePresenter::SwapAndNoteSize()
{
    SDL_GL_SwapWindow(m_Window);
    m_Changed = false;
#if defined(SDL_VIDEO_DRIVER_X11)
    // Mesa's software driver asks the server for the window's size at the
    // first draw after the swap and makes its buffer that size; the window
    // has it now (a round trip, so that any error of the swap has come too).
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry(static_cast<Display*>(m_Display), m_Drawable, &root, &x, &y, &width, &height, &border, &depth))
    {
        m_BufferWidth = static_cast<int>(width);
        m_BufferHeight = static_cast<int>(height);
        return;
    }
#endif
    m_BufferWidth = m_BufferHeight = 0;
}

void CFramePresenter::Present(const std::vector<graphics::ScreenRect>& regions)
{
    if (!m_Window)
        return;
    if (m_Way != Way::CopyRegions)
    {
        SDL_GL_SwapWindow(m_Window);
        return;
    }
    CXProtocolErrors::CScope errors(m_Display);
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(m_Window, &width, &height);
    if (m_Changed || width != m_BufferWidth || height != m_BufferHeight)
    {
        // Drawn for another size than the buffer has (the window system has
        // not yet given the window the size asked for), or the window changed
        // since the frame began: shown as drawn, and the next frame, in a
        // buffer of the window's size, is drawn whole.
        SwapAndNoteSize();
        m_Host.OnExposed();
    }
    else
    {
        const auto copy = [&](int x, int y, int w, int h) {
            if (m_ClipToBuffer)
            {
                const int left = std::max(x, 0), top = std::max(y, 0);
                const int right = std::min(x + w, m_BufferWidth), bottom = std::min(y + h, m_BufferHeight);
                if (right <= left || bottom <= top)
                    return;
                x = left;
                y = top;
                w = right - left;
                h = bottom - top;
            }
            // GL rows start at the bottom of the buffer.
            m_CopySubBuffer(m_Display, m_Drawable, x, m_BufferHeight - (y + h), w, h);
        };
        if (regions.empty())
            copy(0, 0, m_BufferWidth, m_BufferHeight);
        for (const graphics::ScreenRect& r : regions)
            copy(r.X, r.Y, r.Width, r.Height);
    }
    if (errors.Failed())
        FallBackToSwaps(errors.First().Describe());
}

void CFramePresenter::FallBackToSwaps(const std::string& error)
{
    LogPlatform(3, "the X server refused to show a frame's rectangles (" + error +
                       "); frames are swapped whole from now on");
    m_Way = Way::Swap;
    m_CopySubBuffer = nullptr;
    m_Host.SetKeptBuffer(false);
    m_Host.OnExposed();
    // The frame drawn last, shown whole.
    SDL_GL_SwapWindow(m_Window);
}

}} // namespace qv::core
