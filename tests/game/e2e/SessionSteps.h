#pragma once
// Steps of a session that several scenarios take the same way: the screens
// they wait for, the first start's player name, the stock campaign's first
// level opened from the main menu, and the paddle played with the mouse
// (under the ball, or under a falling gem).
#include <functional>
#include <string>

#include "SessionDriver.h"
#include "game/play/bricks/Gem.h"
#include "game/play/paddle/Ball.h"
#include "game/play/paddle/Board.h"
#include "game/play/paddle/StartLevelBallEffect.h"
#include "game/play/world/Level.h"
#include "game/screens/GameWindow.h"
#include "game/screens/MainMenu.h"
#include "qv/core/Application.h"
#include "qv/gui/WidgetManager.h"
#include "qv/misc/StringUtils.h"

namespace gametest {

constexpr int kSecond = 60; // frames of 16 ms

inline bool MainMenuIsUp()
{
    qv::core::CApplication* app = qv::core::CApplication::GetCurrent();
    return app && dynamic_cast<kd::CMainMenu*>(app->GetWidgetManager().GetMainWindow().get());
}

inline kd::CLevel* PlayedLevel(SessionDriver& d)
{
    kd::CGameWindow* window = d.GameWindow();
    return window ? &window->GetLevel() : nullptr;
}

/// The ball the opening (or a lost life) put on the paddle, waiting for a click.
inline bool BallWaitsOnPaddle(const kd::CLevel& level)
{
    kd::CBoard* board = level.GetBoard();
    auto* start = board ? dynamic_cast<kd::CStartLevelBoardEffect*>(board->FindEffect("start_level_board_effect"))
                        : nullptr;
    return start && start->GetState() == 1 && level.GetCurrentStage() == kd::LevelStageGameplay;
}

/// The name typed key by key into the first start's profile dialog (its
/// field has the focus), until the field shows it.
inline void TypePlayerName(SessionDriver& d, const char* name)
{
    for (const char* c = name; *c; ++c)
    {
        const char typed[2] = {*c, 0};
        d.Type(typed);
        d.NextFrame("a letter of the name is typed");
    }
    d.WaitFor(std::string("the profile name edit shows \"") + name + "\"", kSecond,
              [&] { return qv::misc::ConvertWideToUtf8(d.TextOf("profile_name_edit")) == name; });
}

/// After the name was confirmed: the dialog closes on the main menu.
inline void WaitForMenuAfterName(SessionDriver& d)
{
    d.WaitFor("the profile window closes on the main menu", 10 * kSecond,
              [&] { return MainMenuIsUp() && d.Shown("play") && !d.Shown("profile_name_edit"); });
}

/// The start-up pictures clicked away to the main menu; on a new player's
/// start the name typed and confirmed first. A returning player's start that
/// asks for a name fails the step.
inline void ReachMenu(SessionDriver& d, const char* player, bool newPlayer)
{
    if (newPlayer)
    {
        d.WaitFor("the first start asks for a profile name", 90 * kSecond,
                  [&] { return MainMenuIsUp() && d.Shown("profile_name_edit") != nullptr; });
        TypePlayerName(d, player);
        d.Click("ok");
        WaitForMenuAfterName(d);
    }
    else
        d.WaitFor("the main menu of a returning player", 90 * kSecond, [&] {
            if (d.Shown("profile_name_edit"))
                d.Fail("the start of a returning player asks for a name");
            return MainMenuIsUp() && d.Shown("play") != nullptr;
        });
}

/// "play", the stock campaign (the first card), "normal", then level 1
/// opens with a ball on the paddle.
inline void StartLevelOne(SessionDriver& d)
{
    d.Click("play");
    d.WaitFor("\"play\" offers the stock campaign", 20 * kSecond,
              [&] { return qv::misc::ConvertWideToUtf8(d.TextOf("campaign_name_1")) == "First steps"; });
    d.Click("campaign_play_1");
    d.Click("normal");
    d.WaitFor("level 1 opens with a ball waiting on the paddle", 60 * kSecond, [&] {
        kd::CLevel* level = PlayedLevel(d);
        return level && d.GameWindow()->GetLevelIndex() == 0 && BallWaitsOnPaddle(*level);
    });
}

/// The ball closest to the paddle's line.
inline const kd::CBall* LowestBall(const kd::CLevel& level)
{
    const kd::CBall* lowest = nullptr;
    for (const auto& ball : level.GetBalls())
        if (!lowest || ball->GetPosition().Y > lowest->GetPosition().Y)
            lowest = ball.get();
    return lowest;
}

/// A click on the paddle sends the waiting ball off.
inline void Launch(SessionDriver& d, kd::CLevel& level)
{
    d.ClickAt(d.LevelToScreen(level.GetBoard()->GetPosition()));
}

/// The paddle under the lowest ball, a little off its middle (the offset
/// changes every few seconds, so the ball's angle varies and no bounce
/// pattern repeats forever).
inline void FollowBall(SessionDriver& d, kd::CLevel& level, int frame)
{
    const kd::CBall* ball = LowestBall(level);
    kd::CBoard* board = level.GetBoard();
    if (!ball || !board)
        return;
    static const float offsets[] = {0.0f, 0.2f, -0.15f, 0.3f, -0.3f, 0.1f};
    const float offset = offsets[(frame / (4 * kSecond)) % 6] * board->GetSize().X / 2.0f;
    d.MoveMouse(d.LevelToScreen(qv::misc::Vector<float>(ball->GetPosition().X - offset, board->GetPosition().Y)));
}

/// The paddle under the lowest gem still falling.
inline void ChaseGem(SessionDriver& d, kd::CLevel& level)
{
    const kd::CGem* lowest = nullptr;
    for (const auto& gem : level.GetGems())
        if (!gem->IsDead() && (!lowest || gem->GetPosition().Y > lowest->GetPosition().Y))
            lowest = gem.get();
    if (!lowest || !level.GetBoard())
        return;
    const qv::misc::Vector<float> under(lowest->GetPosition().X, level.GetBoard()->GetPosition().Y);
    d.MoveMouse(d.LevelToScreen(under));
}

/// The level played with the mouse (a waiting ball launched, the paddle
/// under the lowest ball) until `done` holds of the game window, for at most
/// `maxFrames` frames; a frame in which `answer` answers a window over play
/// is not played. The frames played.
inline int PlayUntil(SessionDriver& d, const std::string& step, int maxFrames,
                     const std::function<bool(kd::CGameWindow&)>& done, const std::function<bool()>& answer)
{
    int frame = 0;
    d.WaitFor(step, maxFrames, [&] {
        kd::CGameWindow* window = d.GameWindow();
        if (!window)
            d.Fail("the game window went away before " + step + ": " + d.DescribeScreen());
        if (done(*window))
            return true;
        if (answer())
            return false;
        kd::CLevel& level = window->GetLevel();
        if (BallWaitsOnPaddle(level) && frame % 30 == 0)
            Launch(d, level);
        else
            FollowBall(d, level, frame);
        ++frame;
        return false;
    });
    return frame;
}

} // namespace gametest
