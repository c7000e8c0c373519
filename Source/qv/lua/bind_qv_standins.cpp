// stand-in until the namespace bindings land: each function here is deleted
// when its namespace's own bind_*.cpp defines it. Until then the passes publish
// nothing.
#include "qv/lua/bind_qv.h"

namespace qv {
namespace lua {

// stand-in until qv/gui/bind_gui.cpp lands
void BindGui(qvbind::CHost*) {}
} // namespace lua
} // namespace qv
