// Two scenes of the game's drawing, each run in a process of its own (the
// benchmark starts itself again for each run, so that what one run holds,
// memory above all, is not hidden by another's), beside a reference program
// of the same scenes run the same way, round by round.
//
// The busy frame: a level frame, update and draw, against the 16.7 ms budget
// of a 60 Hz frame: the game application started for real on SDL's offscreen
// driver (Mesa llvmpipe, a real GL context and the game's own renderer) with
// the data set the build made (bin/data/game.pack), a throw-away home folder
// and the dummy audio driver. A level of 300 bricks in play with 8 balls, 10
// running effects (a firing cannon, a droid and a force field on the paddle;
// plasma, rail, crazy, faster and growing balls; a barrier and gravitation on
// the level), ball trails of sparks and a burst of sparks from every brick
// that breaks, stepped with Box2D and the game's time manager ticked by hand
// by 1/60 s. The effects are described here (the bonus definitions of the
// data may be retuned); the particle descriptions, pictures, templates and
// the stock campaign's background are the shipped ones. Particle systems
// whose description names no picture would draw nothing: they get the
// shipped star picture (see GivePictures).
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
// frame has 300 bricks and 8 balls (where every free slot of a broken brick
// lies by a ball, untimed frames are played until one is free, up to ten).
//
// A run builds the level, plays its opening, launches, mounts the effects,
// warms up for a second and times 300 frames drawn where they changed (the
// offscreen driver's pixel buffer keeps the frame drawn last, as a window
// that keeps it), then the same scene anew for 120 frames drawn whole every
// frame, and once more with 100 bricks for 300 frames, whose draws are
// counted; then (this build only) twice more for 300 frames drawn where
// they changed, the draws sent in runs that draw each piece alike whatever
// else its draw holds (what a scaled window needs) and sent as they come
// (what a window showing the screen 1:1 is sent), whatever the window: the
// runs' cost, printed as a line of its own (main thread, the frame's end,
// all threads and the GL draws a frame, in runs against as they come). Printed: the frame, update and draw (medians), the CPU per frame
// of the main thread (split into the update, building the frame before
// anything is sent, and ending it: finding what changed, sending, GL's own
// part and the read-back) and of all threads (with the rasteriser's), the GL
// draws a frame at 300 and at 100 bricks (both over the same stretch of
// play, as the balls gather over it), the share of frames drawn where they
// changed and in the boxes of their damage, the share of the window their
// damage covers, the region they were drawn in (the damage and the small
// pieces it cuts, taken in whole), its rectangles and the draws cut by the
// scissor, the pixels sent to be shaded and what the frames' layers hold of
// the pixels that changed (the least any drawing of every layer shades).
// The rasteriser runs on as many threads as the process has processors (the
// platform object fits them to a taskset, as it does for a player), so on a
// machine busy with other work the wall-clock figures grow with the load:
// the CPU figures are the ones to compare, and the load average is printed
// before and after.
//
// Many small pieces changing over a large picture: a level of one brick of
// 1,000 x 640 pixels and 192, 768 or 3,072 bricks of 4 x 4 pixels on a grid
// of 16, each small brick taking another colour every frame (as a shared
// campaign's description and script can make them), the large one drawn
// before the small ones (under them) or after them (over them), drawn
// through a level widget as the game window draws it. A run plays its
// opening, warms up for 20 frames and times 300 frames, drawn where they
// changed (the way the renderer chooses), whole, or (this build only) in the
// region of their damage or in its boxes, each way forced by costs under
// which it is the cheapest (only the pixels shaded counting, the other way
// drawn where changed priced out, and as many draws allowed as it needs), so
// that what each way holds shows in a process of its own; each size, order
// and way is a run of its own. Printed:
// the frame (median, longest), the CPU per frame of the main thread and of
// all threads, the draws a frame, the resident memory at the end of the run
// (VmRSS, and its peak VmHWM), the way each frame was sent, and the ratios.
//
// Usage:
//   bench_busy_frame [--case=busy|changing] [--rounds=N] [--pieces=N]
//                    [--order=under|over] [--window=WxH] [--reference=PATH]
//                    [--previous=PATH]
// runs both cases (or the one named), each for N rounds (default 3), at every
// size and order (or those named). --window runs every scene in a window of
// W x H pixels instead of the game's own 1024 x 768, the game's screen scaled
// into it as the game scales it (1920x1080: by 45/32, with bars left and
// right), as a player's larger or smaller window shows it. After one
// untimed run of each program, each round runs this build's program and the
// reference's, their order turned round each round; the figures are the
// medians of the rounds. --reference names the reference program: this file
// built against an earlier commit's tree (see below), run on this build's
// data set (QV_DATA_DIR), so both play the same particles. The goals of the
// reference are judged against it: the busy frame's main thread at most 1.0x
// its in the game's own 1024 x 768 window, 1.2x in another; for the changing
// pieces at every size and order, frame at most 1.1x its and main thread at
// most 1.5x its, besides the draws a frame (at most 64) and the resident
// memory (within 10 MB of the same frames sent whole) that this build holds
// alone. --previous names the same program built from
// the commit this build started from: the busy frame's all threads no worse
// than its (at most 1.05x, the spread of the rounds' medians on a loaded
// machine). The goals set earlier that these do not restate are judged as
// well: the busy frame at most 25% of the budget; the changing pieces under
// the large picture, 768 to 3,072 pieces at most 4x the frame, no frame over
// 50 ms at 3,072. Those these restate are printed as figures: the busy
// frame's main thread against its frames drawn whole, its main thread and
// all threads in ms, its draw calls at 300 bricks against 100, the damaged
// pixels it shades; the changing pieces under the picture drawn where they
// changed against whole. A goal line says "met" exactly when its goals hold;
// the exit status is 0 exactly when every goal line printed says so, and 1
// when a run failed.
//
// One run, as the above starts it (its figures printed as one line, "run
// NAME key=value ..."):
//   bench_busy_frame --run=busy [--window=WxH]
//   bench_busy_frame --run=changing --pieces=N --order=under|over --way=changed|whole|region|boxes [--window=WxH]
// Under callgrind, the busy run counts the instructions of its timed frames
// only, each of its three runs dumped as a part of its own (thread 1 is the
// main thread):
//   valgrind --tool=callgrind --collect-atstart=no --separate-threads=yes bench_busy_frame --run=busy
//
// The reference program from an earlier commit C: a worktree of C with its
// Release build (REF below, e.g. made with `git worktree add ../ref-C C` from
// this tree, and REF/build/release made as ours is), and this file compiled
// with C's flags and linked with C's libraries; where C's GL counters lack the
// region's figures (C before the frame was drawn in the region of its
// damage), with QV_BENCH_EARLIER_TREE defined:
//   cd REF/build/release && ninja bin/bench_busy_frame
//   ninja -t commands bin/bench_busy_frame | grep -e '-c [^ ]*bench/busy_frame.cpp' |
//     sed 's| -MD -MT [^ ]* -MF [^ ]*||; s| -o [^ ]*| -o busy_frame_ref.o|;
//          s| -c [^ ]*| -DQV_BENCH_EARLIER_TREE -c OURS/bench/busy_frame.cpp|' | sh
//   ninja -t commands bin/bench_busy_frame | tail -1 |
//     sed 's| [^ ]*busy_frame.cpp.o | busy_frame_ref.o |; s| -o bin/bench_busy_frame | -o bin/bench_busy_frame_ref |' | sh
// (OURS: this tree, as an absolute path; the object and the program stay out
// of C's history). Then, from this tree's build folder:
//   taskset -c 6,7 bin/bench_busy_frame --reference=REF/build/release/bin/bench_busy_frame_ref
#include <SDL.h>
#if defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define QV_BENCH_CALLGRIND 1
#endif
#endif
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "LoadAverage.h"
#include "Median.h"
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
/// Timed frames of the run drawn whole every frame.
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

