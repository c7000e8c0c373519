// Plays a declared sound through the audio device: run in a folder holding
// properties/sounds.xml (or with no arguments it makes a tone in a scratch
// folder), e.g.  sound_demo [sound id] [seconds]
#include "qv/sound/AudioManager.h"
#include "qv/sound/SoundDeclarations.h"
#include "qv/sound/backend/AudioDevice.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// Builds the whole file in memory, a 44-byte header and then 16-bit mono samples, and writes it in
// one call.
bool WriteTone(const char* path)
{
    const int rate = 44100, frames = rate; // one second of 440 Hz
    std::vector<unsigned char> v(44 + frames * 2);
    // Both helpers store the low byte first, as WAV requires, whatever the host's byte order. They
    // check no bounds, so the vector must already be full size.
    auto put32 = [&](size_t at, uint32_t x) { for (int i = 0; i < 4; ++i) v[at + i] = static_cast<unsigned char>(x >> (8 * i)); };
    auto put16 = [&](size_t at, uint16_t x) { v[at] = static_cast<unsigned char>(x); v[at + 1] = static_cast<unsigned char>(x >> 8); };
    std::memcpy(&v[0], "RIFF", 4);
    // The RIFF size excludes the tag and the size field itself: 88244 - 8 = 88236.
    put32(4, static_cast<uint32_t>(v.size() - 8));
    std::memcpy(&v[8], "WAVEfmt ", 8);
    // PCM, one channel; the byte rate (rate * 2), the block size of 2 and the 16 bits must change
    // together.
    put32(16, 16); put16(20, 1); put16(22, 1); put32(24, rate); put32(28, rate * 2); put16(32, 2); put16(34, 16);
    std::memcpy(&v[36], "data", 4);
    put32(40, frames * 2);
    for (int i = 0; i < frames; ++i)
        put16(44 + 2 * static_cast<size_t>(i), static_cast<uint16_t>(static_cast<int16_t>(6000 * std::sin(2 * M_PI * 440 * i / rate))));
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(v.data(), 1, v.size(), f) == v.size();
    // The close comes first so that it happens even after a short write, and a failed final flush
    // counts as failure.
    return std::fclose(f) == 0 && ok;
}
} // namespace

int main(int argc, char** argv)
{
    std::string id = argc > 1 ? argv[1] : "tone";
    // Text that is not a number gives 0, which skips the play loop. The default slightly outlasts
    // the one-second tone.
    double seconds = argc > 2 ? std::atof(argv[2]) : 1.2;
    if (argc <= 1)
    {
        char tmpl[] = "/tmp/sound_demoXXXXXX";
        // mkdtemp fills in the X's in place, so the array must be writable. The relative paths
        // below depend on the chdir.
        if (!mkdtemp(tmpl) || chdir(tmpl) != 0)
            return 1;
        mkdir("properties", 0700);
        // The id must match the default above, and the file name the one given to WriteTone.
        const char xml[] = "<?xml version=\"1.0\"?>\n<sounds><sound id=\"tone\" file=\"tone.wav\" volume=\"100\""
                           " max_concurrent_sound_play=\"-1\" speed=\"1\"/></sounds>\n";
        FILE* f = std::fopen("properties/sounds.xml", "w");
        if (!f || std::fputs(xml, f) < 0 || std::fclose(f) != 0 || !WriteTone("tone.wav"))
            return 1;
    }
    qv::core::CAudioManager& am = qv::core::CAudioManager::Instance();
    std::printf("audio output: %s\n", qv::sound::backend::GetOutputName());
    qv::core::CSoundDeclarations decl;
    if (!decl.Load())
    {
        std::printf("no properties/sounds.xml here\n");
        return 1;
    }
    am.LoadSoundTypes(decl);
    uint32_t sid = am.Play(qv::StringA88(id), -2, -2, -2, -2, -2);
    std::printf("playing \"%s\": id %u\n", id.c_str(), sid);
    if (!sid)
        return 1;
    // A steady clock keeps the duration unaffected by system time changes.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        qv::core::CTimeManager::Instance().Tick();
        am.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    // Queried before DestroyInstance, after which the reference must not be used.
    std::printf("position %.0f ms, still playing: %s\n", am.GetPosition(sid), am.IsSound(sid) ? "yes" : "no");
    qv::core::CAudioManager::DestroyInstance();
    return 0;
}
