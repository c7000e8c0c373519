#pragma once
// All OpenGL calls of the engine go through COpenGL. It shadows the state it
// sets (bound textures per unit, active unit, framebuffer, program, blend
// function, viewport, clear colour), so callers never read GL state back and
// redundant calls are skipped. One GL context exists per process, so there is
// one COpenGL; after a context is (re)created call ResetCache.
//
// A frame may be recorded instead of sent (BeginFrameRecording): the state
// changes, clears and draws are kept, with copies of their vertices, and sent
// in order when the frame ends, or earlier when any other call needs GL up to
// date. A frame that repeats the last one sent (the same starting state, calls
// and vertices, and no texture made, filled or deleted since) need not be sent
// at all: the window still shows it. A static menu then costs the software
// rasteriser nothing.
//
// Where the buffer drawn into still holds the frame drawn last (the host says
// so), a frame that differs from it in part is drawn only where it differs.
// Each draw is split into the pieces the render device queued (a sprite, a
// glyph run, a particle) and the damage between the two frames is found
// piece by piece (FrameDamage.h), square by square, and gathered into
// rectangles apart. The frame is drawn again once, op by op, inside a region
// of whole pixels holding the damage (CDrawRegion): what changed in each of
// the damage's rectangles, and the small pieces it cuts (a brick half in
// it), taken in whole; drawing the frame over pixels that did not change
// gives them the values they have. Each draw sends only the pieces that
// touch the region and no pixel outside it goes to the rasteriser: a piece
// the region holds is drawn as it is; one reaching out of it is cut to the
// region's rectangles it touches, on the processor where the cut gives the
// same pixels exactly (an upright rectangle of one colour and one texel),
// else by the scissor (a textured piece cut on the processor would have new
// corners, from which the rasteriser interpolates with other roundings: a
// texel a step apart here and there). The parts so cut share draws where
// one scissor cuts each of them as it must (its edges lie where a part is
// cut and reach past the part elsewhere), in the draw's order wherever
// parts overlap, so a draw cut at a few places costs a few draws more, and
// the result is the whole frame's, pixel for pixel. Each change of the
// scissor costs the software rasteriser work of its own, so it is changed
// only when a draw needs another.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qv/graphics/RenderHost.h"
#include "qv/graphics/opengl/FrameDamage.h"

namespace qv::graphics::opengl {

/// Counters of real GL work, for tests and statistics.
struct GLCounters
{
    uint32_t DrawCalls = 0;       ///< glDrawArrays calls
    uint32_t DrawnVertices = 0;   ///< vertices passed to glDrawArrays
    uint32_t BlendFuncCalls = 0;  ///< glBlendFunc calls
    uint32_t TextureBinds = 0;    ///< glBindTexture calls
    uint32_t ProgramChanges = 0;  ///< glUseProgram calls
    uint32_t FramebufferBinds = 0;///< glBindFramebufferEXT calls
    uint32_t KeptFrames = 0;      ///< recorded frames not sent (they repeated the last one)
    uint32_t WholeFrames = 0;     ///< recorded frames sent whole
    uint32_t DamagedFrames = 0;   ///< recorded frames drawn only where they changed
    uint64_t DamagedPixels = 0;   ///< the pixels of those frames' damage (whole squares)
    /// Pixels those frames sent to be shaded: for each clear, copy and piece
    /// sent, the pixels of its bounds inside what it was cut or scissored to
    /// (pixels drawn over more than once count each time).
    uint64_t ShadedPixels = 0;
    /// Pixels of the regions those frames were drawn in: what changed and
    /// the pieces it cut that were taken in whole (see CDrawRegion).
    uint64_t RegionPixels = 0;
    /// Pixels that may have changed in those frames (their damage cut to
    /// the pieces that differ, CFrameDamage::Tight) under each clear, copy
    /// and piece they sent, a pixel under three of them counted three
    /// times: what drawing every layer only where the frame changed would
    /// shade, the least a drawing that gives the whole frame's pixels
    /// shades unless it leaves out what later pieces hide.
    uint64_t LayerPixels = 0;
    uint32_t RegionRects = 0;    ///< rectangles those frames were drawn in
    uint32_t ScissoredDraws = 0; ///< draws of those frames cut by the scissor
};

/// The frame totals of `counters` in one line, as the application logs them
/// at its end on the channel "renderer", for those who measure the game:
/// "frame totals: whole W, where changed D, kept K, damaged pixels P, shaded
/// pixels S, layer pixels L".
std::string FrameTotals(const GLCounters& counters);

/// What became of a recorded frame.
enum class FrameSent
{
    Kept,    ///< not sent: it repeats the frame the window shows
    Whole,   ///< sent whole
    Damaged, ///< drawn only in a region around Damage(); no pixel outside Damage() changed
};

class CSendNow;

class COpenGL final
{
public:
    /// The process-wide instance.
    static COpenGL& Get();

