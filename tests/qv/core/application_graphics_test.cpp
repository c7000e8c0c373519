// The application connects the renderer with the texture manager and the
// render statistics: the manager is the surface host and flushes the device
// batch before it deletes textures, the start-up setting "all_on_demand"
// reaches it, and a requested render snapshot is written into the
// application-data folder after the next frame (real GL, offscreen driver).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qv/core/Application.h"
#include "qv/core/PlatformLoop.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/TextureManager.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"
#include "qv/misc/StringUtils.h"
#include "support/FakePlatform.h"
#include "support/GlContext.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

using namespace qvtest;
using qv::core::CApplication;
using qv::core::CTextureManager;

namespace {

class ApplicationGraphics : public ::testing::Test
{
protected:
    ApplicationGraphics()
        : m_DataEnv("QV_DATA_DIR", m_Dir.Path()), m_XdgEnv("XDG_DATA_HOME", m_Dir.Path() + "/xdg")
    {
    }
    ~ApplicationGraphics() override { CTextureManager::Instance().SetLoadOnDemand(true); }

    /// Files in `folder` whose names start with the snapshot prefix.
    static std::vector<std::string> Snapshots(const std::string& folder)
    {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec))
            if (e.path().filename().string().rfind("render_snapshot_at_", 0) == 0)
                out.push_back(e.path().string());
        return out;
    }

    RestoreWorkingDirectory m_Cwd; // the application enters m_Dir, which the test removes
    CTempDir m_Dir;
    CScopedEnv m_DataEnv;
    CScopedEnv m_XdgEnv;
    std::shared_ptr<CallLog> m_Log = std::make_shared<CallLog>();
    CFakePlatform m_Platform{m_Log};
};

qv::graphics::opengl::COpenGLRenderDevice& Device(CApplication& app)
{
    return dynamic_cast<qv::graphics::opengl::COpenGLRenderDevice&>(app.GetRenderer().GetDevice());
}

TEST_F(ApplicationGraphics, TextureManagerIsTheSurfaceHostAndFlushesTheBatchBeforeDeleting)
{
    CGlContext gl(64, 48);
    ASSERT_TRUE(gl.IsValid()) << SDL_GetError();
    {
        CApplication app;
        app.SetSystemIntegration(&m_Platform);
        m_Platform.Client = qv::core::MakeRect(0, 0, 64, 48);
        app.GetRenderer().SetSourceResolution(64, 48);
        app.DoChangeScreenMode(false, true, 64, 48);
        EXPECT_EQ(qv::graphics::GetSurfaceHost(), &CTextureManager::Instance());

        ASSERT_TRUE(app.GetRenderer().BeginScene());
        app.GetRenderer().RenderFilledPoly4(
            qv::misc::Poly<4>(qv::misc::Vector<float>(0, 0), qv::misc::Vector<float>(10, 0),
                              qv::misc::Vector<float>(10, 10), qv::misc::Vector<float>(0, 10)),
            qv::graphics::Color(255, 0, 0));
        EXPECT_EQ(Device(app).GetQueuedCount(), 6u);
        // Unloading deletes textures: what is queued is drawn first.
        CTextureManager::Instance().UnloadAllOnDemandSurfaces();
        EXPECT_EQ(Device(app).GetQueuedCount(), 0u);
        app.GetRenderer().EndScene();

        // The renderer releases the manager's surfaces: a surface with a
        // texture loses it on ReleaseTextures.
        qv::graphics::CSurface* s = CTextureManager::Instance().CreateSurface(4, 4);
        ASSERT_NE(s->GetRawTextureName(), 0u);
        app.GetRenderer().ReleaseTextures(false);
        EXPECT_EQ(s->GetRawTextureName(), 0u);
        CTextureManager::Instance().DeleteUnusedSurfaces();
    }
    // The application is gone: the manager no longer reaches its renderer.
    CTextureManager::Instance().UnloadAllOnDemandSurfaces();
}

TEST_F(ApplicationGraphics, InitPassesAllOnDemandToTheTextureManager)
{
    struct Case { const char* settings; bool onDemand; };
    const Case cases[] = {
        {"", true},
        {"all_on_demand=\"true\"", true},
        {"all_on_demand=\"false\"", false},
        {"all_on_demand=\"TRUE\"", false}, // only the exact text counts
    };
    for (const Case& c : cases)
    {
        m_Dir.WriteFile("game.xml", std::string("<?xml version=\"1.0\"?>\n<game><settings ") + c.settings +
                                        "/></game>\n");
        CTextureManager::Instance().SetLoadOnDemand(!c.onDemand);
        CApplication app;
        app.SetSystemIntegration(&m_Platform);
        ASSERT_TRUE(app.Init());
        EXPECT_EQ(CTextureManager::Instance().GetLoadOnDemand(), c.onDemand) << c.settings;
    }
}

