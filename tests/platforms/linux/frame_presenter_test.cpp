// How frames reach the window on a real X server (Xvfb of the test's own,
// SDL's x11 driver, Mesa's software GLX, frames shown by copying the
// rectangles that changed): whatever size the window is given, by SDL, from
// outside (another X client, as a window manager does) or by a screen mode,
// the game goes on, the X window and the GL drawable have one size, and the
// window's pixels, read back from the X server, are the frame drawn.
// Google Test first: Xlib's macros (None, Bool) would change its names.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "linux/FramePresenter.h"
#include "linux/LinuxRenderHost.h"
#include "linux/StandaloneApplication.h"
#include "linux/XProtocolErrors.h"
#include "qv/core/Application.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/Window.h"
#include "support/FakePlatform.h"
#include "support/GlContext.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/XvfbServer.h"

namespace presenting_test {

using qv::core::CFramePresenter;
using qv::core::CStandaloneApplicationLinux;
using qv::graphics::Color;
using qv::misc::Rect;
using qv::misc::Vector;

// The pattern's corner marks (0xRRGGBB): a shift or a cut of the picture
// moves them off the window's corners.
const uint32_t kTopLeft = 0xff0000, kTopRight = 0x00ff00, kBottomLeft = 0x0000ff, kBottomRight = 0xffffff;

/// Draws, over the whole virtual screen, cells of colours of their own with
/// a mark at each corner, and a small square that moves a step at each frame
/// while Moving is on (so that frames are shown by their changed rectangles).
class PatternApp : public qv::core::CApplication
{
public:
    using CApplication::CApplication;
    bool Moving = false;
    int Step = 0;
    /// Called after each draw.
    std::function<void()> OnDrawn;

    void DoDraw(qv::graphics::CRenderer* renderer) override
    {
        const auto fill = [&](float x, float y, float w, float h, uint32_t rgb) {
            renderer->RenderFilledPoly4(
                qv::misc::Poly<4>(Vector<float>(x, y), Vector<float>(x + w, y), Vector<float>(x + w, y + h),
                                  Vector<float>(x, y + h)),
                Color(static_cast<int16_t>(rgb >> 16), static_cast<int16_t>((rgb >> 8) & 0xff),
                      static_cast<int16_t>(rgb & 0xff)));
        };
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 6; ++j)
                fill(128.0f * i, 128.0f * j, 128.0f, 128.0f,
                     static_cast<uint32_t>((40 + 25 * i) << 16 | (30 + 35 * j) << 8 | (200 - 20 * i + 5 * j)));
        fill(0, 0, 32, 32, kTopLeft);
        fill(992, 0, 32, 32, kTopRight);
        fill(0, 736, 32, 32, kBottomLeft);
        fill(992, 736, 32, 32, kBottomRight);
        if (Moving)
            ++Step;
        fill(300.0f + 3.0f * Step, 400.0f, 20.0f, 20.0f, 0xffff00);
        CApplication::DoDraw(renderer);
        if (OnDrawn)
            OnDrawn();
    }
};

/// Records where the widget manager puts each press, in the game's coordinates.
class ClickWindow : public qv::gui::CWindow
{
public:
    std::vector<Vector<int>> Presses;
    bool OnMouseDown(const Vector<int>& point, MouseButtons, int, bool broadcast) override
    {
        if (!broadcast)
            Presses.push_back(point);
        return true;
    }
};

/// The game's application and platform object on an X server of their own at
/// the screen size, with a second connection to the server that acts from
/// outside (as a window manager or another program would).
class Game
{
public:
    ~Game()
    {
        if (App)
        {
            App->DoShutdown();
            App.reset();
        }
        Platform.reset();
        if (Other)
            XCloseDisplay(Other);
    }

