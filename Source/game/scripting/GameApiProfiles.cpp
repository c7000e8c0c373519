// Game API section (being built).
#include "game/scripting/GameApiDeclare.h"

#include "qv/lua/qvbind/Bind.h"

namespace kd {
namespace gameapi {

void DeclareCampaignInfo(qvbind::i::Namespace*) {}

void DeclareProfilesAndDifficulty(qvbind::i::Namespace*) {}

} // namespace gameapi
} // namespace kd
