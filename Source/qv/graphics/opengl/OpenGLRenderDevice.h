#pragma once
// The OpenGL render device (compatibility profile, Mesa). Keeps the pending
// state (two texture stages, render target, program, blend mode) apart from
// the state last applied to GL, batches up to kBatchVertices vertices and draws a batch
// with one glDrawArrays whenever the state or the primitive type changes, the
// batch is full, or the frame ends.
#include <cstdint>
#include <functional>
#include <memory>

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

    /// Vertices waiting in the batch.
    unsigned GetQueuedCount() const { return m_Queued; }
    bool IsSnapshotRequested() const { return m_SnapshotRequested; }
    /// True between the BeginScene and EndScene of a recorded frame.
    bool IsRecordingSnapshot() const { return m_Recording; }

    /// Finds the surface owning a GL texture name for the render statistics;
    /// by default the texture manager's lookup. Null restores the default.
    using SurfaceLookup = std::function<CSurface*(uint32_t)>;
    void SetSurfaceLookup(SurfaceLookup lookup) { m_SurfaceLookup = std::move(lookup); }

private:
    enum StateSlot { SlotTexture0, SlotTexture1, SlotTarget, SlotProgram, SlotBlend, SlotCount };

    void Apply();
    void SetPending(StateSlot slot, uint32_t value);
    CSurface* FindSurface(uint32_t name);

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
};

} // namespace qv::graphics::opengl
