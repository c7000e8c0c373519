/*
 * Owns one mixer and one output as process-wide state and controls their lifetimes. Init builds
 * the mixer first, because the output is opened on it, and CreateOutput turns a failed SDL open
 * into a silent output, so callers still get a working pair. Free undoes this in reverse, after
 * which Init can run again with the last choice set.
 */
#include "qv/sound/backend/AudioDevice.h"

#include "qv/sound/SoundLog.h"
#include "qv/sound/backend/Mixer.h"
#include "qv/sound/backend/null/NullOutput.h"
#include "qv/sound/backend/sdl/SdlOutput.h"

#include <memory>

namespace qv {
namespace sound {
namespace backend {

namespace {
// Main thread only: the output's thread holds the mixer by reference.
OutputChoice g_Choice = OutputChoice::Auto;
std::unique_ptr<CMixer> g_Mixer;
std::unique_ptr<CAudioOutput> g_Output;
// Points into g_Output without owning it, so it must be cleared whenever g_Output is.
CNullOutput* g_Manual = nullptr;
bool g_FallbackLogged = false;
} // namespace

std::unique_ptr<CAudioOutput> CreateOutput(CMixer& mixer, OutputChoice choice)
{
    std::string error;
    if (choice == OutputChoice::Auto)
    {
        std::unique_ptr<CAudioOutput> sdl(new CSdlOutput);
        if (sdl->Open(mixer, error))
            return sdl;
        if (!g_FallbackLogged)
        {
            LogSound(3, "No audio device (%s): the game runs silent", error.c_str());
            g_FallbackLogged = true;
        }
    }
    std::unique_ptr<CAudioOutput> silent(new CNullOutput(choice == OutputChoice::Auto));
    silent->Open(mixer, error);
    return silent;
}

void SetOutputChoice(OutputChoice choice) { g_Choice = choice; }

bool Init()
{
    if (g_Mixer)
        return false;
    g_Mixer.reset(new CMixer(44100));
    g_Output = CreateOutput(*g_Mixer, g_Choice);
    // The cast is valid because CreateOutput makes nothing but a CNullOutput for NullManual.
    g_Manual = g_Choice == OutputChoice::NullManual ? static_cast<CNullOutput*>(g_Output.get()) : nullptr;
    LogSound(1, "audio output: %s", g_Output->GetName());
    return true;
}

void StopAll()
{
    if (g_Mixer)
        g_Mixer->StopAll();
}

void Free()
{
    // Closing comes first: the output's thread may still be mixing until Close returns.
    if (g_Output)
        g_Output->Close();
    g_Output.reset();
    g_Manual = nullptr;
    if (g_Mixer)
        g_Mixer->FreeAll();
    g_Mixer.reset();
}

CMixer* GetMixer() { return g_Mixer.get(); }
CNullOutput* GetManualOutput() { return g_Manual; }
const char* GetOutputName() { return g_Output ? g_Output->GetName() : ""; }

} // namespace backend
} // namespace sound
} // namespace qv
