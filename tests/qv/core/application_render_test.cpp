// The application on the real engine: the renderer draws a frame with the
// letterbox bars into a real GL context (SDL offscreen driver), and the real
// modules answer the application's calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "qv/core/Application.h"
#include "qv/core/PlatformLoop.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/opengl/OpenGL.h"
#include "support/FakePlatform.h"
#include "support/GlContext.h"
#include "support/TempFolder.h"

using namespace qvtest;
using qv::core::CApplication;
using qv::graphics::opengl::COpenGL;
using qv::graphics::opengl::GLCounters;

namespace {

// Fills more than the virtual screen with red: the bars must cover the rest.
class CRedApp final : public CApplication
{
public:
    void DoDraw(qv::graphics::CRenderer* renderer) override
    {
        ASSERT_NE(renderer, nullptr);
        ++Draws;
        const float w = 64.0f, h = 48.0f, m = 40.0f;
        renderer->RenderFilledPoly4(
            qv::misc::Poly<4>(qv::misc::Vector<float>(-m, -m), qv::misc::Vector<float>(w + m, -m),
                              qv::misc::Vector<float>(w + m, h + m), qv::misc::Vector<float>(-m, h + m)),
            qv::graphics::Color(255, 255, 0, 0));
    }
    int Draws = 0;
};

class ApplicationOnTheEngine : public ::testing::Test
{
protected:
    ApplicationOnTheEngine()
        : m_DataEnv("QV_DATA_DIR", m_Dir.Path()), m_XdgEnv("XDG_DATA_HOME", m_Dir.Path() + "/xdg")
    {
    }

    RestoreWorkingDirectory m_Cwd; // the application enters m_Dir, which the test removes
    CTempDir m_Dir;
    CScopedEnv m_DataEnv;
    CScopedEnv m_XdgEnv;
    std::shared_ptr<CallLog> m_Log = std::make_shared<CallLog>();
    CFakePlatform m_Platform{m_Log};
};

bool IsRed(const Rgba& p) { return p.R > 200 && p.G < 50 && p.B < 50; }
bool IsBlack(const Rgba& p) { return p.R < 20 && p.G < 20 && p.B < 20; }

TEST_F(ApplicationOnTheEngine, FrameIsLetterboxedInARealContext)
{
    struct Case { int width, height; int barX, barY; };
    // 64 x 48 virtual screen: a wide window gets bars left and right, a tall one top and bottom.
    const Case cases[] = {{96, 48, 16, 0}, {64, 80, 0, 16}};
    for (const Case& c : cases)
    {
        CGlContext gl(c.width, c.height);
        ASSERT_TRUE(gl.IsValid()) << SDL_GetError();
        CRedApp app;
        app.SetSystemIntegration(&m_Platform);
        app.GetRenderer().SetSourceResolution(64, 48);
        m_Platform.Client = qv::core::MakeRect(0, 0, c.width, c.height);
        app.DoChangeScreenMode(false, true, static_cast<unsigned>(c.width), static_cast<unsigned>(c.height));
        EXPECT_EQ(app.GetRenderer().GetWidth(), c.width);
        EXPECT_EQ(app.GetRenderer().GetHeight(), c.height);

        app.Render();
        EXPECT_EQ(app.Draws, 1);
        const int cx = c.width / 2, cy = c.height / 2;
        EXPECT_TRUE(IsRed(gl.ReadPixel(cx, cy))) << c.width << "x" << c.height;
        if (c.barX > 0)
        {
            EXPECT_TRUE(IsBlack(gl.ReadPixel(c.barX / 2, cy))) << "left bar";
            EXPECT_TRUE(IsBlack(gl.ReadPixel(c.width - 1 - c.barX / 2, cy))) << "right bar";
            EXPECT_TRUE(IsRed(gl.ReadPixel(c.barX, cy))) << "first virtual column";
            EXPECT_TRUE(IsRed(gl.ReadPixel(c.width - 1 - c.barX, cy))) << "last virtual column";
        }
        else
        {
            EXPECT_TRUE(IsBlack(gl.ReadPixel(cx, c.barY / 2))) << "top bar";
            EXPECT_TRUE(IsBlack(gl.ReadPixel(cx, c.height - 1 - c.barY / 2))) << "bottom bar";
            EXPECT_TRUE(IsRed(gl.ReadPixel(cx, c.barY))) << "first virtual row";
            EXPECT_TRUE(IsRed(gl.ReadPixel(cx, c.height - 1 - c.barY))) << "last virtual row";
        }
    }
}

TEST_F(ApplicationOnTheEngine, WithoutAContextNothingIsDrawn)
{
    CRedApp app;
    app.SetSystemIntegration(&m_Platform);
    app.Render();
    EXPECT_EQ(app.Draws, 0);
}

TEST_F(ApplicationOnTheEngine, FramesTickTheTimeManagerAndPauseItWhileInactive)
{
    CApplication app;
    app.SetSystemIntegration(&m_Platform);
    qv::core::CTimeManager& time = qv::core::CTimeManager::Instance();
    app.Update();
    EXPECT_EQ(g_CurrentTimeMs, time.GetTime()) << "the frame's tick published the current time";
    EXPECT_FALSE(time.IsPaused());
    qv::core::CPlatformLoop::OnActivate(false);
    EXPECT_TRUE(time.IsPaused());
    EXPECT_TRUE(app.IsSoundPaused());
    qv::core::CPlatformLoop::OnActivate(true);
    EXPECT_FALSE(time.IsPaused());
    EXPECT_FALSE(app.IsSoundPaused());
}

TEST_F(ApplicationOnTheEngine, InitListsTheDisplayModesAndWritesTheLog)
{
    std::vector<std::string> lines;
    qv::diag::CLog::Instance().SetObserver(
        [&](const char* channel, int level, const std::string& text) {
            lines.push_back(std::string(channel) + "/" + std::to_string(level) + ": " + text);
        });
    {
        CApplication app;
        app.SetSystemIntegration(&m_Platform);
        EXPECT_TRUE(app.Init());
        EXPECT_FALSE(app.GetRenderer().GetAvailableResolutions().empty()) << "the offscreen display has a mode";
        for (const qv::graphics::Resolution& r : app.GetRenderer().GetAvailableResolutions())
            EXPECT_TRUE(r.Bpp32);
    }
    qv::diag::CLog::Instance().SetObserver(nullptr);
    const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("app/1: app init..."));
    EXPECT_TRUE(has("app/1: app init complete..."));
    EXPECT_TRUE(has("app/1: app destroyed"));
}

