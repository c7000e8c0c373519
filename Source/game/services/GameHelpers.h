#pragma once
// Free helpers of the game: short-cuts to the top-level property groups, angle
// and colour helpers, folder helpers and the text converters of vectors,
// times, numbers and colours used by the save files and the scripts.
#include <boost/intrusive_ptr.hpp>

#include <ctime>
#include <string>

#include "qv/core/Settings.h"
#include "qv/graphics/Color.h"
#include "qv/misc/String.h"
#include "qv/misc/Vector.h"

namespace qv { namespace core { class CTimeManager; } }
namespace qv { namespace graphics { class CRenderer; } }
namespace qv { namespace gui { class CBaseWindow; class CWindow; class CWidget; class CEditWidget; } }

namespace kd {

/// A key of the property tree or of a sound from its text (the key type takes
/// no implicit conversion).
inline qv::StringA88 Key(const char* text) { return qv::StringA88(text); }

// Property-group short-cuts: direct children of the application's tree; a
// missing group is the shared empty group, never null.
const qv::core::CSettingsGroup& GetSettings();          ///< the tree itself
const qv::core::CSettingsGroup& GetConstants();         ///< "Constants"
const qv::core::CSettingsGroup& GetGUISettings();       ///< "GUI"
const qv::core::CSettingsGroup& GetGUITemplates();      ///< "GUITemplates"
const qv::core::CSettingsGroup& GetTemplates();         ///< "Templates"
const qv::core::CSettingsGroup& GetParticlesSettings(); ///< "Particles"
const qv::core::CSettingsGroup& GetGameplaySettings();  ///< "gameplay" inside "settings"
/// The group "settings" of "game.xml" (its document element "game"), the one
/// the engine reads its keys from: the application's description, the game's
/// switches and "gameplay".
const qv::core::CSettingsGroup& GetGameXmlSettings();
const qv::core::CSettingsGroup& GetEffectsSettings();   ///< "Effects"

qv::core::CTimeManager& GetTimeManager();

/// "debug_render" of the "settings" group of "game.xml" is "true"; read on the
/// first call and kept for the run.
bool IsDebugRenderEnabled();
/// "enable_right_click_pause" of the same group is "true"; read on the first
/// call and kept for the run.
bool IsRightClickPauseEnabled();
/// The "ingame_mouse" gameplay setting (1 when absent): 0 hides the pointer
/// over the game, 2 leaves it unconfined; read on the first call and kept for
/// the run.
int GetIngameMouse();
/// Makes the three settings above be read again at their next call. A game
/// runs once per process, so it never needs this; a test program runs many
/// and calls it after every test.
void ForgetSettingsReadOnce();

/// Degrees to radians with the true pi.
float DegreesToRadians(float degrees);

/// Circle outline of `segments` lines (at least three make the full figure;
/// fewer draw that many sides of a triangle; 0 or less draws nothing).
void DrawCircle(qv::graphics::CRenderer& renderer, const qv::misc::Vector<float>& centre, float radius,
                int segments, const qv::graphics::Color& color);

/// The 38 characters edit widgets refuse in names (the hyphen twice).
const std::wstring& GetExcludedSymbols();
/// Makes every edit widget refuse GetExcludedSymbols(); the widget argument is
/// not used (the list is process-wide).
void SetExcludedSymbols(qv::gui::CEditWidget* widget);

// Windows.
/// Builds a window from the "window" element with that "id" found depth-first
/// below the "GUI" group (templates from "GUITemplates"), centres it in the
/// parent and runs it modally over the parent until it calls EndModal.
/// A null parent means the top-most window. -1 (logged, nothing shown) when
/// there is no window to show it over or no such window element.
/// @return the window's modal result.
int ModalWindow(const std::string& windowId, qv::gui::CBaseWindow* parent);
/// The same for a window object the caller created (null: -1, logged).
int ModalWindowFromTemplate(const boost::intrusive_ptr<qv::gui::CWindow>& window, const std::string& windowId,
                            qv::gui::CBaseWindow* parent);
/// From the application's main window down through each child window: the
/// innermost one; null without an application or a main window.
boost::intrusive_ptr<qv::gui::CBaseWindow> GetTopWindow();
/// The nearest window among the widget's ancestors (the widget itself is not
/// considered); null when none or for a null widget.
qv::gui::CBaseWindow* FindParentWindow(qv::gui::CWidget* widget);

/// Per channel a - b clamped to 0..255.
qv::graphics::Color SubtractColor(const qv::graphics::Color& a, const qv::graphics::Color& b);

// Folders and files; paths are UTF-8 on this platform.
bool DirectoryExists(const std::wstring& path);
/// Creates the folder with mode 0700; failure is ignored.
void CreateDirectory(const std::wstring& path);
void DeleteFile(const std::wstring& path);

// Strict number parsers for data: decimal only, optional sign, surrounding
// blanks allowed, nothing else. False (and `out` untouched) for empty or
// non-numeric text, or a value out of range. 32-bit values accept both the
// signed and the unsigned text ("-1" and "4294967295" are the same bits).
bool ParseInt(const std::string& text, int& out);
bool ParseUInt(const std::string& text, unsigned& out);
bool ParseFloat(const std::string& text, float& out);

// Text converters.
/// "year month day hour minute second" as the tm fields hold them (no
/// offsets); fields not read are 0.
std::tm StringToTime(const std::string& text);
std::string TimeToString(const std::tm& time);
/// Now, in local time, with the same field convention.
std::tm GetCurrTime();
/// "%i %i"; components not read stay 0.
qv::misc::Vector<int> StringToIntVector(const std::string& text);
std::string IntVectorToString(const qv::misc::Vector<int>& v);
/// "%f %f"; components not read stay 0.
qv::misc::Vector<float> StringToFloatVector(const std::string& text);
std::string FloatVectorToString(const qv::misc::Vector<float>& v);
/// Non-numeric text gives 0.
float StringToFloat(const std::string& text);
/// Decimal, leading blanks and a sign allowed; non-numeric text gives 0. A
/// number outside the 32-bit range is logged and held to its nearer limit.
int StringToInt(const std::string& text);
/// "%.2f".
std::string FloatToString(float value);
std::string IntToString(int value);
/// "alpha red green blue", with or without a leading "#" (the form the colour
/// attribute writer produces); channels not read are 0, not clamped.
qv::graphics::Color StringToColor(const std::string& text);
/// "%.3f".
std::string FormatFloat3(double value);

} // namespace kd
