// The game window: construction, the frame, fades, pausing, level completion,
// win and lose, progress saving and drawing. The HUD, the input and the
// level-end show live in GameWindowHud.cpp, GameWindowInput.cpp and
// LevelEndEffect.cpp.
#include "game/screens/GameWindow.h"

#include <algorithm>
#include <cmath>

#include "game/play/paddle/Board.h"
#include "game/services/DataValues.h"
#include "game/services/Difficulty.h"
#include "game/services/GameHelpers.h"
#include "game/services/GameOptions.h"
#include "game/screens/GameApplication.h"
#include "game/screens/LevelWidget.h"
#include "game/services/Profiles.h"
#include "game/services/RecordTable.h"
#include "game/services/SoundPlayer.h"
#include "game/play/world/Statistics.h"
#include "game/scene/TimerEffect.h"
#include "game/campaign/Campaign.h"
#include "game/services/ScriptObjectSweep.h"
#include "qv/core/Application.h"
#include "qv/core/SystemIntegration.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/Cursor.h"
#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/lua/qvbind/CallLua.h"
#include "qv/sound/AudioManager.h"

namespace kd {

namespace {

qv::core::TimerPtr NewGameTimer() { return GetTimeManager().AttachTimer(FindTimerGroup("game")); }

void DestroyTimer(qv::core::TimerPtr& timer)
{
    if (timer)
        timer->Destroy();
    timer.reset();
}

} // namespace

std::string CGameWindow::GetDifficultyId(int level)
{
    static const char* const ids[] = {"Easy", "Normal", "Hard", "Expert"};
    return level >= 0 && level < 4 ? ids[level] : std::string();
}

CGameWindow::PlayArea CGameWindow::HeldPlayArea(const qv::misc::Rect<float>& picture, float paddleWidth,
                                                const qv::misc::Rect<int>* screen)
{
    // The margins are game pixels of the 1024-wide screen; the picture is
    // real pixels, so they scale with it.
    const float scale = picture.Width > 0.0f ? picture.Width / 1024.0f : 1.0f;
    const float margin = paddleWidth * 0.063f * scale;
    PlayArea area;
    area.Left = static_cast<int>(picture.X) + static_cast<int>(margin);
    area.Right = static_cast<int>(picture.X + picture.Width) - static_cast<int>(margin + 173.0f * scale);
    area.Top = static_cast<int>(picture.Y);
    // The picture's last row, not the row after it: that row is no longer
    // the window's (a frame's border, another window, the desktop), and a
    // pointer held there gives the game neither motion nor clicks. The
    // edge is taken a hair higher, so that rounding which puts it just past
    // a whole row does not make that row the picture's.
    area.Bottom = std::max(area.Top, static_cast<int>(std::floor(picture.Y + picture.Height - 0.01f)));
    if (screen && screen->Width > 0 && screen->Height > 0)
    {
        // Where the area reaches off the screen the pointer stops at the
        // screen's edge: that edge is the area's. An area wholly off the
        // screen (nothing of the play is shown) is left as it is.
        PlayArea shown = area;
        shown.Left = std::max(area.Left, screen->X);
        shown.Right = std::min(area.Right, screen->X + screen->Width - 1);
        shown.Top = std::max(area.Top, screen->Y);
        shown.Bottom = std::min(area.Bottom, screen->Y + screen->Height - 1);
        if (shown.Left <= shown.Right && shown.Top <= shown.Bottom)
            area = shown;
    }
    return area;
}

qv::misc::Vector<int> CGameWindow::ClampPointer(const qv::misc::Vector<int>& pointer,
                                                const qv::misc::Rect<float>& picture, float paddleWidth,
                                                const qv::misc::Rect<int>* screen)
{
    const PlayArea area = HeldPlayArea(picture, paddleWidth, screen);
    qv::misc::Vector<int> clamped = pointer;
    if (clamped.X < area.Left)
        clamped.X = area.Left;
    else if (clamped.X > area.Right)
        clamped.X = area.Right;
    clamped.Y = std::min(std::max(clamped.Y, area.Top), area.Bottom);
    return clamped;
}

void CGameWindow::HeldPointerSpan(const qv::misc::Rect<float>& picture, float paddleWidth, float* left,
                                  float* right, const qv::misc::Rect<int>* screen)
{
    const PlayArea area = HeldPlayArea(picture, paddleWidth, screen);
    const float scale = picture.Width > 0.0f ? picture.Width / 1024.0f : 1.0f;
    const float slack = std::max(1.0f, 1.0f / scale);
    *left = (static_cast<float>(area.Left) - picture.X) / scale + slack;
    *right = (static_cast<float>(area.Right) - picture.X) / scale - slack;
}

std::string CGameWindow::GetCurrentDifficultyId() { return GetDifficultyId(CDifficulty::Instance().GetDifficultyLevel()); }

CGameWindow::CGameWindow(bool construction)
    : m_FadeTimer(NewGameTimer()),
      m_MainLua(qv::lua::CLua::GetLua("main")),
      m_Level(this, &m_Player),
      m_Player(this),
      m_Construction(construction),
      m_PlayTimer(NewGameTimer())
{
    // The level is a member, yet scripts and effects share it through counted
    // references; the window's own reference keeps the last of theirs from
    // deleting it.
    m_Level.AddRef();
    m_PanelTimer = NewGameTimer();
    GetIngameMouse(); // read once per run, from the first window on
    FillDebugBonusKeys();
    PublishLevel();

    const qv::core::CSettingsGroup* element = GetGUISettings().GetChildRef(Key("kd_game_window"), true);
    if (!element)
        element = GetGUISettings().GetChildByAttributeRef(Key("window"), Key("id"), "kd_game_window", true);
    if (!element)
        qv::diag::CLog::Instance().Write("game", qv::diag::LogWarning,
                                         "CGameWindow: no window template \"kd_game_window\" under \"GUI\"");
    Load(element ? *element : qv::core::CSettingsGroup::Empty(), GetGUITemplates());
    UpdateLayout();
    SetCurrentGameWindow(this);
}

CGameWindow::~CGameWindow()
{
    qv::core::CAudioManager::Instance().StopGroup(qv::core::CAudioManager::Name("sound"), 0.0f);
    UpdateCursorClip(true);
    if (GetCurrentGameWindow() == this)
        SetCurrentGameWindow(nullptr);
    UnpublishLevel();
    RecordGame();
    DestroyTimer(m_FadeTimer);
    DestroyTimer(m_PlayTimer);
    DestroyTimer(m_PanelTimer);
}

void CGameWindow::PublishLevel()
{
    // The scripts see the level as game.g_Level once the main state knows
    // the level's class; a new window replaces the constant.
    if (!m_MainLua || !m_MainLua->FindGenericClass(qvbind::i::ClassIdentity<CLevel>()))
        return;
    if (!qvbind::BeginDeclarations(m_MainLua))
    {
        m_MainLua->ReportError("%s", "host stack overflow");
        return;
    }
    qvbind::i::Namespace* game = qvbind::NewNamespace("game");
    qvbind::AddConstant(game, qvbind::Constant("g_Level", &m_Level));
    m_MainLua->Insert(game);
    qvbind::EndDeclarations();
}

void CGameWindow::UnpublishLevel()
{
    // The scripts' references to the level count on it, yet the level (and
    // the player) die with the window whatever the count: game.g_Level goes
    // (when it is still this window's), every other Lua object that still
    // refers into the window becomes a destroyed object, and the collector
    // lets go of every unreachable reference now.
    //
    // A window whose last owner is a Lua object may go while the main state
    // closes: the state is no longer registered then, but it is the current
    // host and its objects, the level's among them, are still being
    // finalized. Those are cleared the same way; the closing state collects
    // nothing more (its owner collects before it closes the state).
    qv::lua::CLua* lua = qv::lua::CLua::GetLua("main");
    const bool closing = lua != m_MainLua && m_MainLua && qvbind::CHost::GetCurrentHost() == m_MainLua;
    if (closing)
        lua = m_MainLua;
    if (!lua || lua != m_MainLua || !lua->GetLuaState())
        return;
    qvbind::CurrentHostScope scope(lua);
    lua_State* L = lua->GetLuaState();
    const void* level = &m_Level;
    lua->RunProtected([L, level] {
        lua_getglobal(L, "game");
        if (lua_istable(L, -1))
        {
            lua_getfield(L, -1, "g_Level");
            qvbind::i::ObjectRecord* record = qvbind::i::ToObjectRecord(L, -1);
            const bool ours = record && record->Object == level;
            lua_pop(L, 1);
            if (ours)
            {
                lua_pushnil(L);
                lua_setfield(L, -2, "g_Level");
            }
        }
    });
    ForgetScriptObjects(*lua, {SpanOf<CGameWindow>(*this)});
    if (!closing)
        lua->RunProtected([L] { lua_gc(L, LUA_GCCOLLECT, 0); });
}

std::string CGameWindow::GetCampaignId() const
{
    return m_Player.GetCampaign() ? m_Player.GetCampaign()->GetId() : std::string();
}

std::string CGameWindow::GetCampaignGUID() const
{
    return m_Player.GetCampaign() ? m_Player.GetCampaign()->GetGUIDStr() : std::string();
}

void CGameWindow::InitGame(const std::string& campaignGuid, int levelIndex, int score, int gems, int lives)
{
    // A start that cannot be made is refused before anything changes: the
    // window keeps its campaign, level and counts, and the player's saved
    // progress is not overwritten with a place that does not exist.
    le::CCampaign* campaign = le::CCampaigns::Instance().GetCampaignByGUID(campaignGuid);
    const char* refusal = nullptr;
    if (!campaign)
        refusal = "no loaded campaign has that GUID";
    else if (levelIndex < 0 || static_cast<unsigned>(levelIndex) >= campaign->EnumLevels())
        refusal = "the campaign has no level with that index";
    else if (lives < 0)
        refusal = "a game cannot start with fewer than 0 lives";
    if (refusal)
    {
        qv::diag::CLog::Instance().Write("game", qv::diag::LogError,
                                         "CGameWindow::InitGame(\"%s\", %d, %d, %d, %d) refused: %s",
                                         campaignGuid.c_str(), levelIndex, score, gems, lives, refusal);
        return;
    }
    m_FinalEffectPreview = false;
    m_Player.SetCampaign(campaign);
    m_Player.SetLevelIndex(levelIndex);
    if (m_PlayTimer)
        m_PlayTimer->SetTime(0.0f);
    StartLevel(levelIndex);
    m_LastSecond = 0;
    m_Player.SetLives(lives);
    m_Player.SetScore(score);
    m_Player.SetGems(static_cast<uint32_t>(std::max(gems, 0)), false);
    m_EndOfLevel = false;
    m_LevelWon = false;
    m_Recorded = false;
    SaveProgress(false);
    PauseGame(false);
    StartFadeIn();
}

void CGameWindow::StartLevel(int index)
{
    le::CCampaign* campaign = m_Player.GetCampaign();
    le::CLevelEntry* entry = nullptr;
    if (campaign && index >= 0 && static_cast<unsigned>(index) < campaign->EnumLevels())
        entry = campaign->GetLevel(static_cast<unsigned>(index));
    if (entry)
    {
        // Whoever measures the game reads the frames of play apart from those
        // of the start-up and the menus.
        if (qv::core::CApplication* app = qv::core::CApplication::GetCurrent())
            app->LogFrameTotals("at the start of a level");
        m_Level.Init(*entry);
    }
    else
        qv::diag::CLog::Instance().Write("game", qv::diag::LogError,
                                         "CGameWindow: the campaign has no level %d to start", index);
}

void CGameWindow::PauseGame(bool pause)
{
    // The window holds at most one pause of the group "game": pausing an
    // already paused game (a menu over the pause key, a dialog over the pause
    // menu) adds nothing, so the one resume that closes the last menu always
    // lets play run again.
    //
    // The system pointer is the platform's to show and hide (it hides it over
    // the window while the drawn cursor is in use); switching it here would
    // change which of the two pointers the platform reports as in use.
    qv::gui::CCursor::Instance().HideCursor(!pause);
    if (pause != m_Paused)
    {
        qv::core::CGroupTimer* game = FindTimerGroup("game");
        qv::core::CAudioManager& audio = qv::core::CAudioManager::Instance();
        if (pause)
        {
            if (game)
                game->Pause(true);
            audio.PauseGroup(qv::core::CAudioManager::Name("sound"), true);
        }
        else
        {
            audio.PauseGroup(qv::core::CAudioManager::Name("sound"), false);
            if (game)
                game->Pause(false);
        }
        m_Paused = pause;
    }
    UpdateCursorClip(pause);
}

void CGameWindow::UpdateCursorClip(bool paused)
{
    qv::core::CApplication* app = qv::core::CApplication::GetCurrent();
    if (!app || GetIngameMouse() == 2 || app->IsCursorClip() == !paused)
        return;
    qv::misc::Rect<int> rect;
    if (m_LevelWidget)
    {
        const qv::misc::Vector<float> pos = m_LevelWidget->GetAbsPos(true);
        const qv::misc::Vector<float> size = m_LevelWidget->GetSize();
        rect = qv::misc::Rect<int>(static_cast<int>(pos.X), static_cast<int>(pos.Y), static_cast<int>(size.X),
                                   static_cast<int>(size.Y));
    }
    app->SetCursorClipRect(!paused, rect);
}

bool CGameWindow::PrepareHook(const char* name, CGameWindow*& self)
{
    self = nullptr;
    if (!m_MainLua)
        return false;
    const bool found = m_MainLua->IsGlobalDefined(name);
    const auto reported = std::find(m_MissingHooks.begin(), m_MissingHooks.end(), name);
    if (!found)
    {
        // Reported the first time only: the frame hooks would otherwise fill
        // the log every second.
        if (reported != m_MissingHooks.end())
            return false;
        m_MissingHooks.push_back(name);
        return true; // the call reports it
    }
    if (reported != m_MissingHooks.end())
        m_MissingHooks.erase(reported);
    if (m_MainLua->FindGenericClass(qvbind::i::ClassIdentity<CGameWindow>()))
        self = this;
    return true;
}

void CGameWindow::CallHook(const char* name)
{
    CGameWindow* self = nullptr;
    if (PrepareHook(name, self))
        qvbind::CallLuaFunction<void>(m_MainLua, name, 1, self);
}

void CGameWindow::ConfinePointer()
{
    qv::core::CApplication* app = qv::core::CApplication::GetCurrent();
    qv::core::CSystemIntegration* platform = app ? app->GetSystemIntegration() : nullptr;
    CBoard* board = m_Level.GetBoard();
    // The pointer is the player's while the window is not in play: without
    // the focus, and in the frame the focus comes back to a game that lost
    // it in play, whose pause menu opens in this update.
    if (!platform || !board || !m_LevelWidget || m_Paused || m_ShowOptionsRequest || !app->IsActive() ||
        CGameOptions::Instance().GetFullScreenMode())
    {
        if (m_LevelWidget)
            m_LevelWidget->ClearPointerSpan();
        return;
    }
    // The picture is where the renderer shows the game's screen in the
    // client area (drawable pixels, which the platform maps to the screen's).
    qv::misc::Rect<int> client;
    platform->GetClientRect(&client);
    qv::misc::Vector<int> origin(0, 0), corner(client.Width, client.Height);
    platform->ClientToScreen(&origin);
    platform->ClientToScreen(&corner);
    const float kx =
        client.Width > 0 ? static_cast<float>(corner.X - origin.X) / static_cast<float>(client.Width) : 1.0f;
    const float ky =
        client.Height > 0 ? static_cast<float>(corner.Y - origin.Y) / static_cast<float>(client.Height) : 1.0f;
    const qv::misc::Rect<float> active = app->GetRenderer().GetActiveRect();
    const qv::misc::Rect<float> picture(static_cast<float>(origin.X) + active.X * kx,
                                        static_cast<float>(origin.Y) + active.Y * ky, active.Width * kx,
                                        active.Height * ky);
    const float paddleWidth = board->GetSize().X;
    qv::misc::Rect<int> screenBounds;
    const qv::misc::Rect<int>* screen = platform->GetScreenBounds(&screenBounds) ? &screenBounds : nullptr;
    // The held limits are the walls: the pointer pressed against one, or
    // moving along it, keeps the paddle there.
    float left = 0.0f, right = 0.0f;
    HeldPointerSpan(picture, paddleWidth, &left, &right, screen);
    const float fieldX = m_LevelWidget->GetAbsPos(true).X;
    m_LevelWidget->SetPointerSpan(left - fieldX, right - fieldX);
    qv::misc::Vector<int> pointer;
    platform->GetCursorPos(&pointer);
    const qv::misc::Vector<int> clamped = ClampPointer(pointer, picture, paddleWidth, screen);
    if (clamped.X != pointer.X || clamped.Y != pointer.Y)
        platform->SetCursorPos(clamped);
}

void CGameWindow::StartFadeIn()
{
    // The next level is drawn in the same frame it starts in, before the
    // fade's next step: with the overlay left as the level before had it (no
    // overlay when that level ended without a fade-out), that frame would
    // show the new level at full brightness for a moment.
    m_FadeState = FadeStartIn;
    m_FadeAlpha = 255.0f;
}

bool CGameWindow::UpdateFade()
{
    const float t = m_FadeTimer ? m_FadeTimer->GetTime() : 0.0f;
    const float in = m_FadeInTime != 0.0f ? m_FadeInTime : 1.0f;
    const float out = m_FadeOutTime != 0.0f ? m_FadeOutTime : 1.0f;
    switch (m_FadeState)
    {
    case FadeStartIn:
        if (m_FadeTimer)
            m_FadeTimer->SetTime(0.0f);
        m_FadeAlpha = 255.0f;
        m_FadeState = FadeIn;
        break;
    case FadeIn:
        m_FadeAlpha = (1.0f - std::min(std::max(t / in, 0.0f), 1.0f)) * 255.0f;
        if (t > m_FadeInTime)
        {
            m_FadeAlpha = 0.0f;
            m_FadeState = FadeShown;
        }
        break;
    case FadeStartOut:
        if (m_FadeTimer)
            m_FadeTimer->SetTime(0.0f);
        m_FadeAlpha = 0.0f;
        m_FadeState = FadeOut;
        break;
    case FadeOut:
        m_FadeAlpha = std::min(std::max(t / out, 0.0f), 1.0f) * 255.0f;
        if (t > m_FadeOutTime)
        {
            m_FadeAlpha = 255.0f;
            m_FadeState = FadeIdle;
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

void CGameWindow::DoUpdate()
{
    ConfinePointer();
    if (m_ShowOptionsRequest)
    {
        m_ShowOptionsRequest = false;
        PauseGame(true);
        CallHook("game_window.start_game_menu_script");
    }
    UpdateInfoPanelSlide();
    const bool fadedOut = UpdateFade();
    UpdateLifeForGemsAnimation();

    m_Level.Update();
    m_Level.HandleBallLoss();

    const int seconds = m_PlayTimer ? static_cast<int>(m_PlayTimer->GetTime() / 1000.0f) : 0;
    if (seconds != m_LastSecond)
    {
        CallHook("game.update");
        UpdateInfoPanel();
        m_LastSecond = seconds;
    }

    if (CStatistics::Record* record = CStatistics::Instance().GetCurrentRecord())
    {
        record->LevelTime = seconds;
        record->LivesEnd = static_cast<uint32_t>(std::max(m_Player.GetLives(), 0));
        record->ScoresEnd = static_cast<uint32_t>(std::max(m_Player.GetScore(), 0));
        record->GemsEnd = m_Player.GetGems();
    }

    // The level won is the player's at once, not only when the next level
    // starts after the closing show: a game left during the show keeps it.
    // A level that ends without a show is completed in this frame, which
    // writes the same.
    if (m_LevelWon)
    {
        m_LevelWon = false;
        if (!m_Level.IsComplete())
            KeepWonLevel();
    }
    // The frame in which the fade-out reaches black is drawn before the next
    // level is built, so the build (and the save with it) is spent on a
    // black screen, not on the fade's last dim frame.
    if (m_Level.IsComplete() && !fadedOut)
        HandleLevelCompletion();
    HandleLoss();
    UpdateGemToLifeHint();
    qv::gui::CWindow::DoUpdate();
}

void CGameWindow::HandleLevelCompletion()
{
    if (CStatistics::Record* record = CStatistics::Instance().GetCurrentRecord())
        record->StopReason = m_Level.IsCompleteRequested() ? CStatistics::LevelCompleteWarpLevel
                                                            : CStatistics::LevelComplete;
    if (m_EndOfLevel)
        return;

    CGameApplication* app = CGameApplication::GetGameApplication();
    if (app && app->IsPlayTest())
    {
        m_EndOfLevel = true;
        PauseGame(true);
        CallHook("game_window.level_rating");
        const unsigned limit = GetDataUInt(app->GetSettings().GetChild(Key("settings")),
                                           "max_count_no_sended_records", 20u);
        CStatistics& statistics = CStatistics::Instance();
        statistics.Save();
        statistics.Clear();
        const int n = statistics.GetCountNoSendedRecords();
        // A limit of 0 asks for no reminder at all.
        if (limit != 0 && n != 0 && static_cast<unsigned>(n) % limit == 0)
            CallHook("game_window.need_send_statistics");
        m_EndOfLevel = false;
        PauseGame(false);
    }

    const int next = m_Player.GetLevelIndex() + 1;
    m_Player.SetLevelIndex(next);
    le::CCampaigns::Instance().ClearCache();
    le::CCampaign* campaign = m_Player.GetCampaign();
    if (campaign && static_cast<unsigned>(next) < campaign->EnumLevels())
    {
        CRecordTable::Instance().Save();
        m_LastSecond = 0;
        if (m_PlayTimer)
            m_PlayTimer->SetTime(0.0f);
        StartLevel(next);
        StartFadeIn();
        m_PanelState = 0;
        if (m_PanelTimer)
            m_PanelTimer->SetTime(0.0f);
        UpdateInfoPanel();
        SaveProgress(false);
        return;
    }

    m_EndOfLevel = true;
    // The record first: a game ended between the two keeps the record and
    // the last level to play again, never a finished campaign without it.
    RecordGame();
    CRecordTable::Instance().Save();
    SaveProgress(true);
    PauseGame(true);
    CGameWindow* self = nullptr;
    if (!PrepareHook("game_window.win_game_script", self))
        return;
    const CProfile* profile = CProfileManager::Instance().GetCurrentProfile();
    const std::wstring name = profile ? profile->GetName() : std::wstring();
    qvbind::CallLuaFunction<void>(m_MainLua, "game_window.win_game_script", 4, self, name, m_Player.GetGems(),
                                  m_Player.GetScore());
}

void CGameWindow::HandleLoss()
{
    if (m_EndOfLevel || m_Player.GetLives() >= 0)
        return;
    if (CStatistics::Record* record = CStatistics::Instance().GetCurrentRecord())
        record->StopReason = CStatistics::LostAllLives;
    m_EndOfLevel = true;
    SaveProgress(false);
    PauseGame(true);
    CSoundPlayer::Instance().Play(
        GetConstants().GetChild(Key("campaign")).GetChild(Key("sounds")).GetValue(Key("lose")));
    CallHook("game_window.lose_game_script");
}

void CGameWindow::KeepWonLevel()
{
    le::CCampaign* campaign = m_Player.GetCampaign();
    if (m_EndOfLevel || m_Player.GetLives() < 0 || !campaign)
        return;
    const int next = m_Player.GetLevelIndex() + 1;
    const bool finished = static_cast<unsigned>(next) >= campaign->EnumLevels();
    // The saving thread commits in this order: the record before the
    // progress that says the campaign is finished, so that a game ended
    // between the two keeps the record and the last level to play again.
    if (finished)
    {
        RecordGame();
        CRecordTable::Instance().Save(true);
    }
    WriteProgress(next, finished, true);
}

void CGameWindow::RecordGame()
{
    // A record needs somebody to hold it and a campaign to file it under.
    const CProfile* profile = CProfileManager::Instance().GetCurrentProfile();
    le::CCampaign* campaign = m_Player.GetCampaign();
    if (!profile || !campaign)
        return;
    CRecordTable& table = CRecordTable::Instance();
    const int score = m_Player.GetScore();
    const int gems = static_cast<int>(m_Player.GetGems());
    if (m_Recorded)
    {
        // Points caught after the campaign was won (the closing show's
        // falling gems and bonuses) raise the game's own record.
        if (score == m_Record.Score && gems == m_Record.Gems)
            return;
        if (table.UpdateRecord(m_RecordDifficulty, m_Record, score, gems) >= 0)
        {
            m_Record.Score = score;
            m_Record.Gems = gems;
            return;
        }
        // No longer in the table (cleared meanwhile): entered anew below.
    }
    m_RecordDifficulty = GetCurrentDifficultyId();
    m_Record.Name = profile->GetName();
    m_Record.Score = score;
    m_Record.Gems = gems;
    m_Record.CampName = campaign->GetId();
    m_Recorded = table.AddRecord(*profile, m_RecordDifficulty, score, gems, m_Record.CampName) >= 0;
}

void CGameWindow::WriteProgress(int levelIndex, bool campaignFinished, bool inBackground)
{
    CProfileManager& profiles = CProfileManager::Instance();
    CProfile* profile = profiles.GetCurrentProfile();
    le::CCampaign* campaign = m_Player.GetCampaign();
    // Progress belongs to somebody and to a campaign; without either there is
    // nothing true to write.
    if (!profile || !campaign)
        return;
    const std::string difficulty = GetCurrentDifficultyId();
    const std::string& id = campaign->GetId();
    const std::string& guid = campaign->GetGUIDStr();
    if (campaignFinished)
        profile->SetLastPlayed(std::string(), std::string(), std::string());
    else
        profile->SetLastPlayed(id, difficulty, guid);

    CampaignInfo* info = profile->GetCampaign(id);
    if (!info)
    {
        profile->AddCampaign(CampaignInfo(id, -1.0f, guid));
        info = profile->GetCampaign(id);
    }
    DifficultyLevelInfo* level = info->GetDifficultyLevel(difficulty);
    if (!level)
    {
        DifficultyLevelInfo fresh;
        fresh.Id = difficulty;
        info->AddDifficultyLevel(fresh);
        level = info->GetDifficultyLevel(difficulty);
    }
    level->LifesCount = m_Player.GetLives();
    level->PointNumber = m_Player.GetScore();
    level->CurrentLevel = levelIndex;
    level->GemsColected = static_cast<int>(m_Player.GetGems());
    level->TotalLevelsFinished = std::max(level->TotalLevelsFinished, levelIndex);
    profiles.Save(inBackground);
}

void CGameWindow::DoDraw(qv::graphics::CRenderer* renderer)
{
    if (!(GetFlags() & FlagHidden))
    {
        qv::gui::CBaseWidget::DoDraw(renderer);
        DrawBallSpeeds(renderer);
        if (m_FadeState != FadeShown)
        {
            const qv::graphics::Color black(static_cast<int16_t>(m_FadeAlpha), 0, 0, 0);
            renderer->RenderFilledPoly4(qv::misc::Poly<4>(qv::misc::Vector<float>(0.0f, 0.0f),
                                                          qv::misc::Vector<float>(1024.0f, 0.0f),
                                                          qv::misc::Vector<float>(1024.0f, 768.0f),
                                                          qv::misc::Vector<float>(0.0f, 768.0f)),
                                        black);
        }
    }
    if (const qv::gui::BaseWindowPtr& child = GetChildWindow())
        child->Draw(renderer);
}

} // namespace kd
