// Game API section (being built).
#include "game/scripting/GameApiDeclare.h"

#include "qv/lua/qvbind/Bind.h"

namespace kd {
namespace gameapi {

void DeclareBrickTemplate(qvbind::i::Namespace*) {}

void DeclareFileCheckerAndApp(qvbind::i::Namespace*) {}

void DeclareBackground(qvbind::i::Namespace*) {}

void DeclareMusicPlayer(qvbind::i::Namespace*) {}

} // namespace gameapi
} // namespace kd
