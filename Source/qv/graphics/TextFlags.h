#pragma once
// The flag word of text layout, shared by the renderer's text drawing, the
// label, list and edit widgets and text objects.
#include <cstdint>

namespace qv::graphics {

typedef uint32_t TextFlags;

enum : uint32_t
{
    TextMeasure = 0x1,        ///< measuring: left/top alignment, no wrapping, sets 0x2
    TextFlag2 = 0x2,          ///< accepted, no layout meaning; not with 0x8
    TextFlag4 = 0x4,          ///< accepted, no layout meaning; not with 0x8
    TextWordWrap = 0x8,       ///< wrap words at the box width
    TextAlignLeft = 0x20,     ///< default horizontal alignment
    TextAlignCenterH = 0x40,
    TextAlignRight = 0x80,
    TextAlignTop = 0x100,     ///< default vertical alignment
    TextAlignCenterV = 0x200,
    TextAlignBottom = 0x400,
    TextJustify = 0x800,      ///< stretch the blanks of each line to the box width
    TextUnderline = 0x1000,
    TextStrikethrough = 0x2000,

    TextHorizontalMask = TextAlignLeft | TextAlignCenterH | TextAlignRight | TextJustify,
    TextVerticalMask = TextAlignTop | TextAlignCenterV | TextAlignBottom,
};

} // namespace qv::graphics
