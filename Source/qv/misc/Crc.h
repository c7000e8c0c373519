#pragma once
// File checksum: CRC-32 over the reflected polynomial 0xEDB88320 (the usual
// table) but with start value 0 and no final inversion, so it differs from
// the common CRC-32. "abc" gives 0xCA6598D0.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {
namespace misc {

/// Continues the checksum crc over size bytes (start with 0).
uint32_t CalcCRC(const void* data, size_t size, uint32_t crc = 0);
/// Checksum of the whole disk file as a signed value, or -1 when the file
/// cannot be mapped (a checksum of 0xFFFFFFFF also reads -1). An empty file
/// gives 0.
int32_t CalcFileCRC(const wchar_t* path);
inline int32_t CalcFileCRC(const std::wstring& path) { return CalcFileCRC(path.c_str()); }

} // namespace misc
} // namespace qv
