#pragma once
// The declarations the core pass (qv.core) is made of, each into the pass's namespace.
#include "qv/core/Timer.h"
#include "qv/lua/qvbind/Bind.h"

namespace qv {
namespace core {
class CSettingsGroup;

/// Takes over a timer a script attached (AttachTimer) that nothing has taken
/// yet: the caller now owns it and removes it when done. Null for any other
/// timer (the engine's own, one a wrapper or another owner holds, a removed one).
TimerPtr TakeScriptMadeTimer(CTimer* timer);
}
} // namespace qv

namespace qvbind {
namespace i {
// A group found by a lookup's pointer form refers into the tree as one found
// by its reference form does.
template <>
struct KeepsOwner<const qv::core::CSettingsGroup*> : std::true_type
{
};
} // namespace i
} // namespace qvbind

namespace qv {
namespace lua {

/// A const method of T whose result refers into the object (a group found in
/// a tree, a value or an id held by the object), bound so that the result
/// keeps the Lua value it was asked of alive: a tree a script owns, or a
/// counted timer group, then outlives what was found in it.
template <auto Method>
struct ReferringMethod;
template <class T, class R, class... A, R (T::*Method)(A...) const>
struct ReferringMethod<Method>
{
    static R Call(const T& object, A... args) { return (object.*Method)(args...); }
    static void Add(qvbind::i::CCl<T>* c, const char* name) { qvbind::i::AddContainerMethod(c, name, &Call); }
};

/// The platforms a script may branch on; this build reports QV_MacOSX, so
/// scripts take their desktop branches.
enum QV_Platform
{
    QV_Unknown = 0,
    QV_Windows = 1,
    QV_MacOSX = 2,
    QV_iPhone = 3
};

/// QV_Unknown, QV_Windows, QV_MacOSX and QV_iPhone, in this order.
void DeclarePlatformConstants(qvbind::i::Namespace* core);
/// CApplication with its constants and methods.
void DeclareApplicationClass(qvbind::i::Namespace* core);
/// g_Application (the current application at this moment) and g_QVPlatform.
void DeclareApplicationGlobals(qvbind::i::Namespace* core);
/// CTextureManager and CFontManager, in this order.
void DeclareResourceManagers(qvbind::i::Namespace* core);
/// CAudioManager.
void DeclareAudioManager(qvbind::i::Namespace* core);
/// CSettingsGroup, SettingsGroupPtrT and CSettings, in this order.
void DeclareSettingsClasses(qvbind::i::Namespace* core);
/// CTimer, CGroupTimer, CTimerWrapper, CGroupTimerWrapper and CTimeManager, in this order.
void DeclareTimerClasses(qvbind::i::Namespace* core);

} // namespace lua
} // namespace qv
