/*
 * Keeps GPU textures, their optional CPU pixel copies and a process-wide list ordered by last use
 * in step with one another. A pool owns the surfaces; GPU work goes through the resource device,
 * while loading on demand and memory counting go through the installed host. Asking for a texture
 * name may trigger a load and then moves the surface to the list head. Releasing a texture also
 * uncounts its bytes, unlinks the surface and frees its CPU copy, so code that wants to keep the
 * pixels must detach them first.
 */
#include "qv/graphics/Surface.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "qv/core/TimeManager.h"
#include "qv/graphics/GraphicsLog.h"
#include "qv/graphics/ResourceDevice.h"
#include "qv/misc/ElementFollowers.h"

namespace qv::graphics {
namespace {

CSurfaceHost* g_SurfaceHost = nullptr;
CSurface* g_Head = nullptr; // most recently used
CSurface* g_Tail = nullptr; // least recently used

// One shared string stands in for a missing file name, so m_FileName is never null and can be
// dereferenced unchecked.
const qv::String<char, 120>& EmptyName()
{
    static const qv::String<char, 120> empty;
    return empty;
}

struct FormatInfo
{
    unsigned Bits;
    bool Compressed;
    bool Supported; ///< the GPU takes it (the PVRTC kinds are not)
};

// Bits can be nonzero for a format the GPU does not take, so callers must test Supported as well.
// Format 8, for example, gives 4 bits but is unsupported.
FormatInfo GetFormatInfo(unsigned format)
{
    switch (format)
    {
    case 1: case 2: return {32, false, true};
    case 3: case 4: case 5: case 6: case 7: return {16, false, true};
    case 8: return {4, false, false};
    case 9: return {2, false, false};
    case 10: return {4, false, false};
    case 11: return {4, true, true};
    case 12: return {8, false, false};
    case 13: return {8, true, true};
    case 14: return {8, false, false};
    case 15: return {8, true, true};
    default: return {0, false, false};
    }
}

// A count of 0 still requests one word, because calloc may return null for zero bytes and a null
// m_Pixels means that there is no CPU copy. The memory must be released with std::free.
uint32_t* AllocPixels(size_t count) { return static_cast<uint32_t*>(std::calloc(count ? count : 1, 4)); }

} // namespace

CSurfaceHost* GetSurfaceHost() { return g_SurfaceHost; }
void SetSurfaceHost(CSurfaceHost* host) { g_SurfaceHost = host; }

unsigned GetFormatBitsPerPixel(unsigned format) { return GetFormatInfo(format).Bits; }

// ---------------------------------------------------------------- CSurface

CSurface::CSurface(uint16_t width, uint16_t height, uint8_t flags)
    : m_Width(width), m_Height(height), m_Flags(flags), m_FileName(&EmptyName())
{
}

CSurface::~CSurface()
{
    qv::misc::ForgetElementsOf(this); // what scripts hold of the surface goes with it
    ReleaseTexture();
    RemoveFromList(); // a surface stamped without a texture still leaves the list
    // ReleaseTexture returns early when there is no texture, so a CPU copy can still be present
    // here; otherwise the pointer is already null and free ignores it.
    std::free(m_Pixels);
    m_Pixels = nullptr;
}

void CSurface::SetFileName(const qv::String<char, 120>* name) { m_FileName = name ? name : &EmptyName(); }

CSurface* CSurface::GetListHead() { return g_Head; }
CSurface* CSurface::GetListTail() { return g_Tail; }

// Success is judged by the texture name, not by the host's result. A host must create the texture
// before it uploads or calls CreateBuffer from LoadSurface, because those methods come back here
// and would start another load while the name is still 0.
bool CSurface::MakeResident()
{
    if (m_TextureName || !(m_Flags & FlagOnDemand))
        return m_TextureName != 0;
    if (g_SurfaceHost)
        g_SurfaceHost->LoadSurface(*this);
    m_Flags &= static_cast<uint8_t>(~FlagUnloaded);
    return m_TextureName != 0;
}

uint32_t CSurface::GetTextureName()
{
    MakeResident();
    const uint32_t clock = static_cast<uint32_t>(g_CurrentTimeMs);
    // Repeated requests within the same millisecond skip the relinking.
    if (clock != m_LastUse)
        Touch(clock);
    return m_TextureName;
}

void CSurface::ReleaseTexture()
{
    if (!m_TextureName)
        return;
    GetResourceDevice().DeleteTexture(m_TextureName);
    m_TextureName = 0;
    // The size is widened to a signed type before negation, since negating the unsigned 32-bit
    // value would wrap to a large positive number.
    if (g_SurfaceHost && m_ByteSize)
        g_SurfaceHost->AddTextureMemory(-static_cast<int64_t>(m_ByteSize));
    m_ByteSize = 0;
    RemoveFromList();
    DropBuffer();
}

void CSurface::Unload()
{
    // The release comes first and the flag stays set until the next load, which makes RestoreAll
    // pass over this surface.
    ReleaseTexture();
    m_Flags |= FlagUnloaded;
}

void CSurface::Reload()
{
    if (g_SurfaceHost)
        g_SurfaceHost->LoadSurface(*this);
    m_Flags &= static_cast<uint8_t>(~FlagUnloaded);
}

void CSurface::CreateBuffer()
{
    DropBuffer();
    MakeResident();
    m_Pixels = AllocPixels(size_t(m_Width) * m_Height);
}

void CSurface::DropBuffer()
{
    std::free(m_Pixels);
    m_Pixels = nullptr;
}

// Only the pointers change hands; the texture keeps its old contents until CommitBits is called.
uint32_t* CSurface::ExchangeBuffer(uint32_t* pixels)
{
    uint32_t* previous = m_Pixels;
    m_Pixels = pixels;
    return previous;
}

bool CSurface::UploadBits(const uint32_t* pixels)
{
    MakeResident();
    return Upload(pixels, size_t(m_Width) * m_Height * 4, m_Width, m_Height, FormatARGB8888);
}

bool CSurface::Upload(const void* data, size_t bytes, unsigned width, unsigned height, unsigned format)
{
    MakeResident();
    if (width != m_Width || height != m_Height)
        return false;
    // By now an on-demand load has been tried, so a name of 0 means there is nothing to upload
    // into.
    if (!m_TextureName || !data)
        return false;

    const FormatInfo info = GetFormatInfo(format);
    if (info.Supported && !info.Compressed)
    {
        GetResourceDevice().UploadTexture(m_TextureName, format, width, height, data, bytes);
        return true;
    }
    if (info.Supported)
    {
        // The compressed upload defines the storage; the GPU reads exactly the
        // block data of the full size, so the caller's byte count must cover it.
        const size_t needed = size_t((width + 3) / 4) * ((height + 3) / 4) * (info.Bits == 4 ? 8 : 16);
        // Blocks cover 4 x 4 pixels and partial blocks count whole: 5 x 5 pixels need 2 x 2
        // blocks, which is 32 bytes at 4 bits per pixel and 64 at 8. Surplus bytes are not passed
        // on.
        if (bytes < needed)
        {
            GraphicsLog("surface", 3, "compressed upload of %zu bytes is short of %zu", bytes, needed);
            return false;
        }
        GetResourceDevice().UploadTexture(m_TextureName, format, width, height, data, needed);
        return true;
    }
    GraphicsLog("surface", 3, "unknown surface format for mac platform: %d", static_cast<int>(format));
    return false;
}

bool CSurface::CommitBits()
{
    if (!m_TextureName)
    {
        if (!(m_Flags & FlagOnDemand) || !MakeResident())
            return false;
    }
    // Tested after the load, because the host receives the surface by reference and may replace
    // its buffer.
    if (!m_Pixels)
        return false;
    return UploadBits(m_Pixels);
}

// The buffer must hold width x height words, as the read-back fills that many without being told a
// size.
void CSurface::LoadBuffer()
{
    MakeResident();
    if (!m_TextureName || !m_Pixels)
        return;
    // Only format-1-sized storage can be read into the CPU copy as words; a
    // compressed or 16-bit texture reads back converted by GL, which is fine.
    GetResourceDevice().ReadTexture(m_TextureName, m_Pixels);
}

// A surface alone in the list has no neighbours, so the head and tail must be compared too.
bool CSurface::InList() const { return m_Newer || m_Older || g_Head == this || g_Tail == this; }

void CSurface::Touch(uint32_t stamp)
{
    m_LastUse = stamp;
    // The stamp is already refreshed, and a surface at the head needs no relinking.
    if (g_Head == this)
        return;
    if (InList())
        RemoveFromList();
    // Insert at the head.
    m_Newer = nullptr;
    m_Older = g_Head;
    if (g_Head)
        g_Head->m_Newer = this;
    g_Head = this;
    if (!g_Tail)
        g_Tail = this;
}

void CSurface::RemoveFromList()
{
    if (!InList())
        return;
    // A missing neighbour means the surface is at that end, so the head or tail moves to the other
    // neighbour. For a lone surface both become null.
    if (m_Newer)
        m_Newer->m_Older = m_Older;
    else
        g_Head = m_Older;
    if (m_Older)
        m_Older->m_Newer = m_Newer;
    else
        g_Tail = m_Newer;
    m_Newer = m_Older = nullptr;
}

// ---------------------------------------------------------------- CSurfacePool

CSurface* CSurfacePool::AddSurface(uint16_t width, uint16_t height, uint8_t flags)
{
    // A std::list never moves its elements, which the handed-out pointers and the newer/older
    // links depend on.
    m_Surfaces.emplace_back(width, height, flags);
    return &m_Surfaces.back();
}

bool CSurfacePool::CreateTexture(CSurface* s)
{
    if (!s)
        return false;
    if (s->m_TextureName)
    {
        // A second creation replaces the texture but keeps the CPU copy.
        uint32_t* pixels = s->m_Pixels;
        // Detached first, because ReleaseTexture frees whatever CPU copy the surface still holds.
        s->m_Pixels = nullptr;
        s->ReleaseTexture();
        s->m_Pixels = pixels;
    }
    s->m_TextureName = GetResourceDevice().CreateTexture(s->m_Format, s->m_Width, s->m_Height);
    const FormatInfo info = GetFormatInfo(s->m_Format);
    // The product is formed in 64 bits because width x height x bits can exceed 32 bits. For
    // example, 256 x 256 at 32 bits gives 262144 bytes.
    s->m_ByteSize = static_cast<uint32_t>(uint64_t(s->m_Width) * s->m_Height * info.Bits / 8);
    if (!info.Supported)
    {
        GraphicsLog("texman", 3, "unknown format for mac texture: %d", static_cast<int>(s->m_Format));
        // A size of 0 keeps unsupported formats out of the memory count, both here and on release.
        s->m_ByteSize = 0;
    }
    if (g_SurfaceHost && s->m_ByteSize)
        g_SurfaceHost->AddTextureMemory(s->m_ByteSize);
    return true;
}

void CSurfacePool::Restore(CSurface* s)
{
    if (!s)
        return;
    // Creating the texture directly means the upload below finds a name and does not ask the host
    // to load.
    if (!s->m_TextureName)
        CreateTexture(s);
    if (s->m_Pixels)
        s->UploadBits(s->m_Pixels);
}

void CSurfacePool::RestoreAll()
{
    for (CSurface& s : m_Surfaces)
        if (!(s.m_Flags & CSurface::FlagUnloaded))
            Restore(&s);
}

void CSurfacePool::ReleaseAll()
{
    for (CSurface& s : m_Surfaces)
        s.ReleaseTexture();
}

void CSurfacePool::ReleaseRenderTargets()
{
    for (CSurface& s : m_Surfaces)
        if (s.m_Flags & CSurface::FlagRenderTarget)
            s.ReleaseTexture();
}

void CSurfacePool::UnloadOnDemand()
{
    for (CSurface& s : m_Surfaces)
        if (s.m_Flags & CSurface::FlagOnDemand)
            s.Unload();
}

void CSurfacePool::DeleteUnused()
{
    // New surfaces start with a count of 0, so one without an AddRef goes too. The destructor
    // releases its texture and unlinks it; pointers to it become invalid, while those to other
    // surfaces stay good.
    m_Surfaces.remove_if([](const CSurface& s) { return s.m_RefCount == 0; });
}

bool CSurfacePool::CopySurface(CSurface* source, CSurface* destination)
{
    if (!source || !destination || source == destination)
        return false;
    // Must be read before ReleaseTexture, which frees the buffer and would hide that there was
    // one.
    const bool keepCopy = destination->m_Pixels != nullptr;
    destination->ReleaseTexture();
    destination->DropBuffer();
    destination->m_Width = source->m_Width;
    destination->m_Height = source->m_Height;
    // Dropping the on-demand flag stops a later load from replacing the copied pixels.
    destination->m_Flags = source->m_Flags & CSurface::FlagRenderTarget;
    destination->m_Format = FormatARGB8888;
    CreateTexture(destination);

    const size_t count = size_t(source->m_Width) * source->m_Height;
    bool tempSource = false;
    if (!source->m_Pixels)
    {
        source->m_Pixels = AllocPixels(count);
        tempSource = true;
        // If the source has no texture even after a load attempt, the buffer stays zeroed and
        // zeros are copied.
        source->LoadBuffer();
    }
    destination->m_Pixels = AllocPixels(count);
    std::memcpy(destination->m_Pixels, source->m_Pixels, count * 4);
    destination->UploadBits(destination->m_Pixels);
    // A destination that had no CPU copy gets none: it was made for this upload only.
    if (!keepCopy)
        destination->DropBuffer();
    if (tempSource)
        source->DropBuffer();
    return true;
}

bool CSurfacePool::ResampleSurface(CSurface* source, CSurface* destination, uint16_t width, uint16_t height)
{
    if (!source || !destination || source == destination || width == 0 || height == 0)
        return false;
    destination->ReleaseTexture();
    destination->DropBuffer();
    destination->m_Width = width;
    destination->m_Height = height;
    destination->m_Flags = source->m_Flags & CSurface::FlagRenderTarget;
    destination->m_Format = FormatARGB8888;
    CreateTexture(destination);

    bool tempSource = false;
    if (!source->m_Pixels)
    {
        source->CreateBuffer();
        source->LoadBuffer();
        tempSource = true;
    }
    // The destination gets its own CPU copy to write into.
    destination->m_Pixels = AllocPixels(size_t(width) * height);

    const unsigned sw = source->m_Width, sh = source->m_Height;
    // Source pixels per destination pixel. Shrinking 4 columns to 2 gives 2.0, so the boxes start
    // at columns 0 and 2; enlarging 2 to 4 gives 0.5, and the starts are 0, 0, 1, 1.
    const float ky = static_cast<float>(sh) / height;
    const float kx = static_cast<float>(sw) / width;
    // Enlarging gives boxes below one pixel: sample one source pixel instead of
    // dividing by an empty box.
    const unsigned boxH = ky >= 1.0f ? static_cast<unsigned>(ky) : 1u;
    const unsigned boxW = kx >= 1.0f ? static_cast<unsigned>(kx) : 1u;
    const unsigned area = boxH * boxW;
    const uint32_t* src = source->m_Pixels;
    for (unsigned i = 0; i < height; ++i)
    {
        const unsigned row0 = static_cast<unsigned>(i * ky);
        for (unsigned j = 0; j < width; ++j)
        {
            const unsigned col0 = static_cast<unsigned>(j * kx);
            uint32_t sum[4] = {0, 0, 0, 0};
            for (unsigned r = row0; r < row0 + boxH; ++r)
            {
                // Clamping keeps the index inside the source should float rounding push a box past
                // the last row.
                const unsigned rr = r < sh ? r : sh - 1;
                for (unsigned c = col0; c < col0 + boxW; ++c)
                {
                    const unsigned cc = c < sw ? c : sw - 1;
                    const uint32_t p = src[size_t(rr) * sw + cc];
                    // Each byte is summed separately so that no carry spills into the next
                    // channel. Averaging 0xFF and 0x00 gives 255 / 2 = 127, since the division
                    // truncates.
                    for (int b = 0; b < 4; ++b)
                        sum[b] += (p >> (8 * b)) & 0xFF;
                }
            }
            uint32_t out = 0;
            for (int b = 0; b < 4; ++b)
                out |= ((sum[b] / area) & 0xFF) << (8 * b);
            destination->m_Pixels[size_t(i) * width + j] = out;
        }
    }
    destination->CommitBits();
    if (tempSource)
        source->DropBuffer();
    return true;
}

// A name of 0 finds nothing, as surfaces without a texture are skipped. The comparison uses
// GetTextureName, so the textured surfaces visited on the way are marked as used.
CSurface* CSurfacePool::FindByTextureName(uint32_t name)
{
    for (CSurface& s : m_Surfaces)
        if (s.m_TextureName && s.GetTextureName() == name)
            return &s;
    return nullptr;
}

// The comparison is exact and case-sensitive, and the first surface in pool order wins when names
// repeat.
CSurface* CSurfacePool::FindByName(const char* name)
{
    if (!name)
        return nullptr;
    for (CSurface& s : m_Surfaces)
        if (std::strcmp(s.m_FileName->c_str(), name) == 0)
            return &s;
    return nullptr;
}

} // namespace qv::graphics
