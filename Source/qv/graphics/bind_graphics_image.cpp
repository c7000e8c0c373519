// CImage for scripts: a placed, tinted and possibly animated texture drawn
// with a renderer.
//
// The source rectangle an image without its own one computes from its texture
// comes as a read-only copy, so a rectangle a script holds never changes
// under it when another image is asked. The rectangle, matrix and colour views
// an image hands out keep it alive while a script holds them, and so does the
// texture it hands out, which also keeps a texture of the script's own alive.
// Drawing with nil for the renderer is reported and draws nothing.
#include "qv/graphics/bind_graphics.h"

#include "qv/graphics/Image.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Texture.h"
#include "qv/lua/qvbind/Bind.h"

#include <cstdint>

namespace qv {
namespace lua {

using namespace qvbind;

namespace {

using graphics::CImage;
using graphics::CRenderer;
using graphics::CTexture;
using misc::FloatMatrix;
using misc::Rect;
using misc::Vector;

typedef void (CImage::*TextureSetter)(const CTexture*, bool);
typedef void (CImage::*IdSetter)(const qv::String<char, 88>&, bool);

Vector<int> GetTextureSize(const CImage& image)
{
    unsigned w = 0, h = 0;
    image.GetTextureSize(w, h);
    return Vector<int>(static_cast<int>(w), static_cast<int>(h));
}

const Rect<short> GetSourceRect(const CImage& image) { return image.GetSourceRect(); }

// Views into the image: each keeps the image's Lua object alive while a script holds it.
const Rect<float>& GetRect(const CImage& image) { return image.GetRect(); }
const FloatMatrix& GetTransformationMatrix(const CImage& image) { return image.GetTransformationMatrix(); }
const graphics::Color& GetColor(const CImage& image) { return image.GetColor(); }

// The image keeps only a pointer to its texture: a texture a script made
// stays alive as long as the image that shows it (until the next SetTexture),
// through the image's Lua value, under this slot.
const char textureSlot = 0;

/// GetTexture: the texture the image shows. One a script made is kept alive
/// by the image only while the image shows it, so the texture handed out
/// keeps the texture's own Lua value alive as well: it stays usable after the
/// image shows another or goes. It keeps the image's Lua value alive too: the
/// texture may be the image's owner's own (an image widget's copy of a
/// texture it was given). The texture manager's textures outlive every Lua
/// state.
class GetTextureMethod final : public i::GenericMethod
{
public:
    GetTextureMethod()
        : GenericMethod("GetTexture", true, &i::MatchParamList<>, &i::DescribeParamList<>, nullptr, false, 0)
    {
    }

    int PerformCallV(CHost* host, lua_State* L, i::ObjectRecord* record) override
    {
        const CTexture* texture = static_cast<const CImage*>(record->Object)->GetTexture();
        i::Result<const CTexture*>::Push(host, L, texture);
        if (texture)
        {
            i::LinkResultToCalledObject(L, record->Object);
            // The closure's own object is the image; what it keeps under the slot is its texture's value.
            i::PushValueKeptWithObject(L, lua_upvalueindex(1), &textureSlot);
            i::ObjectRecord* kept = i::ToObjectRecord(L, -1);
            if (kept && kept->Object == texture)
                i::KeepValueWithObject(L, -2, -1, &textureSlot);
            lua_pop(L, 1);
        }
        return 1;
    }
};

void SetFlags(CImage& image, int flags) { image.SetFlags(static_cast<uint32_t>(flags)); }
int GetFlags(const CImage& image) { return static_cast<int>(image.GetFlags()); }


void Draw(const CImage& image, CRenderer* r)
{
    if (Drawing(r, "CImage.Draw"))
        image.Draw(r);
}
void DrawAt(const CImage& image, CRenderer* r, float x, float y)
{
    if (Drawing(r, "CImage.Draw"))
        image.Draw(r, x, y);
}
void DrawIn(const CImage& image, CRenderer* r, const Rect<float>& rect)
{
    if (Drawing(r, "CImage.Draw"))
        image.Draw(r, rect);
}
void DrawTransformed(const CImage& image, CRenderer* r, const FloatMatrix& m)
{
    if (Drawing(r, "CImage.DrawTransformed"))
        image.DrawTransformed(r, m);
}
void DrawTransformedIn(const CImage& image, CRenderer* r, const Rect<float>& rect, const FloatMatrix& m)
{
    if (Drawing(r, "CImage.DrawTransformed"))
        image.DrawTransformed(r, rect, m);
}

} // namespace

void DeclareImage(i::Namespace* graphics)
{
    i::CCl<CImage>* c = Class<CImage>("CImage");
    c->Constant("FlagBoxImage", static_cast<double>(CImage::FlagBoxImage));
    c->Constant("FlagIntDest", static_cast<double>(CImage::FlagIntDest));
    c->Constructor<const qv::String<char, 88>&>().Constructor<const CTexture*>(KeepArgument(1, &textureSlot));
    c->Method("Init", &CImage::Init);
    c->Method("SetTexture", static_cast<TextureSetter>(&CImage::SetTexture), KeepArgument(1, &textureSlot));
    c->Method("SetTexture", static_cast<IdSetter>(&CImage::SetTexture), KeepArgument(1, &textureSlot));
    c->AddMethod("GetTexture", HostNew<GetTextureMethod>());
    c->Method("GetTextureSize", &GetTextureSize);
    c->Method("Draw", &Draw).Method("Draw", &DrawAt).Method("Draw", &DrawIn);
    c->Method("DrawTransformed", &DrawTransformed).Method("DrawTransformed", &DrawTransformedIn);
    c->Method("SetRect", &CImage::SetRect);
    i::AddContainerMethod(c, "GetRect", &GetRect);
    c->Method("SetSourceRect", &CImage::SetSourceRect);
    c->Method("GetSourceRect", &GetSourceRect);
    c->Method("SetTransformationMatrix", &CImage::SetTransformationMatrix);
    i::AddContainerMethod(c, "GetTransformationMatrix", &GetTransformationMatrix);
    c->Method("SetScale", &CImage::SetScale).Method("GetScale", &CImage::GetScale);
    c->Method("SetColor", &CImage::SetColor);
    i::AddContainerMethod(c, "GetColor", &GetColor);
    c->Method("SetFlags", &SetFlags).Method("GetFlags", &GetFlags);
    c->Method("IsAnimated", &CImage::IsAnimated);
    c->Method("GetFrameCount", &CImage::GetFrameCount);
    c->Method("PauseAnimation", &CImage::PauseAnimation);
    c->Method("SetAnimationK", &CImage::SetAnimationK).Method("GetAnimationK", &CImage::GetAnimationK);
    c->Method("SetFrame", &CImage::SetFrame);
    c->Method("SetTime", &CImage::SetTime).Method("GetTime", &CImage::GetTime);
    AddClass(graphics, c);
}

} // namespace lua
} // namespace qv
