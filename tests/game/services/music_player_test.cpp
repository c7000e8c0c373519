/*
 * Plays music from the settings through the real audio manager, with time driven by hand. The
 * fixture writes short wave files, declares them as sounds and installs the music constants; each
 * step then moves the fake clock, the mixer, the audio manager and the player in that order. The
 * tests look at sound ids, volumes, positions and the player's history to follow the start fade,
 * the fade-out, the choice of the next track and changes of setting. Clock and settings tree are
 * shared by the process, so both are put back after each test.
 */
#include "support/sound/SoundTestEnv.h"
#include "game/services/MusicPlayer.h"
#include "game/services/GameSettingsTree.h"
#include "qv/core/TimeManager.h"
#include "support/TestClock.h"

#include <cstdlib>
#include <set>

using namespace soundtest;

namespace {

// The "game" setting sits one level deeper than the others to test the nested search, and "ghost"
// names a track that is never declared as a sound. The fades used below are 10 to 80 in 200 ms at
// the start and 70 to 0 over the last 300 ms.
const char* const kConstants =
    "<Constants>"
    "<music level_end_volume=\"30\">"
    "<start start_volume=\"10\" end_volume=\"80\" time=\"200\"/>"
    "<stop start_volume=\"70\" end_volume=\"0\" time=\"300\"/>"
    "<setting id=\"menu\"><track id=\"t1\"/></setting>"
    "<more><setting id=\"game\"><track id=\"t1\"/><track id=\"t2\"/><track id=\"t3\"/><track id=\"t4\"/></setting></more>"
    "<setting id=\"pair\"><track id=\"t1\"/><track id=\"t2\"/></setting>"
    "<setting id=\"long\"><track id=\"t2\"/></setting>"
    "<setting id=\"ghost\"><track id=\"undeclared\"/></setting>"
    "</music>"
    "</Constants>";

void SetConstants(const char* xml)
{
    qv::core::CSettings& tree = kd::GetSettingsTree();
    // Removes every "Constants" group and not just the first, so the new text is the only one
    // found afterwards. A null argument stops here and leaves the tree without constants.
    while (const qv::core::CSettingsGroup* old = tree.GetChildRef("Constants"))
        tree.RemoveChild(*old);
    if (xml)
    {
        ASSERT_TRUE(tree.LoadXmlFromString(std::string("<?xml version=\"1.0\"?>\n") + xml));
    }
}

// Frames driven by the time manager's own tick over a fake clock.
class MusicPlayerTest : public SoundEnv
{
protected:
    void SetUp() override
    {
        // The fake clock first, with one tick that absorbs the manager's start
        // offset, so that the audio manager's timers only ever move forward.
        qv::core::CTimeManager& tm = qv::core::CTimeManager::Instance();
        m_Start = qvtest::SteadyMs();
        m_Now = 0.0;
        // The clock function keeps a pointer to this member, so later changes to m_Now are seen by
        // the time manager without setting the clock again.
        double* now = &m_Now;
        const double start = m_Start;
        qv::core::CTimeManager::SetClock([now, start] { return start + *now; });
        tm.Tick();
        SoundEnv::SetUp();
        // Three 5 s tracks and a 1 s one.
        for (const char* name : {"sounds/t2.wav", "sounds/t3.wav", "sounds/t4.wav"})
            WriteFile(name, MakeWav16(Constant(220500, 1, 0.2f), 1, 44100));
        WriteFile("sounds/track1.wav", MakeWav16(Constant(44100, 1, 0.2f), 1, 44100));
        WriteXml("<sound id=\"t1\" file=\"sounds/track1.wav\" volume=\"100\" max_concurrent_sound_play=\"-1\"/>\n"
                 "<sound id=\"t2\" file=\"sounds/t2.wav\" volume=\"100\" max_concurrent_sound_play=\"-1\"/>\n"
                 "<sound id=\"t3\" file=\"sounds/t3.wav\" volume=\"100\" max_concurrent_sound_play=\"-1\"/>\n"
                 "<sound id=\"t4\" file=\"sounds/t4.wav\" volume=\"100\" max_concurrent_sound_play=\"-1\"/>");
        LoadTypes();
        // Loaded last, but a test may still swap the constants: the player looks them up when it
        // picks a track and not when it is built.
        SetConstants(kConstants);
    }
    void TearDown() override
    {
        // The fake clock points into this fixture and has to be taken out before the fixture is
        // destroyed.
        qv::core::CTimeManager::SetClock(qv::core::CTimeManager::ClockFunction());
        SetConstants(nullptr);
        SoundEnv::TearDown();
    }
    /// One frame: clock, time manager tick, mixing, audio update, music update.
    void Step(kd::CMusicPlayer& player, double ms = 10.0)
    {
        // Time has to move before the tick, and the mixer before the audio update, so that the
        // player, updated last, sees the positions and ended sounds of this same frame.
        m_Now += ms;
        qv::core::CTimeManager::Instance().Tick();
        if (auto* out = qv::sound::backend::GetManualOutput())
            out->Advance(ms);
        Am().Update();
        player.Update();
    }
    void Play(kd::CMusicPlayer& player, double total)
    {
        // Runs whole frames of 10 ms, so a total that is not a multiple of 10 is rounded up.
        for (double t = 0; t < total; t += 10.0)
            Step(player);
    }
    // Milliseconds left in the sound; meaningful only while the id still names a playing sound.
    double Remaining(uint32_t id) { return Am().GetLength(id) - Am().GetPosition(id); }

