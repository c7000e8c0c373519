#pragma once
// Runs the real game on the offscreen driver with the data set the build made
// (bin/data/game.pack) and a throw-away home folder. Once the shipped main
// script has run, `whenReady` acts inside the running program, its random
// draws (the game's, the scripts' and the particles') seeded the same in
// every run (kRealGameSeed, printed); then the
// program is told to quit (unless `quitWhenReady` is false: `whenReady` then
// arranges the quit itself) and the process state the run touched is put back.
// Log lines at `problemLevel` or above are printed and collected in
// `problems`; `onLine`, when given, sees every log line on the main thread
// (channel and text), so a test can act on what the game reports.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BallVelocity.h"
#include "game/campaign/Campaign.h"
#include "game/play/bricks/Brick.h"
#include "game/play/paddle/Board.h"
#include "game/play/paddle/StartLevelBallEffect.h"
#include "game/play/world/PlayerState.h"
#include "game/screens/GameWindow.h"
#include "game/services/GameHelpers.h"
#include "game/app/KDApp.h"
#include "game/play/world/Level.h"
#include "game/screens/LevelWidget.h"
#include "game/play/world/Physics.h"
#include "linux/StandaloneApplication.h"
#include "qv/core/PlatformServices.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/ParticleSystem.h"
#include "qv/misc/GamePack.h"
#include "qv/sound/AudioManager.h"
#include "support/BrandingClicks.h"
#include "support/GlContext.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

namespace gametest {

/// A level widget at the screen's top left corner showing `level` (by
/// default over the whole 1024 x 768 screen), whose show texts go nowhere.
inline boost::intrusive_ptr<kd::CLevelWidget> ShowLevel(kd::CLevel& level, float width = 1024.0f,
                                                        float height = 768.0f)
{
    level.CreateShowTexts(nullptr, nullptr, nullptr);
    boost::intrusive_ptr<kd::CLevelWidget> widget(new kd::CLevelWidget());
    widget->SetLevel(&level);
    widget->SetSize(width, height);
    widget->SetOffset(0.0f, 0.0f);
    return widget;
}

/// A campaign loaded from `file` for a player (its levels too, when
/// `loadLevels`), its levels shown by a level widget over the whole screen
/// (see ShowLevel); cleared when it goes.
struct CampaignLevel
{
    kd::le::CCampaign Campaign;
    kd::CGameWindow Window;
    kd::CPlayer Player{&Window};
    boost::intrusive_ptr<kd::CLevel> Level;
    boost::intrusive_ptr<kd::CLevelWidget> Widget;

    CampaignLevel(const std::string& file, bool loadLevels)
    {
        EXPECT_TRUE(Campaign.Load(file, loadLevels)) << file;
        Player.SetCampaign(&Campaign);
        Level.reset(new kd::CLevel(&Window, &Player));
        Widget = ShowLevel(*Level);
    }
    ~CampaignLevel()
    {
        Level->Clear();
        Widget->SetLevel(nullptr);
    }

