#pragma once
// Shared by the drawing benchmarks.
//
// - A hidden 1024 x 768 window with a GL 2.1 compatibility context on SDL's
//   offscreen driver (Mesa llvmpipe, no display), installed as render host.
// - FinishFrame: every timed frame ends by reading one pixel of the finished
//   picture back, which waits until the rasteriser is done with the frame.
//   The reference ends its frames the same way.
// - RunLoveReference: the reference figure. LOVE (the Debian package "love")
//   runs a generated game folder doing the same work on the same llvmpipe,
//   drawing into a 1024 x 768 canvas and reading one pixel of it back after
//   each frame; the game prints its figure and quits. Where LOVE is not
//   installed the comparison is skipped and the benchmark says so.
//   Each benchmark runs the reference in every repetition, right after its
//   own frames: with --benchmark_repetitions=N the two take turns N times, and
//   the medians of qv_..., love_... and x_love are compared.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "qv/graphics/RenderHost.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"

namespace qvbench {

constexpr int kFrameWidth = 1024;
constexpr int kFrameHeight = 768;

class COffscreenHost final : public qv::graphics::CRenderHost
{
public:
    /// The shared host (made current and installed), or null without GL.
    static COffscreenHost* Get()
    {
        static COffscreenHost* host = Create();
        if (host)
            qv::graphics::SetRenderHost(host);
        return host;
    }
    bool MakeContextCurrent() override { return SDL_GL_MakeCurrent(m_Window, m_Context) == 0; }
    // Frames are finished by FinishFrame; a swap of the hidden window adds nothing.
    void Present() override {}
    void GetClientSize(int& w, int& h) override { SDL_GL_GetDrawableSize(m_Window, &w, &h); }
    void GetDisplayModes(std::vector<qv::graphics::DisplayMode>&) override {}

private:
    static COffscreenHost* Create()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return nullptr;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_Window* w = SDL_CreateWindow("bench", 0, 0, kFrameWidth, kFrameHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!w)
            return nullptr;
        SDL_GLContext c = SDL_GL_CreateContext(w);
        if (!c)
            return nullptr;
        auto* host = new COffscreenHost; // lives as long as the context
        host->m_Window = w;
        host->m_Context = c;
        return host;
    }
    SDL_Window* m_Window = nullptr;
    SDL_GLContext m_Context = nullptr;
};

/// A renderer on the offscreen window (virtual screen = window, 1024 x 768)
/// and one opaque white texture of the given size. Needs COffscreenHost.
struct CBenchScene
{
    CBenchScene(uint16_t textureWidth, uint16_t textureHeight)
        : Renderer(std::make_unique<qv::graphics::opengl::COpenGLRenderDevice>())
    {
        Renderer.SetSourceResolution(kFrameWidth, kFrameHeight);
        Renderer.InitWindow(false, true, kFrameWidth, kFrameHeight);
        qv::graphics::CSurface* surface = Pool.AddSurface(textureWidth, textureHeight, 0);
        Pool.CreateTexture(surface);
        const std::vector<uint32_t> px(size_t(textureWidth) * textureHeight, 0xFFFFFFFFu);
        surface->UploadBits(px.data());
        Texture = qv::graphics::CTexture(surface);
    }
    ~CBenchScene()
    {
        Texture = qv::graphics::CTexture();
        Pool.ReleaseAll();
    }
    qv::graphics::CRenderer Renderer;
    qv::graphics::CSurfacePool Pool;
    qv::graphics::CTexture Texture;
};

/// Draws what is queued and reads one pixel back, so the frame is rasterised
/// before the clock is read.
inline void FinishFrame(qv::graphics::CRenderer& renderer)
{
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    renderer.CaptureScreen(px, w, h, qv::misc::Rect<int>(0, 0, 1, 1));
    benchmark::DoNotOptimize(px.data());
}

struct LoveFigure
{
    bool Ran = false;
    double Value = 0.0; ///< what the game printed
    std::string Why;    ///< why there is no figure
};

