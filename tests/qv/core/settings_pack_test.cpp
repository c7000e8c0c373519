// Data files of the property tree and the resource declarations are read
// through the game pack: a language copy first, then the plain entry, then the
// disk.
#include <gtest/gtest.h>

#include <string>

#include "qv/core/ResourceDeclarations.h"
#include "qv/core/Settings.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/GamePackWriter.h"
#include "support/ScopedLanguage.h"
#include "support/TempFolder.h"

using qv::core::CResourceDeclarations;
using qv::core::CSettings;
using qv::misc::CGamePack;
using qv::misc::CGamePackWriter;

namespace {

class PackedData : public ::testing::Test
{
protected:
    // m_Root must be declared before m_Cwd: members are built in declaration order, and the
    // working directory is set from the folder's path.
    PackedData() : m_Cwd(m_Root.Path()) {}

    // The asserts inside return from this helper only, so a failed step is reported and the
    // calling test still runs on. Returning void is what lets them be used here.
    void Pack(const std::vector<std::pair<std::string, std::string>>& files)
    {
        CGamePackWriter writer;
        for (const auto& f : files)
            ASSERT_TRUE(writer.AddFile(f.first, f.second)) << f.first;
        std::string error;
        ASSERT_TRUE(writer.Write(m_Root / "game.pack", &error)) << error;
        // The bare name is found because m_Cwd has made this test's folder the working directory.
        ASSERT_TRUE(CGamePack::Reopen("game.pack").IsLoaded());
    }

    qvtest::TempFolder m_Root;
    qvtest::ScopedWorkingDirectory m_Cwd;
};

#define XML_HEAD "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
const char kPlain[] = XML_HEAD "<game><settings product=\"Breaker\" company=\"Acme\"/></game>";
const char kGerman[] = XML_HEAD "<game><settings product=\"Ziegel\" company=\"Acme\"/></game>";

} // namespace

TEST_F(PackedData, PropertyFileComesFromThePackWithItsLanguageCopy)
{
    struct Case { const char* language; const char* product; };
    // de_DE.UTF-8 is served from !langs/de, so the country and encoding do not keep it from its
    // copy. fr has no copy in the pack and the null case sets no language; both get the plain
    // entry.
    const Case cases[] = {{"de_DE.UTF-8", "Ziegel"}, {"fr", "Breaker"}, {nullptr, "Breaker"}};
    for (const Case& c : cases)
    {
        qvtest::ScopedLanguage language(c.language);
        Pack({{"!langs/de/game.xml", kGerman}, {"game.xml", kPlain}});
        // A disk copy is ignored while the pack holds the file.
        m_Root.Write("game.xml", XML_HEAD "<game><settings product=\"Disk\"/></game>");
        CSettings tree;
        ASSERT_TRUE(tree.LoadXml("game.xml")) << (c.language ? c.language : "none");
        EXPECT_EQ(tree.GetChild("game").GetChild("settings").GetValue("product"), c.product)
            << (c.language ? c.language : "none");
        EXPECT_EQ(tree.GetChild("game").GetChild("settings").GetValue("company"), "Acme");
    }
}

TEST_F(PackedData, PropertyFileMissingFromThePackIsReadFromTheDisk)
{
    qvtest::ScopedLanguage language("de");
    // The pack is loaded but holds no game.xml, so the search goes on to the disk, where the copy
    // for de comes before the plain file.
    Pack({{"other.xml", "<x/>"}});
    m_Root.Write("!langs/de/game.xml", kGerman);
    m_Root.Write("game.xml", kPlain);
    CSettings tree;
    ASSERT_TRUE(tree.LoadXml("game.xml"));
    EXPECT_EQ(tree.GetChild("game").GetChild("settings").GetValue("product"), "Ziegel") << "disk language copy";
    CSettings missing;
    EXPECT_FALSE(missing.LoadXml("missing.xml"));
    // A failed load leaves the tree without groups.
    EXPECT_EQ(missing.EnumChildren(""), 0u);
}

TEST_F(PackedData, ResourceDeclarationsComeFromThePack)
{
    qvtest::ScopedLanguage language("de");
    Pack({{"!langs/de/properties/fonts.xml", XML_HEAD "<fonts><font id='title' file='fonts/de.txt'/></fonts>"},
          {"properties/fonts.xml", XML_HEAD "<fonts><font id='title' file='fonts/en.txt'/></fonts>"}});
    CResourceDeclarations declarations;
    ASSERT_TRUE(declarations.Load("properties/fonts.xml", nullptr));
    // One declaration, not two: the language copy takes the place of the plain entry, and the two
    // are not merged.
    ASSERT_EQ(declarations.declarations.size(), 1u);
    EXPECT_EQ(declarations.declarations[0].file, "fonts/de.txt");
    EXPECT_FALSE(declarations.Load("properties/none.xml", nullptr)) << "a missing file is not read (and not an error)";
}
