#pragma once
// stand-in until qv/misc/GamePack.h lands: the game pack's file calls the sound
// code uses, reading plain files from the disk (relative to the working
// directory). Delete this file and point qv/sound/SoundFiles.h at the real one.
#include <cstdint>
#include <map>
#include <vector>

namespace qv {
namespace misc {

class CGamePack
{
public:
    static CGamePack& Instance();
    /// The whole file and its size; null when it cannot be read. Release with CloseFile.
    const void* OpenFile(const char* path, uint32_t* size = nullptr);
    void CloseFile(const void* data);
    uint32_t GetFileSize(const void* data) const;
    bool FileExists(const char* path) const;

private:
    std::map<const void*, std::vector<unsigned char>> m_Open;
};

} // namespace misc
} // namespace qv
