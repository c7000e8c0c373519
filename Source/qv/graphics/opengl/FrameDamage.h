#pragma once
// Where a recorded frame differs from the frame drawn before it.
//
// A frame is a list of pieces in drawing order: a clear or a copy covering the
// window, and the parts of each draw (a sprite's quad, a glyph, a particle).
// A piece is known by its key (everything besides its vertices that decides
// its pixels), its vertices, and the window pixels it may touch.
//
// The pieces of the two frames are matched: equal pieces (same key, same
// vertices) taken in the same order in both frames, as many as can be (the
// longest such run). Every piece left unmatched, in either frame, marks the
// squares of the window it may touch; the damage is those squares, gathered
// into rectangles.
//
// The promise: for every window pixel outside the damage, the pieces that may
// touch it are, in order, the same in both frames. When both frames begin
// with a piece that sets every pixel (the clear every frame starts with), such
// a pixel therefore has the same value in both: drawing the new frame only
// inside the damage, over the buffer that holds the old frame, gives the new
// frame's pixels everywhere.
//
// Nothing here calls GL; the keys hold GL names and values as plain numbers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qv/graphics/RenderHost.h"

namespace qv::graphics::opengl {

/// Bytes of one recorded vertex: x, y, z, w floats, ARGB colour, u, v floats.
constexpr size_t kFrameVertexBytes = 32;
/// The primitive mode of a draw of triangles (GL_TRIANGLES), as a key holds it.
constexpr uint32_t kTriangleMode = 0x0004;
/// Blend factors as a key holds them (GL_ZERO, GL_ONE, GL_SRC_ALPHA,
/// GL_ONE_MINUS_SRC_ALPHA).
constexpr uint32_t kBlendZero = 0, kBlendOne = 1, kBlendSrcAlpha = 0x0302, kBlendOneMinusSrcAlpha = 0x0303;
/// Texture units a piece's key records.
constexpr unsigned kPieceTextureUnits = 2;

/// The vertices of the next piece of a triangle list's part (a draw of the
/// render device) with `left` vertices still to cut: quads (two triangles,
/// a sprite) while they fill it, then the triangle left over; a part that is
/// not whole triangles is one piece.
inline uint32_t NextPieceVertices(uint32_t left) { return left % 3 == 0 && left > 6 ? 6 : left; }
/// Marks a piece's vertex count, as the pieces of a draw are sent, where a
/// vertex of the piece may lie out of the window.
constexpr uint32_t kPieceMayReachOut = 1u << 31;

/// What decides a piece's pixels besides its vertices; compared as bytes, so
/// every field is set (zero where it does not apply).
struct PieceKey
{
    uint32_t Code;                         ///< the kind of piece (the recorder's op code)
    uint32_t Mode;                         ///< primitive mode of a draw
    uint32_t Texture[kPieceTextureUnits];  ///< bound texture names
    uint32_t Version[kPieceTextureUnits];  ///< their pixel versions (uploads, deletions)
    uint32_t Program, BlendSrc, BlendDst, Framebuffer;
    uint32_t Extra[4];                     ///< clear colour, or a copy's source and size
};

/// A piece of a recorded frame.
struct FramePiece
{
    uint64_t Hash;          ///< of the key and the vertices
    uint32_t Op;            ///< index of its op in the frame
    uint32_t First, Count;  ///< its vertices in the frame's copy (Count 0: a clear or a copy)
    int32_t X0, Y0, X1, Y1; ///< window pixels it may touch: top-left origin, end exclusive
    PieceKey Key;
};

/// The hash of a key, the start of the hashes of its pieces.
uint64_t HashPieceKey(const PieceKey& key);
/// Makes the piece of `count` vertices from `first` of `frameVertices` (none
/// for a clear or a copy, which cover the `viewWidth` x `viewHeight` window);
/// `keyHash` is HashPieceKey(key). The pixels it may touch are, for
/// triangles, those whose centres lie within its vertices' bounds, and for
/// lines and points those up to two pixels beyond. Vertices that are not
/// finite, or lie absurdly far away, make the piece cover the window.
FramePiece MakeFramePiece(const PieceKey& key, uint64_t keyHash, uint32_t op, const unsigned char* frameVertices,
                          uint32_t first, uint32_t count, int32_t viewWidth, int32_t viewHeight);

/// The pixels two rectangles have in common (empty when none).
inline ScreenRect CommonPart(const ScreenRect& a, const ScreenRect& b)
{
    const int32_t x0 = a.X > b.X ? a.X : b.X, y0 = a.Y > b.Y ? a.Y : b.Y;
    const int32_t ax1 = a.X + a.Width, bx1 = b.X + b.Width, ay1 = a.Y + a.Height, by1 = b.Y + b.Height;
    const int32_t x1 = ax1 < bx1 ? ax1 : bx1, y1 = ay1 < by1 ? ay1 : by1;
    if (x1 <= x0 || y1 <= y0)
        return ScreenRect{};
    return ScreenRect{x0, y0, x1 - x0, y1 - y0};
}

/// An upright rectangle: its left and right columns, its top and bottom rows
/// (window pixels, top-left origin).
struct UprightRect
{
    float X0, Y0, X1, Y1;
};
/// Whether six positions (an x and a y float at the start of each of six
/// vertices `stride` bytes apart) are two triangles that tile an upright
/// rectangle, each on three of its corners and the two sharing a diagonal;
/// `out` is then the rectangle.
bool TilesUprightRectangle(const void* vertices, size_t stride, UprightRect& out);

/// The damage between two frames, and what it needs to draw a frame inside it.
/// Keeps its working storage from one frame to the next.
class CFrameDamage
{
public:
    /// Frames whose damage covers more than this share of the window are not
    /// worth drawing in parts.
    static constexpr double kMostShare = 0.6;

