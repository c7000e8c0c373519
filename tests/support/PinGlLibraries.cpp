// SDL unloads the GL libraries when the last GL window goes, and Mesa then
// unloads its driver. Leaks the driver keeps for the process are then reported
// from an "<unknown module>" that no suppression can name. Keeping the
// libraries loaded for the whole test process lets the suppressions match.
#include "support/GlContext.h"

#include <dlfcn.h>

namespace qvtest {
void PinGlLibraries()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    const char* names[] = {"libEGL.so.1", "libEGL_mesa.so.0", "libGLX.so.0", "libGLX_mesa.so.0", "libGL.so.1",
                           "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"};
    for (const char* name : names)
        dlopen(name, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}
} // namespace qvtest
