// The game window's heads-up display: its Load, the labels, the sliding
// panels and the gem and life animations.
#include "game/screens/GameWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/screens/BackgroundWidget.h"
#include "game/play/paddle/Ball.h"
#include "game/services/DataValues.h"
#include "game/services/Difficulty.h"
#include "game/services/GameHelpers.h"
#include "game/screens/HudLabels.h"
#include "game/screens/LevelWidget.h"
#include "game/screens/ParticleWidget.h"
#include "game/services/Profiles.h"
#include "game/play/world/BubbleHelpWindow.h"
#include "game/services/SoundPlayer.h"
#include "game/scene/TimerEffect.h"
#include "game/campaign/Campaign.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Font.h"
#include "qv/graphics/FontManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/Effects.h"
#include "qv/gui/ImageWidget.h"
#include "qv/gui/LabelWidget.h"
#include "qv/misc/StringUtils.h"
#include "qv/sound/AudioManager.h"

namespace kd {

namespace {

typedef qv::misc::Vector<float> Vec;

/// The window's direct child `id` when it is a T; a child of another kind
/// counts as missing.
template <class T>
T* FindChild(const CGameWindow& window, const char* id)
{
    // The smart pointer GetWidget returns is a temporary, so the raw pointer handed back owns
    // nothing: it is good only while something else keeps the widget alive. A null child passes
    // through the cast as null.
    return dynamic_cast<T*>(window.GetWidget(Key(id), false).get());
}

/// The same for a widget the HUD cannot do without: a template that lacks it
/// is reported, and the HUD then leaves that part out.
template <class T>
T* FindRequiredChild(const CGameWindow& window, const char* id)
{
    T* widget = FindChild<T>(window, id);
    if (!widget)
        qv::diag::CLog::Instance().Write("game", qv::diag::LogError,
                                         "CGameWindow: the window template has no HUD widget \"%s\" of its kind; "
                                         "that part of the HUD is left out",
                                         id);
    return widget;
}

// Takes a null label without complaint, so UpdateInfoPanel can write each label without first
// asking whether the template had it.
void SetLabel(qv::gui::CLabelWidget* label, const std::wstring& text)
{
    if (label)
        label->SetText(text);
}

void Restart(CParticleWidget* widget)
{
    if (widget)
        widget->Restart();
}

/// The centre of a widget's rectangle in the window; (0, 0) without it.
Vec Centre(const qv::gui::CBaseWidget* widget)
{
    if (!widget)
        return Vec(0.0f, 0.0f);
    // Half the size is added to the top left corner: offset (100, 40) and size (32, 32) give (116,
    // 56).
    return Vec(widget->GetOffset().X + widget->GetSize().X / 2.0f, widget->GetOffset().Y + widget->GetSize().Y / 2.0f);
}

/// An animated picture's timer goes under "game", so it stops while the game
/// is paused.
void MovePictureTimerToGame(qv::gui::CImageWidget* image)
{
    if (image && image->GetImage().GetTimer())
        image->GetImage().GetTimer()->SetGroup(FindTimerGroup("game"));
}

} // namespace

// Reads the HUD's timing and panel list from the constants, then finds the widgets by id. The base
// Load has to come first, because the lookups and the stored rest positions use the window's
// loaded children. Optional widgets may stay null afterwards, so the other methods test these
// pointers before using them.
void CGameWindow::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    qv::gui::CWindow::Load(element, templates);
    // The entries hold raw widget pointers, so panels of an earlier Load must go; keeping them
    // would also list each panel twice.
    m_InfoPanels.clear();

    const qv::core::CSettingsGroup& constants = GetConstants();
    const qv::core::CSettingsGroup& level = constants.GetChild(Key("level"));
    const qv::core::CSettingsGroup& lighting = level.GetChild(Key("lighting_delay"));
    // One key gives both lengths: the fade-out lasts as long as the fade-in.
    m_FadeInTime = GetDataFloat(lighting, "go_to_light_delay", m_FadeInTime);
    m_FadeOutTime = GetDataFloat(lighting, "go_to_light_delay", m_FadeOutTime);
    // The member's present value goes in as the fallback, here as for the fade times above.
    m_LifeForGemsSpeed =
        GetDataFloat(level.GetChild(Key("info_panel")), "live_to_gem_effect_speed", m_LifeForGemsSpeed);

