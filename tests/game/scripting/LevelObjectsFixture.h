#pragma once
// A real playfield level (real bricks, balls and paddle in the physics world)
// with its own Lua state as the level builds it. Tests hand native objects to
// the scripts' shared environment with Publish() and run chunks there with
// Run(); what the level API writes to the standard error stream and the
// binding host's reports are captured.
#include "../PlayfieldFixture.h"
#include "LevelApiFixture.h"
#include "support/TestPaths.h"

namespace leveltest {

class LevelObjectsTest : public playfieldtest::PlayfieldFixture
{
protected:
    void SetUp() override
    {
        playfieldtest::PlayfieldFixture::SetUp();
        // The shipped helpers load from the game's data folder.
        qv::misc::CGamePack::Reopen(nullptr);
        {
            qvtest::ScopedWorkingDirectory cwd(std::string(qvtest::SourceDir()) + "/data/files");
            Level->CreateScriptState();
        }
        qv::misc::CGamePack::Reopen(nullptr);
        // The playfield's own set-up logs what it lacks (texture files); only
        // what the test does counts.
        Errors.Lines.clear();
    }
    qv::lua::CLua* Lua() { return Level->GetScriptState(); }

    ::testing::AssertionResult Run(const std::string& code, const char* name = "=level test chunk")
    {
        return RunInLevelScriptEnvironment(Lua(), code, name);
    }
    void Collect() { CollectLevelState(Lua()); }

    /// Makes `object` (not owned by Lua; const objects stay const) a global of
    /// the level scripts' environment.
    template <class T>
    void Publish(const char* name, T* object)
    {
        PublishToLevelScripts(Lua(), name, object);
    }

    /// Declares the free function `function` in the level's state and makes
    /// it a global of the scripts' environment (test-only entry points).
    template <class R, class... A>
    void PublishFunction(const char* name, R (*function)(A...))
    {
        qv::lua::CLua* lua = Lua();
        ASSERT_TRUE(qvbind::BeginDeclarations(lua));
        qvbind::i::Namespace* ns = qvbind::NewNamespace("");
        qvbind::AddFunction(ns, qvbind::Function(name, function));
        lua->Insert(ns);
        qvbind::EndDeclarations();
        qvbind::CurrentHostScope scope(lua);
        lua_State* L = lua->GetLuaState();
        lua->PushRestrictedEnvironment();
        lua_getglobal(L, name);
        lua_setfield(L, -2, name);
        lua_pop(L, 1);
    }

    /// A real paddle built from the "standard" template, the level's paddle.
    boost::intrusive_ptr<kd::CBoard> MakeBoard()
    {
        boost::intrusive_ptr<kd::CBoard> board(new kd::CBoard());
        EXPECT_TRUE(board->Load(BoardTemplate()));
        board->SetLevel(Level.get());
        Level->SetBoard(board);
        return board;
    }

    CapturedStderr Out;
    CapturedErrors Errors;
};

} // namespace leveltest
