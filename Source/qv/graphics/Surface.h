#pragma once
// Texture surfaces: one GL texture with its size, pixel format, an optional CPU
// copy of its pixels (always 0xAARRGGBB words, top row first), a reference
// count, state flags and its place in the process-wide least-recently-used
// list. Surfaces live in a CSurfacePool (owned by the texture manager) and are
// handed out as pointers into it.
#include <cstddef>
#include <cstdint>
#include <list>

#include "qv/misc/String.h"

namespace qv::graphics {

class CSurface;

/// What surfaces need of the texture manager: loading an on-demand surface and
/// counting texture memory. The texture manager installs itself with
/// SetSurfaceHost; without a host on-demand surfaces stay without texture.
class CSurfaceHost
{
public:
    virtual ~CSurfaceHost() = default;
    /// Creates the surface's texture and fills it (CPU copy or image file).
    virtual bool LoadSurface(CSurface& surface) = 0;
    /// Adds (or with a negative value removes) texture memory in bytes.
    virtual void AddTextureMemory(int64_t bytes) = 0;
};
CSurfaceHost* GetSurfaceHost();
void SetSurfaceHost(CSurfaceHost* host);

/// Pixel formats of a surface.
enum SurfaceFormat : uint8_t
{
    FormatARGB8888 = 1, ///< 32-bit words 0xAARRGGBB (bytes B, G, R, A)
    FormatRGBA8888 = 2, ///< bytes R, G, B, A
    FormatARGB4444 = 3,
    FormatRGBA4444 = 4,
    FormatRGB565 = 5,
    FormatARGB1555 = 6,
    FormatRGBA5551 = 7,
    FormatPVRTC4 = 8,   ///< not supported here
    FormatPVRTC2 = 9,   ///< not supported here
    FormatETC1 = 10,    ///< not supported here
    FormatDXT1 = 11,
    FormatDXT3 = 13,
    FormatDXT5 = 15,
};

/// Bits per pixel of a format (0 for format 0 and above 15).
unsigned GetFormatBitsPerPixel(unsigned format);

class CSurface
{
public:
    /// Surface flags.
    enum : uint8_t
    {
        FlagOnDemand = 2,     ///< pixels come from its file when first needed
        FlagUnloaded = 4,     ///< an on-demand surface whose texture was released
        FlagRenderTarget = 8, ///< may be drawn into; released on graphics re-initialisation
    };

    CSurface(uint16_t width, uint16_t height, uint8_t flags);
    ~CSurface();
    CSurface(const CSurface&) = delete;
    CSurface& operator=(const CSurface&) = delete;

    /// The GL texture name, loading an on-demand surface first; refreshes the
    /// last use (once per value of the time manager's g_CurrentTimeMs, whole
    /// ms). 0 when there is no texture.
    uint32_t GetTextureName();
    /// The GL name without loading or touching (0 = none).
    uint32_t GetRawTextureName() const { return m_TextureName; }

    /// Deletes the texture, uncounts its memory, leaves the list, frees the CPU copy.
    void ReleaseTexture();
    /// ReleaseTexture and mark unloaded.
    void Unload();
    /// Loads the surface again through the host; clears the unloaded flag.
    void Reload();

    /// A zeroed CPU copy of width x height words (an old one is freed first).
    void CreateBuffer();
    void DropBuffer();
    /// Puts `pixels` (width x height words from malloc, now the surface's) in
    /// place of the CPU copy and hands back the previous one (null when there
    /// was none), now the caller's to free or reuse.
    uint32_t* ExchangeBuffer(uint32_t* pixels);
    /// Uploads `pixels` (width x height words, format 1).
    bool UploadBits(const uint32_t* pixels);
    /// Uploads data of `format` (`bytes` long) into level 0; the size must match.
    bool Upload(const void* data, size_t bytes, unsigned width, unsigned height, unsigned format);
    /// Uploads the CPU copy.
    bool CommitBits();
    /// Reads the texture back into the CPU copy (both must exist).
    void LoadBuffer();

    /// Moves the surface to the head of the list with last use := stamp.
    void Touch(uint32_t stamp);
    /// Takes the surface out of the list.
    void RemoveFromList();

    bool IsValid() const { return m_TextureName != 0; }
    uint16_t GetWidth() const { return m_Width; }
    uint16_t GetHeight() const { return m_Height; }
    uint8_t GetFlags() const { return m_Flags; }
    void SetFlags(uint8_t flags) { m_Flags = flags; }
    uint8_t GetFormat() const { return m_Format; }
    void SetFormat(uint8_t format) { m_Format = format; }
    uint32_t GetByteSize() const { return m_ByteSize; }
    uint32_t GetLastUse() const { return m_LastUse; }
    uint32_t* GetPixels() { return m_Pixels; }
    const uint32_t* GetPixels() const { return m_Pixels; }
    uint16_t GetRefCount() const { return m_RefCount; }
    void AddRef() { ++m_RefCount; }
    void Release() { if (m_RefCount) --m_RefCount; }
    const qv::String<char, 120>& GetFileName() const { return *m_FileName; }
    /// The declared path; the string is not owned and must outlive the surface.
    void SetFileName(const qv::String<char, 120>* name);

    CSurface* GetNewer() const { return m_Newer; }
    CSurface* GetOlder() const { return m_Older; }
    /// Most and least recently used surfaces (null when the list is empty).
    static CSurface* GetListHead();
    static CSurface* GetListTail();

private:
    friend class CSurfacePool;
    bool MakeResident();
    bool InList() const;

    uint32_t m_TextureName = 0;
    uint32_t* m_Pixels = nullptr;
    uint16_t m_Width, m_Height;
    uint16_t m_RefCount = 0;
    uint8_t m_Flags;
    uint8_t m_Format = FormatARGB8888;
    uint32_t m_ByteSize = 0;
    uint32_t m_LastUse = 0;
    const qv::String<char, 120>* m_FileName;
    CSurface* m_Newer = nullptr;
    CSurface* m_Older = nullptr;
};

/// The surfaces of the process, with stable addresses.
class CSurfacePool
{
public:
    CSurfacePool() = default;
    CSurfacePool(const CSurfacePool&) = delete;
    CSurfacePool& operator=(const CSurfacePool&) = delete;

    /// A new surface without texture.
    CSurface* AddSurface(uint16_t width, uint16_t height, uint8_t flags);
    /// Creates the GL texture (storage for formats 1-7, none for DXT).
    bool CreateTexture(CSurface* surface);
    /// Creates a missing texture and uploads the CPU copy when there is one.
    void Restore(CSurface* surface);
    void RestoreAll();
    void ReleaseAll();
    void ReleaseRenderTargets();
    void UnloadOnDemand();
    /// Destroys every surface whose reference count is 0.
    void DeleteUnused();
    /// Destination := a copy of the source (size, render-target flag, pixels).
    bool CopySurface(CSurface* source, CSurface* destination);
    /// Destination := the source shrunk to width x height by box filtering.
    bool ResampleSurface(CSurface* source, CSurface* destination, uint16_t width, uint16_t height);
    size_t GetCount() const { return m_Surfaces.size(); }
    CSurface* FindByTextureName(uint32_t name);
    CSurface* FindByName(const char* name);

private:
    std::list<CSurface> m_Surfaces;
};

} // namespace qv::graphics
