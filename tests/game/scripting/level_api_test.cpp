// The level API as level scripts see it: its names are globals of the
// level's own state, and the main state reaches them under `kd`.
#include "GameApiFixture.h"
#include "LevelApiFixture.h"

namespace {

using leveltest::LevelApiTest;

// The level's own names are plain globals here, so the lookup of `kd`, which holds them in the
// main state, has to give nil.
TEST_F(LevelApiTest, LevelScriptsSeeTheLevelAndNoGameTable)
{
    EXPECT_TRUE(Run("assert(g_Level.GetCurrentStage() == CLevel.LevelStageStartNewLevel)\n"
                    "assert(kd == nil)\n"
                    "Error('x')"));
    // `Out` collects what `Error` writes and `Errors` collects reported script faults. Calling
    // `Error` is therefore ordinary output and must leave `Errors` empty.
    EXPECT_EQ("x\n", Out.Take());
    EXPECT_TRUE(Errors.Lines.empty());
}

TEST_F(LevelApiTest, ErrorWritesOneLineToStandardErrorOnly)
{
    // `select('#', ...)` counts results, so this tells a call that returns nothing from one that
    // returns nil.
    EXPECT_TRUE(Run("assert(select('#', Error('x')) == 0)"));
    EXPECT_EQ("x\n", Out.Take());
    // Each call ends its own line, and nil is written as empty text, which gives the lone newline
    // at the end of the expected output.
    EXPECT_TRUE(Run("Error('first') Error('second line') Error(nil)"));
    EXPECT_EQ("first\nsecond line\n\n", Out.Take());
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);
    // One report is one line, and nothing in it can drive the terminal: line
    // breaks, C1 controls and bytes that are not UTF-8 (a lone 0x9B is the
    // one-byte escape sequence introducer) are escaped; UTF-8 text stays.
    const struct
    {
        // The doubled backslashes leave the escapes for Lua to decode, in decimal: `\27`, `\7` and
        // `\127` become the bytes 0x1b, 0x07 and 0x7f, which come out as `\x1b`, `\x07` and
        // `\x7f`. A tab is kept as it is. `\194\155` is well-formed UTF-8 but encodes a C1
        // control, so both its bytes are escaped.
        const char* Lua;     // the argument as a Lua string literal
        const char* Written; // what standard error gets
    } cases[] = {
        {"'a\\27[2Jb\\7c\\127'", "a\\x1b[2Jb\\x07c\\x7f\n"},
        {"'one\\ntwo\\r\\nthree'", "one\\x0atwo\\x0d\\x0athree\n"},
        {"'\\155' .. '2J'", "\\x9b2J\n"},
        {"'\\194\\155' .. '2J \\194\\133 next'", "\\xc2\\x9b2J \\xc2\\x85 next\n"},
        {"'cut \\226\\130'", "cut \\xe2\\x82\n"},
        {"'over \\192\\175 long, \\237\\160\\128 surrogate, \\255'",
         "over \\xc0\\xaf long, \\xed\\xa0\\x80 surrogate, \\xff\n"},
        {"'tab\\tcaf\\195\\169 \\226\\130\\172 \\240\\159\\142\\178'", "tab\tcaf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb2\n"},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(Run(std::string("Error(") + c.Lua + ")")) << c.Lua;
        EXPECT_EQ(c.Written, Out.Take()) << c.Lua;
    }
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);
}

