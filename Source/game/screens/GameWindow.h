#pragma once
// The in-level screen: the window in which a campaign is played level after
// level. It owns the level and the player state, drives both once a frame,
// fades the screen in and out around every level, pauses and resumes the
// game, keeps the pointer inside the play area in windowed mode, saves the
// player's campaign progress and hands the menu decisions (pause menu, level
// rating, win and lose screens, difficulty dialog) to hooks of the "main" Lua
// state.
//
// The class is spread over four files: GameWindow.cpp (construction, the
// frame, fades, pausing, completion, win and lose, progress, drawing),
// GameWindowHud.cpp (the heads-up display: Load, labels, sliding panels, gem
// and life animations), GameWindowInput.cpp (keyboard and mouse, pause and
// debug keys) and LevelEndEffect.cpp (the closing background show with its
// music and sound, and the difficulty dialog).
//
// The window is the screen its level is played in (kd::CLevelHost): the calls
// the level and its objects make into it (fade state, fade-out, level end,
// difficulty dialog, pausing, HUD labels, gem and life effects, information
// text) are the host's, and virtual so tests can watch them.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/play/world/Level.h"
#include "game/play/world/LevelHost.h"
#include "game/play/world/PlayerState.h"
#include "game/services/RecordTable.h"
#include "qv/core/Timer.h"
#include "qv/graphics/Color.h"
#include "qv/gui/Window.h"
#include "qv/misc/Rect.h"
#include "qv/misc/Vector.h"

namespace qv { namespace lua { class CLua; } }
namespace qv { namespace gui { class CLabelWidget; class CImageWidget; } }

namespace kd {

class CLevelWidget;
class CBackgroundWidget;
class CParticleWidget;

class CGameWindow : public qv::gui::CWindow, public CLevelHost
{
public:
    /// Screen-fade states.
    enum FadeState
    {
        FadeIdle = 0,       ///< at rest (black after a fade-out, or before the first InitGame)
        FadeStartIn = 1,    ///< black; the next frame starts the fade from black
        FadeIn = 2,         ///< fading in
        FadeShown = 3,      ///< no overlay
        FadeStartOut = 4,   ///< the next frame starts the fade to black
        FadeOut = 5,        ///< fading out
    };

    /// A HUD panel that slides into place at the start of every level.
    struct InfoPanel
    {
        struct Entry
        {
            qv::misc::Vector<float> RestPosition; ///< the widget's offset when the HUD was loaded
            qv::gui::CBaseWidget* Widget = nullptr;
        };
        std::vector<Entry> Widgets;
        float BeforeMoveDelay = 0.0f; ///< ms of panel time before the slide
        float MoveTime = 0.0f;        ///< ms the slide lasts
        bool Started = false;         ///< the slide sound has played
        qv::misc::Vector<float> StartOffset; ///< where the panel starts, relative to its rest position
    };

    /// Builds the level and the player, reads the window template
    /// "kd_game_window" and becomes the current game window. Windows made by
    /// the scripts always pass false; the flag goes on to the level.
    explicit CGameWindow(bool construction = false);
    /// Stops every sound, frees the pointer, stops being the current game
    /// window and records the score in the high-score table (RecordGame).
    ~CGameWindow() override;

