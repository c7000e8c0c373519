/*
 * Holds the format-independent half of picture loading. The free functions choose a decoder by
 * file extension; its inherited file methods read the whole file and pass the bytes to the virtual
 * GetImageSize or DecodeImage. Those bytes are released when the file method returns, so a source
 * pointer kept in the decoder must not be read afterwards. ScaleDown stands apart and averages
 * blocks of packed pixels.
 */
#include "qv/misc/imagelib/ImageLib.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "qv/misc/imagelib/DataFiles.h"

namespace qv {
namespace misc {
namespace imagelib {

ImageBuffer::~ImageBuffer()
{
    std::free(pixels);
}

void ImageBuffer::Reset()
{
    std::free(pixels);
    // Cleared because the destructor or a second Reset frees this pointer again, and free accepts
    // null.
    pixels = nullptr;
    width = height = 0;
}

void CImageDecoder::SetSource(const void* data, size_t size)
{
    m_Data = static_cast<const uint8_t*>(data);
    m_Size = data ? size : 0;
    m_Position = 0;
}

size_t CImageDecoder::ReadData(void* destination, size_t count)
{
    if (!destination || !m_Data || m_Position >= m_Size || count == 0)
        return 0;
    // Comparing with the remainder avoids the overflow that adding count to the position could
    // cause: at position 4096 of 5000, a request for 4096 gives 904.
    const size_t n = count < m_Size - m_Position ? count : m_Size - m_Position;
    std::memcpy(destination, m_Data + m_Position, n);
    m_Position += n;
    return n;
}

bool CImageDecoder::GetImageSizeFromFile(const char* path, uint32_t* width, uint32_t* height)
{
    CDataFile file(path);
    if (!file)
        return false;
    return GetImageSize(file.Data(), file.Size(), width, height);
}

bool CImageDecoder::LoadImageFromFile(const char* path, ImageBuffer& out)
{
    CDataFile file(path);
    if (!file)
        return false;
    return DecodeImage(file.Data(), file.Size(), out);
}

bool CImageDecoder::GetImageSize(const void*, size_t, uint32_t*, uint32_t*)
{
    return false;
}

bool CImageDecoder::DecodeImage(const void*, size_t, ImageBuffer&)
{
    return false;
}

namespace {

enum class Kind { None, Png, Jpeg };

Kind KindOfPath(const char* path)
{
    if (!path)
        return Kind::None;
    // The last dot may belong to a directory: "a.b/c" gives ".b/c", which matches neither
    // extension.
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return Kind::None;
    if (strcasecmp(dot, ".png") == 0)
        return Kind::Png;
    if (strcasecmp(dot, ".jpg") == 0)
        return Kind::Jpeg;
    return Kind::None;
}

} // namespace

bool GetImageSize(const char* path, uint32_t* width, uint32_t* height)
{
    switch (KindOfPath(path))
    {
    case Kind::Png: { CPNGDecoder d; return d.GetImageSizeFromFile(path, width, height); }
    case Kind::Jpeg: { CJPEGDecoder d; return d.GetImageSizeFromFile(path, width, height); }
    default: return false;
    }
}

bool LoadImage(const char* path, ImageBuffer& out)
{
    switch (KindOfPath(path))
    {
    case Kind::Png: { CPNGDecoder d; return d.LoadImageFromFile(path, out); }
    case Kind::Jpeg: { CJPEGDecoder d; return d.LoadImageFromFile(path, out); }
    default: return false;
    }
}

void ScaleDown(const uint32_t* source, uint32_t sw, uint32_t sh, uint32_t* destination, uint32_t dw, uint32_t dh)
{
    if (!source || !destination || dw == 0 || dh == 0 || sw == 0 || sh == 0)
        return;
    // The box is the ratio rounded down: from 5 columns to 2, sx is 2.5 and the box 2 wide, so the
    // outputs average columns 0-1 and 2-3, and column 4 is not read.
    const float sx = static_cast<float>(sw) / static_cast<float>(dw);
    const float sy = static_cast<float>(sh) / static_cast<float>(dh);
    // Enlarging would give an empty box (and a division by zero); sample one pixel.
    const uint32_t bw = sx >= 1.0f ? static_cast<uint32_t>(sx) : 1;
    const uint32_t bh = sy >= 1.0f ? static_cast<uint32_t>(sy) : 1;
    const uint32_t area = bw * bh;
    float ys = 0.0f;
    for (uint32_t y = 0; y < dh; ++y, ys += sy)
    {
        float xs = 0.0f;
        for (uint32_t x = 0; x < dw; ++x, xs += sx)
        {
            // A channel sum fits 32 bits while the box holds at most 16843009 pixels, at 255 each.
            uint32_t a = 0, r = 0, g = 0, b = 0;
            for (uint32_t k = 0; k < bh; ++k)
            {
                uint32_t row = static_cast<uint32_t>(static_cast<float>(k) + ys);
                if (row >= sh)
                    row = sh - 1; // running float sums may overshoot by a hair
                const uint32_t* line = source + static_cast<size_t>(row) * sw;
                for (uint32_t l = 0; l < bw; ++l)
                {
                    uint32_t col = static_cast<uint32_t>(static_cast<float>(l) + xs);
                    if (col >= sw)
                        col = sw - 1;
                    const uint32_t p = line[col];
                    a += p >> 24;
                    r += (p >> 16) & 0xFF;
                    g += (p >> 8) & 0xFF;
                    b += p & 0xFF;
                }
            }
            // Each average rounds down and stays within 255, so no channel spills into its
            // neighbour; 255 and 0 give 127.
            destination[static_cast<size_t>(y) * dw + x] =
                ((a / area) << 24) | ((r / area) << 16) | ((g / area) << 8) | (b / area);
        }
    }
}

} // namespace imagelib
} // namespace misc
} // namespace qv
