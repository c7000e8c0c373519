#pragma once
// A level started from campaign entries the way the game window starts it:
// the game's helper scripts and a set of brick templates in a working
// folder of their own, descriptions read from level XML.
#include <string>

#include "LevelFixture.h"
#include "game/campaign/KDSettings.h"
#include "game/campaign/LevelData.h"
#include "qv/graphics/ParticleLibrary.h"
#include "qv/graphics/ParticleSystem.h"
#include "qv/misc/GamePack.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

namespace leveltest {

/// Stock set "classic": "red" (rectangle 50 x 26), "round" (circle 30 x 30),
/// "hardside03_bricks_ancient_rect_nm008a_008a" (rectangle 40 x 20) and
/// "pictured" (rectangle 40 x 10 showing the test picture "fx_still", see
/// TestTextures.h).
inline const char* kBuildTemplates =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<KDSettings><setting id=\"classic\"><BrickTemplates>"
    "<brick_template id=\"red\" shape=\"0\" size=\"50 26\" max_hp=\"1\" score=\"10\"/>"
    "<brick_template id=\"round\" shape=\"2\" size=\"30 30\" max_hp=\"1\" score=\"10\"/>"
    "<brick_template id=\"hardside03_bricks_ancient_rect_nm008a_008a\" shape=\"0\" size=\"40 20\" max_hp=\"1\"/>"
    "<brick_template id=\"pictured\" shape=\"0\" size=\"40 10\" max_hp=\"1\">"
    "<image hp=\"1\" image_id=\"fx_still\" rect=\"0 0 40 10\" color=\"#255 255 255 255\"/></brick_template>"
    "</BrickTemplates></setting></KDSettings>\n";

class LevelBuildFixture : public LevelFixture
{
protected:
    LevelBuildFixture()
    {
        m_Tmp.Write("properties/settings.xml", kBuildTemplates);
        m_Tmp.Write("scripts/helpers.lua",
                    gametest::ReadFile(std::string(qvtest::SourceDir()) + "/data/files/scripts/helpers.lua"));
    }
    void SetUp() override
    {
        qv::misc::CGamePack::Reopen(nullptr);
        LevelFixture::SetUp();
        kd::CKDSettings::Instance().Load();
        kd::physics::CPhysicsWorld::Instance().ResetWithWalls();
        Level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 800.0f, 600.0f));
    }
    void TearDown() override
    {
        LevelFixture::TearDown();
        kd::CKDSettings::Instance().Clear();
        kd::physics::CPhysicsWorld::Instance().ResetWithWalls();
        qv::misc::CGamePack::Reopen(nullptr);
    }

    /// The entry `index` of the fixture's campaign, named `name`, holding the
    /// description read from `inner` (the children of a "level" element).
    kd::le::CLevelEntry& Entry(const std::string& inner, const std::string& name = "test",
                               const std::string& levelAttributes = "", unsigned index = 0)
    {
        kd::le::CLevelEntry& entry = *Campaign.GetLevel(index);
        entry.SetName(name);
        const std::string text = "<?xml version=\"1.0\"?><level " + levelAttributes + ">" + inner + "</level>";
        kd::le::LevelData data;
        EXPECT_TRUE(data.LoadFromText(text.c_str(), text.size())) << text;
        entry.GetData() = data;
        return entry;
    }

    /// The shipped particle descriptions in the engine's library, and the
    /// shipped effect definitions as the settings group "Effects" (which the
    /// test's end removes).
    void UseShippedEffects()
    {
        const std::string properties = std::string(qvtest::SourceDir()) + "/data/files/properties/";
        m_Tmp.Write("properties/particle.xml", gametest::ReadFile(properties + "particle.xml"));
        qv::misc::CGamePack::Reopen(nullptr);
        ASSERT_TRUE(qv::graphics::CParticleLibrary::Instance().Load());
        qv::graphics::SeedParticleRandom();
        std::string effects = gametest::ReadFile(properties + "effects.xml");
        if (effects.compare(0, 5, "<?xml") == 0)
            effects.erase(0, effects.find("?>") + 2); // InstallGroup gives it its own declaration
        gametest::InstallGroup("Effects", effects);
    }

    /// The ids the description gave the bricks of a list, in list order.
    template <class List>
    static std::string Ids(const List& list)
    {
        std::string text;
        for (const auto& object : list)
            text += (text.empty() ? "" : " ") + object->GetId();
        return text;
    }

private:
    qvtest::TempFolder m_Tmp;
    qvtest::ScopedWorkingDirectory m_Cwd{m_Tmp.Path()};
};

} // namespace leveltest
