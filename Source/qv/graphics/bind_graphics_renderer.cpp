// CRenderer for scripts: window information, the frame brackets, the drawing
// calls and the render state stacks.
//
// The drawing calls work on a read-only renderer too (the one a const
// application hands out): drawing changes what is on the screen, not the
// renderer's settings. The state stacks are bounded by the renderer itself: a
// push beyond their depth or a pop below their first entry is logged and
// ignored, so no script can run them out of their storage.
#include "qv/graphics/bind_graphics.h"

#include "qv/graphics/Font.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Texture.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/misc/ElementFollowers.h"

#include <cstdint>
#include <list>
#include <string>
#include <utility>

namespace qv {
namespace lua {

using namespace qvbind;

namespace {

using graphics::CFont;
using graphics::CRenderer;
using graphics::CTexture;
using graphics::Color;
using misc::FloatMatrix;
using misc::Poly;
using misc::Rect;
using misc::Vector;

typedef void (CRenderer::*TextureAt)(const CTexture*, float, float, unsigned, const Color&);
typedef void (CRenderer::*TexturePartAt)(const CTexture*, float, float, const Rect<short>&, const Color&);
typedef void (CRenderer::*TextureInRect)(const CTexture*, const Rect<float>&, unsigned, const Color&);
typedef void (CRenderer::*TexturePartInRect)(const CTexture*, const Rect<float>&, const Rect<short>&, const Color&);
typedef void (CRenderer::*TextureOnPoly)(const CTexture*, const Poly<4>&, unsigned, const Color&);
typedef void (CRenderer::*TexturePartOnPoly)(const CTexture*, const Poly<4>&, const Rect<short>&, const Color&);
typedef void (CRenderer::*StringAt)(const CFont*, const std::wstring&, float, float, int, int, float, const Color&,
                                    const Color&);

/// Lays the text out in the box without a selection. A character count beyond
/// the text is cut to the text, so the layout never reads past its end.
void RenderText(const CRenderer& r, const CFont& font, const std::wstring& text, Rect<int>& box, unsigned flags,
                unsigned count, const Color& textColor, const Color& backColor)
{
    const uint32_t length = count > text.size() ? static_cast<uint32_t>(text.size()) : count;
    const Color none(0, 0, 0, 0);
    const_cast<CRenderer&>(r).RenderText(&font, text, box, flags, length, textColor, backColor, none, none, -1, -1);
}

unsigned long GetWidth(const CRenderer& r) { return static_cast<uint32_t>(r.GetWidth()); }
unsigned long GetHeight(const CRenderer& r) { return static_cast<uint32_t>(r.GetHeight()); }

/// The script's list becomes a copy of the renderer's display modes, in their
/// order. What the script took of its former elements goes with them.
void GetAvailableResolutions(const CRenderer& r, std::list<graphics::Resolution>& out)
{
    std::list<graphics::Resolution> modes = r.GetAvailableResolutions();
    qv::misc::ForgetEachElementOf(out);
    out = std::move(modes);
}

} // namespace

void DeclareRenderer(i::Namespace* graphics)
{
    i::CCl<CRenderer>* c = Class<CRenderer>("CRenderer");
    c->Method("InitWindow", &CRenderer::InitWindow);
    c->Method("UpdateWindowInfo", &CRenderer::UpdateWindowInfo);
    c->Method("SetSourceResolution", &CRenderer::SetSourceResolution);
    c->Method("GetSourceResolution", &CRenderer::GetSourceResolution);
    c->Method("RenderLine", &ConstCall<&CRenderer::RenderLine>::Call);
    c->Method("RenderRect", &CRenderer::RenderRect);
    c->Method("RenderFilledPoly4", &ConstCall<&CRenderer::RenderFilledPoly4>::Call);
    c->Method("RenderString", &ConstCall<static_cast<StringAt>(&CRenderer::RenderString)>::Call);
    c->Method("RenderText", &RenderText);
    c->Method("RenderTexture", &ConstCall<static_cast<TextureAt>(&CRenderer::RenderTexture)>::Call);
    c->Method("RenderTexture", &ConstCall<static_cast<TexturePartAt>(&CRenderer::RenderTexture)>::Call);
    c->Method("RenderTexture", &ConstCall<static_cast<TextureInRect>(&CRenderer::RenderTexture)>::Call);
    c->Method("RenderTexture", &ConstCall<static_cast<TexturePartInRect>(&CRenderer::RenderTexture)>::Call);
    c->Method("RenderTexture", &ConstCall<static_cast<TextureOnPoly>(&CRenderer::RenderTexture)>::Call);
    c->Method("RenderTexture", &ConstCall<static_cast<TexturePartOnPoly>(&CRenderer::RenderTexture)>::Call);
    c->Method("RenderTextureBox", &ConstCall<static_cast<TextureInRect>(&CRenderer::RenderTextureBox)>::Call);
    c->Method("RenderTextureBox", &ConstCall<static_cast<TexturePartInRect>(&CRenderer::RenderTextureBox)>::Call);
    c->Method("BeginScene", &CRenderer::BeginScene);
    c->Method("EndScene", &CRenderer::EndScene);
    c->Method("SetBlendMode", &CRenderer::SetBlendMode);
    c->Method("SetColor", &CRenderer::SetColor);
    c->Method("GetColor", &CRenderer::GetColor);
    c->Method("ApplyMatrix", &CRenderer::ApplyMatrix);
    c->Method("GetMatrix", &CRenderer::GetMatrix);
    c->Method("SetClipPoly", &CRenderer::SetClipPoly);
    c->Method("PushState", &CRenderer::PushState);
    c->Method("PopState", &CRenderer::PopState);
    c->Method("GetWidth", &GetWidth);
    c->Method("GetHeight", &GetHeight);
    c->Method("Is32BPP", &CRenderer::Is32BPP);
    c->Method("IsFullscreen", &CRenderer::IsFullscreen);
    c->Method("GetActiveRect", &CRenderer::GetActiveRect);
    c->Method("GetScale", &CRenderer::GetScale);
    c->Method("GetAvailableResolutions", &GetAvailableResolutions);
    AddClass(graphics, c);
}

} // namespace lua
} // namespace qv