    double m_Start = 0.0;
    double m_Now = 0.0;
};

} // namespace

TEST_F(MusicPlayerTest, PicksOnlyTracksOfTheSettingWithItsOwnGenerator)
{
    kd::CMusicPlayer player(42);
    std::set<std::string> seen;
    // With a fixed seed the picks are the same in each run, and 200 of them are plenty to meet all
    // four tracks.
    for (int i = 0; i < 200; ++i)
        seen.insert(player.PickTrack("game").str());
    EXPECT_EQ(seen, (std::set<std::string>{"t1", "t2", "t3", "t4"})) << "a setting nested below \"music\" is found";
    EXPECT_EQ(player.PickTrack("menu").str(), "t1");
    EXPECT_TRUE(player.PickTrack("nothing").empty());
    EXPECT_TRUE(player.PickTrack("").empty());

    // Equal seeds give equal choices; the process-wide rand() sequence is untouched.
    kd::CMusicPlayer a(7), b(7);
    // The same seed is set twice: first to learn the value rand() gives, then to show that twenty
    // picks in between did not use it up.
    std::srand(99);
    const int expected = std::rand();
    std::srand(99);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(a.PickTrack("game").str(), b.PickTrack("game").str());
    EXPECT_EQ(std::rand(), expected);

    SetConstants(nullptr);
    EXPECT_TRUE(player.PickTrack("game").empty()) << "no constants: no tracks";
}

TEST_F(MusicPlayerTest, StartFadesInAndOneTrackSettingRestartsWithoutFadeOut)
{
    kd::CMusicPlayer player(1);
    player.PlayFromSetting("menu");
    const uint32_t first = player.GetCurrentSound();
    // Id 0 stands for no sound.
    ASSERT_NE(first, 0u);
    EXPECT_EQ(player.GetCurrentSetting(), "menu");
    EXPECT_NEAR(Am().GetVolume(first), 10.0f, 0.5f);
    Play(player, 100);
    // After 100 of 200 ms the volume is 10 + 70 / 2 = 45; a frame of 10 ms changes it by 3.5, so
    // the tolerance allows for one frame.
    EXPECT_NEAR(Am().GetVolume(first), 45.0f, 4.0f) << "half way from 10 to 80";
    Play(player, 150);
    EXPECT_NEAR(Am().GetVolume(first), 80.0f, 0.5f);

    // The last 300 ms of the only track: nothing fades, the track plays out.
    while (Am().IsSound(first) && Remaining(first) > 250)
        Step(player);
    ASSERT_TRUE(Am().IsSound(first));
    // About 150 ms are left after this; a fade from 70 to 0 over 300 ms would stand near 35 by
    // then, far from the 80 expected.
    Play(player, 100);
    if (Am().IsSound(first))
    {
        EXPECT_NEAR(Am().GetVolume(first), 80.0f, 0.5f) << "no fade-out when the next pick is the same track";
    }

    // Once it ended the same track starts again from the beginning, with the start fade.
    for (int i = 0; i < 100 && player.GetCurrentSound() == first; ++i)
        Step(player);
    const uint32_t second = player.GetCurrentSound();
    ASSERT_NE(second, first);
    ASSERT_TRUE(Am().IsSound(second));
    // The new sound may be a frame or two old: after 20 ms the start fade has reached 10 + 70 * 20
    // / 200 = 17.
    EXPECT_LT(Am().GetPosition(second), 30.0);
    EXPECT_LT(Am().GetVolume(second), 20.0f);
    ASSERT_EQ(player.GetHistory().size(), 2u);
    EXPECT_EQ(player.GetHistory().back().str(), "t1");
}

