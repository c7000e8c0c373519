#pragma once
// The player's save files (options, profiles, records, the campaign index,
// the achievement cache) are written whole or not at all, as every file the
// program saves (qv/misc/SaveFile.h); their failures are logged on the
// channel "game" (and written to standard error, as every failed save is).
#include <string>

#include "qv/misc/SaveFile.h"

namespace kd {

using qv::misc::SaveStep;

class CSaveFile : public qv::misc::CSaveFile
{
public:
    /// Opens the temporary file for `path` (UTF-8 on this platform).
    explicit CSaveFile(const std::wstring& path);
    /// Checks the writes, flushes, syncs, closes and renames over the target.
    /// True on success.
    bool Commit();
};

} // namespace kd
