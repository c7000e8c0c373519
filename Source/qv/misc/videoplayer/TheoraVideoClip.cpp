/*
 * Plays one Ogg file by decoding Theora pictures ahead into a ring of frames and Vorbis sound into
 * a sound output, both paced by one clock. ReadChunk fills the Ogg sync buffer, ReadPages hands
 * its pages to the two stream states, DecodeFrame turns video packets into ring frames and
 * DecodeAudio turns sound packets into samples. At the end of a looping clip the decoder restarts
 * before the clock does, and m_Restarted marks the time in between until Tick wraps the clock. A
 * seek passes through m_SeekPos: RequestSeek stores a position, PerformSeek moves the stream and
 * sets -2, and DecodeFrame skips to a key frame and sets -1. Anything that replaces the frames or
 * frees the decoder first waits until no worker is assigned.
 */
#include "qv/misc/videoplayer/TheoraVideoClip.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "qv/misc/videoplayer/TheoraAudioInterface.h"
#include "qv/misc/videoplayer/TheoraDataSource.h"
#include "qv/misc/videoplayer/TheoraException.h"
#include "qv/misc/videoplayer/TheoraFrameRing.h"
#include "qv/misc/videoplayer/TheoraPlaybackManager.h"
#include "qv/misc/videoplayer/TheoraTimer.h"

namespace {

const char* const kSourceFile = "Source/qv/misc/videoplayer/TheoraVideoClip";
// Bytes per read, and also the step by which OpenStream widens its search for the last page.
const int kChunk = 4096;

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Doubles from 1 until v is reached: 640 gives 1024, 512 stays 512, and zero or less gives 1.
int NextPowerOfTwo(int v)
{
    int p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// Null when there is no manager or it has no factory; ReadHeaders then leaves the Vorbis stream
// out altogether.
TheoraAudioInterfaceFactory* Factory()
{
    TheoraPlaybackManager* m = TheoraPlaybackManager::GetInstance();
    return m ? m->GetSoundOutputFactory() : nullptr;
}

} // namespace

// The whole tail goes into a private sync state at once, so the clip's own reading position is
// untouched. The offset is rebuilt from what ogg_sync_pageseek returns: a page's length when
// positive, the bytes skipped when negative.
ogg_int64_t OggLastGranuleInTail(const unsigned char* data, size_t size, size_t windowStart, int serial)
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(size));
    std::memcpy(buffer, data, size);
    ogg_sync_wrote(&sync, static_cast<long>(size));
    ogg_int64_t last = -1;
    size_t offset = 0;
    ogg_page page;
    for (;;)
    {
        const long r = ogg_sync_pageseek(&sync, &page);
        if (r == 0)
            break; // only a cut page is left
        if (r < 0)
        {
            offset += static_cast<size_t>(-r); // not a page here: skip and keep looking
            continue;
        }
        offset += static_cast<size_t>(r);
        // The offset already points past the page, so this tests where the page ends, not where it
        // starts. A granule position of -1 means that no packet finishes on the page, so it
        // carries no time.
        if (offset > windowStart && ogg_page_serialno(&page) == serial && ogg_page_granulepos(&page) >= 0)
            last = ogg_page_granulepos(&page);
    }
    ogg_sync_clear(&sync);
    return last;
}

TheoraVideoClip::TheoraVideoClip(std::unique_ptr<TheoraDataSource> source, int outputMode, int precachedFrames,
                                 bool powerOfTwoStride)
    : m_Stream(std::move(source)),
      m_DefaultTimer(new TheoraTimer),
      m_NumPrecachedFrames(precachedFrames > 0 ? precachedFrames : 16),
      m_OutputMode(outputMode),
      m_RequestedOutputMode(outputMode),
      m_PowerOfTwoStride(powerOfTwoStride)
{
    m_Timer = m_DefaultTimer.get();
    std::memset(&m_OggSyncState, 0, sizeof(m_OggSyncState));
    std::memset(&m_OggPage, 0, sizeof(m_OggPage));
    std::memset(&m_TheoraStreamState, 0, sizeof(m_TheoraStreamState));
    std::memset(&m_VorbisStreamState, 0, sizeof(m_VorbisStreamState));
    std::memset(&m_VorbisDSPState, 0, sizeof(m_VorbisDSPState));
    std::memset(&m_VorbisBlock, 0, sizeof(m_VorbisBlock));
    // Set before OpenStream, whose log lines begin with the name.
    m_Name = m_Stream->Describe();
    try
    {
        OpenStream();
    }
    catch (...)
    {
        // The destructor does not run for a constructor that throws.
        ClearHeaderState();
        // The decoder is a raw pointer and has to be freed by hand here, while the smart pointer
        // members release themselves.
        if (m_TheoraDecoder)
            th_decode_free(m_TheoraDecoder);
        m_TheoraDecoder = nullptr;
        throw;
    }
}

