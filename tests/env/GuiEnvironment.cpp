// Linked into the test programs that link the GUI.
#include <gtest/gtest.h>

#include "support/RegistryReset.h"

namespace {

struct GuiEnvironment
{
    // Registrations end with the test that made them (gtest owns the listener).
    GuiEnvironment() { ::testing::UnitTest::GetInstance()->listeners().Append(new qvtest::CRegistryReset()); }
};

const GuiEnvironment g_GuiEnvironment;

} // namespace
