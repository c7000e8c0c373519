/*
 * Drives the sound manager as a game would: declarations are written and loaded, Play gives an
 * identifier, and Run and Frame move time on while the tests ask for volume, position and
 * existence by that identifier. Some tests look through to the mixer channel behind a sound to see
 * what really reaches it. The manager, the mixer, the open pack, the clock and the debug level are
 * shared by the whole process, so a test that swaps one of them puts it back. Declarations must be
 * written before they are loaded, and ended sounds disappear as frames run.
 */
#include "support/sound/SoundTestEnv.h"

#include "qv/misc/GamePack.h"
#include "qv/misc/GamePackWriter.h"
#include "qv/sound/SoundLog.h"
#include "qv/sound/backend/Mixer.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/StandardErrorPipe.h"
#include "support/TempFolder.h"
#include "support/TestClock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

using namespace soundtest;
using qv::core::CAudioManager;
namespace be = qv::sound::backend;

namespace {
// The tests below work with these numbers, so a changed volume, repeat count or maximum changes
// what they expect. "never" leaves out its maximum, which then reads as 0, and "missing" names a
// file that is not there.
const char kTypes[] =
    "<sound id=\"short\" file=\"sounds/short.wav\" volume=\"100\" max_concurrent_sound_play=\"3\" speed=\"1\"/>\n"
    "<sound id=\"long\" file=\"sounds/long.wav\" volume=\"50\" max_concurrent_sound_play=\"-1\" repeat=\"-1\"/>\n"
    "<sound id=\"low\" file=\"sounds/low.wav\" volume=\"100\" max_concurrent_sound_play=\"-1\" speed=\"2\" repeat=\"3\"/>\n"
    "<sound id=\"music\" file=\"sounds/music.ogg\" volume=\"80\" max_concurrent_sound_play=\"1\" group_template=\"music\"/>\n"
    "<sound id=\"never\" file=\"sounds/short.wav\" volume=\"100\"/>\n"
    "<sound id=\"missing\" file=\"sounds/nothere.wav\" volume=\"100\" max_concurrent_sound_play=\"-1\"/>\n";
} // namespace

class Sounds : public SoundEnv
{
protected:
    // The base fixture sets up first, and the XML has to be written before LoadTypes reads it.
    void SetUp() override
    {
        SoundEnv::SetUp();
        WriteXml(kTypes);
        LoadTypes();
    }
};

TEST_F(Sounds, LoadsTypesFromWavAndOgg)
{
    EXPECT_TRUE(Am().IsAudioAvailable());
    EXPECT_TRUE(Am().IsSound("short"));
    EXPECT_TRUE(Am().IsSound("music"));
    EXPECT_FALSE(Am().IsSound("missing")) << "a missing file declares nothing";
    EXPECT_FALSE(Am().IsSound(""));
    EXPECT_NEAR(Am().GetLength("music"), 500.0, 0.01);
    EXPECT_EQ(Am().GetLength("short"), 0.0) << "on demand: unknown until first played";
    // The values after the name start with balance, volume, priority and repeat count; -2 takes
    // the declared value.
    uint32_t id = Am().Play("short", -2, -2, -2, -2, -2);
    EXPECT_NEAR(Am().GetLength(id), 100.0, 0.01);
}