    const qv::core::CSettingsGroup& panels = constants.GetChild(Key("info_panels_creation"));
    for (const qv::core::CSettingsGroup* p = panels.GetFirstChildRef(); p; p = p->GetNextSiblingRef())
    {
        if (p->GetId() != Key("panel"))
            continue;
        InfoPanel panel;
        panel.BeforeMoveDelay = GetDataFloat(*p, "before_move_delay", 0.0f);
        panel.MoveTime = GetDataFloat(*p, "move_time", 0.0f);
        panel.StartOffset = GetDataVector(*p, "start_offset_vector", Vec(0.0f, 0.0f));
        for (const qv::core::CSettingsGroup* w = p->GetFirstChildRef(); w; w = w->GetNextSiblingRef())
        {
            if (w->GetId() != Key("widget"))
                continue;
            // An id the window does not have is passed over, and the rest of the panel is still
            // used.
            if (qv::gui::WidgetPtr widget = GetWidget(qv::StringA88(w->GetValue(Key("id"))), false))
            {
                InfoPanel::Entry entry;
                // Must be read before any slide moves the widget: UpdateInfoPanelSlide places it
                // relative to this point and ends with it exactly here.
                entry.RestPosition = widget->GetOffset();
                entry.Widget = widget.get();
                panel.Widgets.push_back(entry);
            }
        }
        // A panel that found no widgets is kept too, and its delay and move time still count
        // towards the end of the slide.
        m_InfoPanels.push_back(panel);
    }

    m_LevelLabel = FindRequiredChild<qv::gui::CLabelWidget>(*this, "level_value");
    m_GemsLabel = FindRequiredChild<qv::gui::CLabelWidget>(*this, "gems_value");
    m_LivesLabel = FindRequiredChild<qv::gui::CLabelWidget>(*this, "lives_value");
    m_BallImage = FindRequiredChild<qv::gui::CImageWidget>(*this, "ball_image");
    m_GemImage = FindRequiredChild<qv::gui::CImageWidget>(*this, "gem_image");
    m_ScoreLabel = FindRequiredChild<qv::gui::CLabelWidget>(*this, "score_value");
    m_CampaignLabel = FindRequiredChild<qv::gui::CLabelWidget>(*this, "campaign_value");
    m_DifficultyLabel = FindRequiredChild<qv::gui::CLabelWidget>(*this, "difficulty_value");
    m_TimeLabel = FindRequiredChild<qv::gui::CLabelWidget>(*this, "level_time_value");
    MovePictureTimerToGame(m_BallImage);
    MovePictureTimerToGame(m_GemImage);

    qv::core::CGroupTimer* game = FindTimerGroup("game");
    // The field is a reference to the window's own pointer member, so the loop below can fill the
    // members through a const table.
    struct Flash
    {
        CParticleWidget*& field;
        const char* id;
    };
    const Flash flashes[] = {
        {m_AddLiveEffectPreDraw, "add_live_effect_pre_draw"},
        {m_AddLiveEffectPostDraw, "add_live_effect_post_draw"},
        {m_AddGemEffectPreDraw, "add_gem_effect_pre_draw"},
        {m_AddGemEffectPostDraw, "add_gem_effect_post_draw"},
        {m_GemParticleEffectPreDraw, "gem_particle_effect_pre_draw"},
        {m_GemParticleEffectPostDraw, "gem_particle_effect_post_draw"},
    };
    for (const Flash& f : flashes)
    {
        // These flashes are optional: a missing one is not logged, stays null and is skipped by
        // Restart.
        f.field = FindChild<CParticleWidget>(*this, f.id);
        if (f.field)
            f.field->SetTimerParent(game);
    }

    m_GemToLiveParticleWidget = FindRequiredChild<CParticleWidget>(*this, "gem_to_live_particle_widget");
    if (m_GemToLiveParticleWidget)
    {
        // The trail stays unseen and emits nothing until StartLifeForGemsEffect undoes both
        // settings.
        m_GemToLiveParticleWidget->AddFlags(FlagHidden);
        m_GemToLiveParticleWidget->SetEmissionStopped(true);
    }

