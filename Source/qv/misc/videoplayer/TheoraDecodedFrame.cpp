/*
 * Holds one decoded picture in the layout its format asks for. The two ARGB modes use a malloc
 * block of 32-bit words that can be swapped out; other modes use a byte vector, and the plane mode
 * also records where each plane starts in it. The constructor fixes the format and sizes the
 * storage, FillFromPlanes writes the pixels and sets the ready flag last, and Reset clears the
 * flags but keeps the storage for another fill.
 */
#include "qv/misc/videoplayer/TheoraDecodedFrame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "qv/misc/videoplayer/TheoraVideoClip.h"
#include "qv/misc/videoplayer/TheoraYuvConvert.h"

// Returns 0 for an unknown mode, which gives the frame an empty buffer and makes FillFromPlanes
// skip the conversion.
int TheoraBytesPerPixel(int mode)
{
    switch (mode)
    {
    case TH_OUTPUT_GREY:
        return 1;
    case TH_OUTPUT_BGR:
    case TH_OUTPUT_GREY3:
    case TH_OUTPUT_YUV:
    case TH_OUTPUT_PLANES: // room for three full planes, whatever the subsampling
        return 3;
    case TH_OUTPUT_BGRX:
    case TH_OUTPUT_XBGR:
    case TH_OUTPUT_GREY3X:
    case TH_OUTPUT_XGREY3:
    case TH_OUTPUT_YUVX:
    case TH_OUTPUT_XYUV:
    case TH_OUTPUT_ARGB:
    case TH_OUTPUT_ARGB_STACKED:
        return 4;
    default:
        return 0;
    }
}

// A null clip yields the default format.
TheoraFrameFormat FrameFormatOf(TheoraVideoClip* clip)
{
    TheoraFrameFormat f;
    if (clip)
    {
        f.Width = clip->GetWidth();
        f.Height = clip->GetHeight();
        f.Stride = clip->GetStride();
        f.Mode = clip->GetOutputMode();
    }
    return f;
}

TheoraDecodedFrame::TheoraDecodedFrame(TheoraVideoClip* clip) : TheoraDecodedFrame(clip, FrameFormatOf(clip)) {}

TheoraDecodedFrame::TheoraDecodedFrame(TheoraVideoClip* clip, const TheoraFrameFormat& format)
    : m_Clip(clip), m_Format(format)
{
    if (format.Mode == TH_OUTPUT_ARGB || format.Mode == TH_OUTPUT_ARGB_STACKED)
    {
        const size_t words = size_t(std::max(0, format.Width)) * size_t(GetWordRows());
        // Asks for at least one word, since malloc(0) may return null and look like a failed
        // allocation.
        m_Words = static_cast<uint32_t*>(std::malloc(std::max<size_t>(words, 1) * 4));
        if (m_Words)
            std::memset(m_Words, 0xFF, words * 4);
        return;
    }
    const size_t bytes = size_t(std::max(0, format.Width)) * size_t(std::max(0, format.Height)) *
                         size_t(TheoraBytesPerPixel(format.Mode));
    m_Buffer.assign(bytes, 0xFF);
}

TheoraDecodedFrame::~TheoraDecodedFrame()
{
    std::free(m_Words);
}

// Stacked pictures carry colour in the top half and alpha in the bottom, so a height of 101 gives
// 50 rows.
int TheoraDecodedFrame::GetWordRows() const
{
    const int rows = m_Format.Mode == TH_OUTPUT_ARGB_STACKED ? m_Format.Height / 2 : m_Format.Height;
    return std::max(0, rows);
}

// Swaps ownership: the caller takes the old block and the frame will free the new one, which must
// therefore come from malloc and hold width x GetWordRows() words. In other modes the argument
// comes straight back.
uint32_t* TheoraDecodedFrame::ExchangeWords(uint32_t* words)
{
    if (m_Format.Mode != TH_OUTPUT_ARGB && m_Format.Mode != TH_OUTPUT_ARGB_STACKED)
        return words;
    uint32_t* previous = m_Words;
    m_Words = words;
    return previous;
}

void TheoraDecodedFrame::Reset()
{
    m_Ready = false;
    m_InUse = false;
}