// The order matters: the worker uses the ring and the decoder, so it must be gone first. The
// Vorbis synthesis refers to the stream info, so it is cleared before ClearHeaderState frees that
// info.
TheoraVideoClip::~TheoraVideoClip()
{
    WaitForWorker();
    m_FrameRing.reset();
    if (m_AudioInterface)
    {
        std::lock_guard<std::mutex> lock(m_AudioMutex);
        delete m_AudioInterface;
        m_AudioInterface = nullptr;
    }
    m_Timer = nullptr;
    m_DefaultTimer.reset();
    if (m_TheoraDecoder)
        th_decode_free(m_TheoraDecoder);
    if (m_VorbisSynthesisInit)
    {
        vorbis_block_clear(&m_VorbisBlock);
        vorbis_dsp_clear(&m_VorbisDSPState);
        // With the flag down, ClearHeaderState also frees the Vorbis info and comment.
        m_VorbisSynthesisInit = false;
    }
    ClearHeaderState();
}

void TheoraVideoClip::Log(const std::string& text)
{
    if (TheoraPlaybackManager* m = TheoraPlaybackManager::GetInstance())
        m->WriteLog(text);
    else
        std::printf("%s\n", text.c_str());
}

// Polls once a millisecond until the assignment is cleared by another thread. It must not be
// called on the assigned worker, which would be waiting for itself.
void TheoraVideoClip::WaitForWorker()
{
    while (m_AssignedWorkerThread.load())
        SleepMs(1);
}

// End of file and a failed read both come back as 0. The sync state is told the real count, so
// unused buffer space is not taken for data.
int TheoraVideoClip::ReadChunk(int bytes)
{
    char* buffer = ogg_sync_buffer(&m_OggSyncState, bytes);
    const int n = m_Stream->ReadBytes(buffer, bytes);
    ogg_sync_wrote(&m_OggSyncState, n > 0 ? n : 0);
    return n > 0 ? n : 0;
}

// Undoes ReadHeaders; a second call in a row does nothing because the flag is already down.
void TheoraVideoClip::ClearHeaderState()
{
    if (!m_HeaderStateInit)
        return;
    // A stream state owns memory only once ReadHeaders has adopted it, which the header counts
    // show.
    if (m_TheoraStreams)
        ogg_stream_clear(&m_TheoraStreamState);
    if (m_VorbisStreams)
        ogg_stream_clear(&m_VorbisStreamState);
    th_setup_free(m_TheoraSetup);
    m_TheoraSetup = nullptr;
    th_comment_clear(&m_TheoraComment);
    th_info_clear(&m_TheoraInfo);
    // A live synthesis state still points to the Vorbis info, so the info stays until the
    // destructor has cleared the synthesis.
    if (!m_VorbisSynthesisInit)
    {
        vorbis_comment_clear(&m_VorbisComment);
        vorbis_info_clear(&m_VorbisInfo);
    }
    ogg_sync_clear(&m_OggSyncState);
    m_TheoraStreams = m_VorbisStreams = 0;
    m_HeaderStateInit = false;
}