    /// Forgets every shadowed value (the next set of each reaches GL).
    void ResetCache();

    /// Called before a texture is deleted, so queued vertices that still use it
    /// are drawn first (the render device installs its Flush here).
    void SetBeforeTextureDelete(std::function<void()> callback) { m_BeforeTextureDelete = std::move(callback); }

    // --- frame and fixed-function set-up ---
    /// Viewport (0, 0, w, h) and an orthographic projection with the origin at
    /// the top left and y growing downwards, then the model-view matrix mode.
    void SetupOrtho2D(unsigned width, unsigned height);
    /// Enables the vertex, colour and texture-coordinate arrays, blending and
    /// 2-D texturing; unpack alignment 1.
    void SetupFixedFunction();
    void ClearColor(float r, float g, float b, float a);
    void ClearColorBuffer();
    void Finish();

    // --- textures ---
    void ActiveTexture(unsigned unit);
    /// Binds `name` on `unit` (skipped when already bound); leaves `unit` active.
    void BindTexture(unsigned unit, uint32_t name);
    /// The name bound on `unit` as far as this object knows.
    uint32_t BoundTexture(unsigned unit) const { return unit < kUnits ? m_BoundTexture[unit] : 0; }
    unsigned ActiveUnit() const { return m_ActiveUnit; }
    uint32_t GenTexture();
    /// Deletes the texture and forgets it wherever it was bound.
    void DeleteTexture(uint32_t name);
    /// Linear filtering and clamp-to-edge on the texture bound to the active unit.
    void SetDefaultTextureParameters();
    void TexImage2D(int internalFormat, unsigned width, unsigned height, unsigned format, unsigned type, const void* data);
    void TexSubImage2D(unsigned width, unsigned height, unsigned format, unsigned type, const void* data);
    void CompressedTexImage2D(unsigned internalFormat, unsigned width, unsigned height, size_t bytes, const void* data);
    /// Reads level 0 of the bound texture as BGRA bytes (0xAARRGGBB words).
    void GetTexImageBGRA(void* out);
    /// True when every texel of the texture is known to be fully opaque: its
    /// last upload had no transparent pixel (or no alpha at all) and it has not
    /// been drawn into since.
    bool IsOpaqueTexture(uint32_t name) const
    {
        return name < m_OpaqueTextures.size() && m_OpaqueTextures[name] != 0;
    }
    /// Clears the GL error flag; returns the error that was pending (0 none).
    unsigned ClearError();

    // --- blending, programs, framebuffers ---
    void BlendFunc(unsigned src, unsigned dst);
    void UseProgram(uint32_t program);
    uint32_t CurrentProgram() const { return m_Program; }
    uint32_t GenFramebuffer();
    void DeleteFramebuffer(uint32_t fbo);
    /// Binds `fbo` (0 = the window).
    void BindFramebuffer(uint32_t fbo);
    uint32_t BoundFramebuffer() const { return m_Framebuffer; }
    /// Attaches `texture` as colour attachment 0 of the bound framebuffer (0 detaches).
    void AttachColorTexture(uint32_t texture);
    bool IsFramebufferComplete();
    /// Copies the (0, 0, width, height) pixels of framebuffer `source` to the
    /// same place in the bound framebuffer.
    void CopyFramebuffer(uint32_t source, unsigned width, unsigned height);
    /// Counts the uploads to the texture of that name and its deletions: a
    /// change means its pixels may have changed.
    uint32_t TextureVersion(uint32_t name) const
    {
        return name < m_TextureVersions.size() ? m_TextureVersions[name] : 0;
    }
    /// The size level 0 of the texture was made with (0 x 0 when not known).
    void TextureSize(uint32_t name, unsigned& width, unsigned& height) const
    {
        const bool known = name < m_TextureSizes.size();
        width = known ? m_TextureSizes[name].first : 0;
        height = known ? m_TextureSizes[name].second : 0;
    }

    // --- drawing ---
    /// Points the three client arrays at interleaved 32-byte vertices.
    void SetVertexArrays(const void* vertices);
    void DrawArrays(unsigned mode, int first, int count);
    /// The same for a draw made of `partCount` pieces (a triangle list whose
    /// pieces hold `parts[i]` vertices each, in order): a recorded frame tells
    /// them apart when it looks for what changed. Parts that do not add up to
    /// `count` make the draw one piece.
    void DrawArrayParts(unsigned mode, int first, int count, const uint32_t* parts, size_t partCount);
    /// Reads a rectangle of the current framebuffer as RGBA bytes, bottom row first.
    void ReadPixelsRGBA(int x, int y, int width, int height, void* out);