/// Sizes of the scene of many small pieces that change every frame with a
/// large picture (see ChangingPieces::Columns for its grid at each).
constexpr int kChangingSizes[] = {192, 768, 3072};
/// Timed frames of a run of that scene, and its frames of warming up.
constexpr int kChangingFrames = 300;
constexpr int kChangingWarmFrames = 20;
/// The frame no frame of the largest size may pass on two busy cores, ms.
constexpr double kChangingLongestGoalMs = 50.0;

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

/// Under callgrind started with --collect-atstart=no, the instructions of the
/// timed frames only, each run's dumped as a part of its own named after the
/// run (e.g. "busy"): a count that repeats from run to run where the CPU
/// clock of a loaded machine does not. Outside valgrind these do nothing.
void ToggleCounting()
{
#ifdef QV_BENCH_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
#endif
}
void DumpCounted(const char* run)
{
#ifdef QV_BENCH_CALLGRIND
    CALLGRIND_DUMP_STATS_AT(run);
#else
    (void)run;
#endif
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

/// A level of one large brick (1,000 x 640 pixels) under `pieces` bricks of
/// 4 x 4 pixels on a grid of 16, each of which takes another colour every
/// frame, as a shared campaign can make with its description and a script
/// (moving bricks, phasing and sparks change as many pieces): each small
/// brick lies in a square of its own, so what changes is many small places
/// over the large picture, and none of the level's other objects moves.
class ChangingPieces : public LevelScene
{
public:
    /// `over`: the large picture drawn after the small ones, over them.
    ChangingPieces(int pieces, bool over) : m_Pieces(pieces), m_Over(over)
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
                // The large picture is drawn before the small ones or after them.
                m_Level->UnregisterFromDrawing(brick.get());
                brick->SetDrawOrder(m_Over ? kd::DrawOrderBrick + 1 : kd::DrawOrderBrick - 1);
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
    bool m_Over;
    kd::BrickTemplatePtr m_Template;
    std::vector<boost::intrusive_ptr<kd::CBrick>> m_Small;
    int m_Frame = 0;
};

/// What the renderer counted so far: GL draws and the frames sent each way.
/// Figures an earlier tree does not count are -1.
struct SentSoFar
{
    double Draws = 0, Whole = 0, WholeByChoice = -1, Damaged = 0, Boxes = -1, Kept = 0;
    double DamagedPixels = 0, ShadedPixels = -1, LayerPixels = -1, RegionPixels = -1, RegionRects = -1,
           Scissored = -1;
};
SentSoFar Sent()
{
    const qv::graphics::opengl::GLCounters& c = qv::graphics::opengl::COpenGL::Get().Counters();
    SentSoFar s;
    s.Draws = c.DrawCalls;
    s.Whole = c.WholeFrames;
    s.Damaged = c.DamagedFrames;
    s.Kept = c.KeptFrames;
    s.DamagedPixels = double(c.DamagedPixels);
#ifndef QV_BENCH_EARLIER_TREE
    s.WholeByChoice = c.WholeByChoice;
    s.Boxes = c.BoxFrames;
    s.ShadedPixels = double(c.ShadedPixels);
    s.LayerPixels = double(c.LayerPixels);
    s.RegionPixels = double(c.RegionPixels);
    s.RegionRects = c.RegionRects;
    s.Scissored = c.ScissoredDraws;
#endif
    return s;
}
/// `after` less `before`, figure by figure (-1 where not counted).
SentSoFar Between(const SentSoFar& before, const SentSoFar& after)
{
    double SentSoFar::*const figures[] = {
        &SentSoFar::Draws,         &SentSoFar::Whole,        &SentSoFar::WholeByChoice, &SentSoFar::Damaged,
        &SentSoFar::Boxes,         &SentSoFar::Kept,         &SentSoFar::DamagedPixels, &SentSoFar::ShadedPixels,
        &SentSoFar::LayerPixels,   &SentSoFar::RegionPixels, &SentSoFar::RegionRects,   &SentSoFar::Scissored};
    SentSoFar d;
    for (double SentSoFar::*f : figures)
        d.*f = after.*f < 0 || before.*f < 0 ? -1.0 : after.*f - before.*f;
    return d;
}

/// A run's figures by name, as a run prints them and the rounds gather them.
using Figures = std::map<std::string, double>;

/// Prints the figures of a run as one line: "run NAME key=value ...".
void PrintRun(const std::string& name, const Figures& figures)
{
    std::printf("run %s", name.c_str());
    for (const auto& f : figures)
        std::printf(" %s=%.6g", f.first.c_str(), f.second);
    std::printf("\n");
    std::fflush(stdout);
}

/// The peak of the resident memory (VmHWM) of this process, MB.
double PeakResidentMb()
{
    FILE* in = std::fopen("/proc/self/status", "r");
    if (!in)
        return 0.0;
    char line[256];
    double mb = 0.0;
    while (std::fgets(line, sizeof line, in))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            mb = std::strtod(line + 6, nullptr) / 1024.0;
    std::fclose(in);
    return mb;
}

/// How the triangle draws of a run are sent.
enum class Runs
{
    AsMapped, ///< as the window's mapping asks (the game's way)
    Always,   ///< in runs in which each piece is drawn alike whatever its draw holds
    Never,    ///< each draw as it comes
};

/// The draws of a run start again from its seed once its scene is built.
/// Building the scene makes a campaign, whose identifier an earlier tree draws
/// with libuuid, and libuuid reseeds the C library's rand() from the clock:
/// without this, such a build would play another scene every run.
void SeedDrawsAgain()
{
    std::srand(1);
    qv::graphics::SeedParticleRandom();
}

/// Plays the busy scene for `frames` timed frames with `bricks` bricks,
/// drawn where they changed or (`whole`) whole, its draws sent as `runs`
/// says; false (with a line) when the scene could not be made or a frame
/// lacked its load.
bool PlayBusy(int bricks, int frames, bool whole, Figures& out, Runs runs = Runs::AsMapped)
{
    BusyLevel scene(bricks);
    SeedDrawsAgain();
    if (!scene.Ok() || !scene.Start())
    {
        std::printf("busy frame: %s\n", scene.Why().c_str());
        return false;
    }
#ifndef QV_BENCH_EARLIER_TREE
    qv::graphics::opengl::COpenGL& gl = qv::graphics::opengl::COpenGL::Get();
    const bool mapped = gl.DrawsInRuns();
    if (runs != Runs::AsMapped)
        gl.SetDrawInRuns(runs == Runs::Always);
    struct PutBack
    {
        qv::graphics::opengl::COpenGL& Gl;
        bool Was;
        ~PutBack() { Gl.SetDrawInRuns(Was); }
    } putBack{gl, mapped};
    out["in_runs"] = gl.DrawsInRuns() ? 1 : 0;
#else
    (void)runs;
#endif
    std::vector<double> frame, update, draw;
    int fewerEffects = 0;
    double particles = 0, mainCpu = 0, allCpu = 0;
    double mainParts[3] = {0, 0, 0};
    const SentSoFar before = Sent();
    for (int i = 0; i < frames; ++i)
    {
        // A brick broken where every free slot lies by a ball comes back a
        // frame or two later: such frames are played untimed.
        for (int wait = 0; wait < 10 && (scene.Balls() != kBalls || scene.Bricks() != scene.TargetBricks()); ++wait)
            scene.Frame();
        if (scene.Balls() != kBalls || scene.Bricks() != scene.TargetBricks())
        {
            std::printf("busy frame: frame %d started with %zu balls and %u of %u bricks\n", i, scene.Balls(),
                        scene.Bricks(), scene.TargetBricks());
            return false;
        }
        fewerEffects += scene.RunningEffects() < kEffects ? 1 : 0;
        particles += scene.LiveParticles();
        double u = 0, d = 0;
        const double main0 = CpuMs(CLOCK_THREAD_CPUTIME_ID), all0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
        double parts[3] = {0, 0, 0};
        ToggleCounting();
        scene.Frame(&u, &d, whole, parts);
        ToggleCounting();
        for (int k = 0; k < 3; ++k)
            mainParts[k] += parts[k];
        mainCpu += CpuMs(CLOCK_THREAD_CPUTIME_ID) - main0;
        allCpu += CpuMs(CLOCK_PROCESS_CPUTIME_ID) - all0;
        update.push_back(u);
        draw.push_back(d);
        frame.push_back(u + d);
    }
    DumpCounted(whole ? "busy-whole" : bricks == kBricks ? "busy" : "busy-fewer");
    if (fewerEffects)
        std::printf("busy frame: %d of %d frames ran fewer than 10 effects\n", fewerEffects, frames);
    const SentSoFar sent = Between(before, Sent());
    const qv::graphics::CRenderer& renderer = kd::CKDApp::GetKDApp()->GetRenderer();
    const double window = double(renderer.GetWidth()) * double(renderer.GetHeight());
    // Per frame drawn where it changed: a count, or pixels as a share of
    // the window (-1 where not counted).
    const auto perFrame = [&](double n, bool pixels) {
        return n < 0 ? -1.0 : sent.Damaged > 0 && window > 0 ? n / sent.Damaged / (pixels ? window : 1.0) : 0.0;
    };
    out["frame"] = Median(frame);
    out["update"] = Median(update);
    out["draw"] = Median(draw);
    out["main"] = mainCpu / frames;
    out["all"] = allCpu / frames;
    out["main_update"] = mainParts[0] / frames;
    out["main_build"] = mainParts[1] / frames;
    out["main_end"] = mainParts[2] / frames;
    out["draws"] = sent.Draws / frames;
    out["damaged_frames"] = sent.Damaged / frames;
    out["box_frames"] = sent.Boxes < 0 ? -1.0 : sent.Boxes / frames;
    out["damaged_share"] = perFrame(sent.DamagedPixels, true);
    out["shaded_share"] = perFrame(sent.ShadedPixels, true);
    out["layer_share"] = perFrame(sent.LayerPixels, true);
    out["region_share"] = perFrame(sent.RegionPixels, true);
    out["region_rects"] = perFrame(sent.RegionRects, false);
    out["scissored"] = perFrame(sent.Scissored, false);
    out["particles"] = particles / frames;
    out["bricks_replaced"] = scene.BricksReplaced();
    out["particles_pictured"] = scene.ParticlesPictured();
#ifndef QV_BENCH_EARLIER_TREE
    if (out["in_runs"] != (gl.DrawsInRuns() ? 1 : 0))
    {
        std::printf("busy frame: the way draws are sent changed while the frames were timed\n");
        return false;
    }
#endif
    return true;
}

/// One run of the busy case: the scene drawn where it changed, drawn whole,
/// and with fewer bricks, each printed as a line of its own.
bool RunBusy()
{
    Figures changed, whole, fewer;
    if (!PlayBusy(kBricks, kTimedFrames, false, changed) || !PlayBusy(kBricks, kWholeFrames, true, whole) ||
        !PlayBusy(kFewerBricks, kCountedFrames, false, fewer))
        return false;
    PrintRun("busy", changed);
    PrintRun("busy-whole", whole);
    PrintRun("busy-fewer", Figures{{"draws", fewer["draws"]}});
#ifndef QV_BENCH_EARLIER_TREE
    // What the runs cost: the same play drawn where it changed, its draws
    // sent in runs and as they come.
    Figures inRuns, asTheyCome;
    if (!PlayBusy(kBricks, kTimedFrames, false, inRuns, Runs::Always) ||
        !PlayBusy(kBricks, kTimedFrames, false, asTheyCome, Runs::Never))
        return false;
    PrintRun("busy-in-runs", inRuns);
    PrintRun("busy-as-they-come", asTheyCome);
#endif
    return true;
}

#ifndef QV_BENCH_EARLIER_TREE
/// Lifts the bound on the draws a frame drawn where it changed may send
/// beyond the whole frame's, where the tree has one.
template <class Costs>
auto AllowEveryDraw(Costs& costs, int) -> decltype(costs.ExtraDraws = 0, void())
{
    costs.ExtraDraws = UINT32_MAX / 2;
}
template <class Costs>
void AllowEveryDraw(Costs&, long)
{
}
#endif

/// How the frames of a run of the changing pieces are sent.
enum class SendWay
{
    Changed, ///< drawn where they changed, the way the renderer chooses
    Whole,
    Region, ///< in the region of their damage, forced by the costs
    Boxes,  ///< in the boxes of their damage, forced by the costs
};
const char* const kSendWays[] = {"changed", "whole", "region", "boxes"};

/// One run of the changing pieces at one size and order, one way.
bool RunChanging(int pieces, bool over, SendWay way)
{
    if (way == SendWay::Region || way == SendWay::Boxes)
    {
#ifdef QV_BENCH_EARLIER_TREE
        std::printf("changing pieces: an earlier tree sends its frames its own way only\n");
        return false;
#else
        // Only the pixels shaded count, the other way drawn where changed
        // priced past anything, and the draws the way needs allowed.
        qv::graphics::opengl::FrameCosts costs;
        costs.Draw = costs.Scissor = costs.Pass = costs.Piece = costs.Tile = costs.PieceRaster = costs.Work =
            costs.Find = costs.PresentPixel = 0;
        costs.Pixel = costs.ClearPixel = costs.CopyPixel = 1;
        (way == SendWay::Region ? costs.Pass : costs.Work) = 1e12;
        AllowEveryDraw(costs, 0);
        qv::graphics::opengl::COpenGL::Get().SetFrameCosts(costs);
#endif
    }
    const bool whole = way == SendWay::Whole;
    ChangingPieces scene(pieces, over);
    SeedDrawsAgain();
    if (!scene.Ok() || !scene.Start())
    {
        std::printf("changing pieces: %s\n", scene.Why().c_str());
        return false;
    }
    if (scene.Pieces() != pieces)
    {
        std::printf("changing pieces: the level holds %d of its %d small bricks\n", scene.Pieces(), pieces);
        return false;
    }
    std::vector<double> frames;
    const SentSoFar before = Sent();
    const double main0 = CpuMs(CLOCK_THREAD_CPUTIME_ID), all0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < kChangingFrames; ++i)
        frames.push_back(scene.Frame(whole));
    const double main = CpuMs(CLOCK_THREAD_CPUTIME_ID) - main0, all = CpuMs(CLOCK_PROCESS_CPUTIME_ID) - all0;
    const SentSoFar sent = Between(before, Sent());
    const auto perDamaged = [&sent](double n) { return n < 0 ? -1.0 : sent.Damaged > 0 ? n / sent.Damaged : 0.0; };
    Figures f;
    f["frame"] = Median(frames);
    f["longest"] = *std::max_element(frames.begin(), frames.end());
    f["main"] = main / kChangingFrames;
    f["all"] = all / kChangingFrames;
    f["draws"] = sent.Draws / kChangingFrames;
    f["resident"] = bench::ResidentMb();
    f["peak"] = PeakResidentMb();
    f["damaged_frames"] = sent.Damaged;
    f["box_frames"] = sent.Boxes;
    f["whole_by_choice"] = sent.WholeByChoice;
    f["whole_frames"] = sent.Whole;
    f["kept_frames"] = sent.Kept;
    f["region_rects"] = perDamaged(sent.RegionRects);
    f["scissored"] = perDamaged(sent.Scissored);
    f["shaded_damaged"] = sent.ShadedPixels < 0 || sent.DamagedPixels <= 0 ? -1.0 : sent.ShadedPixels / sent.DamagedPixels;
    PrintRun("changing", f);
    return true;
}

