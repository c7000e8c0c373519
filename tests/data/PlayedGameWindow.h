#pragma once
// A level of the stock campaign played in the shipped game window inside the
// running game (gametest::RunRealGame): the window from its template with
// its HUD, the level it opens, time ticked by hand by 16 ms a frame in the
// program's order (the window's update, which runs the level and the HUD,
// then the timers and the physics step), and the window drawn and read back
// when a picture is wanted.
//
// Pictures of particle effects: the window drawn twice in the same frame,
// once as it is and once with the effect's particle systems hidden; the
// pixels that differ are the effect's own. The first picture, cut round the
// effect, is written to the tests' artefacts folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/app/KDApp.h"
#include "game/campaign/Campaign.h"
#include "game/play/paddle/Ball.h"
#include "game/play/paddle/Board.h"
#include "game/play/paddle/StartLevelBallEffect.h"
#include "game/play/world/Level.h"
#include "game/play/world/Physics.h"
#include "game/play/world/PlayerState.h"
#include "game/scene/CompositeParticleSystem.h"
#include "game/screens/GameWindow.h"
#include "game/screens/LevelWidget.h"
#include "game/services/GameHelpers.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/BaseWidget.h"
#include "support/GoldenPng.h"
#include "support/TestPaths.h"

namespace particletest {

typedef qv::misc::Vector<float> Vec;
typedef std::vector<const kd::CCompositeParticleSystem*> Composites;

/// What one picture of an effect showed.
struct Shot
{
    std::string Name;
    /// Pixels round the effect that its particles changed.
    int ParticlePixels = 0;
    /// Its particles alive when it was taken.
    int LiveParticles = 0;
};

class PlayedGameWindow
{
public:
    /// The stock campaign's level `index` opened in a new game window with 3
    /// lives; the window is not the application's main window, the test runs
    /// its frames.
    explicit PlayedGameWindow(unsigned index)
    {
        kd::le::CCampaigns& campaigns = kd::le::CCampaigns::Instance();
        kd::le::CCampaign* stock = campaigns.EnumCampaigns() > 0 ? campaigns.GetCampaign(0) : nullptr;
        EXPECT_TRUE(stock && stock->GetId() == "First steps") << "the stock campaign comes first";
        if (!stock)
            return;
        Entry = stock->GetLevel(index);
        Window.reset(new kd::CGameWindow());
        Window->InitGame(stock->GetGUIDStr(), static_cast<int>(index), 0, 0, 3);
    }
    ~PlayedGameWindow()
    {
        if (Window)
            Window->GetLevel().Clear();
    }

    kd::CLevel& Level() { return Window->GetLevel(); }
    kd::CLevelWidget& Field() { return *Window->GetLevelWidget(); }

    /// One frame of 16 ms as the program runs it.
    void Frame()
    {
        Window->Update();
        kd::GetTimeManager().GetRoot()->Tick(16.0f);
        kd::physics::CPhysicsWorld& world = kd::physics::CPhysicsWorld::Instance();
        if (qv::core::CGroupTimer* physics = kd::GetTimeManager().GetTimer("physics"))
            world.Step(physics->GetFrameDelta());
        world.ProcessEvents();
    }

    /// Frames until `done` holds, at most `frames`; whether it came to hold.
    template <class Done>
    bool FramesUntil(int frames, Done done)
    {
        for (int i = 0; i < frames; ++i)
        {
            if (done())
                return true;
            Frame();
        }
        return done();
    }

    /// The opening played out: the ball waits on the paddle for the click.
    bool OpenLevel()
    {
        return FramesUntil(60 * 30, [this] {
            kd::CBoard* board = Level().GetBoard();
            auto* start = board ? dynamic_cast<kd::CStartLevelBoardEffect*>(board->FindEffect("start_level_board_effect"))
                                : nullptr;
            return start && start->GetState() == 1 && Level().GetCurrentStage() == kd::LevelStageGameplay;
        });
    }

    /// A left click on the playfield at a point of the level.
    void Click(const Vec& at)
    {
        MouseDown(at);
        MouseUp(at);
    }
    void MouseDown(const Vec& at)
    {
        Field().OnMouseDown(Point(at), qv::gui::CBaseWidget::LeftButton, 0, false);
    }
    void MouseUp(const Vec& at) { Field().OnMouseUp(Point(at), qv::gui::CBaseWidget::LeftButton, 0, false); }
    /// The pointer (and so the paddle) to that x of the level.
    void MovePaddle(float x)
    {
        const float y = Level().GetBoard() ? Level().GetBoard()->GetPosition().Y : 700.0f;
        Field().OnMouseMove(Point(Vec(x, y)), 0, false);
    }

