#pragma once
// stand-in until the texture manager lands: where the video objects get their
// surfaces from (qv::core::CTextureManager::CreateSurface and
// DeleteUnusedSurfaces in the finished engine). Surfaces live in a pool of
// their own; the renderer is not told about it.
#include <cstdint>

namespace qv::graphics {

class CSurface;

/// A new 32-bit surface with its GL texture (a GL context must be current).
CSurface* CreateVideoSurface(uint16_t width, uint16_t height);
/// Destroys the video surfaces no longer referenced.
void DeleteUnusedVideoSurfaces();

} // namespace qv::graphics
