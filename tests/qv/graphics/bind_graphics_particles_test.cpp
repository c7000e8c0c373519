// Particle systems through the engine's Lua API: the script
// tests/qv/graphics/scripts/particles.lua, one test function each. The
// systems run on timers of the process's time manager, whose clock the
// scripts move by hand, and draw into the offscreen GL window.
#include "ScriptScreen.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/FontTextureHook.h"
#include "qv/graphics/ParticleLibrary.h"
#include "qv/graphics/ParticleSystem.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"
#include "qv/lua/BindingFixture.h"
#include "qv/misc/GamePack.h"
#include "support/TempFolder.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace qv::graphics;
using qv::core::CTimeManager;

namespace {

// "rain" emits 10 a second for ever; "still" too, without moving them;
// "burst" 20 at once that live 300 ms, drawn with the texture "dot"; "short"
// stops emitting after 500 ms; "cap300" holds 300 particles.
const char kParticles[] =
    "<?xml version=\"1.0\"?>\n<particles>\n"
    "  <particle id=\"rain\" emission=\"10\" flags=\"2048\" life_time_min=\"2000\" life_time_max=\"2000\"\n"
    "            max_life_particles=\"100\" start_speed_min=\"50\" start_speed_max=\"50\"/>\n"
    "  <particle id=\"still\" emission=\"10\" flags=\"2048\" life_time_min=\"5000\" life_time_max=\"5000\"\n"
    "            max_life_particles=\"100\"/>\n"
    "  <particle id=\"burst\" emission=\"20\" flags=\"4096\" life_time_min=\"300\" life_time_max=\"300\"\n"
    "            max_life_particles=\"100\" start_speed_min=\"100\" start_speed_max=\"200\" spread=\"6.29\"\n"
    "            size=\"1 1 1 0 0\" mid_color=\"-1\" tex_id=\"dot\"/>\n"
    "  <particle id=\"short\" emission=\"10\" system_life_time=\"500\" life_time_min=\"100\" life_time_max=\"100\"\n"
    "            max_life_particles=\"100\"/>\n"
    "  <particle id=\"cap300\" emission=\"100\" flags=\"2048\" life_time_max=\"2000\" max_life_particles=\"1000\"/>\n"
    "</particles>\n";

// Hand-moved time in milliseconds, read through the lambda given to UseClock. The fixture does not
// reset it, so the next case carries on from where the last one stopped instead of starting at
// zero again.
double g_Now = 0.0;
// These pointers lead to the running fixture's objects. The functions bound to Lua are plain
// functions without captured state, so they reach the fixture through them; the constructor sets
// the log and the group, SetUpDrawing the screen.
std::vector<std::string>* g_Log = nullptr;
qv::core::CGroupTimer* g_Game = nullptr;
test::CScriptScreen* g_Screen = nullptr;

/// One frame of `ms` on the time manager's clock.
void Frame(double ms)
{
    // The time has to move before the tick, since the tick reads the clock and would otherwise see
    // the old moment.
    g_Now += ms;
    CTimeManager::Instance().Tick();
}
int TimerCount() { return static_cast<int>(CTimeManager::Instance().GetTimerCount()); }
// Searches what the log observer collected since the fixture was made. A line is stored as
// channel, a bar and the text, so the part may match the channel as well as the message.
bool Logged(const char* part)
{
    for (const std::string& l : *g_Log)
        if (l.find(part) != std::string::npos)
            return true;
    return false;
}

// What a script cannot see of a system.
const qv::core::CTimer* TimerOf(const CParticleSystem* s) { return s->GetTimer(); }
// Compares addresses, so two systems that both have no timer count as sharing one.
bool SameTimer(const CParticleSystem* a, const CParticleSystem* b) { return a->GetTimer() == b->GetTimer(); }
bool TimerAttached(const qv::core::CTimer* t) { return t && t->IsAttached(); }
// False for a null timer as well as for one in another group, so a script cannot tell the two
// apart by this call alone.
bool TimerInGame(const qv::core::CTimer* t) { return t && t->GetGroup() == g_Game; }
int Capacity(const CParticleSystem* s) { return s->GetCapacity(); }
/// Live particles within `radius` of (x, y).
int Within(const CParticleSystem* s, float x, float y, float radius)
{
    int n = 0;
    // Only the first GetLifeParticlesCount() entries of the array are looked at. The edge counts
    // as inside: a particle 3 right of and 4 below the point is 5 away and is counted for a radius
    // of 5.
    for (unsigned i = 0; i < s->GetLifeParticlesCount(); ++i)
        n += std::hypot(s->GetParticles()[i].X - x, s->GetParticles()[i].Y - y) <= radius ? 1 : 0;
    return n;
}

// Null unless SetUpDrawing has run. LitPixels and ClearScreen use the screen without such a check,
// so they are for the drawing case alone.
CRenderer* ParticleRenderer() { return g_Screen ? g_Screen->Renderer() : nullptr; }
// Gives 0 to 3072 (64 x 48) lit pixels, or -1 when the window could not be read, so a script
// comparing with zero should know both outcomes.
int LitPixels() { return g_Screen->Lit(0, 0, test::CScriptScreen::kWidth, test::CScriptScreen::kHeight); }
void ClearScreen() { g_Screen->Clear(); }

class ParticleScript : public qvtest::BindingTest, public ::testing::WithParamInterface<const char*>
{
protected:
    // m_Tmp is declared before m_Cwd, so the folder is there when it becomes the working
    // directory, and on destruction the directory scope ends before the folder object goes.
    ParticleScript() : m_Cwd(m_Tmp.Path())
    {
        qv::misc::CGamePack::Reopen(nullptr);
        // The file must be written before the library loads below, and the working directory is
        // already the temporary folder by now.
        m_Tmp.Write("properties/particle.xml", kParticles);
        EXPECT_TRUE(CParticleLibrary::Instance().Load());
        SeedParticleRandom();
        // The clock is replaced before the first frame, so that the tick in Frame already reads
        // g_Now.
        qvtest::UseClock([] { return g_Now; });
        Frame(20); // settles the first step
        m_Game = CTimeManager::Instance().AttachGroupTimer("bind_particles");
        // The engine's own timer hangs in the same group as the one scripts see as "game", which
        // lets a script offer a system a timer that was not made by the script.
        m_EngineTimer = m_Game->AttachTimer();
        g_Game = m_Game.get();
        g_Log = &m_Log;
        // The observer captures this fixture and writes to m_Log, so the destructor has to take it
        // away before the members are destroyed.
        qv::diag::CLog::Instance().SetObserver([this](const char* channel, int, const std::string& text) {
            m_Log.push_back(std::string(channel) + "|" + text);
        });
        Declare([](qvbind::CHost& host) {
            using namespace qvbind;
            i::Namespace* g = NewNamespace("");
            AddFunction(g, Function("frame", &Frame));
            AddFunction(g, Function("timer_count", &TimerCount));
            AddFunction(g, Function("logged", &Logged));
            AddFunction(g, Function("timer_of", &TimerOf));
            AddFunction(g, Function("same_timer", &SameTimer));
            AddFunction(g, Function("timer_attached", &TimerAttached));
            AddFunction(g, Function("timer_in_game", &TimerInGame));
            AddFunction(g, Function("capacity", &Capacity));
            AddFunction(g, Function("within", &Within));
            AddFunction(g, Function("renderer", &ParticleRenderer));
            AddFunction(g, Function("lit_pixels", &LitPixels));
            AddFunction(g, Function("clear_screen", &ClearScreen));
            host.Insert(g);
        });
        qvbind::CurrentHostScope scope(&Lua());
        // The push leaves the object on the Lua stack and lua_setglobal pops it, so the stack is
        // level again after each pair. The objects are handed over by pointer while m_Game and
        // m_EngineTimer keep holding them.
        qvbind::i::PushByPointer(&Lua(), L(), m_Game.get());
        lua_setglobal(L(), "game");
        qvbind::i::PushByPointer(&Lua(), L(), m_EngineTimer.get());
        lua_setglobal(L(), "engine_timer");
    }
    ~ParticleScript() override
    {
        g_Game = nullptr;
        g_Log = nullptr;
        qv::diag::CLog::Instance().SetObserver({});
        // The group is removed from the process's time manager while m_Game still holds it, so
        // that the next case can attach a group of the same name afresh.
        CTimeManager::Instance().RemoveGroupTimer(m_Game.get());
        qvtest::UseSteadyClock();
    }

