// The level's stages from the start text to the level end, the loss of balls
// and lives, the once-per-level rewards and the short messages of the game
// window's information panel.
#include "game/play/world/Level.h"

#include <algorithm>

#include "game/play/world/Background.h"
#include "game/play/paddle/Ball.h"
#include "game/play/bricks/Brick.h"
#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/LevelHost.h"
#include "game/play/world/ShowText.h"
#include "game/play/paddle/StartLevelBallEffect.h"
#include "game/services/MusicPlayer.h"
#include "game/play/paddle/Board.h"
#include "game/campaign/Campaign.h"
#include "game/play/world/PlayerState.h"
#include "game/services/SoundPlayer.h"
#include "qv/core/TimeManager.h"
#include "qv/misc/StringTable.h"
#include "qv/misc/StringUtils.h"

namespace kd {

namespace {

// A bare pointer that owns nothing, so it has to be set back to null before the window it points
// to is destroyed. While it is null, information messages are dropped.
CLevelHost* g_CurrentGameWindow = nullptr;

// The longest start text, in characters.
constexpr size_t MaxStartTextLength = 255;

/// Puts `value` in place of the first "%i" or "%d" of `text`. Texts from
/// data are never used as a format, so nothing else in them is read.
const qv::core::CSettingsGroup& BallConstants(const char* name)
{
    return GetConstants().GetChild(Key("ball")).GetChild(Key(name));
}

void AddScore(CPlayer* player, int score)
{
    if (player)
        player->SetScore(player->GetScore() + score);
}

/// Shows the group's "information_text" with its "score" and gives the score.
void Reward(const qv::core::CSettingsGroup& group, CPlayer* player)
{
    // The score stays text here because the same string is shown on the panel and then converted
    // to the number that is added.
    const std::string score = GetDataText(group, "score", std::string());
    ShowInformationText(qv::misc::ConvertUtf8ToWide(GetDataText(group, "information_text", std::string())),
                        qv::misc::ConvertUtf8ToWide(score));
    AddScore(player, DataToInt(score, 0, "ball score"));
}

} // namespace

// ---------------------------------------------------------------- information panel

std::wstring SubstituteFirstNumber(const std::wstring& text, const std::wstring& value)
{
    // npos is the largest size_t, so the minimum picks whichever marker comes first and is npos
    // only when both are absent. "Level %i of %d" with "3" becomes "Level 3 of %d".
    size_t at = std::min(text.find(L"%i"), text.find(L"%d"));
    if (at == std::wstring::npos)
        return text;
    return text.substr(0, at) + value + text.substr(at + 2);
}

void SetCurrentGameWindow(CLevelHost* window) { g_CurrentGameWindow = window; }

CLevelHost* GetCurrentGameWindow() { return g_CurrentGameWindow; }

void ShowInformationText(const std::wstring& textId, const std::wstring& value)
{
    // The number goes in after the string lookup, because the marker stands in the looked-up text
    // and not in its id. ShowInformationMessage then passes the finished text through
    // FormatByStringsID once more.
    ShowInformationMessage(SubstituteFirstNumber(qv::misc::CStringTable::Instance().FormatByStringsID(textId), value));
}

void ShowInformationMessage(const std::wstring& text)
{
    const qv::core::CSettingsGroup& panel = GetConstants().GetChild(Key("info_panel"));
    ShowInformationValue(qv::misc::CStringTable::Instance().FormatByStringsID(text),
                         StringToColor(panel.GetValue(Key("text_color"))));
}

void ShowInformationValue(const std::wstring& text, const qv::graphics::Color& color)
{
    if (!g_CurrentGameWindow)
        return;
    const qv::core::CSettingsGroup& panel = GetConstants().GetChild(Key("info_panel"));
    g_CurrentGameWindow->ShowInformationValue(text, color, GetDataFloat(panel, "text_show_alpha_time", 0.0f),
                                              GetDataFloat(panel, "text_show_time", 0.0f),
                                              GetDataFloat(panel, "text_hide_alpha_time", 0.0f));
}

// ---------------------------------------------------------------- rewards and lives

void CLevel::OnMaxBallSpeed()
{
    if (m_MaxSpeedReported)
        return;
    // The flag limits the reward to once per level, however often the speed limit is reached;
    // StartStages clears it.
    m_MaxSpeedReported = true;
    Reward(BallConstants("max_speed"), m_Player);
}

void CLevel::OnMaxBalls()
{
    if (m_MaxBallsReported)
        return;
    m_MaxBallsReported = true;
    Reward(BallConstants("max_balls"), m_Player);
}

bool CLevel::IsAllBallsLost() const
{
    // Hidden balls still count as being in play, and without a board nothing can be lost.
    if (!m_Balls.empty() || !m_HiddenBalls.empty() || !m_Board)
        return false;
    // A board that still carries its start effect may have no ball yet, which is not a loss.
    return m_Board->FindEffect("start_level_board_effect") == nullptr;
}

// Takes a life and replaces the board once the last ball is gone. With 2 lives the player drops to
// 1 and gets a new board. With 0 lives the count becomes -1, no sound plays and the old board
// stays; the check for negative lives then turns away later calls. In immortal mode no life is
// taken, but the board is still replaced.
void CLevel::HandleBallLoss()
{
    if (!IsAllBallsLost() || m_Stage != LevelStageGameplay || !m_Player || m_Player->GetLives() < 0)
        return;
    if (GetGameplaySettings().GetValue(Key("immortal")) != "true")
    {
        const int32_t lives = m_Player->GetLives();
        if (lives > 0)
            CSoundPlayer::Instance().Play(
                GetConstants().GetChild(Key("live")).GetChild(Key("sounds")).GetValue(Key("lose")));
        m_Player->SetLives(lives - 1);
        if (m_Player->GetLives() < 0)
            return;
    }
    // Unregistering needs the board's pointer, so it has to come before the reset that clears it.
    UnregisterFromDrawing(m_Board.get());
    m_Board.reset();
    CreateBoard();
}

// Every campaign names its paddle and ball templates ("standard" unless a
// campaign was constructed otherwise); no campaign, no other.
std::string CLevel::GetBoardTemplateId() const
{
    const le::CCampaign* campaign = m_Player ? m_Player->GetCampaign() : nullptr;
    return campaign ? campaign->GetBoardTemplate() : std::string("standard");
}

std::string CLevel::GetBallTemplateId() const
{
    const le::CCampaign* campaign = m_Player ? m_Player->GetCampaign() : nullptr;
    return campaign ? campaign->GetBallTemplate() : std::string("standard");
}

// Puts a new board into the level, first at the start effect stage. The board gets its level only
// if its template loads, while the drawing registration and the start effect happen either way.
void CLevel::CreateBoard()
{
    boost::intrusive_ptr<CBoard> board(new CBoard());
    m_Board = board;
    RegisterForDrawing(board.get());
    const qv::core::CSettingsGroup& group =
        GetTemplates().GetChildByAttribute(Key("board_template"), Key("id"), GetBoardTemplateId());
    if (board->Load(group))
        board->SetLevel(this);
    // IsAllBallsLost looks for this exact name, so renaming the effect in one place would make a
    // fresh board without balls count as another loss.
    boost::intrusive_ptr<CStartLevelBoardEffect> start(new CStartLevelBoardEffect(true, "start_level_board_effect"));
    start->SetBallDelay(0.0f);
    board->AddBoardEffect(start);
}

// ---------------------------------------------------------------- stages

void CLevel::StartStages()
{
    // Rewinds the stage machine to its first stage, so the next StageStep builds the start text.
    // The reward and emission flags are cleared here because each of them latches for the rest of
    // the level once set.
    m_Stage = LevelStageStartNewLevel;
    m_StageTimer->SetTime(0.0f);
    for (CShowText* text : {m_StartText.get(), m_FinishText.get(), m_CampaignText.get()})
        if (text)
            text->Hide();
    m_MaxBallsReported = false;
    m_MaxSpeedReported = false;
    m_EmissionStopped = false;
}

void CLevel::StageStep()
{
    // The time is read once, before a stage handler can reset the timer. A call handles one stage
    // only; a stage set during it is acted on by the next call.
    const float time = m_StageTimer->GetTime();
    switch (m_Stage)
    {
    case LevelStageStartNewLevel:
        StageStartNewLevel();
        break;
    case LevelStagePreCreation:
        // Play begins only when both creation effects are gone; until then neither a win nor a
        // completion request is looked at.
        if (!FindEffect("brick_creatiion_effect") && !FindEffect("board_creatiion_effect"))
            m_Stage = LevelStageGameplay;
        break;
    case LevelStageGameplay:
        StageGameplay();
        break;
    case LevelStageStopBalls:
        StageStopBalls();
        break;
    case LevelStageFinishText:
    case LevelStageCampaignText:
    {
        // Both text stages share this code and differ in their delay and in the difficulty dialog,
        // which only the finish text can lead to. A skip request ends the wait early.
        const float delay = m_Stage == LevelStageFinishText ? m_FinalEffectDelay : m_CampaignFinalEffectDelay;
        if (!(time > delay) && !m_SkipRequested)
            break;
        // Remembered before m_Stage is overwritten, since the dialog check below still needs to
        // know which text was showing.
        const bool finishText = m_Stage == LevelStageFinishText;
        m_Stage = LevelStageFadeOut;
        m_StageTimer->SetTime(0.0f);
        if (!m_GameWindow)
            break;
        m_GameWindow->StartFadeOut();
        if (finishText && m_Player)
        {
            const qv::core::CSettingsGroup& dialog =
                GetConstants().GetChild(Key("level")).GetChild(Key("difficulty_dialog"));
            // The setting counts levels from 1 and the player's index from 0: a value of 3 matches
            // index 2, the third level. The default of 0 gives -1, which matches no level.
            if (GetDataInt(dialog, "after_level_number", 0) - 1 == m_Player->GetLevelIndex())
                m_GameWindow->ShowDifficultyDialog();
        }
        break;
    }
    case LevelStageFadeOut:
        // Without a window there is no fade to wait for, so the level finishes at once.
        if (!m_GameWindow || m_GameWindow->GetFadeState() == 0)
            m_Stage = LevelStageLevelFinished;
        break;
    default:
        break;
    }
}

void CLevel::StageStartNewLevel()
{
    const int32_t levelNumber = (m_Player ? m_Player->GetLevelIndex() : 0) + 1;
    qv::misc::CStringTable& strings = qv::misc::CStringTable::Instance();
    std::wstring text = SubstituteFirstNumber(strings.FormatByStringsID(L"$168"), std::to_wstring(levelNumber));
    if (text.size() > MaxStartTextLength)
        text.resize(MaxStartTextLength);
    text += L"\n\n";
    text += strings.FormatByStringsID(m_Name);
    CMusicPlayer::Instance().PlayFromSetting(m_Background->GetSetting());
    if (m_StartText)
    {
        m_StartText->SetText(text);
        m_StartText->Show();
    }
    m_Stage = LevelStagePreCreation;
}

void CLevel::StageGameplay()
{
    // The level is won when every remaining brick is flagged as not needed. An empty list passes
    // too, so clearing all bricks wins. If a completion request arrives in the same step as a win,
    // the win takes precedence and its score is given.
    const bool won = std::all_of(m_Bricks.begin(), m_Bricks.end(), [](const boost::intrusive_ptr<CBrick>& brick) {
        return brick->ReadFlag(CBrick::FlagNotNeedToWin);
    });
    if (!won && !m_CompleteRequested)
        return;
    const qv::core::CSettingsGroup& info = GetConstants().GetChild(Key("level")).GetChild(Key("finish_info"));
    if (won)
    {
        const std::string score = GetDataText(info, "win_score", std::string());
        ShowInformationText(qv::misc::ConvertUtf8ToWide(GetDataText(info, "win_text", std::string())),
                            qv::misc::ConvertUtf8ToWide(score));
        AddScore(m_Player, DataToInt(score, 0, "win_score"));
    }
    else
        ShowInformationMessage(qv::misc::ConvertUtf8ToWide(GetDataText(info, "warp_text", std::string())));
    // StageStopBalls measures its slowdown from this moment.
    m_StageTimer->SetTime(0.0f);
    // The slowdown starts from m_BallSpeedBase, so when the nuke effect is ended here the base is
    // taken from the first ball's current factor.
    if (CEffect* nuke = FindEffect("nuke_effect"))
    {
        nuke->SetFinished();
        // Without a ball the base stays as it is.
        if (!m_Balls.empty())
            m_BallSpeedBase = m_Balls.front()->GetSpeedFactor();
    }
    // With the finish effect disabled, the ball stop, the texts and the fade are all passed over.
    m_Stage = m_FinishEffectEnabled ? LevelStageStopBalls : LevelStageLevelFinished;
    if (m_GameWindow)
        m_GameWindow->OnLevelWon();
}

void CLevel::SetBallsSpeedFactor(float factor)
{
    for (BallList* list : {&m_Balls, &m_HiddenBalls})
        for (auto& ball : *list)
            ball->SetSpeedFactor(factor);
}

void CLevel::StageStopBalls()
{
    const float time = m_StageTimer->GetTime();
    // A delay of 0 (or less) from data stops the balls at once.
    const float f = m_BallStopDelay > 0.0f ? 1.0f - std::min(1.0f, std::max(0.0f, time / m_BallStopDelay)) : 0.0f;
    if (qv::core::CGroupTimer* animations = GetTimeManager().GetTimer("lvl_obj_anim_timer"))
        animations->SetK(f);
    const float s = f * m_BallSpeedBase;
    SetBallsSpeedFactor(s);
    // Emission is cut shortly before the balls stand still, and the flag makes this happen once.
    // With a delay of 2 and a base of 1.2, the threshold is crossed after about 1.83.
    if (!m_EmissionStopped && s < 0.1f)
    {
        m_EmissionStopped = true;
        for (BallList* list : {&m_Balls, &m_HiddenBalls})
            for (auto& ball : *list)
                ball->SetDynamicEmissionStopped(true);
    }
    if (!(time > m_BallStopDelay) || !m_Bonuses.empty() || !m_Gems.empty())
        return;
    // A skip requested before this point must not cut short the text that is about to appear.
    m_SkipRequested = false;
    m_Stage = LevelStageFinishText;
    m_StageTimer->SetTime(0.0f);
    if (m_Board)
        m_Board->OnLevelFinished();
    if (m_GameWindow)
        m_GameWindow->OnLevelFinished();
    // Without a campaign the level counts as the only one.
    le::CCampaign* campaign = m_Player ? m_Player->GetCampaign() : nullptr;
    const unsigned levels = campaign ? campaign->EnumLevels() : 1u;
    const int32_t index = m_Player ? m_Player->GetLevelIndex() : 0;
    // Widening to 64 bits keeps the subtraction signed: a campaign with 0 levels gives -1 instead
    // of wrapping to a huge unsigned value. With 10 levels, index 9 is the last.
    if (static_cast<int64_t>(index) == static_cast<int64_t>(levels) - 1)
    {
        if (m_CampaignText)
            m_CampaignText->Show();
        // Replaces the finish text stage set above, so StageStep waits for the campaign delay and
        // shows no difficulty dialog.
        m_Stage = LevelStageCampaignText;
    }
    else if (m_FinishText)
        m_FinishText->Show();
    if (m_StartText)
        m_StartText->Hide();
}

} // namespace kd
