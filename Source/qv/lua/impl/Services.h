#pragma once
// What the Lua host uses of its neighbours (log, message boxes, game pack,
// time manager clock), behind one small seam.
// stand-in until qv/diag/Log.h, qv/diag/Message.h, qv/misc/GamePack.h and
// qv/core/TimeManager.h land: Services.cpp then forwards to them.
#include <cstddef>
#include <functional>
#include <string>

namespace qv {
namespace lua {
namespace services {

/// CLog::Write(channel, level, "%s", text).
void Log(const char* channel, int level, const char* text);
/// message::ShowA(caption, text): logged, shown unless message boxes are suppressed.
void ShowMessage(const char* caption, const char* text);
/// CGamePack::OpenFile: the whole file and its size, or null when it exists nowhere.
const char* OpenFile(const char* path, size_t* size);
void CloseFile(const char* data);
/// CGamePack::EnumFiles: the full path of every file under the folder.
void EnumFiles(const char* folder, const std::function<void(const char*)>& callback);
/// g_CurrentTimeMs of the time manager.
float CurrentTimeMs();

// Test seams of the stand-in (message boxes never block: they go to the hook).
void SetMessageHook(std::function<void(const std::string& caption, const std::string& text)> hook);
void SetLogHook(std::function<void(const std::string& channel, int level, const std::string& text)> hook);
void SetCurrentTimeMs(float ms);

} // namespace services
} // namespace lua
} // namespace qv