// Works in two phases: the beginning-of-stream pages pick the first Theora and the first Vorbis
// stream, then packets are pulled until each chosen stream has its three headers. Running out of
// data in either phase throws. It can be called again after the source has been moved back to the
// start.
void TheoraVideoClip::ReadHeaders()
{
    ClearHeaderState();
    ogg_sync_init(&m_OggSyncState);
    th_info_init(&m_TheoraInfo);
    th_comment_init(&m_TheoraComment);
    vorbis_info_init(&m_VorbisInfo);
    vorbis_comment_init(&m_VorbisComment);
    m_HeaderStateInit = true;
    const bool wantSound = Factory() != nullptr;

    ogg_packet packet;
    // First pages: one per stream.
    bool beginningsDone = false;
    while (!beginningsDone)
    {
        if (ReadChunk(kChunk) == 0)
            throw _TheoraGenericException("End of file found prematurely", "", kSourceFile, 611);
        while (ogg_sync_pageout(&m_OggSyncState, &m_OggPage) > 0)
        {
            // Beginning pages come before all others in an Ogg file, so the first different page
            // ends this phase. It has already left the sync buffer and must be handed on here, or
            // its header packets would be lost. Each stream state refuses pages with a foreign
            // serial number, so both may be offered it.
            if (!ogg_page_bos(&m_OggPage))
            {
                if (m_TheoraStreams)
                    ogg_stream_pagein(&m_TheoraStreamState, &m_OggPage);
                if (m_VorbisStreams)
                    ogg_stream_pagein(&m_VorbisStreamState, &m_OggPage);
                beginningsDone = true;
                break;
            }
            // The kind of a stream is known only after its first packet is tried, so the page goes
            // into a temporary state first.
            ogg_stream_state test;
            ogg_stream_init(&test, ogg_page_serialno(&m_OggPage));
            ogg_stream_pagein(&test, &m_OggPage);
            const bool gotPacket = ogg_stream_packetout(&test, &packet) > 0;
            if (gotPacket && !m_TheoraStreams &&
                th_decode_headerin(&m_TheoraInfo, &m_TheoraComment, &m_TheoraSetup, &packet) > 0)
            {
                // The copy takes over the buffers that the temporary state allocated; that is why
                // only a stream nobody claimed is cleared below.
                std::memcpy(&m_TheoraStreamState, &test, sizeof(test));
                m_TheoraStreams = 1;
            }
            else if (gotPacket && !m_VorbisStreams && wantSound &&
                     vorbis_synthesis_headerin(&m_VorbisInfo, &m_VorbisComment, &packet) == 0)
            {
                std::memcpy(&m_VorbisStreamState, &test, sizeof(test));
                m_VorbisStreams = 1;
            }
            else
                ogg_stream_clear(&test);
        }
    }

    // The remaining headers of both streams.
    while ((m_TheoraStreams && m_TheoraStreams < 3) || (m_VorbisStreams && m_VorbisStreams < 3))
    {
        while (m_TheoraStreams && m_TheoraStreams < 3)
        {
            const int r = ogg_stream_packetout(&m_TheoraStreamState, &packet);
            if (r < 0)
                throw _TheoraGenericException("Error parsing Theora stream headers.", "", kSourceFile, 574);
            // The next header is not complete yet; the outer loop supplies another page.
            if (r == 0)
                break;
            if (th_decode_headerin(&m_TheoraInfo, &m_TheoraComment, &m_TheoraSetup, &packet) <= 0)
                throw _TheoraGenericException("invalid theora stream", "", kSourceFile, 577);
            ++m_TheoraStreams;
        }
        while (m_VorbisStreams && m_VorbisStreams < 3)
        {
            const int r = ogg_stream_packetout(&m_VorbisStreamState, &packet);
            if (r < 0)
                throw _TheoraGenericException("Error parsing vorbis stream headers", "", kSourceFile, 588);
            if (r == 0)
                break;
            if (vorbis_synthesis_headerin(&m_VorbisInfo, &m_VorbisComment, &packet) != 0)
                throw _TheoraGenericException("invalid stream", "", kSourceFile, 591);
            ++m_VorbisStreams;
        }
        // Buffered pages are used up one at a time before more bytes are read, so little beyond
        // the headers is consumed.
        if (ogg_sync_pageout(&m_OggSyncState, &m_OggPage) > 0)
        {
            if (m_TheoraStreams)
                ogg_stream_pagein(&m_TheoraStreamState, &m_OggPage);
            if (m_VorbisStreams)
                ogg_stream_pagein(&m_VorbisStreamState, &m_OggPage);
        }
        else if (ReadChunk(kChunk) == 0)
            throw _TheoraGenericException("End of file found prematurely", "", kSourceFile, 611);
    }
    // A file without a Theora stream keeps the count at 0, passes both phases and is turned down
    // here.
    if (m_TheoraStreams != 3)
        throw _TheoraGenericException("invalid theora stream", "", kSourceFile, 577);
}

