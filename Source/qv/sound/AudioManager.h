#pragma once
// The process-wide owner of all sound: declared sound types by name, playing
// sounds by identifier (1, 2, 3 ...; 0 = none), groups, priorities with ducking,
// a global volume, and the per-frame update of slides and finished sounds.
// Volumes 0..100, balance -1..1, times in ms of the "AudioManager" group timer;
// -2 in a value keeps the declared or current value. Main thread only.
#include "qv/misc/String.h"
#include "qv/sound/Sound.h"
#include "qv/core/TimeManager.h"
#include "qv/sound/SoundType.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace qv {
namespace core {

class CSoundDeclarations;
struct SoundDeclaration;

class CAudioManager
{
public:
    typedef qv::StringA88 Name;

    /// Made on first use: opens the audio output, makes the "AudioManager" group.
    static CAudioManager& Instance();
    /// Stops everything, frees the types and closes the output (tests and exit).
    static void DestroyInstance();

    bool IsAudioAvailable() const { return m_AudioAvailable; }
    void SetLoadOnDemand(bool onDemand) { m_LoadOnDemand = onDemand; }
    /// Makes a type of every declaration; a later one of the same id replaces an earlier one.
    void LoadSoundTypes(const CSoundDeclarations& declarations);
    bool LoadSoundType(const SoundDeclaration& record, sound::CSoundType& type);
    void UnloadAllOnDemandSounds();
    CGroupTimer* GetGroupTimer() const { return m_GroupTimer.get(); }
    /// The type's identifier, or null.
    const char* GetSoundTypeName(const sound::CSoundType* type) const;

    /// Starts a sound of the type; 0 when unknown, refused, or no channel.
    uint32_t Play(const Name& name, float balance, float volume, int priority, int repeat, float speed);
    /// Play with -2 in every optional value: the declaration's balance, volume,
    /// priority, repeat count and speed apply.
    uint32_t PlayDeclared(const Name& name) { return Play(name, -2.0f, -2.0f, -2, -2, -2.0f); }
    /// As Play, the sound taking the given group.
    uint32_t PlayInGroup(const Name& name, const Name& group, float balance, float volume, int priority,
                         int repeat, float speed);
    bool IsSound(const Name& name) const;
    bool IsSound(uint32_t id) const;
    bool Pause(uint32_t id, bool pause);
    void PauseAll(bool pause);
    void PauseGroup(const Name& group, bool pause);
    /// Fades the volume to 0 over `fade` ms and finishes then (0: at once).
    bool Stop(uint32_t id, float fade);
    bool Stop(const Name& name, float fade);
    /// Finishes the group's sounds after `fade` ms, without a volume fade.
    void StopGroup(const Name& group, float fade);
    void StopAll(float fade);

    bool SetVolume(uint32_t id, float volume, float time, float delay);
    bool SetVolume(const Name& name, float volume, float time, float delay);
    bool ChangeVolume(uint32_t id, float delta, float time, float delay);
    bool ChangeVolume(const Name& name, float delta, float time, float delay);
    float GetVolume(uint32_t id) const;
    float GetVolume(const Name& name) const;
    float GetMaxVolume(uint32_t id) const;
    bool SetBalance(uint32_t id, float balance, float time, float delay);
    bool SetBalance(const Name& name, float balance, float time, float delay);
    float GetBalance(uint32_t id) const;
    float GetBalance(const Name& name) const;
    bool SetPriority(uint32_t id, int priority);
    bool SetPriority(const Name& name, int priority);
    int GetPriority(uint32_t id) const;
    int GetPriority(const Name& name) const;
    bool SetRepeatCount(uint32_t id, int count);
    bool SetRepeatCount(const Name& name, int count);
    int GetRepeatCount(uint32_t id) const;
    int GetRepeatCount(const Name& name) const;
    bool SetSpeed(uint32_t id, float speed);
    bool SetSpeed(const Name& name, float speed);
    float GetSpeed(uint32_t id) const;
    float GetSpeed(const Name& name) const;
    bool SetConcurrentDelay(const Name& name, float delay);
    /// Lengths in ms; 0 when unknown.
    double GetLength(const Name& name) const;
    double GetLength(uint32_t id) const;
    /// Position in ms; 0 when unknown.
    double GetPosition(uint32_t id) const;
    /// Position in seconds.
    bool SetPosition(uint32_t id, float seconds);

    float GetGlobalVolume() const { return m_GlobalVolume; }
    void SetGlobalVolume(float volume);
    /// 100 for a group not entered.
    float GetGroupVolume(const Name& group) const;
    void SetGroupVolume(const Name& group, float volume);
    void AddGroup(const Name& group);

    /// Sounds of a priority above p lower (negative offset) or raise everything
    /// below them while they exist, by `offset` percent of each sound's volume.
    void SetDuckingVolume(int priority, float offset);
    float GetDuckingSum(int priority) const;
    void AddPriorityUser(int priority);
    void RemovePriorityUser(int priority);
    void ReapplyBelowPriority(int priority);

    /// Once per frame after the time manager's tick. Always true.
    bool Update();

    /// Live sounds (tests and statistics).
    size_t GetSoundCount() const { return m_Sounds.size(); }
    sound::CSound* FindSound(uint32_t id) const;
    sound::CSoundType* FindType(const Name& name);
    const sound::CSoundType* FindType(const Name& name) const;

    ~CAudioManager();

private:
    struct PriorityRecord
    {
        int Users = 0;
        float Offset = 0.0f;
    };

    CAudioManager();
    void ApplyAll();
    void WriteStatistics();

    bool m_AudioAvailable = false;
    float m_GlobalVolume = 100.0f;
    GroupTimerPtr m_GroupTimer;
    std::map<uint32_t, std::unique_ptr<sound::CSound>> m_Sounds;
    std::map<int, PriorityRecord> m_Priorities;
    std::map<std::string, float> m_GroupVolumes;
    uint32_t m_LastId = 0;
    std::map<std::string, sound::CSoundType> m_Types;
    bool m_LoadOnDemand = true;
    int64_t m_LastStatTime = -1;
    char m_NextStatLetter = 'A';
};

} // namespace core
} // namespace qv
