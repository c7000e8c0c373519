// The utility functions of qv.misc through the engine's Lua API: scripts in
// tests/qv/misc/scripts/utilities.lua, run with a fresh temp folder.
#include "qv/diag/Message.h"
#include "qv/lua/BindingFixture.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class UtilitiesScript : public qvtest::BindingTest, public ::testing::WithParamInterface<const char*>
{
protected:
    // Boxes on for the test (captured by the hook, so nothing blocks).
    UtilitiesScript() : m_WorkingDirectory(std::filesystem::current_path()), m_BoxesWereSuppressed(qv::diag::message::IsSupressed())
    {
        qv::diag::message::SetAlertHook([this](const std::string& c, const std::string& t) { m_Boxes.push_back(c + "|" + t); });
        qv::diag::message::SupressBoxes(false);
    }
    ~UtilitiesScript() override
    {
        qv::diag::message::SupressBoxes(m_BoxesWereSuppressed);
        qv::diag::message::SetAlertHook(qv::diag::message::AlertHook());
        std::filesystem::current_path(m_WorkingDirectory);
    }

    ::testing::AssertionResult Load()
    {
        ::testing::AssertionResult loaded = RunScript("tests/qv/misc/scripts/utilities.lua");
        if (!loaded)
            return loaded;
        // The canonical form, as the working directory reads back.
        const std::string tmp = std::filesystem::canonical(m_Tmp.Path()).string();
        return Run("tmp = [[" + tmp + "]] src = [[" + std::string(qvtest::SourceDir()) + "]]");
    }

    qvtest::TempFolder m_Tmp;
    std::filesystem::path m_WorkingDirectory;
    bool m_BoxesWereSuppressed;
    std::vector<std::string> m_Boxes;
};

TEST_P(UtilitiesScript, Passes)
{
    ASSERT_TRUE(Load());
    EXPECT_TRUE(Run(std::string(GetParam()) + "() test.collect()"));
}

INSTANTIATE_TEST_SUITE_P(Lua, UtilitiesScript,
                         ::testing::Values("test_bits_and_texts", "test_files_and_checksums", "test_gzip_round_trip",
                                           "test_working_directory", "test_geometry_helpers"));

// The narrow box takes the caption second; nil stands for the empty text; the
// type argument is required but unused; a call one argument short shows nothing.
TEST_F(UtilitiesScript, MessageBoxesShowCaptionAndText)
{
    ASSERT_TRUE(Load());
    m_Boxes.clear();
    ASSERT_TRUE(Run("show_boxes()"));
    const std::vector<std::string> expected = {"the caption|the text", "|", "Message|wide text"};
    std::vector<std::string> shown;
    for (const std::string& box : m_Boxes)
        if (box.rfind("Lua Error", 0) != 0)
            shown.push_back(box);
    EXPECT_EQ(shown, expected);
}

TEST_F(UtilitiesScript, AreDeclaredInQvMisc)
{
    for (const char* name : {"StringCompare", "BitwiseOr", "BitwiseAnd", "BitwiseXor", "AppendPath", "CheckExistPath", "CalcFileCRC",
                             "SetNamedFullAccess", "Compress", "Uncompress", "SetCurrentDirectory", "GetCurrentDirectory",
                             "MessageBox", "MessageBoxW", "GetOrthogonalPos", "GetLinesIntersect", "GetBezierPos", "BoolFloatPair",
                             "GetAngle"})
        EXPECT_TRUE(Lua().IsGlobalDefined(std::string("qv.misc.") + name)) << name;
}

} // namespace