TEST_F(Sounds, IdentifiersAndRefusals)
{
    EXPECT_EQ(Am().Play("short", -2, -2, -2, -2, -2), 1u);
    EXPECT_EQ(Am().Play("nothing", -2, -2, -2, -2, -2), 0u);
    EXPECT_EQ(Am().Play("never", -2, -2, -2, -2, -2), 0u) << "maximum 0 never starts";
    // The two refusals above used up no identifier, so this sound is number 2.
    EXPECT_EQ(Am().Play("short", -2, -2, -2, -2, -2), 2u);
    EXPECT_EQ(Am().Play("short", -2, -2, -2, -2, -2), 3u);
    EXPECT_EQ(Am().Play("short", -2, -2, -2, -2, -2), 0u) << "three play already";
    Am().Pause(1, true);
    // Pausing number 1 leaves 2 and 3 counting against the maximum of three, so one more may
    // start.
    EXPECT_EQ(Am().Play("short", -2, -2, -2, -2, -2), 4u) << "a paused one does not count";
    EXPECT_EQ(Am().Play("music", -2, -2, -2, -2, -2), 5u);
    EXPECT_EQ(Am().Play("music", -2, -2, -2, -2, -2), 0u) << "a stream plays once at a time";

    // A sound that gets no channel is not kept: its file went away after declaration.
    ASSERT_EQ(std::remove("sounds/long.wav"), 0);
    EXPECT_EQ(Am().Play("long", -2, -2, -2, -2, -2), 0u);
    // Numbers 2, 3 and 4 are playing, so "short" is at its maximum again.
    EXPECT_EQ(Am().Play("short", -2, -2, -2, -2, -2), 0u);
    // The five that were given an identifier, the paused one among them; refused plays leave
    // nothing behind.
    EXPECT_EQ(Am().GetSoundCount(), 5u);
}

TEST_F(Sounds, StopRepeatsAndLooping)
{
    uint32_t one = Am().Play("short", -2, -2, -2, -2, -2);
    uint32_t loop = Am().Play("long", -2, -2, -2, -2, -2);
    // The fourth value asks for two playbacks in place of the declared count.
    uint32_t twice = Am().Play("short", -2, -2, -2, 2, -2);
    // "short" lasts 100 ms: after 150 ms the single playback is over and the double one is in its
    // second half, which ends at 200 ms.
    Run(150);
    EXPECT_FALSE(Am().IsSound(one)) << "played once and ended";
    EXPECT_TRUE(Am().IsSound(twice)) << "second playback";
    Run(100);
    EXPECT_FALSE(Am().IsSound(twice));
    Run(3000);
    EXPECT_TRUE(Am().IsSound(loop)) << "-1 loops until stopped";

    // The second argument is a fade-out time in ms. The sound keeps existing during the fade,
    // nearly silent after 900 ms, and is gone once the time is up.
    EXPECT_TRUE(Am().Stop(loop, 1000));
    Run(900);
    EXPECT_TRUE(Am().IsSound(loop));
    EXPECT_LT(Am().GetVolume(loop), 10.0f);
    Run(200);
    EXPECT_FALSE(Am().IsSound(loop));
    EXPECT_FALSE(Am().Stop(loop, 0));
}

TEST_F(Sounds, SpeedAppliesToTheNativeRateWithoutCompounding)
{
    uint32_t id = Am().Play("low", -2, -2, -2, -2, -2); // 100 ms at 22050 Hz, speed 2, three times
    be::CMixer* m = be::GetMixer();
    uint32_t ch = Am().FindSound(id)->GetChannelHandle();
    float f = 0;
    m->ChannelGetAttribute(ch, be::AttribFrequency, &f);
    // The native 22050 Hz times the declared speed 2.
    EXPECT_EQ(f, 44100.0f);
    Run(64, 16);
    EXPECT_TRUE(Am().IsSound(id)) << "first playback lasts 50 ms at double speed";
    ch = Am().FindSound(id)->GetChannelHandle();
    m->ChannelGetAttribute(ch, be::AttribFrequency, &f);
    // If the speed were applied to the rate already set, the second playback would run at 88200
    // Hz.
    EXPECT_EQ(f, 44100.0f) << "a repetition keeps the same rate";
    // A 50 ms playback takes four frames of 16 ms, so three of them need 3 * 64 = 192 ms; 64 + 160
    // = 224 ms have passed by the end.
    Run(160, 16); // each repetition starts at the frame after the previous one ended
    EXPECT_FALSE(Am().IsSound(id));
}

