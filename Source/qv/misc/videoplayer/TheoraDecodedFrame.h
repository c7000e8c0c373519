#pragma once
// One decoded picture of a clip, in the clip's pixel output mode.
//
// Output modes (bytes of each pixel in memory; "_" is always 255):
//   1 B,G,R   2 B,G,R,_   3 _,B,G,R   4 Y   5 Y,Y,Y   6 Y,Y,Y,_   7 _,Y,Y,Y
//   8 Y,Cb,Cr 9 Y,Cb,Cr,_ 10 _,Y,Cb,Cr; 0 = no output.
// Rows follow one another without gaps (width x bytes per pixel each).
// Mode 11 keeps the decoded planes themselves (luma, then Cb, then Cr, each
// at its own size without gaps) for a consumer that converts them in one
// pass where the picture is needed (GetPlanes).
// Modes 12 and 13 hold the engine video player's 0xAARRGGBB words (the 8-bit
// integer formula of TheoraPlanesToArgb) in a block from malloc that the
// consumer may exchange for another of the same size (ExchangeWords): 12 is
// opaque; 13 is the top half of the picture with the luma of the bottom half
// as its alpha (height / 2 rows).
#include <theora/codec.h>

#include <atomic>
#include <cstdint>
#include <vector>

class TheoraVideoClip;

enum TheoraOutputMode
{
    TH_OUTPUT_NONE = 0,
    TH_OUTPUT_BGR = 1,
    TH_OUTPUT_BGRX = 2,
    TH_OUTPUT_XBGR = 3,
    TH_OUTPUT_GREY = 4,
    TH_OUTPUT_GREY3 = 5,
    TH_OUTPUT_GREY3X = 6,
    TH_OUTPUT_XGREY3 = 7,
    TH_OUTPUT_YUV = 8,
    TH_OUTPUT_YUVX = 9,
    TH_OUTPUT_XYUV = 10,
    TH_OUTPUT_PLANES = 11,
    TH_OUTPUT_ARGB = 12,
    TH_OUTPUT_ARGB_STACKED = 13,
};

/// Bytes per pixel of an output mode (0 for mode 0 and unknown modes).
int TheoraBytesPerPixel(int mode);

/// Size and mode of the frames of one clip.
struct TheoraFrameFormat
{
    int Width = 0;
    int Height = 0;
    int Stride = 0;
    int Mode = 0;
};

/// The clip's frame size, stride and output mode (all 0 without a clip).
TheoraFrameFormat FrameFormatOf(TheoraVideoClip* clip);

class TheoraDecodedFrame
{
public:
    /// With the clip's size and output mode (an empty frame without clip).
    explicit TheoraDecodedFrame(TheoraVideoClip* clip);
    TheoraDecodedFrame(TheoraVideoClip* clip, const TheoraFrameFormat& format);

    /// Converts the planes into the buffer in the frame's mode; ready := true.
    /// Planes smaller than the frame leave the rest of the buffer as it was.
    void FillFromPlanes(const th_ycbcr_buffer planes);
    /// ready := false, in use := false.
    void Reset();
    /// The planes of a mode 11 frame as last filled; false for other modes
    /// and before the first fill.
    bool GetPlanes(th_ycbcr_buffer planes) const;
    /// Modes 12 and 13: the words (width x rows), null for other modes.
    uint32_t* GetWords() const { return m_Words; }
    /// Rows of words of modes 12 and 13.
    int GetWordRows() const;
    /// Modes 12 and 13: puts `words` (from malloc, width x rows, now the
    /// frame's) in place of the frame's block and hands that one back. With
    /// null the frame has no block until the next exchange.
    uint32_t* ExchangeWords(uint32_t* words);
    ~TheoraDecodedFrame();
    TheoraDecodedFrame(const TheoraDecodedFrame&) = delete;
    TheoraDecodedFrame& operator=(const TheoraDecodedFrame&) = delete;

    unsigned char* GetBuffer() { return m_Words ? reinterpret_cast<unsigned char*>(m_Words) : m_Buffer.data(); }
    const unsigned char* GetBuffer() const
    {
        return m_Words ? reinterpret_cast<const unsigned char*>(m_Words) : m_Buffer.data();
    }
    int GetWidth() const { return m_Format.Width; }
    int GetHeight() const { return m_Format.Height; }
    int GetStride() const { return m_Format.Stride; }
    int GetOutputMode() const { return m_Format.Mode; }
    TheoraVideoClip* GetClip() const { return m_Clip; }

    /// Set by the decoder before FillFromPlanes; read by the consumer once ready.
    float m_TimeToDisplay = 0.0f;
    uint32_t m_FrameNumber = 0;
    int m_Iteration = 0;
    /// Shared with the other thread: written under the ring's lock or, for
    /// ready, published after the pixels.
    std::atomic<bool> m_Ready{false};
    std::atomic<bool> m_InUse{false};

private:
    TheoraVideoClip* m_Clip;
    TheoraFrameFormat m_Format;
    std::vector<unsigned char> m_Buffer;
    th_ycbcr_buffer m_Planes{}; ///< mode 11: the planes' sizes, pointing into the buffer
    uint32_t* m_Words = nullptr; ///< modes 12 and 13
};