// Reads the headers, measures the duration at the end of the file, then returns to the start and
// reads the headers once more. The decoder is needed before the measuring because it converts
// granule positions into times.
void TheoraVideoClip::OpenStream()
{
    ReadHeaders();
    m_TheoraDecoder = th_decode_alloc(&m_TheoraInfo, m_TheoraSetup);
    if (!m_TheoraDecoder)
        throw _TheoraGenericException("invalid theora stream", "", kSourceFile, 577);
    // These are the dimensions of the coded frame, which Theora keeps at multiples of 16, not
    // those of the visible picture region inside it.
    m_Width = static_cast<int>(m_TheoraInfo.frame_width);
    m_Height = static_cast<int>(m_TheoraInfo.frame_height);
    m_Stride = m_PowerOfTwoStride ? NextPowerOfTwo(m_Width) : m_Width;

    m_FrameRing = std::make_unique<TheoraFrameRing>(m_NumPrecachedFrames, this);

    // Duration: the granule position of the last Theora page near the end.
    // Each round looks at pages ending in the last n x 4096 bytes; the bytes
    // read start one largest page earlier so that a long last page (an
    // encoder's key frame easily spans tens of kilobytes) is read whole.
    const uint64_t size = m_Stream->GetByteSize();
    const int serial = m_TheoraStreamState.serialno;
    float duration = -1.0f;
    std::vector<unsigned char> tail;
    for (int n = 1; n <= 10 && duration <= 0.0f; ++n)
    {
        // For a file of 1000000 bytes the first round has a window of 4096 and a span of 4096 +
        // 65307 = 69403, so reading starts at 930597 and windowStart is 65307. In a file of 3000
        // bytes both are 3000 and windowStart is 0.
        const uint64_t window = std::min<uint64_t>(uint64_t(n) * kChunk, size);
        const uint64_t span = std::min<uint64_t>(window + kOggMaxPageBytes, size);
        tail.resize(static_cast<size_t>(span));
        m_Stream->SeekTo(size - span);
        size_t got = 0;
        // The source may deliver fewer bytes than asked for, so reading goes on until the span is
        // full or nothing more comes.
        while (got < tail.size())
        {
            const int r = m_Stream->ReadBytes(tail.data() + got, static_cast<int>(tail.size() - got));
            if (r <= 0)
                break;
            got += static_cast<size_t>(r);
        }
        const size_t windowStart = static_cast<size_t>(span - window);
        // The bytes read do not reach into the window, so no page can end there; a wider window is
        // tried.
        if (got <= windowStart)
            continue;
        const ogg_int64_t gp = OggLastGranuleInTail(tail.data(), got, windowStart, serial);
        if (gp < 0)
            continue;
        duration = static_cast<float>(th_granule_time(m_TheoraDecoder, gp));
        // Frame numbers start at 0, so a last frame 299 means 300 frames.
        m_FrameCount = static_cast<int>(th_granule_frame(m_TheoraDecoder, gp)) + 1;
    }
    m_Duration = duration;
    char text[64];
    if (duration >= 0.0f)
    {
        std::snprintf(text, sizeof(text), "%.3f", duration);
        Log(m_Name + ": file duration is " + text + " seconds");
    }
    else
        Log(m_Name + ": unable to determine file duration!");

    // Back to the start: the stream states follow the headers again.
    ogg_sync_reset(&m_OggSyncState);
    m_Stream->SeekTo(0);
    ReadHeaders();

    if (m_VorbisStreams)
    {
        // Comes after the second header pass because the synthesis state keeps a pointer to
        // m_VorbisInfo, which that pass frees and fills again.
        vorbis_synthesis_init(&m_VorbisDSPState, &m_VorbisInfo);
        vorbis_block_init(&m_VorbisDSPState, &m_VorbisBlock);
        m_VorbisSynthesisInit = true;
        if (TheoraAudioInterfaceFactory* f = Factory())
            m_AudioInterface = f->MakeOutput(this, m_VorbisInfo.channels, static_cast<int>(m_VorbisInfo.rate));
    }
}

// Feeds at least one page and, with a sound output, goes on until the sound read is a second ahead
// of the clock or its stream has ended. True means there may be new packets; false means the end
// was reached, with the stream either rewound for a loop or marked as ended.
bool TheoraVideoClip::ReadPages()
{
    // After a restart the clock still shows the end of the old loop, while the pages come from the
    // start of the file, so they are measured against 0.
    const float reference = m_Restarted ? 0.0f : m_Timer->ReadTime();
    const int vorbisSerial = m_VorbisStreams ? m_VorbisStreamState.serialno : 0;
    bool fedAny = false;
    for (;;)
    {
        // Pages already in the sync buffer first (the header pass may have read them).
        bool fed = false;
        while (ogg_sync_pageout(&m_OggSyncState, &m_OggPage) > 0)
        {
            fed = fedAny = true;
            ogg_stream_pagein(&m_TheoraStreamState, &m_OggPage);
            if (m_AudioInterface && m_VorbisStreams && ogg_page_serialno(&m_OggPage) == vorbisSerial)
            {
                // A Vorbis granule position counts samples: 88200 at a rate of 44100 is 2.0
                // seconds. With the clock at 1.2 that is short of 2.2, so reading goes on.
                const ogg_int64_t gp = ogg_page_granulepos(&m_OggPage);
                if (gp >= 0 && m_VorbisInfo.rate > 0)
                    m_ReadAudioTime = double(gp) / double(m_VorbisInfo.rate);
                m_AudioStreamEnded = ogg_page_eos(&m_OggPage) != 0;
                if (!(m_SeekPos == -2.0f && gp == -1))
                {
                    // DecodeAudio takes packets out of this same stream state on the main thread.
                    std::lock_guard<std::mutex> lock(m_AudioMutex);
                    ogg_stream_pagein(&m_VorbisStreamState, &m_OggPage);
                }
            }
        }
        if (fed && (!m_AudioInterface || m_AudioStreamEnded || m_ReadAudioTime >= reference + 1.0))
            return true;
        if (ReadChunk(kChunk) == 0)
        {
            // The packets of the pages fed on the way are decoded first; the
            // end is marked when a call finds nothing more to read.
            if (fedAny)
                return true;
            if (m_AutoRestart)
                RewindStream();
            else
                m_EndOfFile = true;
            return false;
        }
    }
}

