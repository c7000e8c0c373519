// stand-in until qv/misc/GamePack.h lands (see the header).
#include "qv/sound/standin/GamePack.h"

#include <cstdio>
#include <sys/stat.h>

namespace qv {
namespace misc {

CGamePack& CGamePack::Instance()
{
    // Never deleted, so the pack stays usable from destructors that run at exit.
    static CGamePack* s = new CGamePack;
    return *s;
}

const void* CGamePack::OpenFile(const char* path, uint32_t* size)
{
    if (!path)
        return nullptr;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return nullptr;
    std::vector<unsigned char> bytes;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    bytes.push_back(0); // keeps a pointer for empty files
    const void* key = bytes.data();
    uint32_t sz = static_cast<uint32_t>(bytes.size() - 1);
    // Moving hands over the vector's buffer in place, so key still points at the bytes; a copy
    // would leave it dangling on return.
    m_Open[key] = std::move(bytes);
    if (size)
        *size = sz;
    return key;
}

// Frees the bytes. Only the exact pointer OpenFile returned matches; null or an unknown one does
// nothing.
void CGamePack::CloseFile(const void* data) { m_Open.erase(data); }

uint32_t CGamePack::GetFileSize(const void* data) const
{
    auto it = m_Open.find(data);
    // The appended zero is not counted: a 5-byte file is held as 6 bytes and reported as 5.
    return it == m_Open.end() ? 0 : static_cast<uint32_t>(it->second.size() - 1);
}

bool CGamePack::FileExists(const char* path) const
{
    struct stat st;
    return path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace misc
} // namespace qv