    m_FinalEffectBackground = FindChild<CBackgroundWidget>(*this, "final_effect_background");
    if (m_FinalEffectBackground)
        m_FinalEffectBackground->SetTimerGroup(game);

    // Taken once, while the icons stand at their loaded places. The life animation flies between
    // these two points, so they must not be measured after the slide has shifted the panels.
    m_BallIconCentre = Centre(m_BallImage);
    m_GemIconCentre = Centre(m_GemImage);

    m_Level.CreateShowTexts(FindChild<qv::gui::CLabelWidget>(*this, "start_level_label_num"),
                            FindChild<qv::gui::CLabelWidget>(*this, "finish_level_label"),
                            FindChild<qv::gui::CLabelWidget>(*this, "finish_campaign_label"));
    m_LevelWidget = FindChild<CLevelWidget>(*this, "kd_level_widget");
    if (m_LevelWidget)
    {
        m_LevelWidget->SetLevel(&m_Level);
        m_LevelWidget->SetOffset(m_LevelWidget->GetOffset().X, m_LevelWidget->GetOffset().Y);
    }
    // State 0 with the timer at zero makes the next UpdateInfoPanelSlide calls run the whole slide
    // from its beginning.
    m_PanelState = 0;
    if (m_PanelTimer)
        m_PanelTimer->SetTime(0.0f);
}

// Writes the labels anew from the player, the campaign, the difficulty and the play timer at each
// call. Code that changes one of those values need not touch a label; the next call shows it.
void CGameWindow::UpdateInfoPanel()
{
    SetLabel(m_ScoreLabel, std::to_wstring(m_Player.GetScore()));
    SetLabel(m_LivesLabel, hud::LivesText(m_Player.GetLives()));
    // Once the last level is won the index stands one past it (the saved
    // progress says so): the HUD behind the win dialog shows the last level.
    int level = m_Player.GetLevelIndex();
    le::CCampaign* campaign = m_Player.GetCampaign();
    // With 10 levels, all won, the index is 10; min(10, 9) gives 9 and the label reads "10". An
    // empty campaign is left out because its limit would be -1 and the label would show 0.
    if (campaign && campaign->EnumLevels() > 0)
        level = std::min(level, static_cast<int>(campaign->EnumLevels()) - 1);
    SetLabel(m_LevelLabel, std::to_wstring(level + 1));
    SetLabel(m_GemsLabel, hud::GemsText(m_Player.GetGems()));
    // Before InitGame the player has no campaign: the label keeps its text.
    if (campaign)
        SetLabel(m_CampaignLabel, qv::misc::ConvertUtf8ToWide(campaign->GetId()));
    const std::wstring difficulty = hud::DifficultyText(CDifficulty::Instance().GetDifficultyLevel());
    if (!difficulty.empty())
        SetLabel(m_DifficultyLabel, difficulty);
    // Without a play timer the label shows "000:00:00".
    SetLabel(m_TimeLabel, hud::PlayTimeText(m_PlayTimer ? m_PlayTimer->GetTime() : 0.0f));
}

// Plays the flash only. The gem count is not changed here; the label takes it from the player in
// UpdateInfoPanel.
void CGameWindow::PlayAddGemEffect()
{
    Restart(m_AddGemEffectPreDraw);
    Restart(m_AddGemEffectPostDraw);
}

// Changes the player's count first and then restarts both flashes. With n = 0, as when F7 starts
// the effect with cheats on, the flash plays and the count stays the same.
void CGameWindow::AddLivesToPlayer(int n)
{
    m_Player.SetLives(m_Player.GetLives() + n);
    Restart(m_AddLiveEffectPreDraw);
    Restart(m_AddLiveEffectPostDraw);
}

