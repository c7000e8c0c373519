#pragma once
// The player's save files (options, profiles, records, the campaign index,
// the achievement cache) are written whole or not at all, as every file the
// program saves (qv/misc/SaveFile.h); their failures are logged on the
// channel "game" and written to standard error as well: the log lies on the
// same disk as the saves, and a disk too full to take a save takes no log
// line either, so the log alone would leave a lost save unreported.
#include <string>

#include "qv/misc/SaveFile.h"

namespace kd {

using qv::misc::SaveStep;

class CSaveFile : public qv::misc::CSaveFile
{
public:
    /// Opens the temporary file for `path` (UTF-8 on this platform); a
    /// failure is reported.
    explicit CSaveFile(const std::wstring& path);
    /// Checks the writes, flushes, syncs, closes and renames over the target.
    /// True on success; a failure is reported.
    bool Commit();
};

} // namespace kd
