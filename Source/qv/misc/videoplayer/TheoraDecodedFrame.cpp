#include "qv/misc/videoplayer/TheoraDecodedFrame.h"

#include <algorithm>

#include "qv/misc/videoplayer/TheoraColorTables.h"
#include "qv/misc/videoplayer/TheoraVideoClip.h"

int TheoraBytesPerPixel(int mode)
{
    switch (mode)
    {
    case TH_OUTPUT_GREY:
        return 1;
    case TH_OUTPUT_BGR:
    case TH_OUTPUT_GREY3:
    case TH_OUTPUT_YUV:
        return 3;
    case TH_OUTPUT_BGRX:
    case TH_OUTPUT_XBGR:
    case TH_OUTPUT_GREY3X:
    case TH_OUTPUT_XGREY3:
    case TH_OUTPUT_YUVX:
    case TH_OUTPUT_XYUV:
        return 4;
    default:
        return 0;
    }
}

namespace {

TheoraFrameFormat FormatOf(TheoraVideoClip* clip)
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

// Byte offset of the first written byte within a pixel ("_" first or last).
int LeadingSkip(int mode)
{
    return mode == TH_OUTPUT_XBGR || mode == TH_OUTPUT_XGREY3 || mode == TH_OUTPUT_XYUV ? 1 : 0;
}

} // namespace

TheoraDecodedFrame::TheoraDecodedFrame(TheoraVideoClip* clip) : TheoraDecodedFrame(clip, FormatOf(clip)) {}

TheoraDecodedFrame::TheoraDecodedFrame(TheoraVideoClip* clip, const TheoraFrameFormat& format)
    : m_Clip(clip), m_Format(format)
{
    const size_t bytes = size_t(std::max(0, format.Width)) * size_t(std::max(0, format.Height)) *
                         size_t(TheoraBytesPerPixel(format.Mode));
    m_Buffer.assign(bytes, 0xFF);
}

void TheoraDecodedFrame::Reset()
{
    m_Ready = false;
    m_InUse = false;
}

void TheoraDecodedFrame::FillFromPlanes(const th_ycbcr_buffer planes)
{
    const int mode = m_Format.Mode;
    const int bpp = TheoraBytesPerPixel(mode);
    const int width = std::min(m_Format.Width, planes[0].width);
    const int height = std::min(m_Format.Height, planes[0].height);
    if (bpp == 0 || width <= 0 || height <= 0)
    {
        m_Ready.store(true, std::memory_order_release);
        return;
    }
    // Chroma subsampling from the plane sizes (4:2:0 halves both directions).
    const int xShift = planes[1].width < planes[0].width ? 1 : 0;
    const int yShift = planes[1].height < planes[0].height ? 1 : 0;
    const int skip = LeadingSkip(mode);
    const TheoraColorTables& t = GetTheoraColorTables();
    const size_t rowBytes = size_t(m_Format.Width) * size_t(bpp);

    for (int row = 0; row < height; ++row)
    {
        const unsigned char* ys = planes[0].data + ptrdiff_t(row) * planes[0].stride;
        const unsigned char* us = planes[1].data + ptrdiff_t(row >> yShift) * planes[1].stride;
        const unsigned char* vs = planes[2].data + ptrdiff_t(row >> yShift) * planes[2].stride;
        unsigned char* out = m_Buffer.data() + size_t(row) * rowBytes + size_t(skip);
        switch (mode)
        {
        case TH_OUTPUT_BGR:
        case TH_OUTPUT_BGRX:
        case TH_OUTPUT_XBGR:
            for (int x = 0; x < width; ++x, out += bpp)
            {
                const int u = us[x >> xShift], v = vs[x >> xShift];
                const int32_t l = t.Luma[ys[x]];
                out[0] = TheoraClip(l + t.BlueFromCb[u]);
                out[1] = TheoraClip(l - (t.GreenFromCb[u] + t.GreenFromCr[v]));
                out[2] = TheoraClip(l + t.RedFromCr[v]);
            }
            break;
        case TH_OUTPUT_GREY:
            std::copy(ys, ys + width, out);
            break;
        case TH_OUTPUT_GREY3:
        case TH_OUTPUT_GREY3X:
        case TH_OUTPUT_XGREY3:
            for (int x = 0; x < width; ++x, out += bpp)
                out[0] = out[1] = out[2] = ys[x];
            break;
        case TH_OUTPUT_YUV:
        case TH_OUTPUT_YUVX:
        case TH_OUTPUT_XYUV:
            for (int x = 0; x < width; ++x, out += bpp)
            {
                out[0] = ys[x];
                out[1] = us[x >> xShift];
                out[2] = vs[x >> xShift];
            }
            break;
        default:
            break;
        }
    }
    // Publishes the pixels to the consumer, who checks ready first.
    m_Ready.store(true, std::memory_order_release);
}
