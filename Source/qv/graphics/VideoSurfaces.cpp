// stand-in until the texture manager lands (see VideoSurfaces.h).
#include "qv/graphics/VideoSurfaces.h"

#include "qv/graphics/Surface.h"

namespace qv::graphics {

namespace {

CSurfacePool& Pool()
{
    static CSurfacePool* pool = new CSurfacePool; // outlives every video object
    return *pool;
}

} // namespace

CSurface* CreateVideoSurface(uint16_t width, uint16_t height)
{
    CSurface* s = Pool().AddSurface(width, height, 0);
    Pool().CreateTexture(s);
    return s;
}

void DeleteUnusedVideoSurfaces()
{
    Pool().DeleteUnused();
}

} // namespace qv::graphics
