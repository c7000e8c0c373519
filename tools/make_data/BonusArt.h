#pragma once
// The bonuses' pictures (group "bonuses") and the weapons', projectiles' and
// paddle helpers' pictures (group "weapons"), written as PNG under
// "bonuses/" and "weapons/" of the data folder.
#include <filesystem>

namespace makedata {

/// Every picture of both groups; false (with a message) when one cannot be
/// written.
bool MakeBonusArt(const std::filesystem::path& out);

} // namespace makedata
