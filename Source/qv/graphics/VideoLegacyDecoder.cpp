/*
 * Decodes one or two Theora files in step on the calling thread and shows the result through a
 * surface. Load opens the files, measures the first and decodes up to its first picture; from then
 * on Update only moves the clock, and Draw converts, uploads and decodes once the clock has passed
 * the decoder. The first stream leads: its length, time and end stand for the whole video, while
 * the second supplies the alpha. Running out of data without cycling frees the decoding state from
 * inside DecodePacket, so m_Loaded has to be checked again after decoding and before a stream is
 * touched.
 */
#include "qv/graphics/VideoLegacyDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "qv/sound/AudioManager.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/TextureManager.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/videoplayer/TheoraDecodedFrame.h"
#include "qv/misc/videoplayer/TheoraVideoClip.h"
#include "qv/misc/videoplayer/TheoraYuvConvert.h"

namespace qv::graphics {

namespace {

const int kBadPacket = -24; // OC_BADPACKET

} // namespace

uint32_t VideoChunkSize(uint32_t size)
{
    // This early return also bounds the loop below: p gets no further than 65536, so the shift
    // cannot overflow.
    if (size >= 65536)
        return 32768;
    uint32_t p = 1;
    while (p < size)
        p <<= 1;
    // 40000 bytes give p = 65536 and a chunk of 8192. For sizes up to 4, p / 8 is 0, and the max
    // keeps reading from standing still.
    return std::max<uint32_t>(1, p / 8);
}

uint8_t VideoAlphaFromLuma(int a)
{
    if (a <= 16)
        return 0;
    if (a >= 235)
        return 255;
    // A luma of 126 gives 110 x 255 / 219 = 128, rounded down.
    return static_cast<uint8_t>((a - 16) * 255 / 219);
}

CLegacyVideoPlayback::CLegacyVideoPlayback(int streams) : m_Streams(static_cast<size_t>(streams))
{
    // The decoders keep pointers to their infos: the blocks never move.
    for (auto& s : m_Streams)
        std::memset(static_cast<void*>(&s.Stream), 0, sizeof(s.Stream));
}

CLegacyVideoPlayback::~CLegacyVideoPlayback()
{
    Release();
}

int CLegacyVideoPlayback::GetWidth() const
{
    return m_Surface ? m_Surface->GetWidth() : 0;
}

int CLegacyVideoPlayback::GetHeight() const
{
    return m_Surface ? m_Surface->GetHeight() : 0;
}

int CLegacyVideoPlayback::ReadChunk(CLegacyTheoraStream& s)
{
    // The count is cut to what is left of the file, so Cursor stops exactly at Size and a result
    // of 0 means the end of the data.
    const uint32_t n = std::min(m_ChunkSize, s.Size - s.Cursor);
    if (n == 0)
        return 0;
    char* buffer = ogg_sync_buffer(&s.Sync, static_cast<long>(n));
    std::memcpy(buffer, s.Data + s.Cursor, n);
    ogg_sync_wrote(&s.Sync, static_cast<long>(n));
    s.Cursor += n;
    return static_cast<int>(n);
}

// Undoes OpenStream from whatever point it reached: the flags tell which libogg and libtheora
// objects were set up, so a half-opened stream can be cleared too.
void CLegacyVideoPlayback::ClearStream(CLegacyTheoraStream& s)
{
    // The decoder goes before the info it points to.
    if (s.DecoderInit)
        theora_clear(&s.Decoder);
    if (s.StreamInit)
        ogg_stream_clear(&s.Stream);
    if (s.HeaderInit)
    {
        theora_comment_clear(&s.Comment);
        theora_info_clear(&s.Info);
    }
    if (s.SyncInit)
        ogg_sync_clear(&s.Sync);
    if (s.Data)
        qv::misc::CGamePack::Instance().CloseFile(s.Data);
    // Resetting the flags and Data makes a second call harmless.
    s = CLegacyTheoraStream();
}

// Finds the video stream among the file's Ogg streams, reads its three header packets and starts
// the decoder. On failure it returns at once and leaves the cleaning up to Load, which clears all
// the streams.
bool CLegacyVideoPlayback::OpenStream(CLegacyTheoraStream& s, const std::string& file)
{
    uint32_t size = 0;
    const void* data = qv::misc::CGamePack::Instance().OpenFile(file.c_str(), &size);
    if (!data)
        return false;
    s.Data = static_cast<const unsigned char*>(data);
    s.Size = size;
    s.Cursor = 0;
    // Data is already set here, so an empty file is still closed by ClearStream.
    if (size == 0)
        return false;
    m_ChunkSize = VideoChunkSize(size);

    ogg_sync_init(&s.Sync);
    s.SyncInit = true;
    theora_comment_init(&s.Comment);
    theora_info_init(&s.Info);
    s.HeaderInit = true;
    int headers = 0;
    // The first stream whose first packet is a Theora header is the video.
    bool beginnings = true;
    while (beginnings)
    {
        if (ReadChunk(s) == 0)
            return false;
        while (ogg_sync_pageout(&s.Sync, &s.Page) > 0)
        {
            if (!ogg_page_bos(&s.Page))
            {
                // This page has already left the sync layer, so it must be handed over now or its
                // packets would be lost. libogg turns it down if its serial number belongs to
                // another stream.
                if (s.StreamInit)
                    ogg_stream_pagein(&s.Stream, &s.Page);
                beginnings = false;
                break;
            }
            ogg_stream_state test;
            ogg_stream_init(&test, ogg_page_serialno(&s.Page));
            ogg_stream_pagein(&test, &s.Page);
            // Once a video stream is chosen the test is cut short, so a second Theora stream in
            // the file cannot replace it.
            if (!s.StreamInit && ogg_stream_packetout(&test, &s.Packet) > 0 &&
                theora_decode_header(&s.Info, &s.Comment, &s.Packet) >= 0)
            {
                // The copy takes over the buffers that test owns, which is why test is cleared in
                // the other branch but not here.
                std::memcpy(&s.Stream, &test, sizeof(test));
                s.StreamInit = true;
                headers = 1;
            }
            else
                ogg_stream_clear(&test);
        }
    }
    if (!s.StreamInit)
        return false;
    // Packets are tried first, then pages already buffered, then more of the file. A gap (r < 0)
    // fails the load, because the decoder needs all three headers whole.
    while (headers < 3)
    {
        const int r = ogg_stream_packetout(&s.Stream, &s.Packet);
        if (r < 0)
            return false;
        if (r > 0)
        {
            if (theora_decode_header(&s.Info, &s.Comment, &s.Packet) < 0)
                return false;
            ++headers;
            continue;
        }
        if (ogg_sync_pageout(&s.Sync, &s.Page) > 0)
            ogg_stream_pagein(&s.Stream, &s.Page);
        else if (ReadChunk(s) == 0)
            return false;
    }
    if (theora_decode_init(&s.Decoder, &s.Info) != 0)
        return false;
    s.DecoderInit = true;
    return true;
}

// Finds the length from the last granule position near the end of the first file, without decoding
// pictures. It needs the decoder set up by OpenStream, since that holds the frame rate and the
// granule layout. The search window grows from 4096 to 65536 bytes and stops at the first time
// that is not 0; if none is found, the duration stays 0.
void CLegacyVideoPlayback::MeasureDuration()
{
    CLegacyTheoraStream& s = m_Streams[0];
    uint32_t time = 0, frames = 0;
    // Pages ending in the last n x 4096 bytes, read from one largest page
    // earlier so that a long last page is seen whole.
    for (uint32_t n = 1; n <= 16 && time == 0; ++n)
    {
        const uint32_t window = std::min<uint32_t>(n * 4096, s.Size);
        const uint32_t span = std::min<uint32_t>(window + kOggMaxPageBytes, s.Size);
        const ogg_int64_t gp = OggLastGranuleInTail(s.Data + (s.Size - span), span, span - window, s.Stream.serialno);
        if (gp < 0)
            continue;
        time = static_cast<uint32_t>(theora_granule_time(&s.Decoder, gp) * 1000.0);
        // Frame numbers start at 0, so the last one plus 1 is the count.
        frames = static_cast<uint32_t>(theora_granule_frame(&s.Decoder, gp) + 1);
    }
    // This libtheora gives a granule's time as the end of its frame, so the
    // last page's time is already the whole length: no frame is added.
    m_Duration = time;
    m_FrameCount = frames;
}

// Decodes the stream's next packet, feeding pages and file chunks until one is complete. noData
// tells the end of the file apart from a packet the decoder refused; both return false.
bool CLegacyVideoPlayback::DecodeStreamPacket(CLegacyTheoraStream& s, bool& noData)
{
    noData = false;
    while (ogg_stream_packetout(&s.Stream, &s.Packet) <= 0)
    {
        if (ReadChunk(s) == 0)
        {
            noData = true;
            return false;
        }
        while (ogg_sync_pageout(&s.Sync, &s.Page) > 0)
            ogg_stream_pagein(&s.Stream, &s.Page);
    }
    return theora_decode_packetin(&s.Decoder, &s.Packet) != kBadPacket;
}

// Takes one packet from every stream so that colour and alpha stay on the same picture. The second
// stream's end or errors do not change the result.
bool CLegacyVideoPlayback::DecodePacket()
{
    bool ok = true;
    bool colourEnded = false;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        bool noData = false;
        const bool decoded = DecodeStreamPacket(m_Streams[i], noData);
        if (i == 0)
        {
            colourEnded = noData;
            ok = decoded;
        }
    }
    if (colourEnded)
    {
        if (!m_Cycle)
            ReleaseContext(); // stops being drawn
        // Set after ReleaseContext, which clears the flag; HasEnded therefore still reports true
        // once the video has let itself go.
        m_Ended = true;
        return false;
    }
    return ok;
}