TEST_F(MusicPlayerTest, FadeOutStartsOnceNearTheEndAndTheNextTrackFollows)
{
    // With seed 3 the track prepared near the end differs from the playing one.
    kd::CMusicPlayer player(3);
    SetConstants(nullptr);
    // Start and end volume are equal and the fade takes no time, so the music stands at 80 until
    // the fade-out and any drop must come from that.
    SetConstants("<Constants><music>"
                 "<start start_volume=\"80\" end_volume=\"80\" time=\"0\"/>"
                 "<stop start_volume=\"70\" end_volume=\"0\" time=\"300\"/>"
                 "<setting id=\"pair\"><track id=\"t2\"/><track id=\"t3\"/></setting>"
                 "</music></Constants>");
    player.PlayFromSetting("pair");
    const uint32_t id = player.GetCurrentSound();
    ASSERT_NE(id, 0u);
    const std::string playing = player.GetHistory().back().str();

    // Frames of 10 ms until the first frame inside the last 300 ms.
    while (Remaining(id) > 300.0)
        Step(player);
    // The next track is chosen when the fade-out window opens and not when the sound ends, because
    // the choice decides whether to fade at all.
    ASSERT_FALSE(player.GetNextTrack().empty());
    ASSERT_NE(player.GetNextTrack().str(), playing) << "the seed is chosen so that the next pick differs";
    const float atFadeStart = Am().GetVolume(id);
    // The fade begins at its own start volume of 70 and not at the 80 playing before, so the
    // volume drops at once.
    EXPECT_LE(atFadeStart, 70.5f);
    float last = atFadeStart;
    for (int i = 0; i < 20 && Am().IsSound(id); ++i)
    {
        Step(player);
        if (!Am().IsSound(id))
            break;
        const float v = Am().GetVolume(id);
        EXPECT_LT(v, last) << "the fade goes on; it is not restarted each frame";
        last = v;
    }
    // At 70 per 300 ms the volume is below 60 after about 43 ms; a fade restarted in each frame
    // would stay near 70.
    EXPECT_LT(last, 60.0f);
    // Noted before the change of track, since starting the prepared track clears it.
    const std::string prepared = player.GetNextTrack().str();
    for (int i = 0; i < 100 && player.GetCurrentSound() == id; ++i)
        Step(player);
    ASSERT_NE(player.GetCurrentSound(), id);
    EXPECT_EQ(player.GetHistory().back().str(), prepared) << "the prepared track is the one started";
    EXPECT_TRUE(player.GetNextTrack().empty());
}

TEST_F(MusicPlayerTest, AskingForThePlayingSettingKeepsTheTrack)
{
    kd::CMusicPlayer player(5);
    player.PlayFromSetting("long");
    const uint32_t id = player.GetCurrentSound();
    ASSERT_NE(id, 0u);
    Play(player, 300);
    // Pulls the volume away from 80 behind the player's back, so that its return can only come
    // from the second request.
    Am().SetVolume(id, 20.0f, 0.0f, 0.0f);
    Step(player);
    player.PlayFromSetting("long");
    EXPECT_EQ(player.GetCurrentSound(), id);
    EXPECT_EQ(player.GetHistory().size(), 1u);
    // Longer than the 200 ms of the start fade, so the slide has finished.
    Play(player, 300);
    EXPECT_NEAR(Am().GetVolume(id), 80.0f, 0.5f) << "only the slide to the end volume is issued again";

    // Another setting replaces the track at once.
    player.PlayFromSetting("menu");
    EXPECT_NE(player.GetCurrentSound(), id);
    EXPECT_EQ(player.GetCurrentSetting(), "menu");
    // The player has its new sound at once, but the old id is only checked after a full frame has
    // passed.
    Step(player);
    EXPECT_FALSE(Am().IsSound(id));
}

