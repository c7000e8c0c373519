#pragma once
// The game application started for real, as the program starts it but
// without its event loop (the benchmark drives the frames): SDL's offscreen
// video driver and dummy audio, a throw-away home folder for the player's
// files and the log, and the data set the build made (bin/data/game.pack).
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "game/app/KDApp.h"
#include "game/campaign/KDSettings.h"
#include "linux/StandaloneApplication.h"
#include "qv/core/PlatformServices.h"
#include "qv/misc/GamePack.h"

namespace bench {

/// Starts the game, runs `run` with the home folder on it and shuts the game
/// down; answers what `run` answers, or 1 when the game does not start.
inline int WithRealGame(const char* name, const std::function<int(const std::filesystem::path& home)>& run)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::string pattern = std::string("/tmp/qvbench-") + name + "-XXXXXX";
    if (!mkdtemp(&pattern[0]))
    {
        std::printf("no temporary home folder\n");
        return 1;
    }
    const std::filesystem::path home = pattern;
    setenv("XDG_DATA_HOME", pattern.c_str(), 1);
    int status = 0;
    {
        qv::core::CStandaloneApplicationLinux platform;
        std::unique_ptr<kd::CKDApp> app = std::make_unique<kd::CKDApp>();
        app->SetGameFolder(qv::core::GetResourceFolder());
        qv::misc::CGamePack::Instance();
        app->SetSystemIntegration(&platform);
        if (!app->Init())
        {
            std::printf("the game did not start (is bin/data/game.pack built? target game_data)\n");
            status = 1;
        }
        else
        {
            kd::CKDSettings::Instance().Load();
            status = run(home);
        }
        app->DoShutdown();
        kd::CKDSettings::Instance().Clear();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return status;
}

} // namespace bench
