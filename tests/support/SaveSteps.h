#pragma once
// The steps of a save as tests make them fail: each with the text the log
// line names it by and an errno a failing disk gives for it.
#include <cerrno>

#include "qv/misc/SaveFile.h"

namespace qvtest {

struct SaveStepCase
{
    qv::misc::SaveStep Which;
    const char* Logged; ///< the step as the log names it
    int Error;
};

/// Every step, in the order a save runs them.
const SaveStepCase kSaveSteps[] = {
    {qv::misc::SaveStep::Open, "cannot create", EACCES}, {qv::misc::SaveStep::Write, "write", ENOSPC},
    {qv::misc::SaveStep::Flush, "flush", ENOSPC},        {qv::misc::SaveStep::Sync, "fsync", EIO},
    {qv::misc::SaveStep::Close, "close", EDQUOT},        {qv::misc::SaveStep::Rename, "rename", EXDEV},
};

} // namespace qvtest