TEST_F(Sounds, PauseNestingAndStopWhilePaused)
{
    uint32_t id = Am().Play("long", -2, -2, -2, -2, -2);
    Frame(16);
    double pos = Am().GetPosition(id);
    // Pauses are counted: two calls with true need two with false before the position moves again.
    Am().PauseAll(true);
    Am().PauseAll(true);
    Run(100);
    EXPECT_EQ(Am().GetPosition(id), pos);
    Am().PauseAll(false);
    Run(100);
    EXPECT_EQ(Am().GetPosition(id), pos) << "still paused once";
    Am().PauseAll(false);
    Run(100);
    EXPECT_GT(Am().GetPosition(id), pos);

    Am().Stop(id, 500);
    // The pause comes while the 500 ms stop is running, and 520 ms later the sound must be gone
    // all the same.
    Am().Pause(id, true);
    Run(520);
    EXPECT_FALSE(Am().IsSound(id)) << "the stop countdown runs through a pause";

    // Started while the sound group's time is paused: starts paused.
    Am().GetGroupTimer()->Pause(true);
    uint32_t p = Am().Play("long", -2, -2, -2, -2, -2);
    ASSERT_NE(p, 0u);
    EXPECT_TRUE(Am().FindSound(p)->IsPaused());
    Am().GetGroupTimer()->Pause(false);
    // The new sound carries a pause of its own from its start, so it is released here in addition
    // to resuming the group's timer.
    Am().PauseAll(false);
    EXPECT_FALSE(Am().FindSound(p)->IsPaused());
}

TEST_F(Sounds, SlidesLandOnTheirValueAtAnyFrameRate)
{
    // The steps run from far shorter than the delay to longer than delay and slide need; 1000 ms
    // jumps over the whole delay in one frame.
    for (float step : {1.0f, 7.0f, 16.667f, 33.0f, 90.0f, 250.0f, 1000.0f})
    {
        uint32_t id = Am().Play("long", -2, 50, -2, -2, -2);
        ASSERT_NE(id, 0u);
        // Adds 40 to the volume over 1000 ms after a delay of 500 ms, so 50 becomes 90 at 1500 ms.
        Am().ChangeVolume(id, 40, 1000, 500);
        float t = 0;
        // Stops before the frame that would reach 500 ms: with a step of 7 the last one ends at
        // 497. With a step of 1000 no frame runs here.
        for (; t + step < 500.0f; t += step)
            Frame(step);
        EXPECT_EQ(Am().GetVolume(id), 50.0f) << "nothing during the delay, step " << step;
        // Goes on to 1500 ms or just past it, where the slide must have landed on 90 without
        // overshooting.
        for (; t < 1500.0f; t += step)
            Frame(step);
        EXPECT_NEAR(Am().GetVolume(id), 90.0f, 1e-3) << "step " << step;

        Am().SetBalance(id, -1.0f, 300, 0);
        Run(400, step);
        EXPECT_NEAR(Am().GetBalance(id), -1.0f, 1e-6) << "step " << step;
        Am().Stop(id, 0);
        Frame(1);
    }
}

TEST_F(Sounds, GroupsGlobalVolumeDuckingAndPan)
{
    uint32_t music = Am().Play("music", -2, -2, -2, -2, -2);
    // Plays with balance 0.5, volume 100 and priority 1, above the music, which declares no
    // priority.
    uint32_t fx = Am().Play("long", 0.5f, 100, 1, -2, -2);
    auto* m = Am().FindSound(music);
    auto* f = Am().FindSound(fx);
    EXPECT_EQ(m->GetEffectiveVolume(), 80);
    Am().SetGroupVolume("music", 50);
    // The factors multiply: 80 * 50% = 40 for the group, and with the global volume at 50% as
    // well, 20. "long" is in another group and keeps its 100.
    EXPECT_EQ(m->GetEffectiveVolume(), 40);
    EXPECT_EQ(f->GetEffectiveVolume(), 100);
    EXPECT_EQ(Am().GetGroupVolume("unknown"), 100.0f);
    Am().SetGlobalVolume(50);
    EXPECT_EQ(m->GetEffectiveVolume(), 20);
    Am().SetGlobalVolume(100);

    // Priority 1 sounds lower everything below them by 50% while they exist.
    Am().SetDuckingVolume(1, -50);
    // The global volume is back at 100, so this 20 is 80 * 50% for the group * 50% for the
    // ducking.
    EXPECT_EQ(m->GetEffectiveVolume(), 20);
    EXPECT_EQ(f->GetEffectiveVolume(), 100) << "not below itself";
    Am().Stop(fx, 0);
    // The ducking ends once the priority 1 sound is gone, which takes a frame after the stop.
    Frame(1);
    EXPECT_EQ(m->GetEffectiveVolume(), 40);

    // Pan is the balance; volume goes to the channel.
    uint32_t panned = Am().Play("long", 0.5f, 100, 0, -2, -2);
    be::CMixer* mx = be::GetMixer();
    uint32_t ch = Am().FindSound(panned)->GetChannelHandle();
    float pan = 0, vol = 0;
    mx->ChannelGetAttribute(ch, be::AttribPan, &pan);
    mx->ChannelGetAttribute(ch, be::AttribVolume, &vol);
    EXPECT_FLOAT_EQ(pan, 0.5f);
    // The manager counts volume from 0 to 100 and the channel from 0 to 1, so 100 arrives as 1.0.
    EXPECT_FLOAT_EQ(vol, 1.0f);
}

