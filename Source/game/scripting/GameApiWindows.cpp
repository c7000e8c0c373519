// Game API section (being built).
#include "game/scripting/GameApiDeclare.h"

#include "qv/lua/qvbind/Bind.h"

namespace kd {
namespace gameapi {

void DeclareDialogMenuAndGameWindow(qvbind::i::Namespace*) {}

void DeclareLoadWindow(qvbind::i::Namespace*) {}

void DeclareKeyDownWindow(qvbind::i::Namespace*) {}

} // namespace gameapi
} // namespace kd
