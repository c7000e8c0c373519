#pragma once
// The process-wide mixer and its output.
#include "qv/sound/backend/AudioOutput.h"

namespace qv {
namespace sound {
namespace backend {

class CMixer;
class CNullOutput;

/// Chooses the output the next Init makes (default Auto). Tests pick
/// OutputChoice::NullManual to drive the mixer by hand.
void SetOutputChoice(OutputChoice choice);

/// Creates the mixer (44100 Hz stereo) and opens its output. Succeeds with a
/// silent output when no device opens. False when already initialised.
bool Init();
/// Stops every channel.
void StopAll();
/// Closes the output and frees every sample, channel and stream.
void Free();

/// The mixer, or null before Init / after Free.
CMixer* GetMixer();
/// The manual silent output when that was chosen, else null.
CNullOutput* GetManualOutput();
/// The name of the open output ("sdl", "null"), or "" when none.
const char* GetOutputName();

} // namespace backend
} // namespace sound
} // namespace qv
