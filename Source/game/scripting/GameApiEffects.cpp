// Game API section (being built).
#include "game/scripting/GameApiDeclare.h"

#include "qv/lua/qvbind/Bind.h"

namespace kd {
namespace gameapi {

void DeclareLevelEffects(qvbind::i::Namespace*) {}

void DeclareGuiEffects(qvbind::i::Namespace*) {}

} // namespace gameapi
} // namespace kd
