#pragma once
// A declared sound: one loaded sample (several playbacks) or stream (one
// playback, maximum concurrent plays 1) with its default settings.
#include "qv/sound/BaseSound.h"

#include <string>

namespace qv {
namespace sound {

class CSoundType : public CBaseSound
{
public:
    /// Makes the type's timer in the audio manager's group.
    CSoundType();
    /// Copies every field and clones the timer; the backend handle is shared.
    CSoundType(const CSoundType& other);
    CSoundType& operator=(const CSoundType& other);
    /// Destroys the timer; the backend handle is not freed (the audio manager
    /// frees everything when it unloads the library).
    ~CSoundType() override;

    /// Loads the file through the game pack. maximum 1 makes a stream (never on
    /// demand); other values a sample, only remembered when on demand. False when
    /// already loaded, when the file is missing (silently) or cannot be decoded (logged).
    bool Load(const char* path, int maximum, bool onDemand);
    /// Decodes the sample now (nothing when it is loaded).
    bool LoadSample(const char* path);
    /// Frees an on-demand sample; the next GetChannel loads it again.
    void UnloadOnDemand();
    /// Frees the sample or stream.
    void Free();
    /// A channel to play on: the stream itself, or a new playback of the sample
    /// (loading an on-demand sample first); 0 when none.
    uint32_t GetChannel();
    /// Length in ms; -1 until loaded.
    double GetLength() const { return m_Length; }
    bool IsStream() const { return m_MaxConcurrent == 1; }

    /// Fewer than the maximum play (a negative maximum: no limit) and at least
    /// the concurrent delay passed since the last start.
    bool CanPlay() const;
    void OnSoundStarted();
    void OnSoundStopped();
    void SetConcurrentDelay(float ms) { m_ConcurrentDelay = ms; }
    float GetConcurrentDelay() const { return m_ConcurrentDelay; }
    int GetMaxConcurrent() const { return m_MaxConcurrent; }
    int GetPlayCount() const { return m_PlayCount; }
    uint32_t GetHandle() const { return m_Handle; }

private:
    uint32_t m_Handle = 0;
    std::string m_File;
    double m_Length = -1.0;
    int m_PlayCount = 0;
    int m_MaxConcurrent = -1;
    float m_LastStart = 0.0f;
    float m_ConcurrentDelay = -1.0f;
    core::TimerPtr m_Timer;
};

} // namespace sound
} // namespace qv
