// The audio manager in Lua (declared into qv.core by the core pass): scripts
// play declared sound types by name and steer the playing sounds by the
// identifier Play answered. A number picks the identifier overloads, a string
// or StringA88 the name overloads.
#include "qv/core/bind_core_declarations.h"

#include "qv/lua/qvbind/Bind.h"
#include "qv/sound/AudioManager.h"

#include <cstdint>

namespace qv {
namespace lua {

using namespace qvbind;

namespace {

using core::CAudioManager;
typedef CAudioManager::Name Name;

// Identifiers are unsigned long for scripts, 32-bit in the manager.
template <class R, R (CAudioManager::*Get)(uint32_t) const>
R ById(const CAudioManager& m, unsigned long id)
{
    // The getter is a template argument, so each instance is an ordinary function whose address
    // can be registered. The parameter type, a const member taking uint32_t, also selects the
    // identifier overload where a name overload exists. The cast keeps the low 32 bits where
    // unsigned long is wider.
    return (m.*Get)(static_cast<uint32_t>(id));
}

// Free functions that take the manager as first parameter are registered like methods; they narrow
// the identifier before calling the manager.
bool SetVolumeById(CAudioManager& m, unsigned long id, float volume, float time, float delay)
{
    return m.SetVolume(static_cast<uint32_t>(id), volume, time, delay);
}
bool SetPosition(CAudioManager& m, unsigned long id, float seconds) { return m.SetPosition(static_cast<uint32_t>(id), seconds); }
unsigned long Play(CAudioManager& m, const Name& name, float balance, float volume, int priority, int repeat, float speed)
{
    // Returns the manager's identifier for the new sound as unsigned long, the type that the
    // functions taking an identifier expect back.
    return m.Play(name, balance, volume, priority, repeat, speed);
}
bool StopById(CAudioManager& m, unsigned long id, float fade) { return m.Stop(static_cast<uint32_t>(id), fade); }

} // namespace

// Registers the manager's methods for scripts and adds the class to the namespace passed in.
// Registering one script name twice gives it an identifier form and a name form.
void DeclareAudioManager(i::Namespace* core)
{
    i::CCl<CAudioManager>* c = Class<CAudioManager>("CAudioManager");
    c->Method("IsAudioAvailable", &CAudioManager::IsAudioAvailable);
    c->Method("PauseAll", &CAudioManager::PauseAll);
    c->Method("GetGlobalVolume", &CAudioManager::GetGlobalVolume);
    c->Method("SetGlobalVolume", &CAudioManager::SetGlobalVolume);
    c->Method("SetVolume", &SetVolumeById);
    // The cast names the exact signature, since the address of an overloaded member is ambiguous
    // by itself.
    c->Method("SetVolume", static_cast<bool (CAudioManager::*)(const Name&, float, float, float)>(&CAudioManager::SetVolume));
    c->Method("GetVolume", &ById<float, &CAudioManager::GetVolume>);
    c->Method("GetVolume", static_cast<float (CAudioManager::*)(const Name&) const>(&CAudioManager::GetVolume));
    c->Method("GetMaxVolume", &ById<float, &CAudioManager::GetMaxVolume>);
    // Position, priority, repeat count, balance, speed and maximum volume are offered by
    // identifier only.
    c->Method("GetPosition", &ById<double, &CAudioManager::GetPosition>);
    c->Method("SetPosition", &SetPosition);
    c->Method("GetPriority", &ById<int, &CAudioManager::GetPriority>);
    c->Method("GetRepeatCount", &ById<int, &CAudioManager::GetRepeatCount>);
    c->Method("GetBalance", &ById<float, &CAudioManager::GetBalance>);
    c->Method("GetSpeed", &ById<float, &CAudioManager::GetSpeed>);
    // Length is offered by name only, so a script can ask for it without an identifier from Play.
    c->Method("GetLength", static_cast<double (CAudioManager::*)(const Name&) const>(&CAudioManager::GetLength));
    c->Method("Play", &Play);
    c->Method("StopAll", &CAudioManager::StopAll);
    c->Method("Stop", &StopById);
    c->Method("Stop", static_cast<bool (CAudioManager::*)(const Name&, float)>(&CAudioManager::Stop));
    // IsSound takes both forms as well, like SetVolume, GetVolume and Stop.
    c->Method("IsSound", static_cast<bool (CAudioManager::*)(const Name&) const>(&CAudioManager::IsSound));
    c->Method("IsSound", &ById<bool, &CAudioManager::IsSound>);
    c->Method("SetGroupVolume", &CAudioManager::SetGroupVolume);
    c->Method("GetGroupVolume", &CAudioManager::GetGroupVolume);
    c->Method("StopGroup", &CAudioManager::StopGroup);
    c->Method("UnloadAllOnDemandSounds", &CAudioManager::UnloadAllOnDemandSounds);
    AddClass(core, c);
}

} // namespace lua
} // namespace qv
