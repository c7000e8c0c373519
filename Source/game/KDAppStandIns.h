#pragma once
// The game application's calls into modules that have not landed yet, in one
// place so each is easy to replace: the engine's Lua API (BindQV), the game's
// Lua API, the campaign list, the physics world, the window tree (main window)
// and the leaderboard service. Every function here is a stand-in until its
// module lands; its comment names that module.
#include <string>

#include "qv/gui/BaseWidget.h"

namespace qv { namespace lua { class CLua; } }
namespace qv { namespace graphics { class CRenderer; } }

namespace kd { namespace standin {

// stand-in until qv::lua::BindQV lands: publishes qv.diag.LogA and the four
// log level numbers (LogTrace 0 ... LogError 3), so scripts can log.
void BindQV(qv::lua::CLua& lua);
// stand-in until kd::RegisterGameLuaApi lands: nothing is published.
void RegisterGameLuaApi(qv::lua::CLua& lua);
// stand-in until kd::le::RegisterLuaApi lands: nothing is published.
void RegisterCampaignLuaApi(qv::lua::CLua& lua);

// stand-in until kd::le::CCampaigns lands: the folder is created when
// missing; loading logs that there is no campaign list yet.
void SetCampaignsFolder(const std::wstring& folder);
void LoadCampaigns();

// stand-in until kd::physics::CPhysicsWorld lands: nothing to step or clear.
void StepPhysics(float milliseconds);
void ProcessPhysicsEvents();
void ClearPhysicsWorld();

// stand-in until qv::gui::CWidgetManager lands: the main window is held here;
// the application updates and draws it each frame.
void RegisterStandardWidgets();
void SetMainWindow(const qv::gui::BaseWidgetPtr& window);
qv::gui::CBaseWidget* GetMainWindow();
void UpdateWindows();
void DrawWindows(qv::graphics::CRenderer* renderer);
void ClearWindows();

// There is no leaderboard service on this platform.
bool IsGameCenterAvailable();
void AuthenticateLocalPlayer(void (*callback)(bool));

}} // namespace kd::standin
