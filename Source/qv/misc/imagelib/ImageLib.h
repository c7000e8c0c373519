#pragma once
// PNG and JPEG input, JPEG output and a box-filter shrink for 32-bit pictures.
//
// Pixel word: every decoded picture is a row-major array of 32-bit words, top
// row first, no padding, each word 0xAARRGGBB (bytes B, G, R, A in memory).
// That is surface format 1, uploaded without conversion.
//
// Every decoder is safe on any input: sizes are checked before a buffer is
// filled, 16-bit and interlaced PNGs are converted, grey JPEGs are converted
// to RGB and CMYK JPEGs are refused.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {
namespace misc {
namespace imagelib {

/// Largest decoded picture accepted, in bytes of 32-bit pixels (1 GiB).
constexpr uint64_t kMaxDecodedBytes = uint64_t(1) << 30;

/// One decoded picture; owns its pixels (malloc block).
struct ImageBuffer
{
    ImageBuffer() = default;
    ~ImageBuffer();
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    /// Frees the pixels and goes back to 0 x 0.
    void Reset();

    uint32_t width = 0;      ///< pixels per row
    uint32_t height = 0;     ///< rows
    uint32_t* pixels = nullptr; ///< width * height words 0xAARRGGBB
};

/// Base of the decoders: a memory source read front to back. A decoder lives
/// for one call, on the stack.
class CImageDecoder
{
public:
    virtual ~CImageDecoder() = default;

    /// Reads the whole file through the game pack, then GetImageSize on it.
    virtual bool GetImageSizeFromFile(const char* path, uint32_t* width, uint32_t* height);
    /// Reads the whole file through the game pack, then DecodeImage on it.
    virtual bool LoadImageFromFile(const char* path, ImageBuffer& out);
    /// Measures a picture held in memory. The base knows no format: false.
    virtual bool GetImageSize(const void* data, size_t size, uint32_t* width, uint32_t* height);
    /// Decodes a picture held in memory into out (earlier pixels are freed).
    virtual bool DecodeImage(const void* data, size_t size, ImageBuffer& out);

    /// Copies min(count, size - position) bytes to destination and advances;
    /// 0 without copying for a null destination, no data, the end, or count 0.
    size_t ReadData(void* destination, size_t count);

protected:
    void SetSource(const void* data, size_t size);

    const uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Position = 0;
};

/// PNG through libpng: palette, grey, grey+alpha, RGB, RGBA, transparency
/// chunks, 1 to 16 bits per channel, interlaced or not.
class CPNGDecoder final : public CImageDecoder
{
public:
    bool GetImageSize(const void* data, size_t size, uint32_t* width, uint32_t* height) override;
    bool DecodeImage(const void* data, size_t size, ImageBuffer& out) override;
};

/// JPEG through libjpeg: YCbCr, RGB and grey pictures; CMYK/YCCK are refused.
class CJPEGDecoder final : public CImageDecoder
{
public:
    bool GetImageSize(const void* data, size_t size, uint32_t* width, uint32_t* height) override;
    bool DecodeImage(const void* data, size_t size, ImageBuffer& out) override;
};

/// Measures a ".png" or ".jpg" file (extension after the last ".", any case);
/// other extensions (".jpeg" too) and paths without "." give false.
bool GetImageSize(const char* path, uint32_t* width, uint32_t* height);
/// Decodes a ".png" or ".jpg" file, chosen as in GetImageSize.
bool LoadImage(const char* path, ImageBuffer& out);

/// Writes 32-bit pixels (alpha dropped) as a baseline JPEG; quality is capped
/// at 100. The file is written to a temporary file beside the target and
/// renamed over it only when everything succeeded, so a failure leaves the old
/// file (or none) and no partial one.
bool SaveJPEG(const std::wstring& path, const uint32_t* pixels, uint32_t width, uint32_t height,
              unsigned quality);

/// Box-filter reduction into a caller-provided destination of dw x dh words.
/// Nothing happens for a zero size. A destination larger than the source in a
/// direction uses a one-pixel box there (nearest sample) instead of an empty one.
void ScaleDown(const uint32_t* source, uint32_t sw, uint32_t sh, uint32_t* destination, uint32_t dw, uint32_t dh);

} // namespace imagelib
} // namespace misc
} // namespace qv
