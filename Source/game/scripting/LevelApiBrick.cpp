// Level API section (being built).
#include "game/scripting/LevelApiDeclare.h"

#include "qv/lua/qvbind/Bind.h"

namespace kd {
namespace levelapi {

void DeclareBrick(qvbind::i::Namespace*) {}

} // namespace levelapi
} // namespace kd
