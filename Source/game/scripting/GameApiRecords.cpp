// Game API section (being built).
#include "game/scripting/GameApiDeclare.h"

#include "qv/lua/qvbind/Bind.h"

namespace kd {
namespace gameapi {

void DeclareRecordTable(qvbind::i::Namespace*) {}

void DeclareStatistics(qvbind::i::Namespace*) {}

} // namespace gameapi
} // namespace kd
