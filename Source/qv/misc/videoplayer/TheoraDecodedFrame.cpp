#include "qv/misc/videoplayer/TheoraDecodedFrame.h"

#include <algorithm>
#include <cstring>

#include "qv/misc/videoplayer/TheoraVideoClip.h"
#include "qv/misc/videoplayer/TheoraYuvConvert.h"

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
    if (m_Format.Mode == TH_OUTPUT_PLANES)
    {
        // Each plane cut to the frame's size (chroma in the same proportion).
        unsigned char* at = m_Buffer.data();
        for (int i = 0; i < 3; ++i)
        {
            const th_img_plane& p = planes[i];
            const int w = i == 0 ? std::min(m_Format.Width, p.width)
                                 : std::min(p.width, (m_Format.Width * p.width + planes[0].width - 1) /
                                                         std::max(1, planes[0].width));
            const int h = i == 0 ? std::min(m_Format.Height, p.height)
                                 : std::min(p.height, (m_Format.Height * p.height + planes[0].height - 1) /
                                                          std::max(1, planes[0].height));
            m_Planes[i] = {std::max(0, w), std::max(0, h), std::max(0, w), at};
            for (int r = 0; r < h; ++r)
                std::memcpy(at + size_t(r) * size_t(w), p.data + ptrdiff_t(r) * p.stride, size_t(w));
            at += size_t(std::max(0, w)) * size_t(std::max(0, h));
        }
        m_Ready.store(true, std::memory_order_release);
        return;
    }
    const int width = std::min(m_Format.Width, planes[0].width);
    const int height = std::min(m_Format.Height, planes[0].height);
    if (TheoraBytesPerPixel(m_Format.Mode) != 0 && width > 0 && height > 0)
        TheoraConvertPlanes(planes, width, height, m_Format.Mode, m_Buffer.data(),
                            size_t(m_Format.Width) * size_t(TheoraBytesPerPixel(m_Format.Mode)));
    // Publishes the pixels to the consumer, who checks ready first.
    m_Ready.store(true, std::memory_order_release);
}
