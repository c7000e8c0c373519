// Game API section (being built).
#include "game/scripting/GameApiDeclare.h"

#include "qv/lua/qvbind/Bind.h"

namespace kd {
namespace gameapi {

void DeclareFormatString(qvbind::i::Namespace*) {}

void DeclareConversions(qvbind::i::Namespace*) {}

void DeclareTime(qvbind::i::Namespace*) {}

} // namespace gameapi
} // namespace kd