    /// Finds where `now` differs from `was` (each a frame's pieces and the
    /// copy of its vertices) in a `width` x `height` window. False, with no
    /// rectangles, when the damage covers more than kMostShare of the window;
    /// `tooMuch` (when given) then says so.
    bool Find(const std::vector<FramePiece>& now, const unsigned char* nowVertices,
              const std::vector<FramePiece>& was, const unsigned char* wasVertices, int32_t width, int32_t height,
              bool* tooMuch = nullptr);
    /// The pieces of `now` the last Find found changed (also when it refused).
    size_t Changed() const { return m_Changed; }
    /// Whether the last successful Find found piece `i` of `now` changed:
    /// such a piece lies wholly in Tight() (its pixels are what made it).
    bool Changed(size_t i) const { return i < m_NowKept.size() && !m_NowKept[i]; }
    /// The damage of the last successful Find: disjoint rectangles inside the
    /// window, top-left origin.
    const std::vector<ScreenRect>& Rects() const { return m_Rects; }
    /// Rects() each cut to the box of the pixels the pieces that differ may
    /// touch in it: what may have changed, in as many rectangles (some may
    /// be empty).
    const std::vector<ScreenRect>& Tight() const { return m_Tight; }
    /// The smallest rectangle holding every one of Rects() (empty when none).
    ScreenRect Bounds() const;
    /// The damage of the last successful Find in at most kMostBoxes boxes:
    /// each rectangle of Rects() lies inside one of them. Damage far
    /// apart (a ball at the top, the paddle at the bottom) stays in boxes
    /// apart, so the copy to the window does not go over the still pixels
    /// between them; damage close together shares a box, as a box of its own
    /// costs more (a window-system request) than the pixels between. Boxes
    /// may overlap where their rectangles do not.
    const std::vector<ScreenRect>& Boxes() const { return m_Boxes; }
    /// The damage of the last successful Find square by square, the squares
    /// of Rects() marked 1 (row after row from the top-left, SquaresWide() a
    /// row, squares of kSquare pixels, those at the right and bottom edges
    /// cut by the window).
    const std::vector<unsigned char>& Squares() const { return m_InDamage; }
    int32_t SquaresWide() const { return m_TilesWide; }
    int32_t SquaresHigh() const { return m_TilesHigh; }
    /// Whether the piece may touch a pixel of the damage (Rects()).
    bool Touches(const FramePiece& piece) const;
    /// Whether the damage holds every pixel the piece may touch.
    bool Holds(const FramePiece& piece) const;
    /// Appends to `out` the places in Rects() of the rectangles holding a
    /// pixel the piece may touch, each once.
    void RectsTouched(const FramePiece& piece, std::vector<uint32_t>& out) const;
    /// The pixels of Tight(), and those of `r` inside Tight().
    int64_t TightArea() const;
    int64_t TightCovered(const ScreenRect& r) const;
    /// Side of the squares, in pixels.
    static constexpr int32_t kSquare = 8;
    /// Forgets the damage.
    void Clear()
    {
        m_Rects.clear();
        m_Tight.clear();
        m_Boxes.clear();
        m_InDamage.clear();
        m_DamageSums.clear();
        m_RectOf.clear();
        m_RowBits.clear();
    }

