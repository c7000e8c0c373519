#pragma once
// The parts of the core pass (qv.core), each declared into the pass's namespace.
namespace qvbind {
namespace i {
class Namespace;
}
} // namespace qvbind

namespace qv {
namespace lua {

/// CSettingsGroup, SettingsGroupPtrT and CSettings, in this order.
void DeclareSettingsClasses(qvbind::i::Namespace* core);
/// CTimer, CGroupTimer, CTimerWrapper, CGroupTimerWrapper and CTimeManager, in this order.
void DeclareTimerClasses(qvbind::i::Namespace* core);

} // namespace lua
} // namespace qv
