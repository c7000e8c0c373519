#include "game/services/SaveFile.h"

#include "qv/diag/Log.h"
#include "qv/misc/FileSystem.h"
#include "qv/misc/StringUtils.h"

namespace kd {

namespace {
// The line is in the log already, if the log could take it.
void ReportToStandardError(const std::string& failure)
{
    if (!failure.empty())
        qv::diag::WriteErrorLine(failure);
}
} // namespace

CSaveFile::CSaveFile(const std::wstring& path) : qv::misc::CSaveFile(qv::misc::ConvertWideToUtf8(path), "game")
{
    if (!Get())
        ReportToStandardError(GetFailure());
}

bool CSaveFile::Commit()
{
    // A save that ended before (a failed open, an earlier commit) has no new failure to report.
    const bool open = Get() != nullptr;
    if (!qv::misc::CSaveFile::Commit())
    {
        if (open)
            ReportToStandardError(GetFailure());
        return false;
    }
    qv::misc::SetNamedFullAccess(qv::misc::ConvertUtf8ToWide(GetPath()), true);
    return true;
}

} // namespace kd
