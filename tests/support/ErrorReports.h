#pragma once
// Captures every error report of every binding host while it lives (through
// the hosts' report observer; a CLua then shows no message box).
#include <string>
#include <vector>

#include "qv/lua/qvbind/Bind.h"

struct ErrorReports
{
    std::vector<std::string> Texts;
    ErrorReports()
    {
        qvbind::CHost::SetErrorReportObserver([this](qvbind::CHost&, const std::string& text) { Texts.push_back(text); });
    }
    ~ErrorReports() { qvbind::CHost::SetErrorReportObserver(nullptr); }
    ErrorReports(const ErrorReports&) = delete;
    ErrorReports& operator=(const ErrorReports&) = delete;

    /// The reports that contain `part`.
    size_t Count(const std::string& part) const
    {
        size_t n = 0;
        for (const std::string& text : Texts)
            n += text.find(part) != std::string::npos;
        return n;
    }
    /// Every report, each ending in a line break.
    std::string Joined() const
    {
        std::string all;
        for (const std::string& text : Texts)
            all += text + "\n";
        return all;
    }
};
