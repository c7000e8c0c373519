/*
 * Lets the library's save file take wide paths, and calls SetNamedFullAccess on the path only
 * after the base commit succeeded.
 */
#include "game/services/SaveFile.h"

#include "qv/misc/FileSystem.h"
#include "qv/misc/StringUtils.h"

namespace kd {

CSaveFile::CSaveFile(const std::wstring& path) : qv::misc::CSaveFile(qv::misc::ConvertWideToUtf8(path), "game") {}

bool CSaveFile::Commit()
{
    if (!qv::misc::CSaveFile::Commit())
        return false;
    qv::misc::SetNamedFullAccess(qv::misc::ConvertUtf8ToWide(GetPath()), true);
    return true;
}

} // namespace kd
