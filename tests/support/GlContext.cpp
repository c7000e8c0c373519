/*
 * Opens a hidden SDL window with an OpenGL context and reads single pixels from its back buffer;
 * the fixture makes one such context before each test and deletes it afterwards.
 */
#include "support/GlContext.h"

#include <SDL_opengl.h>

namespace qvtest {

CGlContext::CGlContext(int width, int height) : m_Height(height)
{
    PinGlLibraries();
    // On failure the context stays null, which IsValid() reports.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    m_Window = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (m_Window)
        m_Context = SDL_GL_CreateContext(m_Window);
    if (m_Context)
        SDL_GL_MakeCurrent(m_Window, m_Context);
}

CGlContext::~CGlContext()
{
    // The context goes before the window it was made for.
    if (m_Context)
        SDL_GL_DeleteContext(m_Context);
    if (m_Window)
        SDL_DestroyWindow(m_Window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Rgba CGlContext::ReadPixel(int x, int y) const
{
    Rgba p{0, 0, 0, 0};
    glFinish();
    glReadBuffer(GL_BACK);
    // GL counts rows from the bottom: in a window 48 pixels high, y = 0 reads row 47.
    glReadPixels(x, m_Height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
    return p;
}

void GlContextTest::SetUp()
{
    m_Gl = new CGlContext(Width, Height);
    ASSERT_TRUE(m_Gl->IsValid()) << SDL_GetError();
}

void GlContextTest::TearDown()
{
    delete m_Gl;
    m_Gl = nullptr;
}

} // namespace qvtest