TEST_F(Sounds, PlayDeclaredTakesEveryValueFromTheDeclaration)
{
    const struct
    {
        const char* name;
        float volume;
        int repeat;
        float speed;
    } cases[] = {{"long", 50.0f, -1, 0.0f}, {"low", 100.0f, 3, 2.0f}, {"music", 80.0f, 0, 0.0f}}; // absent: 0
    for (const auto& c : cases)
    {
        const uint32_t id = Am().PlayDeclared(c.name);
        ASSERT_NE(id, 0u) << c.name;
        EXPECT_FLOAT_EQ(Am().GetVolume(id), c.volume) << c.name;
        EXPECT_EQ(Am().GetRepeatCount(id), c.repeat) << c.name;
        EXPECT_FLOAT_EQ(Am().GetSpeed(id), c.speed) << c.name;
        // No type in the table declares a balance, so it is the centre for each.
        EXPECT_FLOAT_EQ(Am().GetBalance(id), 0.0f) << c.name;
    }
    EXPECT_EQ(Am().PlayDeclared("never"), 0u) << "maximum 0 never starts";
    EXPECT_EQ(Am().PlayDeclared("nothing"), 0u);
}

// Streamed music is read in place from the game's data. A pack opened anew
// (the game's data changed under the same path) is read again: a stream made
// afterwards never reads the archive that went away.
TEST_F(Sounds, StreamsReadTheDataOfThePackOpenedAnew)
{
    // Makes a stereo Ogg file of the given number of frames at 44100 Hz, so the length tells the
    // two packs apart.
    const auto music = [](int frames) {
        const std::vector<unsigned char> ogg = MakeOgg(Sine(frames, 2, 44100, 440, 0.3f), 2, 44100);
        return std::string(ogg.begin(), ogg.end());
    };
    // The second pack holds other data ahead of the music, so the music
    // lies elsewhere in it even where the new archive is mapped at the
    // address of the old one.
    const auto pack = [](const std::string& name, const std::string& ogg, size_t ahead) {
        qv::misc::CGamePackWriter writer;
        if (ahead)
        {
            EXPECT_TRUE(writer.AddFile("a/ahead.bin", std::string(ahead, 'x')));
        }
        EXPECT_TRUE(writer.AddFile("sounds/packed.ogg", ogg));
        std::string error;
        EXPECT_TRUE(writer.Write(name, &error)) << error;
    };
    pack("first.pack", music(44100), 0);          // one second
    pack("second.pack", music(11025), 300000); // a quarter of a second
    WriteXml("<sound id=\"packed\" file=\"sounds/packed.ogg\" volume=\"100\" max_concurrent_sound_play=\"1\"/>");

    // Its destructor also runs when an assertion leaves the test early, so later tests inherit
    // neither the pack nor a manager that has read from it.
    struct ReopenAtEnd
    {
        ~ReopenAtEnd()
        {
            CAudioManager::DestroyInstance();
            qv::misc::CGamePack::Reopen(nullptr);
        }
    } reopen;
    qv::misc::CGamePack::Reopen("first.pack");
    // The manager is made anew so that the types are loaded from the pack just opened.
    CAudioManager::DestroyInstance();
    LoadTypes();
    EXPECT_NEAR(Am().GetLength("packed"), 1000.0, 0.01);

    qv::misc::CGamePack::Reopen("second.pack");
    CAudioManager::DestroyInstance();
    LoadTypes();
    EXPECT_NEAR(Am().GetLength("packed"), 250.0, 0.01);
    const uint32_t id = Am().Play("packed", -2, -2, -2, -2, -2);
    ASSERT_NE(id, 0u);
    Run(100);
    EXPECT_TRUE(Am().IsSound(id));
    // 300 ms in all is past the 250 ms of the new music but well inside the 1000 ms of the old, so
    // a stream still reading the first pack would be playing here.
    Run(200);
    EXPECT_FALSE(Am().IsSound(id)) << "a quarter of a second, as the new pack holds";
}