    // --- input (GameWindowInput.cpp) ---
    bool OnChar(int character, int keyboardState, int extra, bool broadcast) override;
    bool OnKeyDown(int keyCode, int keyboardState, int extra, bool broadcast) override;
    bool OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast) override;
    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                     bool broadcast) override;
    bool OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState, bool broadcast) override;

    // --- HUD (GameWindowHud.cpp) ---
    /// The window template, then the HUD widgets, constants and panels.
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;

    // --- frame ---
    /// The window, then the black fade overlay while the fade state is not
    /// 3, then the child window (pause menu, dialogs) above it.
    void DoDraw(qv::graphics::CRenderer* renderer) override;
    /// Pointer, options request, panels, fade, life-for-gems animation, the
    /// level, the once-a-second step, statistics, a level won in this frame
    /// kept (KeepWonLevel), completion, loss, hint, then the window's own
    /// update. A level whose fade-out ended in this frame is completed in
    /// the next: the black frame is shown while the next level is built.
    void DoUpdate() override;

    // --- the game (scripts) ---
    /// Starts the campaign with that GUID at a level with the given score,
    /// gems and lives.
    /// A GUID no loaded campaign has, a level outside the campaign or fewer
    /// than 0 lives is refused with a logged error: the window keeps what it had.
    void InitGame(const std::string& campaignGuid, int levelIndex, int score, int gems, int lives);
    /// Pauses or resumes the game: the timer group "game" and the audio group
    /// "sound". The window holds at most one pause of the group, so repeated
    /// pauses are undone by one resume.
    void PauseGame(bool pause) override;
    bool IsPaused() const { return m_Paused; }
    /// Adds n lives and plays the HUD's life flash.
    void AddLivesToPlayer(int n);
    /// The id of the player's campaign; empty without one.
    std::string GetCampaignId() const;
    /// The GUID text of the player's campaign; empty without one.
    std::string GetCampaignGUID() const;
    int GetLevelIndex() const { return m_Player.GetLevelIndex(); }
    void SetShowDifDialog(bool show) { m_ShowDifDialog = show; }
    bool GetShowDifDialog() const { return m_ShowDifDialog; }
    /// The next update pauses the game and opens the pause menu.
    void ShowOptionsOnNextUpdate() { m_ShowOptionsRequest = true; }

    // --- used by the level ---
    /// 0 idle, 1 start fade-in, 2 fading in, 3 shown, 4 start fade-out, 5 fading out.
    int GetFadeState() const override { return m_FadeState; }
    void StartFadeOut() override { m_FadeState = FadeStartOut; }
    /// Writes the player's place in the campaign into the current profile
    /// and saves the profiles; nothing without a profile or a campaign.
    void SaveProgress(bool campaignFinished) { WriteProgress(m_Player.GetLevelIndex(), campaignFinished); }
    /// Confines the pointer to the level widget while the game runs and frees
    /// it while paused.
    void UpdateCursorClip(bool paused);

    // --- HUD operations (GameWindowHud.cpp) ---
    /// Refreshes the score, lives, level, gems, campaign, difficulty and time labels.
    void UpdateInfoPanel() override;
    /// The speed display of the level's debug flag 1: one line per ball of
    /// the level, "ball N: S" with S its speed in pixels per second, rounded;
    /// none while the flag is clear.
    std::vector<std::wstring> GetBallSpeedLines() const;
    /// Restarts the HUD's gem-caught flash.
    void PlayAddGemEffect() override;
    /// Sends a gem burst from the gem counter to the lives counter, which
    /// then adds `lives` lives; plays the life-for-gems sound.
    void StartLifeForGemsEffect(int lives) override;
    /// The HUD's "information_value" label fades the text in over
    /// `showAlphaTime`, keeps it `showTime` and fades it out over
    /// `hideAlphaTime` (milliseconds of the game's time, which stands while
    /// the game is paused).
    void ShowInformationValue(const std::wstring& text, const qv::graphics::Color& color, float showAlphaTime,
                              float showTime, float hideAlphaTime) override;

    // --- level end (LevelEndEffect.cpp) ---
    /// Chooses the closing background effect and sound for a level with that
    /// background; `lastLevel` when it is the campaign's last.
    void PrepareFinalEffect(const std::string& backgroundId, bool lastLevel) override;
    /// Stops (and so hides) the closing background effect.
    void StopBackground() override;
    /// Starts the closing show: background effect, music dip, final sound.
    void OnLevelFinished() override;
    /// The level was won in this frame: the frame's update keeps it
    /// (KeepWonLevel) once the level's update is over.
    void OnLevelWon() override { m_LevelWon = true; }
    /// Once per profile: pauses the game and asks the scripts for the
    /// difficulty menu.
    void ShowDifficultyDialog() override;

    // --- access ---
    CLevel& GetLevel() { return m_Level; }
    const CLevel& GetLevel() const { return m_Level; }
    CPlayer& GetPlayer() { return m_Player; }
    const CPlayer& GetPlayer() const { return m_Player; }
    CLevelWidget* GetLevelWidget() const { return m_LevelWidget; }
    float GetFadeAlpha() const { return m_FadeAlpha; }
    float GetFadeInTime() const { return m_FadeInTime; }
    float GetFadeOutTime() const { return m_FadeOutTime; }
    qv::core::CTimer* GetFadeTimer() const { return m_FadeTimer.get(); }
    qv::core::CTimer* GetPlayTimer() const { return m_PlayTimer.get(); }
    qv::core::CTimer* GetPanelTimer() const { return m_PanelTimer.get(); }
    bool IsEndOfLevel() const { return m_EndOfLevel; }
    int GetPanelState() const { return m_PanelState; }
    const std::vector<InfoPanel>& GetInfoPanels() const { return m_InfoPanels; }
    const std::string& GetFinalSoundName() const { return m_FinalSoundName; }
    float GetMusicRestoreDelay() const { return m_MusicRestoreDelay; }
    const std::string& GetLastBackgroundId() const { return m_LastBackgroundId; }
    int GetLastFinalEffectIndex() const { return m_LastFinalEffectIndex; }
    CBackgroundWidget* GetFinalEffectBackground() const { return m_FinalEffectBackground; }
    bool IsFinalEffectPreview() const { return m_FinalEffectPreview; }
    const std::map<int8_t, std::string>& GetDebugBonusKeys() const { return m_DebugBonusKeys; }

    /// The difficulty ids by difficulty level: "Easy", "Normal", "Hard",
    /// "Expert"; empty for any other level.
    static std::string GetDifficultyId(int level);
    /// The difficulty id of the current difficulty.
    static std::string GetCurrentDifficultyId();
    /// The play area a window holds the pointer in (screen pixels), for the
    /// picture `picture` (where the game's 1024 x 768 screen is shown, screen
    /// position and size) and a paddle `paddleWidth` game pixels wide: from
    /// 6.3 % of the paddle inside the picture's left edge to 173 pixels (the
    /// HUD) plus 6.3 % of the paddle inside its right edge, and from its
    /// first row to its last, so that the held pointer is over the window on
    /// every side. The margins are game pixels and scale with the picture,
    /// not with the window around it: black bands beside or above a scaled
    /// picture are no play area. With `screen` (the screen the pointer
    /// moves on), only what of the area lies on the screen: the pointer
    /// stops at the screen's edge, and a window dragged partly off it holds
    /// the pointer up to that edge, whose column then acts as the wall.
    struct PlayArea
    {
        int Left, Right, Top, Bottom;
    };
    static PlayArea HeldPlayArea(const qv::misc::Rect<float>& picture, float paddleWidth,
                                 const qv::misc::Rect<int>* screen = nullptr);
    /// The pointer kept inside the held play area.
    static qv::misc::Vector<int> ClampPointer(const qv::misc::Vector<int>& pointer,
                                              const qv::misc::Rect<float>& picture, float paddleWidth,
                                              const qv::misc::Rect<int>* screen = nullptr);
    /// The held play area's limits across as positions of the game's screen
    /// (game pixels from the picture's left edge), each widened by a pixel
    /// of the screen, and at least one of the game: a pointer held at a
    /// limit reaches the game truncated to whole pixels twice (the screen's
    /// and the game's) and must still count as at that limit.
    static void HeldPointerSpan(const qv::misc::Rect<float>& picture, float paddleWidth, float* left,
                                float* right, const qv::misc::Rect<int>* screen = nullptr);
    /// Where a pointer at `point` (game pixels of the picture) acts on the
    /// field `field` in play when the hit test, which takes a point on an
    /// outline for outside, would not give it to the field: at or beyond the
    /// field's left edge (the picture's first column, the black band beside
    /// it, a click further out) at that edge, at or beyond its right edge
    /// (the HUD column, the band, the last column) at that edge, and on its
    /// outline or above or below it in its columns where it is; in every
    /// case within the field's rows. False inside the field, which is hit
    /// anyway.
    static bool EdgePointOnField(const qv::misc::Vector<int>& point, const qv::misc::Rect<float>& field,
                                 qv::misc::Vector<int>* onField);

