#pragma once
// How a frame reaches GL: recorded, compared with the frame drawn before it,
// and sent the cheapest way that gives its pixels.
//
// While a frame is recorded (Begin to End) the state changes, clears, copies
// and draws COpenGL would send are kept instead, with copies of their
// vertices, and each draw is split into the pieces the render device queued
// (a sprite, a glyph, a particle). At its end the frame is
//   kept     when it repeats the frame sent last (the window still shows it);
//   whole    sent as it was recorded;
//   damaged  drawn only where it differs from the frame sent last, where the
//            buffer drawn into still holds that frame (the host says so).
//
// Where it differs is found piece by piece (CFrameDamage): the damage, in
// squares of 8 pixels gathered into rectangles, and the few boxes holding
// them. Drawing the frame over pixels that did not change gives them the
// values they have, so drawing it only inside anything that holds the damage
// gives the whole frame's pixels. Three ways are weighed, from what is known
// before anything is sent (ChooseWay):
//   whole    the frame as recorded;
//   boxes    each of the damage's few boxes in a pass of its own, cut to it
//            by the scissor: the frame's clear or copy fills the box, then
//            each draw sends the pieces that reach the box. Few draws and
//            little bookkeeping; every pixel of the boxes shaded;
//   region   the frame once, inside the region of the damage itself
//            (CDrawRegion) grown by the small pieces it cuts (a brick half
//            in it) and filled to the boxes of its parts where that adds
//            little. Each draw sends the pieces that touch the region: a
//            piece the region holds as it is; one reaching out of it cut to
//            the region's rectangles it touches, on the processor where the
//            cut gives the same pixels exactly (an upright rectangle of one
//            colour and one texel), else by the scissor (a textured piece cut
//            on the processor would have new corners, from which the
//            rasteriser interpolates with other roundings). Parts so cut
//            share draws where one scissor cuts each of them as it must, in
//            the draw's order wherever parts overlap. Fewest pixels; a large
//            picture under many small changes is cut into many draws.
// In either way drawn where the frame changed, a piece that an opaque piece
// drawn later covers in a box or a rectangle of the region (the clear under a
// screen's opaque background) is not sent there at all, and nothing is sent
// to the rasteriser outside what is drawn in.
//
// The software rasteriser pays for each draw, each change of the scissor,
// each piece's vertices and each pixel set (FrameCosts), and the main thread
// for the bookkeeping of a region: the way that costs least is taken, what it
// takes of the main thread beyond the whole frame's weighing twice. The
// region of the damage is made only while it may still save more than its
// making costs, and its making stops once it has cost that much. Where a run
// of frames alike changed too much, or cost less whole, the next are sent
// whole without looking for their damage, for a while that grows as the run
// lasts; the same holds for making the region where it did not pay, and
// for weighing the damage's boxes where another way cost less.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qv/graphics/RenderHost.h"
#include "qv/graphics/opengl/FrameDamage.h"

