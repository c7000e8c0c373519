// A busy level frame, update and draw, against the 16.7 ms budget of a 60 Hz
// frame: the game application started for real on SDL's offscreen driver
// (Mesa llvmpipe, a real GL context and the game's own renderer) with the data
// set the build made (bin/data/game.pack), a throw-away home folder and the
// dummy audio driver. A level of 300 bricks in play with 8 balls, 10 running
// effects (a firing cannon, a droid and a force field on the paddle; plasma,
// rail, crazy, faster and growing balls; a barrier and gravitation on the
// level), ball trails of sparks and a burst of sparks from every brick that
// breaks, stepped with Box2D and the game's time manager ticked by hand by
// 1/60 s. The effects are described here (the bonus definitions of the data
// may be retuned); the particle descriptions, pictures, templates and the
// stock campaign's background are the shipped ones. Particle systems whose
// description names no picture would draw nothing: they get the shipped
// star picture (see GivePictures).
//
// One frame, as the game window runs it:
//   update: the timer tree, the physics step on the physics group's share and
//           its contact events, the level's update with its ball loss, the
//           sound output;
//   draw:   the level widget's draw (background, then the level) between the
//           renderer's begin and end of scene, finished by reading one pixel
//           back, so the rasteriser is done before the clock is read.
// Untimed between frames: the paddle follows the lowest ball (the player's
// mouse), and bricks and balls the frame took are replaced, so every timed
// frame has 300 bricks and 8 balls.
//
// A second scene weighs the way a frame is sent where it changes in many
// small places over a large picture: a level of one brick of 1,000 x 640
// pixels under 192, 768 or 3,072 bricks of 4 x 4 pixels on a grid of 16,
// each small brick taking another colour every frame (as a shared campaign's
// description and script can make them), drawn through a level widget as the
// game window draws it. At each size the same frames are drawn where they
// changed and whole, in blocks of 50 frames taking turns, and the frame
// (median and longest), the CPU of the main thread and of all threads, the
// draws a frame, the resident memory after each and the way each frame was
// sent are printed, with the ratios.
//
// Each run builds the level, plays its opening, launches, mounts the
// effects, warms up for a second and times 300 frames; the figure of the run
// is the median frame. The reference is the frame budget itself: the ratio is
// budget / frame (4.00 or more meets the goal of at most 25% of the budget).
// Use --benchmark_repetitions=5 for the medians of five runs.
//
// GL draw calls per frame are counted as well, and once more over as many
// frames of the same scene with 100 bricks: the two counts show whether the
// draws grow with the bricks (the goal: at most 2 more at 300 bricks). Both
// count the same stretch of play, as the balls gather over it (each ball
// drawn over the sparks of its trail, and the sparks of the next one over
// it, are draws apart wherever they overlap). The
// rasteriser runs on as many threads as the process has processors (the
// platform object fits them to a taskset, as it does for a player), so on a
// machine busy with other work the wall-clock figures grow with the load;
// the CPU time per frame (main thread, and all threads) is printed beside
// them, and the load average before and after the runs. The offscreen
// driver's pixel buffer keeps the frame drawn last, so frames are drawn only
// where they changed, as in a window that keeps them: the share of such
// frames, the share of the window their damage covers, the region they were
// drawn in (the damage and the small pieces it cuts, taken in whole), its
// rectangles and the draws cut by the scissor, the pixels sent to be shaded
// and what the frames' layers hold of the pixels that changed (the least any
// drawing of every layer shades) are printed too. The main thread's CPU is
// split into the update, building the frame (before anything is sent) and
// ending it.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LoadAverage.h"
#include "Median.h"
#include "RatioReport.h"
#include "RealGame.h"
#include "RealLevel.h"
#include "ResidentMemory.h"
#include "game/play/paddle/Ball.h"
#include "game/play/paddle/Board.h"
#include "game/play/paddle/BoardEffect.h"
#include "game/play/bricks/Brick.h"
#include "game/campaign/BrickTemplate.h"
#include "game/play/world/EffectsFactory.h"
#include "game/services/GameHelpers.h"
#include "game/screens/GameWindow.h"
#include "game/app/KDApp.h"
#include "game/campaign/KDSettings.h"
#include "game/play/world/Level.h"
#include "game/screens/LevelWidget.h"
#include "game/play/world/Physics.h"
#include "game/play/world/PlayerState.h"
#include "game/play/paddle/StartLevelBallEffect.h"
#include "game/campaign/Campaign.h"
#include "game/campaign/LevelData.h"
#include "game/campaign/ObjectDescriptions.h"
#include "linux/StandaloneApplication.h"
#include "qv/core/PlatformServices.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/ParticleSystem.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/opengl/OpenGL.h"
#include "qv/misc/GamePack.h"
#include "qv/sound/AudioManager.h"