    /// At most this many boxes.
    static constexpr size_t kMostBoxes = 16;
    /// Frames of at most this many pieces are few: a run of them sent whole
    /// says little of the next.
    static constexpr size_t kFewPieces = 64;
    /// Two boxes are one when the one holding both is at most this many
    /// pixels larger than the two: the cost of a box of its own, in pixels.
    static constexpr int64_t kBoxCost = 64 * 64;

private:
    /// Marks the squares the piece may touch; false when the piece alone
    /// covers too much of the window.
    bool Mark(const FramePiece& piece);
    /// Gathers the marked squares into m_Rects; false when they cover too much.
    bool GatherRects();
    /// Cuts each of m_Rects to what the pieces that differ may touch in it.
    void Tighten(const std::vector<FramePiece>& now, const std::vector<FramePiece>& was);
    /// Gathers m_Rects into m_Boxes.
    void GatherBoxes();
    /// Marks the squares of m_Rects in m_InDamage, and sums them.
    void MarkDamage();
    /// The damage's squares in the rectangle of squares, end exclusive.
    int64_t DamageIn(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;
    /// Calls `each` with the place in m_Rects of each rectangle holding a
    /// square of the rectangle of squares (end exclusive), once.
    template <class F>
    void ForRectsOver(int32_t x0, int32_t y0, int32_t x1, int32_t y1, F&& each) const;

    int32_t m_Width = 0, m_Height = 0;
    int32_t m_TilesWide = 0, m_TilesHigh = 0;
    size_t m_Changed = 0;
    std::vector<ScreenRect> m_Rects;
    std::vector<ScreenRect> m_Tight;
    std::vector<ScreenRect> m_Boxes;
    // Working storage, kept across frames.
    std::vector<uint64_t> m_SlotHash;  ///< open addressing by piece hash
    std::vector<int32_t> m_SlotFirst;  ///< first old piece of the slot's hash not yet taken (-1: none left, -2: empty)
    std::vector<int32_t> m_NextSame;   ///< the old piece after this one with the same hash
    std::vector<int32_t> m_Match, m_Tails, m_Before;
    std::vector<unsigned char> m_NowKept, m_WasKept;
    std::vector<unsigned char> m_Tiles, m_Coarse;
    /// By square: 1 in the damage's rectangles.
    std::vector<unsigned char> m_InDamage;
    /// Sums of m_InDamage from the top-left corner, (m_TilesWide + 1) a row;
    /// made when first asked for.
    mutable std::vector<int32_t> m_DamageSums;
    /// Tighten's boxes of the rectangles, as edges.
    struct Edges
    {
        int32_t X0, Y0, X1, Y1;
    };
    std::vector<Edges> m_Edges;
    /// GatherRects' rectangles of squares, open and done.
    struct Open
    {
        int32_t X0, X1, Y0, Y1;
    };
    std::vector<Open> m_Open, m_Next, m_Done;
    /// The squares Mark marked, as a box, end exclusive (empty when none).
    struct Marked
    {
        int32_t X0, Y0, X1, Y1;
    };
    Marked m_Marked{0, 0, 0, 0};
    /// By square: the place in m_Rects of the rectangle holding it, -1 none.
    std::vector<int32_t> m_RectOf;
    /// By row of squares, m_RowWords words of bits: the squares in the
    /// damage's rectangles, so that a look along a row passes 64 squares
    /// outside them at once.
    std::vector<uint64_t> m_RowBits;
    size_t m_RowWords = 0;
    /// The first square of row `y` from `x` on that lies in a rectangle, or
    /// `end` when none lies before `end`.
    int32_t NextInDamage(int32_t y, int32_t x, int32_t end) const;
    /// By rectangle: the call of RectsTouched that listed it last.
    mutable std::vector<uint32_t> m_RectSeen;
    mutable uint32_t m_RectCall = 0;
};

/// Where a frame drawn where it changed is drawn: a region of whole pixels
/// holding the damage. Drawing the whole frame inside any such region gives
/// the whole frame's pixels (outside the damage it draws what the buffer
/// holds already), so the region may take in more than the damage where
/// that saves cutting pieces: a small piece the damage cuts is cheaper drawn
/// whole, and its pixels outside the damage drawn again, than drawn once
/// for each rectangle it reaches with the scissor between.
///
/// Kept in bands of rows, top to bottom, each a sorted list of runs of
/// columns apart from each other; bands next to each other differ. A run
/// lies in one rectangle of Rects(): the rectangle of a run grows down
/// through the runs of the same columns in the bands below it.
class CDrawRegion
{
public:
    /// Makes the region of `rects` (which may overlap) inside a `width` x
    /// `height` window.
    void Set(const std::vector<ScreenRect>& rects, int32_t width, int32_t height);
    /// Adds `rects` (which may overlap the region and each other).
    void Add(const std::vector<ScreenRect>& rects);
    void Clear()
    {
        m_Bands.clear();
        m_Runs.clear();
        m_Rects.clear();
        m_SquareSums.clear();
        m_Area = 0;
    }
    /// The region's rectangles: disjoint, inside the window, top-left origin.
    const std::vector<ScreenRect>& Rects() const { return m_Rects; }
    /// Its pixels.
    int64_t Area() const { return m_Area; }
    /// Notes which squares of kIndexSquare pixels the region reaches, so that
    /// the questions below answer at once for what lies far from it, until
    /// the region changes.
    void Index();
    static constexpr int32_t kIndexSquare = 16;
    /// The pixels of `r` (cut by the window) inside the region.
    int64_t Covered(const ScreenRect& r) const;
    /// Whether the piece may touch a pixel of the region.
    bool Touches(const FramePiece& piece) const { return Covered(PixelsOf(piece)) > 0; }
    /// Whether the region holds every pixel (of the window) the piece may touch.
    bool Holds(const FramePiece& piece) const
    {
        const ScreenRect r = Clip(PixelsOf(piece));
        return Covered(r) == int64_t(r.Width) * r.Height;
    }
    /// Appends to `out` the places in Rects() of the rectangles holding a
    /// pixel the piece may touch, each once, top to bottom.
    void RectsTouched(const FramePiece& piece, std::vector<uint32_t>& out) const;

