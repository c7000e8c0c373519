#pragma once
// stand-in until the cursor (qv::gui::CCursor) lands: the one place where a
// button asks for the pointing-hand cursor while the pointer moves over it.
// Replace the body of SetHandCursor with
// `CCursor::Instance().SetCursor(CursorHand)` and delete the hook then.
#include <functional>

namespace qv {
namespace gui {

/// Asks for the pointing-hand cursor (kind 1) for this pointer move.
void SetHandCursor();

/// Test seam of the stand-in: called by SetHandCursor; returns the previous one.
std::function<void()> SetHandCursorHook(std::function<void()> hook);

} // namespace gui
} // namespace qv
