// stand-in until the namespace bindings land: each function here is deleted
// when its namespace's own bind_*.cpp defines it. Until then the passes publish
// nothing, except that the misc pass declares the std library, as the real one
// does first of all.
#include "qv/lua/bind_qv.h"

#include "qv/lua/qvbind/Host.h"
#include "qv/lua/std/bind_std.h"

namespace qv {
namespace lua {

// stand-in until qv/core/bind_core.cpp lands
void BindCore(qvbind::CHost*) {}
// stand-in until qv/graphics/bind_graphics.cpp lands
void BindGraphics(qvbind::CHost*) {}
// stand-in until qv/misc/bind_misc.cpp lands (the real pass also declares global functions, qv.misc and qv.misc.anim)
void BindMisc(qvbind::CHost* host)
{
    if (!qvbind::BeginDeclarations(host))
    {
        host->ReportError("%s", "host stack overflow");
        return;
    }
    BindStd(host);
    qvbind::EndDeclarations();
}
// stand-in until qv/lua/bind_lua.cpp lands
void BindLua(qvbind::CHost*) {}
// stand-in until qv/gui/bind_gui.cpp lands
void BindGui(qvbind::CHost*) {}
// stand-in until qv/diag/bind_diag.cpp lands
void BindDiag(qvbind::CHost*) {}

} // namespace lua
} // namespace qv
