#pragma once
// Puts the working directory and the environment variables back to what they
// were when the test program started, after every test, so that a test that
// enters a temporary folder or points a variable at one (the application
// reads XDG_DATA_HOME and QV_DATA_DIR) leaves nothing behind for the next.
// Installed for every test program by the test environment.
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace qvtest {

class CProcessStateReset : public ::testing::EmptyTestEventListener
{
public:
    /// Takes the working directory and the environment.
    void OnTestProgramStart(const ::testing::UnitTest& unitTest) override;
    /// Restores what was taken at the start, where it changed.
    void OnTestEnd(const ::testing::TestInfo& test) override;

private:
    std::string m_WorkingDirectory;
    std::map<std::string, std::string> m_Environment;
};

} // namespace qvtest
