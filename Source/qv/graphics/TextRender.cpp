/*
 * Lays a text out line by line and drives walk modules over the result. A public call normalises
 * its flags and length in Prepare, gives its modules their parameters, puts them in the active
 * list and runs Walk, which measures each line and passes lines and glyphs on. Drawing and
 * measuring share this path, so hit tests and character rectangles match what is drawn with the
 * same flags. The context and the active list are members reused by each call, so one object can
 * run only one walk at a time, and Prepare must succeed before Walk.
 */
#include "qv/graphics/TextRender.h"

#include <cwchar>
#include <cwctype>

#include "qv/diag/Log.h"
#include "qv/graphics/PixelShader.h"
#include "qv/graphics/RenderDevice.h"
#include "qv/graphics/RenderState.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"
#include "qv/misc/Poly.h"

namespace qv::graphics {
namespace {

using qv::misc::Rect;
using qv::misc::Vector;

inline bool IsBlank(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }
inline bool IsZero(const Color& c) { return c.Red == 0 && c.Green == 0 && c.Blue == 0 && c.Alpha == 0; }
// Colour channels are signed 16-bit and may leave the byte range; clamping keeps them from
// wrapping, so 300 becomes 255 and -20 becomes 0.
inline uint8_t Channel(int16_t c) { return static_cast<uint8_t>(c < 0 ? 0 : (c > 255 ? 255 : c)); }
inline uint32_t Pack(const Color& c)
{
    return PackVertexColor(Channel(c.Red), Channel(c.Green), Channel(c.Blue), Channel(c.Alpha));
}

// Width of text[start, end) on one line, without wrapping.
int PlainWidth(const CTextRender::Context& ctx, uint32_t start, uint32_t end)
{
    // Must add up exactly as MeasureLine does (advance, kerning, gap), because it recomputes the
    // width of a line that MeasureLine has cut back.
    const CFont& font = *ctx.Font;
    int width = 0;
    for (uint32_t i = start; i < end; ++i)
    {
        const uint32_t c = static_cast<uint32_t>(ctx.Text[i]);
        const FontGlyph* g = font.FindGlyph(c);
        if (!g)
            continue;
        // The first character of a line is kerned against 0, not against the last character of the
        // line before. A character without a glyph adds no width but still counts as the previous
        // one.
        const uint32_t prev = i > start ? static_cast<uint32_t>(ctx.Text[i - 1]) : 0u;
        width += g->Advance + font.GetKerning(*g, prev) + font.SymbolGap;
    }
    return width;
}

// Stands in for the line feed when the font has no glyph for it, so modules always get a valid
// glyph pointer.
const FontGlyph kZeroGlyph{};

} // namespace

// ------------------------------------------------------------------ modules

class CTextRender::NormalRender final : public WalkModule
{
public:
    // Works out both vertex colours once per walk as text colour times the renderer's current
    // colour times the font's colour. Six vertices per character are reserved, the most a walk can
    // add, so the list does not grow while glyphs come in.
    bool OnBegin(Context& ctx) override
    {
        m_Vertices.clear();
        m_Vertices.reserve(size_t(ctx.Length) * 6);
        const Color& current = ctx.Renderer->GetColor();
        m_GlyphColor = Pack(ctx.TextColor * current * ctx.Font->GetColor());
        m_SelectedColor = Pack(ctx.SelectedTextColor * current * ctx.Font->GetColor());
        CTexture* tex = ctx.Font->Texture;
        // Name 0 means the font has no texture or no surface. OnGlyph then collects nothing and
        // OnEnd draws nothing, while line backgrounds are still filled.
        m_TextureName = tex && tex->GetSurface() ? tex->GetSurface()->GetTextureName() : 0u;
        return true;
    }
    // Fills the line's background at once, while the glyph quads wait until OnEnd and so come
    // after the backgrounds of all lines.
    bool OnLine(Context& ctx, int, int lineY, int lineX, int lineWidth) override
    {
        if (!IsZero(ctx.LineBackColor))
            ctx.Renderer->RenderFilledPoly4(
                qv::misc::Poly4FromRect(Rect<float>(float(ctx.Box.X + lineX), float(ctx.Box.Y + lineY),
                                                    float(lineWidth), ctx.LineHeight)),
                ctx.LineBackColor);
        return true;
    }
    bool OnGlyph(Context& ctx, const GlyphInfo& g) override
    {
        if (!m_TextureName)
            return true;
        // Both ends of the range are included, so first = last = 3 picks one character. The
        // default -1, -1 matches none, since indices start at 0.
        const bool selected = ctx.SelectionFirst <= int(g.Index) && int(g.Index) <= ctx.SelectionLast;
        const uint32_t color = selected ? m_SelectedColor : m_GlyphColor;
        // The quad starts Padding[0] left of the pen and is as wide as the glyph's Width, not its
        // Advance. With pen 20 and padding 2 it begins at 18 from the box's left edge.
        const float left = float(ctx.Box.X + g.PenX - ctx.Font->Padding[0]);
        const float top = float(ctx.Box.Y + g.PenY);
        const float right = left + g.Glyph->Width;
        const float bottom = top + ctx.LineHeight;
        const FontGlyph& f = *g.Glyph;
        const RenderVertex tl = Make(left, top, f.U0, f.V0, color);
        const RenderVertex tr = Make(right, top, f.U1, f.V0, color);
        const RenderVertex bl = Make(left, bottom, f.U0, f.V1, color);
        const RenderVertex br = Make(right, bottom, f.U1, f.V1, color);
        // Two triangles per glyph that share the bl-tr diagonal. OnEnd relies on each glyph having
        // exactly six consecutive vertices.
        m_Vertices.insert(m_Vertices.end(), {tl, tr, bl, bl, tr, br});
        return true;
    }
    // Sends the collected quads to the device. They share one texture, shader and blend mode, so
    // the device state is set once, and not at all when there is nothing to draw.
    bool OnEnd(Context& ctx) override
    {
        // Loading only: the font's picture was loaded as the text began.
        if (ctx.Renderer->IsLoadingOnly())
            m_Vertices.clear();
        if (m_Vertices.empty())
            return true;
        CRenderState& state = *ctx.State;
        CRenderDevice& device = ctx.Renderer->GetDevice();
        const CPixelShader* shader = state.GetPixelShader();
        device.SetProgram(shader ? shader->GetProgram() : 0);
        device.SetBlendMode(static_cast<uint32_t>(state.GetBlendMode()));
        device.SetTexture(0, m_TextureName);
        // Unclipped text, the usual case, reaches the device as one run of quads.
        if (state.TransformUnclipped(m_Vertices.data(), m_Vertices.size()))
        {
            device.DrawPrimitives(PrimTriangleList, m_Vertices.data(), static_cast<unsigned>(m_Vertices.size()));
            m_Vertices.clear();
            return true;
        }
        // Fallback when the run cannot go out whole: each quad is transformed by itself, because
        // its vertex count may change on the way.
        RenderVertex buffer[CRenderState::kCallerVertices];
        for (size_t i = 0; i + 6 <= m_Vertices.size(); i += 6)
        {
            std::copy(m_Vertices.begin() + long(i), m_Vertices.begin() + long(i + 6), buffer);
            unsigned count = 6;
            // The count goes in as 6 and comes back as the number to draw. The vertices must be
            // read through the returned pointer, not from the buffer; fewer than 3 make no
            // triangle.
            RenderVertex* out = state.TransformVertices(buffer, count);
            if (count >= 3)
                device.DrawPrimitives(PrimTriangleList, out, count);
        }
        m_Vertices.clear();
        return true;
    }

private:
    static RenderVertex Make(float x, float y, float u, float v, uint32_t c)
    {
        RenderVertex r;
        r.x = x;
        r.y = y;
        r.Diffuse = c;
        r.u = u;
        r.v = v;
        return r;
    }
    uint32_t m_GlyphColor = 0, m_SelectedColor = 0, m_TextureName = 0;
    std::vector<RenderVertex> m_Vertices;
};

// Merges neighbouring selected glyphs of a line into one rectangle. It stays open while selected
// glyphs follow and is drawn at the first unselected glyph, at the next line or at the end of the
// walk.
class CTextRender::SelectionRender final : public WalkModule
{
public:
    bool OnBegin(Context&) override
    {
        m_Open = false;
        return true;
    }
    bool OnLine(Context& ctx, int, int, int, int) override
    {
        // Closes the previous line's rectangle before this line's glyphs arrive, since one
        // rectangle can cover only one line.
        Flush(ctx);
        return true;
    }
    bool OnGlyph(Context& ctx, const GlyphInfo& g) override
    {
        if (!(ctx.SelectionFirst <= int(g.Index) && int(g.Index) <= ctx.SelectionLast))
        {
            Flush(ctx);
            return true;
        }
        const float x = float(ctx.Box.X + g.PenX);
        // The width is taken from the start of the run to the end of this glyph, so kerning,
        // symbol gaps and justification space in between are covered too. Selected pens at 10 and
        // 18 with an advance of 7 give 18 + 7 - 10 = 15.
        if (m_Open)
            m_Rect.Width = x + g.Glyph->Advance - m_Rect.X;
        else
        {
            m_Rect = Rect<float>(x, float(ctx.Box.Y + g.PenY), g.Glyph->Advance, float(int(ctx.LineHeight)));
            m_Open = true;
        }
        return true;
    }
    bool OnEnd(Context& ctx) override
    {
        // The last run has no later glyph or line to close it, so it is drawn here.
        Flush(ctx);
        return true;
    }

private:
    void Flush(Context& ctx)
    {
        if (!m_Open)
            return;
        ctx.Renderer->RenderFilledPoly4(qv::misc::Poly4FromRect(m_Rect), ctx.SelectionBackColor);
        m_Open = false;
    }
    bool m_Open = false;
    Rect<float> m_Rect;
};

// Draws one line per text line from its aligned start over its measured width. It passes the plain
// text colour, without the product with the current and font colours that the glyphs use.
class CTextRender::UnderlineRender final : public WalkModule
{
public:
    bool OnLine(Context& ctx, int, int lineY, int lineX, int lineWidth) override
    {
        const float y = float(ctx.Box.Y + lineY + ctx.Font->Baseline + 8);
        const float x = float(ctx.Box.X + lineX);
        ctx.Renderer->RenderLine(Vector<float>(x, y), Vector<float>(x + lineWidth, y), ctx.TextColor);
        return true;
    }
};

class CTextRender::StrikethroughRender final : public WalkModule
{
public:
    bool OnLine(Context& ctx, int, int lineY, int lineX, int lineWidth) override
    {
        // Over the line's own width, exactly as the underline.
        const float y = float(ctx.Box.Y + lineY + ctx.Font->Baseline + ctx.Font->Baseline / 3);
        const float x = float(ctx.Box.X + lineX);
        ctx.Renderer->RenderLine(Vector<float>(x, y), Vector<float>(x + lineWidth, y), ctx.TextColor);
        return true;
    }
};

// Keeps the largest line width and the lowest line bottom. Both are relative to the box's corner,
// so the box origin does not enter the size. Result must point to a zeroed vector before the walk.
class CTextRender::SizeCalculator final : public WalkModule
{
public:
    Vector<int>* Result = nullptr;
    bool OnLine(Context& ctx, int, int lineY, int, int lineWidth) override
    {
        if (lineWidth > Result->X)
            Result->X = lineWidth;
        // The last line counts with its full LineHeight, not with the line step. With a step of 20
        // and a LineHeight of 18, two lines give 20 + 18 = 38.
        const int bottom = lineY + int(ctx.LineHeight);
        if (bottom > Result->Y)
            Result->Y = bottom;
        return true;
    }
};

// Finds the glyph for a point given relative to the box's corner. A glyph cell that contains the
// point ends the walk; without Exact, the glyph whose middle is horizontally nearest on the
// point's line is kept. The result pointers are set by HitTest and belong to its caller.
class CTextRender::HitTester final : public WalkModule
{
public:
    Vector<int> Point;
    bool Exact = false;
    int Best = 1000000;
    int* Index = nullptr;
    bool* Left = nullptr;
    bool* Upper = nullptr;

