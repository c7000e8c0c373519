// The OpenGL device records one frame on request: texture binds (with the
// surface owning each GL name), blend changes and draws go to the render
// statistics, and the report is written at that frame's EndScene.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GLContext.h"
#include "qv/graphics/RenderStats.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"
#include "qv/misc/StringUtils.h"
#include "support/TempFolder.h"

using namespace qv::graphics;
using qv::graphics::opengl::COpenGLRenderDevice;
using qv::graphics::test::CSdlTestHost;
using qv::misc::Rect;

namespace {

using qv::graphics::test::H;
using qv::graphics::test::W;

struct GLSnapshot : ::testing::Test
{
    void SetUp() override
    {
        QV_REQUIRE_GL();
        auto d = std::make_unique<COpenGLRenderDevice>();
        device = d.get();
        renderer = std::make_unique<CRenderer>(std::move(d));
        renderer->SetSourceResolution(W, H);
        ASSERT_TRUE(renderer->InitWindow(false, true, W, H));
        device->SetSurfaceLookup([this](uint32_t name) { return pool.FindByTextureName(name); });
        SetRenderSnapshotFolder(qv::misc::ConvertUtf8ToWide(folder.Path()));
        a = pool.AddSurface(64, 64, 0);
        b = pool.AddSurface(32, 16, 0);
        pool.CreateTexture(a);
        pool.CreateTexture(b);
    }
    void TearDown() override
    {
        renderer.reset();
        pool.ReleaseAll();
        SetRenderSnapshotFolder(std::wstring());
    }

    std::vector<std::string> Reports() const
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder.Path()))
            out.push_back(e.path().string());
        return out;
    }

    qvtest::TempFolder folder;
    CSurfacePool pool;
    CSurface* a = nullptr;
    CSurface* b = nullptr;
    COpenGLRenderDevice* device = nullptr;
    std::unique_ptr<CRenderer> renderer;
};

bool Has(const std::string& report, const std::string& line)
{
    return report.find(line + "\n") != std::string::npos;
}

} // namespace

TEST_F(GLSnapshot, RequestedFrameIsRecordedAndWrittenAtItsEnd)
{
    CTexture ta(a), tb(b);
    // A frame without a request records nothing.
    ASSERT_TRUE(renderer->BeginScene());
    renderer->RenderTexture(&ta, Rect<float>(0, 0, 10, 10), 0u, Color());
    renderer->EndScene();
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(GetRenderStatistics(), nullptr);

    device->RequestRenderSnapshot();
    ASSERT_TRUE(renderer->BeginScene());
    EXPECT_TRUE(device->IsRecordingSnapshot());
    ASSERT_NE(GetRenderStatistics(), nullptr);
    device->RequestRenderSnapshot(); // while recording: no further effect
    // A is still bound from the last frame: no bind is seen for the first quad.
    const UVRect all{0, 0, 1, 1};
    renderer->RenderTexture(&ta, Rect<float>(0, 0, 10, 10), all, Color());
    renderer->RenderTexture(&tb, Rect<float>(10, 0, 10, 10), all, Color());
    renderer->SetBlendMode(BlendAdditive);
    renderer->RenderTexture(&ta, Rect<float>(20, 0, 10, 10), all, Color());
    renderer->EndScene();
    EXPECT_FALSE(device->IsRecordingSnapshot());
    EXPECT_FALSE(device->IsSnapshotRequested());
    EXPECT_EQ(GetRenderStatistics(), nullptr);

    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(std::filesystem::path(reports[0]).filename().string().rfind("render_snapshot_at_", 0), 0u);
    const std::string report = qvtest::TempFolder::Read(reports[0]);
    EXPECT_TRUE(Has(report, "Total texture state changes occurs: 2")) << report;
    EXPECT_TRUE(Has(report, "Total texture blend state changes occurs: 1")) << report;
    EXPECT_TRUE(Has(report, "Total triangles drawn: 6")) << report;
    EXPECT_TRUE(Has(report, "Total sub-optimal texture changes (non-batching): 0")) << report;
    EXPECT_TRUE(Has(report, "Total pixels rasterized: 300")) << report;
    EXPECT_TRUE(Has(report, "Total texels fetched: 8704")) << report;
    EXPECT_TRUE(Has(report, "blend mode change: BlendAdditive")) << report;
    EXPECT_TRUE(Has(report, "texture change: #2(32x16): ")) << report;
    // A is #1 (seeded as the bound texture, so its first quad needed no bind):
    // drawn twice, bound once this frame.
    EXPECT_TRUE(Has(report, "  1,   64,   64,   16384,  1,     12,    200,   8192,   32768,    2.00, ")) << report;
    EXPECT_TRUE(Has(report, "  2,   32,   16,    2048,  1,      6,    100,    512,    2048,    1.00, ")) << report;

    // The next frame is not recorded.
    ASSERT_TRUE(renderer->BeginScene());
    EXPECT_FALSE(device->IsRecordingSnapshot());
    renderer->EndScene();
    EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(GLSnapshot, UntexturedDrawsAreChargedToTheZeroTexture)
{
    // Nothing bound at the frame's start: untextured geometry is the zero texture.
    ASSERT_TRUE(renderer->BeginScene());
    renderer->EndScene();
    device->RequestRenderSnapshot();
    ASSERT_TRUE(renderer->BeginScene());
    renderer->RenderFilledPoly4(qv::misc::Poly4FromRect(Rect<float>(0, 0, 8, 8)), Color(255, 0, 0));
    renderer->RenderLine(qv::misc::Vector<float>(0, 20), qv::misc::Vector<float>(30, 20), Color(0, 255, 0));
    renderer->EndScene();
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    const std::string report = qvtest::TempFolder::Read(reports[0]);
    EXPECT_TRUE(Has(report, "Total triangles drawn: 2")) << report;
    EXPECT_TRUE(Has(report, "push a TriangleList with 6 vertices:")) << report;
    EXPECT_TRUE(Has(report, "push a LineList with 2 vertices:")) << report;
    EXPECT_NE(report.find(", zero texture\n"), std::string::npos) << report;
}
