/*
 * Turns named sound declarations into playing sounds and keeps them until they finish.
 * LoadSoundTypes fills the type map, Play makes a sound from a type and hands out its identifier,
 * and the calls by identifier look the sound up again. Stopping only marks or fades a sound;
 * Update, once per frame, moves the slides on and erases what has finished. Volume settings and
 * the table of priorities are shared state, so a change to them is followed by
 * ApplyChannelSettings on the sounds it concerns. Each kept sound counts as one user of its
 * priority from Play until Update erases it.
 */
#include "qv/sound/AudioManager.h"

#include "qv/sound/AudioLibrary.h"
#include "qv/sound/SoundDeclarations.h"
#include "qv/sound/SoundLog.h"
#include "qv/misc/SaveFile.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace qv {
namespace core {

using sound::CSound;
using sound::CSoundType;

namespace {
// Set only after the constructor has returned, so nothing the constructor calls may ask for
// Instance(): it would start a second construction.
CAudioManager* g_Instance = nullptr;

float Clamp100(float v) { return std::min(100.0f, std::max(0.0f, v)); }

// Real time in ms from the time manager's clock (unaffected by pausing).
int64_t WallMs() { return static_cast<int64_t>(CTimeManager::GetRealTime()); }
} // namespace

CAudioManager& CAudioManager::Instance()
{
    if (!g_Instance)
        g_Instance = new CAudioManager;
    return *g_Instance;
}

void CAudioManager::DestroyInstance()
{
    delete g_Instance;
    // Cleared so that a later Instance() builds a new manager instead of returning the deleted
    // one.
    g_Instance = nullptr;
}

CAudioManager::CAudioManager()
{
    m_GroupTimer = CTimeManager::Instance().AttachGroupTimer("AudioManager", nullptr);
    // False when the output was already up, in which case this manager does not own it and the
    // destructor leaves it open.
    m_AudioAvailable = sound::LoadAudioLibrary();
}

CAudioManager::~CAudioManager()
{
    // The instance pointer stays valid while the sounds go: their destructors
    // and type timers may still ask for it.
    StopAll(0.0f);
    // Sounds go before types because each sound refers to its type's entry in m_Types. The output
    // closes after both, and the group timer goes last.
    m_Sounds.clear();
    m_Types.clear();
    if (m_AudioAvailable)
        sound::UnloadAudioLibrary();
    if (m_GroupTimer)
        m_GroupTimer->Destroy();
}

// A stopped sound is still found here until Update has erased it; after that the identifier gives
// null.
sound::CSound* CAudioManager::FindSound(uint32_t id) const
{
    auto it = m_Sounds.find(id);
    return it == m_Sounds.end() ? nullptr : it->second.get();
}

sound::CSoundType* CAudioManager::FindType(const Name& name)
{
    if (name.empty())
        return nullptr;
    auto it = m_Types.find(name.str());
    return it == m_Types.end() ? nullptr : &it->second;
}

const sound::CSoundType* CAudioManager::FindType(const Name& name) const
{
    return const_cast<CAudioManager*>(this)->FindType(name);
}

// Compares addresses, so only a pointer to an entry of m_Types is found; a copy of a type gives
// null. The text belongs to the map key and lasts as long as the entry.
const char* CAudioManager::GetSoundTypeName(const CSoundType* type) const
{
    for (const auto& kv : m_Types)
        if (&kv.second == type)
            return kv.first.c_str();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Types

void CAudioManager::LoadSoundTypes(const CSoundDeclarations& declarations)
{
    uint32_t n = declarations.GetCount();
    for (uint32_t i = 0; i < n; ++i)
    {
        SoundDeclaration record = declarations.GetRecord(i);
        CSoundType temp;
        // A declaration that fails to load is skipped, and an earlier type of the same identifier
        // stays in use.
        if (!LoadSoundType(record, temp))
            continue;
        std::string id = record.Id.str();
        auto it = m_Types.find(id);
        if (it == m_Types.end())
            m_Types.emplace(id, temp);
        else
        {
            // A later declaration replaces the earlier one; its data goes.
            if (it->second.GetHandle() != temp.GetHandle())
                it->second.Free();
            // Assigned in place, so the entry keeps its address and sounds made from the earlier
            // declaration still point at a valid type.
            it->second = temp;
        }
    }
}

// Fills `type` only after its file has loaded; on false the group is not entered and no setting is
// made.
bool CAudioManager::LoadSoundType(const SoundDeclaration& record, CSoundType& type)
{
    // Bit 0 of Flags asks for loading on demand for one type. It makes a difference only after
    // SetLoadOnDemand(false), as the manager's own switch starts as true.
    bool onDemand = m_LoadOnDemand || (record.Flags & 1) != 0;
    if (!type.Load(record.File.c_str(), record.MaxConcurrent, onDemand))
        return false;
    AddGroup(record.Group);
    type.SetGroup(record.Group);
    type.SetBalance(record.Balance, 0.0f, 0.0f);
    type.SetVolume(record.Volume, 0.0f, 0.0f);
    type.SetPriority(record.Priority);
    type.SetRepeatCount(record.Repeat);
    type.SetConcurrentDelay(record.ConcurrentDelay);
    type.SetSpeed(record.Speed);
    return true;
}

void CAudioManager::UnloadAllOnDemandSounds()
{
    for (auto& kv : m_Types)
        kv.second.UnloadOnDemand();
}

// ---------------------------------------------------------------------------
// Starting

uint32_t CAudioManager::Play(const Name& name, float balance, float volume, int priority, int repeat, float speed)
{
    CSoundType* type = FindType(name);
    if (!type || !type->CanPlay())
        return 0;
    std::unique_ptr<CSound> snd(new CSound(*type));
    // A sound that gets no channel is not kept and uses no identifier.
    if (!snd->Start(balance, volume, priority, repeat, speed))
        return 0;
    // Incremented before use, so the first sound gets 1 and 0 stays free to mean "none".
    uint32_t id = ++m_LastId;
    CSound* s = snd.get();
    m_Sounds[id] = std::move(snd);
    int pauses = 0;
    // The sound gets one Pause for each pause outstanding on the group timer and its ancestors, so
    // that it does not run on while they are held. One pause on the group and two on its parent
    // give three calls.
    for (CGroupTimer* g = m_GroupTimer.get(); g; g = g->GetParent())
        pauses += g->GetPauseCount();
    for (int i = 0; i < pauses; ++i)
        s->Pause();
    // The priority is read back from the sound because the argument may be -2, which stands for
    // the declared one. RemovePriorityUser in Update is the counterpart.
    AddPriorityUser(s->GetPriority());
    return id;
}

uint32_t CAudioManager::PlayInGroup(const Name& name, const Name& group, float balance, float volume, int priority,
                                    int repeat, float speed)
{
    CSoundType* type = FindType(name);
    if (!type)
        return 0;
    // The group must be set before the start so the first volume sent counts it.
    StringA88 declared = type->GetGroup();
    type->SetGroup(group);
    uint32_t id = Play(name, balance, volume, priority, repeat, speed);
    // Put back whether or not Play succeeded, otherwise later sounds of this type would start in
    // the borrowed group.
    type->SetGroup(declared);
    return id;
}

bool CAudioManager::IsSound(const Name& name) const { return FindType(name) != nullptr; }
bool CAudioManager::IsSound(uint32_t id) const { return FindSound(id) != nullptr; }

bool CAudioManager::Pause(uint32_t id, bool pause)
{
    CSound* s = FindSound(id);
    if (!s)
        return false;
    if (pause)
        s->Pause();
    else
        s->Resume();
    return true;
}

void CAudioManager::PauseAll(bool pause)
{
    // Works on a copy of the identifiers, and Pause looks each one up again, so an identifier that
    // is gone by then is simply passed over.
    std::vector<uint32_t> ids;
    for (const auto& kv : m_Sounds)
        ids.push_back(kv.first);
    for (uint32_t id : ids)
        Pause(id, pause);
}

void CAudioManager::PauseGroup(const Name& group, bool pause)
{
    for (auto& kv : m_Sounds)
    {
        CSound& s = *kv.second;
        // Sounds already in the wanted state are left alone, so pausing a group twice does not
        // pause a sound twice. PauseAll has no such check.
        if (s.GetGroup() == group && s.IsPaused() != pause)
        {
            if (pause)
                s.Pause();
            else
                s.Resume();
        }
    }
}

bool CAudioManager::Stop(uint32_t id, float fade)
{
    CSound* s = FindSound(id);
    if (!s)
        return false;
    // The volume slide and the stop get the same time, so the sound reaches 0 as it finishes. The
    // entry stays in m_Sounds for Update to erase, which is why the loops in the other Stop calls
    // can go through the map while calling this.
    s->SetVolume(0.0f, fade, 0.0f);
    s->Stop(fade);
    return true;
}

// True means that the type exists, even if no sound of it is playing.
bool CAudioManager::Stop(const Name& name, float fade)
{
    CSoundType* type = FindType(name);
    if (!type)
        return false;
    for (auto& kv : m_Sounds)
        if (kv.second->GetType() == type)
            Stop(kv.first, fade);
    return true;
}

void CAudioManager::StopGroup(const Name& group, float fade)
{
    for (auto& kv : m_Sounds)
        if (kv.second->GetGroup() == group)
            kv.second->Stop(fade);
}

void CAudioManager::StopAll(float fade)
{
    for (auto& kv : m_Sounds)
        Stop(kv.first, fade);
}

// ---------------------------------------------------------------------------
// Settings by id or by type

bool CAudioManager::SetVolume(uint32_t id, float volume, float time, float delay)
{
    CSound* s = FindSound(id);
    if (!s)
        return false;
    s->SetVolume(volume, time, delay);
    return true;
}

bool CAudioManager::SetVolume(const Name& name, float volume, float time, float delay)
{
    CSoundType* t = FindType(name);
    if (!t)
        return false;
    t->SetVolume(volume, time, delay);
    return true;
}

bool CAudioManager::ChangeVolume(uint32_t id, float delta, float time, float delay)
{
    CSound* s = FindSound(id);
    if (!s)
        return false;
    s->ChangeVolume(delta, time, delay);
    return true;
}

bool CAudioManager::ChangeVolume(const Name& name, float delta, float time, float delay)
{
    CSoundType* t = FindType(name);
    if (!t)
        return false;
    t->ChangeVolume(delta, time, delay);
    return true;
}

// 0 is returned for an unknown identifier as well as for a silent sound; IsSound tells them apart.
// The other getters by identifier or name fall back to 0 in the same way.
float CAudioManager::GetVolume(uint32_t id) const
{
    CSound* s = FindSound(id);
    return s ? s->GetVolume() : 0.0f;
}

float CAudioManager::GetVolume(const Name& name) const
{
    const CSoundType* t = FindType(name);
    return t ? t->GetVolume() : 0.0f;
}

// Reads the type's volume at the time of the call, so a SetVolume by name changes the answer for
// sounds already playing.
float CAudioManager::GetMaxVolume(uint32_t id) const
{
    CSound* s = FindSound(id);
    return s ? s->GetType()->GetVolume() : 0.0f;
}

bool CAudioManager::SetBalance(uint32_t id, float balance, float time, float delay)
{
    CSound* s = FindSound(id);
    if (!s)
        return false;
    s->SetBalance(balance, time, delay);
    return true;
}

bool CAudioManager::SetBalance(const Name& name, float balance, float time, float delay)
{
    CSoundType* t = FindType(name);
    if (!t)
        return false;
    t->SetBalance(balance, time, delay);
    return true;
}

float CAudioManager::GetBalance(uint32_t id) const
{
    CSound* s = FindSound(id);
    return s ? s->GetBalance() : 0.0f;
}

float CAudioManager::GetBalance(const Name& name) const
{
    const CSoundType* t = FindType(name);
    return t ? t->GetBalance() : 0.0f;
}

bool CAudioManager::SetPriority(uint32_t id, int priority)
{
    CSound* s = FindSound(id);
    if (!s)
        return false;
    // The user count has to move with the sound: the old priority is released before the change
    // and the new one entered after it. Releasing it after the change would look up the wrong
    // record and leave the old priority ducking others with no sound behind it.
    RemovePriorityUser(s->GetPriority());
    s->SetPriority(priority);
    AddPriorityUser(s->GetPriority());
    return true;
}

bool CAudioManager::SetPriority(const Name& name, int priority)
{
    CSoundType* t = FindType(name);
    if (!t)
        return false;
    t->SetPriority(priority);
    return true;
}

int CAudioManager::GetPriority(uint32_t id) const
{
    CSound* s = FindSound(id);
    return s ? s->GetPriority() : 0;
}

int CAudioManager::GetPriority(const Name& name) const
{
    const CSoundType* t = FindType(name);
    return t ? t->GetPriority() : 0;
}

bool CAudioManager::SetRepeatCount(uint32_t id, int count)
{
    CSound* s = FindSound(id);
    if (!s)
        return false;
    s->SetRepeatCount(count);
    return true;
}

bool CAudioManager::SetRepeatCount(const Name& name, int count)
{
    CSoundType* t = FindType(name);
    if (!t)
        return false;
    t->SetRepeatCount(count);
    return true;
}

int CAudioManager::GetRepeatCount(uint32_t id) const
{
    CSound* s = FindSound(id);
    return s ? s->GetRepeatCount() : 0;
}

int CAudioManager::GetRepeatCount(const Name& name) const
{
    const CSoundType* t = FindType(name);
    return t ? t->GetRepeatCount() : 0;
}

bool CAudioManager::SetSpeed(uint32_t id, float speed)
{
    CSound* s = FindSound(id);
    if (!s)
        return false;
    s->SetSpeed(speed);
    return true;
}

bool CAudioManager::SetSpeed(const Name& name, float speed)
{
    CSoundType* t = FindType(name);
    if (!t)
        return false;
    t->SetSpeed(speed);
    return true;
}

float CAudioManager::GetSpeed(uint32_t id) const
{
    CSound* s = FindSound(id);
    return s ? s->GetSpeed() : 0.0f;
}

float CAudioManager::GetSpeed(const Name& name) const
{
    const CSoundType* t = FindType(name);
    return t ? t->GetSpeed() : 0.0f;
}

bool CAudioManager::SetConcurrentDelay(const Name& name, float delay)
{
    CSoundType* t = FindType(name);
    if (!t)
        return false;
    t->SetConcurrentDelay(delay);
    return true;
}

double CAudioManager::GetLength(const Name& name) const
{
    const CSoundType* t = FindType(name);
    // A zero or negative length from the type is reported as 0, the value for "unknown".
    return t && t->GetLength() > 0.0 ? t->GetLength() : 0.0;
}

double CAudioManager::GetLength(uint32_t id) const
{
    CSound* s = FindSound(id);
    return s && s->GetLength() > 0.0 ? s->GetLength() : 0.0;
}

double CAudioManager::GetPosition(uint32_t id) const
{
    CSound* s = FindSound(id);
    return s ? s->GetPosition() : 0.0;
}

// Takes seconds while GetPosition answers in ms: to return to a position read as 1500, pass 1.5.
bool CAudioManager::SetPosition(uint32_t id, float seconds)
{
    CSound* s = FindSound(id);
    if (!s)
        return false;
    s->SetPosition(seconds);
    return true;
}

// ---------------------------------------------------------------------------
// Volumes and ducking

void CAudioManager::ApplyAll()
{
    // Brings a changed global or group volume to the sounds already playing; both setters store
    // the new value first.
    for (auto& kv : m_Sounds)
        kv.second->ApplyChannelSettings();
}

void CAudioManager::SetGlobalVolume(float volume)
{
    m_GlobalVolume = Clamp100(volume);
    ApplyAll();
}

float CAudioManager::GetGroupVolume(const Name& group) const
{
    // Looks up without entering the group, so asking for an unknown name leaves the map as it is.
    auto it = m_GroupVolumes.find(group.str());
    return it == m_GroupVolumes.end() ? 100.0f : it->second;
}

void CAudioManager::SetGroupVolume(const Name& group, float volume)
{
    m_GroupVolumes[group.str()] = Clamp100(volume);
    ApplyAll();
}

// emplace leaves an existing entry alone: loading a type into a group already set to 40 keeps 40
// instead of going back to 100.
void CAudioManager::AddGroup(const Name& group) { m_GroupVolumes.emplace(group.str(), 100.0f); }

void CAudioManager::AddPriorityUser(int priority)
{
    auto it = m_Priorities.find(priority);
    if (it == m_Priorities.end())
    {
        // A priority seen for the first time has offset 0, so no other sound's volume changes and
        // nothing is applied again.
        m_Priorities[priority] = PriorityRecord{1, 0.0f};
        return;
    }
    // Only the step from no user to one changes the ducking sum; a second sound of the same
    // priority adds nothing.
    if (it->second.Users++ == 0 && it->second.Offset != 0.0f)
        ReapplyBelowPriority(priority);
}

void CAudioManager::RemovePriorityUser(int priority)
{
    auto it = m_Priorities.find(priority);
    if (it == m_Priorities.end())
        return;
    // The record stays when its last user goes, so the offset set for this priority works again
    // for the next sound. Only the step from one user to none lifts the ducking.
    if (it->second.Users > 0 && --it->second.Users == 0 && it->second.Offset != 0.0f)
        ReapplyBelowPriority(priority);
}

void CAudioManager::SetDuckingVolume(int priority, float offset)
{
    auto it = m_Priorities.find(priority);
    if (it == m_Priorities.end())
    {
        if (offset == 0.0f)
            return;
        // Entered with no users: the offset waits until AddPriorityUser counts the first sound of
        // this priority.
        m_Priorities[priority] = PriorityRecord{0, offset};
    }
    else
    {
        if (it->second.Offset == offset)
            return;
        it->second.Offset = offset;
    }
    ReapplyBelowPriority(priority);
}

float CAudioManager::GetDuckingSum(int priority) const
{
    float sum = 0.0f;
    // upper_bound starts strictly above `priority`, so sounds never duck their own level. With
    // offsets -20 at 3 and -30 at 5, both in use, priority 1 gets -50, priority 3 gets -30 and
    // priority 5 gets 0. The number of users does not multiply an offset.
    for (auto it = m_Priorities.upper_bound(priority); it != m_Priorities.end(); ++it)
        if (it->second.Users != 0)
            sum += it->second.Offset;
    return sum;
}

void CAudioManager::ReapplyBelowPriority(int priority)
{
    // Strictly below, to match GetDuckingSum: sounds at or above this priority do not count its
    // offset.
    for (auto& kv : m_Sounds)
        if (kv.second->GetPriority() < priority)
            kv.second->ApplyChannelSettings();
}

// ---------------------------------------------------------------------------
// Per frame

bool CAudioManager::Update()
{
    for (auto it = m_Sounds.begin(); it != m_Sounds.end();)
    {
        CSound& s = *it->second;
        if (!s.IsFinished())
        {
            // CheckChannel can finish the sound, so the state is asked again before the slides
            // move. The test after that catches a sound finished by either step and erases it in
            // the same frame.
            s.CheckChannel();
            if (!s.IsFinished())
                s.UpdateSlides();
        }
        if (s.IsFinished())
        {
            // Read before the erase, which destroys the sound. RemovePriorityUser may then go
            // through m_Sounds but does not change it, so the iterator returned by erase stays
            // valid.
            int priority = s.GetPriority();
            it = m_Sounds.erase(it);
            RemovePriorityUser(priority);
        }
        else
            ++it;
    }
    if (sound::GetDebugLevel() >= 3)
        WriteStatistics();
    return true;
}

void CAudioManager::WriteStatistics()
{
    int64_t now = WallMs();
    // The first call only starts the clock; the first dump comes more than 5000 ms of real time
    // later.
    if (m_LastStatTime < 0)
    {
        m_LastStatTime = now;
        return;
    }
    if (now - m_LastStatTime <= 5000)
        return;
    m_LastStatTime = now;
    // One file per letter "A" to "Z"; after "Z" the letters start again at
    // "A", so the dumps stay 26 files with plain names.
    char name[16] = "sound_stat_";
    // The prefix fills places 0 to 10, so the letter goes to 11 and the first file is
    // "sound_stat_A".
    name[11] = m_NextStatLetter;
    name[12] = 0;
    m_NextStatLetter = m_NextStatLetter == 'Z' ? 'A' : static_cast<char>(m_NextStatLetter + 1);
    std::string text;
    for (const auto& kv : m_Types)
    {
        int count = 0;
        for (const auto& s : m_Sounds)
            if (s.second->GetType() == &kv.second)
                ++count;
        // Types without a live sound get no line. The length test keeps the unsigned subtraction
        // from wrapping for names over 20 characters: "rain" gets 16 spaces, a 25-character name
        // none.
        if (count > 0) // the type's name right-aligned in 20 columns, then the count
            text += std::string(kv.first.size() < 20 ? 20 - kv.first.size() : 0, ' ') + kv.first + " " +
                    std::to_string(count) + "\n";
    }
    // Whole or not at all, like every file the program writes; a failure is reported.
    misc::SaveWholeFile(name, text.data(), text.size(), "sound");
}

} // namespace core
} // namespace qv
