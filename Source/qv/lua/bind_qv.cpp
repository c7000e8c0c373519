// The root registration: the namespace passes in their fixed order, then the
// application's own hook. Every pass extends the table qv the first one made.
#include "qv/lua/bind_qv.h"

#include "qv/core/Application.h"
#include "qv/lua/Lua.h"

namespace qv {
namespace lua {

void BindQV(CLua& lua)
{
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
