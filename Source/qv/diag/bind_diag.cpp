// The registration pass of qv.diag: the log levels, log lines written by
// scripts, and the message boxes with their switch.
#include "qv/lua/bind_passes.h"

#include "qv/diag/Log.h"
#include "qv/diag/Message.h"
#include "qv/lua/qvbind/Bind.h"

namespace qv {
namespace lua {
namespace {

// The level is taken as the log's level type, as scripts see it in reports.
// The text is written as text, never as the line's format.
void LogW(const char* category, diag::LogLevel level, const wchar_t* text) { diag::LogW(category, level, text); }
void LogA(const char* category, diag::LogLevel level, const char* text) { diag::LogA(category, level, text); }

} // namespace

void BindDiag(qvbind::CHost* host)
{
    using namespace qvbind;
    if (!BeginPass(host))
        return;
    i::Namespace* qv = NewNamespace("qv");
    i::Namespace* diagnostics = NewNamespace("diag");
    AddConstant(diagnostics, Constant("LogTrace", 0.0));
    AddConstant(diagnostics, Constant("LogInfo", 1.0));
    AddConstant(diagnostics, Constant("LogWarning", 2.0));
    AddConstant(diagnostics, Constant("LogError", 3.0));
    AddFunction(diagnostics, Function("LogW", &LogW));
    AddFunction(diagnostics, Function("LogA", &LogA));

    i::Namespace* message = NewNamespace("message");
    // Scripts switch boxes only: the engine's assertions keep stopping as they were set to.
    AddFunction(message, Function("Supress", &diag::message::SupressBoxes));
    AddFunction(message, Function("ShowW", static_cast<void (*)(const wchar_t*)>(&diag::message::ShowW)));
    AddFunction(message, Function("ShowW", static_cast<void (*)(const wchar_t*, const wchar_t*)>(&diag::message::ShowW)));
    AddFunction(message, Function("ShowA", static_cast<void (*)(const char*)>(&diag::message::ShowA)));
    AddFunction(message, Function("ShowA", static_cast<void (*)(const char*, const char*)>(&diag::message::ShowA)));

    AddNamespace(diagnostics, message);
    AddNamespace(qv, diagnostics);
    host->Insert(qv);
    EndDeclarations();
}

} // namespace lua
} // namespace qv
