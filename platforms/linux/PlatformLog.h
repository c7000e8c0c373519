#pragma once
// The platform's lines in the application's log.
#include <string>

namespace qv { namespace core {

/// Writes `text` on the channel "Linux sysint" at `level` through the current
/// application's hooks; nothing while no application exists.
void LogPlatform(int level, const std::string& text);

}} // namespace qv::core
