#pragma once
// The SDL2 audio device output: the device's callback thread pulls stereo
// float frames from the mixer. The only place that talks to SDL audio.
#include "qv/sound/backend/AudioOutput.h"

#include <cstdint>

namespace qv {
namespace sound {
namespace backend {

class CSdlOutput final : public CAudioOutput
{
public:
    CSdlOutput() = default;
    ~CSdlOutput() override;

    const char* GetName() const override { return "sdl"; }
    bool Open(CMixer& mixer, std::string& error) override;
    void Close() override;

private:
    static void Callback(void* user, uint8_t* stream, int len);

    CMixer* m_Mixer = nullptr;
    uint32_t m_Device = 0;
    bool m_SubsystemUp = false;
};

} // namespace backend
} // namespace sound
} // namespace qv
