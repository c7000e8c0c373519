#pragma once
// The silent output. Manual mode (tests): nothing happens until Advance or
// Render is called. Real-time mode (no device): a thread mixes and discards
// at the output rate so sounds still end on time.
#include "qv/sound/backend/AudioOutput.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace qv {
namespace sound {
namespace backend {

class CNullOutput final : public CAudioOutput
{
public:
    explicit CNullOutput(bool realTime) : m_RealTime(realTime) {}
    ~CNullOutput() override;

    const char* GetName() const override { return "null"; }
    bool Open(CMixer& mixer, std::string& error) override;
    void Close() override;

    /// Mixes `ms` milliseconds of output (fractions of a frame carry over).
    void Advance(double ms);
    /// Mixes exactly `frames` stereo frames and returns them.
    const std::vector<float>& Render(int frames);
    /// Frames mixed so far.
    uint64_t GetFramesMixed() const { return m_Frames; }

private:
    void Run();

    bool m_RealTime;
    CMixer* m_Mixer = nullptr;
    std::vector<float> m_Buffer;
    double m_Carry = 0.0;
    uint64_t m_Frames = 0;
    std::atomic<bool> m_Running{false};
    std::thread m_Thread;
};

} // namespace backend
} // namespace sound
} // namespace qv