// The time the first decoder has reached. The m_Loaded check matters because ReleaseContext has
// cleared that decoder.
double CLegacyVideoPlayback::DecoderTimeMs()
{
    if (!m_Loaded)
        return 0.0;
    theora_state& d = m_Streams[0].Decoder;
    return theora_granule_time(&d, d.granulepos) * 1000.0;
}

bool CLegacyVideoPlayback::Load(const std::vector<std::string>& files)
{
    if (files.size() != m_Streams.size())
        return false;
    ReleaseContext(); // a video loaded before is let go first
    for (size_t i = 0; i < files.size(); ++i)
        if (!OpenStream(m_Streams[i], files[i]))
        {
            ReleaseContext();
            return false;
        }
    MeasureDuration();
    // Finding the headers used up part of the data, so reading starts again from the first byte.
    // The decoders keep what they learned from the headers.
    for (auto& s : m_Streams)
    {
        ogg_sync_reset(&s.Sync);
        ogg_stream_reset(&s.Stream);
        s.Cursor = 0;
    }
    m_CurrentTime = 0;
    // Must be set before decoding: DecodePacket clears it again if the file ends within these four
    // packets, and the load then fails.
    m_Loaded = true;
    for (int i = 0; i < 4 && m_Loaded; ++i)
        DecodePacket(); // three header packets, then the first picture
    if (!m_Loaded)
        return false;
    ConvertPicture();
    m_FrameDue = true;
    const yuv_buffer& p = m_Streams[0].Picture;
    // A surface of the same size is kept and reused, since ReleaseContext leaves it alone.
    if (m_Surface && (m_Surface->GetWidth() != p.y_width || m_Surface->GetHeight() != p.y_height))
    {
        // A video of another size needs a surface of its own.
        m_Texture = CTexture();
        m_Surface->Release();
        m_Surface = nullptr;
        qv::core::CTextureManager::Instance().DeleteUnusedSurfaces();
    }
    if (!m_Surface)
    {
        m_Surface = qv::core::CTextureManager::Instance().CreateSurface(static_cast<uint16_t>(p.y_width),
                                                                        static_cast<uint16_t>(p.y_height));
        // The reference held by m_Surface itself, given back by Release or by a load of another
        // size.
        m_Surface->AddRef();
        m_Texture = CTexture(m_Surface);
    }
    return true;
}

