#include "qv/misc/imagelib/DataFiles.h"

#include "qv/misc/FileSystem.h"

namespace qv {
namespace misc {
namespace imagelib {

// stand-in until qv/misc/GamePack.h lands: maps loose files only. Replace the
// two bodies with CGamePack::Instance().OpenFile / CloseFile.
const void* OpenDataFile(const char* path, uint32_t* size)
{
    if (!path || !*path)
        return nullptr;
    return MapFileA(path, size);
}

void CloseDataFile(const void* data)
{
    UnmapFile(data);
}

} // namespace imagelib
} // namespace misc
} // namespace qv
