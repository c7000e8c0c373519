#pragma once
// The sounds of the controls and windows (buttons, check boxes, sliders, scroll
// bars, lists, combo boxes, window opening and closing): sound type names from
// templates, played with the sound declaration's own values.
#include "qv/misc/String.h"

namespace qv {
namespace gui {

/// Who plays GUI sounds. The default plays through the audio manager; tests
/// install a recording one.
class CGuiSoundPlayer
{
public:
    CGuiSoundPlayer() = default;
    virtual ~CGuiSoundPlayer();
    CGuiSoundPlayer(const CGuiSoundPlayer&) = delete;
    CGuiSoundPlayer& operator=(const CGuiSoundPlayer&) = delete;

    /// Plays the sound type `name` (never empty) with its declared values.
    virtual void Play(const qv::StringA88& name);
};

/// Plays the sound type `name` through the installed player (nothing for an
/// empty name; the audio manager itself ignores names that are not declared).
void PlayGuiSound(const qv::StringA88& name);

/// Installs `player` (not owned; null restores the default). Returns the one
/// installed before (null for the default).
CGuiSoundPlayer* SetGuiSoundPlayer(CGuiSoundPlayer* player);

} // namespace gui
} // namespace qv
