/*
 * Keeps the player's values and passes their changes on to the owner's info panel. The setters for
 * level, lives, score and gems store the value and then call UpdateInfoPanel, which refreshes the
 * owner at once or, while an InfoPanelHold lives, only marks the panel stale for the last hold to
 * refresh. SetCampaign refreshes nothing.
 */
#include "game/play/world/PlayerState.h"

#include "game/campaign/Campaign.h"
#include "game/services/Difficulty.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/LevelHost.h"
#include "game/play/world/Level.h"
#include "qv/misc/StringUtils.h"

namespace kd {

CPlayer::CPlayer(CLevelHost* owner) : m_Owner(owner) {}

le::CCampaign* CPlayer::GetCampaign() const
{
    // The address is looked up first because the pointer may dangle; only a listed one is
    // dereferenced for its GUID. A campaign that was unlisted when set is returned unchecked.
    if (m_CampaignListed &&
        (le::CCampaigns::Instance().GetCampaignIndex(m_Campaign) < 0 || m_Campaign->GetGUIDStr() != m_CampaignGuid))
        return nullptr;
    return m_Campaign;
}

void CPlayer::SetCampaign(le::CCampaign* campaign)
{
    m_Campaign = campaign;
    m_CampaignListed = campaign && le::CCampaigns::Instance().GetCampaignIndex(campaign) >= 0;
    m_CampaignGuid = m_CampaignListed ? campaign->GetGUIDStr() : std::string();
}

void CPlayer::UpdateInfoPanel()
{
    if (m_Holds > 0)
        m_InfoPanelStale = true;
    else if (m_Owner)
        m_Owner->UpdateInfoPanel();
}

CPlayer::InfoPanelHold::InfoPanelHold(CPlayer* player) : m_Player(player)
{
    if (m_Player)
        ++m_Player->m_Holds;
}

CPlayer::InfoPanelHold::~InfoPanelHold()
{
    // With two nested holds and three SetScore calls, the inner end leaves the count at 1 and the
    // outer one refreshes once.
    if (!m_Player || --m_Player->m_Holds > 0 || !m_Player->m_InfoPanelStale)
        return;
    m_Player->m_InfoPanelStale = false;
    m_Player->UpdateInfoPanel();
}

void CPlayer::SetLevelIndex(int32_t index)
{
    m_LevelIndex = index;
    UpdateInfoPanel();
}

void CPlayer::SetLives(int32_t lives)
{
    m_Lives = lives;
    UpdateInfoPanel();
}

void CPlayer::SetScore(int32_t score)
{
    m_Score = score;
    UpdateInfoPanel();
}

void CPlayer::SetGems(uint32_t count, bool mayAwardLife)
{
    if (mayAwardLife && count > m_Gems)
    {
        // A missing, zero or negative value awards nothing (and never divides by 0).
        const int n = GetDifficultyConstant("gems_for_getting_life");
        // With n at 50, going from 49 to 50 awards and going from 49 to 51 does not.
        if (n > 0 && count % static_cast<uint32_t>(n) == 0)
        {
            const std::wstring textId =
                qv::misc::AsciiToWide(GetConstants().GetChild("live").GetChild("gem").GetValue("text"));
            const std::wstring value =
                qv::misc::ConvertUtf8ToWide(GetDifficultyConstantText("gems_for_getting_life"));
            ShowInformationText(textId, value);
            if (m_Owner)
                m_Owner->StartLifeForGemsEffect(1);
        }
    }
    // Stored last, so code called above still reads the old count from GetGems.
    m_Gems = count;
    UpdateInfoPanel();
}

} // namespace kd
