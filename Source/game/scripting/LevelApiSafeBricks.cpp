// Safe brick handles, the brick cursor and the lists of handles that scripts
// get for brick unions. Every use of a handle or cursor as a brick goes
// through the check (SafeBrick.h); the lists check their positions, counts
// and emptiness themselves, so no script reaches an erased element.
#include "game/scripting/LevelApiDeclare.h"

#include "game/play/bricks/Brick.h"
#include "game/play/bricks/SafeBrick.h"
#include "qv/lua/qvbind/Bind.h"

namespace kd {
namespace levelapi {

void DeclareSafeBrickVector(qvbind::i::Namespace* ns)
{
    qvbind::AddNamespace(ns, qvbind::i::DeclareListClass<SafeBrickList>("SafeBrickVectorT"));
}

void DeclareSafeBrick(qvbind::i::Namespace* ns)
{
    qvbind::i::CCl<CSafeBrick>* c = qvbind::Class<CSafeBrick>("CSafeBrick");
    c->ConvertsTo<CBrick>(&CSafeBrick::GetBrick).Method("IsExists", &CSafeBrick::IsExists);
    qvbind::AddClass(ns, c);
}

void DeclareSafeBrickIterator(qvbind::i::Namespace* ns)
{
    qvbind::i::CCl<CSafeBrickIterator>* c = qvbind::Class<CSafeBrickIterator>("CSafeBrickIterator");
    c->ConvertsTo<CBrick>(&CSafeBrickIterator::GetBrick)
        .Method("Next", &CSafeBrickIterator::Next)
        .Method("IsEnd", &CSafeBrickIterator::IsEnd)
        .Operator(0, qvbind::BinaryOperator<CSafeBrickIterator, 0, true, true, long long>());
    qvbind::AddClass(ns, c);
}

} // namespace levelapi
} // namespace kd
