#pragma once
// What the Lua host uses of its neighbours (log, message boxes, game pack,
// time manager clock), behind one small seam so that Lua.cpp names each use
// once. Tests observe these through the neighbours' own capture points: the
// log observer (CLog::SetObserver) and the alert hook (message::SetAlertHook).
#include <cstddef>
#include <functional>

namespace qv {
namespace lua {
namespace services {

// A "Lua Error" report is one entry of the log, an error of channel "lua"
// with the box's caption and text, whichever of these presents it.
/// message::ShowA("Lua Error", text): logged, and shown unless message boxes are suppressed.
void ShowReport(const char* text);
/// message::ShowWithoutBox("Lua Error", text): logged, and where a box would
/// show, written to standard error instead.
void ShowReportWithoutBox(const char* text);
/// message::LogBox("Lua Error", text): only logged (something else shows it).
void LogReport(const char* text);
/// CGamePack::OpenFile: the whole file and its size, or null when it exists nowhere.
const char* OpenFile(const char* path, size_t* size);
/// CGamePack::CloseFile.
void CloseFile(const char* data);
/// CGamePack::EnumFiles: the path of every file under the folder.
void EnumFiles(const char* folder, const std::function<void(const char*)>& callback);
/// g_CurrentTimeMs of the time manager.
float CurrentTimeMs();

} // namespace services
} // namespace lua
} // namespace qv