    bool OnGlyph(Context& ctx, const GlyphInfo& g) override
    {
        const int adv = g.Glyph->Advance;
        const float px = float(Point.X), py = float(Point.Y);
        // Both edges count as inside, so a point on the border of two cells goes to the glyph that
        // is walked first.
        const bool inLine = g.PenY <= Point.Y && py <= g.PenY + ctx.LineHeight;
        const bool inColumn = g.PenX <= Point.X && Point.X <= g.PenX + adv;
        if (Exact || inColumn)
        {
            if (inLine && inColumn)
            {
                Report(ctx, g);
                return false;
            }
            if (Exact)
                return true;
        }
        // Only lines at the point's height compete, so a point above or below the text leaves the
        // index at -1 even without Exact.
        if (!inLine)
            return true;
        // Distance to the middle of the advance: pen 20 and advance 10 give a middle of 25, so a
        // point at 32 is 7 away. The strict comparison below keeps the earlier glyph on a tie.
        const float d = px - float(g.PenX + adv / 2);
        const int distance = int(d < 0 ? -d : d);
        if (distance < Best)
        {
            Best = distance;
            Report(ctx, g);
        }
        return true;
    }

private:
    // Stores the index and which half of the cell the point lies in. A point exactly on the middle
    // counts as the right or lower half.
    void Report(Context& ctx, const GlyphInfo& g)
    {
        *Index = int(g.Index);
        *Left = Point.X < g.PenX + g.Glyph->Advance / 2;
        *Upper = float(Point.Y) < g.PenY + ctx.LineHeight * 0.5f;
    }
};

// Overwrites the result with each glyph's rectangle and stops at the first glyph whose index
// reaches Target. Characters without a glyph are never reported, so if character 5 has none and 6
// has one, asking for 5 yields the rectangle of 6.
class CTextRender::CharPosCalculator final : public WalkModule
{
public:
    Rect<int>* Result = nullptr;
    uint32_t Target = 0;
    bool OnGlyph(Context& ctx, const GlyphInfo& g) override
    {
        *Result = Rect<int>(ctx.Box.X + g.PenX, ctx.Box.Y + g.PenY, g.Glyph->Advance, ctx.Font->PixHeight);
        return g.Index < Target;
    }
};

// ------------------------------------------------------------------ the text renderer

CTextRender& GetMeasuringTextRender()
{
    // Created on the first call and never deleted, so it remains usable while other static objects
    // are destroyed at exit.
    static CTextRender* render = new CTextRender();
    return *render;
}

// The modules are created once and reused by later calls; this object owns them, and the active
// list only borrows them.
CTextRender::CTextRender()
    : m_Normal(new NormalRender), m_Selection(new SelectionRender), m_Underline(new UnderlineRender),
      m_Strikethrough(new StrikethroughRender), m_Size(new SizeCalculator), m_HitTester(new HitTester),
      m_CharPos(new CharPosCalculator)
{
}

CTextRender::~CTextRender()
{
    delete m_Normal;
    delete m_Selection;
    delete m_Underline;
    delete m_Strikethrough;
    delete m_Size;
    delete m_HitTester;
    delete m_CharPos;
}

// Changes flags and length in place. The order matters: measuring drops the alignment bits before
// they are checked, and wrapping is checked before measuring removes it.
bool CTextRender::ValidateFlags(const wchar_t* text, TextFlags& flags, uint32_t& length)
{
    qv::diag::CLog& log = qv::diag::CLog::Instance();
    if (!text)
    {
        log.Write("graphics", qv::diag::LogError, "CTextRender::RenderText - invalid string pointer");
        return false;
    }
    // The mask covers all horizontal and vertical alignment bits including justification, so a
    // measuring call cannot fail on conflicting alignments and gets left and top below.
    if (flags & TextMeasure)
        flags &= ~uint32_t(0xFE0);
    // Each step clears the lowest set bit, so n ends as the number of set bits; two or more in one
    // group conflict.
    auto bits = [](uint32_t v) {
        int n = 0;
        for (; v; v &= v - 1)
            ++n;
        return n;
    };
    const int h = bits(flags & TextHorizontalMask);
    if (h >= 2)
    {
        log.Write("graphics", qv::diag::LogWarning, "Invalid horizontal text alignment");
        return false;
    }
    if (h == 0)
        flags |= TextAlignLeft;
    const int v = bits(flags & TextVerticalMask);
    if (v >= 2)
    {
        log.Write("graphics", qv::diag::LogWarning, "Invalid vertical text alignment");
        return false;
    }
    if (v == 0)
        flags |= TextAlignTop;
    if ((flags & TextWordWrap) && (flags & (TextFlag2 | TextFlag4)))
    {
        log.Write("graphics", qv::diag::LogWarning, "Invalid text wrapping flags");
        return false;
    }
    // Runs after the wrapping check, so word wrap together with 0x2 or 0x4 is refused even when
    // measuring, while word wrap alone is silently dropped.
    if (flags & TextMeasure)
    {
        flags &= ~uint32_t(TextWordWrap);
        flags |= TextFlag2;
    }
    // A nonzero length is taken as given, so the caller must provide at least that many
    // characters. Zero needs a terminated text and stays zero for an empty one.
    if (length == 0)
        length = static_cast<uint32_t>(std::wcslen(text));
    return true;
}

// Adds up glyph widths until the text ends, a line feed comes or, with wrap, the box width is
// reached. From any start before the end it consumes at least one character, which is what lets
// the loops in Walk finish.
CTextRender::LineResult CTextRender::MeasureLine(const Context& ctx, uint32_t start, bool wrap, int& width,
                                                 uint32_t& consumed, int& whitespace)
{
    const CFont& font = *ctx.Font;
    width = 0;
    int blanks = 0;
    for (uint32_t i = start;; ++i)
    {
        if (i >= ctx.Length)
        {
            consumed = i - start;
            // One more than the blanks in the line, while a wrapped line reports the plain count,
            // which already includes the blank it breaks at. Either way the caller subtracts 1 to
            // get the gaps inside the line.
            whitespace = blanks + 1;
            return LineEnd;
        }
        const wchar_t c = ctx.Text[i];
        if (c == 10)
        {
            consumed = i - start + 1;
            whitespace = blanks + 1;
            return LineFeed;
        }
        const FontGlyph* g = font.FindGlyph(static_cast<uint32_t>(c));
        if (!g)
            continue;
        const uint32_t prev = i > start ? static_cast<uint32_t>(ctx.Text[i - 1]) : 0u;
        width += g->Advance + font.GetKerning(*g, prev) + font.SymbolGap;
        if (IsBlank(c))
            ++blanks;
        // Reaching the box width already wraps, not just passing it: in a box of 100, a line of
        // exactly 100 breaks. The search then goes back to the last blank.
        if (wrap && width >= ctx.Box.Width)
        {
            uint32_t j = i;
            while (j > start && !IsBlank(ctx.Text[j]))
                --j;
            if (j > start)
            {
                // The line ends before the blank, but the blank is consumed, so it neither widens
                // this line nor starts the next one.
                width = PlainWidth(ctx, start, j);
                consumed = j - start + 1;
            }
            else
            {
                // No blank after the first character: the word is broken behind the character that
                // reached the limit. That character stays on this line even if it sticks out, so a
                // very narrow box still moves forward.
                width = PlainWidth(ctx, start, i + 1);
                consumed = i - start + 1;
            }
            whitespace = blanks;
            return LineWrapped;
        }
    }
}

// Runs the active modules over the text in the context: first the vertical offset, then for each
// line its measurement, its horizontal start and its glyphs. An empty text still gets OnBegin and
// OnEnd. The module list is emptied at the end.
void CTextRender::Walk()
{
    Context& ctx = m_Context;
    const CFont& font = *ctx.Font;
    ctx.LineHeight = font.GetLineHeight();
    const bool wrap = (ctx.Flags & TextWordWrap) != 0;
    bool go = true;
    // Calls the modules in list order. Once one returns false, the later modules miss that call
    // and the walk winds down to OnEnd.
    auto each = [&](auto&& call) {
        for (int m = 0; go && m < m_ActiveCount; ++m)
            if (!call(*m_Active[m]))
                go = false;
    };
    each([&](WalkModule& m) { return m.OnBegin(ctx); });

    const int lineStep = font.PixHeight + font.LineSpacing;
    int offset = 0;
    // Bottom and centre alignment need the line count before the first line is placed, so the
    // whole text is measured once in advance.
    if (ctx.Flags & (TextAlignCenterV | TextAlignBottom))
    {
        int lines = 0, w = 0, ws = 0;
        uint32_t pos = 0, used = 0;
        for (;;)
        {
            const LineResult r = MeasureLine(ctx, pos, wrap, w, used, ws);
            ++lines;
            pos += used;
            if (r == LineEnd)
                break;
        }
        const int total = lines * lineStep;
        offset = (ctx.Flags & TextAlignCenterV) ? (ctx.Box.Height - total) / 2 : ctx.Box.Height - total;
        // Text taller than the box starts at its top and runs out at the bottom instead of
        // beginning above it.
        if (offset < 0)
            offset = 0;
    }

    const FontGlyph* lineFeedGlyph = font.FindGlyph(10);
    if (!lineFeedGlyph)
        lineFeedGlyph = &kZeroGlyph;
    uint32_t pos = 0;
    int lineY = offset;
    for (int line = 0; go && pos < ctx.Length; ++line)
    {
        each([&](WalkModule& m) { return m.OnLineStart(ctx, line); });
        if (!go)
            break;
        int width = 0, blanks = 0;
        uint32_t used = 0;
        MeasureLine(ctx, pos, wrap, width, used, blanks);
        int extra = 0;
        // Three or more means at least two gaps inside the line, so a line of two words is left
        // unstretched. For "a b c" with width 91 in a box of 100, blanks is 3 and each gap gets
        // (100 - 91) / 2 = 4; the remainder is not distributed.
        if ((ctx.Flags & TextJustify) && blanks >= 3)
        {
            extra = (ctx.Box.Width - width) / (blanks - 1);
            if (extra < 0)
                extra = 0;
        }
        int lineX = 0;
        if (ctx.Flags & TextAlignCenterH)
            lineX = (ctx.Box.Width - width) / 2;
        else if (ctx.Flags & TextAlignRight)
            lineX = ctx.Box.Width - width;
        // A line wider than the box starts at its left edge, whatever the alignment.
        if (lineX < 0)
            lineX = 0;
        each([&](WalkModule& m) { return m.OnLine(ctx, line, lineY, lineX, width); });

        int pen = lineX;
        uint32_t prev = 0;
        for (uint32_t k = pos; go && k < pos + used; ++k)
        {
            const wchar_t c = ctx.Text[k];
            if (c == 10)
            {
                // A line feed is handed on at the current pen position but does not move the pen,
                // so it can be hit and can have a character rectangle.
                const GlyphInfo info{k, pen, lineY, lineFeedGlyph};
                each([&](WalkModule& m) { return m.OnGlyph(ctx, info); });
            }
            else if (const FontGlyph* g = font.FindGlyph(static_cast<uint32_t>(c)))
            {
                // Kerning moves the pen before the glyph is reported and the advance after it, so
                // PenX is the glyph's final position.
                pen += font.GetKerning(*g, prev);
                const GlyphInfo info{k, pen, lineY, g};
                each([&](WalkModule& m) { return m.OnGlyph(ctx, info); });
                pen += g->Advance + font.SymbolGap;
            }
            if ((ctx.Flags & TextJustify) && c != 10 && IsBlank(c))
                pen += extra;
            // Set even for characters without a glyph, to kern against the same neighbours as
            // MeasureLine did.
            prev = static_cast<uint32_t>(c);
        }
        pos += used;
        lineY += lineStep;
    }
    // Bypasses the stop flag on purpose: modules draw or close their pending work in OnEnd.
    for (int m = 0; m < m_ActiveCount; ++m)
        m_Active[m]->OnEnd(ctx);
    m_ActiveCount = 0;
}

// Common start of the public calls: normalises the caller's flags and length, then resets the
// context and the active list. Text and font are kept as pointers and must stay valid until the
// walk is over.
bool CTextRender::Prepare(const CFont* font, const wchar_t* text, const Rect<int>& box, TextFlags& flags,
                          uint32_t& length)
{
    if (!ValidateFlags(text, flags, length))
        return false;
    if (!font)
    {
        qv::diag::CLog::Instance().Write("graphics", qv::diag::LogError, "CTextRender: no font");
        return false;
    }
    m_Context = Context();
    m_Context.Font = font;
    m_Context.Text = text;
    m_Context.Length = length;
    m_Context.Box = box;
    m_Context.Flags = flags;
    m_ActiveCount = 0;
    return true;
}

bool CTextRender::RenderText(CRenderer* renderer, CRenderState* state, const CFont* font, const wchar_t* text,
                             const Rect<int>& box, TextFlags flags, uint32_t length, const Color& textColor,
                             const Color& lineBackColor, const Color& selectedTextColor,
                             const Color& selectionBackColor, int selectionFirst, int selectionLast)
{
    if (!renderer)
        return false;
    if (!Prepare(font, text, box, flags, length))
        return false;
    Context& ctx = m_Context;
    ctx.Renderer = renderer;
    // Without a state of its own, the call draws with the renderer's current one.
    ctx.State = state ? state : &renderer->GetRenderState();
    ctx.TextColor = textColor;
    ctx.LineBackColor = lineBackColor;
    ctx.SelectedTextColor = selectedTextColor;
    ctx.SelectionBackColor = selectionBackColor;
    ctx.SelectionFirst = selectionFirst;
    ctx.SelectionLast = selectionLast;
    // The selection module must come before the glyph module: in OnEnd it fills its last
    // rectangle, and only then are the glyph quads drawn over it.
    if (!IsZero(selectionBackColor))
        m_Active[m_ActiveCount++] = m_Selection;
    m_Active[m_ActiveCount++] = m_Normal;
    if (flags & TextUnderline)
        m_Active[m_ActiveCount++] = m_Underline;
    if (flags & TextStrikethrough)
        m_Active[m_ActiveCount++] = m_Strikethrough;
    Walk();
    return true;
}

bool CTextRender::GetCharRect(const CFont* font, const wchar_t* text, const Rect<int>& box, TextFlags flags,
                              uint32_t length, uint32_t index, Rect<int>& out)
{
    if (!Prepare(font, text, box, flags, length))
        return false;
    // An empty text has no glyph to walk to, so the box origin with zero size is returned,
    // whatever the index.
    if (length == 0)
    {
        out = Rect<int>(box.X, box.Y, 0, 0);
        return true;
    }
    if (index >= length)
        return false;
    // Reset first so that a text in which no character has a glyph leaves the default rectangle
    // and yields false.
    out = Rect<int>();
    m_CharPos->Result = &out;
    m_CharPos->Target = index;
    m_Active[m_ActiveCount++] = m_CharPos;
    Walk();
    return out != Rect<int>();
}

bool CTextRender::HitTest(const CFont* font, const wchar_t* text, const Rect<int>& box, TextFlags flags,
                          uint32_t length, const Vector<int>& point, bool exact, int& index, bool& leftHalf,
                          bool& upperHalf)
{
    // The outputs are set before anything can fail, so the caller finds "no hit" after a refused
    // call too. A true result only means the arguments were valid; the index tells whether
    // something was hit.
    index = -1;
    leftHalf = upperHalf = false;
    if (!Prepare(font, text, box, flags, length))
        return false;
    m_HitTester->Point = point;
    m_HitTester->Exact = exact;
    m_HitTester->Best = 1000000;
    m_HitTester->Index = &index;
    m_HitTester->Left = &leftHalf;
    m_HitTester->Upper = &upperHalf;
    m_Active[m_ActiveCount++] = m_HitTester;
    Walk();
    return true;
}

bool CTextRender::CalcTextSize(const CFont* font, const wchar_t* text, const Rect<int>& box, TextFlags flags,
                               uint32_t length, Vector<int>& size)
{
    // Forces measuring, so alignment and wrapping are off and the box has no influence on the
    // size. On failure the caller's size is left unchanged.
    flags |= TextMeasure;
    if (!Prepare(font, text, box, flags, length))
        return false;
    size = Vector<int>(0, 0);
    m_Size->Result = &size;
    m_Active[m_ActiveCount++] = m_Size;
    Walk();
    return true;
}

} // namespace qv::graphics