    /// Builds the campaign's level `index` (the first by default).
    void Open(unsigned index = 0)
    {
        ASSERT_NE(nullptr, Campaign.GetLevel(index));
        Level->Init(*Campaign.GetLevel(index));
    }
};

/// The stock campaign's levels (see CampaignLevel).
struct StockLevel : CampaignLevel
{
    StockLevel() : CampaignLevel(std::string(kd::le::CCampaigns::StockFolder) + "/000001.tpk", false) {}
};

/// The brick of that identifier in the level's list, or null.
inline kd::CBrick* BrickOf(kd::CLevel& level, const std::string& id)
{
    for (const auto& brick : level.GetBricks())
        if (brick->GetId() == id)
            return brick.get();
    return nullptr;
}

/// The paddle's start effect (it holds the level's first ball until a
/// click), or null.
inline kd::CStartLevelBoardEffect* StartEffect(const kd::CLevel& level)
{
    kd::CBoard* board = level.GetBoard();
    return board ? dynamic_cast<kd::CStartLevelBoardEffect*>(board->FindEffect("start_level_board_effect")) : nullptr;
}

/// A ball of the level's own template, added to the level at `at` and going
/// at `velocity`.
inline boost::intrusive_ptr<kd::CBall> AddLevelBall(kd::CLevel& level, const qv::misc::Vector<float>& at,
                                                    const qv::misc::Vector<float>& velocity)
{
    boost::intrusive_ptr<kd::CBall> ball(new kd::CBall(&level));
    ball->Load(kd::GetTemplates().GetChildByAttribute(qv::StringA88("ball_template"), qv::StringA88("id"),
                                                      level.GetBallTemplateId()));
    ball->SetPos(at.X, at.Y);
    EXPECT_TRUE(level.AddBall(ball));
    SetBallVelocity(*ball, velocity.X, velocity.Y);
    return ball;
}

/// One frame of a level as the program runs it, time ticked by hand: the
/// timers, the physics step on the physics group's share, the level with
/// its ball loss.
inline void StepLevelFrame(kd::CLevel& level)
{
    kd::GetTimeManager().GetRoot()->Tick(16.0f);
    if (qv::core::CGroupTimer* physics = kd::GetTimeManager().GetTimer("physics"))
        kd::physics::CPhysicsWorld::Instance().Step(physics->GetFrameDelta());
    kd::physics::CPhysicsWorld::Instance().ProcessEvents();
    level.Update();
    level.HandleBallLoss();
}

/// The level's opening, frame by frame: objects sweep in, the paddle slides
/// up, a ball appears on it (at most 400 frames). True once the ball waits
/// on the paddle in play.
inline bool PlayOpening(kd::CLevel& level)
{
    auto waiting = [&level] {
        return StartEffect(level) && StartEffect(level)->GetState() == 1 &&
               level.GetCurrentStage() == kd::LevelStageGameplay;
    };
    for (int i = 0; i < 400 && !waiting(); ++i)
        StepLevelFrame(level);
    return level.GetCurrentStage() == kd::LevelStageGameplay;
}

/// The seed of the random draws while a test acts inside the running game:
/// the program seeds them from the clock and the system's entropy, so that
/// without it no two runs of a test play alike.
constexpr unsigned kRealGameSeed = 1;

inline void RunRealGame(const std::function<void()>& whenReady, int problemLevel, std::vector<std::string>& problems,
                        bool quitWhenReady = true,
                        const std::function<void(const std::string&, const std::string&)>& onLine = {})
{
    qvtest::PinGlLibraries();
    const std::string data = std::string(qvtest::BinaryDir()) + "/bin/data";
    ASSERT_TRUE(std::filesystem::exists(data + "/game.pack")) << "the data set is built with the game_data target";
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    qvtest::TempFolder home;
    setenv("XDG_DATA_HOME", home.Path().c_str(), 1);
    setenv("QV_DATA_DIR", data.c_str(), 1);
    qv::misc::CGamePack::Reopen((data + "/game.pack").c_str());
    qv::core::SetAlertCaptureHook([](const std::string&, const std::string&) {});

    qv::diag::CLog::Instance().SetObserver([&](const char* channel, int level, const std::string& text) {
        const std::string from = channel ? channel : "";
        if (level >= problemLevel)
            problems.push_back(from + ": " + text);
        qvtest::ClickThroughBranding(text);
        if (onLine)
            onLine(from, text);
        if (from != "script" || text != "scripts/main.lua ran")
            return;
        std::printf("the game's random draws are seeded with %u\n", kRealGameSeed);
        std::srand(kRealGameSeed);
        qv::graphics::SeedParticleRandom();
        whenReady();
        if (!quitWhenReady)
            return;
        SDL_Event quit;
        SDL_zero(quit);
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    qv::core::CStandaloneApplicationLinux platform;
    EXPECT_EQ(kd::RunGame(platform), 0);
    // The music streams from the data set: it stops before the set is closed.
    qv::core::CAudioManager::DestroyInstance();
    qv::diag::CLog::Instance().SetObserver(nullptr);
    qv::core::SetAlertCaptureHook(nullptr);
    unsetenv("QV_DATA_DIR");
    EXPECT_EQ(chdir(cwd), 0);
    qv::misc::CGamePack::Reopen(nullptr);

    for (const std::string& line : problems)
        std::printf("logged: %s\n", line.c_str());
}

} // namespace gametest