// Frees everything but the surface and texture. It also resets the cycle flag, the pauses and the
// sound id, so CycleAfterEnd, Pause and AttachSound have to be called after Load, not before.
void CLegacyVideoPlayback::ReleaseContext()
{
    if (m_Loaded && m_SoundId)
        qv::core::CAudioManager::Instance().Stop(m_SoundId, 0.0f);
    for (auto& s : m_Streams)
        ClearStream(s);
    m_Rgba.clear();
    m_Rgba.shrink_to_fit();
    m_CurrentTime = m_Duration = m_FrameCount = 0;
    m_PauseCount = 0;
    m_FrameDue = m_Ended = m_Loaded = m_Cycle = false;
    m_SoundId = 0;
}

void CLegacyVideoPlayback::Release()
{
    ReleaseContext();
    if (m_Surface)
    {
        m_Texture = CTexture();
        m_Surface->Release();
        m_Surface = nullptr;
        qv::core::CTextureManager::Instance().DeleteUnusedSurfaces();
    }
}

// Turns the pictures last decoded into m_Rgba. The Picture structures point into the decoders' own
// memory, so they are fetched anew here before use.
void CLegacyVideoPlayback::ConvertPicture()
{
    for (auto& s : m_Streams)
        theora_decode_YUVout(&s.Decoder, &s.Picture);
    const yuv_buffer& c = m_Streams[0].Picture;
    const yuv_buffer* a = m_Streams.size() > 1 ? &m_Streams[1].Picture : nullptr;
    const size_t count = size_t(std::max(0, c.y_width)) * size_t(std::max(0, c.y_height));
    // A new buffer starts as opaque white, which is what remains if the two sizes differ.
    if (m_Rgba.size() != count)
        m_Rgba.assign(count, 0xFFFFFFFFu);
    if (a && (a->y_width != c.y_width || a->y_height != c.y_height))
        return; // pictures of different sizes: the buffer keeps what it had
    if (count == 0)
        return;
    // Bytes B, G, R, 255 (the layout of the frames' mode 2), then the alpha
    // video's luma over the fourth byte.
    th_ycbcr_buffer planes;
    planes[0] = {c.y_width, c.y_height, c.y_stride, c.y};
    planes[1] = {c.uv_width, c.uv_height, c.uv_stride, c.u};
    planes[2] = {c.uv_width, c.uv_height, c.uv_stride, c.v};
    unsigned char* out = reinterpret_cast<unsigned char*>(m_Rgba.data());
    const size_t rowBytes = size_t(c.y_width) * 4;
    TheoraConvertPlanes(planes, c.y_width, c.y_height, TH_OUTPUT_BGRX, out, rowBytes);
    if (!a)
        return;
    static const std::array<uint8_t, 256> alphaOf = [] {
        std::array<uint8_t, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = VideoAlphaFromLuma(i);
        return t;
    }();
    for (int r = 0; r < c.y_height; ++r)
    {
        // Rows are found through the stride, which may differ from the width; the signed offset
        // also keeps a negative stride right.
        const unsigned char* as = a->y + ptrdiff_t(r) * a->y_stride;
        unsigned char* row = out + size_t(r) * rowBytes;
        for (int x = 0; x < c.y_width; ++x)
            row[size_t(x) * 4 + 3] = alphaOf[as[x]];
    }
}

