#pragma once
// The decoding core of the engine's lightweight video objects (COpaqueVideo,
// CTranslucentVideo): Theora files from the game pack decoded on the main
// thread with libtheora's older interface, one picture at a time as the game
// time passes, into an RGBA buffer uploaded to a surface. The translucent
// object runs two streams of the same size, the second one's luma being the alpha.
// The files' own sound streams are ignored; a declared sound may play alongside.
#include <ogg/ogg.h>
#include <theora/theora.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qv/graphics/Texture.h"

namespace qv::graphics {

class CRenderer;
class CSurface;

/// Bytes copied into the Ogg sync buffer at a time for a file of `size` bytes:
/// 32768 from 64 KiB on, else the next power of two at or above the size / 8 (at least 1).
uint32_t VideoChunkSize(uint32_t size);
/// Alpha from luma: 0 up to 16, 255 from 235, (a - 16) x 255 / 219 between.
uint8_t VideoAlphaFromLuma(int a);

/// One Theora file being decoded.
struct CLegacyTheoraStream
{
    ogg_stream_state Stream;
    ogg_sync_state Sync;
    ogg_page Page;
    ogg_packet Packet;
    theora_comment Comment;
    theora_info Info;
    theora_state Decoder;
    yuv_buffer Picture;
    const unsigned char* Data = nullptr;
    uint32_t Cursor = 0;
    uint32_t Size = 0;
    bool SyncInit = false, StreamInit = false, HeaderInit = false, DecoderInit = false;
};

/// The shared playback of the video objects over one or two streams.
class CLegacyVideoPlayback
{
public:
    explicit CLegacyVideoPlayback(int streams);
    ~CLegacyVideoPlayback();
    CLegacyVideoPlayback(const CLegacyVideoPlayback&) = delete;
    CLegacyVideoPlayback& operator=(const CLegacyVideoPlayback&) = delete;

    /// One file per stream; false (object left empty) on a missing, empty or
    /// undecodable file.
    bool Load(const std::vector<std::string>& files);
    /// Stops the sound, frees the decoding state and drops the surface.
    void Release();
    void Update();
    void Draw(CRenderer& renderer, float x, float y, float width, float height);

    const CTexture& GetTexture() const { return m_Texture; }
    int GetWidth() const;
    int GetHeight() const;
    uint32_t GetTime() const { return m_CurrentTime; }
    uint32_t GetDuration() const { return m_Duration; }
    uint32_t GetFrameCount() const { return m_FrameCount; }
    bool IsLoaded() const { return m_Loaded; }
    bool HasEnded() const { return m_Ended; }
    bool IsPaused() const { return m_PauseCount != 0; }
    void Pause();
    void Resume();
    void MoveToTime(uint32_t ms);
    void CycleAfterEnd(bool cycle);
    bool AttachSound(const char* name);
    uint32_t GetSoundId() const { return m_SoundId; }
    /// The RGBA buffer (bytes B, G, R, A per pixel), null before the first picture.
    const uint32_t* GetPixels() const { return m_Rgba.empty() ? nullptr : m_Rgba.data(); }

private:
    bool OpenStream(CLegacyTheoraStream& s, const std::string& file);
    int ReadChunk(CLegacyTheoraStream& s);
    bool DecodePacket();
    bool DecodeStreamPacket(CLegacyTheoraStream& s, bool& noData);
    void MeasureDuration();
    void ReleaseContext();
    void ClearStream(CLegacyTheoraStream& s);
    void RewindDecoders();
    double DecoderTimeMs();
    void ConvertPicture();
    void FramePlay();

    std::vector<CLegacyTheoraStream> m_Streams;
    std::vector<uint32_t> m_Rgba;
    uint32_t m_CurrentTime = 0;
    uint32_t m_Duration = 0;
    uint32_t m_FrameCount = 0;
    int32_t m_PauseCount = 0;
    bool m_FrameDue = false, m_Ended = false, m_Loaded = false, m_Cycle = false;
    uint32_t m_SoundId = 0;
    uint32_t m_ChunkSize = 0;
    CSurface* m_Surface = nullptr;
    CTexture m_Texture;
};

/// What the opaque and translucent video objects share: everything but the
/// loading, which differs in the number of files.
class CLegacyVideoObject
{
public:
    void Release() { m_Video.Release(); }
    /// Once per frame: the clock moves by the time manager's frame delta.
    void Update() { m_Video.Update(); }
    void Draw(CRenderer& renderer, float x, float y) { Draw(renderer, x, y, -1, -1); }
    /// A width or height below 0 is the surface's.
    void Draw(CRenderer& renderer, float x, float y, float width, float height)
    {
        m_Video.Draw(renderer, x, y, width, height);
    }
    const CTexture& GetTexture() const { return m_Video.GetTexture(); }
    int GetWidth() const { return m_Video.GetWidth(); }
    int GetHeight() const { return m_Video.GetHeight(); }
    /// Milliseconds.
    uint32_t GetTime() const { return m_Video.GetTime(); }
    uint32_t GetDuration() const { return m_Video.GetDuration(); }
    /// Pauses nest; the attached sound pauses with the first and resumes with the last.
    void Pause() { m_Video.Pause(); }
    void Resume() { m_Video.Resume(); }
    /// Nothing beyond the duration; 0 rewinds to the first picture.
    void MoveToTime(uint32_t ms) { m_Video.MoveToTime(ms); }
    void CycleAfterEnd(bool cycle) { m_Video.CycleAfterEnd(cycle); }
    /// Plays the declared sound with the video; false when not loaded or not declared.
    bool AttachSound(const char* name) { return m_Video.AttachSound(name); }

    const CLegacyVideoPlayback& GetPlayback() const { return m_Video; }

protected:
    explicit CLegacyVideoObject(int streams) : m_Video(streams) {}
    ~CLegacyVideoObject() = default;
    CLegacyVideoObject(const CLegacyVideoObject&) = delete;
    CLegacyVideoObject& operator=(const CLegacyVideoObject&) = delete;

    CLegacyVideoPlayback m_Video;
};

} // namespace qv::graphics
