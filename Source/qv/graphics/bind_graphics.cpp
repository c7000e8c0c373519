// The graphics pass: the table qv.graphics with the blend modes, colours,
// fonts, the renderer, the display modes, surfaces, texture rectangles,
// textures, particle systems, images and video objects, in the order scripts
// find them declared.
//
// Colour arithmetic clamps every channel to 0..255 from the exact result: a
// product or sum beyond the 16-bit range of a channel saturates instead of
// wrapping around (white times 200 stays white, it never turns transparent
// black), and colours compare channel by channel.
#include "qv/graphics/bind_graphics.h"

#include "qv/graphics/Color.h"
#include "qv/graphics/Font.h"
#include "qv/graphics/RenderTypes.h"
#include "qv/graphics/Texture.h"
#include "qv/lua/bind_passes.h"
#include "qv/lua/qvbind/Bind.h"

#include <cmath>
#include <cstdint>

namespace qv {
namespace lua {

using namespace qvbind;

namespace {

using graphics::CFont;
using graphics::Color;

enum OperatorIndex
{
    OpAdd = 0,
    OpSub = 1,
    OpMul = 2,
    OpEq = 6
};

/// A channel value truncated toward zero and clamped to 0..255 (NaN gives 0).
int16_t Saturate(double v)
{
    if (!(v > 0))
        return 0;
    return v >= 255 ? 255 : static_cast<int16_t>(v);
}

/// Applies `f` to the four channel pairs (alpha last) and builds the clamped result.
template <class F>
Color Channelwise(const Color& a, const Color& b, F f)
{
    return Color(Saturate(f(a.Alpha, b.Alpha)), Saturate(f(a.Red, b.Red)), Saturate(f(a.Green, b.Green)),
                 Saturate(f(a.Blue, b.Blue)));
}

// The products are formed in single precision, as the engine's colour product is.
Color Modulate(const Color& c, const Color& o)
{
    return Channelwise(c, o, [](int16_t x, int16_t y) { return static_cast<double>(static_cast<float>(x) * y / 255.0f); });
}
Color Scale(const Color& c, float k)
{
    return Channelwise(c, c, [k](int16_t x, int16_t) { return static_cast<double>(static_cast<float>(x) * k); });
}
Color Sum(const Color& c, const Color& o)
{
    return Channelwise(c, o, [](int16_t x, int16_t y) { return static_cast<double>(x + y); });
}
Color Difference(const Color& c, const Color& o)
{
    return Channelwise(c, o, [](int16_t x, int16_t y) { return static_cast<double>(x - y); });
}

/// The font's picture: a read-only property pointing at a read-only texture.
class FontTextureMember final : public i::GenericMember
{
public:
    int Get(CHost* host, lua_State* L, i::ObjectRecord* record, int) override
    {
        const graphics::CTexture* texture = static_cast<CFont*>(record->Object)->Texture;
        i::Result<const graphics::CTexture*>::Push(host, L, texture);
        return 1;
    }
    int PerformNewIndexOperator(CHost* host, lua_State*, i::ObjectRecord*, int) override
    {
        host->ReportError("%s", "MemberClass::PerformNewIndexOperator: can't assign to a const variable.\n");
        return 0;
    }
};

template <class R, class... A>
void AddColorOperator(i::CCl<Color>* c, int op, R (*f)(const Color&, A...))
{
    c->Operator(op, HostNew<i::GMC<Color, true, R, A...>>(i::OperatorNames[op], f, nullptr, true));
}

} // namespace

graphics::CRenderer* Drawing(graphics::CRenderer* renderer, const char* method)
{
    if (!renderer)
        if (CHost* host = CHost::GetCurrentHost())
            host->ReportError("%s: the renderer is nil; nothing is drawn.\n", method);
    return renderer;
}

void DeclareColorsAndFonts(i::Namespace* graphics)
{
    AddConstant(graphics, HostNew<i::CCt<graphics::BlendModes>>("BlendNormal", graphics::BlendNormal));
    AddConstant(graphics, HostNew<i::CCt<graphics::BlendModes>>("BlendAdditive", graphics::BlendAdditive));

    i::CCl<Color>* c = Class<Color>("Color");
    c->Constructor<>().Constructor<unsigned long>().Constructor<int, int, int>().Constructor<int, int, int, int>();
    c->Constructor<const Color&>();
    AddColorOperator(c, OpMul, &Modulate);
    AddColorOperator(c, OpMul, &Scale);
    AddColorOperator(c, OpSub, &Difference);
    AddColorOperator(c, OpAdd, &Sum);
    c->Member("Red", &Color::Red).Member("Green", &Color::Green).Member("Blue", &Color::Blue).Member("Alpha", &Color::Alpha);
    c->Method("Clamp", &Color::Clamp);
    c->Operator(OpEq, BinaryOperator<Color, OpEq, false, true, i::SelfTypeTag>());
    AddClass(graphics, c);

    i::CCl<CFont>* f = Class<CFont>("CFont");
    f->Method("GetStringWidth", &CFont::GetStringWidth);
    f->Member("PixHeight", &CFont::PixHeight).Member("SpaceWidth", &CFont::SpaceWidth).Member("LineSpacing", &CFont::LineSpacing);
    f->AddMember("Texture", HostNew<FontTextureMember>());
    AddClass(graphics, f);
}

void BindGraphics(CHost* host)
{
    if (!BeginPass(host))
        return;
    i::Namespace* qv = NewNamespace("qv");
    i::Namespace* graphics = NewNamespace("graphics");
    DeclareColorsAndFonts(graphics);
    DeclareRenderer(graphics);
    DeclareResolutions(graphics);
    DeclareTextures(graphics);
    DeclareParticleSystem(graphics);
    DeclareImage(graphics);
    DeclareVideos(graphics);
    AddNamespace(qv, graphics);
    host->Insert(qv);
    EndDeclarations();
}

} // namespace lua
} // namespace qv