TEST_F(LevelApiTest, ElapsedTimeFollowsTheScriptTimerAndStandsStillWhilePaused)
{
    // Reads the script time through the API itself: the script prints it with one decimal and the
    // printed line is the result. Taking the output also empties it, so successive calls don't
    // mix.
    auto elapsed = [this] {
        EXPECT_TRUE(Run("Error(string.format('%.1f', GetElapsedTime()))"));
        return Out.Take();
    };
    const std::string start = elapsed();
    Timers.Run(5, 20.0f);
    const float t0 = Timers.Get("script_timer")->GetTime();
    // The cast drops any fraction, so the comparison relies on the timer standing at a whole
    // number after steps of 20.
    EXPECT_EQ(std::to_string(static_cast<int>(t0)) + ".0\n", elapsed());
    // The timer itself, or any group above it, paused: the value stays.
    for (const char* paused : {"script_timer", "lvl_obj_anim_timer", "gameplay_timer", "game"})
    {
        // Taken anew for each timer, because the previous round ended by letting time advance.
        const std::string before = elapsed();
        Timers.Get(paused)->Pause(true);
        Timers.Run(3, 20.0f);
        EXPECT_EQ(before, elapsed()) << paused;
        Timers.Get(paused)->Pause(false);
        // One step after resuming shows that the pause was what held the value, and that time
        // moves again before the next timer is tried.
        Timers.Run(1, 20.0f);
        EXPECT_NE(before, elapsed()) << paused;
    }
    // Scaled by the group's speed.
    const float t1 = Timers.Get("script_timer")->GetTime();
    // Two steps of 20 at speed 0.5 add 2 * 20 * 0.5 = 20 to the script time, hence `t1 + 20`
    // below.
    Timers.Get("lvl_obj_anim_timer")->SetK(0.5f);
    Timers.Run(2, 20.0f);
    EXPECT_EQ(std::to_string(static_cast<int>(t1 + 20.0f)) + ".0\n", elapsed());
    // Without the group there is no script time.
    Timers.Get("script_timer")->Destroy();
    EXPECT_EQ("0.0\n", elapsed());
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);
}

TEST_F(LevelApiTest, LevelScriptsReachNothingButTheLevelApiAndSafeLibraries)
{
    // A second state alive at the same time, with a global of its own. `secret` in the list below
    // checks that level scripts don't see into it.
    qv::lua::CLua main("main", false);
    main.Run("secret = 'main state'");
    // Builds one assertion per name, such as `assert(io == nil, "io is reachable")`, so a failure
    // says which name got through.
    std::string absent;
    for (const char* name : {"io", "package", "require", "dofile", "loadfile", "load", "loadstring", "debug", "lfs",
                             "getfenv", "setfenv", "newproxy", "collectgarbage", "qv", "kd", "game", "secret",
                             "CreateScript", "ManageThreads", "MakeScriptStarter", "ReportScriptError", "os.execute",
                             "os.remove", "os.rename", "os.exit", "os.getenv", "os.tmpname", "os.setlocale",
                             "string.dump", "('').dump"})
        absent += std::string("assert(") + name + " == nil, \"" + name + " is reachable\")\n";
    EXPECT_TRUE(Run(absent));
    // The counterpart of the list above: what has to remain. `os` and `string` lose single
    // functions only, so their harmless ones are still expected to work.
    EXPECT_TRUE(Run("assert(type(os.time()) == 'number' and type(os.clock()) == 'number')\n"
                    "assert(type(os.date('%Y')) == 'string')\n"
                    "assert(type(math.floor) == 'function' and type(table.insert) == 'function')\n"
                    "assert(type(coroutine.create) == 'function' and type(Wait) == 'function')\n"
                    "assert(GetElapsedTime and Error and CPlayer and CEffectOwner)\n"
                    "assert(CLevelObject and CBoard and CBoardPtrT and CBall and CBallPtrT and CAnimatedObject)\n"
                    "assert(CBrick and CBrickPtrT and CBonus and CBonusPtrT and CLevel and g_Level)"));
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);
}

