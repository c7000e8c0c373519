// Level API section (being built).
#include "game/scripting/LevelApiDeclare.h"

#include "game/Brick.h"
#include "qv/lua/qvbind/Bind.h"

namespace kd {
namespace levelapi {

// Stand-in until the brick interface is declared here: the class and its two
// bases only, so that the classes converting to bricks have their target.
void DeclareBrick(qvbind::i::Namespace* ns)
{
    qvbind::i::CCl<CBrick>* brick = qvbind::Class<CBrick>("CBrick");
    brick->Base<CLevelObject>().Base<CAnimatedObject>();
    qvbind::AddClass(ns, brick);
}

} // namespace levelapi
} // namespace kd
