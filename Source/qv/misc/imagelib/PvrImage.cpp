/*
 * Turns PVR texture files, plain or LZO-packed, into a checked pointer to their top level.
 * CPvrPixels::Read opens the file, passes packed data through UnpackPvrLzo and gives the result to
 * ParsePvr, which fills PvrInfo. The payload pointer refers to the file's bytes, a heap block or
 * the shared unpack buffer, so it lasts only as long as that storage. Small packed files share
 * that buffer, so each unpack into it overwrites the previous contents.
 */
#include "qv/misc/imagelib/PvrImage.h"

#include <lzo/lzo1x.h>

#include <cstdlib>
#include <cstring>

#include "qv/diag/Log.h"
#include "qv/misc/imagelib/DataFiles.h"

namespace qv {
namespace misc {
namespace imagelib {

namespace {

// Assembles the value byte by byte, so p needs no alignment: 00 01 00 00 gives 256.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr size_t kHeaderBytes = 52;

/// Bytes of the top level for a pixel type, in 64 bits so nothing wraps.
uint64_t TopLevelBytes(uint8_t type, uint32_t w, uint32_t h, uint32_t statedPayload)
{
    // Partial 4x4 blocks count as whole ones: 5x5 pixels need 2 x 2 = 4 blocks, or 32 bytes for
    // type 32.
    const uint64_t blocks = uint64_t((w + 3) / 4) * ((h + 3) / 4);
    switch (type)
    {
    case 0: case 1: case 2: case 16: case 17: case 19: return uint64_t(w) * h * 2;
    case 5: case 18: return uint64_t(w) * h * 4;
    case 32: return blocks * 8;
    case 34: case 36: return blocks * 16;
    // Each axis has at least two blocks: 8x8 pixels give 2 x 2 x 8 = 32 bytes, although 8 / 8 is
    // only one block across.
    case 24: return uint64_t(h / 4 > 2 ? h / 4 : 2) * (w / 8 > 2 ? w / 8 : 2) * 8;
    case 25: return uint64_t(h / 4 > 2 ? h / 4 : 2) * (w / 4 > 2 ? w / 4 : 2) * 8;
    // The stated size counts only when it exceeds the block minimum; ParsePvr then checks the
    // result against the file.
    case 54: return statedPayload >= blocks * 8 ? statedPayload : blocks * 8;
    default: return 0;
    }
}

uint8_t g_UnpackBuffer[kPvrUnpackBufferBytes];
bool g_LzoReady = false;

} // namespace

// Accepts the same types as TopLevelBytes. A type added only here would pass a header check but
// fail a full load, because its size would be 0.
int PvrSurfaceFormat(uint8_t type)
{
    switch (type)
    {
    case 0: return 3;
    case 1: return 6;
    case 2: return 5;
    case 5: return 1;
    case 16: return 4;
    case 17: return 7;
    case 18: return 2;
    case 19: return 5;
    case 24: return 9;
    case 25: return 8;
    case 32: return 11;
    case 34: return 13;
    case 36: return 15;
    case 54: return 10;
    default: return 0;
    }
}

bool ParsePvr(const uint8_t* data, size_t size, bool withPayload, PvrInfo& info, const char** why)
{
    const char* dummy;
    // Bound to a local when the caller wants no reason, so the checks below can assign it
    // unconditionally.
    const char*& reason = why ? *why : dummy;
    info = PvrInfo();
    if (!data || size < kHeaderBytes)
        return reason = "file shorter than a PVR header", false;
    if (std::memcmp(data + 44, "PVR!", 4) != 0)
        return reason = "no PVR! tag", false;
    info.height = ReadU32(data + 4);
    info.width = ReadU32(data + 8);
    info.pixelType = data[16];
    info.surfaceFormat = PvrSurfaceFormat(info.pixelType);
    if (info.surfaceFormat == 0)
        return reason = "unsupported pixel type", false;
    if (info.width == 0 || info.height == 0 || info.width > 65535 || info.height > 65535)
        return reason = "picture size out of range", false;
    // Header-only callers stop here with payload still null.
    if (!withPayload)
        return true;
    const uint32_t stated = ReadU32(data + 20);
    // Even 65535 x 65535 at 4 bytes a pixel, about 17 billion, fits the 64-bit result.
    const uint64_t need = TopLevelBytes(info.pixelType, info.width, info.height, stated);
    // Further mipmap levels may follow; only the top level is uploaded, but all
    // of it must be inside the file because GL reads that much regardless.
    if (need == 0 || need > size - kHeaderBytes)
        return reason = "payload shorter than the picture", false;
    info.payload = data + kHeaderBytes;
    info.payloadBytes = static_cast<uint32_t>(need);
    return true;
}

CPvrUnpacked::~CPvrUnpacked()
{
    std::free(m_Heap);
}

// Clears the previous result first, so any failure leaves out empty and an object can be reused.
bool UnpackPvrLzo(const uint8_t* data, size_t size, CPvrUnpacked& out)
{
    std::free(out.m_Heap);
    out.m_Heap = nullptr;
    out.m_Data = nullptr;
    out.m_Size = 0;
    if (!g_LzoReady)
    {
        if (lzo_init() != LZO_E_OK)
        {
            qv::diag::CLog::Instance().Write("texman", qv::diag::LogError, "LZO library could not be initialised");
            return false;
        }
        g_LzoReady = true;
    }
    if (!data || size < 8)
    {
        qv::diag::CLog::Instance().Write("texman", qv::diag::LogError, "Packed PVR is too short (%zu bytes)", size);
        return false;
    }
    // The last 8 bytes are the trailer, so a 1008-byte file holds a 1000-byte stream.
    const uint32_t stated = ReadU32(data + size - 4);
    if (stated == 0 || stated > kPvrMaxUnpackedBytes)
    {
        qv::diag::CLog::Instance().Write("texman", qv::diag::LogError, "Packed PVR states a size of %u bytes", stated);
        return false;
    }
    uint8_t* target = g_UnpackBuffer;
    if (stated > kPvrUnpackBufferBytes)
    {
        out.m_Heap = static_cast<uint8_t*>(std::malloc(stated));
        if (!out.m_Heap)
            return false;
        target = out.m_Heap;
    }
    // Goes in as the capacity of target and comes back as the number of bytes written.
    lzo_uint produced = stated;
    const int status = lzo1x_decompress_safe(data, size - 8, target, &produced, nullptr);
    if (status != LZO_E_OK || produced != stated)
    {
        qv::diag::CLog::Instance().Write("texman", qv::diag::LogError,
                                         "Packed PVR is corrupt (LZO status %d, %lu of %u bytes)", status,
                                         static_cast<unsigned long>(produced), stated);
        std::free(out.m_Heap);
        out.m_Heap = nullptr;
        return false;
    }
    out.m_Data = target;
    out.m_Size = stated;
    return true;
}

bool CPvrPixels::Read(const char* path, bool withPayload, const char** why)
{
    m_Info = PvrInfo();
    if (!path || !*path)
        return false;
    // Kept as a member because the payload of an unpacked file points into its data.
    m_File.reset(new CDataFile(path));
    if (!*m_File)
        return false;
    const uint8_t* data = m_File->Data();
    size_t size = m_File->Size();
    // Matches the text anywhere in the path, and only in lower case.
    if (std::strstr(path, ".pvrlzo"))
    {
        if (!UnpackPvrLzo(data, size, m_Unpacked))
            return false;
        data = m_Unpacked.Data();
        size = m_Unpacked.Size();
    }
    return ParsePvr(data, size, withPayload, m_Info, why);
}

bool CPvrPixels::Load(const char* path)
{
    // Stays empty when the file is missing or unpacking fails, so only ParsePvr's reasons are
    // logged here.
    const char* why = "";
    if (Read(path, true, &why))
        return true;
    if (why && *why)
        qv::diag::CLog::Instance().Write("texman", qv::diag::LogError, "PVR \"%s\" refused: %s", path, why);
    return false;
}

} // namespace imagelib
} // namespace misc
} // namespace qv

// A packed file is unpacked in full even to measure it, which may reuse the shared buffer. The
// out-values are untouched on failure.
bool GetPvrImageInfo(const char* path, uint32_t* width, uint32_t* height, int* surfaceFormat)
{
    qv::misc::imagelib::CPvrPixels pvr;
    if (!pvr.LoadHeader(path))
        return false;
    if (width)
        *width = pvr.Info().width;
    if (height)
        *height = pvr.Info().height;
    if (surfaceFormat)
        *surfaceFormat = pvr.Info().surfaceFormat;
    return true;
}