// Moves the clock, ignoring a negative delta, and marks a picture as due. Decoding is left to
// Draw, so a video that is updated but not drawn does not advance its decoder.
void CLegacyVideoPlayback::Update()
{
    if (m_PauseCount != 0 || !m_Loaded)
        return;
    m_CurrentTime += static_cast<uint32_t>(std::max(0, qv::core::CTimeManager::Instance().GetFrameDelta()));
    // With the decoder at 80 ms, a clock going from 70 to 86 makes its picture due.
    if (double(m_CurrentTime) > DecoderTimeMs() && !m_Ended)
        m_FrameDue = true;
}

void CLegacyVideoPlayback::Draw(CRenderer& renderer, float x, float y, float width, float height)
{
    if (!m_Loaded)
        return;
    if (m_FrameDue && !m_Rgba.empty())
    {
        // The picture decoded earlier is shown first, then the next one is prepared. With the
        // clock at 86 and pictures of 40 ms, the picture at 80 is uploaded and decoding stops at
        // 120.
        ConvertPicture();
        if (m_Surface)
            m_Surface->UploadBits(m_Rgba.data());
        // Catch up with the clock; late pictures are decoded but not converted.
        while (m_Loaded && !m_Ended && DecoderTimeMs() < double(m_CurrentTime))
            DecodePacket();
        m_FrameDue = false;
    }
    if (m_Loaded && m_Ended && m_Cycle)
    {
        MoveToTime(static_cast<uint32_t>(std::max(0, qv::core::CTimeManager::Instance().GetFrameDelta())));
        if (m_Loaded)
            for (auto& s : m_Streams)
                theora_decode_YUVout(&s.Decoder, &s.Picture);
    }
    if (!m_Loaded || !m_Surface)
        return; // released at the end of its data
    if (width < 0)
        width = m_Surface->GetWidth();
    if (height < 0)
        height = m_Surface->GetHeight();
    renderer.RenderTexture(&m_Texture, qv::misc::Rect<float>(x, y, width, height), static_cast<unsigned>(-1),
                           Color(255, 255, 255, 255));
}

