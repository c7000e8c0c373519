#pragma once
// qv::core::CTextureManager: owns every texture surface and the table of named
// textures built from the texture declarations; loads surfaces on demand,
// keeps texture memory under a limit by unloading the least recently used
// on-demand surfaces, and preloads a folder's surfaces a few ms per frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/TextureDeclarations.h"

namespace qv::core {

class CTextureManager final : public qv::graphics::CSurfaceHost
{
public:
    /// Surface flag of paths marked "!nearest" in the declarations.
    enum : uint8_t { FlagNearest = 16 };

    /// The one manager (created on first use, never destroyed).
    static CTextureManager& Instance();

    CTextureManager();
    ~CTextureManager() override;
    CTextureManager(const CTextureManager&) = delete;
    CTextureManager& operator=(const CTextureManager&) = delete;

    void SetLoadOnDemand(bool on) { m_LoadOnDemand = on; }
    bool GetLoadOnDemand() const { return m_LoadOnDemand; }
    /// Bytes of texture memory above which trimming starts (256 MiB by default).
    void SetMemoryLimit(uint32_t bytes) { m_MemoryLimit = bytes; }
    /// Bytes trimming brings the total down to (196 MiB by default).
    void SetMemoryTarget(uint32_t bytes) { m_MemoryTarget = bytes; }
    uint32_t GetMemoryLimit() const { return m_MemoryLimit; }
    uint32_t GetMemoryTarget() const { return m_MemoryTarget; }
    uint32_t GetLoadedBytes() const { return m_LoadedBytes; }

    /// Called before a texture is deleted by trimming, so quads still queued
    /// in the render device's batch are drawn with the right texture first.
    void SetBatchFlush(std::function<void()> flush) { m_BatchFlush = std::move(flush); }

    /// Builds one surface per declared file and one texture per declared
    /// image. Given again the declarations (and data) in force it does
    /// nothing; given others, the lookups answer from theirs from then on,
    /// and the textures built before stay valid until the manager goes (fonts,
    /// particles and widgets may still hold them). The declarations must
    /// outlive the manager's textures.
    void CreateTextures(qv::graphics::CTextureDeclarations& declarations);
    /// The texture declared under id, or null (null/empty id, unknown id,
    /// textures not created).
    qv::graphics::CTexture* GetItem(const char* id);
    const qv::graphics::CTexture* GetItem(const char* id) const;
    /// The id text in the texture's frame table ("" without one).
    const char* GetItemId(const qv::graphics::CTexture& texture) const;

    /// Creates the surface's texture and fills it from its CPU copy or file.
    bool LoadSurface(qv::graphics::CSurface& surface) override;
    void AddTextureMemory(int64_t bytes) override;
    void AddLoadedBytes(uint32_t bytes) { AddTextureMemory(bytes); }
    void SubLoadedBytes(uint32_t bytes) { AddTextureMemory(-int64_t(bytes)); }

    /// A free-standing surface with its texture made at once (never trimmed).
    qv::graphics::CSurface* CreateSurface(uint16_t width, uint16_t height);
    /// The same with the render-target flag (8).
    qv::graphics::CSurface* CreateMarkedSurface(uint16_t width, uint16_t height);
    /// A new surface holding the source's pixels.
    qv::graphics::CSurface* CopySurface(const qv::graphics::CSurface& source);
    /// Destination := a copy of source, then referring to a copy of its surface.
    bool CopyTexture(const qv::graphics::CTexture& source, qv::graphics::CTexture& destination);

    void UnloadAllOnDemandSurfaces();
    void DeleteAllGLTextures();
    void DeleteMarkedGLTextures();
    void RecreateGLTextures();
    void DeleteUnusedSurfaces();
    qv::graphics::CSurface* FindSurfaceByGLTexture(uint32_t name);

    /// Queues the pool surfaces of every file the game pack lists under folder.
    void PreloadSurfacesByPrefix(const char* folder);
    void StopSurfacesPreloading();
    /// Once per frame: loads queued surfaces for up to about 10 ms (one at least).
    void UpdatePreloading();
    bool IsPreloading() const { return !m_PreloadQueue.empty(); }

    size_t GetSurfaceCount() const { return m_Pool.GetCount(); }
    const char* GetSurfacePath(const qv::graphics::CSurface& surface) const;
    qv::graphics::CSurfacePool& GetPool() { return m_Pool; }
    int GetTextureCount() const { return static_cast<int>(m_Textures.size()); }

private:
    void TrimToTarget();

    qv::graphics::CSurfacePool m_Pool;
    bool m_LoadOnDemand = true;
    bool m_Created = false;
    qv::graphics::CTextureDeclarations* m_Declarations = nullptr;
    const uint8_t* m_DeclarationData = nullptr;
    std::vector<std::unique_ptr<qv::graphics::CTexture>> m_Textures;
    std::vector<std::unique_ptr<qv::graphics::CTexture>> m_Replaced;
    std::vector<qv::graphics::CSurface*> m_PreloadQueue;
    size_t m_PreloadPosition = 0;
    uint32_t m_LoadedBytes = 0;
    uint32_t m_MemoryLimit = 268435456;
    uint32_t m_MemoryTarget = 205520896;
    qv::graphics::CSurface* m_Loading = nullptr;
    bool m_Trimming = false;
    std::function<void()> m_BatchFlush;
};

} // namespace qv::core

/// Uploads a ".pvr"/".pvrlzo" file's top level, as the PVR decoder hands it
/// over, into a surface created beforehand with the file's width and height.
bool LoadPvrSurface(const char* path, qv::graphics::CSurface* surface);
