#pragma once
// A hidden SDL window with a GL 2.1 compatibility context (SDL's offscreen
// driver under the tests: Mesa llvmpipe, no display), installed as the render
// host. One per test program; created on first use.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "qv/graphics/RenderHost.h"

namespace qv::graphics::test {

class CSdlTestHost final : public CRenderHost
{
public:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    /// The shared host, or null when no GL context can be made here.
    static CSdlTestHost* Get()
    {
        static CSdlTestHost* host = Create();
        if (host)
            SetRenderHost(host);
        return host;
    }

    bool MakeContextCurrent() override { return SDL_GL_MakeCurrent(m_Window, m_Context) == 0; }
    void Present() override { SDL_GL_SwapWindow(m_Window); }
    void GetClientSize(int& w, int& h) override { SDL_GL_GetDrawableSize(m_Window, &w, &h); }
    void GetDisplayModes(std::vector<DisplayMode>& out) override { out.insert(out.end(), Modes.begin(), Modes.end()); }

    std::vector<DisplayMode> Modes;

private:
    static CSdlTestHost* Create()
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return nullptr;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_Window* w = SDL_CreateWindow("test", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!w)
            return nullptr;
        SDL_GLContext c = SDL_GL_CreateContext(w);
        if (!c)
        {
            SDL_DestroyWindow(w);
            return nullptr;
        }
        auto* host = new CSdlTestHost; // lives until the process ends, like the context
        host->m_Window = w;
        host->m_Context = c;
        return host;
    }

    SDL_Window* m_Window = nullptr;
    SDL_GLContext m_Context = nullptr;
};

// The window's width and height, for the tests that draw on it pixel for pixel.
constexpr int W = CSdlTestHost::kWidth;
constexpr int H = CSdlTestHost::kHeight;

} // namespace qv::graphics::test

/// Fails the test when no GL context can be made (drawing is tested for real).
#define QV_REQUIRE_GL() ASSERT_NE(qv::graphics::test::CSdlTestHost::Get(), nullptr) << "no GL context: " << SDL_GetError()