// ---------------------------------------------------------------- the rounds

/// A program the rounds run: this build's, the reference's or the previous
/// build's.
struct Program
{
    std::string Name;
    std::string Path;
};

/// Runs `program` with `args` on the data set in `data` and gathers the
/// figures of the lines it prints ("run NAME ..."), by NAME; its other
/// lines are printed as they are. False when it could not be run or did not
/// end with 0.
bool RunProgram(const Program& program, const std::vector<std::string>& args, const std::string& data,
                std::map<std::string, Figures>& out)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0)
    {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0)
    {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        setenv("QV_DATA_DIR", data.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program.Path.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.Path.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("run ", 0) != 0)
        {
            std::printf("  %s: %s\n", program.Name.c_str(), line.c_str());
            continue;
        }
        std::istringstream words(line.substr(4));
        std::string name, word;
        words >> name;
        Figures& f = out[name];
        while (words >> word)
        {
            const size_t eq = word.find('=');
            if (eq != std::string::npos)
                f[word.substr(0, eq)] = std::strtod(word.c_str() + eq + 1, nullptr);
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// The median over the rounds of one figure (-1 when a round did not count it).
double MedianOf(const std::vector<Figures>& rounds, const char* key)
{
    std::vector<double> v;
    for (const Figures& f : rounds)
    {
        const auto it = f.find(key);
        if (it == f.end() || it->second < 0)
            return -1.0;
        v.push_back(it->second);
    }
    return v.empty() ? -1.0 : Median(v);
}
double SumOf(const std::vector<Figures>& rounds, const char* key)
{
    double sum = 0;
    for (const Figures& f : rounds)
    {
        const auto it = f.find(key);
        if (it == f.end() || it->second < 0)
            return -1.0;
        sum += it->second;
    }
    return sum;
}
/// Each round's ratio of a figure, "a / b" as text.
std::string RoundByRound(const std::vector<Figures>& a, const std::vector<Figures>& b, const char* key)
{
    std::string text;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    {
        char one[32];
        std::snprintf(one, sizeof one, "%s%.2fx", i ? ", " : "", a[i].at(key) / b[i].at(key));
        text += one;
    }
    return text;
}

/// A figure as `format` prints it, or "-" where it was not counted.
std::string Cell(double value, const char* format)
{
    if (value < 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

/// `part` / `whole` as a cell: "-" where there is no whole (no frame was
/// drawn where it changed, so nothing was damaged).
std::string PerCell(double part, double whole)
{
    return Cell(whole > 0 ? part / whole : -1.0, "%.2fx");
}

/// What "no worse" allows of a figure against the build before: the spread
/// of the rounds' medians on a loaded machine.
constexpr double kNoWorse = 1.05;

/// Prints a goal line; answers whether it is met.
bool Goal(const std::string& what, bool met)
{
    std::printf("goal: %s: %s\n", what.c_str(), met ? "met" : "NOT met");
    return met;
}

struct Options
{
    bool Busy = true, Changing = true;
    int Rounds = 3;
    std::vector<int> Sizes{kChangingSizes, kChangingSizes + 3};
    std::vector<bool> Orders{false, true};
    std::string Reference, Previous;
    /// The runs' window ("WxH"; empty: the game's own).
    std::string Window;
    /// The arguments every run is given besides its own.
    std::vector<std::string> RunArguments(std::vector<std::string> own) const
    {
        if (!Window.empty())
            own.push_back("--window=" + Window);
        return own;
    }
};

/// The busy case, round by round; answers whether its runs ended well and
/// its goals hold.
bool BusyRounds(const Options& o, const std::vector<Program>& programs, const std::string& data)
{
    // By program: the rounds' figures drawn where changed, drawn whole, and
    // with fewer bricks.
    std::map<std::string, std::vector<Figures>> changed, whole, fewer, inRuns, asTheyCome;
    const std::string loadBefore = bench::Load();
    bool ran = true;
    for (int round = 0; round < o.Rounds; ++round)
        for (size_t k = 0; k < programs.size(); ++k)
        {
            const Program& p = programs[(k + size_t(round)) % programs.size()];
            std::map<std::string, Figures> got;
            if (!RunProgram(p, o.RunArguments({"--run=busy"}), data, got) || !got.count("busy") || !got.count("busy-whole") ||
                !got.count("busy-fewer"))
            {
                std::printf("busy frame: a run of %s failed\n", p.Name.c_str());
                ran = false;
                continue;
            }
            changed[p.Name].push_back(got["busy"]);
            whole[p.Name].push_back(got["busy-whole"]);
            fewer[p.Name].push_back(got["busy-fewer"]);
            if (got.count("busy-in-runs") && got.count("busy-as-they-come"))
            {
                inRuns[p.Name].push_back(got["busy-in-runs"]);
                asTheyCome[p.Name].push_back(got["busy-as-they-come"]);
            }
        }
    if (changed["ours"].empty())
        return false;
    std::printf("\nbusy level frame, %d frames a run (drawn whole: %d), in a window of %s, medians of %d round(s) "
                "(load before %s, after %s):\n",
                kTimedFrames, kWholeFrames, o.Window.empty() ? "1024x768" : o.Window.c_str(), o.Rounds,
                loadBefore.c_str(), bench::Load().c_str());
    std::printf("%-22s %9s %9s %9s %9s %9s %27s %7s %7s %8s %8s\n", "program", "frame", "update", "draw", "main",
                "all", "main: update/build/end", "draws", "at 100", "changed", "boxes");
    for (const Program& p : programs)
        for (int w = 0; w < 2 && !changed[p.Name].empty(); ++w)
        {
            const std::vector<Figures>& r = w == 0 ? changed[p.Name] : whole[p.Name];
            const double boxes = MedianOf(r, "box_frames");
            std::printf("%-22s %6.3f ms %6.3f ms %6.3f ms %6.3f ms %6.3f ms %7.3f / %5.3f / %5.3f ms %7.1f %7s "
                        "%7.1f%% %8s\n",
                        (p.Name + (w == 0 ? "" : " drawn whole")).c_str(), MedianOf(r, "frame"), MedianOf(r, "update"),
                        MedianOf(r, "draw"), MedianOf(r, "main"), MedianOf(r, "all"), MedianOf(r, "main_update"),
                        MedianOf(r, "main_build"), MedianOf(r, "main_end"), MedianOf(r, "draws"),
                        Cell(w == 0 ? MedianOf(fewer[p.Name], "draws") : -1.0, "%.1f").c_str(),
                        100.0 * MedianOf(r, "damaged_frames"), Cell(boxes < 0 ? -1.0 : 100.0 * boxes, "%.1f%%").c_str());
        }
    const std::vector<Figures>& ours = changed["ours"];
    std::printf("ours drawn where changed: damage %.1f%% of the window, region %.1f%% in %.1f rectangles with %.1f "
                "draws cut by the scissor, shaded %.1f%% (%s the damaged pixels), layers over what changed %s; "
                "%.0f live particles\n",
                100.0 * MedianOf(ours, "damaged_share"), 100.0 * MedianOf(ours, "region_share"),
                MedianOf(ours, "region_rects"), MedianOf(ours, "scissored"), 100.0 * MedianOf(ours, "shaded_share"),
                PerCell(MedianOf(ours, "shaded_share"), MedianOf(ours, "damaged_share")).c_str(),
                PerCell(MedianOf(ours, "layer_share"), MedianOf(ours, "damaged_share")).c_str(),
                MedianOf(ours, "particles"));
    if (!inRuns["ours"].empty())
    {
        const std::vector<Figures>&runs = inRuns["ours"], &come = asTheyCome["ours"];
        std::printf("the runs' cost, ours drawn where changed (the same play, %s drawn as the window asks): main "
                    "thread %.3f ms in runs, %.3f ms each draw as it comes, %.2fx (round by round %s); of it the "
                    "frame's end (what changed, sending, GL) %.3f / %.3f ms, %.2fx; all threads %.3f / %.3f ms, "
                    "%.2fx; GL draws a frame %.1f / %.1f\n",
                    MedianOf(ours, "in_runs") > 0.5 ? "in runs" : "as they come", MedianOf(runs, "main"),
                    MedianOf(come, "main"), MedianOf(runs, "main") / MedianOf(come, "main"),
                    RoundByRound(runs, come, "main").c_str(), MedianOf(runs, "main_end"), MedianOf(come, "main_end"),
                    MedianOf(runs, "main_end") / MedianOf(come, "main_end"), MedianOf(runs, "all"),
                    MedianOf(come, "all"), MedianOf(runs, "all") / MedianOf(come, "all"), MedianOf(runs, "draws"),
                    MedianOf(come, "draws"));
    }
    bool met = ran;
    for (const char* other : {"reference", "previous"})
    {
        const std::vector<Figures>& r = changed[other];
        if (r.empty())
            continue;
        std::printf("ours / %s: frame %.2fx, main thread %.2fx (round by round %s), all threads %.2fx (round by "
                    "round %s)\n",
                    other, MedianOf(ours, "frame") / MedianOf(r, "frame"), MedianOf(ours, "main") / MedianOf(r, "main"),
                    RoundByRound(ours, r, "main").c_str(), MedianOf(ours, "all") / MedianOf(r, "all"),
                    RoundByRound(ours, r, "all").c_str());
    }
    if (!changed["reference"].empty())
    {
        // In the game's own window the draws go as they came before the runs,
        // and cost no more than they did; a scaled window pays for its runs.
        const bool ownWindow = o.Window.empty() || o.Window == "1024x768";
        const double most = ownWindow ? 1.0 : 1.2;
        met = Goal(std::string("main thread at most ") + (ownWindow ? "1.0" : "1.2") + "x the reference's",
                   MedianOf(ours, "main") <= most * MedianOf(changed["reference"], "main")) &&
              met;
    }
    if (!changed["previous"].empty())
        met = Goal("all threads no worse than the previous build's (at most 1.05x: the rounds' own spread)",
                   MedianOf(ours, "all") <= kNoWorse * MedianOf(changed["previous"], "all")) &&
              met;
    // The goals set before these, which they restate: printed, not judged.
    const std::vector<Figures>& ourWhole = whole["ours"];
    std::printf("earlier figures (restated by the goals above): drawn where changed / drawn whole on the main thread "
                "%.2fx; main thread %.3f ms, all threads %.3f ms; %+.1f draw calls at 300 bricks against 100; shaded "
                "%s the damaged pixels\n",
                MedianOf(ours, "main") / MedianOf(ourWhole, "main"), MedianOf(ours, "main"), MedianOf(ours, "all"),
                MedianOf(ours, "draws") - MedianOf(fewer["ours"], "draws"),
                PerCell(MedianOf(ours, "shaded_share"), MedianOf(ours, "damaged_share")).c_str());
    met = Goal("frame at most 25% of the 16.7 ms budget", MedianOf(ours, "frame") <= kBudgetMs / 4.0) && met;
    return met;
}

/// The changing pieces, round by round; answers whether its runs ended well
/// and its goals hold.
bool ChangingRounds(const Options& o, const std::vector<Program>& programs, const std::string& data)
{
    struct Way
    {
        std::string Name;
        const Program* Runs;
        SendWay Sent;
    };
    std::vector<Way> ways{{"ours", &programs[0], SendWay::Changed},
                          {"ours whole", &programs[0], SendWay::Whole},
                          {"ours region", &programs[0], SendWay::Region},
                          {"ours boxes", &programs[0], SendWay::Boxes}};
    for (const Program& p : programs)
        if (p.Name == "reference")
            ways.push_back({"reference", &p, SendWay::Changed});
    // By pieces, order and way: the rounds' figures.
    std::map<std::pair<int, bool>, std::map<std::string, std::vector<Figures>>> runs;
    const std::string loadBefore = bench::Load();
    bool ran = true;
    for (int round = 0; round < o.Rounds; ++round)
        for (const int pieces : o.Sizes)
            for (const bool over : o.Orders)
                for (size_t k = 0; k < ways.size(); ++k)
                {
                    const Way& w = ways[(k + size_t(round)) % ways.size()];
                    std::map<std::string, Figures> got;
                    if (!RunProgram(*w.Runs,
                                    o.RunArguments({"--run=changing", "--pieces=" + std::to_string(pieces),
                                                    std::string("--order=") + (over ? "over" : "under"),
                                                    std::string("--way=") + kSendWays[int(w.Sent)]}),
                                    data, got) ||
                        !got.count("changing"))
                    {
                        std::printf("changing pieces: a run of %s at %d pieces failed\n", w.Name.c_str(), pieces);
                        ran = false;
                        continue;
                    }
                    runs[{pieces, over}][w.Name].push_back(got["changing"]);
                }
    std::printf("\nmany small pieces changing every frame and a large picture, %d frames a run, a process a run, in "
                "a window of %s, medians of %d round(s) (load before %s, after %s):\n",
                kChangingFrames, o.Window.empty() ? "1024x768" : o.Window.c_str(), o.Rounds, loadBefore.c_str(),
                bench::Load().c_str());
    std::printf("%6s %-6s %-12s %9s %9s %9s %9s %7s %10s %10s  %s\n", "pieces", "large", "way", "frame", "longest",
                "main", "all", "draws", "resident", "peak",
                "frames of all rounds: region / boxes / whole as it cost less / whole / kept");
    bool met = ran;
    for (const int pieces : o.Sizes)
        for (const bool over : o.Orders)
        {
            auto& at = runs[{pieces, over}];
            const char* order = over ? "over" : "under";
            for (const Way& w : ways)
            {
                const std::vector<Figures>& r = at[w.Name];
                if (r.empty())
                    continue;
                double longest = 0;
                for (const Figures& f : r)
                    longest = std::max(longest, f.at("longest"));
                // An earlier tree tells no region from boxes, nor whole by choice.
                const double boxes = SumOf(r, "box_frames"), byChoice = SumOf(r, "whole_by_choice");
                const std::string ways =
                    boxes < 0 ? "drawn where changed " + Cell(SumOf(r, "damaged_frames"), "%.0f") + ", whole " +
                                    Cell(SumOf(r, "whole_frames"), "%.0f")
                              : Cell(SumOf(r, "damaged_frames") - boxes, "%.0f") + " / " + Cell(boxes, "%.0f") + " / " +
                                    Cell(byChoice, "%.0f") + " / " +
                                    Cell(SumOf(r, "whole_frames") - byChoice, "%.0f");
                std::printf("%6d %-6s %-12s %6.2f ms %6.2f ms %6.2f ms %6.2f ms %7.1f %7.1f MB %7.1f MB  %s / %.0f\n",
                            pieces, order, w.Name.c_str(), MedianOf(r, "frame"), longest, MedianOf(r, "main"),
                            MedianOf(r, "all"), MedianOf(r, "draws"), MedianOf(r, "resident"), MedianOf(r, "peak"),
                            ways.c_str(), SumOf(r, "kept_frames"));
            }
            const std::vector<Figures>& ours = at["ours"];
            const std::vector<Figures>& whole = at["ours whole"];
            const std::vector<Figures>& reference = at["reference"];
            if (ours.empty() || whole.empty())
                continue;
            const double memory = MedianOf(ours, "resident") - MedianOf(whole, "resident");
            std::printf("%6d %-6s ours / whole: frame %.2fx, main %.2fx, all %.2fx, resident %+.1f MB (peak %+.1f "
                        "MB); drawn where changed: %s rectangles and %s scissored draws a frame, shaded %s the "
                        "damaged pixels\n",
                        pieces, order, MedianOf(ours, "frame") / MedianOf(whole, "frame"),
                        MedianOf(ours, "main") / MedianOf(whole, "main"), MedianOf(ours, "all") / MedianOf(whole, "all"),
                        memory, MedianOf(ours, "peak") - MedianOf(whole, "peak"),
                        Cell(MedianOf(ours, "region_rects"), "%.1f").c_str(),
                        Cell(MedianOf(ours, "scissored"), "%.1f").c_str(),
                        Cell(MedianOf(ours, "shaded_damaged"), "%.2fx").c_str());
            for (const char* forced : {"ours region", "ours boxes"})
            {
                const std::vector<Figures>& r = at[forced];
                if (!r.empty())
                    std::printf("%6d %-6s %s / whole: frame %.2fx, main %.2fx, all %.2fx, resident %+.1f MB (peak %+.1f "
                                "MB), %.1f draws a frame\n",
                                pieces, order, forced, MedianOf(r, "frame") / MedianOf(whole, "frame"),
                                MedianOf(r, "main") / MedianOf(whole, "main"), MedianOf(r, "all") / MedianOf(whole, "all"),
                                MedianOf(r, "resident") - MedianOf(whole, "resident"),
                                MedianOf(r, "peak") - MedianOf(whole, "peak"), MedianOf(r, "draws"));
            }
            bool here = memory <= 10.0 && MedianOf(ours, "draws") <= 64.0;
            std::string what = std::to_string(pieces) + " pieces, large picture " + order +
                               ": resident within 10 MB of the frames sent whole, at most 64 draws a frame";
            if (!reference.empty())
            {
                const double frame = MedianOf(ours, "frame") / MedianOf(reference, "frame");
                const double main = MedianOf(ours, "main") / MedianOf(reference, "main");
                std::printf("%6d %-6s ours / reference: frame %.2fx (round by round %s), main %.2fx (%s), all %.2fx, "
                            "resident %+.1f MB\n",
                            pieces, order, frame, RoundByRound(ours, reference, "frame").c_str(), main,
                            RoundByRound(ours, reference, "main").c_str(),
                            MedianOf(ours, "all") / MedianOf(reference, "all"),
                            MedianOf(ours, "resident") - MedianOf(reference, "resident"));
                here = here && frame <= 1.1 && main <= 1.5;
                what += ", frame at most 1.1x and main thread at most 1.5x the reference's";
            }
            met = Goal(what, here) && met;
        }
    // The goals set for the large picture under the pieces that the goals
    // above do not restate: the frame at the largest size, and its longest.
    bool earlier = true;
    double medium = 0, largest = 0, longest = 0;
    std::string mainOverWhole;
    for (const int pieces : o.Sizes)
    {
        auto& at = runs[{pieces, false}];
        const std::vector<Figures>& ours = at["ours"];
        const std::vector<Figures>& whole = at["ours whole"];
        if (ours.empty() || whole.empty())
            continue;
        char ratio[96];
        std::snprintf(ratio, sizeof ratio, "%s%d: %.2fx / %.2fx", mainOverWhole.empty() ? "" : ", ", pieces,
                      MedianOf(ours, "main") / MedianOf(whole, "main"), MedianOf(ours, "all") / MedianOf(whole, "all"));
        mainOverWhole += ratio;
        if (pieces == kChangingSizes[1])
            medium = MedianOf(ours, "frame");
        if (pieces == kChangingSizes[2])
        {
            largest = MedianOf(ours, "frame");
            for (const Figures& f : ours)
                longest = std::max(longest, f.at("longest"));
        }
    }
    if (!mainOverWhole.empty())
        std::printf("earlier figures (restated by the goals against the reference): large picture under, drawn where "
                    "changed / drawn whole, main thread / all threads, at %s\n",
                    mainOverWhole.c_str());
    if (medium > 0 && largest > 0)
    {
        std::printf("frame at %d pieces / at %d (large picture under): %.2fx\n", kChangingSizes[2], kChangingSizes[1],
                    largest / medium);
        earlier = earlier && largest <= 4.0 * medium;
    }
    if (largest > 0)
        earlier = earlier && longest <= kChangingLongestGoalMs;
    if (largest > 0)
        met = Goal("large picture under: " + std::to_string(kChangingSizes[1]) + " to " +
                       std::to_string(kChangingSizes[2]) + " pieces at most 4x the frame, at " +
                       std::to_string(kChangingSizes[2]) + " no frame over 50 ms",
                   earlier) &&
              met;
    return met;
}

/// Reads the value of an option "--name=value" into `value`.
bool OptionValue(const char* arg, const char* name, std::string& value)
{
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=')
        return false;
    value = arg + n + 1;
    return true;
}

/// The path of this program.
std::string ThisProgram()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "";
    path[n] = 0;
    return path;
}

/// Reads "WxH" into the window's size; false when it is not one.
bool WindowSize(const std::string& text, int& width, int& height)
{
    char rest = 0;
    return std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &rest) == 2 && width > 0 && height > 0;
}

/// Draws the game from here on into a hidden window of `width` x `height`
/// pixels with the game's own GL context, the game's screen scaled into it
/// as into a player's window of that size (the offscreen driver keeps a
/// window's buffer at the size it was made with, so the game's own window
/// cannot be given another). Answers the window, or null (with a line) when
/// the renderer does not draw for that size.
SDL_Window* ScaledView(int width, int height)
{
    qv::core::CStandaloneApplicationLinux* platform = qv::core::CStandaloneApplicationLinux::GetInstance();
    SDL_Window* view = platform && platform->GetContext()
                           ? SDL_CreateWindow("bench view", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN)
                           : nullptr;
    if (!view || SDL_GL_MakeCurrent(view, platform->GetContext()) != 0)
    {
        std::printf("no window of %dx%d to draw into: %s\n", width, height, SDL_GetError());
        if (view)
            SDL_DestroyWindow(view);
        return nullptr;
    }
    qv::graphics::CRenderer& renderer = kd::CKDApp::GetKDApp()->GetRenderer();
    renderer.InitWindow(false, true, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (renderer.GetWidth() == width && renderer.GetHeight() == height)
        return view;
    std::printf("the renderer draws for %dx%d, not %dx%d\n", renderer.GetWidth(), renderer.GetHeight(), width, height);
    SDL_GL_MakeCurrent(platform->GetWindow(), platform->GetContext());
    SDL_DestroyWindow(view);
    return nullptr;
}

/// One run, in the game started for real (in a window of `window`, "WxH",
/// where given); answers the exit status.
int OneRun(const std::string& run, int pieces, bool over, SendWay way, const std::string& window)
{
    qv::core::SetAlertCaptureHook([](const std::string& title, const std::string& text) {
        Problems().push_back("alert: " + title + ": " + text);
    });
    qv::diag::CLog::Instance().SetObserver([](const char* channel, int level, const std::string& text) {
        if (level >= qv::diag::LogWarning && Problems().size() < 20)
            Problems().push_back(std::string(channel ? channel : "") + ": " + text);
    });
    const int status = bench::WithRealGame("busy", [&](const std::filesystem::path&) {
        int width = 0, height = 0;
        SDL_Window* view = nullptr;
        if (!window.empty() && (!WindowSize(window, width, height) || !(view = ScaledView(width, height))))
            return 1;
        // The same draws in every run, so runs compare.
        std::srand(1);
        qv::graphics::SeedParticleRandom();
        const bool ok = run == "busy" ? RunBusy() : RunChanging(pieces, over, way);
        if (view)
        {
            // The game's own window again for its shutdown.
            const qv::core::CStandaloneApplicationLinux* platform = qv::core::CStandaloneApplicationLinux::GetInstance();
            SDL_GL_MakeCurrent(platform->GetWindow(), platform->GetContext());
            SDL_DestroyWindow(view);
        }
        return ok ? 0 : 1;
    });
    qv::diag::CLog::Instance().SetObserver(nullptr);
    qv::core::SetAlertCaptureHook(nullptr);
    for (const std::string& line : Problems())
        std::printf("logged: %s\n", line.c_str());
    std::fflush(stdout);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    std::string run, value;
    int pieces = 0;
    bool over = false;
    SendWay way = SendWay::Changed;
    for (int i = 1; i < argc; ++i)
    {
        const char* a = argv[i];
        if (OptionValue(a, "--run", value))
            run = value;
        else if (OptionValue(a, "--case", value) && (value == "busy" || value == "changing"))
        {
            o.Busy = value == "busy";
            o.Changing = value == "changing";
        }
        else if (OptionValue(a, "--rounds", value) && std::atoi(value.c_str()) > 0)
            o.Rounds = std::atoi(value.c_str());
        else if (OptionValue(a, "--pieces", value) && std::atoi(value.c_str()) > 0)
            o.Sizes = {pieces = std::atoi(value.c_str())};
        else if (OptionValue(a, "--order", value) && (value == "under" || value == "over"))
            o.Orders = {over = value == "over"};
        else if (OptionValue(a, "--way", value) &&
                 std::find(std::begin(kSendWays), std::end(kSendWays), value) != std::end(kSendWays))
            way = SendWay(std::find(std::begin(kSendWays), std::end(kSendWays), value) - std::begin(kSendWays));
        else if (OptionValue(a, "--reference", value))
            o.Reference = value;
        else if (OptionValue(a, "--previous", value))
            o.Previous = value;
        else if (int w = 0, h = 0; OptionValue(a, "--window", value) && WindowSize(value, w, h))
            o.Window = value;
        else
        {
            std::printf("usage: %s [--case=busy|changing] [--rounds=N] [--pieces=N] [--order=under|over] "
                        "[--window=WxH] [--reference=PATH] [--previous=PATH]\n"
                        "       %s --run=busy | --run=changing --pieces=N --order=under|over "
                        "--way=changed|whole|region|boxes [--window=WxH]\n",
                        argv[0], argv[0]);
            return 2;
        }
    }
    if (run == "busy" || (run == "changing" && pieces > 0))
        return OneRun(run, pieces, over, way, o.Window);
    if (!run.empty())
    {
        std::printf("--run=%s: not a run (busy, or changing with --pieces)\n", run.c_str());
        return 2;
    }
    std::vector<Program> programs{{"ours", ThisProgram()}};
    if (!o.Reference.empty())
        programs.push_back({"reference", o.Reference});
    if (!o.Previous.empty())
        programs.push_back({"previous", o.Previous});
    for (const Program& p : programs)
        if (access(p.Path.c_str(), X_OK) != 0)
        {
            std::printf("%s: %s is not a program\n", p.Name.c_str(), p.Path.c_str());
            return 2;
        }
    const std::string data = qv::core::GetResourceFolder();
    std::printf("load average before the runs: %s\n", bench::Load().c_str());
    // One untimed run of each program first: the first run pays for reading
    // the program, the data and the GL driver from disk, which no later run
    // does, and every first round begins with ours.
    for (const Program& p : programs)
    {
        std::map<std::string, Figures> warmUp;
        if (!RunProgram(p, o.RunArguments({"--run=busy"}), data, warmUp) || !warmUp.count("busy"))
            std::printf("%s: its warm-up run failed\n", p.Name.c_str());
    }
    bool met = true;
    if (o.Busy)
        met = BusyRounds(o, programs, data) && met;
    if (o.Changing)
        met = ChangingRounds(o, programs, data) && met;
    std::printf("load average after all runs: %s\n", bench::Load().c_str());
    std::fflush(stdout);
    return met ? 0 : 1;
}
