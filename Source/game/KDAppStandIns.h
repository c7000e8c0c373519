#pragma once
// The game application's calls into modules that have not landed yet, in one
// place so each is easy to replace: the leaderboard service.
// Every function here is a stand-in until its module lands; its comment names
// that module.
#include <string>

namespace kd { namespace standin {

// There is no leaderboard service on this platform.
bool IsGameCenterAvailable();
void AuthenticateLocalPlayer(void (*callback)(bool));

}} // namespace kd::standin
