#pragma once
// A real OpenGL compatibility context without a display: SDL's offscreen
// video driver over Mesa llvmpipe. Tests draw and read pixels back.
#include <SDL.h>

#include <cstdint>

#include <gtest/gtest.h>

namespace qvtest {

/// Keeps the GL libraries loaded for the whole test process (call before
/// the first GL window), so leak reports inside them stay attributable and
/// suppressible. CGlContext calls it itself.
void PinGlLibraries();

struct Rgba
{
    uint8_t R, G, B, A;
};

class CGlContext
{
public:
    /// Opens a width x height window with a 2.1 compatibility context.
    CGlContext(int width, int height);
    ~CGlContext();
    bool IsValid() const { return m_Context != nullptr; }
    SDL_Window* Window() const { return m_Window; }
    /// Pixel at (x, y) with y counted from the top of the window.
    Rgba ReadPixel(int x, int y) const;

private:
    SDL_Window* m_Window = nullptr;
    SDL_GLContext m_Context = nullptr;
    int m_Height = 0;
};

/// Fixture owning one context per test; skips nothing, fails if it can't open.
class GlContextTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    CGlContext* Gl() const { return m_Gl; }
    int Width = 64;
    int Height = 48;

private:
    CGlContext* m_Gl = nullptr;
};

} // namespace qvtest
