// The core pass: the table qv.core.
#include "qv/core/bind_core_declarations.h"

#include "qv/lua/bind_passes.h"
#include "qv/lua/qvbind/Bind.h"

namespace qv {
namespace lua {

void BindCore(qvbind::CHost* host)
{
    if (!BeginPass(host))
        return;
    qvbind::i::Namespace* qv = qvbind::NewNamespace("qv");
    qvbind::i::Namespace* core = qvbind::NewNamespace("core");
    // The application, its resource managers and the audio manager come
    // before the settings tree; the global objects after the timers.
    DeclarePlatformConstants(core);
    DeclareApplicationClass(core);
    DeclareResourceManagers(core);
    DeclareAudioManager(core);
    DeclareSettingsClasses(core);
    DeclareTimerClasses(core);
    DeclareApplicationGlobals(core);
    qvbind::AddNamespace(qv, core);
    host->Insert(qv);
    qvbind::EndDeclarations();
}

} // namespace lua
} // namespace qv
