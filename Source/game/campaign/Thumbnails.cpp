// Level thumbnails: the captured picture kept per level entry, its JPEG entry
// "<file>_thumbnail" in the campaign's container, and the textures menus show.
//
// The JPEG bytes only ever travel through memory and the container: nothing
// here writes a file, so no name read from a campaign can choose a path.
//
// Textures: each level entry owns the texture it made (a counted reference to
// a free-standing surface); the campaign's thumbnails list holds further
// references. The surface stays alive while any of them does, and the texture
// manager reclaims it once the last reference is gone.
#include "game/campaign/Campaign.h"

#include <turbojpeg.h>

#include <cstring>
#include <memory>

#include "qv/diag/Log.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/TextureManager.h"
#include "qv/misc/SimpleArchive.h"
#include "qv/misc/StringUtils.h"
#include "qv/misc/imagelib/ImageLib.h"

namespace kd {
namespace le {

namespace {

const char* const kThumbnailChannel = "campaign";
const char* const kStockPicture = "backgrounds_static_blackgradient";
constexpr int kJpegQuality = 70;

std::wstring ThumbnailEntry(const std::wstring& file) { return file + L"_thumbnail"; }

struct TurboHandle
{
    explicit TurboHandle(tjhandle h) : handle(h) {}
    ~TurboHandle()
    {
        if (handle)
            tjDestroy(handle);
    }
    TurboHandle(const TurboHandle&) = delete;
    TurboHandle& operator=(const TurboHandle&) = delete;
    tjhandle handle;
};

/// Baseline JPEG of 0xAARRGGBB words (alpha dropped), three RGB components,
/// libjpeg's default 2x2 chroma subsampling. False with the coder's message.
bool EncodeJpeg(const uint32_t* pixels, uint32_t width, uint32_t height, int quality, std::vector<char>& out,
                std::string& error)
{
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    for (size_t i = 0, n = size_t(width) * height; i < n; ++i)
    {
        rgb[i * 3] = static_cast<unsigned char>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<unsigned char>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<unsigned char>(pixels[i]);
    }
    TurboHandle coder(tjInitCompress());
    if (!coder.handle)
    {
        error = tjGetErrorStr2(nullptr);
        return false;
    }
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(coder.handle, rgb.data(), static_cast<int>(width), 0, static_cast<int>(height), TJPF_RGB, &jpeg,
                    &size, TJSAMP_420, quality, 0) != 0)
    {
        error = tjGetErrorStr2(coder.handle);
        tjFree(jpeg);
        return false;
    }
    out.assign(reinterpret_cast<const char*>(jpeg), reinterpret_cast<const char*>(jpeg) + size);
    tjFree(jpeg);
    return true;
}

/// Decodes a JPEG held in memory into 0xFFRRGGBB words. Any fault of the data,
/// a warning included (a stream cut short reads as one), fails the decode:
/// the coder stops at once instead of reading past the block or inventing the
/// missing rows.
bool DecodeJpeg(const std::vector<char>& data, std::vector<uint32_t>& pixels, uint32_t& width, uint32_t& height,
                std::string& error)
{
    TurboHandle coder(tjInitDecompress());
    if (!coder.handle)
    {
        error = tjGetErrorStr2(nullptr);
        return false;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data.data());
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(coder.handle, bytes, static_cast<unsigned long>(data.size()), &w, &h, &subsampling,
                            &colorspace) != 0)
    {
        error = tjGetErrorStr2(coder.handle);
        return false;
    }
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535 ||
        uint64_t(w) * uint64_t(h) * 4 > qv::misc::imagelib::kMaxDecodedBytes)
    {
        error = "picture size " + std::to_string(w) + "x" + std::to_string(h) + " out of range";
        return false;
    }
    std::vector<unsigned char> rgb(size_t(w) * size_t(h) * 3);
    if (tjDecompress2(coder.handle, bytes, static_cast<unsigned long>(data.size()), rgb.data(), w, 0, h, TJPF_RGB,
                      TJFLAG_STOPONWARNING) != 0)
    {
        error = tjGetErrorStr2(coder.handle);
        return false;
    }
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    pixels.resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | (uint32_t(rgb[i * 3]) << 16) | (uint32_t(rgb[i * 3 + 1]) << 8) | rgb[i * 3 + 2];
    return true;
}