// The planes handed out point into this frame's buffer, so the next fill overwrites them.
bool TheoraDecodedFrame::GetPlanes(th_ycbcr_buffer planes) const
{
    if (m_Format.Mode != TH_OUTPUT_PLANES || !m_Planes[0].data)
        return false;
    for (int i = 0; i < 3; ++i)
        planes[i] = m_Planes[i];
    return true;
}

void TheoraDecodedFrame::FillFromPlanes(const th_ycbcr_buffer planes)
{
    if (m_Format.Mode == TH_OUTPUT_ARGB || m_Format.Mode == TH_OUTPUT_ARGB_STACKED)
    {
        if (m_Words)
        {
            // Limited by both the frame and the decoded picture, so neither is overrun when their
            // sizes differ.
            const int width = std::min(m_Format.Width, planes[0].width);
            const int rows = std::min(GetWordRows(), planes[0].height);
            if (m_Format.Mode == TH_OUTPUT_ARGB)
                TheoraPlanesToArgb(planes, width, rows, m_Words, size_t(m_Format.Width), TheoraAlphaSource::Opaque);
            else
            {
                // The alpha is the luma of the bottom half, row for row; a row
                // without one (a picture of odd height) is opaque.
                const int alphaRows = std::max(0, std::min(rows, planes[0].height - rows));
                // With 50 rows and a 99-row picture only 49 alpha rows exist. All 50 are first
                // written opaque, then the call below rewrites the first 49 with alpha.
                if (alphaRows < rows)
                    TheoraPlanesToArgb(planes, width, rows, m_Words, size_t(m_Format.Width),
                                       TheoraAlphaSource::Opaque);
                TheoraPlanesToArgb(planes, width, alphaRows, m_Words, size_t(m_Format.Width),
                                   TheoraAlphaSource::FromLuma, planes[0].data + ptrdiff_t(rows) * planes[0].stride,
                                   planes[0].stride);
            }
        }
        m_Ready.store(true, std::memory_order_release);
        return;
    }
    if (m_Format.Mode == TH_OUTPUT_PLANES)
    {
        // Each plane cut to the frame's size (chroma in the same proportion).
        unsigned char* at = m_Buffer.data();
        for (int i = 0; i < 3; ++i)
        {
            const th_img_plane& p = planes[i];
            // Chroma widths round up: a 101-pixel frame cut from a 112-pixel picture with 56
            // chroma samples gets (101 x 56 + 111) / 112 = 51.
            const int w = i == 0 ? std::min(m_Format.Width, p.width)
                                 : std::min(p.width, (m_Format.Width * p.width + planes[0].width - 1) /
                                                         std::max(1, planes[0].width));
            const int h = i == 0 ? std::min(m_Format.Height, p.height)
                                 : std::min(p.height, (m_Format.Height * p.height + planes[0].height - 1) /
                                                          std::max(1, planes[0].height));
            // The stride equals the width because the copy drops the decoder's row padding; the
            // next plane follows directly.
            m_Planes[i] = {std::max(0, w), std::max(0, h), std::max(0, w), at};
            for (int r = 0; r < h; ++r)
                std::memcpy(at + size_t(r) * size_t(w), p.data + ptrdiff_t(r) * p.stride, size_t(w));
            at += size_t(std::max(0, w)) * size_t(std::max(0, h));
        }
        // The release store comes after the copies, so a thread that sees the flag through an
        // acquire load also sees the pixels.
        m_Ready.store(true, std::memory_order_release);
        return;
    }
    // A picture smaller than the frame leaves the remaining pixels as they were; the row step
    // passed below still follows the frame's width.
    const int width = std::min(m_Format.Width, planes[0].width);
    const int height = std::min(m_Format.Height, planes[0].height);
    if (TheoraBytesPerPixel(m_Format.Mode) != 0 && width > 0 && height > 0)
        TheoraConvertPlanes(planes, width, height, m_Format.Mode, m_Buffer.data(),
                            size_t(m_Format.Width) * size_t(TheoraBytesPerPixel(m_Format.Mode)));
    // Publishes the pixels to the consumer, who checks ready first.
    m_Ready.store(true, std::memory_order_release);
}