void TheoraVideoClip::DecodeFrame()
{
    if (m_EndOfFile)
        return;
    // No free frame means the ring is full; the stream is left where it is and a later call
    // continues from there.
    TheoraDecodedFrame* frame = m_FrameRing->TakeFreeFrame();
    if (!frame)
        return;
    int skipped = 0;
    ogg_packet packet;
    for (;;)
    {
        if (ogg_stream_packetout(&m_TheoraStreamState, &packet) <= 0)
        {
            if (!ReadPages())
            {
                // The frame was taken before it was known whether a picture would follow, so it
                // goes back or the ring would lose a slot.
                m_FrameRing->ReturnFrame(frame);
                return;
            }
            continue;
        }
        if (m_SeekPos == -2.0f)
        {
            const int key = th_packet_iskeyframe(&packet);
            if (key < 0)
                continue; // a header or an empty packet
            // The last packet of a page carries its frame's granule: the count
            // of the skipped ones is checked against it.
            if (m_SeekNextFrame >= 0 && packet.granulepos >= 0)
                m_SeekNextFrame = static_cast<long>(th_granule_frame(m_TheoraDecoder, packet.granulepos));
            if (key == 0)
            {
                // A frame that is not a key frame builds on earlier pictures, which the decoder
                // recreated for the seek does not have.
                ++skipped;
                if (m_SeekNextFrame >= 0)
                    ++m_SeekNextFrame;
                continue;
            }
            m_SeekPos = -1.0f;
            if (m_SeekNextFrame >= 0)
            {
                // The decoder gives the next frame it decodes the number of
                // the granule it was handed last: hand it this key frame's own.
                const int shift = m_TheoraInfo.keyframe_granule_shift;
                // Theora streams number granules from 0 or from 1 depending on their bitstream
                // version, and the bias comes out as 0 or 1 to match. With a shift of 6 and a bias
                // of 1, key frame 120 gets (120 + 1) << 6 = 7744, which converts back to frame
                // 120.
                const ogg_int64_t bias = 1 - th_granule_frame(m_TheoraDecoder, ogg_int64_t(1) << shift);
                ogg_int64_t granule = (ogg_int64_t(m_SeekNextFrame) + bias) << shift;
                th_decode_ctl(m_TheoraDecoder, TH_DECCTL_SET_GRANPOS, &granule, sizeof(granule));
                m_SeekNextFrame = -1;
            }
            if (skipped > 0)
                Log(m_Name + " [seek]: skipped " + std::to_string(skipped) + " frames while searching for keyframe");
        }
        ogg_int64_t granule = 0;
        // Header packets, which come by again after a rewind, are refused by the decoder and
        // passed over here.
        if (th_decode_packetin(m_TheoraDecoder, &packet, &granule) < 0)
            continue;
        const float time = static_cast<float>(th_granule_time(m_TheoraDecoder, granule));
        const long number = static_cast<long>(th_granule_frame(m_TheoraDecoder, granule));
        // The measured duration grows if a later frame turns up, so Tick does not wrap the clock
        // before that frame's time.
        if (time > m_Duration)
            m_Duration = time;
        // A picture already behind the clock is not worth a slot. While a restart is pending the
        // test is off: the clock may read 9.9 when the new loop's frame at 0.04 arrives, and that
        // frame is early, not late. Dropped frames count as displayed too, so that counter follows
        // the position in the clip.
        if (m_Timer->ReadTime() > time && !m_Restarted)
        {
            ++m_NumDroppedFrames;
            ++m_NumDisplayedFrames;
            continue;
        }
        frame->m_TimeToDisplay = time;
        frame->m_Iteration = m_Iteration;
        frame->m_FrameNumber = static_cast<uint32_t>(number);
        th_ycbcr_buffer planes;
        th_decode_ycbcr_out(m_TheoraDecoder, planes);
        frame->FillFromPlanes(planes);
        return;
    }
}

// A new decoder forgets reference pictures and position. It is built from the setup data of the
// headers, which is why that data is kept for the clip's whole life.
void TheoraVideoClip::ResetDecoder()
{
    th_decode_free(m_TheoraDecoder);
    m_TheoraDecoder = th_decode_alloc(&m_TheoraInfo, m_TheoraSetup);
}

