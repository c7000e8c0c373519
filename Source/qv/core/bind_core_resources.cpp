// The texture and font managers in Lua: scripts find the textures and fonts
// the data files declare by id, and ask the id of one they hold.
//
// A nil, empty or undeclared id gives nil on both managers. A texture that
// carries no frame table (one a script constructed on its own) has no id: its
// GetItemId gives nil rather than an empty id that names nothing.
#include "qv/core/bind_core_declarations.h"

#include "qv/graphics/Font.h"
#include "qv/graphics/FontManager.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/TextureManager.h"
#include "qv/lua/qvbind/Bind.h"

namespace qv {
namespace lua {

using namespace qvbind;

namespace {

using core::CFontManager;
using core::CTextureManager;
using graphics::CFont;
using graphics::CTexture;

const CTexture* ReadOnlyTexture(const CTextureManager& m, const char* id) { return m.GetItem(id); }
CTexture* WritableTexture(CTextureManager& m, const char* id) { return m.GetItem(id); }
const char* TextureId(const CTextureManager& m, const CTexture& texture)
{
    return texture.GetFrameTable() ? m.GetItemId(texture) : nullptr;
}

const CFont* ReadOnlyFont(const CFontManager& m, const char* id) { return m.GetItem(id); }
CFont* WritableFont(CFontManager& m, const char* id) { return m.GetItem(id); }
const char* FontId(const CFontManager& m, const CFont& font) { return m.GetItemId(font); }
const char* WritableFontId(CFontManager& m, const CFont& font) { return m.GetItemId(font); }

} // namespace

void DeclareResourceManagers(i::Namespace* core)
{
    i::CCl<CTextureManager>* t = Class<CTextureManager>("CTextureManager");
    t->Method("GetItem", &ReadOnlyTexture).Method("GetItem", &WritableTexture);
    t->Method("GetItemId", &TextureId);
    t->Method("PreloadSurfacesByPrefix", &CTextureManager::PreloadSurfacesByPrefix);
    t->Method("StopSurfacesPreloading", &CTextureManager::StopSurfacesPreloading);
    t->Method("UnloadAllOnDemandSurfaces", &CTextureManager::UnloadAllOnDemandSurfaces);
    AddClass(core, t);

    i::CCl<CFontManager>* f = Class<CFontManager>("CFontManager");
    f->Method("GetItem", &ReadOnlyFont).Method("GetItem", &WritableFont);
    f->Method("GetItemId", &FontId).Method("GetItemId", &WritableFontId);
    AddClass(core, f);
}

} // namespace lua
} // namespace qv