    /// False (with the reason) when no server can be had; the test is then skipped.
    bool Start(int width, int height, std::string* why)
    {
        if (!m_Server.Start(width, height))
        {
            *why = m_Server.Why();
            return false;
        }
        ScreenWidth = width;
        ScreenHeight = height;
        setenv("DISPLAY", m_Server.Display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        qvtest::PinGlLibraries();
        App = std::make_unique<PatternApp>();
        Platform = std::make_unique<CStandaloneApplicationLinux>();
        App->SetSystemIntegration(Platform.get());
        if (!App->Init())
        {
            *why = std::string("the platform did not start: ") + SDL_GetError();
            return false;
        }
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(Platform->GetWindow(), &info) || info.subsystem != SDL_SYSWM_X11)
        {
            *why = "not an X11 window";
            return false;
        }
        Own = info.info.x11.display;
        XWindow = info.info.x11.window;
        Other = XOpenDisplay(m_Server.Display().c_str());
        if (!Other)
        {
            *why = "no second connection";
            return false;
        }
        App->GetRenderer().SetSourceResolution(1024, 768);
        App->OnDrawn = [this]() { Platform->EndModalLoop(); };
        return true;
    }

    /// One pass of the platform's loop: every event waiting (after the
    /// server answered what both connections asked so far), one frame drawn
    /// and shown.
    void Pass()
    {
        XSync(Other, False);
        XSync(Own, False);
        Platform->RunModalLoop();
    }

    /// A window of the size at the screen's top left (so that every size up
    /// to the screen's is on it: the server reads only what is on the
    /// screen), passed until it is there. False (with the state) when not.
    bool WindowAtTopLeft(int width, int height, std::string* state)
    {
        App->ChangeScreenMode(false, true, static_cast<unsigned>(width), static_cast<unsigned>(height));
        SDL_SetWindowPosition(Platform->GetWindow(), 0, 0);
        return PassUntilSized(width, height, state);
    }

    /// The X window's size and place as the server has them.
    Rect<int> XGeometry() const
    {
        Window root = 0, child = 0;
        int x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        XGetGeometry(Other, XWindow, &root, &x, &y, &w, &h, &border, &depth);
        XTranslateCoordinates(Other, XWindow, root, 0, 0, &x, &y, &child);
        return Rect<int>(x, y, static_cast<int>(w), static_cast<int>(h));
    }

    /// Passes until the window, the drawable, the renderer and (where frames
    /// are shown by copying rectangles) the GL buffer all have the size (at
    /// most 50: the server's events come at the pass after it answered).
    /// False when they do not.
    bool PassUntilSized(int width, int height, std::string* state)
    {
        for (int pass = 0; pass < 50; ++pass)
        {
            Pass();
            const Rect<int> x = XGeometry();
            int dw = 0, dh = 0, bw = 0, bh = 0;
            SDL_GL_GetDrawableSize(Platform->GetWindow(), &dw, &dh);
            Platform->GetPresenter().GetBufferSize(&bw, &bh);
            const qv::graphics::CRenderer& r = App->GetRenderer();
            *state = "X window " + std::to_string(x.Width) + "x" + std::to_string(x.Height) + ", drawable " +
                     std::to_string(dw) + "x" + std::to_string(dh) + ", renderer " + std::to_string(r.GetWidth()) +
                     "x" + std::to_string(r.GetHeight()) + ", GL buffer " + std::to_string(bw) + "x" +
                     std::to_string(bh);
            const bool copies = Platform->GetPresenter().GetWay() == CFramePresenter::Way::CopyRegions;
            if (x.Width == width && x.Height == height && dw == width && dh == height && r.GetWidth() == width &&
                r.GetHeight() == height && (!copies || (bw == width && bh == height)))
                return true;
        }
        return false;
    }

