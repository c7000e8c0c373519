#pragma once
// How fonts and particle systems find a texture by its declared id: the
// texture manager's GetItem, unless a lookup is installed in its place (tests
// that draw with textures they made themselves), and which animation frame a
// particle of a given age shows.
#include <functional>

#include "qv/graphics/RenderTypes.h"

namespace qv::graphics {

class CTexture;

/// Finds a texture by id; null when unknown or the id is empty.
typedef std::function<CTexture*(const char* id)> TextureLookup;

/// The texture declared under `id` (installed lookup, else the texture
/// manager), or null.
CTexture* FindTextureById(const char* id);

/// Installs a lookup used in place of the texture manager; an empty function
/// restores the texture manager. Returns the previous one.
TextureLookup SetTextureLookup(TextureLookup lookup);

/// Texture coordinates a particle of `ageMs` shows: frame 0 for a texture with
/// fewer than two frame durations, else the frame the animation shows at that
/// age (frame 0 when there is none).
UVRect GetParticleFrame(const CTexture& texture, int ageMs);

} // namespace qv::graphics
