#pragma once
// The OpenGL render device (compatibility profile, Mesa). Keeps the pending
// state (two texture stages, render target, program, blend mode) apart from
// the state last applied to GL, batches up to kBatchVertices vertices and draws a batch
// with one glDrawArrays whenever the state or the primitive type changes, the
// batch is full, or the frame ends.
//
// Triangle lists that differ only in their textures or blend modes are the
// exception: the software driver (llvmpipe) pays far more for a draw after a
// state change than for the triangles of a sprite, and a level draws hundreds
// of small sprites in a few alternating pictures and modes (each ball's
// additive trail before the ball itself, sparks between bullets; a busy level
// frame spent 2/3 of its main-thread time there). Such a draw joins an
// earlier batch of its textures and blend mode when it overlaps none of the
// draws queued after that batch, since then no pixel can tell the order
// apart; otherwise the batch it interrupts is held and a new one starts.
// Held batches are drawn in their order before the current one, each in its
// own blend mode, at the next flush (any other state change, a full batch, a
// clear, a capture, the end of the frame, a texture deletion).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "qv/graphics/RenderDevice.h"

namespace qv::graphics {
class CSurface;
}

namespace qv::graphics::opengl {

class COpenGLRenderDevice final : public CRenderDevice
{
public:
    COpenGLRenderDevice();
    ~COpenGLRenderDevice() override;

    bool Init(unsigned width, unsigned height, bool fullscreen) override;
    /// Draws are sent in runs (COpenGL::SetDrawInRuns) unless the screen
    /// maps 1:1 onto whole pixels.
    void SetScreenMapping(float scaleX, float scaleY, float offsetX, float offsetY) override;
    bool BeginScene() override;
    bool EndScene() override;
    bool Clear(const Color& color) override;
    void SetTexture(unsigned stage, uint32_t textureName) override;
    void SetBlendMode(uint32_t mode) override;
    void SetProgram(uint32_t program) override;
    void SetRenderTarget(uint32_t textureName) override;
    void DrawPrimitives(int type, const RenderVertex* vertices, unsigned count) override;
    void Flush() override;
    bool EnumerateDisplayModes(std::list<Resolution>& out) override;
    void OnTexturesReleased(bool onlyRenderTargets) override;
    /// Records the next frame (from its BeginScene to its EndScene, where the
    /// report is written). A request while recording changes nothing.
    void RequestRenderSnapshot() override { m_SnapshotRequested = true; }
    bool CaptureScreen(std::vector<uint32_t>& pixels, int& width, int& height, int x, int y, int w,
                       int h) override;

    /// Vertices waiting in the batches.
    unsigned GetQueuedCount() const;
    /// Batches waiting, the current one included (0 when nothing is queued).
    unsigned GetQueuedBatchCount() const;
    bool IsSnapshotRequested() const { return m_SnapshotRequested; }
    /// True between the BeginScene and EndScene of a recorded frame.
    bool IsRecordingSnapshot() const { return m_Recording; }

    /// Finds the surface owning a GL texture name for the render statistics;
    /// by default the texture manager's lookup. Null restores the default.
    using SurfaceLookup = std::function<CSurface*(uint32_t)>;
    void SetSurfaceLookup(SurfaceLookup lookup) { m_SurfaceLookup = std::move(lookup); }

private:
    enum StateSlot { SlotTexture0, SlotTexture1, SlotTarget, SlotProgram, SlotBlend, SlotCount };