namespace {

typedef qv::misc::Vector<float> Vec;

constexpr double kBudgetMs = 1000.0 / 60.0;
constexpr float kFrameMs = 1000.0f / 60.0f;
constexpr int kBricks = 300;
/// The brick count of the draw-call comparison.
constexpr int kFewerBricks = 100;
constexpr int kBalls = 8;
constexpr int kEffects = 10;
constexpr int kWarmFrames = 60;
constexpr int kTimedFrames = 300;
/// Frames of the run with kFewerBricks bricks whose draws are counted.
constexpr int kCountedFrames = kTimedFrames;
/// Timed frames of the reference run drawn whole every frame.
constexpr int kWholeFrames = 120;
constexpr int kColumns = 18;
// Slots of the brick grid: a few more than bricks, so a broken brick always
// has a free slot to come back in away from the balls.
constexpr int kSlots = 18 * kColumns;

// The effects the level runs, described here so the figure does not move
// when the shipped bonus definitions are retuned; particle descriptions,
// pictures and the ball's trail are the shipped ones. Times are long enough
// to outlast a run.
const char* const kEffectDefinitions = R"XML(<?xml version="1.0"?>
<Effects>
  <effect id="cannon" type="cannon_effect" name="cannon_effect" ammo="1000" reload_delay="250"
          creation_time="0" bullets_speed="600" bullet_size="10 10" hit_damage="1" go_down_time="60"
          go_up_time="120" board_aditional_offset="12" bullets_start_pos_offset="8 -20" particle_offset="8 0"/>
  <effect id="droid" type="droid_effect" name="droid_effect" time="600000" max_droid_speed="900"
          blink_time="4000" blink_show_time="200" blink_invisible_time="200" visible_alpha="220"
          invisible_alpha="70" work_surface_part="0.6" vertical_offset="3" min_repoint_interval="800"
          max_repoint_interval="1600"/>
  <effect id="force_field" type="force_field_effect" name="force_field_effect" time="600000" border_width="40"
          ball_rotation_speed="2.5" field_image_offset="0 0" field_particle_system_width="10"
          field_particle_offsets="0 0 0 0"/>
  <effect id="plasma" type="plasma_ball_effect" name="plasma_ball_effect" time="600000" bullets_speed="400"
          child_bullets_count="2" bullet_size="6 6" plasma_tree_deep="3" tree_life_time="1000"/>
  <effect id="rail" type="rail_ball_effect" name="rail_ball_effect" time="600000" light_color="#255 80 160 255"
          trail_effect="ball_trail"/>
  <effect id="crazy" type="crazy_ball_effect" name="crazy_ball_effect" time="600000"/>
  <effect id="faster" type="ball_change_speed_effect" name="ball_speed" time="600000" delta_speed="150"/>
  <effect id="grow" type="ball_change_size_effect" time="600000" grow="true"/>
  <effect id="barrier" type="barrier_effect" name="barrier_effect" first_barrier_height="60"
          between_barriers_space="40" num_showed_barriers="3" particle_system_height="4"
          particle_system_surface_offset="0" particle_system="marker_sparks" ball_hit_particle_system="level_sparks"/>
  <effect id="gravitation" type="gravitation_ball_effect" name="gravitation_ball_effect" time="600000"
          bonus_type="green" max_effect_radius="180" min_effect_radius="20" apply_force_period="100"
          mass_coeficient="1" max_radius_force="2" min_radius_force="8" max_mass_apply_koef="0.5"/>
  <effect id="burst" type="brick_particle_effect"><particle id="sparks"/></effect>
  <composite_particle id="trail"><particle id="spark_stream"/></composite_particle>
</Effects>
)XML";

const char* const kBrickTemplates[] = {"red", "blue", "gold", "crate"};

/// Log lines at warning level or above, printed once at the end.
std::vector<std::string>& Problems()
{
    static std::vector<std::string> lines;
    return lines;
}

/// Figures of each run, in milliseconds.
struct RunFigures
{
    double Frame = 0, Update = 0, Draw = 0;
    double MainCpu = 0, AllCpu = 0; ///< per frame
    /// The main thread's CPU per frame in the update, in building the frame
    /// (the level widget's draw into the renderer, before anything is sent)
    /// and in ending it (the renderer's end of the scene: finding what
    /// changed, sending it, GL's own part, and the read-back).
    double MainUpdateCpu = 0, MainBuildCpu = 0, MainEndCpu = 0;
    double DrawCalls = 0;           ///< GL draw calls per frame
    double DamagedFrames = 0;       ///< share of the frames drawn only where they changed
    double BoxFrames = 0;           ///< share of the frames drawn in the boxes of their damage
    double DamagedShare = 0;        ///< share of the window those frames drew, mean
    double ShadedShare = 0;         ///< share of the window those frames sent to be shaded, mean
    double LayerShare = 0;          ///< share of the window the layers of those frames hold of what changed, mean
    double RegionShare = 0;         ///< share of the window those frames were drawn in, mean
    double RegionRects = 0;         ///< rectangles of that region per such frame
    double ScissoredDraws = 0;      ///< draws cut by the scissor per such frame
};
std::vector<RunFigures>& Runs()
{
    static std::vector<RunFigures> runs;
    return runs;
}
/// GL draw calls per frame of the runs with kFewerBricks bricks.
std::vector<double>& FewerBrickDraws()
{
    static std::vector<double> draws;
    return draws;
}

uint32_t DrawCallsSoFar() { return qv::graphics::opengl::COpenGL::Get().Counters().DrawCalls; }
const qv::graphics::opengl::GLCounters& GlCounters() { return qv::graphics::opengl::COpenGL::Get().Counters(); }

using bench::Median;

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// CPU time of the clock (the calling thread's, or the whole process's with
/// the rasteriser's threads), in milliseconds.
double CpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

/// The shipped "sparks" and "dust" name no picture, and a particle system
/// without a picture draws nothing: such systems get the shipped star, so
/// the particles cost what drawn particles cost. Answers how many it gave.
int GivePictures(kd::CCompositeParticleSystem& composite)
{
    int given = 0;
    std::vector<std::string> ids;
    for (const auto& sub : composite.GetSystems())
        if (!sub.System.GetTexture())
            ids.push_back(sub.System.GetDescription().Id.c_str());
    for (const std::string& id : ids)
        if (auto* sub = composite.FindSystem(id.c_str()))
            given += sub->System.SetTextureById(qv::StringA88("backgrounds_star")) ? 1 : 0;
    return given;
}

/// A level of the stock campaign's player (the campaign lends the level its
/// background), shown through a level widget as the game window shows it;
/// the scenes below describe and play it. Ok is false (with Why) when the
/// scene cannot be made.
class LevelScene
{
public:
    bool Ok() const { return m_Ok; }
    const std::string& Why() const { return m_Why; }

protected:
    LevelScene()
    {
        if (!m_Stock.Ok)
        {
            m_Why = "the stock campaign does not load";
            return;
        }
        m_Player.SetCampaign(&m_Stock.Campaign);
        bench::MakeLevelAndWidget(m_Window, m_Player, m_Level, m_Widget);
        m_Ok = true;
    }
    ~LevelScene()
    {
        if (m_Level)
            m_Level->Clear();
        if (m_Widget)
            m_Widget->SetLevel(nullptr);
    }
    bool Fail(const std::string& why)
    {
        m_Ok = false;
        m_Why = why;
        return false;
    }

    bench::StockCampaign m_Stock;
    kd::CGameWindow m_Window;
    kd::CPlayer m_Player{&m_Window};
    boost::intrusive_ptr<kd::CLevel> m_Level;
    boost::intrusive_ptr<kd::CLevelWidget> m_Widget;
    bool m_Ok = false;
    std::string m_Why;
};