    /// The window's pixels as the X server has them (0xRRGGBB, top row
    /// first), read from `drawable` (the window, or the root window).
    std::vector<uint32_t> Shown(Window drawable, int width, int height) const
    {
        std::vector<uint32_t> px;
        XImage* image = XGetImage(Other, drawable, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                  AllPlanes, ZPixmap);
        if (!image)
            return px;
        px.reserve(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                px.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xffffffu));
        XDestroyImage(image);
        return px;
    }

    /// The frame drawn last, from the GL back buffer (0xRRGGBB, top row first).
    std::vector<uint32_t> Drawn(int width, int height) const
    {
        std::vector<unsigned char> rgba(size_t(width) * size_t(height) * 4);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<uint32_t> px(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const unsigned char* p = &rgba[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4];
                px[size_t(y) * size_t(width) + size_t(x)] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            }
        return px;
    }

    /// Empty when the window (`drawable`, of the size) shows the frame drawn,
    /// with the pattern's marks at its corners; else what differs.
    std::string ShowsTheFrame(Window drawable, int width, int height) const
    {
        const std::vector<uint32_t> shown = Shown(drawable, width, height);
        const std::vector<uint32_t> drawn = Drawn(width, height);
        if (shown.size() != drawn.size())
            return "the window could not be read";
        std::string problems;
        const auto corner = [&](int x, int y, uint32_t expected, const char* name) {
            const uint32_t got = shown[size_t(y) * size_t(width) + size_t(x)];
            if (got != expected)
            {
                char text[96];
                std::snprintf(text, sizeof text, "the %s corner shows %06x, not %06x; ", name, got, expected);
                problems += text;
            }
        };
        corner(0, 0, kTopLeft, "top left");
        corner(width - 1, 0, kTopRight, "top right");
        corner(0, height - 1, kBottomLeft, "bottom left");
        corner(width - 1, height - 1, kBottomRight, "bottom right");
        size_t differ = 0, first = shown.size();
        for (size_t k = 0; k < shown.size(); ++k)
            if (shown[k] != drawn[k])
            {
                first = std::min(first, k);
                ++differ;
            }
        if (differ)
            problems += std::to_string(differ) + " pixels differ from the frame drawn, the first at " +
                        std::to_string(int(first) % width) + ", " + std::to_string(int(first) / width);
        return problems;
    }

    std::unique_ptr<PatternApp> App;
    std::unique_ptr<CStandaloneApplicationLinux> Platform;
    Display* Own = nullptr;
    Window XWindow = 0;
    Display* Other = nullptr;
    int ScreenWidth = 0;
    int ScreenHeight = 0;

private:
    qvtest::RestoreWorkingDirectory m_Cwd; // the application enters the data folder, which goes first
    qvtest::CTempDir m_Dir;
    qvtest::CScopedEnv m_DataEnv{"QV_DATA_DIR", m_Dir.Path()};
    qvtest::CScopedEnv m_XdgEnv{"XDG_DATA_HOME", m_Dir.Path()};
    qvtest::CXvfbServer m_Server;
};

#define START_GAME_OR_SKIP(game, width, height)                                                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!qvtest::CXvfbServer::IsInstalled())                                                                       \
            GTEST_SKIP() << "Xvfb is not installed (tools/setup-deps.sh installs it)";                                 \
        std::string why;                                                                                               \
        ASSERT_TRUE((game).Start(width, height, &why)) << why;                                                         \
        ASSERT_EQ((game).Platform->GetPresenter().GetWay(), CFramePresenter::Way::CopyRegions)                         \
            << "Mesa's GLX offers no copy of rectangles here";                                                         \
    } while (0)

/// How a size is given to the window.
enum class By
{
    Sdl,    ///< SDL_SetWindowSize, as the game's options do
    Outside ///< XMoveResizeWindow from another client, as a window manager does
};

struct SizeCase
{
    By Way;
    int Width;
    int Height;
};