// Stopping clears the current sound but keeps the setting; the next update finds a setting with
// nothing playing and picks a track again. The history grows to two entries, even if the same
// track is picked.
TEST_F(MusicPlayerTest, StopWithoutSlideRestartsTheSettingOnTheNextFrame)
{
    kd::CMusicPlayer player(9);
    player.PlayFromSetting("game");
    const uint32_t id = player.GetCurrentSound();
    ASSERT_NE(id, 0u);
    player.StopWithoutSlide();
    EXPECT_EQ(player.GetCurrentSound(), 0u);
    EXPECT_EQ(player.GetCurrentSetting(), "game");
    Step(player);
    EXPECT_FALSE(Am().IsSound(id));
    EXPECT_NE(player.GetCurrentSound(), 0u);
    EXPECT_TRUE(Am().IsSound(player.GetCurrentSound()));
    EXPECT_EQ(player.GetHistory().size(), 2u);
}

TEST_F(MusicPlayerTest, SettingsWithoutPlayableTracksPlayNothing)
{
    kd::CMusicPlayer player(11);
    player.PlayFromSetting("menu");
    const uint32_t id = player.GetCurrentSound();
    // An unknown setting still silences what is playing, although its name is not taken over.
    player.PlayFromSetting("nothing");
    EXPECT_EQ(player.GetCurrentSound(), 0u);
    EXPECT_EQ(player.GetCurrentSetting(), "menu") << "the current setting stays";
    Step(player);
    EXPECT_FALSE(Am().IsSound(id));

    // Here the setting and its track are found, but no such sound is declared, so starting it
    // fails. Neither the setting nor the history may then record it.
    kd::CMusicPlayer ghost(12);
    ghost.PlayFromSetting("ghost");
    EXPECT_EQ(ghost.GetCurrentSound(), 0u);
    EXPECT_TRUE(ghost.GetCurrentSetting().empty());
    EXPECT_TRUE(ghost.GetHistory().empty());
}

// Needs no sound environment, as only the history is touched. Of five names the oldest two fall
// out, and the rest stay in order with the latest at the back.
TEST(MusicPlayer, HistoryKeepsTheLastThreeTracks)
{
    kd::CMusicPlayer player(1);
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (const char* n : names)
        player.RememberTrack(n);
    ASSERT_EQ(player.GetHistory().size(), 3u);
    EXPECT_EQ(player.GetHistory()[0].str(), "c");
    EXPECT_EQ(player.GetHistory()[2].str(), "e");
}

TEST_F(MusicPlayerTest, LevelEndLowersTheMusicForTheDelay)
{
    kd::CMusicPlayer player(2);
    // The 5 s track is needed: the test plays 300 + 2900 + 150 = 3350 ms, which leaves about 1650
    // ms and keeps clear of the fade-out near the end.
    player.PlayFromSetting("long");
    const uint32_t id = player.GetCurrentSound();
    ASSERT_NE(id, 0u);
    Play(player, 300);
    ASSERT_NEAR(Am().GetVolume(id), 80.0f, 0.5f);
    player.ApplyLevelEndVolume(3000.0f);
    EXPECT_NEAR(Am().GetVolume(id), 30.0f, 0.5f) << "at once";
    // The two stretches lie on either side of the 3000 ms delay: still lowered at 2900, restored
    // by 3050.
    Play(player, 2900);
    ASSERT_TRUE(Am().IsSound(id));
    EXPECT_NEAR(Am().GetVolume(id), 30.0f, 0.5f);
    Play(player, 150);
    // The volume returns to the full 100 and not to the 80 that the start fade had reached.
    EXPECT_NEAR(Am().GetVolume(id), 100.0f, 0.5f) << "back to 100 after the delay";
}
