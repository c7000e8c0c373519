/*
 * Forwards opens and closes to the game pack, stopping null or empty paths and null data first;
 * *size then stays unwritten.
 */
#include "qv/misc/imagelib/DataFiles.h"

#include "qv/misc/GamePack.h"

namespace qv {
namespace misc {
namespace imagelib {

const void* OpenDataFile(const char* path, uint32_t* size)
{
    if (!path || !*path)
        return nullptr;
    return CGamePack::Instance().OpenFile(path, size);
}

void CloseDataFile(const void* data)
{
    if (data)
        CGamePack::Instance().CloseFile(data);
}

} // namespace imagelib
} // namespace misc
} // namespace qv
