#pragma once
// The game application as the screens and the game's script bindings see it:
// the start of the main script and the flags the scripts set and read (restart
// wanted, play-test mode, game folder, leaderboard sign-in, locked
// application). kd::CKDApp, on top of every room, is the one implementation;
// the rooms below it reach the running one through GetGameApplication.
#include <string>

#include "qv/core/Application.h"

namespace kd {

class CGameApplication : public qv::core::CApplication
{
public:
    /// The game application of the process, or null.
    static CGameApplication* GetGameApplication()
    {
        return dynamic_cast<CGameApplication*>(qv::core::CApplication::GetCurrent());
    }

    /// Leaderboard sign-in where available, then "scripts/main.lua".
    virtual void RunMainScript() = 0;

    virtual void SetNeedRestart(bool restart) = 0;
    virtual bool IsNeedRestart() const = 0;
    virtual bool IsPlayTest() const = 0;
    virtual std::string GetGameFolder() const = 0;
    virtual void SetGameCenterAuthenticated(bool authenticated) = 0;
    virtual bool IsGameCenterAuthenticated() const = 0;
    /// A locked application: a leaderboard view is open, the main menu
    /// ignores the pointer.
    virtual void SetAppLocked(bool locked) = 0;
    virtual bool IsAppLocked() const = 0;
};

} // namespace kd
