#pragma once
// Captures "Lua Error" boxes and log lines of the Lua host.
#include "qv/lua/impl/Services.h"

#include <string>
#include <vector>

struct LuaReports
{
    std::vector<std::string> Boxes;    // "caption|text"
    std::vector<std::string> LuaLog;   // channel "lua" lines with level 3
    LuaReports()
    {
        qv::lua::services::SetMessageHook([this](const std::string& c, const std::string& t) { Boxes.push_back(c + "|" + t); });
        qv::lua::services::SetLogHook([this](const std::string& ch, int level, const std::string& t) {
            if (ch == "lua" && level == 3)
                LuaLog.push_back(t);
        });
    }
    ~LuaReports()
    {
        qv::lua::services::SetMessageHook(nullptr);
        qv::lua::services::SetLogHook(nullptr);
    }
};
