#pragma once
// The label's one door to fonts and text layout: finding a font by id,
// measuring a text, the rectangle of one character, and drawing a text.
// The default calls use the font manager, a text renderer of this module for
// measuring and the renderer's own text renderer for drawing. Tests may
// install their own calls (a fixed-pitch fake font, a recording draw).
#include <cstdint>
#include <string>

#include "qv/graphics/Color.h"
#include "qv/misc/Rect.h"
#include "qv/misc/Vector.h"

namespace qv {
namespace graphics {
class CFont;
class CRenderer;
} // namespace graphics
namespace gui {

struct LabelTextCalls
{
    /// The font of that id, or null.
    const qv::graphics::CFont* (*FindFont)(const char* id);
    /// Size of the laid-out text in the box with the flags (width, height); false on failure.
    bool (*CalcTextSize)(const qv::graphics::CFont* font, const std::wstring& text, const qv::misc::Rect<int>& box,
                         uint32_t flags, qv::misc::Vector<int>& size);
    /// Rectangle of character `index` laid out in the box; false when there is none.
    bool (*GetCharRect)(const qv::graphics::CFont* font, const std::wstring& text, const qv::misc::Rect<int>& box,
                        uint32_t flags, int index, qv::misc::Rect<int>& rect);
    /// Draws the text in the box (no selection), glyphs in textColor over backColor lines.
    void (*RenderText)(qv::graphics::CRenderer* renderer, const qv::graphics::CFont* font, const std::wstring& text,
                       const qv::misc::Rect<int>& box, uint32_t flags, const qv::graphics::Color& textColor,
                       const qv::graphics::Color& backColor);
};

/// The calls in use.
const LabelTextCalls& GetLabelTextCalls();
/// Replaces the calls (tests); any null member falls back to the default.
void SetLabelTextCalls(const LabelTextCalls& calls);
/// Restores the default calls.
void ResetLabelTextCalls();

} // namespace gui
} // namespace qv
