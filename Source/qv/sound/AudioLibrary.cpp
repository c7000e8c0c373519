/*
 * Passes start-up, shutdown and stream calls on to the sound backend. The stream and channel calls
 * ask GetMixer for the mixer each time and do nothing, or return 0 or -1, while there is none, so
 * they may come before LoadAudioLibrary or after UnloadAudioLibrary.
 */
#include "qv/sound/AudioLibrary.h"

#include "qv/sound/backend/AudioDevice.h"
#include "qv/sound/backend/Mixer.h"

namespace qv {
namespace sound {

using backend::GetMixer;

bool LoadAudioLibrary() { return backend::Init(); }

void UnloadAudioLibrary()
{
    backend::StopAll();
    backend::Free();
}

bool IsAudioLibraryLoaded() { return GetMixer() != nullptr; }

uint32_t CreatePushStream(uint32_t frequency, uint32_t channels)
{
    return GetMixer() ? GetMixer()->StreamCreatePush(static_cast<int>(frequency), static_cast<int>(channels)) : 0;
}

int64_t PushStreamData(uint32_t stream, const void* buffer, uint32_t bytes)
{
    return GetMixer() ? GetMixer()->StreamPutData(stream, buffer, bytes) : -1;
}

void PlayChannel(uint32_t channel, bool restart)
{
    if (GetMixer())
        GetMixer()->ChannelPlay(channel, restart);
}

void PauseChannel(uint32_t channel)
{
    if (GetMixer())
        GetMixer()->ChannelPause(channel);
}

void SetChannelVolume(uint32_t channel, float volume)
{
    // The 0..100 scale becomes the mixer's factor without a clamp here: 50 is sent as 0.5.
    if (GetMixer())
        GetMixer()->ChannelSetAttribute(channel, backend::AttribVolume, volume / 100.0f);
}

void FreeStream(uint32_t stream)
{
    if (GetMixer())
        GetMixer()->StreamFree(stream);
}

void SetChannelPosition(uint32_t channel, float seconds)
{
    // The mixer seeks in bytes, so the seconds are first converted for this channel.
    if (GetMixer())
        GetMixer()->ChannelSetPosition(channel, GetMixer()->ChannelSeconds2Bytes(channel, seconds));
}

float GetChannelPosition(uint32_t channel)
{
    if (!GetMixer())
        return -1.0f;
    return static_cast<float>(GetMixer()->ChannelBytes2Seconds(channel, GetMixer()->ChannelGetPosition(channel)));
}

} // namespace sound
} // namespace qv