// Moves only the decoding side to the start. The clock and the ring keep going, so the last
// pictures of the ending loop can still be shown.
void TheoraVideoClip::RewindStream()
{
    ResetDecoder();
    ogg_stream_reset(&m_TheoraStreamState);
    if (m_VorbisStreams && m_VorbisSynthesisInit)
    {
        std::lock_guard<std::mutex> lock(m_AudioMutex);
        ogg_packet packet;
        // Sound packets still queued are synthesized before the reset discards them, so the end of
        // the loop is not cut off; DecodeAudio collects the samples.
        while (ogg_stream_packetout(&m_VorbisStreamState, &packet) > 0)
            if (vorbis_synthesis(&m_VorbisBlock, &packet) == 0)
                vorbis_synthesis_blockin(&m_VorbisDSPState, &m_VorbisBlock);
        ogg_stream_reset(&m_VorbisStreamState);
    }
    m_AudioStreamEnded = false;
    m_ReadAudioTime = 0.0;
    ogg_sync_reset(&m_OggSyncState);
    m_Stream->SeekTo(0);
    m_EndOfFile = false;
    m_Restarted = true;
}

void TheoraVideoClip::Rewind()
{
    RewindStream();
    // A rewind by hand starts a fresh run: nothing of a loop's hand-over is pending.
    m_Restarted = false;
    // The ring still holds pictures from the old position, so unlike at a loop the clock and the
    // frames are reset together.
    m_Timer->JumpTo(0.0f);
    m_FrameRing->ResetAll();
}

void TheoraVideoClip::Tick(float delta)
{
    if (m_Timer->IsFrozen())
        return;
    m_Timer->AdvanceTime(delta);
    const float t = m_Timer->ReadTime();
    const float duration = m_Duration;
    // Both sides must have reached the end. If the decoder has not restarted yet, the clock simply
    // runs on past the duration.
    if (duration > 0.0f && t >= duration && m_AutoRestart && m_Restarted)
    {
        m_Iteration = m_Iteration ? 0 : 1;
        // The overshoot is kept: with a duration of 10 and a time of 10.04 the clock goes to 0.04.
        // The jump comes before m_Restarted is cleared, because otherwise DecodeFrame could
        // compare the new loop's first frames with the old time and drop them as late.
        m_Timer->JumpTo(t - duration);
        m_Restarted = false;
        int dropped = 0;
        const int handled = m_FrameRing->RetimeEndFrames(t - duration, dropped);
        m_NumDisplayedFrames += dropped;
        if (handled > 0)
            Log(m_Name + ": dropped " + std::to_string(handled) + " end frames");
    }
}

// With the clock at 5.00, a frame for 5.02 is left waiting, one for 4.93 is returned, and one for
// 4.85 is dropped and the next one examined.
TheoraDecodedFrame* TheoraVideoClip::GetDueFrame()
{
    const float t = m_Timer->ReadTime();
    for (;;)
    {
        TheoraDecodedFrame* frame = m_FrameRing->GetReadyFront();
        if (!frame)
            return nullptr;
        if (t < frame->m_TimeToDisplay)
            return nullptr;
        if (frame->m_TimeToDisplay >= t - 0.1f)
        {
            // The front frame may have changed since it was fetched; if it cannot be held, the new
            // front is looked at.
            if (!m_FrameRing->HoldFront(frame))
                continue;
            m_LastIteration = frame->m_Iteration;
            return frame;
        }
        if (m_Restarted && frame->m_TimeToDisplay < 2.0f)
            return nullptr; // already the next loop's: shown once the clock wraps
        ++m_NumDroppedFrames;
        ++m_NumDisplayedFrames;
        m_FrameRing->RecycleFront();
    }
}

// Belongs after each GetDueFrame that returned a frame, once its picture is no longer needed.
void TheoraVideoClip::ReleaseDueFrame()
{
    ++m_NumDisplayedFrames;
    m_FrameRing->ReleaseHeld();
}

// Alternates between pushing finished samples and synthesizing the next packet until the stream
// runs dry. The lock is held throughout, so the worker cannot add pages or reset the stream in
// between.
void TheoraVideoClip::DecodeAudio()
{
    if (!m_AudioInterface || m_Timer->IsFrozen())
        return;
    std::lock_guard<std::mutex> lock(m_AudioMutex);
    for (;;)
    {
        float** pcm = nullptr;
        const int n = vorbis_synthesis_pcmout(&m_VorbisDSPState, &pcm);
        if (n > 0)
        {
            // Scales the samples in Vorbis's own buffer, before they are marked as consumed.
            if (m_AudioGain < 1.0f)
                for (int c = 0; c < m_VorbisInfo.channels; ++c)
                    for (int i = 0; i < n; ++i)
                        pcm[c][i] *= m_AudioGain;
            m_AudioInterface->PushSamples(pcm, n);
            // Without this the next vorbis_synthesis_pcmout would return the same samples again
            // and the loop would not end.
            vorbis_synthesis_read(&m_VorbisDSPState, n);
            continue;
        }
        // The old loop's samples are out by now; packets queued since belong to the next loop and
        // wait until Tick wraps the clock.
        if (m_Restarted)
            break;
        ogg_packet packet;
        if (ogg_stream_packetout(&m_VorbisStreamState, &packet) <= 0)
            break;
        if (vorbis_synthesis(&m_VorbisBlock, &packet) == 0)
            vorbis_synthesis_blockin(&m_VorbisDSPState, &m_VorbisBlock);
    }
}

