#pragma once
// Where mixed sound goes: an audio device or nowhere.
#include <memory>
#include <string>

namespace qv {
namespace sound {
namespace backend {

class CMixer;

/// An output pulls stereo float frames from its mixer at the mixer's rate.
class CAudioOutput
{
public:
    virtual ~CAudioOutput() = default;
    /// A short name for the log ("sdl", "null").
    virtual const char* GetName() const = 0;
    /// Starts pulling from the mixer; false and a reason when it cannot.
    virtual bool Open(CMixer& mixer, std::string& error) = 0;
    /// Stops pulling; the mixer is not used after this returns.
    virtual void Close() = 0;
};

/// Which output the factory makes.
enum class OutputChoice
{
    Auto,       ///< the audio device, else a silent output that keeps real time
    NullManual, ///< a silent output advanced only by hand (tests)
};

/// Opens the output for the mixer: the SDL device first; when it cannot open,
/// logs the reason once and falls back to a silent output, so the game runs
/// silent. Never null.
std::unique_ptr<CAudioOutput> CreateOutput(CMixer& mixer, OutputChoice choice);

} // namespace backend
} // namespace sound
} // namespace qv
