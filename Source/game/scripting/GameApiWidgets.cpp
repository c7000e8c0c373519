// Game API section (being built).
#include "game/scripting/GameApiDeclare.h"

#include "qv/lua/qvbind/Bind.h"

namespace kd {
namespace gameapi {

void DeclareTableSliderAndBranch(qvbind::i::Namespace*) {}

void DeclareBrickTemplateRenderer(qvbind::i::Namespace*) {}

void DeclareBackgroundWidget(qvbind::i::Namespace*) {}

void DeclareTextSlideWidget(qvbind::i::Namespace*) {}

} // namespace gameapi
} // namespace kd
