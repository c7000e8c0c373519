#pragma once
// Captures "Lua Error" boxes and log lines of the Lua host at the real capture
// points: the message-box alert hook (with boxes switched on for the test, so
// nothing blocks) and the log observer.
#include "qv/diag/Log.h"
#include "qv/diag/Message.h"
#include "qv/lua/Lua.h"
#include "support/LogCapture.h"

#include <string>
#include <vector>

struct LuaReports
{
    std::vector<std::string> Boxes;    // "caption|text"
    std::vector<std::string> LuaLog;   // channel "lua" lines with level 3 (qvtest::LuaErrorEntry for a report)
    std::vector<std::string> AllLog;   // every line, "[channel][level]: text"
    LuaReports() : m_WasSuppressed(qv::diag::message::IsSupressed())
    {
        qv::diag::message::SetAlertHook([this](const std::string& c, const std::string& t) { Boxes.push_back(c + "|" + t); });
        qv::diag::message::Supress(false);
        qv::diag::CLog::Instance().SetObserver([this](const char* ch, int level, const std::string& t) {
            AllLog.push_back(std::string("[") + ch + "][" + std::to_string(level) + "]: " + t);
            if (std::string(ch) == "lua" && level == 3)
                LuaLog.push_back(t);
        });
    }
    ~LuaReports()
    {
        qv::diag::CLog::Instance().SetObserver(nullptr);
        qv::diag::message::Supress(m_WasSuppressed);
        qv::diag::message::SetAlertHook(nullptr);
    }
    LuaReports(const LuaReports&) = delete;
    LuaReports& operator=(const LuaReports&) = delete;

private:
    bool m_WasSuppressed;
};

// Runs a body from level data in the state's restricted environment, as a
// brick's script is run.
inline bool RunBody(qv::lua::CLua& lua, const std::string& body, long limit = qv::lua::CLua::DefaultInstructionLimit)
{
    return lua.RunRestricted(body.data(), body.size(), "brick", limit);
}
