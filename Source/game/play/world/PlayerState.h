#pragma once
// The running state of the player inside one game window: the campaign being
// played, lives, gems, score and the current level's index. Every change
// redraws the owner's HUD; collecting gems can award an extra life.
#include <cstdint>
#include <string>

namespace kd {

namespace le { class CCampaign; }
class CLevelHost;

class CPlayer
{
public:
    /// Everything 0 or none but the owner (may be null: no HUD to refresh).
    explicit CPlayer(CLevelHost* owner);

    /// The campaign being played, or none. A campaign of the campaign list is
    /// none once it has left the list: scripts may remove it while it is played.
    le::CCampaign* GetCampaign() const;
    void SetCampaign(le::CCampaign* campaign);
    int32_t GetLives() const { return m_Lives; }
    uint32_t GetGems() const { return m_Gems; }
    int32_t GetScore() const { return m_Score; }
    /// Index of the current level in the campaign (the HUD shows it plus one).
    int32_t GetLevelIndex() const { return m_LevelIndex; }
    CLevelHost* GetOwner() const { return m_Owner; }

    /// Store the value, then refresh the owner's HUD.
    void SetLevelIndex(int32_t index);
    void SetLives(int32_t lives);
    void SetScore(int32_t score);
    /// Stores the gem count. With `mayAwardLife`, a rise to a multiple of the
    /// difficulty's "gems_for_getting_life" shows the extra-life text and
    /// starts the life-for-gems effect; a jump over a multiple, an equal or a
    /// lower count, and a value of 0 or none award nothing.
    void SetGems(uint32_t count, bool mayAwardLife);

    /// While a hold lives, changes refresh the HUD once, when the last hold
    /// ends: a frame in which thousands of bricks score refreshes it once.
    class InfoPanelHold
    {
    public:
        explicit InfoPanelHold(CPlayer* player);
        ~InfoPanelHold();
        InfoPanelHold(const InfoPanelHold&) = delete;
        InfoPanelHold& operator=(const InfoPanelHold&) = delete;

    private:
        CPlayer* m_Player;
    };

private:
    void UpdateInfoPanel();

    le::CCampaign* m_Campaign = nullptr;
    // Whether m_Campaign was an element of the campaign list when it was set,
    // and its GUID then: such a campaign is looked for in the list before each
    // use (by address, then by GUID, as a new element may take the address
    // of a removed one).
    bool m_CampaignListed = false;
    std::string m_CampaignGuid;
    int32_t m_Lives = 0;
    uint32_t m_Gems = 0;
    int32_t m_Score = 0;
    int32_t m_LevelIndex = 0;
    CLevelHost* m_Owner = nullptr;
    int m_Holds = 0;
    bool m_InfoPanelStale = false;
};

} // namespace kd