TEST_F(LevelApiTest, LevelScriptsRunInOrderAfterTheHelpersAndStopWhenTheyRunAway)
{
    // The level script is a body of its own that the helpers start as a thread.
    Level->RunLevelScript("Error('before ' .. tostring(g_Level.GetCurrentStage()))\n"
                          "Wait(0)\n"
                          "Error('after')");
    EXPECT_EQ("before 0\n", Out.Take());
    // The thread is suspended in `Wait(0)`. A frame followed by a pass of the thread manager
    // resumes it, and the second line appears.
    Frame();
    kd::CLevelScriptContext::Instance().ManageThreads();
    EXPECT_EQ("after\n", Out.Take());
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);

    Level->RunLevelScript("while true do end");
    // Getting here at all shows that the endless loop was broken off and control came back to the
    // caller.
    EXPECT_TRUE(Errors.Contains("ran too long")) << leveltest::Joined(Errors.Lines);
    Errors.Lines.clear();
    // Precompiled chunks are refused.
    Level->RunLevelScript(std::string("\x1bLua\x51\x00", 6));
    // The chunk header above is given an explicit length of 6 because its last byte is zero, which
    // would otherwise end the string early.
    EXPECT_FALSE(Errors.Lines.empty());
    Errors.Lines.clear();
    // Neither the runaway script nor the refused chunk may leave the state unusable.
    EXPECT_TRUE(Run("Error('still running')"));
    EXPECT_EQ("still running\n", Out.Take());
}

TEST_F(LevelApiTest, EachLevelGetsAFreshStateWithTheWholeApi)
{
    // Tries to leave marks in the environment, a class, a library and the string metatable. Writes
    // that may be refused are wrapped in `pcall`, so one failure doesn't keep the later attempts
    // from running.
    Level->RunLevelScript("leaked = 'from level one'\n"
                          "_G.leaked_too = 1\n"
                          "pcall(function() CBall.leaked = 1 end)\n"
                          "pcall(function() math.leaked = 1 end)\n"
                          "pcall(function() getmetatable('').leaked = 1 end)");
    {
        // Sets a global through the C API as well, bypassing the script environment, so the state
        // itself is compared and not just what scripts see.
        qv::lua::CLua* first = Level->GetScriptState();
        qvbind::CurrentHostScope scope(first);
        lua_pushliteral(first->GetLuaState(), "native");
        lua_setglobal(first->GetLuaState(), "leaked_natively");
    }
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);

    // Declared before the level that keeps its address, so it outlives that level.
    kd::CPlayer player(&Window);
    kd::LevelPtr next(new kd::CLevel(&Window, &player));
    next->CreateShowTexts(nullptr, nullptr, nullptr);
    next->CreateScriptState();
    ASSERT_NE(nullptr, next->GetScriptState());
    EXPECT_NE(Level->GetScriptState(), next->GetScriptState());
    // The shared script context now refers to the state of the level created last, although the
    // first level is still alive.
    EXPECT_EQ(next->GetScriptState(), kd::CLevelScriptContext::Instance().GetLua());
    EXPECT_TRUE(leveltest::RunInLevelScriptEnvironment(
        next->GetScriptState(),
        "assert(leaked == nil and leaked_too == nil and leaked_natively == nil)\n"
        "assert(CBall.leaked == nil and math.leaked == nil and not getmetatable(''))\n"
        "assert(g_Level ~= nil and CLevel and CBall and GetElapsedTime and Error and Wait)\n"
        "Error('next level')"));
    EXPECT_EQ("next level\n", Out.Take());
    {
        qv::lua::CLua* second = next->GetScriptState();
        qvbind::CurrentHostScope scope(second);
        // Looks the name up natively too, since a script lookup could miss a value that sits
        // outside its environment. The pop leaves the stack balanced.
        lua_getglobal(second->GetLuaState(), "leaked_natively");
        EXPECT_TRUE(lua_isnil(second->GetLuaState(), -1));
        lua_pop(second->GetLuaState(), 1);
    }
    // Destroyed while the first level still exists; tearing down one state must not report errors.
    next.reset();
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);
}

// Gives these tests a suite name of their own on the game API fixture, which runs scripts in the
// main state instead of a level's.
class MainStateLevelApi : public gametest::GameApiTest
{
};

TEST_F(MainStateLevelApi, TheLevelClassesLiveUnderKdWithoutALevel)
{
    // The classes and functions are registered without any level, while `g_Level` stays nil until
    // there is one.
    EXPECT_TRUE(Run("assert(kd.CLevel and kd.GetElapsedTime and kd.g_Level == nil)"));
}

} // namespace
