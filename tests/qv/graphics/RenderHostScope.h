#pragma once
// Test helpers for the process-wide render host: a host without GL that
// reports a chosen client size, and a scope that installs a host and puts the
// previous one back. The GL tests install their SDL host and keep it, so a
// renderer made later in the same test program would otherwise read that
// host's 64 x 48 window.
#include <vector>

#include "qv/graphics/RenderHost.h"

namespace qv::graphics::test {

/// No GL context; the client size is whatever the test sets.
class CFixedSizeHost final : public CRenderHost
{
public:
    CFixedSizeHost(int width = 0, int height = 0) : Width(width), Height(height) {}
    bool MakeContextCurrent() override { return false; }
    void Present() override {}
    void GetClientSize(int& w, int& h) override
    {
        w = Width;
        h = Height;
    }
    void GetDisplayModes(std::vector<DisplayMode>&) override {}

    int Width, Height;
};

/// Installs `host` (null: none) for the life of the object.
class CScopedRenderHost
{
public:
    explicit CScopedRenderHost(CRenderHost* host) : m_Previous(GetRenderHost()) { SetRenderHost(host); }
    ~CScopedRenderHost() { SetRenderHost(m_Previous); }
    CScopedRenderHost(const CScopedRenderHost&) = delete;
    CScopedRenderHost& operator=(const CScopedRenderHost&) = delete;

private:
    CRenderHost* m_Previous;
};

} // namespace qv::graphics::test
