#pragma once
// Collects the engine log's lines ("[channel][level]: text") while alive.
#include <string>
#include <vector>

#include "qv/diag/Log.h"

namespace qvtest {

/// The text of the log entry a "Lua Error" report with this text makes (an
/// error of channel "lua"): its caption and its text, as a box has them.
inline std::string LuaErrorEntry(const std::string& text) { return "caption: Lua Error\nmessage: " + text; }

struct CLogCapture
{
    std::vector<std::string> lines;
    CLogCapture()
    {
        qv::diag::CLog::Instance().SetObserver([this](const char* channel, int level, const std::string& message) {
            lines.push_back(std::string("[") + channel + "][" + std::to_string(level) + "]: " + message);
        });
    }
    ~CLogCapture() { qv::diag::CLog::Instance().SetObserver(qv::diag::CLog::Observer()); }
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;
    /// Lines containing `part`.
    int Count(const std::string& part) const
    {
        int n = 0;
        for (const std::string& l : lines)
            n += l.find(part) != std::string::npos;
        return n;
    }
};

} // namespace qvtest
