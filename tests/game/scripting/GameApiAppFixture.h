#pragma once
// The game application constructed (not started) over a throw-away
// application-data folder: its "main" state holds the engine and game APIs as
// the constructor registers them, and its script log lives in that folder.
// Error reports of the state are captured, not shown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/app/KDApp.h"
#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/misc/StringUtils.h"
#include "support/TempFolder.h"

namespace gametest {

class GameApiAppTest : public ::testing::Test
{
protected:
    /// `dataHome`: the folder below the temporary one used as XDG_DATA_HOME.
    void StartApp(const std::string& dataHome = "home")
    {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_Cwd = cwd;
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            m_OldXdg = std::make_unique<std::string>(old);
        setenv("XDG_DATA_HOME", (m_Temp / dataHome).c_str(), 1);
        qvbind::CHost::SetErrorReportObserver(
            [this](qvbind::CHost&, const std::string& text) { m_Reports.push_back(text); });
        m_App = std::make_unique<kd::CKDApp>();
    }

    void TearDown() override
    {
        m_App.reset();
        qvbind::CHost::SetErrorReportObserver(nullptr);
        if (m_OldXdg)
            setenv("XDG_DATA_HOME", m_OldXdg->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        if (!m_Cwd.empty())
        {
            EXPECT_EQ(chdir(m_Cwd.c_str()), 0);
        }
    }

    kd::CKDApp& App() { return *m_App; }
    qv::lua::CLua& Lua() { return *m_App->GetMainLua(); }

    std::string DataFolder() const { return qv::misc::ConvertWideToUtf8(m_App->GetAppDataFolder()); }

    /// The whole text of a file of the application-data folder ("" when missing).
    std::string ReadDataFile(const std::string& name) const
    {
        std::ifstream in(DataFolder() + "/" + name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    /// Runs a chunk in the main state; fails with the Lua error or with the
    /// error reports it caused.
    /// The chunk finds a local `eq(actual, expected, label)`.
    ::testing::AssertionResult Run(const std::string& chunk)
    {
        const std::string code = "local function eq(a, e, l) if a ~= e then error((l or '') .. ': expected ' .. "
                                 "tostring(e) .. ', got ' .. tostring(a), 2) end end " + chunk;
        qvbind::CurrentHostScope scope(&Lua());
        lua_State* L = Lua().GetLuaState();
        const int top = lua_gettop(L);
        std::string error;
        if (luaL_loadbuffer(L, code.data(), code.size(), "=test chunk") != 0 || lua_pcall(L, 0, 0, 0) != 0)
            error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)";
        lua_settop(L, top);
        if (!error.empty())
            return ::testing::AssertionFailure() << error;
        if (!m_Reports.empty())
        {
            ::testing::AssertionResult failure = ::testing::AssertionFailure();
            for (const std::string& r : m_Reports)
                failure << r << "\n";
            m_Reports.clear();
            return failure;
        }
        return ::testing::AssertionSuccess();
    }

    void Collect()
    {
        qvbind::CurrentHostScope scope(&Lua());
        lua_gc(Lua().GetLuaState(), LUA_GCCOLLECT, 0);
    }

    qvtest::TempFolder m_Temp;

private:
    std::string m_Cwd;
    std::unique_ptr<std::string> m_OldXdg;
    std::vector<std::string> m_Reports;
    std::unique_ptr<kd::CKDApp> m_App;
};

} // namespace gametest
