// Linked into the test programs that draw.
#include "qv/graphics/opengl/OpenGLResourceDevice.h"

namespace {

struct GlEnvironment
{
    // Surfaces and shaders made without a renderer still reach GL, as in the
    // game, where the renderer's GL device installs the same object.
    GlEnvironment() { qv::graphics::opengl::COpenGLResourceDevice::Install(); }
};

const GlEnvironment g_GlEnvironment;

} // namespace