// Starts the flight from the gem icon to the ball icon. The lives are only noted here;
// UpdateLifeForGemsAnimation grants them on arrival. A call while a flight is under way, or while
// its last particles fade, starts no new one and leaves m_LifesToAdd alone; only the sound plays
// again.
void CGameWindow::StartLifeForGemsEffect(int lives)
{
    if (!m_LifeForGemsMoving && !m_LifeForGemsArrived)
    {
        m_LifesToAdd = lives;
        m_LifeForGemsPosition = m_GemIconCentre;
        // Straight up, since Y grows downwards. The flight is never steered sideways, so the
        // template has to place the ball icon above the gem icon.
        m_LifeForGemsDirection = Vec(0.0f, -1.0f);
        if (m_GemToLiveParticleWidget)
        {
            m_GemToLiveParticleWidget->SetOffset(m_LifeForGemsPosition.X, m_LifeForGemsPosition.Y);
            m_GemToLiveParticleWidget->RemFlags(FlagHidden);
            m_GemToLiveParticleWidget->SetEmissionStopped(false);
        }
        m_LifeForGemsMoving = true;
    }
    // The id is kept because UpdateGemToLifeHint waits for this sound to end before it opens its
    // bubble.
    const std::string sound =
        GetConstants().GetChild(Key("live")).GetChild(Key("sounds")).GetValue(Key("life_for_gems"));
    m_LifeForGemsSoundId = static_cast<int32_t>(
        qv::core::CAudioManager::Instance().PlayDeclared(qv::core::CAudioManager::Name(sound)));
}

// Shows a text that fades in, stands and fades out, built from two colour effects queued at once.
// With times of 300, 1000 and 500 the fade-in runs from 0 to 300 and the fade-out starts at 1300
// and ends at 1800. Nothing happens when the label is missing.
void CGameWindow::ShowInformationValue(const std::wstring& text, const qv::graphics::Color& color,
                                       float showAlphaTime, float showTime, float hideAlphaTime)
{
    auto* label = dynamic_cast<qv::gui::CLabelWidget*>(GetWidget(Key("information_value"), true).get());
    if (!label)
        return;
    // A fade-out still waiting from an earlier message would otherwise run on the new text and
    // hide it too soon.
    label->RemoveAllEffects();
    label->SetText(text);
    label->SetColor(color);
    // Only the alpha differs, so the text fades without shifting its hue.
    qv::graphics::Color clear = color;
    clear.Alpha = 0;
    // Fade out after the fade-in and the showing time; the fade-in starts now
    // from the transparent colour. The text sits on the playfield and keeps
    // the game's time: it stands while play is held (a menu, a help bubble).
    qv::core::CGroupTimer* game = FindTimerGroup("game");
    label->AddEffect(new qv::gui::CColorChangeEffect(clear, hideAlphaTime, showAlphaTime + showTime, game));
    // The order matters: the full colour is set when the fade-out is added, the transparent one
    // when the fade-in is. The label is also left transparent, so the text does not flash before
    // the fade-in begins.
    label->SetColor(clear);
    label->AddEffect(new qv::gui::CColorChangeEffect(color, showAlphaTime, 0.0f, game));
}