/// The level in play: the stock campaign's first level with its bricks
/// replaced by 300 of the stock templates, shown through a level widget.
class BusyLevel : public LevelScene
{
public:
    explicit BusyLevel(int bricks = kBricks) : m_Bricks(bricks)
    {
        m_Definitions.LoadXmlFromString(kEffectDefinitions);
        if (!m_Ok)
            return;
        for (const char* id : kBrickTemplates)
            if (kd::BrickTemplatePtr t = kd::FindBrickTemplate(id))
                m_Templates.push_back(t);
        if (m_Templates.empty())
            Fail("no stock brick template");
    }
    ~BusyLevel() { m_Started.clear(); }

    /// Builds the level, plays the opening, launches the first ball, adds
    /// the other seven and mounts the effects. False (with Why) when the
    /// scene could not be made complete.
    bool Start()
    {
        kd::le::CLevelEntry entry;
        const kd::le::CLevelEntry* first = m_Stock.Campaign.GetLevel(0);
        entry.SetName("busy");
        entry.SetBackground(first->GetBackground());
        kd::le::LevelData& data = entry.GetData();
        data.Layers.resize(1);
        for (int slot = 0; slot < m_Bricks; ++slot)
            data.Layers[0].Bricks.push_back(BrickDescription(slot));
        m_Level->Init(entry);
        if (m_Level->EnumBricks() != static_cast<unsigned>(m_Bricks))
            return Fail("the level did not build every brick");
        for (const auto& brick : m_Level->GetBricks())
            AddBurst(*brick);

        // The opening: bricks sweep in, the paddle rises, a ball waits on it.
        for (int i = 0; i < 600 && !OpeningDone(); ++i)
            Frame();
        if (!OpeningDone())
            return Fail("the level's opening did not end");
        m_Widget->OnMouseDown(qv::misc::Vector<int>(512, 650), qv::gui::CBaseWidget::LeftButton, 0, false);
        m_Widget->OnMouseUp(qv::misc::Vector<int>(512, 650), qv::gui::CBaseWidget::LeftButton, 0, false);
        Frame();
        for (const auto& ball : m_Level->GetBalls())
            GiveTrail(*ball);
        KeepFull();

        kd::CBoard* board = m_Level->GetBoard();
        auto started = [this](const kd::EffectPtr& e, bool attached) {
            if (attached)
                m_Started.push_back(e);
        };
        for (const char* id : {"cannon", "droid", "force_field"})
            if (kd::BoardEffectPtr e = boost::dynamic_pointer_cast<kd::CBoardEffect>(Make(id)))
                started(e, board->AddBoardEffect(e));
        int ball = 0;
        for (const char* id : {"plasma", "rail", "crazy", "faster", "grow"})
        {
            auto it = m_Level->GetBalls().begin();
            std::advance(it, ball++);
            if (kd::EffectPtr e = Make(id))
                started(e, (*it)->AddEffect(e));
        }
        for (const char* id : {"barrier", "gravitation"})
            if (kd::EffectPtr e = Make(id))
                started(e, m_Level->AddEffect(e));
        const int mounted = static_cast<int>(m_Started.size());
        // Each further barrier the running one refuses gives it one more
        // charge: enough for every ball that falls during a run, so the balls
        // and their effects stay in play.
        for (int i = 0; i < 1000; ++i)
            if (kd::EffectPtr e = Make("barrier"))
                m_Level->AddEffect(e);
        if (mounted != kEffects)
            return Fail("only " + std::to_string(mounted) + " of the 10 effects could be started");
        // The fire button is held from now on: the cannon fires at every reload.
        board->OnMouseDown(board->GetPosition());

        for (int i = 0; i < kWarmFrames; ++i)
            Frame();
        return true;
    }

    /// One frame; the update and draw times go to the given pointers when
    /// set. `whole`: drawn whole, as a window that keeps nothing needs it.
    void Frame(double* updateMs = nullptr, double* drawMs = nullptr, bool whole = false, double* mainCpu = nullptr)
    {
        FollowLowestBall();
        const double cpu0 = CpuMs(CLOCK_THREAD_CPUTIME_ID);
        auto t0 = std::chrono::steady_clock::now();
        kd::GetTimeManager().GetRoot()->Tick(kFrameMs);
        kd::physics::CPhysicsWorld& world = kd::physics::CPhysicsWorld::Instance();
        if (qv::core::CGroupTimer* physics = kd::GetTimeManager().GetTimer("physics"))
            world.Step(physics->GetFrameDelta());
        world.ProcessEvents();
        m_Level->Update();
        m_Level->HandleBallLoss();
        qv::core::CAudioManager::Instance().Update();
        if (updateMs)
            *updateMs = MsSince(t0);
        const double cpu1 = CpuMs(CLOCK_THREAD_CPUTIME_ID);

        t0 = std::chrono::steady_clock::now();
        if (whole)
            qv::graphics::opengl::COpenGL::Get().ForgetSentFrame();
        double cpu2 = 0;
        bench::DrawLevelWidget(*m_Widget, [&cpu2] { cpu2 = CpuMs(CLOCK_THREAD_CPUTIME_ID); });
        if (drawMs)
            *drawMs = MsSince(t0);
        if (mainCpu)
        {
            mainCpu[0] = cpu1 - cpu0;
            mainCpu[1] = cpu2 - cpu1;
            mainCpu[2] = CpuMs(CLOCK_THREAD_CPUTIME_ID) - cpu2;
        }
        KeepFull();
    }

    /// The started effects still running on their owners.
    int RunningEffects() const
    {
        int n = 0;
        for (const kd::EffectPtr& e : m_Started)
            n += !e->IsFinished() && e->GetOwner() ? 1 : 0;
        return n;
    }
    /// Live particles in the level's systems and the balls' trails.
    int LiveParticles() const
    {
        int n = 0;
        for (const auto& composite : m_Level->GetParticleSystems())
            n += composite->GetLifeParticlesCount();
        for (const auto& ball : m_Level->GetBalls())
            n += ball->GetTrail().GetLifeParticlesCount();
        return n;
    }
    size_t Balls() const { return m_Level->GetBalls().size(); }
    unsigned Bricks() const { return m_Level->EnumBricks(); }
    /// The bricks every frame starts with.
    unsigned TargetBricks() const { return static_cast<unsigned>(m_Bricks); }
    int BricksReplaced() const { return m_Replaced; }
    int ParticlesPictured() const { return m_Pictured; }

private:
    kd::EffectPtr Make(const char* id) const
    {
        const qv::core::CSettingsGroup& group = m_Definitions.GetFirstChild().GetChildByAttribute(
            qv::StringA88("effect"), qv::StringA88("id"), id);
        kd::EffectPtr e = kd::CEffectsFactory::Instance().CreateEffectFromGroup(group);
        if (!e)
            std::printf("busy frame: the effect \"%s\" could not be made\n", id);
        return e;
    }