// Starts the decoders over from the kept headers and drops all buffered Ogg data, so that the next
// packets come from the start of the file.
void CLegacyVideoPlayback::RewindDecoders()
{
    for (auto& s : m_Streams)
    {
        theora_clear(&s.Decoder);
        theora_decode_init(&s.Decoder, &s.Info);
        ogg_sync_reset(&s.Sync);
        ogg_stream_reset(&s.Stream);
        s.Cursor = 0;
    }
}

// Seeks by decoding: forward from the present picture, backward from the start of the file, so the
// cost grows with the distance covered.
void CLegacyVideoPlayback::MoveToTime(uint32_t t)
{
    if (!m_Loaded || t > m_Duration || t == m_CurrentTime)
        return;
    if (m_SoundId)
        qv::core::CAudioManager::Instance().SetPosition(m_SoundId, float(t) / 1000.0f);
    if (t > m_CurrentTime)
    {
        m_CurrentTime = t;
        while (t != 0 && m_Loaded && !m_Ended && DecoderTimeMs() < double(t))
            DecodePacket();
    }
    else
    {
        RewindDecoders();
        // Cleared before the loop below, which would otherwise not run after the end was reached.
        m_Ended = false;
        for (int i = 0; i < 3 && m_Loaded; ++i)
            DecodePacket(); // the headers' place
        m_CurrentTime = t;
        for (auto& s : m_Streams)
            s.Decoder.granulepos = 0;
        // At least the first picture, then on to t.
        bool first = true;
        // With 40 ms pictures, t = 100 stops at 120. For t = 0 the time test alone would decode
        // nothing, hence the first flag.
        while (m_Loaded && !m_Ended && (first || DecoderTimeMs() < double(t)))
        {
            DecodePacket();
            first = false;
        }
    }
    if (!m_Loaded)
        return;
    // Makes the next Draw show the new picture even while paused.
    m_FrameDue = true;
    m_Ended = false;
}

void CLegacyVideoPlayback::Pause()
{
    if (m_PauseCount++ == 0 && m_SoundId)
        qv::core::CAudioManager::Instance().Pause(m_SoundId, true);
}

void CLegacyVideoPlayback::Resume()
{
    // A Resume without a matching Pause is ignored, so the count never goes below 0.
    if (m_PauseCount > 0 && --m_PauseCount == 0 && m_SoundId)
        qv::core::CAudioManager::Instance().Pause(m_SoundId, false);
}

// Must be set before the data runs out: without it, the end frees the streams and nothing is left
// to rewind.
void CLegacyVideoPlayback::CycleAfterEnd(bool cycle)
{
    m_Cycle = cycle;
    if (m_SoundId)
        qv::core::CAudioManager::Instance().SetRepeatCount(m_SoundId, cycle ? -1 : 1);
}

// Takes the repeat count from the cycle flag at this moment; a later CycleAfterEnd passes its
// change on to the sound. An id of 0 means that no sound is attached.
bool CLegacyVideoPlayback::AttachSound(const char* name)
{
    if (!m_Loaded || !name)
        return false;
    m_SoundId = qv::core::CAudioManager::Instance().Play(qv::core::CAudioManager::Name(name), -2.0f, -2.0f, -2,
                                                         m_Cycle ? -1 : 1, -2.0f);
    return m_SoundId != 0;
}

} // namespace qv::graphics