// Larger and smaller windows than the one the GL context was made with
// (1024x768), given through SDL and from outside, at two screen sizes: after
// each, the next frames (the first whole, then the moving square's
// rectangles) show on the window exactly as drawn, no X error is met, and
// frames are still shown by copying rectangles.
TEST(FramePresenting, EveryWindowSizeShowsTheWholeFrameAsDrawn)
{
    struct Screen
    {
        int Width, Height;
        std::vector<SizeCase> Sizes;
    };
    const Screen screens[] = {
        {1920,
         1080,
         {{By::Sdl, 1600, 900},
          {By::Sdl, 800, 600},
          {By::Sdl, 1920, 1080},
          {By::Outside, 1280, 720},
          {By::Sdl, 1000, 601},
          {By::Outside, 640, 480},
          {By::Outside, 1920, 1080},
          {By::Sdl, 1024, 770}}},
        {2560, 1440, {{By::Sdl, 2560, 1440}, {By::Outside, 960, 720}, {By::Outside, 2000, 1400}}},
    };
    for (const Screen& screen : screens)
    {
        SCOPED_TRACE(std::to_string(screen.Width) + "x" + std::to_string(screen.Height) + " screen");
        qvtest::CLogCapture log;
        Game game;
        START_GAME_OR_SKIP(game, screen.Width, screen.Height);
        game.App->GetRenderer().SetKeepAspect(false); // the pattern covers the whole window
        std::string state;
        ASSERT_TRUE(game.WindowAtTopLeft(1024, 768, &state)) << state;
        for (const SizeCase& c : screen.Sizes)
        {
            SCOPED_TRACE(std::string(c.Way == By::Sdl ? "through SDL " : "from outside ") + std::to_string(c.Width) +
                         "x" + std::to_string(c.Height));
            game.App->Moving = false;
            if (c.Way == By::Sdl)
                SDL_SetWindowSize(game.Platform->GetWindow(), c.Width, c.Height);
            else
                XMoveResizeWindow(game.Other, game.XWindow, 0, 0, static_cast<unsigned>(c.Width),
                                  static_cast<unsigned>(c.Height));
            ASSERT_TRUE(game.PassUntilSized(c.Width, c.Height, &state)) << state;
            EXPECT_EQ(game.ShowsTheFrame(game.XWindow, c.Width, c.Height), "") << "the frame after the change";
            game.App->Moving = true;
            for (int frame = 0; frame < 3; ++frame)
            {
                game.Pass();
                EXPECT_EQ(game.ShowsTheFrame(game.XWindow, c.Width, c.Height), "") << "moving frame " << frame;
            }
        }
        EXPECT_EQ(game.Platform->GetPresenter().GetWay(), CFramePresenter::Way::CopyRegions);
        EXPECT_EQ(log.Count("X server refused"), 0);
    }
}

// Full screen on a screen no window manager serves: nobody answers SDL's
// request, so the platform gives the window the screen's size and place
// itself, and the whole screen (the root window read back) shows the frame
// drawn for it. Back in a window, the window has the size asked for again.
TEST(FramePresenting, FullScreenWithoutAWindowManagerFillsTheScreenAndTheWindowComesBack)
{
    for (const auto& screen : {std::make_pair(1920, 1080), std::make_pair(2560, 1440)})
    {
        const int W = screen.first, H = screen.second;
        SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H) + " screen");
        qvtest::CLogCapture log;
        Game game;
        START_GAME_OR_SKIP(game, W, H);
        game.App->GetRenderer().SetKeepAspect(false);
        std::string state;
        for (const auto& window : {std::make_pair(800, 600), std::make_pair(1024, 768)})
        {
            ASSERT_TRUE(game.App->ChangeScreenMode(false, true, static_cast<unsigned>(window.first),
                                                   static_cast<unsigned>(window.second)));
            ASSERT_TRUE(game.PassUntilSized(window.first, window.second, &state)) << state;
            EXPECT_EQ(game.ShowsTheFrame(game.XWindow, window.first, window.second), "") << "in the window";

            ASSERT_TRUE(game.App->ChangeScreenMode(true, true, 0, 0));
            EXPECT_TRUE(game.Platform->IsFullScreen());
            ASSERT_TRUE(game.PassUntilSized(W, H, &state)) << state;
            const Rect<int> place = game.XGeometry();
            EXPECT_EQ(place.X, 0);
            EXPECT_EQ(place.Y, 0);
            const Window root = DefaultRootWindow(game.Other);
            EXPECT_EQ(game.ShowsTheFrame(root, W, H), "") << "the screen in full screen";
            game.App->Moving = true;
            game.Pass();
            EXPECT_EQ(game.ShowsTheFrame(root, W, H), "") << "the screen, a frame later";
            game.App->Moving = false;
        }
        ASSERT_TRUE(game.App->ChangeScreenMode(false, true, 800, 600));
        EXPECT_FALSE(game.Platform->IsFullScreen());
        ASSERT_TRUE(game.PassUntilSized(800, 600, &state)) << state;
        EXPECT_EQ(game.ShowsTheFrame(game.XWindow, 800, 600), "") << "back in the window";
        EXPECT_EQ(log.Count("X server refused"), 0);
    }
}

