#pragma once
// The GL set-up the drawing benchmarks share: one hidden window on SDL's
// offscreen driver (Mesa llvmpipe, no display) with a compatibility context,
// installed as the renderer's host. Made on first use and kept for the run.
#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "qv/graphics/RenderHost.h"
#include "qv/graphics/opengl/GL.h"

namespace qvbench {

class COffscreenHost final : public qv::graphics::CRenderHost
{
public:
    /// The host, installed; null when no context could be made.
    static COffscreenHost* Get()
    {
        static COffscreenHost* host = Create();
        if (host)
            qv::graphics::SetRenderHost(host);
        return host;
    }
    bool MakeContextCurrent() override { return SDL_GL_MakeCurrent(m_Window, m_Context) == 0; }
    // The frame is finished as a swap would: rasterised, not merely queued
    // (llvmpipe drops queued drawing that the next frame's clear covers).
    void Present() override { glFinish(); }
    void GetClientSize(int& w, int& h) override { SDL_GL_GetDrawableSize(m_Window, &w, &h); }
    void GetDisplayModes(std::vector<qv::graphics::DisplayMode>&) override {}

private:
    static COffscreenHost* Create()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return nullptr;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_Window* w = SDL_CreateWindow("bench", 0, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!w)
            return nullptr;
        SDL_GLContext c = SDL_GL_CreateContext(w);
        if (!c)
            return nullptr;
        auto* host = new COffscreenHost; // lives as long as the context
        host->m_Window = w;
        host->m_Context = c;
        return host;
    }
    SDL_Window* m_Window = nullptr;
    SDL_GLContext m_Context = nullptr;
};

} // namespace qvbench
