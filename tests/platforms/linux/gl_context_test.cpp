/*
 * Clears to red, draws a blue quad in one corner and reads back one pixel from each area.
 */
#include <SDL_opengl.h>

#include "support/GlContext.h"

using namespace qvtest;

namespace {

TEST_F(GlContextTest, ClearAndQuadReadBack)
{
    glViewport(0, 0, Width, Height);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, Width, Height, 0, -1, 1); // top-left origin, like the engine
    glColor4ub(0, 0, 255, 255);
    glBegin(GL_QUADS);
    glVertex2f(0, 0); glVertex2f(16, 0); glVertex2f(16, 8); glVertex2f(0, 8);
    glEnd();
    // (2, 2) falls inside the 16 by 8 quad; (40, 30) is past both its edges, so it keeps the clear
    // colour.
    Rgba corner = Gl()->ReadPixel(2, 2);
    Rgba rest = Gl()->ReadPixel(40, 30);
    EXPECT_EQ(corner.B, 255);
    EXPECT_EQ(corner.R, 0);
    EXPECT_EQ(rest.R, 255);
    EXPECT_EQ(rest.B, 0);
}

} // namespace