TEST_F(Sounds, StatisticsDumpsKeepToTheLettersAToZ)
{
    // Debug level 3 and a clock moved by hand, both put back however the test ends.
    struct DumpSwitches
    {
        int level = qv::sound::GetDebugLevel();
        double now = 0.0;
        DumpSwitches()
        {
            qv::core::CTimeManager::SetClock([this] { return now; });
            qv::sound::SetDebugLevel(3);
        }
        ~DumpSwitches()
        {
            qv::sound::SetDebugLevel(level);
            qvtest::UseSteadyClock();
        }
    } switches;
    qv::core::CTimeManager clockBase; // real time counts from the fake clock's 0
    ASSERT_NE(Am().Play("long", -2, -2, -2, -2, -2), 0u);
    Am().Update(); // the first update only notes the time
    // Moves the clock on far enough for the next update to write one dump, so the number of calls
    // is the number of dumps.
    auto dump = [&] {
        switches.now += 5001.0;
        Am().Update();
    };
    auto dumps = [] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("."))
        {
            // Compares the start of the name, so a leftover with an extended name would be found
            // as well.
            const std::string name = entry.path().filename().string();
            if (name.rfind("sound_stat_", 0) == 0)
                names.insert(name);
        }
        return names;
    };

    std::set<std::string> letters;
    for (char c = 'A'; c <= 'Z'; ++c)
    {
        dump();
        letters.insert(std::string("sound_stat_") + c);
    }
    EXPECT_EQ(dumps(), letters);

    // The 27th dump starts the letters again at "A", and so on.
    ASSERT_EQ(std::remove("sound_stat_A"), 0);
    // 26 dumps go through the letters again and 4 more reach "D", so the files are both created
    // and replaced.
    for (int i = 0; i < 30; ++i)
        dump();
    EXPECT_EQ(dumps(), letters) << "no names past \"Z\"";
    std::ifstream latest("sound_stat_A");
    std::string line;
    ASSERT_TRUE(std::getline(latest, line));
    EXPECT_EQ(line, "                long 1");

    // A dump the disk does not take (the file size limit stands in for a
    // full disk) leaves the dump it would replace whole, and is reported.
    std::map<std::string, std::string> before;
    for (const std::string& name : letters)
        before[name] = qvtest::TempFolder::Read(name);
    // Both captures start before the dump that fails, since its report goes to the log and to
    // standard error.
    qvtest::CLogCapture log;
    qvtest::StandardErrorPipe err;
    {
        // 8 bytes are less than the first line of a dump, so the write must fail. The block ends
        // the limit before the files are checked.
        qvtest::FileSizeLimit full(8);
        ASSERT_TRUE(full.IsSet());
        // This is dump 57, and 57 - 2 * 26 = 5, so it would replace "E".
        dump();
    }
    EXPECT_EQ(dumps(), letters) << "nothing left behind";
    for (const std::string& name : letters)
        EXPECT_EQ(qvtest::TempFolder::Read(name), before[name]) << name;
    EXPECT_EQ(log.Count("save of sound_stat_"), 1);
    // EFBIG is the system's error for a file grown past the limit; its text must be in the report,
    // once.
    EXPECT_EQ(log.Count(std::string(": ") + std::strerror(EFBIG) + "); the previous file is kept"), 1);
    EXPECT_NE(err.Take().find("save of sound_stat_"), std::string::npos);
}