    /// The pixels of the frame a draw may touch (columns MinX to MaxX and
    /// rows MinY to MaxY, both ends included; none when MinX > MaxX), and the
    /// draw's vertices.
    struct Box
    {
        int32_t MinX, MinY, MaxX, MaxY;
        unsigned Count;
    };
    /// The boxes of a batch's draws, in drawing order, found by place: once
    /// a batch is searched that holds more than a few, a box looked for
    /// meets only those sharing a cell of a coarse grid with it, not every
    /// sprite of a batch of hundreds.
    class BoxList
    {
    public:
        BoxList();
        void Clear();
        void Add(const Box& box)
        {
            m_Bounds = m_Items.empty() ? box
                                       : Box{std::min(m_Bounds.MinX, box.MinX), std::min(m_Bounds.MinY, box.MinY),
                                             std::max(m_Bounds.MaxX, box.MaxX), std::max(m_Bounds.MaxY, box.MaxY), 0};
            m_Items.push_back(box);
        }
        /// Whether `box` overlaps any of the boxes: most searches end at
        /// the box around them all, without a call.
        bool Overlaps(const Box& box) const { return !m_Items.empty() && Meet(m_Bounds, box) && OverlapsOne(box); }
        const std::vector<Box>& Items() const { return m_Items; }
        void Swap(BoxList& other);

    private:
        static bool Meet(const Box& a, const Box& b)
        {
            return a.MinX <= b.MaxX && b.MinX <= a.MaxX && a.MinY <= b.MaxY && b.MinY <= a.MaxY;
        }
        /// Overlaps, within the box around them all.
        bool OverlapsOne(const Box& box) const;
        static constexpr int32_t kCell = 64, kCells = 32;
        /// The cells a box lies over (edge cells take what lies beyond).
        struct Cells
        {
            int32_t X0, Y0, X1, Y1;
        };
        static Cells CellsOf(const Box& box);
        /// Enters the boxes added since the last search into the grid.
        void Index() const;
        struct Entry
        {
            uint32_t Item;
            int32_t Next; ///< the next entry of the same cell, -1 none
        };
        /// Searched box by box up to this many.
        static constexpr size_t kFew = 32;
        std::vector<Box> m_Items;
        Box m_Bounds{};
        // The grid, filled as searches need it.
        mutable size_t m_Indexed = 0;
        mutable std::vector<Entry> m_Entries;
        /// Per cell: its first entry, valid while its generation is the list's.
        mutable std::vector<int32_t> m_Head;
        mutable std::vector<uint32_t> m_HeadGeneration;
        uint32_t m_Generation = 1;
        /// Boxes over many cells, looked at by every search.
        mutable std::vector<uint32_t> m_Wide;
    };
    /// A batch interrupted by a change of textures or blend mode, waiting to
    /// be drawn before the current one.
    struct HeldBatch
    {
        uint32_t Texture0 = 0, Texture1 = 0, Blend = BlendNormal;
        std::vector<RenderVertex> Vertices;
        BoxList Boxes;
    };
    static constexpr size_t kMaxHeldBatches = 32;
    /// Pixels an opaque picture covers at least to be drawn unblended when
    /// that starts a batch of its own.
    static constexpr float kOpaqueArea = 128.0f * 128.0f;

    void Apply();
    void SetPending(StateSlot slot, uint32_t value);
    /// Whether the draw, with the pending state, is an opaque picture in full
    /// colour blended normally (the same pixels drawn without blending).
    bool CoversOpaquely(int type, const RenderVertex* vertices, unsigned count) const;
    /// Queues the draw with the pending state.
    void Queue(int type, const RenderVertex* vertices, unsigned count, const PrimitiveShape& shape);
    /// Whether the triangle list is one rectangle covering the whole window.
    bool CoversWindow(int type, const RenderVertex* vertices, unsigned count) const;
    /// Draws an opaque picture covering the whole window (pending state) as a
    /// copy of the backdrop, drawing the backdrop first when it holds another
    /// picture. False when there is no backdrop to be had.
    bool DrawBackdrop(const RenderVertex* vertices, unsigned count);
    /// Whether a window-covering rectangle (CoversWindow) shows the pending
    /// texture untinted, one texel to a pixel: the window's size, its corners
    /// on the picture's.
    bool DrawnTexelForPixel(const RenderVertex* vertices, unsigned count) const;
    bool MakeBackdrop();
    void DeleteBackdrop();
    CSurface* FindSurface(uint32_t name);
    /// A triangle list whose pending state differs from the batch's only in
    /// its textures or blend mode: puts it into an earlier batch of that
    /// state, or holds the current batch and makes the draw's state the
    /// current one. Refused when neither is possible (the caller flushes).
    enum KeepResult { KeepRefused, KeptInEarlierBatch, StartedNewBatch };
    KeepResult KeepAcrossStateChange(const RenderVertex* vertices, unsigned count, const Box& box);
    /// Puts a triangle list drawn with the pending state into the earliest
    /// held batch of that state it can reach without passing over a draw it
    /// touches (the current batch's included); false when there is none.
    bool JoinEarlierBatch(const RenderVertex* vertices, unsigned count, const Box& box);
    static Box BoundsOf(const RenderVertex* vertices, unsigned count);
    /// Binds the textures of a batch about to be drawn.
    void BindBatchTextures(uint32_t texture0, uint32_t texture1);
    /// Sets the blend function of a batch about to be drawn.
    void ApplyBlend(uint32_t mode);
    /// Draws a batch; `boxes` are its draws (triangle lists), told to GL so a
    /// recorded frame can find what changed draw by draw, and every draw is
    /// rasterised alike whether its frame is drawn whole or where it changed.
    void DrawBatch(const RenderVertex* vertices, unsigned count, const BoxList& boxes);