// Sizes a window manager gives late, smaller and larger: the game asked for
// the size (SDL reports it from the request on, so SDL's own word of the
// size never comes), frames went on meanwhile in the window of the size
// before, and then the server says the window has it. From the next frame
// on, the window shows the frame drawn, whole. (The presenter hears of the
// size two ways: SDL's size against the buffer's at each frame, and the
// Expose that follows a change of the size of a window that keeps no
// contents. SDL reports a size the server gives only where it differs from
// the one SDL already has; where it does not, the buffer's size, read from
// the server at each swap, still differs from it until the server has it.)
TEST(FramePresenting, ASizeAWindowManagerGivesLateIsShownWholeFromTheNextFrame)
{
    Game game;
    START_GAME_OR_SKIP(game, 1920, 1080);
    game.App->GetRenderer().SetKeepAspect(false);
    std::string state;
    ASSERT_TRUE(game.WindowAtTopLeft(1600, 900, &state)) << state;
    const Window root = DefaultRootWindow(game.Other);
    int before = 1600;
    for (const auto& size : {std::make_pair(1024, 768), std::make_pair(1600, 900)})
    {
        const int W = size.first, H = size.second;
        SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H));
        // The other connection manages the screen, as a window manager does:
        // the window's requests for a size come to it and wait there.
        XSelectInput(game.Other, root, SubstructureRedirectMask);
        XSync(game.Other, False);
        game.App->Moving = false;
        SDL_SetWindowSize(game.Platform->GetWindow(), W, H);
        for (int frame = 0; frame < 3; ++frame)
            game.Pass();
        int w = 0, h = 0;
        SDL_GetWindowSize(game.Platform->GetWindow(), &w, &h);
        ASSERT_EQ(w, W) << "SDL reports the size asked for";
        ASSERT_EQ(h, H);
        ASSERT_EQ(game.XGeometry().Width, before) << "the window manager has not given the size yet";

        XMoveResizeWindow(game.Other, game.XWindow, 0, 0, static_cast<unsigned>(W), static_cast<unsigned>(H));
        XSelectInput(game.Other, root, NoEventMask);
        game.App->Moving = true;
        for (int frame = 0; frame < 3; ++frame)
        {
            game.Pass();
            EXPECT_EQ(game.ShowsTheFrame(game.XWindow, W, H), "") << "frame " << frame << " after the size came";
        }
        before = W;
    }
    EXPECT_EQ(game.Platform->GetPresenter().GetWay(), CFramePresenter::Way::CopyRegions);
}

// The X server refusing a copy of a frame's rectangles (one asked for
// outside the GL buffer, through the test seam that lets it pass uncut): the
// error is logged once, with its request, code and value; that frame and
// every later one are shown whole by swapping, and the game goes on.
TEST(FramePresenting, ACopyTheServerRefusesIsLoggedOnceAndFramesAreSwappedWholeFromThen)
{
    Game game;
    START_GAME_OR_SKIP(game, 1920, 1080);
    game.App->GetRenderer().SetKeepAspect(false);
    std::string state;
    ASSERT_TRUE(game.WindowAtTopLeft(1024, 768, &state)) << state;
    auto* host = dynamic_cast<qv::core::CLinuxRenderHost*>(qv::graphics::GetRenderHost());
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->KeepsDrawnFrame());

    qvtest::CLogCapture log;
    CFramePresenter& presenter = game.Platform->GetPresenter();
    presenter.SetClipToBufferForTests(false);
    // 1232 rows above the buffer's 768.
    const std::vector<qv::graphics::ScreenRect> outside = {{0, -1232, 1024, 2000}};
    presenter.Present(outside);
    EXPECT_EQ(presenter.GetWay(), CFramePresenter::Way::Swap);
    EXPECT_EQ(log.Count("the X server refused to show a frame's rectangles (request "), 1);
    EXPECT_EQ(log.Count("error 2 (BadValue"), 1) << "the error's code and name";
    EXPECT_EQ(log.Count("value 0x"), 1) << "the value refused";
    EXPECT_FALSE(host->KeepsDrawnFrame()) << "every frame is drawn whole now";

    game.App->Moving = true;
    for (int frame = 0; frame < 3; ++frame)
    {
        game.Pass();
        EXPECT_EQ(game.ShowsTheFrame(game.XWindow, 1024, 768), "") << "frame " << frame;
    }
    presenter.Present(outside);
    SDL_SetWindowSize(game.Platform->GetWindow(), 1600, 900);
    ASSERT_TRUE(game.PassUntilSized(1600, 900, &state)) << state;
    EXPECT_EQ(game.ShowsTheFrame(game.XWindow, 1600, 900), "") << "a larger window, swapped";
    EXPECT_EQ(log.Count("refused"), 1) << "logged once";
    EXPECT_EQ(presenter.GetWay(), CFramePresenter::Way::Swap);
}

