#pragma once
// One playing instance of a declared sound type.
#include "qv/sound/BaseSound.h"

#include <cstdint>

namespace qv {
namespace sound {

class CSoundType;

class CSound final : public CBaseSound
{
public:
    /// Takes every setting (and the group) of the type; no channel yet.
    /// @warning the type must outlive the sound.
    explicit CSound(CSoundType& type);
    /// Stops the channel.
    ~CSound() override;
    // A live sound owns its channel: never copied.
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    void ChangeVolume(float delta, float time, float delay) override;
    void SetPriority(int priority) override;
    void SetBalance(float balance, float time, float delay) override;
    void SetSpeed(float speed) override;

    /// Gets a channel (when it has none) and plays it from the start with the
    /// given settings (-2 keeps each). False when no channel can be had.
    bool Start(float balance, float volume, int priority, int repeat, float speed);
    /// fade 0: stops now and finishes; otherwise finishes after `fade` ms.
    void Stop(float fade);
    /// Nested pause.
    void Pause();
    void Resume();
    bool IsPaused() const { return m_PauseCount > 0; }
    /// Once per frame: runs the slides and applies them.
    void UpdateSlides();
    /// Sends rate, volume and pan to the channel, then CheckChannel.
    void ApplyChannelSettings();
    /// Handles the end of a playback (repeat or finish) unless paused or playing.
    void CheckChannel();
    /// 0..100: the volume with the ducking, group and global volumes applied.
    int GetEffectiveVolume() const;
    /// Position in ms (0 when unknown).
    double GetPosition() const;
    /// Position in seconds.
    void SetPosition(float seconds);
    /// The type's length in ms.
    double GetLength() const;
    void StopChannel();

    CSoundType* GetType() const { return m_Type; }
    uint32_t GetChannelHandle() const { return m_Channel; }
    int GetPauseCount() const { return m_PauseCount; }

private:
    void OnChannelEnded();
    void SendSettings();

    CSoundType* m_Type;
    uint32_t m_Channel = 0;
    int m_PauseCount = 0;
};

} // namespace sound
} // namespace qv
