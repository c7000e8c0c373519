#pragma once
// stand-in until qv/misc/GamePack.h lands: the string table reads its files
// through these two calls, shaped like CGamePack::OpenFile / CloseFile. Delete
// this file (and its .cpp) and call CGamePack::Instance() instead once it is on main.
#include <cstdint>

namespace qv {
namespace standin {

/// Reads a whole data file (path relative to the working directory) into a
/// malloc'ed buffer; null when missing. `size` may be null.
const void* OpenDataFile(const char* path, uint32_t* size);
/// Releases what OpenDataFile returned.
void CloseDataFile(const void* data);

} // namespace standin
} // namespace qv
