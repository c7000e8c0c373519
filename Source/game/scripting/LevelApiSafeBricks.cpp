// Level API section (being built).
#include "game/scripting/LevelApiDeclare.h"

#include "qv/lua/qvbind/Bind.h"

namespace kd {
namespace levelapi {

void DeclareSafeBrickVector(qvbind::i::Namespace*) {}

void DeclareSafeBrick(qvbind::i::Namespace*) {}

void DeclareSafeBrickIterator(qvbind::i::Namespace*) {}

} // namespace levelapi
} // namespace kd
