// stand-in until the texture manager lands (see FontTextureHook.h).
#include "qv/graphics/FontTextureHook.h"

#include <utility>

#include "qv/graphics/Texture.h"

namespace qv::graphics {
namespace {
TextureLookup& Lookup()
{
    static TextureLookup lookup;
    return lookup;
}
} // namespace

CTexture* FindTextureById(const char* id)
{
    if (!id || !*id || !Lookup())
        return nullptr;
    return Lookup()(id);
}

TextureLookup SetTextureLookup(TextureLookup lookup)
{
    TextureLookup old = std::move(Lookup());
    Lookup() = std::move(lookup);
    return old;
}

UVRect GetParticleFrame(const CTexture& texture, int /*ageMs*/)
{
    // The stand-in texture has no animation table: every particle shows frame 0.
    return texture.GetFrameSurfaceRect(0);
}

} // namespace qv::graphics
