#pragma once
// The main Lua state as the application builds it, without the application:
// the engine API, then the whole game API under `kd`. The Lua-side helpers
// (`test.eq`, `test.expect_report` ...) and Run() are the engine binding
// fixture's.
#include "qv/lua/BindingFixture.h"

#include "game/scripting/GameApi.h"

namespace gametest {

class GameApiTest : public qvtest::BindingTest
{
protected:
    GameApiTest() : BindingTest("main") { kd::RegisterGameLuaApi(Lua()); }
};

} // namespace gametest