    /// Takes in whole each rectangle of `pieces` that the region cuts (holds
    /// in part) and lacks at most `each` pixels of, and then those that the
    /// rectangles so taken in cut, and so on: a run of small pieces over each
    /// other is taken in as far as it goes, pieces apart (bricks side by
    /// side) are not, nor is a piece the region barely reaches. Stops taking
    /// in where the pixels added would pass `most`, or once its Work() passes
    /// `work`; the pieces left cut stay cut. Answers the pixels added.
    int64_t HoldWhole(const std::vector<ScreenRect>& pieces, int64_t each, int64_t most,
                      uint64_t work = UINT64_MAX);

    /// Fills each part of the region (rectangles touching each other) to
    /// the box around it where that adds at most `most` pixels: a piece
    /// the part cuts is then cut to one rectangle, not to several. Answers
    /// the pixels added.
    int64_t FillParts(int64_t most);

    /// Becomes the region of the damage's Tight() rectangles in a `width` x
    /// `height` window, grown as HoldWhole(pieces, each, most, work) and then
    /// FillParts(fill) would grow it: made once with what it takes in, and
    /// once more only where parts are filled (its work is counted anew).
    /// `held`, where given, holds for each of `pieces` the pixels of Tight()
    /// in it (damage.TightCovered), as the caller found them already.
    void MakeGrown(const CFrameDamage& damage, int32_t width, int32_t height, const std::vector<ScreenRect>& pieces,
                   int64_t each, int64_t most, uint64_t work, int64_t fill,
                   const std::vector<int64_t>* held = nullptr);