    /// The offscreen window to draw in and a white 4 x 4 texture "dot".
    void SetUpDrawing()
    {
        // A fatal failure inside Open only returns from Open; the wrapper makes this method stop
        // too, before anything asks for a GL texture.
        ASSERT_NO_FATAL_FAILURE(m_Screen.Open());
        CSurface* dot = m_Pool.AddSurface(4, 4, 0);
        ASSERT_TRUE(m_Pool.CreateTexture(dot));
        // Sixteen words, one for each of the 4 x 4 pixels, opaque white.
        ASSERT_TRUE(dot->UploadBits(std::vector<uint32_t>(16, 0xFFFFFFFFu).data()));
        m_Dot = CTexture(dot);
        // Ids other than "dot" find no texture. The previous lookup is kept so that TearDown can
        // put it back; this one points into the fixture.
        m_OldLookup = SetTextureLookup([this](const char* id) -> CTexture* { return std::strcmp(id, "dot") == 0 ? &m_Dot : nullptr; });
        // Set after the last step that can fail, so TearDown undoes the drawing setup only when it
        // was completed.
        m_Drawing = true;
        g_Screen = &m_Screen;
    }
    void TearDown() override
    {
        if (!m_Drawing)
            return;
        // The lookup goes back first, because it hands out the address of m_Dot, which is emptied
        // next. The pool's surfaces are released last, when neither the texture nor the renderer
        // is left to use them.
        SetTextureLookup(m_OldLookup);
        g_Screen = nullptr;
        m_Dot = CTexture();
        m_Screen.Close();
        m_Pool.ReleaseAll();
    }

