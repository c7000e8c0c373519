#pragma once
// stand-in until qv/misc/GamePack.h lands: reads a whole data file from disk
// (no pack, no language overlay). Switch CSettings::LoadXml and
// CResourceDeclarations::Load to CGamePack::OpenFile / CloseFile and delete
// this file.
#include <cstdint>

#include "qv/misc/FileSystem.h"

namespace qv {
namespace core {
namespace standin {

/// The whole file mapped read-only, or null; hand it back with CloseDataFile.
inline const char* OpenDataFile(const char* path, uint32_t* size)
{
    return static_cast<const char*>(MapFileA(path, size));
}
inline void CloseDataFile(const char* data)
{
    UnmapFile(data);
}

} // namespace standin
} // namespace core
} // namespace qv