// Runs the panels' entry as a small state machine, at most one state further per call: 0 start, 1
// panels held at their start offset, 2 panels sliding, 3 finished. It has to be called repeatedly,
// and m_PanelTimer decides how far the slide has come.
void CGameWindow::UpdateInfoPanelSlide()
{
    const float t = m_PanelTimer ? m_PanelTimer->GetTime() : 0.0f;
    switch (m_PanelState)
    {
    case 0:
        m_PanelState = 1;
        break;
    case 1:
        // Written as a negated comparison so that a NaN time also counts as still waiting. The
        // offset is added to the rest position each time, so repeated calls do not push the
        // widgets further away.
        if (!(t > m_PanelStartDelay))
        {
            for (const InfoPanel& panel : m_InfoPanels)
                for (const InfoPanel::Entry& e : panel.Widgets)
                    e.Widget->SetOffset(e.RestPosition.X + panel.StartOffset.X, e.RestPosition.Y + panel.StartOffset.Y);
            break;
        }
        // The state moves on in the same call that shows the level text, so the text comes up once
        // per slide. The index counts from 0, hence the + 1.
        m_PanelState = 2;
        {
            const std::string text =
                GetConstants().GetChild(Key("level")).GetChild(Key("begin_info")).GetValue(Key("text"));
            ShowInformationText(qv::misc::ConvertUtf8ToWide(text),
                                qv::misc::ConvertUtf8ToWide(IntToString(m_Player.GetLevelIndex() + 1)));
        }
        // From here the timer measures the slide itself: each panel's BeforeMoveDelay counts from
        // this moment, not from the start of the wait.
        if (m_PanelTimer)
            m_PanelTimer->SetTime(0.0f);
        break;
    case 2:
    {
        // One panel that still waits or moves is enough to stay in state 2. A panel with delay 200
        // and move time 500 counts as done once the timer is past 700.
        bool allDone = true;
        for (InfoPanel& panel : m_InfoPanels)
        {
            Vec offset = panel.StartOffset;
            if (t > panel.BeforeMoveDelay)
            {
                const float e = t - panel.BeforeMoveDelay;
                if (e > panel.MoveTime)
                    offset = Vec(0.0f, 0.0f);
                else
                {
                    allDone = false;
                    // The flag gives one sound per panel. A panel whose whole move falls between
                    // two calls never reaches this branch and slides in silently.
                    if (!panel.Started)
                    {
                        panel.Started = true;
                        const std::string sound = GetConstants()
                                                      .GetChild(Key("sound"))
                                                      .GetChild(Key("info_panel_start_move"))
                                                      .GetValue(Key("sound_name"));
                        CSoundPlayer::Instance().Play(sound);
                    }
                    // e <= move time here, and a move time of 0 never gets here.
                    const float k = 1.0f - e / panel.MoveTime;
                    // The offset shrinks linearly to zero: with a start offset of (-200, 0) and a
                    // move time of 500, e = 125 gives k = 0.75 and an offset of (-150, 0).
                    offset = Vec(panel.StartOffset.X * k, panel.StartOffset.Y * k);
                }
            }
            else
                allDone = false;
            for (const InfoPanel::Entry& entry : panel.Widgets)
                entry.Widget->SetOffset(entry.RestPosition.X + offset.X, entry.RestPosition.Y + offset.Y);
        }
        // By now the loop has put the widgets back at their rest positions, so state 3 has nothing
        // left to do.
        if (allDone)
            m_PanelState = 3;
        break;
    }
    default:
        break;
    }
}

// Carries the life from the gem icon to the ball icon in two phases: moving, then arrived while
// the last particles die out. With both flags false the effect is idle and StartLifeForGemsEffect
// may begin a new one.
void CGameWindow::UpdateLifeForGemsAnimation()
{
    if (!m_LifeForGemsMoving && !m_LifeForGemsArrived)
        return;
    if (!m_LifeForGemsArrived)
    {
        const float dx = m_BallIconCentre.X - m_LifeForGemsPosition.X;
        const float dy = m_BallIconCentre.Y - m_LifeForGemsPosition.Y;
        // A step is usually longer than 0.01, so the distance test alone could miss the target.
        // The second test catches the overshoot: with the target at Y 100, a position of 98 has
        // passed it and counts as arrived.
        if (std::sqrt(dx * dx + dy * dy) < 0.01f || m_BallIconCentre.Y > m_LifeForGemsPosition.Y)
        {
            m_LifeForGemsMoving = false;
            if (m_GemToLiveParticleWidget)
                m_GemToLiveParticleWidget->SetEmissionStopped(true);
            m_LifeForGemsArrived = true;
            // The arrived flag, set just before, keeps later calls out of this branch, so the
            // lives are added once per flight.
            AddLivesToPlayer(m_LifesToAdd);
        }
    }
    // Checked in the arrival call as well: without a particle widget the effect ends at once.
    if (m_LifeForGemsArrived && (!m_GemToLiveParticleWidget || m_GemToLiveParticleWidget->GetLifeParticlesCount() == 0))
        m_LifeForGemsArrived = false;
    // Milliseconds become seconds, so the speed is a distance per second: speed 300 and a 20 ms
    // frame move the life 6 up. Without a play timer it does not move.
    const float dt = m_PlayTimer ? m_PlayTimer->GetFrameDelta() / 1000.0f : 0.0f;
    m_LifeForGemsPosition.X += m_LifeForGemsDirection.X * m_LifeForGemsSpeed * dt;
    m_LifeForGemsPosition.Y += m_LifeForGemsDirection.Y * m_LifeForGemsSpeed * dt;
    if (m_GemToLiveParticleWidget)
        m_GemToLiveParticleWidget->SetOffset(m_LifeForGemsPosition.X, m_LifeForGemsPosition.Y);
}