    /// Slot `slot` of an 18 x 18 grid of 50 x 26 bricks from y 70.
    kd::le::Brick BrickDescription(int slot) const
    {
        kd::le::Brick d;
        d.SetTemplate(*m_Templates[static_cast<size_t>(slot) % m_Templates.size()]);
        d.Id = "b" + std::to_string(slot);
        d.Pos = SlotPosition(slot);
        d.LayerKey = static_cast<uint32_t>(slot);
        return d;
    }
    static Vec SlotPosition(int slot)
    {
        return Vec(53.0f + 54.0f * static_cast<float>(slot % kColumns), 70.0f + 28.0f * static_cast<float>(slot / kColumns));
    }

    /// A trail of sparks, busier than the shipped trail's soft "dust".
    void GiveTrail(kd::CBall& ball) const
    {
        ball.LoadTrail(&m_Definitions.GetFirstChild().GetChildByAttribute(qv::StringA88("composite_particle"),
                                                                          qv::StringA88("id"), "trail"));
    }

    /// Every brick bursts into sparks when it dies.
    void AddBurst(kd::CBrick& brick) const
    {
        const qv::core::CSettingsGroup& group = m_Definitions.GetFirstChild().GetChildByAttribute(
            qv::StringA88("effect"), qv::StringA88("id"), "burst");
        if (kd::EffectPtr e = kd::CEffectsFactory::Instance().CreateEffectFromGroup(group))
            brick.SetDestructionEffect(e);
    }

    bool OpeningDone() const { return bench::BallWaitsOnPaddle(*m_Level); }

    /// The player's hand: the paddle goes under the lowest ball.
    void FollowLowestBall()
    {
        if (const kd::CBall* lowest = bench::LowestBall(*m_Level))
            m_Widget->OnMouseMove(qv::misc::Vector<int>(static_cast<int>(lowest->GetPosition().X), 650), 0, false);
    }

    /// Lost balls come back from the paddle and broken bricks come back in
    /// free slots of the grid, so every timed frame has the full load.
    void KeepFull()
    {
        for (const auto& composite : m_Level->GetParticleSystems())
            m_Pictured += GivePictures(*composite);
        for (const auto& ball : m_Level->GetBalls())
            m_Pictured += GivePictures(const_cast<kd::CCompositeParticleSystem&>(ball->GetTrail()));
        kd::CBoard* board = m_Level->GetBoard();
        const qv::core::CSettingsGroup& ballTemplate = kd::GetTemplates().GetChildByAttribute(
            qv::StringA88("ball_template"), qv::StringA88("id"), std::string("standard"));
        for (size_t i = m_Level->GetBalls().size(); board && i < static_cast<size_t>(kBalls); ++i)
        {
            boost::intrusive_ptr<kd::CBall> ball(new kd::CBall(m_Level.get()));
            ball->Load(ballTemplate);
            const Vec at = board->GetPosition();
            ball->SetPos(at.X + 30.0f * (static_cast<float>(i) - 3.5f), at.Y - 60.0f);
            if (!m_Level->AddBall(ball))
                break;
            GiveTrail(*ball);
            ball->SetSpeed(450.0f);
            ball->SetDirection(static_cast<float>(i) - 3.5f, -4.0f);
        }
        unsigned live = m_Level->EnumBricks();
        for (int tries = 0; live < static_cast<unsigned>(m_Bricks) && tries < kSlots; ++tries)
        {
            const int slot = m_NextSlot;
            m_NextSlot = (m_NextSlot + 1) % kSlots;
            if (SlotTaken(slot))
                continue;
            boost::intrusive_ptr<kd::CBrick> brick(new kd::CBrick());
            brick->SetLevel(m_Level.get());
            if (!brick->Init(BrickDescription(slot)))
                break;
            AddBurst(*brick);
            m_Level->AddBrick(brick);
            ++live;
            ++m_Replaced;
        }
    }
    bool SlotTaken(int slot) const
    {
        const Vec at = SlotPosition(slot);
        for (const auto& brick : m_Level->GetBricks())
            if (!brick->IsDead() && std::fabs(brick->GetPosition().X - at.X) < 27.0f &&
                std::fabs(brick->GetPosition().Y - at.Y) < 14.0f)
                return true;
        for (const auto& ball : m_Level->GetBalls())
            if (std::fabs(ball->GetPosition().X - at.X) < 50.0f && std::fabs(ball->GetPosition().Y - at.Y) < 40.0f)
                return true;
        return false;
    }

    int m_Bricks;
    qv::core::CSettings m_Definitions;
    std::vector<kd::EffectPtr> m_Started;
    std::vector<kd::BrickTemplatePtr> m_Templates;
    int m_NextSlot = 0;
    int m_Replaced = 0;
    int m_Pictured = 0;
};

/// The runs of the scene drawn whole every frame, the reference of the
/// frames drawn where they changed.
std::vector<RunFigures>& WholeRuns()
{
    static std::vector<RunFigures> runs;
    return runs;
}

