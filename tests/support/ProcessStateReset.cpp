/*
 * Snapshots the working directory and the environment at program start, then after each test
 * undoes only the differences: added variables are unset, changed or removed ones set again.
 */
#include "support/ProcessStateReset.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

extern char** environ;

namespace qvtest {

namespace {

std::map<std::string, std::string> Environment()
{
    std::map<std::string, std::string> variables;
    for (char** e = environ; e && *e; ++e)
    {
        const std::string entry(*e);
        // The first '=' ends the name, so "A=b=c" gives A the value "b=c"; an entry without one is
        // skipped.
        const size_t eq = entry.find('=');
        if (eq != std::string::npos)
            variables.emplace(entry.substr(0, eq), entry.substr(eq + 1));
    }
    return variables;
}

} // namespace

void CProcessStateReset::OnTestProgramStart(const ::testing::UnitTest&)
{
    std::error_code ec;
    m_WorkingDirectory = std::filesystem::current_path(ec).string();
    m_Environment = Environment();
}

void CProcessStateReset::OnTestEnd(const ::testing::TestInfo&)
{
    std::error_code ec;
    // A deleted current folder yields an empty path, which differs from the saved one, so the
    // saved folder is entered again.
    if (!m_WorkingDirectory.empty() && std::filesystem::current_path(ec).string() != m_WorkingDirectory)
        std::filesystem::current_path(m_WorkingDirectory, ec);

    // A copy, so the changes below do not disturb the loops.
    const std::map<std::string, std::string> now = Environment();
    std::vector<std::string> added;
    for (const auto& variable : now)
        if (!m_Environment.count(variable.first))
            added.push_back(variable.first);
    for (const std::string& name : added)
        ::unsetenv(name.c_str());
    for (const auto& variable : m_Environment)
    {
        auto it = now.find(variable.first);
        if (it == now.end() || it->second != variable.second)
            ::setenv(variable.first.c_str(), variable.second.c_str(), 1);
    }
}

} // namespace qvtest
