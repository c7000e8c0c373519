// The audio manager through the engine's Lua API, on the SDL output of the
// test environment (its "dummy" driver), with the manager's timer moved by hand.
#include "qv/core/TimeManager.h"
#include "qv/lua/BindingFixture.h"
#include "qv/sound/AudioManager.h"
#include "qv/sound/SoundDeclarations.h"
#include "qv/sound/backend/AudioDevice.h"
#include "qv/sound/backend/AudioOutput.h"
#include "support/TempFolder.h"
#include "support/sound/SoundFixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using qv::core::CAudioManager;

// "short": 100 ms with every value declared; "three": 3 s, repeating; "gated":
// at most one start per second; "music" in the group "music".
const char kSounds[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<sounds>\n"
    "<sound id=\"short\" file=\"sounds/short.wav\" volume=\"80\" balance=\"0.25\" priority=\"2\" repeat=\"3\""
    " speed=\"1.5\" max_concurrent_sound_play=\"-1\"/>\n"
    "<sound id=\"three\" file=\"sounds/three.wav\" volume=\"100\" repeat=\"-1\" max_concurrent_sound_play=\"-1\"/>\n"
    "<sound id=\"gated\" file=\"sounds/three.wav\" volume=\"100\" max_concurrent_sound_play=\"1\""
    " concurrent_sound_play_delay=\"1000\"/>\n"
    "<sound id=\"music\" file=\"sounds/three.wav\" volume=\"60\" max_concurrent_sound_play=\"-1\" group_template=\"music\"/>\n"
    "</sounds>\n";

// Runs Lua scripts against an audio manager set up anew for each test. SetUp writes the
// declarations and two WAV files, loads them and publishes the manager as the global "am"; the
// scripts move time with frame() and look at pause counts with pauses().
class AudioScripts : public qvtest::BindingTest
{
protected:
    void SetUp() override
    {
        // The working directory has to change first, because the sound files and the paths in the
        // declarations are relative to it.
        m_Cwd = std::make_unique<qvtest::ScopedWorkingDirectory>(m_Tmp.Path());
        m_Tmp.Write("properties/sounds.xml", kSounds);
        // Writing a file here creates the "sounds" folder before the WAV files go into it.
        m_Tmp.Write("sounds/.keep", "");
        // 4410 samples at 44100 per second last 0.1 s, and 3 * 44100 last 3 s.
        ASSERT_TRUE(soundtest::WriteFile("sounds/short.wav", soundtest::MakeWav16(soundtest::Constant(4410, 1, 0.5f), 1, 44100)));
        ASSERT_TRUE(soundtest::WriteFile("sounds/three.wav", soundtest::MakeWav16(soundtest::Constant(3 * 44100, 1, 0.5f), 1, 44100)));
        // The output is chosen before SetUp first touches the manager.
        qv::sound::backend::SetOutputChoice(qv::sound::backend::OutputChoice::Auto);
        qv::core::CSoundDeclarations declarations;
        ASSERT_TRUE(declarations.Load());
        Am().LoadSoundTypes(declarations);
        {
            // The scope makes this Lua state's host the current one just while the manager is
            // pushed. lua_setglobal then takes the object off the stack again.
            qvbind::CurrentHostScope scope(&Lua());
            qvbind::i::PushByPointer(&Lua(), L(), &Am());
            lua_setglobal(L(), "am");
        }
        // Lua takes plain C functions, so both helpers are static and reach the manager through
        // Am() instead of a fixture pointer.
        lua_register(L(), "frame", &LuaFrame);
        lua_register(L(), "pauses", &LuaPauses);
    }
    void TearDown() override
    {
        // The manager goes while its folder still exists. The working directory is then restored,
        // before m_Tmp is destroyed along with the fixture.
        CAudioManager::DestroyInstance();
        m_Cwd.reset();
    }

    static CAudioManager& Am() { return CAudioManager::Instance(); }

private:
    /// frame(ms): the time manager moves on, then the manager updates.
    static int LuaFrame(lua_State* L)
    {
        // Time moves before the update, so that the update already works with the new time when it
        // advances fades and removes stopped sounds.
        qv::core::CTimeManager::Instance().GetRoot()->Tick(static_cast<float>(luaL_checknumber(L, 1)));
        Am().Update();
        return 0;
    }
    /// pauses(id): the sound's pause count, nil when no such sound.
    static int LuaPauses(lua_State* L)
    {
        const qv::sound::CSound* s = Am().FindSound(static_cast<uint32_t>(luaL_checknumber(L, 1)));
        if (!s)
            return 0;
        lua_pushinteger(L, s->GetPauseCount());
        return 1;
    }

    // Declared before m_Cwd and therefore destroyed after it: the process leaves the folder before
    // the folder goes away.
    qvtest::TempFolder m_Tmp;
    std::unique_ptr<qvtest::ScopedWorkingDirectory> m_Cwd;
};

// The numbers after the name are balance, volume, priority, repeat count and speed. Only -2 stands
// for the declared value; other values out of range are limited, so 5, 150, -7, -5, -1 become 1,
// 100, 0, -1, 0.
TEST_F(AudioScripts, PlayKeepsDeclaredValuesForMinusTwoAndClampsTheOthers)
{
    // The two Play calls that return 0 stand between two that succeed, so the check for first + 1
    // proves that a failed start uses up no id.
    EXPECT_TRUE(Run(R"lua(
        test.eq(am.IsAudioAvailable(), true, "available")
        local first = am.Play("short", -2, -2, -2, -2, -2)
        test.eq(first > 0, true, "started")
        test.eq(am.GetVolume(first), am.GetVolume("short"), "declared volume")
        test.eq(am.GetVolume(first), 80, "volume")
        test.eq(am.GetBalance(first), 0.25, "balance")
        test.eq(am.GetPriority(first), 2, "priority")
        test.eq(am.GetRepeatCount(first), 3, "repeat")
        test.eq(am.GetSpeed(first), 1.5, "speed")
        test.eq(am.GetMaxVolume(first), 80, "type volume")
        -- Ids are consecutive; a Play that starts nothing uses none up.
        test.eq(am.Play("undeclared", -2, -2, -2, -2, -2), 0, "undeclared")
        test.eq(am.Play(string.rep("s", 200), -2, -2, -2, -2, -2), 0, "a name longer than any declared")
        local id = am.Play("short", 5, 150, -7, -5, -1)
        test.eq(id, first + 1, "next id")
        test.eq(am.GetBalance(id), 1, "balance clamped")
        test.eq(am.GetVolume(id), 100, "volume clamped")
        test.eq(am.GetPriority(id), 0, "negative priority")
        test.eq(am.GetRepeatCount(id), -1, "negative repeat repeats for ever")
        test.eq(am.GetSpeed(id), 0, "speed clamped")
        test.eq(am.Play(qv.StringA88("short"), -2, 0, -2, -2, 20), id + 1, "StringA88 name, next id")
        test.eq(am.GetSpeed(id + 1), 10, "speed clamped above")
    )lua"));
}

// A number means one playing sound and a string means the declared type. Setting a sound to 30
// therefore leaves its type at 100, and IsSound("short") is true with nothing playing. A table
// fits neither overload: the call is reported and changes nothing.
TEST_F(AudioScripts, ArgumentTypePicksTheIdOrTheNameOverload)
{
    // SetPosition takes seconds while GetPosition answers in milliseconds, so 2 is read back as
    // about 2000. A stopped sound stays known until the next update, which is why frame(16) comes
    // before each check that it is gone.
    EXPECT_TRUE(Run(R"lua(
        local id = am.Play("three", -2, -2, -2, -2, -2)
        test.cases({
            {"IsSound by name, nothing of it playing", am.IsSound("short"), true},
            {"IsSound undeclared", am.IsSound("nothing"), false},
            {"IsSound by id", am.IsSound(id), true},
            {"IsSound unknown id", am.IsSound(id + 100), false},
            {"GetVolume unknown id", am.GetVolume(id + 100), 0},
            {"GetVolume undeclared", am.GetVolume("nothing"), 0},
            {"GetLength by name", am.GetLength("three") > 2999, true},
            {"GetPosition unknown id", am.GetPosition(id + 100), 0},
            {"SetVolume unknown id", am.SetVolume(id + 100, 10, 0, 0), false},
            {"SetVolume undeclared", am.SetVolume("nothing", 10, 0, 0), false},
            {"SetPosition unknown id", am.SetPosition(id + 100, 1), false},
            {"Stop unknown id", am.Stop(id + 100, 0), false},
            {"Stop undeclared", am.Stop("nothing", 0), false},
        }, function(c) test.eq(c[2], c[3], c[1]) end)

        test.eq(am.SetVolume(id, 30, 0, 0), true, "set by id")
        test.eq(am.GetVolume(id), 30, "sound volume")
        test.eq(am.GetVolume("three"), 100, "type untouched")
        test.eq(am.SetVolume("three", 250, 0, 0), true, "set by name")
        test.eq(am.GetVolume("three"), 100, "type volume clamped")
        test.eq(am.SetPosition(id, 2), true, "position")
        test.eq(math.abs(am.GetPosition(id) - 2000) < 50, true, "about 2000 ms")

        test.expect_report("Can't match method", function() am.Stop({}, 0) end)
        test.eq(am.IsSound(id), true, "an unmatched call stops nothing")
        test.eq(am.Stop("three", 0), true, "stop by name")
        frame(16)
        test.eq(am.IsSound(id), false, "removed at the next update")
        local other = am.Play("short", -2, -2, -2, -2, -2)
        test.eq(am.Stop(other, 0), true, "stop by id")
        frame(16)
        test.eq(am.IsSound(other), false, "removed")
    )lua"));
}

// The fade lasts 500 ms. After 250 ms a volume of 100 should be near 50, and the check allows 40
// to 60. Another 300 ms make 550, past the end, and the same update removes the sound.
TEST_F(AudioScripts, StopFadesTheSoundOutOverTheGivenTime)
{
    // The first case has removed its sound by the time the second starts, so the stop by name
    // finds just the one new sound of that type.
    EXPECT_TRUE(Run(R"lua(
        test.cases({
            {"by id", function(id) return am.Stop(id, 500) end},
            {"by name", function(id) return am.Stop("three", 500) end},
        }, function(c)
            local id = am.Play("three", -2, -2, -2, -2, -2)
            test.eq(c[2](id), true, c[1] .. ": stopped")
            frame(250)
            test.eq(am.IsSound(id), true, c[1] .. ": still fading out")
            local volume = am.GetVolume(id)
            test.eq(volume > 40 and volume < 60, true, c[1] .. ": half way down, " .. volume)
            frame(300)
            test.eq(am.IsSound(id), false, c[1] .. ": gone once the fade is over")
        end)
    )lua"));
}

// Group and global volumes are both limited to 0..100: 250 becomes 100, -3 becomes 0 and 40 stays.
// A group that was never given a volume answers 100.
TEST_F(AudioScripts, GlobalAndGroupVolumesAreClamped)
{
    EXPECT_TRUE(Run(R"lua(
        test.eq(am.GetGlobalVolume(), 100, "global at start")
        test.eq(am.GetGroupVolume("never set"), 100, "group without an entry")
        test.cases({{250, 100}, {-3, 0}, {40, 40}}, function(c)
            am.SetGroupVolume("music", c[1])
            test.eq(am.GetGroupVolume("music"), c[2], "group " .. c[1])
            am.SetGlobalVolume(c[1])
            test.eq(am.GetGlobalVolume(), c[2], "global " .. c[1])
        end)
        local id = am.Play("music", -2, -2, -2, -2, -2)
        am.StopGroup("music", 0)
        frame(16)
        test.eq(am.IsSound(id), false, "group stopped")
    )lua"));
}

// Pauses are counted for each sound. Two pauses and one resume leave 1, the second resume brings
// it to 0 and lets the sound play on, and a further resume keeps it at 0.
TEST_F(AudioScripts, NestedPauseAllResumesEverySoundAndKillsNone)
{
    // Only 32 ms pass after the gated sound starts, far less than its 1000 ms delay. Resuming must
    // not be treated as a new start, or the gate would end the sound; a real second Play is still
    // refused with 0.
    EXPECT_TRUE(Run(R"lua(
        frame(1001) -- past the gate's first interval
        local a = am.Play("three", -2, -2, -2, -2, -2)
        local gated = am.Play("gated", -2, -2, -2, -2, -2)
        test.eq(gated > 0, true, "gated started")
        am.PauseAll(true)
        am.PauseAll(true)
        am.PauseAll(false)
        frame(16)
        test.eq(pauses(a), 1, "one pause left")
        test.eq(pauses(gated), 1, "gated: one pause left")
        am.PauseAll(false)
        frame(16)
        test.eq(pauses(a), 0, "playing again")
        -- Well within its start interval, yet it was already playing: it lives.
        test.eq(pauses(gated), 0, "gated playing again")
        test.eq(am.IsSound(gated), true, "gated not killed")
        test.eq(am.Play("gated", -2, -2, -2, -2, -2), 0, "its instance counts again")
        am.PauseAll(false)
        test.eq(pauses(a), 0, "a resume without a pause does nothing")
    )lua"));
}

} // namespace
