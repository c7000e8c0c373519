#pragma once
// stand-in until qv/diag/Log.h and qv/diag/Message.h land: the few log lines and
// the one message box of the time manager and the string table go through these
// two functions. Delete this file (and its .cpp) and call CLog / message::ShowA
// directly once the diagnostics module is on main.
namespace qv {
namespace standin {

/// Writes one log line "[channel][level]: text" to stderr (level as CLog's levels).
void LogLine(const char* channel, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

/// Logs "caption: ...\nmessage: ..." the way a suppressed message box does.
void ShowMessage(const char* caption, const char* message);

} // namespace standin
} // namespace qv
