// stand-in until fonts and the text renderer land (see LabelText.h).
#include "qv/gui/LabelText.h"

namespace qv {
namespace gui {

namespace {

const qv::graphics::CFont* DefaultFindFont(const char*)
{
    return nullptr;
}

bool DefaultCalcTextSize(const qv::graphics::CFont*, const std::wstring&, const qv::misc::Rect<int>&, uint32_t,
                         qv::misc::Vector<int>& size)
{
    size = qv::misc::Vector<int>();
    return false;
}

bool DefaultGetCharRect(const qv::graphics::CFont*, const std::wstring&, const qv::misc::Rect<int>&, uint32_t, int,
                        qv::misc::Rect<int>& rect)
{
    rect = qv::misc::Rect<int>();
    return false;
}

void DefaultRenderText(qv::graphics::CRenderer*, const qv::graphics::CFont*, const std::wstring&,
                       const qv::misc::Rect<int>&, uint32_t, const qv::graphics::Color&, const qv::graphics::Color&)
{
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
