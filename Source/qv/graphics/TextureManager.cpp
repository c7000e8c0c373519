/*
 * Builds the surfaces and named textures from the texture declarations, answers lookups by id and
 * keeps a running total of texture bytes under a limit. CreateTextures has to run before GetItem
 * can find anything; m_Textures follows the order of the index records, so a position found by the
 * declarations' search is also a position there. The manager registers as the surface host,
 * through which LoadSurface and AddTextureMemory are called. A total that grows past the limit
 * starts TrimToTarget, which unloads on-demand surfaces from the tail of the surface list.
 * Preloading works through a queue of raw surface pointers, one time slice per UpdatePreloading
 * call.
 */
#include "qv/graphics/TextureManager.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/imagelib/ImageLib.h"
#include "qv/misc/imagelib/PvrImage.h"

namespace qv::core {

using qv::diag::CLog;
using qv::diag::LogError;
using qv::graphics::CSurface;
using qv::graphics::CTexture;
using qv::graphics::TexImageRecord;

namespace {
constexpr const char* kTextureManagerChannel = "texman";

// The stamp is compared with a surface's last use for equality only, so its order after the cut to
// 32 bits does not matter.
uint32_t CurrentStamp()
{
    return static_cast<uint32_t>(g_CurrentTimeMs);
}
} // namespace

CTextureManager& CTextureManager::Instance()
{
    static CTextureManager* instance = new CTextureManager();
    return *instance;
}

CTextureManager::CTextureManager()
{
    qv::graphics::SetSurfaceHost(this);
}

CTextureManager::~CTextureManager()
{
    m_Textures.clear();
    // Only this manager's own registration is withdrawn; a host set later by someone else stays in
    // place.
    if (qv::graphics::GetSurfaceHost() == this)
        qv::graphics::SetSurfaceHost(nullptr);
}

void CTextureManager::CreateTextures(qv::graphics::CTextureDeclarations& decl)
{
    // The block address is compared as well as the object, because a reload can put another block
    // into the same declarations object.
    if (!decl.GetData() || (m_Created && m_Declarations == &decl && m_DeclarationData == decl.GetData()))
        return;
    m_Declarations = &decl;
    m_DeclarationData = decl.GetData();
    m_Created = true;
    // Moving the unique_ptr leaves the texture at its address, so pointers handed out by GetItem
    // earlier stay valid. The emptied entries remain in m_Textures until the clear below.
    for (std::unique_ptr<CTexture>& texture : m_Textures)
        m_Replaced.push_back(std::move(texture));
    const auto start = std::chrono::steady_clock::now();

    const uint32_t S = decl.GetSurfaceCount();
    std::vector<CSurface*> surfaces(S);
    std::vector<bool> localized(S, false);
    for (uint32_t i = 0; i < S; ++i)
    {
        const qv::graphics::TexSurfaceRecord* rec = decl.GetSurface(i);
        uint8_t flags = static_cast<uint8_t>(rec->Flags);
        if (m_LoadOnDemand)
            flags |= CSurface::FlagOnDemand | CSurface::FlagUnloaded;
        const char* path = rec->Path.c_str();
        uint32_t w = rec->Width, h = rec->Height;
        int format = rec->Format & 0xFF;
        // A localized file may differ from what the declarations say, so its size and format are
        // read from the file itself. A file that cannot be measured gets 0 x 0.
        if (qv::misc::CGamePack::Instance().HasLocalizedFile(path))
        {
            localized[i] = true;
            // The test matches ".pvrlzo" too, and LoadSurface makes the same one, so a file is
            // measured and loaded through the same kind of decoder.
            if (std::strstr(path, ".pvr"))
            {
                if (!GetPvrImageInfo(path, &w, &h, &format))
                    w = h = 0, format = 0;
            }
            else
            {
                // The same format number LoadSurface passes to Upload for images read by imagelib.
                format = 1;
                if (!qv::misc::imagelib::GetImageSize(path, &w, &h))
                    w = h = 0;
            }
            // The 16-bit casts below would turn a width of 65537 into 1, so an oversized image is
            // recorded as 0 x 0 instead.
            if (w > 65535 || h > 65535)
                w = h = 0;
        }
        CSurface* s = m_Pool.AddSurface(uint16_t(w), uint16_t(h), flags);
        s->SetFormat(static_cast<uint8_t>(format));
        s->SetFileName(&rec->Path);
        surfaces[i] = s;
    }

    const uint32_t N = decl.GetImageCount();
    m_Textures.clear();
    m_Textures.reserve(N);
    for (uint32_t i = 0; i < N; ++i)
    {
        // The texture is added before any of the "continue" exits, so entry i belongs to index
        // record i even when it ends up without a surface or frame table.
        m_Textures.emplace_back(new CTexture());
        CTexture& t = *m_Textures.back();
        const qv::graphics::TexImageIndexRecord* index = decl.GetIndex(i);
        const TexImageRecord* image = decl.GetImage(*index);
        const int si = decl.SurfaceIndexOfOffset(image->Surface);
        if (si < 0)
            continue; // the declarations were checked; this cannot happen
        CSurface* s = surfaces[size_t(si)];
        t.SetSurface(s);
        if (!localized[size_t(si)])
        {
            t.SetFrameTable(image, false);
            continue;
        }
        // A language copy may have another size and layout: the whole file is one frame.
        TexImageRecord* own = static_cast<TexImageRecord*>(std::calloc(1, sizeof(TexImageRecord) + sizeof(qv::graphics::UVRect)));
        if (!own)
            continue;
        // The id is copied so that GetItemId gives the declared id for a localized texture too.
        // Fields not set below stay zero from calloc, which means no animation and an empty frame
        // map.
        std::memcpy(&own->Id, &image->Id, sizeof own->Id);
        // A file with "_2!" in its path counts as double size: 512 x 256 pixels give a frame of
        // 256 x 128, while the UV rectangle still covers the whole file.
        const bool half = std::strstr(s->GetFileName().c_str(), "_2!") != nullptr;
        own->FrameWidth = static_cast<uint16_t>(half ? s->GetWidth() / 2 : s->GetWidth());
        own->FrameHeight = static_cast<uint16_t>(half ? s->GetHeight() / 2 : s->GetHeight());
        own->Durations[0] = 0;
        own->Durations[1] = -1;
        own->DurationCount = 1;
        own->FrameMap[0] = 255;
        own->FrameCount = 1;
        own->Frames()[0] = qv::graphics::UVRect{0.0f, 0.0f, 1.0f, 1.0f};
        t.SetFrameTable(own, true);
    }
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    CLog::Instance().Write(kTextureManagerChannel, qv::diag::LogTrace, "Texture information created in %dms", int(ms));
}

CTexture* CTextureManager::GetItem(const char* id)
{
    if (!id || !*id || !m_Created || !m_Declarations)
        return nullptr;
    const qv::String<char, 88> key(id);
    if (key.empty())
        return nullptr;
    const qv::graphics::TexImageIndexRecord* index = m_Declarations->FindImage(key);
    if (!index)
        return nullptr;
    const uint32_t i = m_Declarations->IndexOf(index);
    return i < m_Textures.size() ? m_Textures[i].get() : nullptr;
}

const CTexture* CTextureManager::GetItem(const char* id) const
{
    return const_cast<CTextureManager*>(this)->GetItem(id);
}

const char* CTextureManager::GetItemId(const CTexture& texture) const
{
    return texture.GetFrameTable() ? texture.GetFrameTable()->Id.c_str() : "";
}

bool CTextureManager::LoadSurface(CSurface& s)
{
    // The previous value is put back at the end, so a load started within another one does not end
    // the outer surface's protection from trimming.
    CSurface* const previous = m_Loading;
    m_Loading = &s;
    m_Pool.Restore(&s);
    // A surface with pixels in memory needs no file; otherwise the file fills the texture that
    // Restore has prepared.
    bool ok = s.GetPixels() != nullptr;
    if (!ok)
    {
        const char* path = s.GetFileName().c_str();
        if (std::strstr(path, ".pvr"))
        {
            ok = LoadPvrSurface(path, &s);
            if (!ok)
                CLog::Instance().Write(kTextureManagerChannel, LogError, "Cannot load surface data with pvrimagecontainer: \"%s\"",
                                       path);
        }
        else
        {
            qv::misc::imagelib::ImageBuffer image;
            ok = qv::misc::imagelib::LoadImage(path, image) &&
                 s.Upload(image.pixels, size_t(image.width) * image.height * 4, image.width, image.height, 1);
            if (!ok)
                CLog::Instance().Write(kTextureManagerChannel, LogError, "Cannot load surface data with imagelib: \"%s\"", path);
        }
    }
    m_Loading = previous;
    return ok;
}

void CTextureManager::AddTextureMemory(int64_t bytes)
{
    // The sum is formed in signed 64 bits and clamped: removing 150 bytes from a total of 100
    // gives 0, not a wrapped value near 4 GiB.
    const int64_t total = int64_t(m_LoadedBytes) + bytes;
    m_LoadedBytes = total < 0 ? 0 : total > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(total);
    // Only growth can start trimming; the releases made while trimming lower the total and do not
    // come back here.
    if (bytes > 0 && m_LoadedBytes > m_MemoryLimit)
        TrimToTarget();
}

void CTextureManager::TrimToTarget()
{
    // The batch flush may itself load a texture and raise the total; the flag keeps that from
    // starting a second walk inside this one.
    if (m_Trimming)
        return;
    m_Trimming = true;
    const uint32_t now = CurrentStamp();
    bool flushed = false;
    CSurface* s = CSurface::GetListTail();
    // With the default settings, passing 268435456 bytes trims down to 205520896, which leaves 60
    // MiB of room before the next pass. The walk also ends at the end of the list, so the total
    // can stay above the target when too few surfaces qualify.
    while (s && m_LoadedBytes > m_MemoryTarget)
    {
        // Read before Unload, so the walk does not depend on the links of a surface that has just
        // been unloaded.
        CSurface* next = s->GetNewer();
        // Surfaces drawn this frame may still have quads queued or be drawn
        // again right away; the one being loaded is needed now.
        if ((s->GetFlags() & CSurface::FlagOnDemand) && s != m_Loading && s->GetLastUse() != now && s->IsValid())
        {
            // The flush waits until a surface is really about to go and runs at most once per
            // pass.
            if (!flushed && m_BatchFlush)
            {
                m_BatchFlush();
                flushed = true;
            }
            s->Unload();
        }
        s = next;
    }
    m_Trimming = false;
}

CSurface* CTextureManager::CreateSurface(uint16_t width, uint16_t height)
{
    // Without FlagOnDemand the surface is passed over by TrimToTarget.
    CSurface* s = m_Pool.AddSurface(width, height, 0);
    m_Pool.CreateTexture(s);
    return s;
}

CSurface* CTextureManager::CreateMarkedSurface(uint16_t width, uint16_t height)
{
    CSurface* s = m_Pool.AddSurface(width, height, CSurface::FlagRenderTarget);
    m_Pool.CreateTexture(s);
    return s;
}

CSurface* CTextureManager::CopySurface(const CSurface& source)
{
    // Only the render-target bit is carried over, so a copy of an on-demand surface is not itself
    // on demand and trimming leaves it alone.
    CSurface* s = m_Pool.AddSurface(source.GetWidth(), source.GetHeight(),
                                    source.GetFlags() & CSurface::FlagRenderTarget);
    m_Pool.CopySurface(const_cast<CSurface*>(&source), s);
    return s;
}

bool CTextureManager::CopyTexture(const CTexture& source, CTexture& destination)
{
    if (!source.GetSurface())
        return false;
    // The assignment must come first: it also takes over the source's surface, and would overwrite
    // the new one if the order were reversed.
    destination = source;
    destination.SetSurface(CopySurface(*source.GetSurface()));
    return true;
}

void CTextureManager::UnloadAllOnDemandSurfaces()
{
    // Quads still queued need their textures, so they are drawn before any are unloaded.
    if (m_BatchFlush)
        m_BatchFlush();
    m_Pool.UnloadOnDemand();
}

void CTextureManager::DeleteAllGLTextures()
{
    m_Pool.ReleaseAll();
}

void CTextureManager::DeleteMarkedGLTextures()
{
    m_Pool.ReleaseRenderTargets();
}

void CTextureManager::RecreateGLTextures()
{
    m_Pool.RestoreAll();
}

void CTextureManager::DeleteUnusedSurfaces()
{
    // Preloading keeps raw pointers: drop the queue before surfaces can go.
    StopSurfacesPreloading();
    m_Pool.DeleteUnused();
}

CSurface* CTextureManager::FindSurfaceByGLTexture(uint32_t name)
{
    return m_Pool.FindByTextureName(name);
}

namespace {
struct PreloadCollect
{
    qv::graphics::CSurfacePool* pool;
    std::vector<CSurface*>* out;
};

void CollectSurface(void* user, const char* path)
{
    PreloadCollect* c = static_cast<PreloadCollect*>(user);
    // Files for which the pool has no surface are skipped.
    if (CSurface* s = c->pool->FindByName(path))
        c->out->push_back(s);
}
} // namespace

void CTextureManager::PreloadSurfacesByPrefix(const char* folder)
{
    StopSurfacesPreloading();
    if (!folder)
        return;
    PreloadCollect collect{&m_Pool, &m_PreloadQueue};
    qv::misc::CGamePack::Instance().EnumFiles(folder, CollectSurface, &collect);
    m_PreloadPosition = 0;
}

void CTextureManager::StopSurfacesPreloading()
{
    m_PreloadQueue.clear();
    m_PreloadPosition = 0;
}

void CTextureManager::UpdatePreloading()
{
    if (m_PreloadQueue.empty())
        return;
    const float start = CTimeManager::GetRealTime();
    // The clock is read after each load, so at least one surface is handled per call and a slow
    // one can overrun the limit. With loads of 4 ms each, the call returns after the third, at 12
    // ms.
    for (;;)
    {
        // The name is not used; the call is made for the loading it brings about.
        m_PreloadQueue[m_PreloadPosition++]->GetTextureName();
        if (m_PreloadPosition >= m_PreloadQueue.size())
        {
            // Emptying the queue is what makes IsPreloading turn false.
            StopSurfacesPreloading();
            return;
        }
        if (CTimeManager::GetRealTime() - start >= 10.0f)
            return;
    }
}

const char* CTextureManager::GetSurfacePath(const CSurface& surface) const
{
    return surface.GetFileName().c_str();
}

} // namespace qv::core

bool LoadPvrSurface(const char* path, qv::graphics::CSurface* surface)
{
    if (!surface)
        return false;
    qv::misc::imagelib::CPvrPixels pvr;
    if (!pvr.Load(path))
        return false;
    // The payload belongs to the decoder object, which lives until the upload has returned.
    const qv::misc::imagelib::PvrInfo& info = pvr.Info();
    return surface->Upload(info.payload, info.payloadBytes, info.width, info.height, unsigned(info.surfaceFormat));
}
