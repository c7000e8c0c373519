// The video objects through the engine's Lua API: the script
// tests/qv/graphics/scripts/video.lua, one test function each, on tiny Theora
// clips made by the project's test-video writer, with sound on SDL's dummy
// audio driver, game time moved by hand and pictures drawn into the
// offscreen GL window.
#include "../../../tools/make_test_video/TestVideoWriter.h"
#include "ScriptScreen.h"
#include "qv/core/TimeManager.h"
#include "support/TestClock.h"
#include "qv/graphics/OpaqueVideo.h"
#include "qv/graphics/TextureManager.h"
#include "qv/graphics/TranslucentVideo.h"
#include "qv/graphics/VideoPlayer.h"
#include "qv/graphics/opengl/OpenGL.h"
#include "qv/lua/BindingFixture.h"
#include "qv/misc/GamePack.h"
#include "qv/sound/AudioManager.h"
#include "qv/sound/Sound.h"
#include "qv/sound/SoundDeclarations.h"
#include "qv/sound/backend/AudioDevice.h"
#include "support/TempFolder.h"
#include "support/sound/SoundFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

using namespace qv::graphics;
using qv::core::CAudioManager;
using qv::core::CTimeManager;

namespace {

// "loop": a 3 s tone, declared to repeat.
const char kSounds[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<sounds>\n"
                       "<sound id=\"loop\" file=\"sounds/tone.wav\" volume=\"100\" repeat=\"-1\""
                       " max_concurrent_sound_play=\"-1\"/>\n</sounds>\n";

// Game time in milliseconds, moved only by VideoFrame. It keeps its value from case to case and
// has no link to the real time that Wait lets pass.
double g_VideoNow = 0.0;
std::map<std::string, std::string>* g_Clips = nullptr;
test::CScriptScreen* g_VideoScreen = nullptr;

/// The path of a clip written for the test ("plain", "sound", "alpha", "wide"), or the name itself.
const char* Clip(const char* name)
{
    // Uses find, so an unknown name is not added to the map. It comes back unchanged, which lets a
    // script name a file that was not written. For a known clip the pointer leads into the map's
    // string and is good until the fixture goes.
    auto it = g_Clips->find(name);
    return it == g_Clips->end() ? name : it->second.c_str();
}
/// One game frame of `ms`: the time manager and then the audio manager move on.
void VideoFrame(double ms)
{
    // The clock moves first, then the timers, and the audio manager updates last, so sounds are
    // brought up to date after the timers of the same frame have run.
    g_VideoNow += ms;
    CTimeManager::Instance().Tick();
    CAudioManager::Instance().Update();
}
/// Real time passes (the player's worker decodes meanwhile).
void Wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
double WallMs()
{
    // The steady clock's zero is arbitrary, so only the difference of two readings means
    // something. It goes on while game time stands still.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A null player is not the current one, even when there is no current player at all.
bool IsCurrentPlayer(const CVideoPlayer* p) { return p && CVideoPlayer::GetCurrentPlayer() == p; }
bool HasCurrentPlayer() { return CVideoPlayer::GetCurrentPlayer() != nullptr; }
// The id goes to Lua as an int and SoundPauses casts it back to the unsigned type, so the value
// survives the round trip.
int SoundOf(const COpaqueVideo* v) { return static_cast<int>(v->GetPlayback().GetSoundId()); }
/// The pause count of a playing sound; -1 when there is no such sound.
int SoundPauses(int id)
{
    const qv::sound::CSound* s = CAudioManager::Instance().FindSound(static_cast<uint32_t>(id));
    // A sound that has gone gives -1 and one that plays unpaused gives 0, so a script can tell the
    // two apart.
    return s ? s->GetPauseCount() : -1;
}
int SurfaceCount() { return static_cast<int>(qv::core::CTextureManager::Instance().GetSurfaceCount()); }

CRenderer* VideoRenderer() { return g_VideoScreen->Renderer(); }
void ClearVideoScreen() { g_VideoScreen->Clear(); }
// Gives -1 when the window could not be read, not 0, so a failed read does not pass for a black
// rectangle.
int Lit(int x, int y, int w, int h) { return g_VideoScreen->Lit(x, y, w, h); }

class VideoScript : public qvtest::BindingTest, public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        // The window is opened before anything else; if that fails, the wrapper ends SetUp here
        // and the case does not run.
        ASSERT_NO_FATAL_FAILURE(m_Screen.Open());
        opengl::COpenGL::Get().ResetCache();
        m_Cwd = std::make_unique<qvtest::ScopedWorkingDirectory>(m_Folder.Path());
        qv::misc::CGamePack::Reopen(nullptr);
        // The hand-moved clock has to be in place before the first frame below, whose tick reads
        // it.
        qvtest::UseClock([] { return g_VideoNow; });
        VideoFrame(20); // settles the first step

        qv::sound::backend::SetOutputChoice(qv::sound::backend::OutputChoice::Auto); // SDL: its dummy driver here
        m_Folder.Write("properties/sounds.xml", kSounds);
        // An empty file, written so that the "sounds" folder exists when the tone is written into
        // it by the next line.
        m_Folder.Write("sounds/.keep", "");
        // 3 * 22050 samples of one channel at 22050 a second make 3 seconds. The path is relative
        // and lands in the temporary folder, which is the working directory by now.
        ASSERT_TRUE(soundtest::WriteFile("sounds/tone.wav", soundtest::MakeWav16(soundtest::Constant(3 * 22050, 1, 0.25f), 1, 22050)));
        qv::core::CSoundDeclarations declarations;
        ASSERT_TRUE(declarations.Load());
        // The sound file and its declaration must both exist before this point, since the types
        // come from what was just loaded.
        CAudioManager::Instance().LoadSoundTypes(declarations);

        // Each special clip changes one thing from the default options, so a difference from
        // "plain" in a test comes from the sound, the picture or the width.
        qvtestvideo::VideoOptions sound;
        sound.WithSound = true;
        qvtestvideo::VideoOptions alpha;
        alpha.Picture = qvtestvideo::HalfAlphaPicture();
        qvtestvideo::VideoOptions wide;
        wide.Width = 48;
        m_Clips["plain"] = m_Folder.Write("plain.ogv", qvtestvideo::MakeTheoraOgg(qvtestvideo::VideoOptions()));
        m_Clips["sound"] = m_Folder.Write("sound.ogv", qvtestvideo::MakeTheoraOgg(sound));
        m_Clips["alpha"] = m_Folder.Write("alpha.ogv", qvtestvideo::MakeTheoraOgg(alpha));
        m_Clips["wide"] = m_Folder.Write("wide.ogv", qvtestvideo::MakeTheoraOgg(wide));
        // Published after the map is filled, so the strings that Clip hands out are no longer
        // moved or replaced.
        g_Clips = &m_Clips;
        g_VideoScreen = &m_Screen;

        Declare([](qvbind::CHost& host) {
            using namespace qvbind;
            i::Namespace* g = NewNamespace("");
            AddFunction(g, Function("clip", &Clip));
            AddFunction(g, Function("frame", &VideoFrame));
            AddFunction(g, Function("wait", &Wait));
            AddFunction(g, Function("wall_ms", &WallMs));
            AddFunction(g, Function("is_current_player", &IsCurrentPlayer));
            AddFunction(g, Function("has_current_player", &HasCurrentPlayer));
            AddFunction(g, Function("sound_of", &SoundOf));
            AddFunction(g, Function("sound_pauses", &SoundPauses));
            AddFunction(g, Function("surface_count", &SurfaceCount));
            AddFunction(g, Function("renderer", &VideoRenderer));
            AddFunction(g, Function("clear_screen", &ClearVideoScreen));
            AddFunction(g, Function("lit", &Lit));
            host.Insert(g);
        });
    }
    void TearDown() override
    {
        Collect(); // the videos go while the managers they use are there
        g_VideoScreen = nullptr;
        g_Clips = nullptr;
        // The next case starts with a new audio manager, without the sounds and types of this one.
        // It must follow the collection above, which lets go of videos that may still play a
        // sound.
        CAudioManager::DestroyInstance();
        qvtest::UseSteadyClock();
        m_Screen.Close();
        // Ends the working directory scope while m_Folder still exists, so the folder is not the
        // current one when it is destroyed.
        m_Cwd.reset();
    }

    test::CScriptScreen m_Screen;
    qvtest::TempFolder m_Folder;
    // Held by pointer so that it can begin in the middle of SetUp and end in TearDown, not with
    // the fixture's own lifetime.
    std::unique_ptr<qvtest::ScopedWorkingDirectory> m_Cwd;
    std::map<std::string, std::string> m_Clips;
};

} // namespace

TEST_P(VideoScript, Passes)
{
    ASSERT_TRUE(RunScript("tests/qv/graphics/scripts/video.lua"));
    // The trailing collection runs after the test function has returned, so videos held only by
    // its locals can be collected while the window and the managers are still there.
    EXPECT_TRUE(Run(std::string(GetParam()) + "() test.collect()"));
}

// Names of functions in video.lua. Each gets a new fixture, which writes its clips and opens the
// window again.
INSTANTIATE_TEST_SUITE_P(Lua, VideoScript,
                         ::testing::Values("test_nothing_loaded", "test_player_plays_to_its_end",
                                           "test_player_with_sound_plays_to_its_end", "test_current_player",
                                           "test_collecting_playing_players", "test_decoder_plays_to_its_end",
                                           "test_decoder_draws_at_its_own_size", "test_looping", "test_pause_counting",
                                           "test_move_to_time", "test_reload_lets_the_first_go",
                                           "test_texture_keeps_its_video", "test_translucent",
                                           "test_a_surface_goes_with_its_video"));
