#include "qv/misc/videoplayer/TheoraDecodedFrame.h"

#include <algorithm>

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
    const int width = std::min(m_Format.Width, planes[0].width);
    const int height = std::min(m_Format.Height, planes[0].height);
    if (TheoraBytesPerPixel(m_Format.Mode) != 0 && width > 0 && height > 0)
        TheoraConvertPlanes(planes, width, height, m_Format.Mode, m_Buffer.data(),
                            size_t(m_Format.Width) * size_t(TheoraBytesPerPixel(m_Format.Mode)));
    // Publishes the pixels to the consumer, who checks ready first.
    m_Ready.store(true, std::memory_order_release);
}
