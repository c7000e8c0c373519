// stand-in until qv/misc/GamePack.h lands (see the header).
#include "qv/misc/StringTableStandIn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qv {
namespace standin {

const void* OpenDataFile(const char* path, uint32_t* size)
{
    if (size)
        *size = 0;
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    // The file is gathered in 64 KiB chunks until a read returns nothing, so its size need not be
    // known beforehand.
    std::string bytes;
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.append(chunk, got);
    std::fclose(file);
    if (bytes.size() > 0xFFFFFFFFu)
        return nullptr;
    // An empty file still gets a one-byte block, so it comes back as a non-null pointer with size
    // 0, while null is left for failure.
    void* data = std::malloc(bytes.size() ? bytes.size() : 1);
    if (!data)
        return nullptr;
    std::memcpy(data, bytes.data(), bytes.size());
    if (size)
        *size = static_cast<uint32_t>(bytes.size());
    return data;
}

void CloseDataFile(const void* data)
{
    std::free(const_cast<void*>(data));
}

} // namespace standin
} // namespace qv