/// Lua run by every reference game before its own code: `TimeFrames(warm, n,
/// frame)` returns the mean seconds per frame, each frame drawn into the
/// canvas and finished by reading one pixel back; `Report(x)` prints the figure.
inline const char* LoveCommonLua()
{
    return R"LUA(
local canvas
function WhiteImage(w, h)
  local data = love.image.newImageData(w, h)
  data:mapPixel(function() return 1, 1, 1, 1 end)
  return love.graphics.newImage(data)
end
function TimeFrames(warm, n, frame)
  canvas = canvas or love.graphics.newCanvas(1024, 768)
  local function one()
    love.graphics.setCanvas(canvas)
    love.graphics.clear(0, 0, 0, 0)
    frame()
    love.graphics.setCanvas()
    canvas:newImageData(1, 1, 0, 0, 1, 1)
  end
  for i = 1, warm do one() end
  local t0 = love.timer.getTime()
  for i = 1, n do one() end
  return (love.timer.getTime() - t0) / n
end
function Report(x)
  io.write(string.format("qvbench %.9g\n", x))
  io.flush()
  os.exit(0)
end
)LUA";
}

/// main.lua of a reference game: `setup` runs in love.load, then `frame` is
/// timed as one frame of TimeFrames(warm, frames, ...); the figure reported is
/// the mean seconds per frame times the Lua expression `scale`.
inline std::string LoveFrameGame(const std::string& setup, const std::string& frame, int warm, int frames,
                                 const std::string& scale)
{
    return "function love.load()\n" + setup + "\n  local t = TimeFrames(" + std::to_string(warm) + ", " +
           std::to_string(frames) + ", function()\n" + frame + "\n  end)\n  Report(t * (" + scale + "))\nend\n";
}

/// Runs `love` on a temporary game folder whose main.lua is the common code
/// followed by `mainLua` (which must call Report from love.load).
inline LoveFigure RunLoveReference(const std::string& mainLua)
{
    LoveFigure out;
    if (std::system("command -v love >/dev/null 2>&1") != 0)
    {
        out.Why = "LOVE is not installed (apt-get install love): reference skipped";
        return out;
    }
    char dir[] = "/tmp/qvbench-love-XXXXXX";
    if (!mkdtemp(dir))
    {
        out.Why = "no temporary folder for the reference game";
        return out;
    }
    const std::string folder = dir;
    {
        std::ofstream conf(folder + "/conf.lua");
        conf << "function love.conf(t)\n"
                "  t.window.width = 1024; t.window.height = 768; t.window.vsync = 0\n"
                "  t.modules.audio = false; t.modules.sound = false; t.modules.joystick = false\n"
                "  t.modules.physics = false; t.modules.video = false; t.modules.touch = false\n"
                "end\n";
        std::ofstream main(folder + "/main.lua");
        main << LoveCommonLua() << mainLua;
    }
    const std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy love '" + folder + "' 2>/dev/null";
    if (FILE* p = popen(cmd.c_str(), "r"))
    {
        char line[256];
        while (std::fgets(line, sizeof(line), p))
        {
            double v = 0.0;
            if (std::sscanf(line, "qvbench %lf", &v) == 1)
            {
                out.Ran = true;
                out.Value = v;
            }
        }
        pclose(p);
    }
    std::remove((folder + "/conf.lua").c_str());
    std::remove((folder + "/main.lua").c_str());
    rmdir(folder.c_str());
    if (!out.Ran)
        out.Why = "the LOVE reference game printed no figure";
    return out;
}

/// Puts our figure, the reference's and their ratio (reference time over
/// ours: above 1 we are faster) on the benchmark's line, and prints the same
/// in words, so one run shows all three.
inline void ReportAgainstLove(benchmark::State& state, const char* what, const char* unit, double ours,
                              const LoveFigure& love)
{
    state.counters[std::string("qv_") + unit] = ours;
    if (!love.Ran)
    {
        std::printf("%s: %.4g %s; %s\n", what, ours, unit, love.Why.c_str());
        return;
    }
    state.counters[std::string("love_") + unit] = love.Value;
    state.counters["x_love"] = love.Value / ours;
    std::printf("%s: qv %.4g %s, LOVE %.4g %s, ratio %.3fx (LOVE time / ours)\n", what, ours, unit, love.Value, unit,
                love.Value / ours);
    std::fflush(stdout);
}

} // namespace qvbench