void TheoraVideoClip::RequestSeek(float seconds)
{
    const float duration = m_Duration;
    if (duration <= 0.0f)
    {
        Log(m_Name + ": seek refused, the duration is unknown");
        return;
    }
    m_SeekPos = std::max(0.0f, std::min(seconds, duration));
    // DecodeFrame returns at once and GetWorkNeed reports 100000 while the end is marked, so the
    // mark has to go for the seek to lead to new pictures.
    m_EndOfFile = false;
}

// Bisects the file by byte offset for a video page ending a little before the target frame. With
// keyFrameWanted it returns the key frame part of that page's granule; otherwise it leaves the
// stream just behind the page and returns -1. -2 means that no page fitted.
long TheoraVideoClip::FindPage(long target, bool keyFrameWanted)
{
    const int serial = m_TheoraStreamState.serialno;
    uint64_t low = 0, high = m_Stream->GetByteSize();
    for (int round = 0; round < 100 && low < high; ++round)
    {
        const uint64_t middle = (low + high) / 2;
        ogg_sync_reset(&m_OggSyncState);
        m_Stream->SeekTo(middle);
        ogg_sync_pageseek(&m_OggSyncState, &m_OggPage);
        bool found = false;
        ogg_int64_t granule = -1;
        while (!found)
        {
            const int r = ogg_sync_pageout(&m_OggSyncState, &m_OggPage);
            if (r > 0)
            {
                if (ogg_page_serialno(&m_OggPage) == serial && ogg_page_granulepos(&m_OggPage) >= 0)
                {
                    granule = ogg_page_granulepos(&m_OggPage);
                    found = true;
                }
                continue;
            }
            // A negative result only means that bytes were skipped to find a page start, so the
            // loop tries again; 0 asks for more data.
            if (r == 0 && ReadChunk(kChunk) == 0)
                break;
        }
        if (!found)
        {
            high = middle; // nothing usable after the middle: look lower
            continue;
        }
        const long n = static_cast<long>(th_granule_frame(m_TheoraDecoder, granule));
        // For target 500, pages ending at frames 491 to 498 are accepted. Up to 490 the search
        // moves higher, from 499 on it moves lower.
        if (n < target - 1 && target - n < 10)
        {
            // The upper bits of a Theora granule name the key frame and the lower ones count the
            // frames since: with a shift of 6, 7749 is 121 and 5.
            if (keyFrameWanted)
                return static_cast<long>(granule >> m_TheoraInfo.keyframe_granule_shift);
            // Decoding resumes after this page: its own packets (frame n and
            // before) are let go, and the next packet is frame n + 1.
            ogg_stream_pagein(&m_TheoraStreamState, &m_OggPage);
            ogg_packet packet;
            // Runs until 0 because a negative result is only a gap, with packets possibly
            // following. The start of a packet that continues on the next page stays in the
            // stream.
            while (ogg_stream_packetout(&m_TheoraStreamState, &packet) != 0)
            {
            }
            th_decode_ctl(m_TheoraDecoder, TH_DECCTL_SET_GRANPOS, &granule, sizeof(granule));
            m_SeekNextFrame = n + 1;
            return -1;
        }
        if (n < target - 1)
            low = middle + 1;
        else
            high = middle;
    }
    return -2; // not found
}

// Locates the key frame that the target builds on, then positions the stream before it. The clock
// is set to the target itself, so DecodeFrame decodes the pictures from the key frame on but drops
// those before the target as late.
void TheoraVideoClip::PerformSeek()
{
    const float position = m_SeekPos;
    const float duration = m_Duration;
    // Negative values are states, not positions: no seek, or a search for a key frame already
    // under way.
    if (position < 0.0f)
        return;
    if (duration <= 0.0f || m_FrameCount <= 0)
    {
        m_SeekPos = -1.0f;
        return;
    }
    // With 300 frames in 10 seconds, position 4 becomes frame 120.
    const long target = static_cast<long>(float(m_FrameCount) * position / duration);
    if (target == 0)
    {
        // Rewind takes the audio lock itself, so this path has to come before the lock below; the
        // mutex is not recursive.
        Rewind();
        m_SeekNextFrame = -1;
        m_SeekPos = -2.0f;
        return;
    }
    m_EndOfFile = false;
    m_Restarted = false;
    m_FrameRing->ResetAll();
    ogg_stream_reset(&m_TheoraStreamState);
    ResetDecoder();
    std::unique_lock<std::mutex> audioLock(m_AudioMutex, std::defer_lock);
    if (m_VorbisStreams && m_VorbisSynthesisInit)
    {
        // Held until the function returns, so DecodeAudio cannot touch the sound stream while the
        // position is changing.
        audioLock.lock();
        ogg_stream_reset(&m_VorbisStreamState);
        vorbis_synthesis_restart(&m_VorbisDSPState);
    }
    const long key = FindPage(target, true);
    bool positioned = false;
    if (key > 0)
        positioned = FindPage(key, false) == -1;
    if (!positioned)
    {
        // No page before the key frame to start from: decode from the top of
        // the file; late pictures are dropped up to the target.
        ogg_sync_reset(&m_OggSyncState);
        m_Stream->SeekTo(0);
        m_SeekNextFrame = 0;
    }
    m_AudioStreamEnded = false;
    m_ReadAudioTime = 0.0;
    m_Timer->JumpTo(float(target) / float(m_FrameCount) * duration);
    // Set last, once stream, decoder and clock agree; from here on DecodeFrame searches for the
    // key frame.
    m_SeekPos = -2.0f;
}

