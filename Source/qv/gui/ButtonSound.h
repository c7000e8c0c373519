#pragma once
// The sounds of the controls (buttons, check boxes, sliders, scroll bars):
// sound type names from templates, played through the audio manager with -2
// for every optional argument so that the sound declaration's values apply.
#include <functional>

#include "qv/misc/String.h"

namespace qv {
namespace gui {

/// Plays the sound type `name` (nothing for an empty name; the audio manager
/// itself ignores names that are not declared).
void PlayGuiSound(const qv::StringA88& name);

/// Who plays GUI sounds: by default the audio manager. Tests install a
/// recorder; an empty function restores the default. Returns the previous one.
typedef std::function<void(const qv::StringA88& name)> GuiSoundPlayer;
GuiSoundPlayer SetGuiSoundPlayer(GuiSoundPlayer player);

} // namespace gui
} // namespace qv
