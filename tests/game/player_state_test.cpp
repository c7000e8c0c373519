/*
 * Tests the player's setters by recording what they ask of the game window. The fixture is itself
 * the hooks object: it counts panel updates, keeps the effects and texts requested, and answers
 * the question for the difficulty. Hooks and settings tree are shared by the process, so SetUp
 * fills them and TearDown empties both.
 */
#include "game/PlayerState.h"
#include "game/PlayerStateHooks.h"
#include "game/GameSettingsTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Only compared and passed along here, so the address needs no object behind it. It is not null,
// which makes the player count as having an owner.
kd::CGameWindow* const kWindow = reinterpret_cast<kd::CGameWindow*>(0x1000);

// Removes every Constants group before loading, asking for the child anew each time because the
// last one is gone. Null leaves the tree without constants.
void SetConstants(const char* xml)
{
    qv::core::CSettings& tree = kd::GetSettingsTree();
    while (const qv::core::CSettingsGroup* old = tree.GetChildRef("Constants"))
        tree.RemoveChild(*old);
    if (xml)
    {
        ASSERT_TRUE(tree.LoadXmlFromString(std::string("<?xml version=\"1.0\"?>\n") + xml));
    }
}

// Records what the player asks of its game window.
class PlayerStateTest : public ::testing::Test, public kd::CPlayerStateHooks
{
protected:
    void SetUp() override
    {
        SetConstants("<Constants><live><gem text=\"54\"/></live>"
                     "<difficulty_levels><gems_for_getting_life easy=\"100\" normal=\"50\" hard=\"0\"/>"
                     "</difficulty_levels></Constants>");
        kd::SetPlayerStateHooks(this);
    }
    void TearDown() override
    {
        kd::SetPlayerStateHooks(nullptr);
        SetConstants(nullptr);
    }

    void UpdateInfoPanel(kd::CGameWindow* w) override
    {
        EXPECT_EQ(w, kWindow);
        ++m_Panels;
    }
    void StartLifeForGemsEffect(kd::CGameWindow* w, int lives) override
    {
        EXPECT_EQ(w, kWindow);
        m_Effects.push_back(lives);
    }
    void ShowInformationText(const std::wstring& id, const std::wstring& value) override
    {
        m_Texts.push_back(id + L"|" + value);
    }
    int GetDifficultyLevel() override { return m_Difficulty; }

    int m_Panels = 0;
    std::vector<int> m_Effects;
    std::vector<std::wstring> m_Texts;
    int m_Difficulty = 0;
};

} // namespace

TEST_F(PlayerStateTest, EverySetterRefreshesTheHud)
{
    kd::CPlayer p(kWindow);
    EXPECT_EQ(p.GetLives(), 0);
    EXPECT_EQ(p.GetCampaign(), nullptr);
    p.SetLives(3);
    p.SetScore(1200);
    p.SetLevelIndex(4);
    p.SetGems(7, false);
    // One refresh for each of the four setters.
    EXPECT_EQ(m_Panels, 4);
    EXPECT_EQ(p.GetLives(), 3);
    EXPECT_EQ(p.GetScore(), 1200);
    EXPECT_EQ(p.GetLevelIndex(), 4);
    EXPECT_EQ(p.GetGems(), 7u);
}

TEST_F(PlayerStateTest, ReachingAMultipleOfTheGemCountAwardsALife)
{
    struct Case
    {
        int difficulty;
        uint32_t from, to;
        bool may;
        bool award;
    } const cases[] = {
        {0, 99, 100, true, true},    // easy: every 100 gems
        {0, 95, 105, true, false},   // a jump over the multiple
        {0, 100, 100, true, false},  // the same count again
        {0, 250, 200, true, false},  // fewer gems
        {0, 99, 100, false, false},  // not allowed to award
        {1, 49, 50, true, true},     // normal: every 50
        {1, 99, 100, true, true},
        {2, 9, 10, true, false},     // hard: 0 awards nothing (no division by 0)
        {3, 99, 100, true, false},   // expert: no value
        {7, 99, 100, true, false},   // an index outside the four levels
    };
    for (const Case& c : cases)
    {
        // The fixture lives through all the cases, so the recordings are emptied for each one.
        m_Difficulty = c.difficulty;
        m_Effects.clear();
        m_Texts.clear();
        kd::CPlayer p(kWindow);
        // The starting count is set without permission to award, so even a start on a multiple,
        // such as 100, leaves the recordings empty.
        p.SetGems(c.from, false);
        p.SetGems(c.to, c.may);
        EXPECT_EQ(p.GetGems(), c.to) << "the count is stored whatever happens";
        SCOPED_TRACE(testing::Message() << c.difficulty << ": " << c.from << " -> " << c.to);
        if (c.award)
        {
            EXPECT_EQ(m_Effects, std::vector<int>{1});
            ASSERT_EQ(m_Texts.size(), 1u);
            // The id is the gem text of the constants, and the value is the count that buys a
            // life, not the gems held: going from 99 to 100 on normal shows 50.
            EXPECT_EQ(m_Texts[0], c.difficulty == 0 ? L"54|100" : L"54|50");
        }
        else
        {
            EXPECT_TRUE(m_Effects.empty());
            EXPECT_TRUE(m_Texts.empty());
        }
    }
}

TEST_F(PlayerStateTest, WithoutConstantsOrOwnerNothingBreaks)
{
    // Without constants there is no gem count to reach, so 100 gems award nothing.
    SetConstants(nullptr);
    kd::CPlayer p(kWindow);
    p.SetGems(100, true);
    EXPECT_TRUE(m_Effects.empty());
    kd::CPlayer orphan(nullptr);
    orphan.SetLives(2);
    orphan.SetGems(5, true);
    EXPECT_EQ(orphan.GetGems(), 5u);
    // The one refresh comes from p; the two setters of the player without a window ask for none.
    EXPECT_EQ(m_Panels, 1);
}
