#include "qv/graphics/opengl/OpenGLRenderDevice.h"
#include "qv/graphics/opengl/OpenGLResourceDevice.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qv/graphics/GraphicsLog.h"
#include "qv/graphics/RenderHost.h"
#include "qv/graphics/RenderStats.h"
#include "qv/graphics/TextureManager.h"
#include "qv/graphics/opengl/GL.h"
#include "qv/graphics/opengl/OpenGL.h"
#include "qv/misc/HeapPolicy.h"

namespace qv::graphics::opengl {
namespace {

unsigned GLModeOf(int type)
{
    switch (type)
    {
    case PrimPointList: return GL_POINTS;
    case PrimLineList: return GL_LINES;
    case PrimLineStrip: return GL_LINE_STRIP;
    case PrimTriangleList: return GL_TRIANGLES;
    case PrimTriangleStrip: return GL_TRIANGLE_STRIP;
    case PrimTriangleFan: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

/// The rectangle around the vertices' positions.
struct Extent
{
    float MinX, MinY, MaxX, MaxY;
};
inline Extent ExtentOf(const RenderVertex* vertices, unsigned count)
{
    Extent e{vertices[0].x, vertices[0].y, vertices[0].x, vertices[0].y};
    for (unsigned i = 1; i < count; ++i)
    {
        e.MinX = std::min(e.MinX, vertices[i].x);
        e.MinY = std::min(e.MinY, vertices[i].y);
        e.MaxX = std::max(e.MaxX, vertices[i].x);
        e.MaxY = std::max(e.MaxY, vertices[i].y);
    }
    return e;
}

} // namespace

void COpenGLRenderDevice::FreeBatch::operator()(RenderVertex* p) const { std::free(p); }

COpenGLRenderDevice::COpenGLRenderDevice()
    : m_Batch(static_cast<RenderVertex*>(std::malloc(sizeof(RenderVertex) * kBatchVertices)))
{
    if (!m_Batch)
        throw std::bad_alloc();
    // Surfaces and shaders reach the same context through the resource device.
    COpenGLResourceDevice::Install();
}

COpenGLRenderDevice::~COpenGLRenderDevice()
{
    COpenGL& gl = COpenGL::Get();
    gl.SetBeforeTextureDelete(nullptr);
    CRenderHost* host = GetRenderHost();
    if (m_HasContext && (m_Framebuffer || m_Backdrop.Framebuffer) && host && host->MakeContextCurrent())
    {
        DeleteBackdrop();
        if (m_Framebuffer)
            gl.DeleteFramebuffer(m_Framebuffer);
    }
}

bool COpenGLRenderDevice::Init(unsigned width, unsigned height, bool fullscreen)
{
    GraphicsLog("Linux graphics", 1, "CRenderDevice::Init called with w:%u h:%u fs:%i", width, height,
                fullscreen ? 1 : 0);
    CRenderHost* host = GetRenderHost();
    m_HasContext = host && host->MakeContextCurrent();
    if (!m_HasContext)
    {
        GraphicsLog("Linux graphics", 3, "CRenderDevice::Init: no GL context");
        return false;
    }
    m_Width = width;
    m_Height = height;
    // The software GL driver (Mesa llvmpipe) allocates and frees its vertex
    // and binning memory at every draw call: with the heap giving it back
    // each time, a frame of 51,200 particles took 190 ms instead of 18.
    qv::misc::KeepFreedHeap();

    COpenGL& gl = COpenGL::Get();
    // The one context is kept across mode changes, but its state is put into a
    // known shape here; the applied-state cache follows so the two agree.
    gl.ResetCache();
    gl.SetBeforeTextureDelete([this] { Flush(); });

    // The window shows black at once. No glFinish before the present: the
    // swap finishes the clear itself, and waiting here kept start-up from
    // going on while the rasteriser warmed up on its first frame.
    gl.ClearColor(0, 0, 0, 0);
    gl.ClearColorBuffer();
    host->Present();

    gl.SetupOrtho2D(width, height);
    gl.SetupFixedFunction();

    m_Queued = 0;
    m_HeldCount = 0;
    m_BatchBoxes.Clear();
    m_Applied[SlotTexture0] = m_Applied[SlotTexture1] = 0;
    m_Applied[SlotTarget] = 0;
    m_Applied[SlotProgram] = 0;
    m_Applied[SlotBlend] = BlendNormal;
    std::memcpy(m_BatchState, m_Applied, sizeof(m_BatchState));
    m_Dirty = true;

    if (!m_Framebuffer)
        m_Framebuffer = gl.GenFramebuffer();
    // A new size wants a new backdrop.
    if (m_Backdrop.Width != width || m_Backdrop.Height != height)
        DeleteBackdrop();
    m_Backdrop.Valid = false;
    return true;
}

void COpenGLRenderDevice::DeleteBackdrop()
{
    COpenGL& gl = COpenGL::Get();
    if (m_Backdrop.Framebuffer)
        gl.DeleteFramebuffer(m_Backdrop.Framebuffer);
    if (m_Backdrop.Texture)
        gl.DeleteTexture(m_Backdrop.Texture);
    m_Backdrop = Backdrop();
}

bool COpenGLRenderDevice::MakeBackdrop()
{
    if (m_Backdrop.Framebuffer)
        return true;
    COpenGL& gl = COpenGL::Get();
    const unsigned oldUnit = gl.ActiveUnit();
    const uint32_t oldTexture = gl.BoundTexture(0);
    const uint32_t texture = gl.GenTexture();
    gl.BindTexture(0, texture);
    gl.SetDefaultTextureParameters();
    // The window's own pixel order.
    gl.TexImage2D(GL_RGBA8, m_Width, m_Height, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.BindTexture(0, oldTexture);
    gl.ActiveTexture(oldUnit < 2 ? oldUnit : 0);
    const uint32_t oldFramebuffer = gl.BoundFramebuffer();
    const uint32_t framebuffer = gl.GenFramebuffer();
    gl.BindFramebuffer(framebuffer);
    gl.AttachColorTexture(texture);
    const bool complete = gl.IsFramebufferComplete();
    gl.BindFramebuffer(oldFramebuffer);
    gl.ClearError();
    m_Backdrop.Texture = texture;
    m_Backdrop.Framebuffer = framebuffer;
    m_Backdrop.Width = m_Width;
    m_Backdrop.Height = m_Height;
    if (!complete)
    {
        GraphicsLog("Linux graphics", 2, "CRenderDevice: no backdrop framebuffer; full-window pictures are drawn");
        DeleteBackdrop();
        return false;
    }
    return true;
}

bool COpenGLRenderDevice::CoversWindow(int type, const RenderVertex* v, unsigned count) const
{
    if (type != PrimTriangleList || count != 6 || m_Width == 0 || m_Height == 0)
        return false;
    UprightRect r{};
    return TilesUprightRectangle(v, sizeof(RenderVertex), r) && r.X0 == 0.0f && r.Y0 == 0.0f &&
           r.X1 == static_cast<float>(m_Width) && r.Y1 == static_cast<float>(m_Height);
}

bool COpenGLRenderDevice::DrawnTexelForPixel(const RenderVertex* v, unsigned count) const
{
    unsigned width = 0, height = 0;
    COpenGL::Get().TextureSize(m_Pending[SlotTexture0], width, height);
    if (width != m_Width || height != m_Height)
        return false;
    // Untinted, and each corner of the window on the same corner of the picture.
    for (unsigned i = 0; i < count; ++i)
        if (v[i].Diffuse != 0xFFFFFFFFu || v[i].u != (v[i].x == 0.0f ? 0.0f : 1.0f) ||
            v[i].v != (v[i].y == 0.0f ? 0.0f : 1.0f))
            return false;
    return true;
}

bool COpenGLRenderDevice::DrawBackdrop(const RenderVertex* vertices, unsigned count)
{
    if (!MakeBackdrop())
        return false;
    COpenGL& gl = COpenGL::Get();
    const uint32_t source = m_Pending[SlotTexture0];
    const bool same = m_Backdrop.Valid && m_Backdrop.Source == source &&
                      m_Backdrop.SourceVersion == gl.TextureVersion(source) && m_Backdrop.Count == count &&
                      std::memcmp(m_Backdrop.Quad, vertices, count * sizeof(RenderVertex)) == 0;
    if (!same)
    {
        // The picture, drawn as it would be into the window, into the backdrop.
        const PrimitiveShape shape = GetPrimitiveShape(PrimTriangleList);
        m_Pending[SlotTarget] = m_Backdrop.Texture;
        m_Dirty = true;
        Queue(PrimTriangleList, vertices, count, shape);
        Flush();
        m_Pending[SlotTarget] = 0;
        m_Dirty = true;
        m_Backdrop.Valid = true;
        m_Backdrop.Source = source;
        m_Backdrop.SourceVersion = gl.TextureVersion(source);
        m_Backdrop.Count = count;
        std::memcpy(m_Backdrop.Quad, vertices, count * sizeof(RenderVertex));
    }
    // What is queued for the window comes first (the copy covers it all).
    Flush();
    if (m_Dirty)
        Apply();
    gl.CopyFramebuffer(m_Backdrop.Framebuffer, m_Width, m_Height);
    m_Backdrop.UsedThisFrame = true;
    return true;
}

CSurface* COpenGLRenderDevice::FindSurface(uint32_t name)
{
    if (name == 0)
        return nullptr;
    if (m_SurfaceLookup)
        return m_SurfaceLookup(name);
    return qv::core::CTextureManager::Instance().FindSurfaceByGLTexture(name);
}

void COpenGLRenderDevice::SetScreenMapping(float scaleX, float scaleY, float offsetX, float offsetY)
{
    const bool wholePixels = scaleX == 1.0f && scaleY == 1.0f && offsetX == std::floor(offsetX) &&
                             offsetY == std::floor(offsetY);
    COpenGL::Get().SetDrawInRuns(!wholePixels);
}

bool COpenGLRenderDevice::BeginScene()
{
    if (!m_HasContext)
        return false;
    COpenGL& gl = COpenGL::Get();
    // The frame is kept and compared with the one the window shows, where the
    // window keeps it (one drawn whole because the window was spoilt is kept
    // all the same, for the next frame to be compared with). A recorded
    // statistics frame is drawn as it goes.
    CRenderHost* host = GetRenderHost();
    if (host && host->ComparesFrames() && !m_SnapshotRequested)
        gl.BeginFrameRecording();
    gl.ClearColor(0, 0, 0, 0);
    gl.ClearColorBuffer();
    if (m_SnapshotRequested && !m_Recording)
    {
        // The frame's first draws may use the texture still bound from the
        // previous frame without a bind being seen: charge them to it.
        StartRenderStatistics(FindSurface(m_Applied[SlotTexture0]));
        m_Recording = true;
    }
    return true;
}

bool COpenGLRenderDevice::EndScene()
{
    Flush();
    CRenderHost* host = GetRenderHost();
    COpenGL& gl = COpenGL::Get();
    // An unchanged frame is not drawn, and the window keeps showing its twin;
    // where the window's buffer keeps the frame drawn last, a changed frame
    // is drawn and presented only where it changed.
    const FrameSent sent = gl.IsRecordingFrame()
                               ? gl.EndFrameRecording(host && host->KeepsPresentedFrame(),
                                                      host && host->KeepsDrawnFrame())
                               : FrameSent::Whole;
    if (m_Recording)
    {
        WriteRenderSnapshot();
        m_Recording = false;
        m_SnapshotRequested = false;
    }
    if (!m_HasContext || !host)
        return true;
    if (sent == FrameSent::Damaged)
        host->PresentRegions(gl.DamageBoxes());
    else if (sent == FrameSent::Whole)
        host->Present();
    // A screen whose background is drawn as it is (the menu after a level)
    // does not keep the last one's backdrop.
    if (m_Backdrop.TexelForPixelThisFrame && !m_Backdrop.UsedThisFrame && m_Backdrop.Framebuffer)
        DeleteBackdrop();
    m_Backdrop.TexelForPixelThisFrame = m_Backdrop.UsedThisFrame = false;
    return true;
}

bool COpenGLRenderDevice::Clear(const Color& color)
{
    if (!m_HasContext)
        return false;
    // A clear of the target must come after what is queued for it.
    Flush();
    if (m_Dirty)
        Apply();
    COpenGL& gl = COpenGL::Get();
    gl.ClearColor(color.Red / 255.0f, color.Green / 255.0f, color.Blue / 255.0f, color.Alpha / 255.0f);
    gl.ClearColorBuffer();
    return true;
}

void COpenGLRenderDevice::SetPending(StateSlot slot, uint32_t value)
{
    if (m_Pending[slot] != value)
    {
        m_Pending[slot] = value;
        m_Dirty = true;
    }
}

void COpenGLRenderDevice::SetTexture(unsigned stage, uint32_t textureName)
{
    if (stage < 2)
        SetPending(stage == 0 ? SlotTexture0 : SlotTexture1, textureName);
}

void COpenGLRenderDevice::SetBlendMode(uint32_t mode)
{
    if (mode < BlendNone || mode > BlendAdditive)
    {
        GraphicsLog("Linux graphics", 3, "CRenderDevice::SetBlendMode: invalid blend mode %u ignored", mode);
        return;
    }
    SetPending(SlotBlend, mode);
}

void COpenGLRenderDevice::SetProgram(uint32_t program) { SetPending(SlotProgram, program); }
void COpenGLRenderDevice::SetRenderTarget(uint32_t textureName) { SetPending(SlotTarget, textureName); }

bool COpenGLRenderDevice::CoversOpaquely(int type, const RenderVertex* vertices, unsigned count) const
{
    if (m_Pending[SlotBlend] != BlendNormal || m_Pending[SlotProgram] != 0 || m_Pending[SlotTexture1] != 0 ||
        m_Pending[SlotTexture0] == 0 || type == PrimPointList || type == PrimLineList || type == PrimLineStrip)
        return false;
    if (!COpenGL::Get().IsOpaqueTexture(m_Pending[SlotTexture0]))
        return false;
    for (unsigned i = 0; i < count; ++i)
        if ((vertices[i].Diffuse >> 24) != 0xFF)
            return false;
    // Worth a change of blend mode (which ends the batch) only for a large
    // picture; a small one joins an unblended batch that is under way.
    if (m_Queued > 0 && m_BatchState[SlotBlend] == BlendNone)
        return true;
    const Extent e = ExtentOf(vertices, count);
    return (e.MaxX - e.MinX + 2.0f) * (e.MaxY - e.MinY + 2.0f) >= kOpaqueArea;
}

void COpenGLRenderDevice::DrawPrimitives(int type, const RenderVertex* vertices, unsigned count)
{
    const PrimitiveShape shape = GetPrimitiveShape(type);
    if (shape.PerPrimitive == 0 || !vertices || count == 0)
        return;
    // An opaque picture in full colour blended normally gives exactly its own
    // pixels: it is drawn without blending, which spares the software
    // rasteriser reading the frame back, and lets it drop whatever the picture
    // covers whole (a full-screen background makes the clear before it free).
    if (CoversOpaquely(type, vertices, count))
    {
        m_Pending[SlotBlend] = BlendNone;
        m_Dirty = true;
        // A screen's background, in a frame recorded for the window: a copy,
        // unless the picture is the window's own size and drawn texel for
        // pixel, when the backdrop would only be a second copy of it.
        bool copied = false;
        if (COpenGL::Get().IsRecordingFrame() && m_Pending[SlotTarget] == 0 && CoversWindow(type, vertices, count))
        {
            const bool asItIs = DrawnTexelForPixel(vertices, count);
            m_Backdrop.TexelForPixelThisFrame |= asItIs;
            copied = !asItIs && DrawBackdrop(vertices, count);
        }
        if (!copied)
            Queue(type, vertices, count, shape);
        m_Pending[SlotBlend] = BlendNormal;
        m_Dirty = true;
        return;
    }
    Queue(type, vertices, count, shape);
}

void COpenGLRenderDevice::Queue(int type, const RenderVertex* vertices, unsigned count, const PrimitiveShape& shape)
{
    // The target and program are applied when a batch starts (a clear may
    // apply them too); the textures and blend mode of the current batch are
    // set when it is drawn.
    const bool othersChanged = m_Pending[SlotTarget] != m_Applied[SlotTarget] ||
                               m_Pending[SlotProgram] != m_Applied[SlotProgram];
    const bool bridgeableChanged = m_Pending[SlotTexture0] != m_BatchState[SlotTexture0] ||
                                   m_Pending[SlotTexture1] != m_BatchState[SlotTexture1] ||
                                   m_Pending[SlotBlend] != m_BatchState[SlotBlend];
    // The pixels a triangle list may touch, for finding the draws it passes over.
    const Box box = type == PrimTriangleList ? BoundsOf(vertices, count) : Box{};
    if ((m_Dirty && (othersChanged || bridgeableChanged)) || type != m_BatchType)
    {
        const bool bridged = type == m_BatchType && type == PrimTriangleList && m_Queued > 0 && !othersChanged;
        const KeepResult kept = bridged ? KeepAcrossStateChange(vertices, count, box) : KeepRefused;
        if (kept == KeptInEarlierBatch)
            return;
        if (kept == KeepRefused)
        {
            Flush();
            Apply();
            std::memcpy(m_BatchState, m_Pending, sizeof(m_BatchState));
            m_BatchType = type;
            m_VertexSize = sizeof(RenderVertex);
        }
    }

    // A sprite of the current batch's state goes back into an earlier batch
    // of that state where it can: left in the current batch, it would hold
    // back every later draw it lies under (a ball over the sparks of its
    // trail) from joining the batches before it.
    if (type == PrimTriangleList && m_HeldCount > 0 && m_Queued > 0 && JoinEarlierBatch(vertices, count, box))
    {
        m_Dirty = false;
        return;
    }

    const unsigned whole = count;
    unsigned room = kBatchVertices - m_Queued;
    if (room < count && count <= kBatchVertices)
    {
        // A draw that an empty batch holds is not cut: its sprites stay
        // whole in one batch, where a frame drawn where it changed finds
        // them one by one.
        Flush();
        room = kBatchVertices;
    }
    while (room < count)
    {
        // Whole primitives only: never split one across two draws.
        room -= room % shape.PerPrimitive;
        if (room < shape.Fewest)
            room = 0;
        std::memcpy(m_Batch.get() + m_Queued, vertices, room * sizeof(RenderVertex));
        m_Queued += room;
        vertices += room;
        count -= room;
        Flush();
        room = kBatchVertices;
    }
    std::memcpy(m_Batch.get() + m_Queued, vertices, count * sizeof(RenderVertex));
    m_Queued += count;
    if (type == PrimTriangleList)
        m_BatchBoxes.Add(Box{box.MinX, box.MinY, box.MaxX, box.MaxY, whole});
    m_Dirty = false;
}

COpenGLRenderDevice::BoxList::BoxList()
    : m_Head(size_t(kCells) * kCells, -1), m_HeadGeneration(size_t(kCells) * kCells, 0)
{
}

void COpenGLRenderDevice::BoxList::Clear()
{
    m_Items.clear();
    m_Indexed = 0;
    m_Entries.clear();
    m_Wide.clear();
    if (++m_Generation == 0)
    {
        std::fill(m_HeadGeneration.begin(), m_HeadGeneration.end(), 0u);
        m_Generation = 1;
    }
}

void COpenGLRenderDevice::BoxList::Swap(BoxList& other)
{
    m_Items.swap(other.m_Items);
    std::swap(m_Bounds, other.m_Bounds);
    std::swap(m_Indexed, other.m_Indexed);
    m_Entries.swap(other.m_Entries);
    m_Head.swap(other.m_Head);
    m_HeadGeneration.swap(other.m_HeadGeneration);
    std::swap(m_Generation, other.m_Generation);
    m_Wide.swap(other.m_Wide);
}

inline COpenGLRenderDevice::BoxList::Cells COpenGLRenderDevice::BoxList::CellsOf(const Box& box)
{
    const auto cell = [](int32_t v) { return std::min(kCells - 1, std::max(0, v >= 0 ? v / kCell : -1)); };
    return Cells{cell(box.MinX), cell(box.MinY), cell(box.MaxX), cell(box.MaxY)};
}

void COpenGLRenderDevice::BoxList::Index() const
{
    for (; m_Indexed < m_Items.size(); ++m_Indexed)
    {
        const uint32_t item = static_cast<uint32_t>(m_Indexed);
        const Cells c = CellsOf(m_Items[m_Indexed]);
        if ((c.X1 - c.X0 + 1) * (c.Y1 - c.Y0 + 1) > 16)
        {
            m_Wide.push_back(item);
            continue;
        }
        for (int32_t y = c.Y0; y <= c.Y1; ++y)
            for (int32_t x = c.X0; x <= c.X1; ++x)
            {
                const size_t at = size_t(y) * kCells + size_t(x);
                const int32_t next = m_HeadGeneration[at] == m_Generation ? m_Head[at] : -1;
                m_Head[at] = static_cast<int32_t>(m_Entries.size());
                m_HeadGeneration[at] = m_Generation;
                m_Entries.push_back(Entry{item, next});
            }
    }
}

bool COpenGLRenderDevice::BoxList::OverlapsOne(const Box& box) const
{
    const auto overlap = [&box](const Box& b) { return Meet(b, box); };
    const Cells c = CellsOf(box);
    if (m_Items.size() <= kFew || size_t(c.X1 - c.X0 + 1) * size_t(c.Y1 - c.Y0 + 1) > m_Items.size())
    {
        for (const Box& b : m_Items)
            if (overlap(b))
                return true;
        return false;
    }
    Index();
    for (uint32_t item : m_Wide)
        if (overlap(m_Items[item]))
            return true;
    for (int32_t y = c.Y0; y <= c.Y1; ++y)
        for (int32_t x = c.X0; x <= c.X1; ++x)
        {
            const size_t at = size_t(y) * kCells + size_t(x);
            if (m_HeadGeneration[at] != m_Generation)
                continue;
            for (int32_t e = m_Head[at]; e >= 0; e = m_Entries[size_t(e)].Next)
                if (overlap(m_Items[m_Entries[size_t(e)].Item]))
                    return true;
        }
    return false;
}

bool COpenGLRenderDevice::JoinEarlierBatch(const RenderVertex* vertices, unsigned count, const Box& box)
{
    const uint32_t texture0 = m_Pending[SlotTexture0], texture1 = m_Pending[SlotTexture1];
    const uint32_t blend = m_Pending[SlotBlend];
    const auto same = [&](const HeldBatch& held) {
        return held.Texture0 == texture0 && held.Texture1 == texture1 && held.Blend == blend;
    };
    // The latest and the earliest held batches of the draw's state, before
    // any box is looked at: no batch before the earliest need be. For the
    // current batch's state they are known.
    const bool current = texture0 == m_BatchState[SlotTexture0] && texture1 == m_BatchState[SlotTexture1] &&
                         blend == m_BatchState[SlotBlend];
    size_t latest = current ? m_SameHeldEnd : m_HeldCount;
    while (!current && latest > 0 && !same(m_Held[latest - 1]))
        --latest;
    if (latest == 0 || m_BatchBoxes.Overlaps(box))
        return false;
    size_t earliest = current ? m_SameHeldFirst : 0;
    while (!same(m_Held[earliest]))
        ++earliest;
    // Back through the held batches: the draw may join one of its state as
    // long as it passes over no draw it touches. It joins the earliest it can
    // reach, not the latest: a later draw over it, in another state, then
    // finds its own state's batches after it sooner, where it would otherwise
    // start one more batch at the end.
    HeldBatch* target = nullptr;
    for (size_t i = m_HeldCount; i-- > earliest;)
    {
        HeldBatch& held = m_Held[i];
        if (same(held) && held.Vertices.size() + count <= kBatchVertices)
            target = &held;
        // A batch of the draw's state may hold draws it touches: joining it,
        // the draw still comes after them, but it may go no further back.
        if (i == earliest || held.Boxes.Overlaps(box))
            break;
    }
    if (!target)
        return false;
    target->Vertices.insert(target->Vertices.end(), vertices, vertices + count);
    target->Boxes.Add(Box{box.MinX, box.MinY, box.MaxX, box.MaxY, count});
    return true;
}

COpenGLRenderDevice::Box COpenGLRenderDevice::BoundsOf(const RenderVertex* vertices, unsigned count)
{
    const Extent e = ExtentOf(vertices, count);
    // Triangles touch the pixels whose centres they hold: those lie within
    // the vertices' bounds, give or take the rasteriser's rounding of the
    // vertices (a 256th of a pixel) and a sliver more. Sprites side by side,
    // whose bounds meet between two rows of pixel centres, touch no pixel
    // together. Coordinates that are not finite, or absurdly far, reach all.
    constexpr float kRounding = 1.0f / 64.0f, kFar = 1.0e7f;
    const auto first = [](float v) { return static_cast<int32_t>(std::ceil(v - 0.5f - kRounding)); };
    const auto last = [](float v) { return static_cast<int32_t>(std::floor(v - 0.5f + kRounding)); };
    if (!(e.MinX > -kFar && e.MinY > -kFar && e.MaxX < kFar && e.MaxY < kFar))
        return Box{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2, count};
    return Box{first(e.MinX), first(e.MinY), last(e.MaxX), last(e.MaxY), count};
}

COpenGLRenderDevice::KeepResult COpenGLRenderDevice::KeepAcrossStateChange(const RenderVertex* vertices,
                                                                           unsigned count, const Box& box)
{
    if (JoinEarlierBatch(vertices, count, box))
        return KeptInEarlierBatch;
    if (m_HeldCount == kMaxHeldBatches)
        return KeepRefused;
    // The current batch waits; the draw's state makes the new current one.
    if (m_Held.size() == m_HeldCount)
        m_Held.emplace_back();
    HeldBatch& held = m_Held[m_HeldCount++];
    held.Texture0 = m_BatchState[SlotTexture0];
    held.Texture1 = m_BatchState[SlotTexture1];
    held.Blend = m_BatchState[SlotBlend];
    held.Vertices.assign(m_Batch.get(), m_Batch.get() + m_Queued);
    held.Boxes.Swap(m_BatchBoxes);
    m_BatchBoxes.Clear();
    m_Queued = 0;
    m_BatchState[SlotTexture0] = m_Pending[SlotTexture0];
    m_BatchState[SlotTexture1] = m_Pending[SlotTexture1];
    m_BatchState[SlotBlend] = m_Pending[SlotBlend];
    NoteSameHeld();
    return StartedNewBatch;
}

void COpenGLRenderDevice::NoteSameHeld()
{
    m_SameHeldFirst = m_SameHeldEnd = 0;
    for (size_t i = 0; i < m_HeldCount; ++i)
    {
        const HeldBatch& held = m_Held[i];
        if (held.Texture0 != m_BatchState[SlotTexture0] || held.Texture1 != m_BatchState[SlotTexture1] ||
            held.Blend != m_BatchState[SlotBlend])
            continue;
        if (m_SameHeldEnd == 0)
            m_SameHeldFirst = i;
        m_SameHeldEnd = i + 1;
    }
}

unsigned COpenGLRenderDevice::GetQueuedCount() const
{
    size_t n = m_Queued;
    for (size_t i = 0; i < m_HeldCount; ++i)
        n += m_Held[i].Vertices.size();
    return static_cast<unsigned>(n);
}

unsigned COpenGLRenderDevice::GetQueuedBatchCount() const
{
    return static_cast<unsigned>(m_HeldCount) + (m_Queued > 0 ? 1u : 0u);
}

void COpenGLRenderDevice::Flush()
{
    if (m_Queued == 0 && m_HeldCount == 0)
        return;
    if (m_HasContext)
    {
        for (size_t i = 0; i < m_HeldCount; ++i)
        {
            const HeldBatch& held = m_Held[i];
            ApplyBlend(held.Blend);
            BindBatchTextures(held.Texture0, held.Texture1);
            DrawBatch(held.Vertices.data(), static_cast<unsigned>(held.Vertices.size()), held.Boxes);
        }
        if (m_Queued > 0)
        {
            ApplyBlend(m_BatchState[SlotBlend]);
            BindBatchTextures(m_BatchState[SlotTexture0], m_BatchState[SlotTexture1]);
            DrawBatch(m_Batch.get(), m_Queued, m_BatchBoxes);
        }
    }
    for (size_t i = 0; i < m_HeldCount; ++i)
    {
        m_Held[i].Vertices.clear();
        m_Held[i].Boxes.Clear();
    }
    m_HeldCount = 0;
    m_Queued = 0;
    m_BatchBoxes.Clear();
}

void COpenGLRenderDevice::DrawBatch(const RenderVertex* vertices, unsigned count, const BoxList& boxes)
{
    COpenGL& gl = COpenGL::Get();
    gl.SetVertexArrays(vertices);
    m_Parts.clear();
    for (const Box& b : boxes.Items())
        m_Parts.push_back(b.Count);
    gl.DrawArrayParts(GLModeOf(m_BatchType), 0, static_cast<int>(count), m_Parts.data(), m_Parts.size());
    if (m_Recording)
        qv::graphics::OnDraw(m_BatchType, vertices, count);
}

void COpenGLRenderDevice::BindBatchTextures(uint32_t texture0, uint32_t texture1)
{
    COpenGL& gl = COpenGL::Get();
    const uint32_t names[2] = {texture0, texture1};
    for (unsigned unit = 0; unit < 2; ++unit)
    {
        const StateSlot slot = unit == 0 ? SlotTexture0 : SlotTexture1;
        if (names[unit] != m_Applied[slot])
        {
            gl.BindTexture(unit, names[unit]);
            m_Applied[slot] = names[unit];
            if (m_Recording)
                qv::graphics::OnTextureChange(FindSurface(names[unit]));
        }
    }
    gl.ActiveTexture(0);
}

void COpenGLRenderDevice::Apply()
{
    if (!m_HasContext)
    {
        std::memcpy(m_Applied, m_Pending, sizeof(m_Applied));
        return;
    }
    COpenGL& gl = COpenGL::Get();

    if (m_Pending[SlotTarget] != m_Applied[SlotTarget])
    {
        if (m_Pending[SlotTarget])
        {
            gl.BindFramebuffer(m_Framebuffer);
            gl.AttachColorTexture(0);
            gl.AttachColorTexture(m_Pending[SlotTarget]);
            if (!gl.IsFramebufferComplete())
                GraphicsLog("Linux graphics", 3, "CRenderDevice: render target %u is not complete",
                            m_Pending[SlotTarget]);
        }
        else
        {
            gl.AttachColorTexture(0);
            gl.BindFramebuffer(0);
        }
        m_Applied[SlotTarget] = m_Pending[SlotTarget];
    }

    BindBatchTextures(m_Pending[SlotTexture0], m_Pending[SlotTexture1]);

    if (m_Pending[SlotProgram] != m_Applied[SlotProgram])
    {
        gl.UseProgram(m_Pending[SlotProgram]);
        m_Applied[SlotProgram] = m_Pending[SlotProgram];
    }

    ApplyBlend(m_Pending[SlotBlend]);
}

void COpenGLRenderDevice::ApplyBlend(uint32_t mode)
{
    if (mode == m_Applied[SlotBlend])
        return;
    COpenGL& gl = COpenGL::Get();
    switch (mode)
    {
    case BlendNone: gl.BlendFunc(GL_ONE, GL_ZERO); break;
    case BlendNormal: gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
    case BlendAdditive: gl.BlendFunc(GL_SRC_ALPHA, GL_ONE); break;
    default: assert(false && "invalid blend mode"); break;
    }
    if (m_Recording)
        qv::graphics::OnBlendChange(static_cast<int>(mode));
    m_Applied[SlotBlend] = mode;
}

bool COpenGLRenderDevice::EnumerateDisplayModes(std::list<Resolution>& out)
{
    CRenderHost* host = GetRenderHost();
    if (!host)
        return true;
    std::vector<DisplayMode> modes;
    host->GetDisplayModes(modes);
    for (const DisplayMode& m : modes)
    {
        // SDL reports true-colour modes as 24 or 32 bits per pixel: both are the
        // 32-bit modes of this engine; anything shallower is left out.
        if (m.BitsPerPixel == 24 || m.BitsPerPixel == 32)
        {
            Resolution r;
            r.Width = m.Width;
            r.Height = m.Height;
            r.Bpp32 = true;
            out.push_back(r);
        }
    }
    return true;
}

void COpenGLRenderDevice::OnTexturesReleased(bool) {}

bool COpenGLRenderDevice::CaptureScreen(std::vector<uint32_t>& pixels, int& width, int& height, int x, int y,
                                        int w, int h)
{
    pixels.clear();
    width = height = 0;
    if (!m_HasContext || w <= 0 || h <= 0)
        return false;
    // Keep the rectangle inside the window.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min<int>(static_cast<int>(m_Width), x + w);
    const int y1 = std::min<int>(static_cast<int>(m_Height), y + h);
    if (x1 <= x0 || y1 <= y0)
        return false;
    Flush();
    const int cw = x1 - x0, ch = y1 - y0;
    std::vector<uint8_t> rgba(static_cast<size_t>(cw) * ch * 4);
    COpenGL& gl = COpenGL::Get();
    // The frame is the window's, even while a render target is bound.
    const uint32_t bound = gl.BoundFramebuffer();
    gl.BindFramebuffer(0);
    // GL rows start at the bottom of the window.
    gl.ReadPixelsRGBA(x0, static_cast<int>(m_Height) - y1, cw, ch, rgba.data());
    gl.BindFramebuffer(bound);
    pixels.resize(static_cast<size_t>(cw) * ch);
    for (int row = 0; row < ch; ++row)
    {
        const uint8_t* src = rgba.data() + static_cast<size_t>(ch - 1 - row) * cw * 4;
        uint32_t* dst = pixels.data() + static_cast<size_t>(row) * cw;
        for (int col = 0; col < cw; ++col, src += 4)
            dst[col] = (uint32_t(src[3]) << 24) | (uint32_t(src[0]) << 16) | (uint32_t(src[1]) << 8) | src[2];
    }
    width = cw;
    height = ch;
    return true;
}

} // namespace qv::graphics::opengl
