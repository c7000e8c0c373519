#pragma once
// Helpers of the level description tests: brick templates loaded into the
// game's template sets from a temp folder, for the life of the object.
#include <gtest/gtest.h>

#include <string>

#include "../GameTestEnv.h"
#include "game/campaign/BrickTemplate.h"
#include "game/campaign/KDSettings.h"
#include "qv/misc/GamePack.h"
#include "support/TempFolder.h"

namespace leveltest {

/// Templates "red" (rectangle 50 x 26), "blue" (circle 30 x 30, score 20)
/// and "tri" (triangle 40 x 20) in the stock set "classic".
class BrickTemplates
{
public:
    BrickTemplates() : m_Cwd(m_Tmp.Path())
    {
        qv::misc::CGamePack::Reopen(nullptr);
        m_Tmp.Write("properties/settings.xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<KDSettings><setting id=\"classic\"><BrickTemplates>"
                    "<brick_template id=\"red\" shape=\"0\" size=\"50 26\" max_hp=\"2\" mass=\"1.5\" score=\"10\" "
                    "flag=\"4\" light_k=\"0.5\" physical_state=\"3\" move_restraint=\"1 0\" angle=\"0.25\">"
                    "<effect id=\"wobble\" type=\"float_effect\" period=\"300\" amplitude=\"1\"/></brick_template>"
                    "<brick_template id=\"blue\" shape=\"2\" size=\"30 30\" max_hp=\"5\" score=\"20\" mass=\"3\"/>"
                    "<brick_template id=\"tri\" shape=\"1\" size=\"40 20\" max_hp=\"1\" score=\"30\"/>"
                    "</BrickTemplates></setting></KDSettings>\n");
        kd::CKDSettings::Instance().Load();
    }
    ~BrickTemplates()
    {
        kd::CKDSettings::Instance().Clear();
        qv::misc::CGamePack::Reopen(nullptr);
    }
    BrickTemplates(const BrickTemplates&) = delete;
    BrickTemplates& operator=(const BrickTemplates&) = delete;

    const kd::CBrickTemplate& Get(const std::string& id) const
    {
        const kd::CBrickTemplate* t = kd::FindBrickTemplate(id).get();
        EXPECT_NE(t, nullptr) << id;
        return *t;
    }

private:
    qvtest::TempFolder m_Tmp;
    qvtest::ScopedWorkingDirectory m_Cwd;
};

} // namespace leveltest