void TheoraVideoClip::StopPlayback()
{
    m_Timer->Freeze();
    // Position 0 gives target frame 0, which sends PerformSeek down its Rewind path when the
    // duration and frame count are known.
    m_SeekPos = 0.0f;
    m_EndOfFile = false;
}

void TheoraVideoClip::StartPlayback()
{
    m_Timer->Unfreeze();
}

void TheoraVideoClip::PausePlayback()
{
    m_Timer->Freeze();
}

bool TheoraVideoClip::IsPlaybackPaused()
{
    return m_Timer->IsFrozen();
}

// Frames decoded before the end still have to be shown, so the end of the file alone is not
// enough.
bool TheoraVideoClip::HasEnded()
{
    return m_EndOfFile && m_FrameRing->GetReadyFront() == nullptr;
}

bool TheoraVideoClip::IsTaken()
{
    return m_AssignedWorkerThread.load() != nullptr || m_RequestedOutputMode != m_OutputMode || m_ResizePending;
}

float TheoraVideoClip::GetWorkNeed()
{
    // Nothing left to decode: never offered, so it cannot starve the other clips.
    if (m_EndOfFile)
        return 100000.0f;
    // With 16 frames and 5 in use this gives 5 while playing and 5 + 8 = 13 while paused, so
    // playing clips tend to come first.
    float need = static_cast<float>(m_FrameRing->CountInUse());
    if (IsPlaybackPaused())
        need += static_cast<float>(m_FrameRing->CountFrames() / 2);
    return need;
}

float TheoraVideoClip::GetTime()
{
    return m_Timer->ReadTime();
}

void TheoraVideoClip::SetRingSize(int n)
{
    if (n <= 0 || n == m_FrameRing->CountFrames())
        return;
    // Raised before the wait and lowered after the rebuild, so IsTaken stays true the whole time.
    m_ResizePending = true;
    WaitForWorker();
    m_NumPrecachedFrames = n;
    m_FrameRing->Rebuild(n);
    m_ResizePending = false;
}

int TheoraVideoClip::GetNumReadyFrames()
{
    int n = 0;
    for (TheoraDecodedFrame* f : m_FrameRing->Snapshot())
        n += f->m_Ready ? 1 : 0;
    return n;
}

int TheoraVideoClip::GetNumFramesInUse()
{
    return m_FrameRing->CountInUse();
}

// A timer passed in stays the caller's: the clip never deletes it, and it must outlive its use
// here. The current time is not carried over to it.
void TheoraVideoClip::UseTimer(TheoraTimer* timer)
{
    m_Timer = timer ? timer : m_DefaultTimer.get();
}

void TheoraVideoClip::SetSoundGain(float gain)
{
    m_AudioGain = gain < 0.0f ? 0.0f : (gain > 1.0f ? 1.0f : gain);
}

void TheoraVideoClip::SetAutoRestart(bool value)
{
    if (value && m_Duration <= 0.0f)
    {
        Log(m_Name + ": looping refused, the duration is unknown");
        return;
    }
    m_AutoRestart = value;
    // Lets decoding run again after the end; the next read that finds nothing then rewinds instead
    // of marking the end.
    if (value)
        m_EndOfFile = false;
}

void TheoraVideoClip::ChangePixelMode(int mode)
{
    if (mode == m_OutputMode)
        return;
    // From here until m_OutputMode is set at the end the two modes differ, which keeps IsTaken
    // true during the wait and the rebuild.
    m_RequestedOutputMode = mode;
    WaitForWorker();
    TheoraFrameFormat format;
    format.Width = m_Width;
    format.Height = m_Height;
    format.Stride = m_Stride;
    format.Mode = mode;
    m_FrameRing->Rebuild(m_NumPrecachedFrames, format);
    m_OutputMode = mode;
}
