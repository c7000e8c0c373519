#pragma once
// Writes tiny Ogg files with a Theora video stream (libtheora's encoder) and,
// optionally, a Vorbis sound stream (libvorbisenc), for the video tests.
// Header-only so that the tool in this folder and the test programs share it.
//
// Pictures: by default frame i is a flat grey of luma 16 + 20 x i (capped at
// 235) with neutral chroma, so a test can tell frames apart by one pixel.
// Pages: every video frame is flushed on a page of its own, so each page
// carries that frame's granule position.
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qvtestvideo {

/// Fills the picture of frame `index`: planes of 4:2:0 Y'CbCr at the coded size.
typedef std::function<void(int index, th_ycbcr_buffer planes)> PictureFunction;

struct VideoOptions
{
    int Width = 32;          ///< picture width (the coded frame is rounded up to 16)
    int Height = 32;
    int Frames = 10;
    int FpsNumerator = 10;
    int FpsDenominator = 1;
    int KeyframeEvery = 4;   ///< a key frame at least every n frames
    bool WithSound = false;  ///< adds a Vorbis stream as long as the video
    int SoundRate = 22050;
    int SoundChannels = 1;
    bool CorruptCommentHeader = false; ///< the second Theora header is not a Theora header
    bool DropCommentHeaderPage = false; ///< the page of the second Theora header is left out
    PictureFunction Picture;  ///< null: the grey ramp described above
};

/// The luma of frame i in the default picture.
inline int DefaultLuma(int index)
{
    const int y = 16 + 20 * index;
    return y > 235 ? 235 : y;
}

namespace detail {

inline void AppendPage(std::string& out, const ogg_page& page)
{
    out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

inline void FlushAll(std::string& out, ogg_stream_state& os)
{
    ogg_page page;
    while (ogg_stream_flush(&os, &page) > 0)
        AppendPage(out, page);
}

} // namespace detail

/// The bytes of an Ogg file made as the options say; empty on an encoder failure.
inline std::string MakeTheoraOgg(const VideoOptions& o)
{
    std::string out;
    th_info ti;
    th_info_init(&ti);
    ti.frame_width = static_cast<ogg_uint32_t>((o.Width + 15) & ~15);
    ti.frame_height = static_cast<ogg_uint32_t>((o.Height + 15) & ~15);
    ti.pic_width = static_cast<ogg_uint32_t>(o.Width);
    ti.pic_height = static_cast<ogg_uint32_t>(o.Height);
    ti.pic_x = 0;
    ti.pic_y = 0;
    ti.fps_numerator = static_cast<ogg_uint32_t>(o.FpsNumerator);
    ti.fps_denominator = static_cast<ogg_uint32_t>(o.FpsDenominator);
    ti.aspect_numerator = 1;
    ti.aspect_denominator = 1;
    ti.colorspace = TH_CS_UNSPECIFIED;
    ti.pixel_fmt = TH_PF_420;
    ti.target_bitrate = 0;
    ti.quality = 63;
    ti.keyframe_granule_shift = 6;
    th_enc_ctx* enc = th_encode_alloc(&ti);
    if (!enc)
    {
        th_info_clear(&ti);
        return out;
    }
    ogg_uint32_t keyframes = static_cast<ogg_uint32_t>(o.KeyframeEvery);
    th_encode_ctl(enc, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &keyframes, sizeof(keyframes));

    ogg_stream_state vs;
    ogg_stream_init(&vs, 0x5151);
    ogg_stream_state as;
    ogg_stream_init(&as, 0x7171);

    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    vorbis_block vb;
    bool sound = o.WithSound;
    if (sound)
    {
        vorbis_info_init(&vi);
        if (vorbis_encode_init_vbr(&vi, o.SoundChannels, o.SoundRate, 0.1f) != 0)
        {
            vorbis_info_clear(&vi);
            sound = false;
        }
        else
        {
            vorbis_comment_init(&vc);
            vorbis_analysis_init(&vd, &vi);
            vorbis_block_init(&vd, &vb);
        }
    }

    // Headers: the Theora first page, then the Vorbis first page, then the rest.
    th_comment tc;
    th_comment_init(&tc);
    std::vector<ogg_packet> theoraHeaders;
    std::vector<std::vector<unsigned char>> headerBytes;
    ogg_packet op;
    while (th_encode_flushheader(enc, &tc, &op) > 0)
    {
        headerBytes.emplace_back(op.packet, op.packet + op.bytes);
        theoraHeaders.push_back(op);
    }
    for (size_t i = 0; i < theoraHeaders.size(); ++i)
    {
        theoraHeaders[i].packet = headerBytes[i].data();
        if (i == 1 && o.CorruptCommentHeader)
            headerBytes[i][1] = 'x'; // "txeora": not a Theora header any more
    }
    ogg_stream_packetin(&vs, &theoraHeaders[0]);
    detail::FlushAll(out, vs);
    ogg_packet vh[3];
    if (sound)
    {
        vorbis_analysis_headerout(&vd, &vc, &vh[0], &vh[1], &vh[2]);
        ogg_stream_packetin(&as, &vh[0]);
        detail::FlushAll(out, as);
    }
    for (size_t i = 1; i < theoraHeaders.size(); ++i)
    {
        ogg_stream_packetin(&vs, &theoraHeaders[i]);
        std::string page;
        detail::FlushAll(page, vs);
        if (!(i == 1 && o.DropCommentHeaderPage))
            out += page;
    }
    if (sound)
    {
        ogg_stream_packetin(&as, &vh[1]);
        ogg_stream_packetin(&as, &vh[2]);
        detail::FlushAll(out, as);
    }

    // Frames, with the sound of each frame's time span after it.
    const int cw = static_cast<int>(ti.frame_width) / 2, ch = static_cast<int>(ti.frame_height) / 2;
    std::vector<unsigned char> y(ti.frame_width * ti.frame_height), cb(size_t(cw) * ch), cr(size_t(cw) * ch);
    th_ycbcr_buffer planes;
    planes[0] = {static_cast<int>(ti.frame_width), static_cast<int>(ti.frame_height), static_cast<int>(ti.frame_width),
                 y.data()};
    planes[1] = {cw, ch, cw, cb.data()};
    planes[2] = {cw, ch, cw, cr.data()};
    long samplesWritten = 0;
    for (int i = 0; i < o.Frames; ++i)
    {
        if (o.Picture)
            o.Picture(i, planes);
        else
        {
            std::memset(y.data(), DefaultLuma(i), y.size());
            std::memset(cb.data(), 128, cb.size());
            std::memset(cr.data(), 128, cr.size());
        }
        th_encode_ycbcr_in(enc, planes);
        while (th_encode_packetout(enc, i == o.Frames - 1, &op) > 0)
        {
            ogg_stream_packetin(&vs, &op);
            detail::FlushAll(out, vs);
        }
        if (sound)
        {
            const long until = static_cast<long>(
                double(i + 1) * o.FpsDenominator / o.FpsNumerator * o.SoundRate);
            const int n = static_cast<int>(until - samplesWritten);
            if (n > 0)
            {
                float** buffer = vorbis_analysis_buffer(&vd, n);
                for (int c = 0; c < o.SoundChannels; ++c)
                    for (int s = 0; s < n; ++s)
                        buffer[c][s] = 0.25f * std::sin(float(samplesWritten + s) * 0.05f);
                vorbis_analysis_wrote(&vd, n);
                samplesWritten = until;
            }
            if (i == o.Frames - 1)
                vorbis_analysis_wrote(&vd, 0);
            while (vorbis_analysis_blockout(&vd, &vb) == 1)
            {
                vorbis_analysis(&vb, nullptr);
                vorbis_bitrate_addblock(&vb);
                ogg_packet ap;
                while (vorbis_bitrate_flushpacket(&vd, &ap))
                    ogg_stream_packetin(&as, &ap);
            }
            detail::FlushAll(out, as);
        }
    }

    if (sound)
    {
        vorbis_block_clear(&vb);
        vorbis_dsp_clear(&vd);
        vorbis_comment_clear(&vc);
        vorbis_info_clear(&vi);
    }
    ogg_stream_clear(&as);
    ogg_stream_clear(&vs);
    th_comment_clear(&tc);
    th_encode_free(enc);
    th_info_clear(&ti);
    return out;
}

/// The default video cut after `bytes` bytes (inside its headers for small values).
inline std::string MakeTruncatedOgg(size_t bytes)
{
    std::string full = MakeTheoraOgg(VideoOptions());
    return full.substr(0, bytes < full.size() ? bytes : full.size());
}

/// An alpha picture: luma 16 (transparent) on the left half, 235 (opaque) on the right.
inline PictureFunction HalfAlphaPicture()
{
    return [](int, th_ycbcr_buffer p) {
        for (int r = 0; r < p[0].height; ++r)
            for (int c = 0; c < p[0].width; ++c)
                p[0].data[r * p[0].stride + c] = c < p[0].width / 2 ? 16 : 235;
        for (int k = 1; k < 3; ++k)
            for (int r = 0; r < p[k].height; ++r)
                std::memset(p[k].data + r * p[k].stride, 128, static_cast<size_t>(p[k].width));
    };
}

/// A stacked picture of height h: the colour frame (grey ramp) on top, the
/// alpha picture of HalfAlphaPicture below it.
inline PictureFunction StackedPicture(int colourHeight)
{
    return [colourHeight](int index, th_ycbcr_buffer p) {
        for (int r = 0; r < p[0].height; ++r)
            for (int c = 0; c < p[0].width; ++c)
                p[0].data[r * p[0].stride + c] =
                    static_cast<unsigned char>(r < colourHeight ? DefaultLuma(index) : (c < p[0].width / 2 ? 16 : 235));
        for (int k = 1; k < 3; ++k)
            for (int r = 0; r < p[k].height; ++r)
                std::memset(p[k].data + r * p[k].stride, 128, static_cast<size_t>(p[k].width));
    };
}

} // namespace qvtestvideo
