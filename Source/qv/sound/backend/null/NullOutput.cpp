/*
 * Drives the mixer without a sound device. Advance turns elapsed time into whole frames and has
 * Render mix them; in real-time mode Run calls Advance from its own thread with measured time. The
 * carry, buffer and frame count have no lock, so Advance and Render should not be called from
 * outside while that thread runs.
 */
#include "qv/sound/backend/null/NullOutput.h"

#include "qv/sound/backend/Mixer.h"

#include <chrono>

namespace qv {
namespace sound {
namespace backend {

CNullOutput::~CNullOutput() { Close(); }

bool CNullOutput::Open(CMixer& mixer, std::string& /*error*/)
{
    Close();
    m_Mixer = &mixer;
    if (m_RealTime)
    {
        m_Running = true;
        m_Thread = std::thread(&CNullOutput::Run, this);
    }
    return true;
}

void CNullOutput::Close()
{
    m_Running = false;
    if (m_Thread.joinable())
        m_Thread.join();
    m_Mixer = nullptr;
}

void CNullOutput::Advance(double ms)
{
    if (!m_Mixer || !(ms > 0.0))
        return;
    // At 44100 Hz, 1 ms is 44.1 frames: 44 are mixed and 0.1 stays for the next call.
    m_Carry += ms * m_Mixer->GetOutputRate() / 1000.0;
    const int block = 1024;
    while (m_Carry >= 1.0)
    {
        int n = m_Carry >= block ? block : static_cast<int>(m_Carry);
        Render(n);
        m_Carry -= n;
    }
}

const std::vector<float>& CNullOutput::Render(int frames)
{
    m_Buffer.resize(2 * static_cast<size_t>(frames > 0 ? frames : 0));
    if (m_Mixer && frames > 0)
    {
        m_Mixer->Mix(m_Buffer.data(), frames);
        m_Frames += static_cast<uint64_t>(frames);
    }
    return m_Buffer;
}

void CNullOutput::Run()
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    while (m_Running)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Clock::time_point now = Clock::now();
        double ms = std::chrono::duration<double, std::milli>(now - last).count();
        last = now;
        // Caps the catch-up after a long stall at half a second of mixing.
        Advance(ms > 500.0 ? 500.0 : ms);
    }
}

} // namespace backend
} // namespace sound
} // namespace qv
