// The real game in a player's window larger than its own screen: at 1920 x
// 1080 the game's 1024 x 768 is scaled by 45/32 between bars of 240 columns,
// and the centres of every 32nd row and column fall on the edges of the
// pictures' texels. The stock campaign's first level is opened and played on
// the offscreen driver with frames drawn where they changed, each compared
// with the same frame drawn whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "SessionDriver.h"
#include "SessionSteps.h"
#include "game/play/paddle/Ball.h"
#include "game/play/paddle/Board.h"
#include "game/play/world/Level.h"

namespace {

using gametest::kSecond;
using gametest::SessionDriver;
using Vec = qv::misc::Vector<float>;

/// Every fourth frame is compared: each comparison draws a frame of 1920 x
/// 1080 whole and reads two back, ten times what the frame costs.
constexpr int kEvery = 4;

/// What the level played at 1920 x 1080 came to.
struct ScaledPlay
{
    int Width = 0, Height = 0; ///< of a frame read back
    size_t BricksBroken = 0;
    SessionDriver::FrameComparison Frames;
};

/// A new player's first start with the logos clicked away, level 1 opened
/// and its ball sent off, then six seconds of play with the paddle under
/// the lowest ball, frames compared from the level's opening on.
void PlayLevelOne(SessionDriver& d, ScaledPlay& seen)
{
    d.WaitFor("the main menu after the logos", 90 * kSecond, [] { return gametest::MainMenuIsUp(); });
    d.WaitFor("the first start asks for a profile name", 10 * kSecond,
              [&] { return d.Shown("profile_name_edit") != nullptr; });
    gametest::TypePlayerName(d, "Wide");
    d.Click("ok");
    gametest::WaitForMenuAfterName(d);
    const SessionDriver::Picture menu = d.ReadFrame();
    seen.Width = menu.Width;
    seen.Height = menu.Height;

    d.CompareFrames(kEvery, "level 1 opens");
    gametest::StartLevelOne(d);
    kd::CLevel* level = gametest::PlayedLevel(d);
    const size_t bricks = level->GetBricks().size();
    d.CompareFrames(kEvery, "level 1 played");
    d.ClickAt(d.LevelToScreen(level->GetBoard()->GetPosition()));
    for (int frame = 0; frame < 6 * kSecond; ++frame)
    {
        const kd::CBall* lowest = nullptr;
        for (const auto& ball : level->GetBalls())
            if (!lowest || ball->GetPosition().Y > lowest->GetPosition().Y)
                lowest = ball.get();
        if (lowest)
            d.MoveMouse(d.LevelToScreen(Vec(lowest->GetPosition().X, level->GetBoard()->GetPosition().Y)));
        d.NextFrame("level 1 played");
    }
    d.CompareFrames(0);
    seen.BricksBroken = bricks - level->GetBricks().size();
    seen.Frames = d.TakeFrameComparison();
}

} // namespace

// The frames of level 1's opening and play at 1920 x 1080 drawn where they
// changed give the pixels of the same frames drawn whole.
TEST(SessionInAScaledWindow, LevelOneAt1920x1080IsDrawnWhereItChangedAsItIsDrawnWhole)
{
    SessionDriver driver("scaled");
    driver.ClickThroughLogos = true;
    driver.DrawWhereChanged = true;
    driver.ViewWidth = 1920;
    driver.ViewHeight = 1080;
    ScaledPlay seen;
    const SessionDriver::Outcome outcome = driver.Run([&](SessionDriver& d) { PlayLevelOne(d, seen); });
    std::printf("frames compared with whole ones: %d, of them drawn where they changed: %d; bricks broken: %zu\n",
                seen.Frames.Compared, seen.Frames.WhereChanged, seen.BricksBroken);
    EXPECT_EQ(outcome.Failure, "");
    EXPECT_TRUE(outcome.Errors.empty()) << ::testing::PrintToString(outcome.Errors);
    EXPECT_TRUE(outcome.LuaErrors.empty()) << ::testing::PrintToString(outcome.LuaErrors);
    EXPECT_EQ(seen.Width, 1920);
    EXPECT_EQ(seen.Height, 1080);
    EXPECT_EQ(seen.Frames.Differing, 0) << "of " << seen.Frames.Compared
                                        << " frames compared: " << ::testing::PrintToString(seen.Frames.Differences);
    EXPECT_GT(seen.Frames.Compared, 6 * kSecond / kEvery);
    EXPECT_GT(seen.Frames.WhereChanged * 2, seen.Frames.Compared) << "most frames were drawn where they changed";
    EXPECT_GT(seen.BricksBroken, 0u) << "the ball broke no brick: the play compared was not the level's";
}
