#include "qv/sound/SoundLog.h"

#include "qv/core/Application.h"
#include "qv/diag/Log.h"

#include <cstdarg>

namespace qv {
namespace sound {

void LogSound(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    diag::CLog::Instance().WriteV("sound", level, format, args);
    va_end(args);
}

int GetAppDebugLevel()
{
    core::CApplication* app = core::CApplication::GetCurrent();
    return app ? static_cast<int>(app->GetDebugLevel()) : 0;
}

} // namespace sound
} // namespace qv