// A size the window system gives (from outside, as a window manager's
// maximise or tiling does) has the renderer map the game into the window as a
// screen mode of that size would (aspect kept, letterboxed), and a press at a
// place of the window reaches the game at the point shown there.
TEST(FramePresenting, AWindowSystemSizeMapsTheGameAndThePointerIntoTheWindow)
{
    Game game;
    START_GAME_OR_SKIP(game, 1920, 1080);
    boost::intrusive_ptr<ClickWindow> window(new ClickWindow());
    window->SetSize(1024.0f, 768.0f);
    window->SetOffset(0.0f, 0.0f);
    game.App->SetMainWindow(window);
    std::string state;
    ASSERT_TRUE(game.WindowAtTopLeft(1024, 768, &state)) << state;
    ASSERT_EQ(game.App->GetMainWindow(), window);

    struct Case
    {
        int Width, Height;
        float Scale, OffsetX, OffsetY;
    };
    const Case cases[] = {
        {800, 600, 0.78125f, 0.0f, 0.0f},          {1920, 1080, 1.40625f, 240.0f, 0.0f},
        {1280, 720, 0.9375f, 160.0f, 0.0f},        {1024, 1024, 1.0f, 0.0f, 128.0f},
        {1000, 601, 801.0f / 1024.0f, 99.5f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
        XMoveResizeWindow(game.Other, game.XWindow, 0, 0, static_cast<unsigned>(c.Width),
                          static_cast<unsigned>(c.Height));
        ASSERT_TRUE(game.PassUntilSized(c.Width, c.Height, &state)) << state;
        const qv::graphics::CRenderer& renderer = game.App->GetRenderer();
        EXPECT_FALSE(renderer.IsFullscreen());
        EXPECT_NEAR(renderer.GetScale().X, c.Scale, 1e-5f);
        const Rect<float> active = renderer.GetActiveRect();
        EXPECT_FLOAT_EQ(active.X, c.OffsetX);
        EXPECT_FLOAT_EQ(active.Y, c.OffsetY);
        EXPECT_NEAR(active.X + active.Width, c.Width - c.OffsetX, 1e-3f);
        EXPECT_NEAR(active.Y + active.Height, c.Height - c.OffsetY, 1e-3f);
        // Presses at the window places that show these game points.
        for (const Vector<int> point : {Vector<int>(512, 384), Vector<int>(40, 700), Vector<int>(1000, 20)})
        {
            SDL_Event press{};
            press.type = SDL_MOUSEBUTTONDOWN;
            press.button.windowID = SDL_GetWindowID(game.Platform->GetWindow());
            press.button.button = SDL_BUTTON_LEFT;
            press.button.state = SDL_PRESSED;
            press.button.x = static_cast<int>(c.OffsetX + point.X * c.Scale + 0.5f);
            press.button.y = static_cast<int>(c.OffsetY + point.Y * c.Scale + 0.5f);
            window->Presses.clear();
            ASSERT_EQ(SDL_PushEvent(&press), 1);
            game.Pass();
            ASSERT_EQ(window->Presses.size(), 1u) << "at " << press.button.x << ", " << press.button.y;
            EXPECT_NEAR(window->Presses[0].X, point.X, 1) << "pressed at " << press.button.x;
            EXPECT_NEAR(window->Presses[0].Y, point.Y, 1) << "pressed at " << press.button.y;
        }
    }
}

// An X protocol error outside presenting (a request for a window that does
// not exist, as a driver or SDL might make) ends nothing: it is logged once
// per kind, and frames go on being shown by their rectangles.
TEST(XProtocolErrors, AnErrorIsLoggedOncePerKindAndTheGameGoesOn)
{
    Game game;
    START_GAME_OR_SKIP(game, 1280, 1024);
    game.App->GetRenderer().SetKeepAspect(false);
    std::string state;
    ASSERT_TRUE(game.WindowAtTopLeft(1024, 768, &state)) << state;
    qvtest::CLogCapture log;
    // Windows of the other connection's that are gone.
    std::vector<Window> gone;
    for (int i = 0; i < 3; ++i)
        gone.push_back(XCreateSimpleWindow(game.Other, DefaultRootWindow(game.Other), 0, 0, 1, 1, 0, 0, 0));
    for (Window w : gone)
        XDestroyWindow(game.Other, w);
    XSync(game.Other, False);
    XMapWindow(game.Own, gone[0]);
    XMapWindow(game.Own, gone[1]);
    XUnmapWindow(game.Own, gone[2]);
    game.App->Moving = true;
    for (int frame = 0; frame < 3; ++frame)
    {
        game.Pass();
        EXPECT_EQ(game.ShowsTheFrame(game.XWindow, 1024, 768), "") << "frame " << frame;
    }
    EXPECT_EQ(log.Count("the X server refused a request (request 8.0, error 3"), 1) << "MapWindow, BadWindow";
    EXPECT_EQ(log.Count("the X server refused a request (request 10.0, error 3"), 1) << "UnmapWindow, BadWindow";
    EXPECT_EQ(game.Platform->GetPresenter().GetWay(), CFramePresenter::Way::CopyRegions);
}

// A screen mode the X server refuses while it is set (an error injected as
// its answer to one of the mode's requests) is not kept: the platform answers
// false with the mode before put back, the application keeps the renderer as
// it was, and the game goes on as before, shown whole.
TEST(ScreenModes, AModeTheServerRefusesIsNotKeptAndTheModeBeforeComesBack)
{
    Game game;
    START_GAME_OR_SKIP(game, 1920, 1080);
    game.App->GetRenderer().SetKeepAspect(false);
    qv::core::CXProtocolErrors::Error refusal;
    refusal.Request = 12; // ConfigureWindow
    refusal.Code = 2;     // BadValue
    struct Case
    {
        const char* Name;
        bool FromFullScreen;
        bool FullScreen;
        unsigned Width, Height;
    };
    const Case cases[] = {
        {"window to full screen", false, true, 0, 0},
        {"window to a larger window", false, false, 1600, 900},
        {"full screen to a window", true, false, 800, 600},
    };
    std::string state;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // True when the mode changed, false when it was the mode already.
        game.App->ChangeScreenMode(c.FromFullScreen, true, c.FromFullScreen ? 0 : 1024, c.FromFullScreen ? 0 : 768);
        ASSERT_EQ(game.Platform->IsFullScreen(), c.FromFullScreen);
        const int w = c.FromFullScreen ? 1920 : 1024, h = c.FromFullScreen ? 1080 : 768;
        if (!c.FromFullScreen)
            SDL_SetWindowPosition(game.Platform->GetWindow(), 100, 50);
        ASSERT_TRUE(game.PassUntilSized(w, h, &state)) << state;
        const Rect<int> before = game.XGeometry();

        qvtest::CLogCapture log;
        qv::core::CXProtocolErrors::InjectInNextScopeForTests(refusal);
        EXPECT_FALSE(game.App->ChangeScreenMode(c.FullScreen, true, c.Width, c.Height));
        EXPECT_EQ(log.Count("cannot use the screen mode"), 1);
        EXPECT_EQ(log.Count("request 12.0, error 2"), 1);
        EXPECT_EQ(game.Platform->IsFullScreen(), c.FromFullScreen);
        EXPECT_EQ(game.App->GetRenderer().IsFullscreen(), c.FromFullScreen) << "the renderer is kept";
        EXPECT_EQ(game.App->GetRenderer().GetWidth(), w);
        ASSERT_TRUE(game.PassUntilSized(w, h, &state)) << state;
        const Rect<int> after = game.XGeometry();
        EXPECT_EQ(after.X, before.X);
        EXPECT_EQ(after.Y, before.Y);
        EXPECT_EQ(game.ShowsTheFrame(game.XWindow, w, h), "");
    }
}

}  // namespace presenting_test

// The test programs' files are compiled a few to a unit: Xlib's macros stop here.
#undef None
#undef Bool
#undef Status
#undef Success
#undef Always