/// Plays the scene for `frames` timed frames, drawn where they changed or
/// (`whole`) whole, and records the run's figures.
void RunBusyFrames(benchmark::State& state, bool whole, int frames)
{
    for (auto _ : state)
    {
        BusyLevel scene;
        if (!scene.Ok() || !scene.Start())
        {
            state.SkipWithError(scene.Why().c_str());
            return;
        }
        std::vector<double> frame, update, draw;
        int fewerEffects = 0;
        double particles = 0;
        double mainCpu = 0, allCpu = 0;
        double mainParts[3] = {0, 0, 0};
        uint32_t drawCalls = 0;
        const uint32_t damaged0 = GlCounters().DamagedFrames;
        const qv::graphics::opengl::GLCounters counted0 = GlCounters();
        for (int i = 0; i < frames; ++i)
        {
            if (scene.Balls() != kBalls || scene.Bricks() != scene.TargetBricks())
            {
                std::printf("busy frame: frame %d started with %zu balls and %u bricks\n", i, scene.Balls(),
                            scene.Bricks());
                state.SkipWithError("a frame started without 8 balls and 300 bricks");
                return;
            }
            fewerEffects += scene.RunningEffects() < kEffects ? 1 : 0;
            particles += scene.LiveParticles();
            double u = 0, d = 0;
            const double main0 = CpuMs(CLOCK_THREAD_CPUTIME_ID), all0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
            const uint32_t draws0 = DrawCallsSoFar();
            double parts[3] = {0, 0, 0};
            scene.Frame(&u, &d, whole, parts);
            for (int k = 0; k < 3; ++k)
                mainParts[k] += parts[k];
            drawCalls += DrawCallsSoFar() - draws0;
            mainCpu += CpuMs(CLOCK_THREAD_CPUTIME_ID) - main0;
            allCpu += CpuMs(CLOCK_PROCESS_CPUTIME_ID) - all0;
            update.push_back(u);
            draw.push_back(d);
            frame.push_back(u + d);
        }
        if (fewerEffects)
            std::printf("busy frame: %d of %d frames ran fewer than 10 effects\n", fewerEffects, frames);
        const double damaged = GlCounters().DamagedFrames - damaged0;
        const double window = double(kd::CKDApp::GetKDApp()->GetRenderer().GetWidth()) *
                              double(kd::CKDApp::GetKDApp()->GetRenderer().GetHeight());
        const qv::graphics::opengl::GLCounters& counted = GlCounters();
        // Per frame drawn where it changed: a count, or pixels as a share of the window.
        const auto perFrame = [&](double n, bool pixels) {
            return damaged > 0 && window > 0 ? n / damaged / (pixels ? window : 1.0) : 0.0;
        };
        const RunFigures run{Median(frame),
                             Median(update),
                             Median(draw),
                             mainCpu / frames,
                             allCpu / frames,
                             mainParts[0] / frames,
                             mainParts[1] / frames,
                             mainParts[2] / frames,
                             static_cast<double>(drawCalls) / frames,
                             damaged / frames,
                             double(counted.BoxFrames - counted0.BoxFrames) / frames,
                             perFrame(double(counted.DamagedPixels - counted0.DamagedPixels), true),
                             perFrame(double(counted.ShadedPixels - counted0.ShadedPixels), true),
                             perFrame(double(counted.LayerPixels - counted0.LayerPixels), true),
                             perFrame(double(counted.RegionPixels - counted0.RegionPixels), true),
                             perFrame(double(counted.RegionRects - counted0.RegionRects), false),
                             perFrame(double(counted.ScissoredDraws - counted0.ScissoredDraws), false)};
        (whole ? WholeRuns() : Runs()).push_back(run);
        state.SetIterationTime(run.Frame / 1000.0);
        state.counters["update_ms"] = run.Update;
        state.counters["draw_ms"] = run.Draw;
        state.counters["budget_share"] = run.Frame / kBudgetMs;
        state.counters["main_cpu_ms"] = run.MainCpu;
        state.counters["all_cpu_ms"] = run.AllCpu;
        state.counters["draw_calls"] = run.DrawCalls;
        state.counters["damaged_frames"] = run.DamagedFrames;
        state.counters["damaged_share"] = run.DamagedShare;
        state.counters["shaded_share"] = run.ShadedShare;
        state.counters["region_share"] = run.RegionShare;
        state.counters["scissored_draws"] = run.ScissoredDraws;
        state.counters["bricks_replaced"] = scene.BricksReplaced();
        state.counters["particles_pictured"] = scene.ParticlesPictured();
        state.counters["live_particles"] = particles / kTimedFrames;
    }
}
void BM_BusyFrame(benchmark::State& state) { RunBusyFrames(state, false, kTimedFrames); }
BENCHMARK(BM_BusyFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The reference of the CPU figures: the same scene drawn whole every frame.
void BM_BusyFrameDrawnWhole(benchmark::State& state) { RunBusyFrames(state, true, kWholeFrames); }
BENCHMARK(BM_BusyFrameDrawnWhole)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The same scene with fewer bricks, for its GL draw calls per frame only.
void BM_BusyFrameFewerBricks(benchmark::State& state)
{
    for (auto _ : state)
    {
        BusyLevel scene(kFewerBricks);
        if (!scene.Ok() || !scene.Start())
        {
            state.SkipWithError(scene.Why().c_str());
            return;
        }
        const uint32_t draws0 = DrawCallsSoFar();
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kCountedFrames; ++i)
            scene.Frame();
        state.SetIterationTime(MsSince(t0) / 1000.0 / kCountedFrames);
        const double draws = static_cast<double>(DrawCallsSoFar() - draws0) / kCountedFrames;
        FewerBrickDraws().push_back(draws);
        state.counters["draw_calls"] = draws;
    }
}
BENCHMARK(BM_BusyFrameFewerBricks)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- many small changes over a large picture

/// Sizes of the scene of many small pieces that change every frame over a
/// large picture (see ChangingPieces::Columns for its grid at each).
constexpr int kChangingSizes[] = {192, 768, 3072};
/// Frames of each way at each size, in blocks that take turns.
constexpr int kChangingFrames = 300;
constexpr int kChangingBlock = 50;
constexpr int kChangingWarmFrames = 20;
/// The frame no frame of the largest size may pass on two busy cores, ms.
constexpr double kChangingLongestGoalMs = 50.0;

/// Figures of one way (drawn where changed, or whole) at one size.
struct ChangingWay
{
    std::vector<double> Frames;   ///< wall ms, update and draw
    double MainCpu = 0, AllCpu = 0; ///< ms over all frames
    uint64_t Draws = 0;
    double ResidentMb = 0;          ///< after its last block
    qv::graphics::opengl::GLCounters Sent; ///< what the renderer counted over its frames
};
struct ChangingFigures
{
    int Pieces = 0;
    ChangingWay Changed, Whole;
};
std::vector<ChangingFigures>& ChangingRuns()
{
    static std::vector<ChangingFigures> runs;
    return runs;
}

