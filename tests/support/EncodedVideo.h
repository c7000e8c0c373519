#pragma once
// Videos made by a standard Theora encoder (GStreamer's theoraenc, vorbisenc
// and oggmux, run through gst-launch-1.0), as a player would get them: pages
// of tens of kilobytes, sound interleaved by time. Made at test time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qvtest {

struct EncodedVideoOptions
{
    int Width = 320;
    int Height = 240;
    int Frames = 50;
    int Fps = 25;
    int KeyframeEvery = 8;
    bool WithSound = false;
    int SoundRate = 44100;
    int SoundChannels = 2;
    /// videotestsrc pattern; "snow" changes every pixel of every frame, so
    /// pages are large and each frame's picture is its own.
    std::string Pattern = "snow";
};

/// The options of one clip in a line, for tables of cases.
inline EncodedVideoOptions VideoOf(int width, int height, int frames, int fps, int keyframeEvery, bool withSound,
                                   int soundChannels = 2)
{
    EncodedVideoOptions o;
    o.Width = width;
    o.Height = height;
    o.Frames = frames;
    o.Fps = fps;
    o.KeyframeEvery = keyframeEvery;
    o.WithSound = withSound;
    o.SoundChannels = soundChannels;
    return o;
}

/// Encodes a clip into `path`; returns false (with a test failure) when the
/// encoder is missing or fails.
inline bool EncodeVideo(const std::string& path, const EncodedVideoOptions& o)
{
    std::ostringstream cmd;
    cmd << "gst-launch-1.0 -q videotestsrc num-buffers=" << o.Frames << " pattern=" << o.Pattern
        << " ! video/x-raw,format=I420,width=" << o.Width << ",height=" << o.Height << ",framerate=" << o.Fps
        << "/1 ! theoraenc keyframe-auto=false keyframe-force=" << o.KeyframeEvery
        << " keyframe-freq=" << o.KeyframeEvery << " ! queue ! oggmux name=mux ! filesink location='" << path << "'";
    if (o.WithSound)
    {
        // As long as the video, in buffers of 1024 samples.
        const long samples = long(o.SoundRate) * o.Frames / o.Fps;
        cmd << " audiotestsrc num-buffers=" << (samples + 1023) / 1024
            << " samplesperbuffer=1024 wave=sine ! audio/x-raw,rate=" << o.SoundRate
            << ",channels=" << o.SoundChannels << " ! vorbisenc ! queue ! mux.";
    }
    cmd << " >/dev/null 2>&1";
    const int rc = std::system(cmd.str().c_str());
    if (rc != 0)
    {
        ADD_FAILURE() << "the Theora encoder failed (gst-launch-1.0 with the base plugins is installed by "
                         "tools/setup-deps.sh): "
                      << cmd.str();
        return false;
    }
    return true;
}

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// One Ogg page of a file: where it starts, its size, stream and granule.
struct OggPageInfo
{
    size_t Offset;
    size_t Size;
    uint32_t Serial;
    int64_t Granule;
};

/// The whole pages of `bytes` in order (a cut page at the end is left out).
inline std::vector<OggPageInfo> ListOggPages(const std::string& bytes)
{
    std::vector<OggPageInfo> pages;
    size_t i = 0;
    while ((i = bytes.find("OggS", i)) != std::string::npos && i + 27 <= bytes.size())
    {
        const unsigned char* h = reinterpret_cast<const unsigned char*>(bytes.data() + i);
        const size_t segments = h[26];
        if (i + 27 + segments > bytes.size())
            break;
        size_t size = 27 + segments;
        for (size_t s = 0; s < segments; ++s)
            size += h[27 + s];
        if (i + size > bytes.size())
            break;
        int64_t granule = 0;
        uint32_t serial = 0;
        for (int b = 7; b >= 0; --b)
            granule = granule << 8 | h[6 + b];
        for (int b = 3; b >= 0; --b)
            serial = serial << 8 | h[14 + b];
        pages.push_back({i, size, serial, granule});
        i += size;
    }
    return pages;
}

} // namespace qvtest
