#pragma once
// Whole-file reads for the image code and the texture declarations: one place
// that goes through the game pack, so language copies and pack entries apply.
#include <cstdint>

namespace qv {
namespace misc {
namespace imagelib {

/// The complete contents of a data file (read-only) and its size, or null
/// when it is found nowhere. Release with CloseDataFile.
const void* OpenDataFile(const char* path, uint32_t* size);
/// Hands back what OpenDataFile returned; null is ignored.
void CloseDataFile(const void* data);

/// Owns one OpenDataFile result for a scope.
class CDataFile
{
public:
    explicit CDataFile(const char* path) : m_Data(static_cast<const uint8_t*>(OpenDataFile(path, &m_Size))) {}
    ~CDataFile() { CloseDataFile(m_Data); }
    CDataFile(const CDataFile&) = delete;
    CDataFile& operator=(const CDataFile&) = delete;

    const uint8_t* Data() const { return m_Data; }
    uint32_t Size() const { return m_Data ? m_Size : 0; }
    explicit operator bool() const { return m_Data != nullptr; }

private:
    uint32_t m_Size = 0;
    const uint8_t* m_Data;
};

} // namespace imagelib
} // namespace misc
} // namespace qv
