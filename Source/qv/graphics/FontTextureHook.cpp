#include "qv/graphics/FontTextureHook.h"

#include <utility>

#include "qv/graphics/Texture.h"
#include "qv/graphics/TextureManager.h"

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
    if (!id || !*id)
        return nullptr;
    if (Lookup())
        return Lookup()(id);
    return qv::core::CTextureManager::Instance().GetItem(id);
}

TextureLookup SetTextureLookup(TextureLookup lookup)
{
    TextureLookup old = std::move(Lookup());
    Lookup() = std::move(lookup);
    return old;
}

UVRect GetParticleFrame(const CTexture& texture, int ageMs)
{
    if (texture.EnumFrames() < 2)
        return texture.GetFrameSurfaceRect(0);
    const int frame = texture.GetFrameByTime(ageMs);
    return texture.GetFrameSurfaceRect(frame < 0 ? 0u : static_cast<unsigned>(frame));
}

} // namespace qv::graphics