    qvtest::TempFolder m_Tmp;
    qvtest::ScopedWorkingDirectory m_Cwd;
    qv::core::GroupTimerPtr m_Game;
    qv::core::TimerPtr m_EngineTimer;
    std::vector<std::string> m_Log;
    test::CScriptScreen m_Screen;
    CSurfacePool m_Pool;
    CTexture m_Dot;
    TextureLookup m_OldLookup;
    bool m_Drawing = false;
};

} // namespace

TEST_P(ParticleScript, Passes)
{
    // Only this case opens the GL window; the others run without a renderer.
    if (std::string(GetParam()) == "test_drawing")
    {
        ASSERT_NO_FATAL_FAILURE(SetUpDrawing());
    }
    ASSERT_TRUE(RunScript("tests/qv/graphics/scripts/particles.lua"));
    // Builds one chunk of two calls, for example "test_stop_emit() test.collect()", so the
    // collection comes after the test function has returned.
    EXPECT_TRUE(Run(std::string(GetParam()) + "() test.collect()"));
}

// The names are Lua functions in particles.lua and are pasted into the chunk as they stand.
// "test_drawing" is also compared in the test body, so renaming it means changing both places.
INSTANTIATE_TEST_SUITE_P(Lua, ParticleScript,
                         ::testing::Values("test_constants", "test_loading", "test_emission_on_a_manual_clock",
                                           "test_stop_emit", "test_dead_and_reset", "test_drop_old_pos",
                                           "test_emission_and_emitter_size", "test_copy_runs_on_its_own_timer",
                                           "test_the_script_timer_is_taken_over",
                                           "test_timers_that_are_not_the_scripts_to_give", "test_drawing"));