TEST_F(ApplicationGraphics, RequestedSnapshotIsWrittenAfterTheNextFrame)
{
    CGlContext gl(96, 48); // wider than the virtual screen: the frame draws bars
    ASSERT_TRUE(gl.IsValid()) << SDL_GetError();
    CApplication app;
    app.SetSystemIntegration(&m_Platform);
    m_Platform.Client = qv::core::MakeRect(0, 0, 96, 48);
    app.GetRenderer().SetSourceResolution(64, 48);
    app.DoChangeScreenMode(false, true, 96, 48);
    const std::string folder = qv::misc::ConvertWideToUtf8(app.GetAppDataFolder());
    ASSERT_FALSE(folder.empty());

    app.Render();
    EXPECT_TRUE(Snapshots(folder).empty()) << "no snapshot without a request";

    // What the platform's Control+Alt+Shift+R handler calls.
    app.GetHooks().RequestRenderSnapshot();
    EXPECT_TRUE(Device(app).IsSnapshotRequested());
    EXPECT_TRUE(Snapshots(folder).empty()) << "the request waits for the next frame";

    app.Render();
    const std::vector<std::string> written = Snapshots(folder);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_FALSE(Device(app).IsSnapshotRequested());
    const std::string report = TempFolder::Read(written[0]);
    EXPECT_EQ(report.rfind("General statistics:\n", 0), 0u) << report;
    EXPECT_NE(report.find("Render log:\n"), std::string::npos);
    EXPECT_NE(report.find("zero texture"), std::string::npos) << "the untextured bars are charged to GL name 0";
    EXPECT_NE(report.find("push a TriangleList with"), std::string::npos) << report;
    EXPECT_NE(report.find("End of render log.\n"), std::string::npos);

    app.Render();
    EXPECT_EQ(Snapshots(folder).size(), 1u) << "one request, one report";
}

/// Counts the screen-mode changes it is told of.
class ModeCountingApp : public CApplication
{
public:
    int ModesChanged = 0;
    void OnScreenModeChanged(bool, bool, unsigned, unsigned) override { ++ModesChanged; }
};

// A size the window system gave the game view (a window manager's maximise,
// a resize from outside) is followed by the renderer's mapping, as a mode of
// that size would make it (aspect kept, letterboxed); the mode the game keeps
// is not changed (OnScreenModeChanged is not told). The mapping is not made
// again for the size it has, before the first mode, for a view of no size,
// or after the shutdown.
TEST_F(ApplicationGraphics, TheRenderersMappingFollowsAClientSizeTheWindowSystemGave)
{
    CGlContext gl(1024, 768);
    ASSERT_TRUE(gl.IsValid()) << SDL_GetError();
    ModeCountingApp app;
    app.SetSystemIntegration(&m_Platform);
    app.GetRenderer().SetSourceResolution(1024, 768);
    CLogCapture log;
    const auto remaps = [&]() { return log.Count("CRenderer::InitGraphics called"); };
    // The window system's change: the drawable and the platform's client area.
    const auto resize = [&](int w, int h) {
        if (w > 0 && h > 0)
            SDL_SetWindowSize(gl.Window(), w, h);
        m_Platform.Client = qv::core::MakeRect(0, 0, w, h);
    };
    using qv::core::CPlatformLoop;

    resize(800, 600);
    CPlatformLoop::OnClientSizeChanged();
    EXPECT_EQ(remaps(), 0) << "before the first mode";

    resize(1024, 768);
    app.DoChangeScreenMode(false, true, 1024, 768);
    ASSERT_EQ(app.GetRenderer().GetWidth(), 1024);
    const int modes = app.ModesChanged;
    int expected = remaps();
    struct Case
    {
        int Width, Height;
        float Scale, X, Y;
    };
    const Case cases[] = {
        {1920, 1080, 1.40625f, 240.0f, 0.0f},
        {800, 600, 0.78125f, 0.0f, 0.0f},
        {1024, 1024, 1.0f, 0.0f, 128.0f},
    };
    const qv::graphics::CRenderer& renderer = app.GetRenderer();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
        resize(c.Width, c.Height);
        CPlatformLoop::OnClientSizeChanged();
        EXPECT_EQ(remaps(), ++expected);
        EXPECT_EQ(renderer.GetWidth(), c.Width);
        EXPECT_EQ(renderer.GetHeight(), c.Height);
        EXPECT_FLOAT_EQ(renderer.GetScale().X, c.Scale);
        EXPECT_FLOAT_EQ(renderer.GetScale().Y, c.Scale);
        EXPECT_FLOAT_EQ(renderer.GetActiveRect().X, c.X);
        EXPECT_FLOAT_EQ(renderer.GetActiveRect().Y, c.Y);
        CPlatformLoop::OnClientSizeChanged();
        EXPECT_EQ(remaps(), expected) << "the size it has is not mapped again";
    }
    EXPECT_EQ(app.ModesChanged, modes) << "no mode change";
    EXPECT_FALSE(renderer.IsFullscreen());

    resize(0, 0); // minimised
    CPlatformLoop::OnClientSizeChanged();
    EXPECT_EQ(remaps(), expected) << "a view of no size";
    app.DoShutdown();
    resize(640, 480);
    CPlatformLoop::OnClientSizeChanged();
    EXPECT_EQ(remaps(), expected) << "after the shutdown";
}

} // namespace