namespace {

/// The lines of frame totals logged while `run` runs (given the counters and
/// the lines so far), each as "channel/level: text"; the GL counters are as
/// they were after it.
std::vector<std::string> FrameTotalsLogged(
    const std::function<void(GLCounters& counters, const std::vector<std::string>& lines)>& run)
{
    GLCounters& counters = COpenGL::Get().Counters();
    const GLCounters saved = counters;
    std::vector<std::string> lines;
    qv::diag::CLog::Instance().SetObserver([&](const char* channel, int level, const std::string& text) {
        if (text.rfind("frame totals", 0) == 0)
            lines.push_back(std::string(channel) + "/" + std::to_string(level) + ": " + text);
    });
    run(counters, lines);
    qv::diag::CLog::Instance().SetObserver(nullptr);
    counters = saved;
    return lines;
}

} // namespace

// Whoever measures the game reads what its frames cost from the log: the
// frame totals of the whole run, once, at its end, counts past 32 bits whole.
TEST_F(ApplicationOnTheEngine, TheEndOfARunLogsTheFrameTotalsOnce)
{
    const std::vector<std::string> lines = FrameTotalsLogged([&](GLCounters& counters,
                                                                 const std::vector<std::string>& sofar) {
        CApplication app;
        app.SetSystemIntegration(&m_Platform);
        counters.WholeFrames = 7;
        counters.DamagedFrames = 4000000000u;
        counters.KeptFrames = 3;
        counters.DamagedPixels = 0x123456789ull;
        counters.ShadedPixels = 0x2000000001ull;
        counters.LayerPixels = 0x1000000002ull;
        EXPECT_TRUE(sofar.empty()) << "nothing before the end";
        app.DoShutdown();
        counters.WholeFrames = 8; // drawn after the end: not told again
    });
    const std::vector<std::string> expected = {
        "renderer/1: frame totals: whole 7, where changed 4000000000, kept 3, damaged pixels 4886718345, "
        "shaded pixels 137438953473, layer pixels 68719476738"};
    EXPECT_EQ(lines, expected);
}

// A game measured reads the frames of play apart from the start-up's and
// the menus': the totals so far, logged at a moment the line names.
TEST_F(ApplicationOnTheEngine, FrameTotalsLoggedAtAMomentNameIt)
{
    const std::vector<std::string> lines = FrameTotalsLogged([&](GLCounters& counters, const std::vector<std::string>&) {
        CApplication app;
        app.SetSystemIntegration(&m_Platform);
        counters = GLCounters();
        counters.WholeFrames = 2;
        counters.DamagedFrames = 5;
        counters.DamagedPixels = 640;
        counters.ShadedPixels = 900;
        counters.LayerPixels = 1280;
        app.LogFrameTotals("at the start of a level");
    });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "renderer/1: frame totals at the start of a level: whole 2, where changed 5, kept 0, "
                             "damaged pixels 640, shaded pixels 900, layer pixels 1280");
}

} // namespace