private:
    // Input (GameWindowInput.cpp).
    /// In play (no window over the game): the point of the level widget
    /// (its own coordinates) a pointer at `point` (this window's
    /// coordinates) acts at, when the point is at or beyond the field's
    /// edges (EdgePointOnField). False otherwise.
    bool FieldEdgePoint(const qv::misc::Vector<int>& point, qv::misc::Vector<int>* levelPoint) const;

    // Frame steps (GameWindow.cpp).
    /// In play in a window that has the focus: the pointer held inside the
    /// play area (HeldPlayArea), whose limits then act as the field's edges
    /// (the level widget's pointer span). Elsewhere the pointer is left
    /// where it is and the field's own edges are the walls.
    void ConfinePointer();
    /// One step of the screen fade; true in the frame the fade-out ends.
    bool UpdateFade();
    /// Asks for the fade from black that opens a level: the window is black
    /// from the frame it is asked in, whatever the overlay showed before.
    void StartFadeIn();
    void HandleLevelCompletion();
    void HandleLoss();
    /// The progress of a level just won, written as the next level's start
    /// writes it: the next level to play, the points, lives and gems of now
    /// and the levels finished; after the campaign's last level, the
    /// campaign finished with its record entered and saved. So the player
    /// keeps the level whatever way the game ends during the closing show.
    /// The files' sync to disk is left to the saving thread: the show's
    /// first frame does not wait for a busy disk. Nothing once a loss has
    /// ended the game.
    void KeepWonLevel();
    /// The player's progress as it is with `levelIndex` as the level to play;
    /// `inBackground` as CProfileManager::Save takes it.
    void WriteProgress(int levelIndex, bool campaignFinished, bool inBackground = false);
    /// The game's entry in the high-score table: entered the first time it is
    /// taken, brought up to date (never entered twice) after that.
    void RecordGame();
    /// Calls the "main" state's function `name` with this window; a missing
    /// function is reported once per name.
    void CallHook(const char* name);
    /// Whether the hook `name` should be called now, with the window as the
    /// scripts may see it in `self` (nil while they cannot see its class). A
    /// missing hook is reported the first time only and then skipped until
    /// the scripts define it.
    bool PrepareHook(const char* name, CGameWindow*& self);
    /// Publishes the level to the main state as game.g_Level.
    void PublishLevel();
    /// Takes game.g_Level back from the main state while the level lives.
    void UnpublishLevel();
    /// Starts the level at `index` of the player's campaign (none past the end).
    void StartLevel(int index);

    // Frame steps of the HUD (GameWindowHud.cpp).
    void UpdateInfoPanelSlide();
    void UpdateLifeForGemsAnimation();
    void UpdateGemToLifeHint();
    /// The speed display: white lines on a dim band, in the font "main", at
    /// the top left of the level widget (of the window without one).
    void DrawBallSpeeds(qv::graphics::CRenderer* renderer) const;

    // Input helpers (GameWindowInput.cpp).
    void FillDebugBonusKeys();
    /// The debug action of a key: F5 with either switch, the other function
    /// keys with "cheats" on, the bonus drops in cheat mode.
    void RunDebugKey(int keyCode, bool cheats);
    void SpawnDebugGem();

    // --- fields, in the order of the window's data model ---
    int32_t m_FadeState = FadeIdle;
    float m_FadeAlpha = 255.0f;
    float m_FadeInTime = 5000.0f;
    float m_FadeOutTime = 5000.0f;
    qv::core::TimerPtr m_FadeTimer;
    std::vector<InfoPanel> m_InfoPanels;
    int32_t m_PanelState = 0;
    qv::lua::CLua* m_MainLua = nullptr;
    CLevel m_Level;
    CPlayer m_Player;
    CLevelWidget* m_LevelWidget = nullptr;
    bool m_Construction = false;
    bool m_ShowOptionsRequest = false;
    qv::core::TimerPtr m_PlayTimer;
    int32_t m_LastSecond = 0;

    // HUD widgets: plain pointers into the window's own widget tree.
    qv::gui::CLabelWidget* m_ScoreLabel = nullptr;
    qv::gui::CLabelWidget* m_GemsLabel = nullptr;
    qv::gui::CLabelWidget* m_LivesLabel = nullptr;
    qv::gui::CLabelWidget* m_LevelLabel = nullptr;
    qv::gui::CLabelWidget* m_CampaignLabel = nullptr;
    qv::gui::CLabelWidget* m_DifficultyLabel = nullptr;
    qv::gui::CLabelWidget* m_TimeLabel = nullptr;
    qv::gui::CImageWidget* m_BallImage = nullptr;
    qv::gui::CImageWidget* m_GemImage = nullptr;
    CParticleWidget* m_AddLiveEffectPreDraw = nullptr;
    CParticleWidget* m_AddLiveEffectPostDraw = nullptr;
    CParticleWidget* m_AddGemEffectPreDraw = nullptr;
    CParticleWidget* m_AddGemEffectPostDraw = nullptr;
    CParticleWidget* m_GemParticleEffectPreDraw = nullptr;
    CParticleWidget* m_GemParticleEffectPostDraw = nullptr;
    CParticleWidget* m_GemToLiveParticleWidget = nullptr;
    CBackgroundWidget* m_FinalEffectBackground = nullptr;

    std::string m_FinalSoundName;
    float m_MusicRestoreDelay = 0.0f;
    int32_t m_LifeForGemsSoundId = 0;
    float m_PanelStartDelay = 0.0f;
    qv::core::TimerPtr m_PanelTimer;
    qv::misc::Vector<float> m_GemIconCentre;
    qv::misc::Vector<float> m_BallIconCentre;
    bool m_EndOfLevel = false;
    bool m_Paused = false;
    bool m_RightClickPause = true;
    bool m_FinalEffectPreview = false;
    std::map<int8_t, std::string> m_DebugBonusKeys;

    // Life-for-gems animation.
    qv::misc::Vector<float> m_LifeForGemsPosition;
    qv::misc::Vector<float> m_LifeForGemsDirection{1.0f, 0.0f};
    bool m_LifeForGemsMoving = false;
    float m_LifeForGemsSpeed = 40.0f;
    bool m_LifeForGemsArrived = false;
    int32_t m_LifesToAdd = 0;

    std::string m_LastBackgroundId;
    int32_t m_LastFinalEffectIndex = 0;
    bool m_ShowDifDialog = false;

    // The level reported it was won in this frame's update.
    bool m_LevelWon = false;
    // The game's record in the high-score table, once entered, and the
    // difficulty it was entered under.
    bool m_Recorded = false;
    RecordInfo m_Record;
    std::string m_RecordDifficulty;

    // Hook names already reported missing, so a frame hook is not reported
    // every frame.
    std::vector<std::string> m_MissingHooks;
};

} // namespace kd
