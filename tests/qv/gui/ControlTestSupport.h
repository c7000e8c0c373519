#pragma once
// Shared pieces of the control tests: generated textures registered in the
// texture manager by id, a sound recorder, a cursor recorder and the two
// routing passes a window makes for each mouse event.
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "qv/gui/BaseWidget.h"
#include "qv/gui/ButtonSound.h"

namespace qv::gui::test {

/// Makes (once per process) the generated textures below and registers them:
///  "img100x50", "img300x100" plain pictures; "strip" 48 x 8 button strip
///  (12 x 8 per state: grey, blue, green, dark red); "tile30" 30 x 12;
///  "box" 8 x 8, "check" 4 x 4, "graybox" 8 x 8, "graycheck" 4 x 4;
///  "track" 24 x 4, "thumb" 4 x 8; "frame" 24 x 6, "progress" 24 x 6;
///  "arrow" 32 x 8 strip, "sthumb" 32 x 8 strip, "trough" 8 x 8;
///  "tab" 320 x 20 and "item" 480 x 20 button strips (80 x 20 and 120 x 20 per state).
///  "button20x24" 80 x 24 button strip (20 x 24 per state).
///  "tab" 320 x 20 and "item" 480 x 20 button strips (80 x 20 and 120 x 20 per state);
///  "button20x24" 80 x 24 button strip (20 x 24 per state); "lines150" 150 x 8.
/// Returns the folder holding the files (drawing loads them from there).
const std::string& ControlTextures();

/// Records the GUI sounds played while alive.
class CSoundRecorder final : public CGuiSoundPlayer
{
public:
    CSoundRecorder();
    ~CSoundRecorder() override;
    void Play(const qv::StringA88& name) override;
    std::vector<std::string> Played;

private:
    CGuiSoundPlayer* m_Previous = nullptr;
};

/// Starts and ends with a fresh process-wide cursor; shows the kind the
/// widgets asked for (the widget manager would reset it before each move).
class CCursorRecorder
{
public:
    CCursorRecorder();
    ~CCursorRecorder();
    int Kind() const;
    /// Back to the arrow, as before a dispatched mouse move.
    void Clear();
};

/// Both passes of a mouse event, as a window routes it: normal, then broadcast.
void Move(CBaseWidget& root, int x, int y);
void Down(CBaseWidget& root, int x, int y);
void Up(CBaseWidget& root, int x, int y);
/// Only the named pass.
bool MovePass(CBaseWidget& root, int x, int y, bool broadcast);
bool UpPass(CBaseWidget& root, int x, int y, bool broadcast);

/// The action names the root received, in order.
std::vector<std::string> ActionNames(const CTestRoot& root);

} // namespace qv::gui::test
