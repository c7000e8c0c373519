#pragma once
// PowerVR texture containers (version 2 header), plain ".pvr" or packed with
// LZO (".pvrlzo": LZO1X stream, 4 unused bytes, u32 unpacked size).
//
// Header (little-endian): 4 height, 8 width, 16 pixel type (low byte), 20
// payload size, 44 tag "PVR!", payload from 52. Only the top level is used.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "qv/misc/imagelib/DataFiles.h"

namespace qv {
namespace misc {
namespace imagelib {

/// Size of the process-wide unpack buffer reused by small ".pvrlzo" files.
constexpr uint32_t kPvrUnpackBufferBytes = 262144;
/// Largest unpacked size a ".pvrlzo" may state (64 MiB); larger is refused.
constexpr uint32_t kPvrMaxUnpackedBytes = 64u << 20;

/// A checked view of a PVR file's top level.
struct PvrInfo
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t pixelType = 0;
    int surfaceFormat = 0;          ///< surface format of the pixel type
    const uint8_t* payload = nullptr; ///< top-level data (inside the file)
    uint32_t payloadBytes = 0;      ///< bytes of the top level handed to the upload
};

/// Surface format for a PVR pixel type, 0 when unsupported.
int PvrSurfaceFormat(uint8_t pixelType);

/// Checks a PVR file held in memory: size, tag, pixel type, non-zero
/// dimensions up to 65535, and (when withPayload) that the whole top level
/// lies inside the file. False with a reason in *why (static text) otherwise.
bool ParsePvr(const uint8_t* data, size_t size, bool withPayload, PvrInfo& info, const char** why = nullptr);

/// Unpacked contents of a ".pvrlzo" file. Small files share one process-wide
/// buffer (valid until the next unpack; not re-entrant), larger ones own a
/// heap block freed by the destructor.
class CPvrUnpacked
{
public:
    CPvrUnpacked() = default;
    ~CPvrUnpacked();
    CPvrUnpacked(const CPvrUnpacked&) = delete;
    CPvrUnpacked& operator=(const CPvrUnpacked&) = delete;

    const uint8_t* Data() const { return m_Data; }
    uint32_t Size() const { return m_Size; }
    /// True when the shared buffer is used (stated size up to 256 KiB).
    bool UsesSharedBuffer() const { return m_Data && !m_Heap; }

private:
    friend bool UnpackPvrLzo(const uint8_t*, size_t, CPvrUnpacked&);
    const uint8_t* m_Data = nullptr;
    uint8_t* m_Heap = nullptr;
    uint32_t m_Size = 0;
};

/// A PVR file's checked top level, read through the game pack (".pvrlzo"
/// files unpacked). The pixels stay readable while this object lives.
class CPvrPixels
{
public:
    CPvrPixels() = default;
    CPvrPixels(const CPvrPixels&) = delete;
    CPvrPixels& operator=(const CPvrPixels&) = delete;

    /// Reads and checks the whole top level; false when the file is missing
    /// or refused (a refused file is logged with the reason).
    bool Load(const char* path);
    /// Reads and checks the header alone (no pixels, nothing logged).
    bool LoadHeader(const char* path) { return Read(path, false, nullptr); }
    /// The checked header and the top level's pixels (valid after Load).
    const PvrInfo& Info() const { return m_Info; }

private:
    bool Read(const char* path, bool withPayload, const char** why);

    std::unique_ptr<CDataFile> m_File;
    CPvrUnpacked m_Unpacked;
    PvrInfo m_Info;
};

/// Unpacks a ".pvrlzo" file with the bounded LZO1X decompressor into exactly
/// its stated size. False (logged) for a file shorter than 8 bytes, a stated
/// size of 0 or above kPvrMaxUnpackedBytes, a stream the decompressor rejects,
/// or output of another length than stated.
bool UnpackPvrLzo(const uint8_t* data, size_t size, CPvrUnpacked& out);

} // namespace imagelib
} // namespace misc
} // namespace qv

/// Measures a ".pvr"/".pvrlzo" file; each out-pointer may be null.
bool GetPvrImageInfo(const char* path, uint32_t* width, uint32_t* height, int* surfaceFormat);