// Opens the bubble that explains gems turning into lives, at most once per profile. A non-zero
// m_LifeForGemsSoundId means the hint is pending, and it waits until that sound has stopped.
void CGameWindow::UpdateGemToLifeHint()
{
    if (m_LifeForGemsSoundId == 0 ||
        qv::core::CAudioManager::Instance().IsSound(static_cast<uint32_t>(m_LifeForGemsSoundId)))
        return;
    // Like every help bubble, the hint opens over play alone: over a menu or
    // another bubble it would take that window's place and leave play held.
    if (GetChildWindow())
        return;
    // Cleared after the child window test, so an open window only postpones the hint, but before
    // the profile tests, so a refusal there is final until the sound is played again.
    m_LifeForGemsSoundId = 0;
    static const char* const action = "gem_to_live";
    CProfileManager& profiles = CProfileManager::Instance();
    CProfile* profile = profiles.GetCurrentProfile();
    if (!profile || profile->HasBubbleHelpAction(action) || !profile->IsShow() || !profiles.IsBubbleHelpAction(action))
        return;
    // Recorded before the bubble opens; the HasBubbleHelpAction test above then turns later calls
    // away.
    profile->AddBubbleHelpAction(action);
    Vec offset(0.0f, 0.0f), size(0.0f, 0.0f);
    // Without a "lives_label" both the point and the size stay zero.
    if (qv::gui::WidgetPtr lives = GetWidget(Key("lives_label"), false))
    {
        offset = lives->GetOffset();
        size = lives->GetSize();
    }
    // The bubble is given the label's centre and its size: offset (600, 200) and size (80, 20)
    // give the point (640, 210).
    boost::intrusive_ptr<CBubbleHelpWindow> bubble(
        new CBubbleHelpWindow(Vec(offset.X + size.X * 0.5f, offset.Y + size.Y * 0.5f), size));
    if (const qv::core::CSettingsGroup* element =
            GetGUISettings().GetChildByAttributeRef(Key("window"), Key("id"), "kd_gem_to_live_info_window", true))
        bubble->Load(*element, GetGUITemplates());
    else
        qv::diag::CLog::Instance().Write("game", qv::diag::LogError,
                                         "CGameWindow: no window \"kd_gem_to_live_info_window\" under \"GUI\"");
    AddChildWindow(bubble);
}

// Builds the debug lines apart from drawing them. The result is empty while bit 1 of the debug
// flags is off; F4 toggles that bit when cheats are on.
std::vector<std::wstring> CGameWindow::GetBallSpeedLines() const
{
    std::vector<std::wstring> lines;
    if (!(m_Level.GetDebugFlags() & 1))
        return lines;
    for (const auto& ball : m_Level.GetBalls())
    {
        // An empty slot still gets a line, with speed 0, so the numbers keep matching the places
        // in the ball list.
        const float speed = ball ? ball->GetSpeed() : 0.0f;
        // The line count before the push gives the number, starting at 1. Rounding turns 412.6
        // into 413; a non-finite speed is shown as 0 because lround has no defined result for it.
        lines.push_back(L"ball " + std::to_wstring(lines.size() + 1) + L": " +
                        std::to_wstring(std::isfinite(speed) ? std::lround(speed) : 0L));
    }
    return lines;
}

void CGameWindow::DrawBallSpeeds(qv::graphics::CRenderer* renderer) const
{
    const std::vector<std::wstring> lines = GetBallSpeedLines();
    if (lines.empty() || !renderer)
        return;
    const qv::graphics::CFont* font = qv::core::CFontManager::Instance().GetItem("main");
    if (!font)
        return;
    // Starts 8 in from the level widget's corner, or from the origin when there is no such widget.
    Vec at(8.0f, 8.0f);
    if (m_LevelWidget)
        at = at + m_LevelWidget->GetOffset();
    const float step = font->GetLineHeight() + 2.0f;
    // White on a dim band, readable over any level.
    const qv::graphics::Color white(255, 255, 255, 255), band(160, 0, 0, 0);
    for (const std::wstring& line : lines)
    {
        renderer->RenderString(font, line, at.X, at.Y, -1, -1, 1.0f, white, band);
        at.Y += step;
    }
}

} // namespace kd
