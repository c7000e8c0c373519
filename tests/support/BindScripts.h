#pragma once
// A "Lua Error"-reporting host with the engine's whole Lua API (BindQV), that
// runs a Lua test script and then its test functions one by one, capturing
// every report instead of showing it.
#include "qv/lua/Lua.h"
#include "qv/lua/bind_qv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qvtest {

class BindScripts
{
public:
    BindScripts() : m_Lua("", false)
    {
        qvbind::CHost::SetErrorReportObserver([this](qvbind::CHost&, const std::string& text) { m_Reports.push_back(text); });
        qv::lua::BindQV(m_Lua);
    }
    ~BindScripts() { qvbind::CHost::SetErrorReportObserver(nullptr); }
    BindScripts(const BindScripts&) = delete;
    BindScripts& operator=(const BindScripts&) = delete;

    qv::lua::CLua& Lua() { return m_Lua; }
    lua_State* L() { return m_Lua.GetLuaState(); }

    /// Runs a script of the source tree (path from its root).
    bool Load(const std::string& relative)
    {
        std::ifstream in(std::string(QV_TEST_SOURCE_DIR) + "/" + relative, std::ios::binary);
        if (!in)
        {
            ADD_FAILURE() << "no script " << relative;
            return false;
        }
        std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return m_Lua.Run(code);
    }

    /// Runs `code` and answers the reports it made (a failed check is one).
    std::vector<std::string> Run(const std::string& code)
    {
        m_Reports.clear();
        m_Lua.Run(code);
        return m_Reports;
    }
    /// Calls the script's global function `name` and collects garbage after it.
    std::vector<std::string> Call(const std::string& name) { return Run(name + "() collectgarbage()"); }

    void Collect() { m_Lua.Run("collectgarbage()"); }

private:
    std::vector<std::string> m_Reports;
    qv::lua::CLua m_Lua;
};

/// Joins reports for a failure message.
inline std::string Joined(const std::vector<std::string>& reports)
{
    std::string text;
    for (const std::string& r : reports)
        text += "[" + r + "]\n";
    return text;
}

} // namespace qvtest