namespace qv::graphics::opengl {

/// Counters of real GL work, for tests and statistics.
struct GLCounters
{
    /// Draws sent (glDrawArrays; a draw whose triangles reaching out of the
    /// window are sent apart from the others counts once).
    uint32_t DrawCalls = 0;
    uint32_t DrawnVertices = 0;   ///< vertices passed to glDrawArrays
    uint32_t BlendFuncCalls = 0;  ///< glBlendFunc calls
    uint32_t TextureBinds = 0;    ///< glBindTexture calls
    uint32_t ProgramChanges = 0;  ///< glUseProgram calls
    uint32_t FramebufferBinds = 0;///< glBindFramebufferEXT calls
    uint32_t KeptFrames = 0;      ///< recorded frames not sent (they repeated the last one)
    uint32_t WholeFrames = 0;     ///< recorded frames sent whole
    uint32_t DamagedFrames = 0;   ///< recorded frames drawn only where they changed
    /// Of those, the frames drawn in the region of their damage's few boxes
    /// (the others in the region of the damage itself).
    uint32_t BoxFrames = 0;
    /// Frames that could have been drawn where they changed but were sent
    /// whole, as that cost less.
    uint32_t WholeByChoice = 0;
    uint64_t DamagedPixels = 0;   ///< the pixels of those frames' damage (whole squares)
    /// Pixels those frames sent to be shaded: for each clear, copy and piece
    /// sent, the pixels of its bounds inside what it was cut or scissored to
    /// (pixels drawn over more than once count each time).
    uint64_t ShadedPixels = 0;
    /// Pixels of the regions those frames were drawn in.
    uint64_t RegionPixels = 0;
    /// Pixels that may have changed in those frames (their damage cut to
    /// the pieces that differ, CFrameDamage::Tight) under each clear, copy
    /// and piece of the frame, a pixel under three of them counted three
    /// times: what drawing every layer only where the frame changed would
    /// shade, hidden ones included.
    uint64_t LayerPixels = 0;
    uint32_t RegionRects = 0;    ///< rectangles those frames were drawn in
    uint32_t ScissoredDraws = 0; ///< draws of those frames cut by the scissor
};

/// The frame totals of `counters` in one line, as the application logs them
/// on the channel "renderer" for those who measure the game, at its end
/// ("frame totals: whole W, where changed D, kept K, damaged pixels P, shaded
/// pixels S, layer pixels L") and, with `when`, at other moments ("frame
/// totals at the start of a level: whole W, ...").
std::string FrameTotals(const GLCounters& counters, const char* when = nullptr);

/// What became of a recorded frame.
enum class FrameSent
{
    Kept,    ///< not sent: it repeats the frame the window shows
    Whole,   ///< sent whole
    Damaged, ///< drawn only in a region around Damage(); no pixel outside Damage() changed
};

/// The GL state a frame starts from, as COpenGL shadows it (all 32-bit
/// fields: compared as bytes). kUnknownState where nothing is known.
struct FrameState
{
    uint32_t BoundTexture[kPieceTextureUnits];
    uint32_t ActiveUnit, Program, Framebuffer, BlendSrc, BlendDst;
    float ClearColor[4]; ///< negative: not known
};
constexpr uint32_t kUnknownState = 0xFFFFFFFFu;

/// The calls a frame is recorded as.
enum FrameOpCode : uint32_t
{
    OpClearColor, ///< A-D the colour's floats' bits
    OpClear,
    OpActiveTexture,
    OpBindTexture,
    OpUseProgram,
    OpBlendFunc,
    OpBindFramebuffer,
    OpAttachColorTexture,
    OpDraw,            ///< A mode, B first vertex in the frame's copy, C count
    OpCopyFramebuffer, ///< A source, B width, C height, D the framebuffer it copies to
};
struct FrameOp
{
    uint32_t Code, A, B, C, D;
};
/// A float as an op holds it, and back.
inline uint32_t BitsOfFloat(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
inline float FloatOfBits(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

/// What the software rasteriser pays for the work of sending a frame, in
/// the time it takes to shade one pixel of a blended, textured sprite (about
/// 10 ns on Mesa's llvmpipe): the costs the way a changed frame is sent is
/// chosen by. The main thread sends the draws (their state, vertices and
/// the binning of their triangles into tiles); the rasteriser's threads set
/// up and shade them.
struct FrameCosts
{
    /// Main thread: a draw call; a change of the scissor (the rasteriser's
    /// state made anew); putting GL back into a frame's starting state for
    /// one more pass over it.
    double Draw = 50.0;
    double Scissor = 300.0;
    double Pass = 100.0;
    /// Main thread: a piece's vertices through the pipeline, and each tile
    /// of 64 x 64 pixels it is binned into.
    double Piece = 45.0;
    double Tile = 20.0;
    /// Rasteriser's threads: a piece set up; a pixel shaded; a pixel set by
    /// a whole frame's clear or copy; a pixel presented to the window.
    double PieceRaster = 90.0;
    double Pixel = 1.0;
    double ClearPixel = 0.05;
    double CopyPixel = 0.5;
    double PresentPixel = 0.1;
    /// Main thread: one step of the bookkeeping of a region (a rectangle or
    /// run looked at, a piece placed); finding where a frame changed, for
    /// each piece of the frame (what a way drawn where the frame changed
    /// costs each frame before it is chosen, and a frame sent whole after a
    /// run of them does not).
    double Work = 4.5;
    double Find = 25.0;
    /// What a frame drawn where it changed may cost the main thread beyond
    /// the whole frame before that counts against it twice (a few changes of
    /// the scissor, which a frame of a few pieces does not otherwise pay
    /// back).
    double MainSlack = 3000.0;
    /// The draws a frame drawn where it changed may send beyond those of the
    /// whole frame. For each draw in another state than the draw before it
    /// (another scissor, picture or blend) the driver makes its drawing
    /// state anew, and llvmpipe keeps a copy of it (some 40 to 60 KB) in the
    /// frame's storage until the frame is drawn: storage the process keeps
    /// for the frames after, so a frame of 750 scissored draws holds 40 MB
    /// more than the same frame sent whole, for good. The time of it is in
    /// Draw and Scissor; a way that needs more draws is not taken.
    uint32_t ExtraDraws = 48;
};

/// What a frame sender needs of GL. COpenGL, which alone calls GL, gives it.
class CFrameOutput
{
public:
    /// Sends a recorded op as it was recorded; a draw's vertices are in
    /// `vertices` (the frame's copy).
    virtual void Play(const FrameOp& op, const unsigned char* vertices) = 0;
    /// Puts GL into `state` without touching the shadow.
    virtual void Load(const FrameState& state) = 0;
    /// Puts GL back into the shadowed state.
    virtual void Restore() = 0;
    /// Draws `count` vertices of primitive `mode`, a triangle list made of
    /// pieces of `pieces[i]` vertices in order (as a frame was recorded in),
    /// each marked kPieceMayReachOut where a vertex of it may lie out of the
    /// window (the vertices of the others are not looked at); without
    /// pieces, any part of the draw may. Each piece is drawn the same way
    /// whatever else the draw holds.
    virtual void Draw(unsigned mode, const unsigned char* vertices, size_t count, const uint32_t* pieces,
                      size_t pieceCount) = 0;
    /// Draws upright rectangles (four vertices each, round its corners)
    /// unblended into `framebuffer`: untextured (`texture` 0, the vertices'
    /// colour) or each pixel the texel nearest it.
    virtual void DrawPlain(uint32_t texture, uint32_t framebuffer, const unsigned char* vertices, size_t count) = 0;
    /// Cuts what is drawn next to `box`, or (null) cuts nothing.
    virtual void Scissor(const ScreenRect* box) = 0;
    /// What draws are cut to now (null: nothing).
    virtual const ScreenRect* ScissorBox() const = 0;
    /// See COpenGL.
    virtual bool IsOpaqueTexture(uint32_t name) const = 0;
    virtual uint32_t TextureOfFramebuffer(uint32_t fbo) const = 0;
    virtual void TextureSize(uint32_t name, unsigned& width, unsigned& height) const = 0;

protected:
    ~CFrameOutput() = default;
};

/// Records frames and sends them (see the top of this file). One per GL
/// context, held by COpenGL.
class CFrameSender
{
public:
    CFrameSender(CFrameOutput& output, GLCounters& counters) : m_Out(output), m_Counters(counters) {}
    CFrameSender(const CFrameSender&) = delete;
    CFrameSender& operator=(const CFrameSender&) = delete;

    /// The costs the way of a frame is chosen by. What the frames before cost
    /// by others says nothing of the next: every way is weighed again.
    void SetCosts(const FrameCosts& costs)
    {
        m_Costs = costs;
        ForgetRuns();
    }

    /// The window's size (of the last SetupOrtho2D): what a clear or a copy covers.
    void SetView(unsigned width, unsigned height)
    {
        m_ViewWidth = static_cast<int32_t>(width);
        m_ViewHeight = static_cast<int32_t>(height);
    }

    // --- recording ---
    /// Records from here to End, starting from `start`.
    void Begin(const FrameState& start);
    bool Recording() const { return m_Recording; }
    /// Keeps a state change, a clear or a copy; `key`, for a clear or a copy,
    /// is its piece's key.
    void Record(const FrameOp& op, const PieceKey* key);
    /// Keeps a draw of `count` vertices from `vertices` made of `partCount`
    /// pieces (a triangle list whose pieces hold `parts[i]` vertices each;
    /// parts that do not add up to `count` make the draw one piece).
    void RecordDraw(unsigned mode, const unsigned char* vertices, int count, const uint32_t* parts,
                    size_t partCount, PieceKey key);
    /// Sends what the recorded frame kept so far and goes on sending at once
    /// (false) or recording (true): the frame will be sent whole.
    void SendSoFar();
    /// For a call that must reach GL now: sends what was kept and stops
    /// recording until Resume; answers whether it was recording.
    bool Suspend();
    void Resume(bool recording) { m_Recording = recording; }
    /// Ends the recording. When `mayKeep` and the frame repeats the last frame
    /// sent, nothing is sent (Kept). When `mayRedrawDamage` (the buffer drawn
    /// into still holds the last frame sent) and drawing only where the frame
    /// differs costs less than the whole frame, it is drawn so (Damaged, see
    /// Damage()). Otherwise the rest of the frame is sent (Whole).
    FrameSent End(bool mayKeep, bool mayRedrawDamage);

    // --- what the window shows ---
    /// The window was drawn by other means: the next frame is sent whole.
    void Forget()
    {
        m_SentValid = false;
        m_LastKept = false;
    }
    /// A new GL context: nothing sent before is known, and what the frames
    /// before were like says nothing of the next.
    void Reset()
    {
        Forget();
        ForgetRuns();
    }
    /// Where the last frame was kept (not drawn), draws it again, so that a
    /// read sees it whatever presenting did to the buffer since.
    void RedrawIfKept();
    /// The rectangles of the last Damaged frame's damage; what lies outside
    /// them did not change.
    const std::vector<ScreenRect>& Damage() const { return m_Damage.Rects(); }
    /// The few boxes that hold Damage() (see CFrameDamage::Boxes).
    const std::vector<ScreenRect>& DamageBoxes() const { return m_Damage.Boxes(); }

private:
    struct Frame
    {
        FrameState Start;
        std::vector<FrameOp> Ops;
        std::vector<unsigned char> Vertices; ///< 32-byte vertices of the draws
        std::vector<FramePiece> Pieces;      ///< in drawing order
        bool Retargets = false;              ///< drew into a framebuffer other than the window
        size_t Sent = 0;                     ///< ops already sent
    };
    /// What of a piece one draw of a frame drawn where it changed draws:
    /// the piece's pixels in `Cut` (a rectangle of the region, or all of
    /// them when the region holds it).
    struct DrawPart
    {
        enum : uint8_t
        {
            AsItIs,    ///< the region holds it
            CutHere,   ///< cut on the processor to `Cut`
            Scissored, ///< cut to `Cut` by the scissor
        };
        uint32_t Piece;
        ScreenRect Cut;
        uint32_t Group;
        uint8_t How;
    };
    /// One draw of the parts of a draw op, and its scissor: each edge either
    /// lies where a part is cut (pinned) or reaches past every part.
    struct DrawGroup
    {
        int32_t Edge[4] = {0, 0, 0, 0};  ///< left, top, right, bottom where pinned
        int32_t Reach[4] = {0, 0, 0, 0}; ///< the box holding its parts' cuts
        bool Pinned[4] = {false, false, false, false};
        uint32_t Parts = 0;
        bool Empty() const { return Parts == 0; }
        bool Cuts() const { return Pinned[0] || Pinned[1] || Pinned[2] || Pinned[3]; }
        /// Whether the part of `piece` can be drawn in this draw: `grown` is
        /// then the draw with it.
        bool Takes(const DrawPart& part, const FramePiece& piece, int32_t width, int32_t height,
                   DrawGroup& grown) const;
        /// The scissor: its pinned edges and, elsewhere, the box of its parts.
        ScreenRect Box() const;
    };
    /// How one op of a frame is sent in a region.
    struct OpPlan
    {
        uint32_t Op;
        uint32_t First, End; ///< its parts (a draw) or fills (a clear, a copy)
        bool AllAsItIs;      ///< a draw whose every piece the region holds: sent as recorded
    };
    /// How a frame is sent in a region, and what that costs.
    struct Plan
    {
        std::vector<OpPlan> Ops;
        std::vector<DrawPart> Parts;  ///< by op, in each op by draw
        std::vector<DrawGroup> Groups;
        std::vector<ScreenRect> Fills;
        uint64_t Shaded = 0;
        uint32_t Draws = 0, Scissors = 0, Sent = 0, Scissored = 0;
        double Main = 0, All = 0; ///< estimated costs (FrameCosts)
        double Work = 0;          ///< steps its planning took
        void Clear();
    };

    /// What sending a frame some way costs (see FrameCosts).
    struct Estimate
    {
        double Main = 0, All = 0;
        uint32_t Draws = 0;
    };
    /// Forgets the runs of frames that lead to frames sent whole unlooked-at
    /// or ways left unweighed.
    void ForgetRuns() { m_Skip = m_WholeRun = m_RegionSkip = m_RegionMisses = m_BoxSkip = m_BoxMisses = 0; }
    /// Adds a piece of `count` vertices from `first` to the recorded frame.
    void AddPiece(const PieceKey& key, uint64_t keyHash, uint32_t op, uint32_t first, uint32_t count);
    /// Whether the recorded frame repeats the one sent last.
    bool Repeats() const;
    /// The damage of the recorded frame against the last one sent, and the
    /// way to draw it (m_Way): false (Whole) when it is too large, cannot be
    /// known, or the whole frame costs less.
    bool ChooseWay();
    /// Sending the recorded frame whole.
    Estimate WholeEstimate() const;
    /// Whether the piece is an upright rectangle that sets every pixel it
    /// covers whatever lay there (`inner`: those pixels).
    bool Covers(const FramePiece& piece, ScreenRect& inner) const;
    /// Notes the pieces that set every pixel they cover (m_Covers).
    void FindCovers();
    /// Plans drawing the recorded frame box by box in the damage's boxes
    /// made apart (m_Boxes): for each box the pieces it draws, none that a
    /// later piece covering the box hides. Answers what that costs.
    Estimate PlanBoxes();
    /// Notes, for each rectangle of `region`, the last opaque piece covering
    /// it whole (m_Floor).
    void FindFloors(const CDrawRegion& region);
    /// Plans sending the recorded frame in `region` (indexed) into `plan`;
    /// false when its work passed `work` (its bookkeeping's budget) or its
    /// draws passed `draws` first.
    bool PlanIn(const CDrawRegion& region, Plan& plan, double work, uint32_t draws);
    /// Plans the pieces of draw op `op` from piece `first`; answers the work done.
    double PlanDraw(const CDrawRegion& region, Plan& plan, size_t op, size_t first);
    /// Whether a later opaque piece covers piece `piece` in rectangle `rect`.
    bool Hidden(uint32_t piece, uint32_t rect) const
    {
        return rect < m_Floor.size() && m_Floor[rect] > static_cast<int64_t>(piece);
    }
    /// Whether cutting the piece to a rectangle on the processor gives
    /// exactly the pixels the scissor would leave of it: an upright
    /// rectangle of one colour, untextured or of one texel, without a
    /// program or a second texture.
    bool CutsExactly(const FramePiece& piece) const;
    /// The pixels of what may have changed in the piece's part of the
    /// window (found once a frame, see m_TightHeld).
    int64_t TightHeld(size_t piece);
    /// Counts what a frame drawn where it changed drew.
    void CountDamaged(uint64_t region, uint32_t rects, uint64_t shaded, uint32_t scissored);
    /// Sends the recorded frame box by box as PlanBoxes planned it.
    void SendBoxes();
    /// Sends the recorded frame as `plan` says.
    void SendPlan(const Plan& plan, const CDrawRegion& region);
    /// Sends the parts of one draw op.
    void SendParts(const FrameOp& op, const Plan& plan, const OpPlan& at);
    /// The clear colour, or the source's texels, drawn into `rects` for op
    /// `op` (a clear or a copy) in `state`.
    void SendFills(const FrameOp& op, const FrameState& state, const ScreenRect* rects, size_t count);
    /// Plays a state change of the recorded frame and follows it in `state`.
    void PlayState(const FrameOp& op, FrameState& state);

    /// A piece of at most this many pixels that the damage cuts is drawn
    /// whole, and the region grows by its pixels: a brick, a ball, a spark,
    /// a glyph. One of at most kChainingPiece pixels (a ball, a spark) is
    /// taken in too when what was taken in cuts it, and so on; larger ones
    /// are not, or the region would run through a wall of bricks along
    /// their shadows (each reaches over its neighbour by a column).
    static constexpr int64_t kSmallPiece = 64 * 64;
    static constexpr int64_t kChainingPiece = 32 * 32;
    /// The region grows by at most twice the pixels that changed, or this
    /// many where they are fewer (a ball's damage may take in a brick or
    /// two); the pieces left cut are cut by the scissor.
    static constexpr int64_t kLeastTakenIn = 2 * kChainingPiece;
    /// A part of the region is filled to its box where that adds at most
    /// this many pixels (see CDrawRegion::FillParts).
    static constexpr int64_t kFillPixels = 256;
    /// A piece of fewer pixels is not looked at as hiding what lies under it.
    static constexpr int64_t kLeastCover = 32 * 32;
    /// A part placed looks for a draw to join among at most this many.
    static constexpr uint32_t kGroupsTried = 32;
    /// At most this many frames are sent whole unlooked-at in a row, after
    /// at least kBackoffAfter frames that were looked at.
    static constexpr uint32_t kMostSkipped = 32;
    static constexpr uint32_t kBackoffAfter = 3;

    /// The part of the window a copy of `width` x `height` pixels sets (the
    /// copy takes rows from the bottom).
    ScreenRect CopiedArea(uint32_t width, uint32_t height) const;
    /// Appends the piece's vertices to m_Scratch, and its size to m_ScratchPieces.
    void AppendPiece(const FramePiece& piece);
    /// Sends draw op `op` of `f` whole, in the pieces it was recorded in.
    void SendDraw(const Frame& f, size_t op);
    /// Sends op `op` of `f` as recorded.
    void SendOp(const Frame& f, size_t op);
    /// The main thread's cost of sending a piece drawn over `r`.
    double PieceCost(const ScreenRect& r) const
    {
        return m_Costs.Piece + m_Costs.Tile * double(r.Width / 64 + 1) * double(r.Height / 64 + 1);
    }

    CFrameOutput& m_Out;
    GLCounters& m_Counters;
    FrameCosts m_Costs;
    int32_t m_ViewWidth = 0, m_ViewHeight = 0;
    bool m_Recording = false;
    bool m_SentEarly = false; ///< part of the recorded frame went out before its end
    bool m_SentValid = false; ///< m_LastSent is what the window shows
    bool m_LastKept = false;  ///< the last recorded frame was not sent
    Frame m_Recorded, m_LastSent;

    CFrameDamage m_Damage;
    /// How the frame being ended is sent.
    enum class Way
    {
        Whole,
        Boxes,
        Region,
    } m_Way = Way::Whole;
    /// Frames to send whole without looking for their damage, after a run
    /// of frames that changed too much or cost more drawn where they changed
    /// (m_WholeRun of them); frames to draw without making the damage's own
    /// region, after a run of frames where it did not pay (m_RegionMisses).
    uint32_t m_Skip = 0, m_WholeRun = 0;
    size_t m_RunPieces = 0, m_RunChanged = 0; ///< of the last frame of the run
    uint32_t m_RegionSkip = 0, m_RegionMisses = 0;
    /// The same for weighing the damage's boxes, after a run of frames where
    /// another way cost less.
    uint32_t m_BoxSkip = 0, m_BoxMisses = 0;
    /// Frames skipped after the `run`-th such frame in a row: none for the
    /// first few (one frame like that says little), then twice as many each
    /// time, up to kMostSkipped.
    static uint32_t Backoff(uint32_t run)
    {
        return run < kBackoffAfter ? 0 : std::min(kMostSkipped, 1u << std::min(run - kBackoffAfter, 5u));
    }
    /// The damage grown by the small pieces it cuts.
    CDrawRegion m_Region;
    std::vector<ScreenRect> m_SmallPieces;
    std::vector<int64_t> m_SmallHeld; ///< TightHeld of each of m_SmallPieces
    /// By piece of the recorded frame, once its damage is found: the pixels
    /// of what may have changed in its part of the window (-1 until asked).
    std::vector<int64_t> m_TightHeld;
    /// By rectangle of the region being planned: the last piece that covers
    /// it whole and sets every pixel of it (-1 none).
    std::vector<int64_t> m_Floor;
    int64_t m_HighestFloor = -1; ///< of m_Floor
    std::vector<uint32_t> m_Covers; ///< pieces that set every pixel they cover
    std::vector<ScreenRect> m_CoverInner;
    Plan m_RegionPlan;
    /// The boxes a frame is drawn in box by box (the damage's boxes, those
    /// that overlap made one), and for each the pieces it draws.
    std::vector<ScreenRect> m_Boxes;
    std::vector<std::vector<uint32_t>> m_BoxPieces;
    uint64_t m_BoxShaded = 0;
    uint32_t m_BoxDraws = 0;
    /// By op of the recorded frame: its first piece (and one more entry, the
    /// pieces' end).
    std::vector<uint32_t> m_OpPieces;

    // Working storage of the planning, kept across frames.
    struct OrderSquare
    {
        uint32_t Stamp = 0;
        uint32_t After = 0; ///< 1 + the last draw of an earlier part over the square
        int32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    };
    static constexpr int32_t kOrderSquare = 16;
    std::vector<OrderSquare> m_OrderSquares;
    uint32_t m_OrderStamp = 0;
    std::vector<uint32_t> m_PieceRects;
    std::vector<ScreenRect> m_Cuts;
    std::vector<uint32_t> m_GroupStart;
    std::vector<DrawPart> m_Sorted;
    std::vector<unsigned char> m_Scratch;
    /// The sizes of the pieces in m_Scratch, or of a draw sent whole.
    std::vector<uint32_t> m_ScratchPieces;
};

} // namespace qv::graphics::opengl