    /// A point of the level on the virtual screen.
    Vec ToScreen(const Vec& p) const
    {
        const Vec origin = Window->GetLevelWidget()->GetAbsPos(true);
        return Vec(origin.X + p.X, origin.Y + p.Y);
    }

    /// The window drawn as it stands, read back (0xAARRGGBB, top row first,
    /// window pixels); `scale` maps the virtual screen to them.
    std::vector<uint32_t> Draw(Vec& scale, Vec& offset, int& width, int& height)
    {
        qv::graphics::CRenderer& renderer = kd::CKDApp::GetKDApp()->GetRenderer();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(renderer.BeginScene());
        renderer.Clear(qv::graphics::Color(255, 0, 0, 0));
        Window->Draw(&renderer);
        scale = renderer.GetScale();
        offset = renderer.GetAspectOffset();
        EXPECT_TRUE(renderer.CaptureScreen(pixels, width, height,
                                           qv::misc::Rect<int>(0, 0, renderer.GetWidth(), renderer.GetHeight())));
        renderer.EndScene();
        return pixels;
    }

    /// The picture of an effect whose particles are those of `composites`,
    /// round `centre` (a point of the virtual screen): the window drawn with
    /// and without them; the part within `reach` of the centre is written to
    /// artefacts/particles_<name>.png.
    Shot Picture(const std::string& name, const Composites& composites, const Vec& centre, float reach = 96.0f)
    {
        Shot shot;
        shot.Name = name;
        for (const kd::CCompositeParticleSystem* c : composites)
            shot.LiveParticles += c->GetLifeParticlesCount();
        Vec scale, offset;
        int w = 0, h = 0;
        const std::vector<uint32_t> with = Draw(scale, offset, w, h);
        std::vector<bool> shown;
        for (const kd::CCompositeParticleSystem* c : composites)
            for (const kd::CCompositeParticleSystem::SubSystem& s : c->GetSystems())
            {
                shown.push_back(s.Visible);
                // Only for the second drawing of the same frame; put back below.
                const_cast<kd::CCompositeParticleSystem::SubSystem&>(s).Visible = false;
            }
        const std::vector<uint32_t> without = Draw(scale, offset, w, h);
        size_t i = 0;
        for (const kd::CCompositeParticleSystem* c : composites)
            for (const kd::CCompositeParticleSystem::SubSystem& s : c->GetSystems())
                const_cast<kd::CCompositeParticleSystem::SubSystem&>(s).Visible = shown[i++];
        if (with.size() != size_t(w) * size_t(h) || without.size() != with.size())
            return shot;

        const int x0 = std::max(0, int(offset.X + (centre.X - reach) * scale.X));
        const int y0 = std::max(0, int(offset.Y + (centre.Y - reach) * scale.Y));
        const int x1 = std::min(w, int(offset.X + (centre.X + reach) * scale.X));
        const int y1 = std::min(h, int(offset.Y + (centre.Y + reach) * scale.Y));
        if (x1 <= x0 || y1 <= y0)
            return shot;
        std::vector<uint32_t> cut;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const uint32_t a = with[size_t(y) * w + x], b = without[size_t(y) * w + x];
                int d = 0;
                for (int c = 0; c < 24; c += 8)
                    d = std::max(d, std::abs(int((a >> c) & 0xFF) - int((b >> c) & 0xFF)));
                shot.ParticlePixels += d > 16 ? 1 : 0;
                cut.push_back(a | 0xFF000000u);
            }
        const std::filesystem::path folder = std::filesystem::path(qvtest::BinaryDir()) / "artefacts";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        EXPECT_TRUE(qvtest::WriteGoldenPng((folder / ("particles_" + name + ".png")).string(), cut, x1 - x0, y1 - y0))
            << name;
        return shot;
    }

    boost::intrusive_ptr<kd::CGameWindow> Window;
    /// The campaign's entry of the level: its description.
    kd::le::CLevelEntry* Entry = nullptr;

private:
    qv::misc::Vector<int> Point(const Vec& at) const
    {
        const Vec p = ToScreen(at);
        return qv::misc::Vector<int>(static_cast<int>(p.X), static_cast<int>(p.Y));
    }
};

} // namespace particletest
