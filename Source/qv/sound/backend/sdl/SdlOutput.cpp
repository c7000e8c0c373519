/*
 * Connects the mixer to an SDL audio device. Open starts the audio subsystem, opens a stereo float
 * device and unpauses it; SDL then calls Callback from its own thread. Close undoes these steps in
 * reverse and also cleans up after a failed Open.
 */
#include "qv/sound/backend/sdl/SdlOutput.h"

#include "qv/sound/backend/Mixer.h"

#include <SDL.h>

namespace qv {
namespace sound {
namespace backend {

CSdlOutput::~CSdlOutput() { Close(); }

bool CSdlOutput::Open(CMixer& mixer, std::string& error)
{
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        error = std::string("SDL audio init failed: ") + SDL_GetError();
        return false;
    }
    m_SubsystemUp = true;
    m_Mixer = &mixer;
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = mixer.GetOutputRate();
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &CSdlOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have;
    // No changes allowed: SDL converts to whatever the device wants.
    m_Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_Device == 0)
    {
        error = std::string("cannot open the audio device: ") + SDL_GetError();
        Close();
        return false;
    }
    // SDL opens devices paused, so no callback runs before this call.
    SDL_PauseAudioDevice(m_Device, 0);
    return true;
}

void CSdlOutput::Close()
{
    if (m_Device)
    {
        // Must come before m_Mixer is cleared, because the callback uses that pointer unchecked.
        SDL_CloseAudioDevice(m_Device); // waits for a running callback
        m_Device = 0;
    }
    if (m_SubsystemUp)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_SubsystemUp = false;
    }
    m_Mixer = nullptr;
}

void CSdlOutput::Callback(void* user, uint8_t* stream, int len)
{
    CSdlOutput* self = static_cast<CSdlOutput*>(user);
    // A stereo float frame takes 8 bytes, so 8192 bytes are 1024 frames.
    int frames = len / static_cast<int>(2 * sizeof(float));
    self->m_Mixer->Mix(reinterpret_cast<float*>(stream), frames);
}

} // namespace backend
} // namespace sound
} // namespace qv
