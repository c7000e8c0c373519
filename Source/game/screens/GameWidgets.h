#pragma once
// The game's own widget kinds for GUI templates: "kd_level_widget",
// "le_panel_widget" and "brick_template_renderer_widget". Registered
// explicitly at start-up: a registration left to static initialisation in a
// static library is dropped whenever nothing else uses its object file.

namespace kd {

/// Adds the game's widget kinds to the widget factory; a second call changes nothing.
void RegisterGameWidgets();

} // namespace kd
