#include "qv/misc/Crc.h"

#include <zlib.h>

#include <climits>

#include "qv/misc/FileSystem.h"

namespace qv {
namespace misc {

// zlib's crc32 starts from and finally inverts with all ones around the same
// table step: crc32(c) = ~raw(~c). Our raw form is therefore ~crc32(~c), which
// keeps zlib's fast slicing loop.
uint32_t CalcCRC(const void* data, size_t size, uint32_t crc)
{
    uLong c = ~crc & 0xFFFFFFFFu;
    const Bytef* p = static_cast<const Bytef*>(data);
    while (size > 0)
    {
        const uInt chunk = size > UINT_MAX ? UINT_MAX : static_cast<uInt>(size);
        c = ::crc32(c, p, chunk);
        p += chunk;
        size -= chunk;
    }
    return static_cast<uint32_t>(~c & 0xFFFFFFFFu);
}

int32_t CalcFileCRC(const wchar_t* path)
{
    uint32_t size = 0;
    const void* data = MapFileW(path, &size);
    if (!data)
        return -1;
    const uint32_t crc = CalcCRC(data, size);
    UnmapFile(data);
    return static_cast<int32_t>(crc);
}

} // namespace misc
} // namespace qv