    // --- shaders ---
    uint32_t CreateFragmentShader();
    bool CompileShader(uint32_t shader, const char* text, int length, std::string* infoLog);
    uint32_t CreateProgram();
    bool LinkProgram(uint32_t program, uint32_t shader, std::string* infoLog);
    void DeleteShader(uint32_t shader);
    void DeleteProgram(uint32_t program);

    // --- queries that are not state ---
    bool HasExtension(const char* name) const;

    GLCounters& Counters() { return m_Counters; }

    // --- frames kept while they do not change ---
    /// Records from here to EndFrameRecording instead of sending.
    void BeginFrameRecording();
    bool IsRecordingFrame() const { return m_RecordingFrame; }
    /// Ends the recording. When `mayKeep` and the frame repeats the last frame
    /// sent, nothing is sent (Kept: the window still shows that frame). When
    /// `mayRedrawDamage` (the buffer drawn into still holds the last frame
    /// sent) and the frame differs from it in a small enough part, only that
    /// part is drawn (Damaged, see Damage()). Otherwise the rest of the frame
    /// is sent (Whole).
    FrameSent EndFrameRecording(bool mayKeep, bool mayRedrawDamage = false);
    /// The rectangles (window pixels, top-left origin) of the last Damaged
    /// frame's damage; what lies outside them did not change.
    const std::vector<ScreenRect>& Damage() const { return m_Damage.Rects(); }
    /// The few boxes that hold Damage() (see CFrameDamage::Boxes): what is
    /// shown of a Damaged frame, from a buffer holding all of it.
    const std::vector<ScreenRect>& DamageBoxes() const { return m_Damage.Boxes(); }
    /// The window was drawn by other means: the next recorded frame is sent
    /// whatever it holds.
    void ForgetSentFrame() { m_SentFrameValid = false; }

private:
    friend class CSendNow;
    COpenGL();

    static constexpr unsigned kUnits = 2;
    static constexpr unsigned kUnknown = 0xFFFFFFFFu;

    /// The shadowed state a frame starts from (all 32-bit fields: compared as bytes).
    struct ShadowState
    {
        uint32_t BoundTexture[kUnits];
        uint32_t ActiveUnit, Program, Framebuffer, BlendSrc, BlendDst;
        float ClearColor[4];
    };
    enum OpCode : uint32_t
    {
        OpClearColor,
        OpClear,
        OpActiveTexture,
        OpBindTexture,
        OpUseProgram,
        OpBlendFunc,
        OpBindFramebuffer,
        OpAttachColorTexture,
        OpDraw, ///< A mode, B first vertex in the frame's copy, C count
        OpCopyFramebuffer, ///< A source, B width, C height
    };
    struct Op
    {
        uint32_t Code, A, B, C, D;
    };
    struct Frame
    {
        ShadowState Start;
        std::vector<Op> Ops;
        std::vector<unsigned char> Vertices; ///< 32-byte vertices of the draws
        std::vector<FramePiece> Pieces;      ///< in drawing order
        bool Retargets = false;              ///< drew into a framebuffer other than the window
        size_t Sent = 0;                     ///< ops already sent
    };

    ShadowState CurrentState() const;
    void SetOpaque(uint32_t name, bool opaque);
    void NewVersion(uint32_t name);
    /// Notes the size of the texture bound to the active unit.
    void NoteSize(unsigned width, unsigned height);
    /// Notes the opacity of the texture bound to the active unit after an
    /// upload of width x height pixels of `format` and `type` (null: none).
    void NoteUpload(unsigned width, unsigned height, unsigned format, unsigned type, const void* data);
    /// Sends the op at once, or keeps it while a frame is recorded.
    void Emit(const Op& op);
    void Execute(const Op& op, const unsigned char* vertices);
    /// Draws the last frame sent again, from its starting state (GL ends in
    /// the state it is in now): a read after a kept frame sees that frame,
    /// whatever presenting did to the buffer since.
    void RedrawLastSent();
    /// Puts GL into the state `s` (a frame's start) without touching the shadow.
    void LoadState(const ShadowState& s);
    /// Puts GL back into the shadowed state.
    void RestoreShadowState();
    /// The key of a piece of kind `code` drawn in the current state.
    PieceKey CurrentKey(uint32_t code) const;
    /// The texture last attached to the framebuffer (0 when none is known).
    uint32_t TextureOfFramebuffer(uint32_t fbo) const;
    /// Adds a piece of `count` vertices from `first` to the frame; `keyHash`
    /// is HashPieceKey(key).
    void AddPiece(Frame& f, const PieceKey& key, uint64_t keyHash, uint32_t op, uint32_t first, uint32_t count);
    /// The damage of the recorded frame against the last one sent, in
    /// m_Damage, and the region to draw it in, in m_Region; false when it is
    /// too large or cannot be known.
    bool FindDamage();
    /// Draws the recorded frame inside m_Region (which holds m_Damage).
    void SendDamage();
    /// Draws the pieces of draw op `op` (from piece `first`) that touch the
    /// region, none outside it.
    void SendDrawInDamage(const Op& op, size_t op_index, size_t first);
    /// Whether cutting the piece to a rectangle on the processor gives
    /// exactly the pixels the scissor would leave of it: an upright
    /// rectangle of one colour, untextured or of one texel, without a
    /// program or a second texture.
    bool CutsExactly(const FramePiece& piece) const;
    /// Draws `vertices` (whole primitives of `mode`).
    void DrawVertices(unsigned mode, const std::vector<unsigned char>& vertices);
    /// Appends the piece's vertices to m_Scratch.
    void AddPieceVertices(const FramePiece& piece);
    /// Cuts what is drawn next to `box`, or (null) cuts nothing.
    void Scissor(const ScreenRect* box);
    /// Appends to `out` the two triangles of `r` in one colour and texture
    /// coordinates from (u0, v0) to (u1, v1).
    static void AddQuad(std::vector<unsigned char>& out, const ScreenRect& r, uint32_t argb, float u0, float v0,
                        float u1, float v1);
    /// Sends what the recorded frame kept so far; the frame will be sent whole.
    void SendRecorded();
    /// Before a call that is not recorded: GL must be up to date.
    void Immediate()
    {
        if (m_RecordingFrame)
            SendRecorded();
    }