/// A level of one large brick (1,000 x 640 pixels) under `pieces` bricks of
/// 4 x 4 pixels on a grid of 16, each of which takes another colour every
/// frame, as a shared campaign can make with its description and a script
/// (moving bricks, phasing and sparks change as many pieces): each small
/// brick lies in a square of its own, so what changes is many small places
/// over the large picture, and none of the level's other objects moves.
class ChangingPieces : public LevelScene
{
public:
    explicit ChangingPieces(int pieces) : m_Pieces(pieces)
    {
        m_Template = kd::FindBrickTemplate("red");
        if (m_Ok && !m_Template)
            Fail("no stock brick template \"red\"");
    }
    ~ChangingPieces() { m_Small.clear(); }

    /// Builds the level and plays its opening; false (with Why) when the
    /// scene is not complete.
    bool Start()
    {
        kd::le::CLevelEntry entry;
        entry.SetName("changing");
        entry.SetBackground(m_Stock.Campaign.GetLevel(0)->GetBackground());
        kd::le::LevelData& data = entry.GetData();
        data.Layers.resize(1);
        kd::le::Brick large;
        large.SetTemplate(*m_Template);
        large.Id = "large";
        large.Pos = Vec(512.0f, 340.0f);
        large.Size = Vec(1000.0f, 640.0f);
        data.Layers[0].Bricks.push_back(large);
        const int columns = Columns();
        for (int i = 0; i < m_Pieces; ++i)
        {
            kd::le::Brick d;
            d.SetTemplate(*m_Template);
            d.Id = "s" + std::to_string(i);
            // In the middle of a square of 8 pixels of its own.
            d.Pos = Vec(16.0f * static_cast<float>(i % columns) + 12.0f, 16.0f * static_cast<float>(i / columns) + 12.0f);
            d.Size = Vec(4.0f, 4.0f);
            d.LayerKey = static_cast<uint32_t>(i + 1);
            data.Layers[0].Bricks.push_back(d);
        }
        m_Level->Init(entry);
        if (m_Level->EnumBricks() != static_cast<unsigned>(m_Pieces + 1))
            return Fail("the level built " + std::to_string(m_Level->EnumBricks()) + " of its " +
                        std::to_string(m_Pieces + 1) + " bricks");
        for (const auto& brick : m_Level->GetBricks())
            if (brick->GetSize().X < 10.0f)
                m_Small.push_back(brick);
            else
            {
                // The large picture is drawn before the small ones, under them.
                m_Level->UnregisterFromDrawing(brick.get());
                brick->SetDrawOrder(kd::DrawOrderBrick - 1);
                m_Level->RegisterForDrawing(brick.get());
            }
        for (int i = 0; i < 600 && m_Level->GetCurrentStage() != kd::LevelStageGameplay; ++i)
            Frame(false);
        if (m_Level->GetCurrentStage() != kd::LevelStageGameplay)
            return Fail("the level's opening did not end");
        for (int i = 0; i < kChangingWarmFrames; ++i)
            Frame(false);
        return true;
    }

    /// One frame: every small brick takes its next colour, the level is
    /// updated and drawn (`whole`: drawn whole). Answers its wall time, ms.
    double Frame(bool whole)
    {
        const auto t0 = std::chrono::steady_clock::now();
        ++m_Frame;
        for (size_t i = 0; i < m_Small.size(); ++i)
        {
            const int k = m_Frame * 37 + static_cast<int>(i) * 11;
            m_Small[i]->SetColor(qv::graphics::Color(255, static_cast<int16_t>(128 + k % 128),
                                                     static_cast<int16_t>(255 - k % 97), static_cast<int16_t>(k % 200)));
        }
        bench::PlayFrame(*m_Level, kFrameMs);
        if (whole)
            qv::graphics::opengl::COpenGL::Get().ForgetSentFrame();
        bench::DrawLevelWidget(*m_Widget);
        return MsSince(t0);
    }
    int Pieces() const { return static_cast<int>(m_Small.size()); }

private:
    int Columns() const
    {
        int columns = 4;
        while (columns * columns * 3 / 4 < m_Pieces)
            columns *= 2;
        return columns;
    }
    int m_Pieces;
    kd::BrickTemplatePtr m_Template;
    std::vector<boost::intrusive_ptr<kd::CBrick>> m_Small;
    int m_Frame = 0;
};

