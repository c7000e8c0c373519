#pragma once
// stand-in until the texture manager lands: the one place where fonts and
// particle systems find a texture by its declared id, and where a particle
// system asks a texture which frame to show at a given age. When the texture
// manager is on main, the bodies in FontTextureHook.cpp call
// qv::core::CTextureManager::GetItem and CTexture::GetFrameByTime instead.
#include <functional>

#include "qv/graphics/RenderTypes.h"

namespace qv::graphics {

class CTexture;

/// Finds a texture by id; null when unknown or the id is empty.
typedef std::function<CTexture*(const char* id)> TextureLookup;

/// The texture declared under `id`, or null.
CTexture* FindTextureById(const char* id);

/// Installs the lookup (tests and the game's start-up); an empty function
/// removes it, after which every id is unknown. Returns the previous one.
TextureLookup SetTextureLookup(TextureLookup lookup);

/// Texture coordinates a particle of `ageMs` shows: frame 0 for a texture with
/// fewer than two frame durations, else the frame the animation shows at that
/// age (frame 0 when there is none).
UVRect GetParticleFrame(const CTexture& texture, int ageMs);

} // namespace qv::graphics
