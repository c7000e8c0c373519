/*
 * Keeps the table of four functions through which labels find fonts and measure and draw text. The
 * Default... functions fill kDefaults, and g_Calls starts as a copy of it. GetLabelTextCalls
 * returns a reference to g_Calls, so a later set or reset also shows through references taken
 * before.
 */
#include "qv/gui/LabelText.h"

#include "qv/graphics/Font.h"
#include "qv/graphics/FontManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/TextRender.h"

namespace qv {
namespace gui {

namespace {

const qv::graphics::CFont* DefaultFindFont(const char* id)
{
    // A null or empty id means no font, and the manager is not asked.
    if (!id || !*id)
        return nullptr;
    return qv::core::CFontManager::Instance().GetItem(id);
}

bool DefaultCalcTextSize(const qv::graphics::CFont* font, const std::wstring& text, const qv::misc::Rect<int>& box,
                         uint32_t flags, qv::misc::Vector<int>& size)
{
    // Cleared first, so an early return leaves (0, 0). Empty text is a success if there is a font.
    size = qv::misc::Vector<int>();
    if (!font || text.empty())
        return font != nullptr;
    return qv::graphics::GetMeasuringTextRender().CalcTextSize(font, text.c_str(), box, flags,
                                                               static_cast<uint32_t>(text.size()), size);
}

bool DefaultGetCharRect(const qv::graphics::CFont* font, const std::wstring& text, const qv::misc::Rect<int>& box,
                        uint32_t flags, int index, qv::misc::Rect<int>& rect)
{
    rect = qv::misc::Rect<int>();
    // A negative index must be turned away before the cast to unsigned below, where -1 would
    // become 4294967295.
    if (!font || index < 0)
        return false;
    if (text.empty())
    {
        // Empty text has no character to measure, so an index of 0 or more gives an empty
        // rectangle at the box's corner.
        rect = qv::misc::Rect<int>(box.X, box.Y, 0, 0);
        return true;
    }
    return qv::graphics::GetMeasuringTextRender().GetCharRect(font, text.c_str(), box, flags,
                                                              static_cast<uint32_t>(text.size()),
                                                              static_cast<uint32_t>(index), rect);
}

void DefaultRenderText(qv::graphics::CRenderer* renderer, const qv::graphics::CFont* font, const std::wstring& text,
                       const qv::misc::Rect<int>& box, uint32_t flags, const qv::graphics::Color& textColor,
                       const qv::graphics::Color& backColor)
{
    if (!renderer || !font || text.empty())
        return;
    const qv::graphics::Color none(0, 0, 0, 0);
    renderer->GetTextRender().RenderText(renderer, &renderer->GetRenderState(), font, text.c_str(), box, flags,
                            static_cast<uint32_t>(text.size()), textColor, backColor, none, none, -1, -1);
}

const LabelTextCalls kDefaults = {&DefaultFindFont, &DefaultCalcTextSize, &DefaultGetCharRect, &DefaultRenderText};

LabelTextCalls g_Calls = kDefaults;

} // namespace

const LabelTextCalls& GetLabelTextCalls()
{
    return g_Calls;
}

void SetLabelTextCalls(const LabelTextCalls& calls)
{
    // Each member is filled separately, so callers need no null check. Passing only RenderText
    // puts the other three back to their defaults, even if an earlier call had replaced them.
    g_Calls.FindFont = calls.FindFont ? calls.FindFont : kDefaults.FindFont;
    g_Calls.CalcTextSize = calls.CalcTextSize ? calls.CalcTextSize : kDefaults.CalcTextSize;
    g_Calls.GetCharRect = calls.GetCharRect ? calls.GetCharRect : kDefaults.GetCharRect;
    g_Calls.RenderText = calls.RenderText ? calls.RenderText : kDefaults.RenderText;
}

void ResetLabelTextCalls()
{
    g_Calls = kDefaults;
}

} // namespace gui
} // namespace qv