/// The scene at one size: its frames drawn whole and drawn where they
/// changed, in blocks that take turns (whole first), in one run.
void BM_ChangingPieces(benchmark::State& state)
{
    for (auto _ : state)
    {
        ChangingPieces scene(static_cast<int>(state.range(0)));
        if (!scene.Ok() || !scene.Start())
        {
            state.SkipWithError(scene.Why().c_str());
            return;
        }
        if (scene.Pieces() != state.range(0))
        {
            state.SkipWithError("the level does not hold its small bricks");
            return;
        }
        ChangingFigures figures;
        figures.Pieces = scene.Pieces();
        for (int block = 0; block < 2 * kChangingFrames / kChangingBlock; ++block)
        {
            const bool whole = block % 2 == 0;
            ChangingWay& way = whole ? figures.Whole : figures.Changed;
            const qv::graphics::opengl::GLCounters before = GlCounters();
            const double main0 = CpuMs(CLOCK_THREAD_CPUTIME_ID), all0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
            for (int i = 0; i < kChangingBlock; ++i)
                way.Frames.push_back(scene.Frame(whole));
            way.MainCpu += CpuMs(CLOCK_THREAD_CPUTIME_ID) - main0;
            way.AllCpu += CpuMs(CLOCK_PROCESS_CPUTIME_ID) - all0;
            const qv::graphics::opengl::GLCounters& after = GlCounters();
            way.Draws += after.DrawCalls - before.DrawCalls;
            way.Sent.WholeFrames += after.WholeFrames - before.WholeFrames;
            way.Sent.WholeByChoice += after.WholeByChoice - before.WholeByChoice;
            way.Sent.DamagedFrames += after.DamagedFrames - before.DamagedFrames;
            way.Sent.BoxFrames += after.BoxFrames - before.BoxFrames;
            way.Sent.KeptFrames += after.KeptFrames - before.KeptFrames;
            way.Sent.DamagedPixels += after.DamagedPixels - before.DamagedPixels;
            way.Sent.ShadedPixels += after.ShadedPixels - before.ShadedPixels;
            way.Sent.RegionRects += after.RegionRects - before.RegionRects;
            way.Sent.ScissoredDraws += after.ScissoredDraws - before.ScissoredDraws;
            way.ResidentMb = bench::ResidentMb();
        }
        state.SetIterationTime(Median(figures.Changed.Frames) / 1000.0);
        state.counters["frame_whole_ms"] = Median(figures.Whole.Frames);
        ChangingRuns().push_back(std::move(figures));
    }
}
BENCHMARK(BM_ChangingPieces)
    ->Arg(kChangingSizes[0])
    ->Arg(kChangingSizes[1])
    ->Arg(kChangingSizes[2])
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/// The figures of the scene of many small changes, size by size.
void PrintChangingPieces()
{
    if (ChangingRuns().empty())
        return;
    std::printf("\nmany small pieces changing every frame over a large picture (%d frames each way, in blocks of %d "
                "taking turns):\n",
                kChangingFrames, kChangingBlock);
    std::printf("%7s %-14s %12s %12s %10s %10s %8s %10s %s\n", "pieces", "drawn", "frame (med)", "longest",
                "main cpu", "all cpu", "draws", "resident",
                "ways (region of the damage / its boxes / whole as it cost less / whole / kept)");
    bool met = true;
    double largest = 0, medium = 0;
    for (const ChangingFigures& f : ChangingRuns())
    {
        const struct
        {
            const char* Name;
            const ChangingWay& Way;
        } ways[] = {{"where changed", f.Changed}, {"whole", f.Whole}};
        for (const auto& w : ways)
        {
            const double frames = static_cast<double>(w.Way.Frames.size());
            const qv::graphics::opengl::GLCounters& sent = w.Way.Sent;
            std::printf("%7d %-14s %9.2f ms %9.2f ms %7.2f ms %7.2f ms %8.1f %7.1f MB %u / %u / %u / %u / %u\n",
                        f.Pieces, w.Name, Median(w.Way.Frames),
                        *std::max_element(w.Way.Frames.begin(), w.Way.Frames.end()), w.Way.MainCpu / frames,
                        w.Way.AllCpu / frames, double(w.Way.Draws) / frames, w.Way.ResidentMb,
                        sent.DamagedFrames - sent.BoxFrames, sent.BoxFrames, sent.WholeByChoice,
                        sent.WholeFrames - sent.WholeByChoice, sent.KeptFrames);
        }
        const double mainRatio = f.Changed.MainCpu / f.Whole.MainCpu, allRatio = f.Changed.AllCpu / f.Whole.AllCpu;
        const double frameRatio = Median(f.Changed.Frames) / Median(f.Whole.Frames);
        const double longest = *std::max_element(f.Changed.Frames.begin(), f.Changed.Frames.end());
        const double memory = f.Changed.ResidentMb - f.Whole.ResidentMb;
        std::printf("%7d where changed / whole: frame %.2fx, main thread %.2fx, all threads %.2fx; resident %+.1f MB; "
                    "per frame drawn where changed: %.1f rectangles, %.1f draws cut by the scissor, shaded %.2fx "
                    "the damaged pixels\n",
                    f.Pieces, frameRatio, mainRatio, allRatio, memory,
                    f.Changed.Sent.DamagedFrames ? double(f.Changed.Sent.RegionRects) / f.Changed.Sent.DamagedFrames : 0.0,
                    f.Changed.Sent.DamagedFrames ? double(f.Changed.Sent.ScissoredDraws) / f.Changed.Sent.DamagedFrames
                                                 : 0.0,
                    f.Changed.Sent.DamagedPixels ? double(f.Changed.Sent.ShadedPixels) / double(f.Changed.Sent.DamagedPixels)
                                                 : 0.0);
        met = met && mainRatio <= 1.0 && allRatio <= 1.0 && memory <= 10.0;
        if (f.Pieces == kChangingSizes[2])
        {
            largest = Median(f.Changed.Frames);
            met = met && longest <= kChangingLongestGoalMs;
        }
        if (f.Pieces == kChangingSizes[1])
            medium = Median(f.Changed.Frames);
    }
    if (largest > 0 && medium > 0)
    {
        std::printf("frame at %d pieces / at %d: %.2fx\n", kChangingSizes[2], kChangingSizes[1], largest / medium);
        met = met && largest <= 4.0 * medium;
    }
    std::printf("goal: drawn where changed at most 1.0x drawn whole (main thread and all threads), resident within "
                "10 MB of it, %d to %d pieces at most 4x the frame, at %d no frame over %.0f ms: %s\n",
                kChangingSizes[1], kChangingSizes[2], kChangingSizes[2], kChangingLongestGoalMs, met ? "met" : "NOT met");
    std::fflush(stdout);
}