    bool m_HasContext = false;
    uint32_t m_Framebuffer = 0;
    unsigned m_Width = 0, m_Height = 0;
    bool m_Dirty = false;
    bool m_SnapshotRequested = false;
    bool m_Recording = false;
    SurfaceLookup m_SurfaceLookup;
    int m_BatchType = 0;
    uint32_t m_Pending[SlotCount] = {0, 0, 0, 0, BlendNormal};
    uint32_t m_Applied[SlotCount] = {0, 0, 0, 0, 0};
    unsigned m_VertexSize = 0;
    unsigned m_Queued = 0;
    struct FreeBatch
    {
        void operator()(RenderVertex* p) const;
    };
    /// Raw storage, not value-initialised: pages are only touched as the batch
    /// fills, so a device costs nothing until it draws.
    std::unique_ptr<RenderVertex, FreeBatch> m_Batch;
    /// The state the current batch is drawn with (its textures and blend
    /// mode are set when it is drawn, after the held batches).
    uint32_t m_BatchState[SlotCount] = {0, 0, 0, 0, 0};
    /// What each draw of the current batch may touch (triangle lists only).
    BoxList m_BatchBoxes;
    /// The held batches in drawing order; m_HeldCount of them are in use (the
    /// others keep their storage for the next frames).
    std::vector<HeldBatch> m_Held;
    size_t m_HeldCount = 0;
    /// The held batches of the current batch's textures and blend mode: the
    /// earliest, and one past the latest (none: both 0), noted when that
    /// state became the current batch's behind held ones (see NoteSameHeld);
    /// held batches are added only then, so they hold until the next flush.
    size_t m_SameHeldFirst = 0, m_SameHeldEnd = 0;
    /// Notes m_SameHeldFirst and m_SameHeldEnd for the current batch's state.
    void NoteSameHeld();

    /// A full-window opaque picture (a screen's background) as the window
    /// shows it, kept in a texture of the window's size: while frames are
    /// recorded for the window, the picture is copied from there instead of
    /// filtered and scaled again, which costs the software rasteriser a
    /// fraction. Drawn again when the picture, its pixels or its place change.
    /// None is made for a picture drawn texel for pixel (DrawnTexelForPixel):
    /// it would hold the same pixels as the picture's own texture.
    struct Backdrop
    {
        uint32_t Framebuffer = 0, Texture = 0;
        unsigned Width = 0, Height = 0;
        bool Valid = false;
        uint32_t Source = 0;
        uint32_t SourceVersion = 0;
        unsigned Count = 0;
        RenderVertex Quad[6];
        /// In the frame under way: copied from, and a picture drawn texel for
        /// pixel over the whole window instead (with no use, it is let go).
        bool UsedThisFrame = false, TexelForPixelThisFrame = false;
    };
    Backdrop m_Backdrop;
    /// The vertex counts of a batch's draws, for DrawBatch.
    std::vector<uint32_t> m_Parts;
};

} // namespace qv::graphics::opengl
