#include "qv/sound/bind_sound.h"

#include "qv/lua/bind_passes.h"
#include "qv/lua/qvbind/Host.h"

namespace qv {
namespace lua {

void BindSound(qvbind::CHost* host)
{
    if (!BeginPass(host))
        return;
    qvbind::i::Namespace* qv = qvbind::NewNamespace("qv");
    // No class, function or constant: publishing creates no table.
    qvbind::AddNamespace(qv, qvbind::NewNamespace("sound"));
    host->Insert(qv);
    qvbind::EndDeclarations();
}

} // namespace lua
} // namespace qv
