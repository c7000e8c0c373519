/*
 * Forwards the Lua host's reports, file access and clock reads to the message, game pack and time
 * manager code. The three report functions share one caption and log place, and data from OpenFile
 * goes back through CloseFile.
 */
#include "qv/lua/impl/Services.h"

#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/diag/Message.h"
#include "qv/misc/GamePack.h"

namespace qv {
namespace lua {
namespace services {

namespace {
const char* const ReportCaption = "Lua Error";
const diag::message::LogPlace ReportPlace{"lua", diag::LogError};
} // namespace

void ShowReport(const char* text) { diag::message::ShowA(ReportCaption, text, ReportPlace); }

void ShowReportWithoutBox(const char* text) { diag::message::ShowWithoutBox(ReportCaption, text, ReportPlace); }

void LogReport(const char* text) { diag::message::LogBox(ReportCaption, text, ReportPlace); }

const char* OpenFile(const char* path, size_t* size)
{
    uint32_t bytes = 0;
    const void* data = misc::CGamePack::Instance().OpenFile(path, &bytes);
    // On failure the caller's size keeps its old value, so test the returned pointer first; size
    // itself may be null.
    if (data && size)
        *size = bytes;
    return static_cast<const char*>(data);
}

void CloseFile(const char* data)
{
    // Lets a failed OpenFile's null be passed here.
    if (data)
        misc::CGamePack::Instance().CloseFile(data);
}

void EnumFiles(const char* folder, const std::function<void(const char*)>& callback)
{
    // The lambda captures nothing: the callback reaches it through the user pointer, its const
    // cast away for the trip and restored before the call.
    misc::CGamePack::Instance().EnumFiles(
        folder, [](void* user, const char* path) { (*static_cast<const std::function<void(const char*)>*>(user))(path); },
        const_cast<std::function<void(const char*)>*>(&callback));
}

float CurrentTimeMs() { return g_CurrentTimeMs; }

} // namespace services
} // namespace lua
} // namespace qv