    /// The pixels a piece may touch as a rectangle (empty when none).
    static ScreenRect PixelsOf(const FramePiece& piece);

    /// The steps its work took since it was last made (MakeGrown):
    /// rectangles and runs looked at, pieces weighed, what making and asking
    /// it cost.
    uint64_t Work() const { return m_Work; }

private:
    struct Band
    {
        int32_t Y0, Y1;
        uint32_t First, End; ///< its runs in m_Runs
    };
    struct Run
    {
        int32_t X0, X1;
    };
    ScreenRect Clip(const ScreenRect& r) const;
    /// Makes the bands of m_All.
    void Build();
    /// What HoldWhole takes in, into m_Pending: `covered`(i, r) answers the
    /// pixels of r, piece i cut by the window, the region holds at the start.
    template <class Coverage>
    void TakeIn(const Coverage& covered, const std::vector<ScreenRect>& pieces, int64_t each, int64_t most,
                uint64_t work);
    /// The boxes FillParts(most) fills the parts of the region to; marks
    /// the rectangles of those parts (m_RectFilled).
    void PartFills(int64_t most, std::vector<ScreenRect>& out);
    /// Side of the squares HoldWhole finds what a pass took in by.
    static constexpr int32_t kNear = 16;
    /// The first band ending below row y.
    size_t BandAt(int32_t y) const;
    /// The first run of the band ending right of column x.
    uint32_t RunAt(const Band& band, int32_t x) const;

    int32_t m_Width = 0, m_Height = 0;
    std::vector<Band> m_Bands;
    std::vector<Run> m_Runs;
    std::vector<ScreenRect> m_Rects;
    int64_t m_Area = 0;
    // Working storage, kept across frames.
    std::vector<ScreenRect> m_All, m_Pending;
    std::vector<int32_t> m_Rows;
    std::vector<uint32_t> m_Order, m_RowStarts;
    std::vector<uint8_t> m_RowMarks;
    /// Build's rectangles over the band: their columns and the row they end at.
    struct Live
    {
        int32_t X0, X1, Y1;
    };
    std::vector<Live> m_Live;
    std::vector<uint32_t> m_Taken, m_Chaining;
    /// HoldWhole's lists of what a pass took in over each square.
    struct Over
    {
        uint32_t Piece, Next;
    };
    std::vector<Over> m_Over;
    std::vector<uint32_t> m_PartOf; ///< by run: a run of its part (union-find)
    std::vector<ScreenRect> m_Fills;
    std::vector<uint8_t> m_RectFilled; ///< by rectangle: its part is filled to its box
    /// FillParts' box and pixels of each part, kept at its root.
    struct PartBox
    {
        int32_t X0, Y0, X1, Y1;
        int64_t Pixels;
    };
    std::vector<PartBox> m_PartBoxes;
    /// Sums from the top-left corner of the squares the region reaches
    /// (see Index), a row of m_SquaresWide + 1; empty when not indexed.
    std::vector<int32_t> m_SquareSums;
    int32_t m_SquaresWide = 0;
    /// By run: its rectangle in m_Rects.
    std::vector<uint32_t> m_RunRect;
    /// By rectangle: the call of RectsTouched that listed it last.
    mutable std::vector<uint32_t> m_RectSeen;
    mutable uint32_t m_RectCall = 0;
    mutable uint64_t m_Work = 0;
};

} // namespace qv::graphics::opengl
