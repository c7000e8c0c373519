#pragma once
// The pictures and fonts of the game's windows, drawn by make_data.
#include <filesystem>

namespace makedata {

/// A rectangle of a picture, in its pixels.
struct PictureRect
{
    int X, Y, Width, Height;
};

/// Where the title screen's background draws its paddle and its ball: the
/// dialogs that open over the menu cover each whole or leave it whole.
constexpr PictureRect kMenuPaddle{452, 712, 120, 20};
constexpr PictureRect kMenuBall{500, 670, 30, 30};

/// Writes the window fonts ("title", "small", "hud": picture and property
/// file under fonts/) and the window pictures (buttons, panels, slider,
/// checkbox, edit box, the campaign card, a help bubble's arrow, the menu's
/// and the HUD's backgrounds under gui/).
/// False (reported on standard error) when a file cannot be written.
bool MakeGuiArt(const std::filesystem::path& out);

/// Writes the main font (about 20 px: fonts/main.png and fonts/main.xml).
bool MakeMainFont(const std::filesystem::path& out);

} // namespace makedata