/// A texture over a new free-standing surface holding the pixels (kept as the
/// surface's CPU copy too, so the picture survives a lost GL context).
qv::graphics::CTexture MakeTexture(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height)
{
    qv::graphics::CSurface* surface = qv::core::CTextureManager::Instance().CreateSurface(
        static_cast<uint16_t>(width), static_cast<uint16_t>(height));
    if (!surface)
        return qv::graphics::CTexture();
    if (!surface->GetPixels())
        surface->CreateBuffer();
    std::memcpy(surface->GetPixels(), pixels.data(), pixels.size() * 4);
    surface->CommitBits();
    return qv::graphics::CTexture(surface);
}

qv::graphics::CTexture StockPicture()
{
    const qv::graphics::CTexture* stock = qv::core::CTextureManager::Instance().GetItem(kStockPicture);
    return stock ? *stock : qv::graphics::CTexture();
}

} // namespace

void CLevelEntry::SetThumbnail(const uint32_t* pixels, uint32_t width, uint32_t height)
{
    if (!pixels || width == 0 || height == 0)
    {
        qv::diag::CLog::Instance().Write(kThumbnailChannel, qv::diag::LogWarning,
                                         "level \"%s\": an empty capture (%ux%u) is not a thumbnail; the old one stays",
                                         m_Id.c_str(), width, height);
        return;
    }
    auto thumbnail = std::make_shared<std::vector<uint32_t>>(size_t(ThumbnailSize) * ThumbnailSize);
    qv::misc::imagelib::ScaleDown(pixels, width, height, thumbnail->data(), ThumbnailSize, ThumbnailSize);
    m_ThumbnailPixels = std::move(thumbnail);
    if (m_Owner)
        m_Owner->SetModified();
}

bool CLevelEntry::WriteThumbnail(qv::misc::CSimpleArchiveFSWriter& writer) const
{
    if (!m_ThumbnailPixels)
        return false;
    std::vector<char> jpeg;
    std::string error;
    if (!EncodeJpeg(m_ThumbnailPixels->data(), ThumbnailSize, ThumbnailSize, kJpegQuality, jpeg, error))
    {
        qv::diag::CLog::Instance().Write(kThumbnailChannel, qv::diag::LogError,
                                         "level \"%s\": the thumbnail cannot be encoded (%s); the stored one is kept",
                                         m_Id.c_str(), error.c_str());
        return false;
    }
    writer.Add(ThumbnailEntry(m_File), std::move(jpeg));
    return true;
}

qv::graphics::CTexture CLevelEntry::GetThumbnailTexture()
{
    if (m_ThumbnailTexture)
        return *m_ThumbnailTexture;
    if (!m_Owner)
        return qv::graphics::CTexture();

    std::vector<char> jpeg;
    if (!m_File.empty() && m_Owner->ReadEntry(ThumbnailEntry(m_File), jpeg))
    {
        std::vector<uint32_t> pixels;
        uint32_t width = 0, height = 0;
        std::string error;
        if (DecodeJpeg(jpeg, pixels, width, height, error))
        {
            m_ThumbnailTexture = std::make_shared<qv::graphics::CTexture>(MakeTexture(pixels, width, height));
            m_OwnThumbnail = true;
            return *m_ThumbnailTexture;
        }
        qv::diag::CLog::Instance().Write(kThumbnailChannel, qv::diag::LogError,
                                         "level \"%s\" of campaign %s: its thumbnail does not decode (%s); the stock "
                                         "picture is shown",
                                         m_Id.c_str(), m_Owner->GetFilePath().c_str(), error.c_str());
    }
    m_OwnThumbnail = false;
    m_ThumbnailTexture = std::make_shared<qv::graphics::CTexture>(StockPicture());
    return *m_ThumbnailTexture;
}

void CCampaign::LoadLevelsThumbnails()
{
    if (!m_Thumbnails.empty())
        return;
    const bool held = m_HoldReader;
    const bool wasOpen = m_Reader->IsOpen();
    if (!wasOpen && (m_FilePath.empty() || !m_Reader->Open(qv::misc::ConvertUtf8ToWide(m_FilePath))))
        return;
    // Every level reads through the one open reader.
    m_HoldReader = true;
    std::vector<qv::graphics::CTexture> thumbnails;
    thumbnails.reserve(m_Levels.size());
    for (CLevelEntry& level : m_Levels)
        thumbnails.push_back(level.GetThumbnailTexture());
    m_Thumbnails = std::move(thumbnails);
    m_HoldReader = held;
    if (!wasOpen)
        m_Reader->Close();
}

qv::graphics::CTexture* CCampaign::GetLevelThumbnail(unsigned index)
{
    static qv::graphics::CTexture* const empty = new qv::graphics::CTexture();
    if (index >= m_Thumbnails.size())
        return empty;
    return &m_Thumbnails[index];
}

} // namespace le
} // namespace kd
