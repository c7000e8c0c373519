#pragma once
// The fixture of the engine binding tests: a host with the engine's whole Lua
// API (BindQV), whose error reports are captured instead of shown, and a
// runner for Lua test chunks and script files.
//
// Lua side, every chunk finds the table `test`:
//   test.reports()                 the reports captured since the last take, taken
//   test.expect_report(part, f, ...) runs f; exactly one report containing `part`
//                                  (plain text) must come of it; answers f's results
//   test.expect_no_report(f, ...)  runs f; no report may come of it
//   test.eq(actual, expected, label) equality (tostring compared for objects)
//   test.cases(list, f)            f(case) for each case; a failure names the case
//   test.collect()                 a full garbage collection
// Run() fails on a Lua error and on reports the chunk left untaken.
#include "qv/lua/Lua.h"
#include "qv/lua/bind_qv.h"
#include "qv/lua/qvbind/Bind.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

class BindingTest : public ::testing::Test
{
protected:
    /// `id`: the host's identifier (registered for qv.lua.CLua.GetLua).
    explicit BindingTest(const std::string& id = "binding_test")
    {
        qvbind::CHost::SetErrorReportObserver([this](qvbind::CHost&, const std::string& text) { m_Reports.push_back(text); });
        m_Lua = std::make_unique<qv::lua::CLua>(id, false);
        qv::lua::BindQV(*m_Lua);
        InstallHelpers();
    }
    ~BindingTest() override
    {
        m_Lua.reset(); // collection at close may still report
        qvbind::CHost::SetErrorReportObserver(nullptr);
    }

    qv::lua::CLua& Lua() { return *m_Lua; }
    lua_State* L() { return m_Lua->GetLuaState(); }

    /// Every error report of every host since the last take, taken.
    std::vector<std::string> TakeReports() { return std::exchange(m_Reports, {}); }
    const std::vector<std::string>& Reports() const { return m_Reports; }

    /// Runs `declare` as a registration pass of the test host (for test-only bindings).
    template <class F>
    void Declare(F&& declare)
    {
        ASSERT_TRUE(qvbind::BeginDeclarations(m_Lua.get()));
        declare(*m_Lua);
        qvbind::EndDeclarations();
    }

    /// Runs a Lua chunk; fails with the Lua error (and its traceback), or with
    /// the reports that the chunk left untaken.
    ::testing::AssertionResult Run(const std::string& code, const std::string& name = "=test chunk")
    {
        ::testing::AssertionResult result = RunAllowingReports(code, name);
        if (!result)
            return result;
        std::vector<std::string> left = TakeReports();
        if (left.empty())
            return result;
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << name << " left " << left.size() << " report(s) untaken:";
        for (const std::string& r : left)
            failure << "\n  " << r;
        return failure;
    }

    /// Runs a Lua chunk; fails only on a Lua error. Reports stay for TakeReports.
    ::testing::AssertionResult RunAllowingReports(const std::string& code, const std::string& name = "=test chunk")
    {
        qvbind::CurrentHostScope scope(m_Lua.get());
        lua_State* L = this->L();
        const int top = lua_gettop(L);
        lua_getglobal(L, "debug");
        lua_getfield(L, -1, "traceback");
        lua_remove(L, -2);
        std::string error;
        if (luaL_loadbuffer(L, code.data(), code.size(), name.c_str()) != 0 || lua_pcall(L, 0, 0, top + 1) != 0)
            error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)";
        lua_settop(L, top);
        if (error.empty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << error;
    }

    /// Runs a Lua test script; `path` is relative to the source tree (e.g.
    /// "tests/qv/lua/scripts/conventions.lua").
    ::testing::AssertionResult RunScript(const std::string& path)
    {
        std::ifstream in(std::string(qvtest::SourceDir()) + "/" + path, std::ios::binary);
        if (!in)
            return ::testing::AssertionFailure() << "cannot read the test script " << path;
        std::ostringstream text;
        text << in.rdbuf();
        return Run(text.str(), "@" + path);
    }

    /// A full garbage collection of the test host.
    void Collect()
    {
        qvbind::CurrentHostScope scope(m_Lua.get());
        lua_gc(L(), LUA_GCCOLLECT, 0);
    }

private:
    static int TakeReportsFromLua(lua_State* L)
    {
        auto* self = static_cast<BindingTest*>(lua_touserdata(L, lua_upvalueindex(1)));
        std::vector<std::string> taken = self->TakeReports();
        lua_createtable(L, static_cast<int>(taken.size()), 0);
        for (size_t i = 0; i < taken.size(); ++i)
        {
            lua_pushlstring(L, taken[i].data(), taken[i].size());
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
        return 1;
    }

    void InstallHelpers()
    {
        lua_State* L = this->L();
        lua_newtable(L);
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, &TakeReportsFromLua, 1);
        lua_setfield(L, -2, "reports");
        lua_setglobal(L, "test");
        static const char* const helpers = R"lua(
local function show(v)
  if type(v) == "string" then return string.format("%q", v) end
  return tostring(v)
end
function test.eq(actual, expected, label)
  local same = actual == expected
  if not same and type(actual) ~= type(expected) then same = false
  elseif not same and type(actual) == "userdata" then same = tostring(actual) == tostring(expected) end
  if not same then
    error((label and (label .. ": ") or "") .. "expected " .. show(expected) .. ", got " .. show(actual), 2)
  end
end
local function pack(...) return { n = select("#", ...), ... } end
function test.expect_report(part, f, ...)
  test.reports()
  local results = pack(f(...))
  local got = test.reports()
  if #got ~= 1 or not string.find(got[1], part, 1, true) then
    error("expected one report containing " .. show(part) .. ", got " .. #got .. ":\n" .. table.concat(got, "\n---\n"), 2)
  end
  return unpack(results, 1, results.n)
end
function test.expect_no_report(f, ...)
  test.reports()
  local results = pack(f(...))
  local got = test.reports()
  if #got ~= 0 then error("expected no report, got:\n" .. table.concat(got, "\n---\n"), 2) end
  return unpack(results, 1, results.n)
end
function test.cases(list, f)
  for i, case in ipairs(list) do
    local ok, err = pcall(f, case)
    if not ok then
      local name = type(case) == "table" and (case.name or case[1]) or case
      error("case " .. i .. " (" .. show(name) .. "): " .. tostring(err), 2)
    end
  end
end
function test.collect() collectgarbage("collect") collectgarbage("collect") end
)lua";
        if (luaL_loadstring(L, helpers) != 0 || lua_pcall(L, 0, 0, 0) != 0)
        {
            ADD_FAILURE() << "test helpers: " << lua_tostring(L, -1);
            lua_pop(L, 1);
        }
    }

    std::vector<std::string> m_Reports;
    std::unique_ptr<qv::lua::CLua> m_Lua;
};

} // namespace qvtest
