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

/// CLog::Write(channel, level, "%s", text): the text is never a format.
void Log(const char* channel, int level, const char* text);
/// message::ShowA(caption, text): logged, and shown unless message boxes are suppressed.
void ShowMessage(const char* caption, const char* text);
/// message::ShowWithoutBox(caption, text): logged, and where a box would show,
/// written to standard error instead.
void ShowMessageWithoutBox(const char* caption, const char* text);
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
