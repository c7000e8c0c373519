#pragma once
// Start-up and shutdown of the audio backend, and the thin wrapper calls the
// video player's sound output uses. Handles are the backend mixer's.
#include <cstdint>

namespace qv {
namespace sound {

/// Opens the audio output (a silent one when no device opens). False when it
/// is already up (nothing changes then).
bool LoadAudioLibrary();
/// Stops and frees every sound and closes the output.
void UnloadAudioLibrary();
/// Whether LoadAudioLibrary has run (and UnloadAudioLibrary not since).
bool IsAudioLibraryLoaded();

/// A push stream of 32-bit float frames; 0 on failure.
uint32_t CreatePushStream(uint32_t frequency, uint32_t channels);
/// Queues float data; the bytes queued afterwards, or -1.
int64_t PushStreamData(uint32_t stream, const void* buffer, uint32_t bytes);
void PlayChannel(uint32_t channel, bool restart);
void PauseChannel(uint32_t channel);
/// volume 0..100.
void SetChannelVolume(uint32_t channel, float volume);
void FreeStream(uint32_t stream);
void SetChannelPosition(uint32_t channel, float seconds);
/// Seconds; negative when unknown.
float GetChannelPosition(uint32_t channel);

} // namespace sound
} // namespace qv
