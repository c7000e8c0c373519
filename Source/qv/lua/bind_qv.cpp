// The root registration: the namespace passes in their fixed order, then the
// application's own hook. Every pass extends the table qv the first one made.
#include "qv/lua/bind_qv.h"

#include "qv/core/Application.h"
#include "qv/lua/Lua.h"
#include "qv/lua/bind_passes.h"

namespace qv {
namespace lua {

namespace {
// Its address keys the mark of a bound state in that state's registry.
const char BoundMark = 0;
} // namespace

void BindQV(CLua& lua)
{
    lua_State* L = lua.GetLuaState();
    bool bound = false;
    // Marking the state is its first block of the binding: a state that has
    // no memory for it (reported) is not bound, rather than maybe bound twice.
    const bool marked = lua.RunProtected([L, &bound] {
        lua_pushlightuserdata(L, const_cast<char*>(&BoundMark));
        lua_rawget(L, LUA_REGISTRYINDEX);
        bound = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        if (bound)
            return;
        lua_pushlightuserdata(L, const_cast<char*>(&BoundMark));
        lua_pushboolean(L, 1);
        lua_rawset(L, LUA_REGISTRYINDEX);
    });
    if (!marked)
        return;
    if (bound)
    {
        lua.ReportError("%s", "BindQV: the engine's Lua API is already bound to this state; the second binding is refused.\n");
        return;
    }
    BindCore(&lua);
    BindGraphics(&lua);
    BindMisc(&lua);
    BindLua(&lua);
    BindGui(&lua);
    BindSound(&lua);
    BindDiag(&lua);
    if (core::CApplication* app = core::CApplication::GetCurrent())
        app->BindLua();
}

} // namespace lua
} // namespace qv