/// The reference: the frame budget of a 60 Hz display.
void BM_FrameBudget(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(kBudgetMs / 1000.0);
}
BENCHMARK(BM_FrameBudget)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The medians over the runs of frame, update and draw, each as a share of
/// the budget.
void PrintParts(const std::string& loadBefore)
{
    if (Runs().empty())
        return;
    std::vector<double> frame, update, draw, mainCpu, allCpu, drawCalls, damagedFrames, damagedShare, shadedShare;
    std::vector<double> regionShare, regionRects, scissoredDraws, layerShare, mainUpdate, mainBuild, mainEnd;
    std::vector<double> boxFrames;
    for (const RunFigures& r : Runs())
    {
        boxFrames.push_back(r.BoxFrames);
        layerShare.push_back(r.LayerShare);
        mainUpdate.push_back(r.MainUpdateCpu);
        mainBuild.push_back(r.MainBuildCpu);
        mainEnd.push_back(r.MainEndCpu);
        regionShare.push_back(r.RegionShare);
        regionRects.push_back(r.RegionRects);
        scissoredDraws.push_back(r.ScissoredDraws);
        damagedFrames.push_back(r.DamagedFrames);
        damagedShare.push_back(r.DamagedShare);
        shadedShare.push_back(r.ShadedShare);
        drawCalls.push_back(r.DrawCalls);
        frame.push_back(r.Frame);
        update.push_back(r.Update);
        draw.push_back(r.Draw);
        mainCpu.push_back(r.MainCpu);
        allCpu.push_back(r.AllCpu);
    }
    std::printf("\nbusy level frame, median of %d frames, median of %zu run(s):\n", kTimedFrames, Runs().size());
    std::printf("%-10s %12s %12s %8s %8s\n", "part", "project", "budget", "ratio", "share");
    const struct
    {
        const char* name;
        double ms;
    } parts[] = {{"frame", Median(frame)}, {"update", Median(update)}, {"draw", Median(draw)}};
    for (const auto& p : parts)
        std::printf("%-10s %9.3f ms %9.3f ms %7.2fx %7.1f%%\n", p.name, p.ms, kBudgetMs, kBudgetMs / p.ms,
                    100.0 * p.ms / kBudgetMs);
    std::printf("cpu per frame (mean): main thread %.3f ms, all threads (with the rasteriser's) %.3f ms\n",
                Median(mainCpu), Median(allCpu));
    // Where the main thread's time goes: the first two parts come before
    // anything is sent to be drawn, whatever the renderer then does.
    std::printf("main thread per frame (mean): update %.3f ms, building the frame %.3f ms (before anything is sent: "
                "%.3f ms), ending it (what changed, sending, GL, read-back) %.3f ms\n",
                Median(mainUpdate), Median(mainBuild), Median(mainUpdate) + Median(mainBuild), Median(mainEnd));
    if (!WholeRuns().empty())
    {
        std::vector<double> wholeMain, wholeAll;
        for (const RunFigures& r : WholeRuns())
        {
            wholeMain.push_back(r.MainCpu);
            wholeAll.push_back(r.AllCpu);
        }
        std::printf("cpu per frame drawn whole every frame (reference): main thread %.3f ms, all threads %.3f ms; "
                    "ratio whole / where changed: main %.2fx, all %.2fx\n",
                    Median(wholeMain), Median(wholeAll), Median(wholeMain) / Median(mainCpu),
                    Median(wholeAll) / Median(allCpu));
        std::printf("goal: drawn where changed at most 1.0x drawn whole on the main thread: %s\n",
                    Median(mainCpu) <= Median(wholeMain) ? "met" : "NOT met");
    }
    std::printf("goal: main thread at most 1.5 ms, all threads at most 9 ms: %s\n",
                Median(mainCpu) <= 1.5 && Median(allCpu) <= 9.0 ? "met" : "NOT met");
    std::printf("GL draw calls per frame (mean): %d bricks %.1f, %d bricks %.1f\n", kBricks, Median(drawCalls),
                kFewerBricks, Median(FewerBrickDraws()));
    std::printf("goal: at most 2 more draw calls at %d bricks than at %d: %s\n", kBricks, kFewerBricks,
                Median(drawCalls) <= Median(FewerBrickDraws()) + 2.0 ? "met" : "NOT met");
    std::printf("frames drawn only where they changed: %.1f%% (in the boxes of their damage: %.1f%%), their damage "
                "%.1f%% of the window (mean)\n",
                100.0 * Median(damagedFrames), 100.0 * Median(boxFrames), 100.0 * Median(damagedShare));
    // Those frames are drawn in a region holding the damage: the small
    // pieces the damage cuts are taken in whole, the others cut by the
    // scissor.
    std::printf("region those frames were drawn in: %.1f%% of the window (mean, %.2fx the damaged pixels), "
                "%.1f rectangles, %.1f draws cut by the scissor\n",
                100.0 * Median(regionShare), Median(damagedShare) > 0 ? Median(regionShare) / Median(damagedShare) : 0.0,
                Median(regionRects), Median(scissoredDraws));
    // What the rasteriser shades of those frames: the region, and what is
    // drawn over it (a sprite over the background shades its pixels twice).
    const double shadedRatio = Median(damagedShare) > 0 ? Median(shadedShare) / Median(damagedShare) : 0.0;
    std::printf("pixels sent to be shaded in those frames: %.1f%% of the window (mean), %.2fx the damaged pixels\n",
                100.0 * Median(shadedShare), shadedRatio);
    // Each clear, copy and piece sent, counted only over the pixels that
    // may have changed: what drawing every layer just there would shade.
    std::printf("pixels the layers of those frames hold of what changed: %.1f%% of the window (mean), %.2fx the "
                "damaged pixels (the least a drawing of every layer shades)\n",
                100.0 * Median(layerShare),
                Median(damagedShare) > 0 ? Median(layerShare) / Median(damagedShare) : 0.0);
    std::printf("goal: at most 1.5x the damaged pixels shaded: %s\n", shadedRatio <= 1.5 ? "met" : "NOT met");
    std::printf("load average before the runs: %s; after: %s\n", loadBefore.c_str(), bench::Load().c_str());
    std::printf("goal: frame at most 25%% of the budget (ratio 4.00 or more): %s\n",
                Median(frame) <= kBudgetMs / 4.0 ? "met" : "NOT met");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    qv::core::SetAlertCaptureHook([](const std::string& title, const std::string& text) {
        Problems().push_back("alert: " + title + ": " + text);
    });
    qv::diag::CLog::Instance().SetObserver([](const char* channel, int level, const std::string& text) {
        if (level >= qv::diag::LogWarning && Problems().size() < 20)
            Problems().push_back(std::string(channel ? channel : "") + ": " + text);
    });

    const int status = bench::WithRealGame("busy", [&](const std::filesystem::path&) {
        // The same draws in every run, so runs compare.
        std::srand(1);
        qv::graphics::SeedParticleRandom();
        const std::string loadBefore = bench::Load();
        const int result = bench::RunWithComparisons(
            argc, argv,
            {{"busy frame vs 60 Hz budget (16.7 ms)", "BM_BusyFrame/iterations:1/manual_time",
              "BM_FrameBudget/iterations:1/manual_time", 4.0}});
        PrintParts(loadBefore);
        PrintChangingPieces();
        std::printf("load average after all runs: %s\n", bench::Load().c_str());
        return result;
    });
    qv::diag::CLog::Instance().SetObserver(nullptr);
    qv::core::SetAlertCaptureHook(nullptr);
    for (const std::string& line : Problems())
        std::printf("logged: %s\n", line.c_str());
    std::fflush(stdout);
    return status;
}
