#pragma once
// Text layout and rendering with a bitmap font. A text is laid out in a box
// (integer rectangle, virtual-screen units) line by line; the walk over the
// lines and glyphs is handed to walk modules, which draw glyphs, selection
// highlights, underline and strikethrough, or measure, hit-test and report
// character rectangles. Walk positions are relative to the box's top-left
// corner; modules add the box origin when they draw or report.
#include <cstdint>
#include <string>
#include <vector>

#include "qv/graphics/Color.h"
#include "qv/graphics/Font.h"
#include "qv/graphics/RenderTypes.h"
#include "qv/graphics/TextFlags.h"
#include "qv/misc/Rect.h"
#include "qv/misc/Vector.h"

namespace qv::graphics {

class CRenderer;
class CRenderState;

class CTextRender
{
public:
    /// What ended a measured line.
    enum LineResult
    {
        LineEnd,      ///< the end of the text
        LineFeed,     ///< a line feed (consumed, no width)
        LineWrapped,  ///< word wrap at the box width
    };

    /// Everything one walk works with.
    struct Context
    {
        const CFont* Font = nullptr;
        const wchar_t* Text = nullptr;
        uint32_t Length = 0;
        qv::misc::Rect<int> Box;
        TextFlags Flags = 0;
        Color TextColor;
        Color LineBackColor{0, 0, 0, 0};
        Color SelectedTextColor;
        Color SelectionBackColor{0, 0, 0, 0};
        int SelectionFirst = -1, SelectionLast = -1;
        float LineHeight = 0.0f; ///< PixHeight + the two vertical padding values
        CRenderer* Renderer = nullptr;
        CRenderState* State = nullptr;
    };

    /// One glyph handed to the modules.
    struct GlyphInfo
    {
        uint32_t Index; ///< character index in the text
        int PenX, PenY;
        const FontGlyph* Glyph;
    };

    /// Base of the walk modules. Returning false stops the walk; OnEnd still
    /// runs for every active module.
    class WalkModule
    {
    public:
        virtual ~WalkModule() = default;
        virtual bool OnBegin(Context&) { return true; }
        virtual bool OnLineStart(Context&, int /*line*/) { return true; }
        virtual bool OnLine(Context&, int /*line*/, int /*lineY*/, int /*lineX*/, int /*lineWidth*/) { return true; }
        virtual bool OnGlyph(Context&, const GlyphInfo&) { return true; }
        virtual bool OnEnd(Context&) { return true; }
    };

    CTextRender();
    ~CTextRender();
    CTextRender(const CTextRender&) = delete;
    CTextRender& operator=(const CTextRender&) = delete;

    /// Draws `text` (its first `length` characters; 0 = up to the terminator)
    /// in `box`. A selection background with all four channels 0 means no
    /// selection; a line background with all channels 0 means none.
    /// False (logged) for a null text or font or invalid flags.
    bool RenderText(CRenderer* renderer, CRenderState* state, const CFont* font, const wchar_t* text,
                    const qv::misc::Rect<int>& box, TextFlags flags, uint32_t length, const Color& textColor,
                    const Color& lineBackColor, const Color& selectedTextColor, const Color& selectionBackColor,
                    int selectionFirst, int selectionLast);

    /// Rectangle (box-origin based, x, y, advance, PixHeight) of the first
    /// character with a glyph at or after `index`. Length 0: (box x, box y, 0, 0)
    /// and true; an index at or beyond the length: false.
    bool GetCharRect(const CFont* font, const wchar_t* text, const qv::misc::Rect<int>& box, TextFlags flags,
                     uint32_t length, uint32_t index, qv::misc::Rect<int>& out);

    /// The character under `point` (relative to the box's top-left corner).
    /// Exact: only a point inside a glyph cell hits; otherwise the nearest glyph
    /// of the line at the point's height. `index` is -1 when nothing was hit.
    /// False only for invalid arguments.
    bool HitTest(const CFont* font, const wchar_t* text, const qv::misc::Rect<int>& box, TextFlags flags,
                 uint32_t length, const qv::misc::Vector<int>& point, bool exact, int& index, bool& leftHalf,
                 bool& upperHalf);

    /// Size of the laid-out text without wrapping or alignment.
    bool CalcTextSize(const CFont* font, const wchar_t* text, const qv::misc::Rect<int>& box, TextFlags flags,
                      uint32_t length, qv::misc::Vector<int>& size);

    /// Checks and normalises the flags (see TextFlags); a length of 0 becomes
    /// the text's length. False (logged) for a null text or invalid flags.
    static bool ValidateFlags(const wchar_t* text, TextFlags& flags, uint32_t& length);

    /// Measures one line from `start`: width, characters consumed (a line feed
    /// or a wrapping blank included), whitespace count as the justification uses it.
    static LineResult MeasureLine(const Context& ctx, uint32_t start, bool wrap, int& width, uint32_t& consumed,
                                  int& whitespace);

private:
    class NormalRender;
    class SelectionRender;
    class UnderlineRender;
    class StrikethroughRender;
    class SizeCalculator;
    class HitTester;
    class CharPosCalculator;

    bool Prepare(const CFont* font, const wchar_t* text, const qv::misc::Rect<int>& box, TextFlags& flags,
                 uint32_t& length);
    void Walk();

    Context m_Context;
    static constexpr int kMaxModules = 8;
    WalkModule* m_Active[kMaxModules] = {};
    int m_ActiveCount = 0;

    NormalRender* m_Normal;
    SelectionRender* m_Selection;
    UnderlineRender* m_Underline;
    StrikethroughRender* m_Strikethrough;
    SizeCalculator* m_Size;
    HitTester* m_HitTester;
    CharPosCalculator* m_CharPos;
};

/// The text renderer for measuring outside drawing (layout, hit tests), where
/// no renderer is at hand; drawing goes through the renderer's own
/// (CRenderer::GetTextRender). Main thread only.
CTextRender& GetMeasuringTextRender();

} // namespace qv::graphics
