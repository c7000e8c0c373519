// Surfaces, texture rectangles and textures for scripts.
//
// A texture's rectangles reach scripts as read-only copies: they cannot be
// assigned, and they stay valid when the texture goes. A texture without a
// frame table (the one a script constructs) answers no frames: size 0, no
// animation, zero rectangles, frame -1 at every time.
#include "qv/graphics/bind_graphics.h"

#include "qv/graphics/RenderTypes.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"
#include "qv/lua/qvbind/Bind.h"

#include <cstdint>

namespace qv {
namespace lua {

using namespace qvbind;

namespace {

using graphics::CSurface;
using graphics::CTexture;
using graphics::UVRect;

const CSurface* ReadOnlySurface(const CTexture& t) { return t.GetSurface(); }
CSurface* WritableSurface(CTexture& t) { return t.GetSurface(); }
const UVRect SurfaceRect(const CTexture& t) { return t.GetSurfaceRect(); }
const UVRect FrameSurfaceRect(const CTexture& t, unsigned long frame)
{
    return t.GetFrameSurfaceRect(static_cast<uint32_t>(frame));
}

/// The pixel word at (x, y) of a frame in the CPU copy; negative coordinates
/// lie outside, frame 4294967295 (-1) is the first frame.
unsigned int Pixel(const CTexture& t, int x, int y, unsigned long frame)
{
    return t.Pixel(static_cast<unsigned>(x), static_cast<unsigned>(y), static_cast<int>(static_cast<uint32_t>(frame)));
}

void CommitBits(CTexture& t) { t.CommitBits(); }

} // namespace

void DeclareTextures(i::Namespace* graphics)
{
    // A surface goes when the pool deletes it (the last texture on it gone, a
    // video released): a surface a script holds becomes a destroyed object then.
    i::CCl<CSurface>* s = Class<CSurface>("CSurface");
    s->SetFollowsObjects(true);
    s->Method("IsValid", &CSurface::IsValid).Method("GetWidth", &CSurface::GetWidth).Method("GetHeight", &CSurface::GetHeight);
    AddClass(graphics, s);

    i::CCl<UVRect>* uv = Class<UVRect>("UVRect");
    uv->Member("u1", &UVRect::u1).Member("v1", &UVRect::v1).Member("u2", &UVRect::u2).Member("v2", &UVRect::v2);
    AddClass(graphics, uv);

    i::CCl<CTexture>* t = Class<CTexture>("CTexture");
    t->Constructor<>();
    t->Method("GetSurface", &ReadOnlySurface).Method("GetSurface", &WritableSurface);
    t->Method("GetSurfaceRect", &SurfaceRect);
    t->Method("CreateBuffer", &ConstCall<&CTexture::CreateBuffer>::Call);
    t->Method("LoadBuffer", &ConstCall<&CTexture::LoadBuffer>::Call);
    t->Method("DropBuffer", &ConstCall<&CTexture::DropBuffer>::Call);
    t->Method("Pixel", &Pixel);
    t->Method("SurfaceIsBuffer", &CTexture::SurfaceIsBuffer);
    t->Method("CommitBits", &CommitBits);
    t->Method("IsAnimated", &CTexture::IsAnimated);
    t->Method("EnumFrames", &CTexture::EnumFrames);
    t->Method("GetFrameSurfaceRect", &FrameSurfaceRect);
    t->Method("GetFrameByTime", &CTexture::GetFrameByTime);
    t->Method("GetTimeByFrame", &CTexture::GetTimeByFrame);
    t->Method("GetWidth", &CTexture::GetWidth).Method("GetHeight", &CTexture::GetHeight);
    t->Method("GetAnimTime", &CTexture::GetAnimTime);
    AddClass(graphics, t);
}

} // namespace lua
} // namespace qv
