#pragma once
// The pictures and fonts of the game's windows, drawn by make_data.
#include <filesystem>

namespace makedata {

/// Writes the window fonts ("title", "small", "hud": picture and property
/// file under fonts/) and the window pictures (buttons, panels, slider,
/// checkbox, edit box, the campaign card, the menu's and the HUD's
/// backgrounds under gui/).
/// False (reported on standard error) when a file cannot be written.
bool MakeGuiArt(const std::filesystem::path& out);

/// Writes the main font (about 20 px: fonts/main.png and fonts/main.xml).
bool MakeMainFont(const std::filesystem::path& out);

} // namespace makedata
