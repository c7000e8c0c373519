#pragma once
// The screen a level is played in, as the level and the objects in it see it:
// the screen fade around the level, the moment its play is won, the closing
// show and the difficulty dialog at its end, the HUD's labels, information
// text and gem and life animations, and pausing. The in-level game window
// (kd::CGameWindow, in the screens above the play) is the one implementation;
// the calls are virtual so tests can watch them.
#include <string>

#include "qv/graphics/Color.h"

namespace kd {

class CLevelHost
{
public:
    virtual ~CLevelHost() = default;

    /// 0 idle, 1 start fade-in, 2 fading in, 3 shown, 4 start fade-out, 5 fading out.
    virtual int GetFadeState() const = 0;
    virtual void StartFadeOut() = 0;
    /// Chooses the closing background effect and sound for a level with that
    /// background; `lastLevel` when it is the campaign's last.
    virtual void PrepareFinalEffect(const std::string& backgroundId, bool lastLevel) = 0;
    /// Stops (and so hides) the closing background effect.
    virtual void StopBackground() = 0;
    /// The level's play is over, won (every brick that counts is gone) or
    /// ended by its complete flag: called once, in the frame it happens,
    /// before the closing show (when there is one) begins.
    virtual void OnLevelWon() = 0;
    /// Starts the closing show: background effect, music dip, final sound.
    virtual void OnLevelFinished() = 0;
    /// Once per profile: pauses the game and asks the scripts for the
    /// difficulty menu.
    virtual void ShowDifficultyDialog() = 0;
    /// Pauses or resumes the game.
    virtual void PauseGame(bool pause) = 0;
    /// Refreshes the score, lives, level, gems, campaign, difficulty and time labels.
    virtual void UpdateInfoPanel() = 0;
    /// Restarts the HUD's gem-caught flash.
    virtual void PlayAddGemEffect() = 0;
    /// Sends a gem burst from the gem counter to the lives counter, which
    /// then adds `lives` lives.
    virtual void StartLifeForGemsEffect(int lives) = 0;
    /// The HUD's information label fades the text in over `showAlphaTime`,
    /// keeps it `showTime` and fades it out over `hideAlphaTime` (milliseconds).
    virtual void ShowInformationValue(const std::wstring& text, const qv::graphics::Color& color,
                                      float showAlphaTime, float showTime, float hideAlphaTime) = 0;
};

} // namespace kd