    uint32_t m_BoundTexture[kUnits];
    unsigned m_ActiveUnit;
    uint32_t m_Program;
    uint32_t m_Framebuffer;
    unsigned m_BlendSrc, m_BlendDst;
    float m_ClearColor[4];
    const void* m_ArrayPointer;
    GLCounters m_Counters;
    std::function<void()> m_BeforeTextureDelete;

    bool m_RecordingFrame = false;
    bool m_FrameSentEarly = false; ///< part of the recorded frame went out before its end
    bool m_SentFrameValid = false; ///< m_LastSent is what the window shows
    bool m_LastFrameKept = false;  ///< the last recorded frame was not sent
    Frame m_Recorded, m_LastSent;
    unsigned m_ViewWidth = 0, m_ViewHeight = 0; ///< of the last SetupOrtho2D
    CFrameDamage m_Damage;
    /// Where a frame drawn where it changed is drawn: the damage, and the
    /// small pieces it cuts.
    CDrawRegion m_Region;
    /// What may have changed alone as a region (m_Region before it grows),
    /// to count what the layers of a frame drawn where it changed hold of it.
    CDrawRegion m_DamageRegion;
    std::vector<ScreenRect> m_SmallPieces;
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
    std::vector<std::pair<uint32_t, uint32_t>> m_FramebufferTextures; ///< framebuffer, its colour texture
    /// Vertices SendDamage draws from, kept across frames.
    std::vector<unsigned char> m_Scratch;
    /// What of a piece one draw of a frame drawn where it changed draws:
    /// the piece's pixels in `Cut`, a rectangle of the region (or all of
    /// them, when the region holds it), in draw `Group`.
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
        /// Whether the part of `piece` can be drawn in this draw: `grown` is
        /// then the draw with it.
        bool Takes(const DrawPart& part, const FramePiece& piece, int32_t width, int32_t height,
                   DrawGroup& grown) const;
        /// The scissor: its pinned edges and, elsewhere, the box of its parts.
        ScreenRect Box() const;
    };
    std::vector<DrawPart> m_Parts;
    std::vector<DrawGroup> m_Groups;
    /// By square of kOrderSquare pixels, for the draw op being sent: the
    /// last draw of a part over the square, and the box of those parts'
    /// pixels in it (all when its stamp is not the op's).
    struct OrderSquare
    {
        uint32_t Stamp = 0;
        uint32_t After = 0; ///< 1 + that draw
        int32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    };
    static constexpr int32_t kOrderSquare = 16;
    std::vector<OrderSquare> m_OrderSquares;
    uint32_t m_OrderStamp = 0;
    /// Rectangles of the region a piece touches, and the piece's cuts.
    std::vector<uint32_t> m_PieceRects;
    std::vector<ScreenRect> m_Cuts;
    /// The scissor while a frame is drawn where it changed.
    bool m_ScissorOn = false;
    ScreenRect m_ScissorBox;
    /// By texture name: 1 when IsOpaqueTexture.
    std::vector<unsigned char> m_OpaqueTextures;
    /// By texture name: see TextureVersion.
    std::vector<uint32_t> m_TextureVersions;
    /// By texture name: see TextureSize.
    std::vector<std::pair<unsigned, unsigned>> m_TextureSizes;
};

} // namespace qv::graphics::opengl
