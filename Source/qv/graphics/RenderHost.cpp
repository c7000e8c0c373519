/*
 * Holds the one installed host as a plain pointer it never deletes.
 */
#include "qv/graphics/RenderHost.h"

namespace qv::graphics {
namespace {
CRenderHost* g_Host = nullptr;
}

CRenderHost* GetRenderHost() { return g_Host; }
void SetRenderHost(CRenderHost* host) { g_Host = host; }

} // namespace qv::graphics
