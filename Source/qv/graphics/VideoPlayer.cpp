/*
 * Plays videos through the shared Theora playback manager, with an alpha channel either stacked in
 * the same picture or read from a second file. Loading opens clips over files from the game pack
 * and makes a surface for them. Update then ticks the clips, decodes their sound and moves due
 * frames into the surface's CPU copy, which is committed once per call; Draw renders the texture
 * over that surface. When a clip has a sound stream, the stream's position is the clip's clock, so
 * the picture follows the sound. The volume and the current player are shared by all players.
 */
#include "qv/graphics/VideoPlayer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/TextureManager.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/videoplayer/TheoraAudioInterface.h"
#include "qv/misc/videoplayer/TheoraDataSource.h"
#include "qv/misc/videoplayer/TheoraException.h"
#include "qv/misc/videoplayer/TheoraPlaybackManager.h"
#include "qv/misc/videoplayer/TheoraTimer.h"
#include "qv/misc/videoplayer/TheoraVideoClip.h"
#include "qv/misc/videoplayer/TheoraYuvConvert.h"
#include "qv/sound/AudioLibrary.h"

namespace qv::graphics {

namespace {

// The player constructed last, or null once it is destroyed. PauseSound and ResumeSound act on it;
// the pointer does not own the player.
CVideoPlayer* g_CurrentPlayer = nullptr;
// From 0 to 100. It starts at 0, so videos are silent until SetVideoVolume is called.
float g_VideoVolume = 0.0f;

// Reads a file the game pack maps (from the pack or from disk).
class CMemMapDataSource final : public TheoraDataSource
{
public:
    ~CMemMapDataSource() override { Close(); }

    bool Open(const char* path)
    {
        // Closing first lets one object open several files in turn without keeping the earlier one
        // mapped.
        Close();
        uint32_t size = 0;
        m_Data = static_cast<const unsigned char*>(qv::misc::CGamePack::Instance().OpenFile(path, &size));
        m_Size = m_Data ? size : 0;
        m_Position = 0;
        return m_Data != nullptr;
    }
    int ReadBytes(void* buffer, int n) override
    {
        // m_Position stays at or below m_Size, so the subtraction below cannot wrap. 0 tells the
        // reader that the data has ended.
        if (n <= 0 || m_Position >= m_Size)
            return 0;
        const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(n), m_Size - m_Position);
        std::memcpy(buffer, m_Data + m_Position, count);
        m_Position += count;
        return static_cast<int>(count);
    }
    std::string Describe() override { return "memmap"; }
    // The offset is limited in 64 bits before it is narrowed; the other way round, an offset past
    // 4 GiB would wrap to a small one.
    void SeekTo(uint64_t offset) override { m_Position = static_cast<uint32_t>(std::min<uint64_t>(offset, m_Size)); }
    uint64_t GetByteSize() override { return m_Size; }
    uint64_t GetOffset() override { return m_Position; }

private:
    void Close()
    {
        if (m_Data)
            qv::misc::CGamePack::Instance().CloseFile(m_Data);
        m_Data = nullptr;
        m_Size = m_Position = 0;
    }

    uint32_t m_Size = 0;
    uint32_t m_Position = 0;
    const unsigned char* m_Data = nullptr;
};

// The clip's sound output and, while its stream exists, the clip's clock:
// the time is the stream's playing position.
class CBassInterface final : public TheoraAudioInterface, public TheoraTimer
{
public:
    // The buffer holds one second of interleaved samples: 2 channels at 44100 Hz make 88200
    // floats. The clip takes this object as its timer only if the stream could be made; otherwise
    // it keeps the timer it has.
    CBassInterface(TheoraVideoClip* clip, int channels, int rate)
        : TheoraAudioInterface(clip, channels, rate),
          m_Capacity(channels * rate),
          m_Buffer(static_cast<size_t>(std::max(0, channels * rate))),
          m_Stream(qv::sound::CreatePushStream(static_cast<uint32_t>(rate), static_cast<uint32_t>(channels)))
    {
        m_AppliedVolume = g_VideoVolume;
        if (m_Stream)
        {
            qv::sound::SetChannelVolume(m_Stream, g_VideoVolume);
            qv::sound::PlayChannel(m_Stream, true);
            clip->UseTimer(this);
        }
    }
    ~CBassInterface() override
    {
        if (m_Stream)
            qv::sound::FreeStream(m_Stream);
    }

    // Interleaves the decoder's separate channel arrays, as the stream takes left and right
    // samples in turn.
    void PushSamples(float** samples, int count) override
    {
        if (count <= 0 || !m_Stream || m_ChannelCount <= 0)
            return;
        // In pieces of at most one second, until every sample is queued.
        const int perCall = m_Capacity / m_ChannelCount;
        // With perCall at 44100, a block of 100000 samples goes out as 44100, 44100 and 11800.
        for (int done = 0; done < count;)
        {
            const int n = std::min(perCall, count - done);
            float* out = m_Buffer.data();
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < m_ChannelCount; ++c)
                    *out++ = samples[c][done + i];
            qv::sound::PushStreamData(m_Stream, m_Buffer.data(),
                                      static_cast<uint32_t>(n * m_ChannelCount * sizeof(float)));
            done += n;
        }
    }

    // Ignores the delta it is given and reads the time from the stream, so the pictures cannot
    // drift away from the sound.
    void AdvanceTime(float) override
    {
        if (m_Stream)
        {
            // SetVideoVolume only stores its value; this comparison is what brings it to a running
            // stream, at the next tick.
            if (g_VideoVolume != m_AppliedVolume)
            {
                qv::sound::SetChannelVolume(m_Stream, g_VideoVolume);
                m_AppliedVolume = g_VideoVolume;
            }
            const float position = qv::sound::GetChannelPosition(m_Stream);
            // A negative position is not taken over, so the clock keeps its last good time.
            if (position >= 0.0f)
                m_Time = position;
        }
        const float duration = m_Clip->GetDuration();
        // Holds the clock at the clip's end when the stream's position runs past it. A duration of
        // 0 or less sets no limit.
        if (duration > 0.0f && m_Time > duration)
            m_Time = duration;
    }
    // The flag makes repeated calls harmless, but freezes do not nest: one Unfreeze undoes several
    // of them.
    void Freeze() override
    {
        if (!m_Paused)
        {
            if (m_Stream)
                qv::sound::PauseChannel(m_Stream);
            m_Paused = true;
        }
    }
    void Unfreeze() override
    {
        if (m_Paused)
        {
            if (m_Stream)
                qv::sound::PlayChannel(m_Stream, false);
            m_Paused = false;
        }
    }
    // Moves the stream only; m_Time follows when AdvanceTime next reads the position.
    void JumpTo(float seconds) override
    {
        if (m_Stream)
            qv::sound::SetChannelPosition(m_Stream, seconds);
    }

private:
    int m_Capacity;
    std::vector<float> m_Buffer;
    uint32_t m_Stream;
    float m_AppliedVolume = 0.0f;
};

class CBassInterfaceFactory final : public TheoraAudioInterfaceFactory
{
public:
    TheoraAudioInterface* MakeOutput(TheoraVideoClip* clip, int channels, int rate) override
    {
        return new CBassInterface(clip, channels, rate);
    }
};

// The manager made by the first player, with its sound factory; the manager
// goes first at exit so that its workers are joined before anything else.
struct SharedPlayback
{
    // The manager keeps a pointer to this factory, so the factory has to outlive it.
    CBassInterfaceFactory Factory;
    std::unique_ptr<TheoraPlaybackManager> Manager;
    ~SharedPlayback() { Manager.reset(); }
};

// Returns the existing manager if there is one, leaving its factory and log function as they are.
// Otherwise it makes one that sends its messages to the engine's log.
TheoraPlaybackManager* SharedManager()
{
    if (TheoraPlaybackManager* m = TheoraPlaybackManager::GetInstance())
        return m;
    static SharedPlayback shared;
    shared.Manager = std::make_unique<TheoraPlaybackManager>(1);
    shared.Manager->SetSoundOutputFactory(&shared.Factory);
    shared.Manager->SetLogFunction(
        [](const std::string& text) { qv::diag::CLog::Instance().Write("video", qv::diag::LogInfo, "%s", text.c_str()); });
    return shared.Manager.get();
}

} // namespace

// Every new player becomes the current one, taking the place of the player before it.
CVideoPlayer::CVideoPlayer(qv::core::CGroupTimer* group)
    : m_Timer(qv::core::CTimeManager::Instance().AttachTimer(group)), m_Manager(SharedManager())
{
    g_CurrentPlayer = this;
}

CVideoPlayer::~CVideoPlayer()
{
    // Without this the static sound functions would follow a pointer to a destroyed player. An
    // older player does not become current again.
    if (g_CurrentPlayer == this)
        g_CurrentPlayer = nullptr;
    Release();
    if (m_Timer)
        m_Timer->Destroy();
}

// Also serves as the clean-up after a half-finished load, so clips and surface are each checked
// for null. The clips are closed through the manager that opened them.
void CVideoPlayer::Release()
{
    if (m_Clip)
        m_Manager->CloseClip(m_Clip);
    if (m_AlphaClip)
        m_Manager->CloseClip(m_AlphaClip);
    m_Clip = m_AlphaClip = nullptr;
    if (m_Surface)
    {
        m_Surface->DropBuffer();
        // The texture lets go of the surface before the player's own reference is given back, so
        // that the surface can count as unused in the sweep below.
        m_Texture = CTexture();
        m_Surface->Release();
        m_Surface = nullptr;
        qv::core::CTextureManager::Instance().DeleteUnusedSurfaces();
    }
    m_StackedAlpha = false;
}

// Opens one file as a clip whose pictures arrive in the given output mode. Both a missing file and
// a stream the library rejects are logged and returned as null, so callers need no exception
// handling.
TheoraVideoClip* CVideoPlayer::OpenClip(const char* file, int mode)
{
    auto source = std::make_unique<CMemMapDataSource>();
    if (!file || !source->Open(file))
    {
        qv::diag::CLog::Instance().Write("video", qv::diag::LogError, "video file not found: %s", file ? file : "");
        return nullptr;
    }
    try
    {
        return m_Manager->OpenClip(std::move(source), mode, 0, false);
    }
    catch (const _TheoraGenericException& e)
    {
        // A broken stream is the data's fault, not the script's: logged, load fails.
        qv::diag::CLog::Instance().Write("video", qv::diag::LogError, "%s: %s", file, e.FormatReport().c_str());
        return nullptr;
    }
}

// The common part of the three loads. It releases what was loaded before, so a failed load leaves
// the player empty rather than showing the old video.
bool CVideoPlayer::LoadColourClip(const char* file, bool stacked, bool alphaFile)
{
    Release();
    // The worker converts the pictures into blocks the surface takes over;
    // only with an alpha file, whose pictures come on their own clock, are
    // the planes kept and converted here over the last alpha.
    m_Clip = OpenClip(file, alphaFile ? TH_OUTPUT_PLANES : stacked ? TH_OUTPUT_ARGB_STACKED : TH_OUTPUT_ARGB);
    if (!m_Clip)
        return false;
    const int width = m_Clip->GetWidth();
    // A stacked picture carries its alpha in half of its rows: a clip of 1280 x 1440 gets a
    // surface of 1280 x 720.
    const int height = stacked ? m_Clip->GetHeight() / 2 : m_Clip->GetHeight();
    m_Surface = qv::core::CTextureManager::Instance().CreateSurface(static_cast<uint16_t>(width),
                                                                    static_cast<uint16_t>(height));
    // Zero words are fully transparent, so nothing shows before the first frame arrives.
    std::vector<uint32_t> zero(size_t(width) * size_t(height), 0u);
    m_Surface->UploadBits(zero.data());
    m_Texture = CTexture(m_Surface);
    // The player's own reference, given back in Release.
    m_Surface->AddRef();
    m_StackedAlpha = stacked;
    return true;
}

bool CVideoPlayer::LoadFromFile(const char* file)
{
    return LoadColourClip(file, false, false);
}

bool CVideoPlayer::LoadFromFileAlpha(const char* file)
{
    return LoadColourClip(file, true, false);
}

bool CVideoPlayer::LoadFromFile(const char* file, const char* alphaFile)
{
    if (!LoadColourClip(file, false, true))
        return false;
    m_AlphaClip = OpenClip(alphaFile, TH_OUTPUT_BGRX);
    if (!m_AlphaClip)
    {
        // The colour clip is already open here and is closed again, since the pair loads as a
        // whole or not at all.
        Release();
        return false;
    }
    return true;
}

// Call once per frame. Clocks and sound advance even when no picture is due, and the surface is
// committed only if a picture changed.
void CVideoPlayer::Update()
{
    // Only this player's clips: another player's are ticked by their own Update.
    const float delta = m_Timer->GetFrameDelta() / 1000.0f;
    for (TheoraVideoClip* c : {m_Clip, m_AlphaClip})
        if (c)
        {
            c->Tick(delta);
            c->DecodeAudio();
        }
    if (!m_Surface || !m_Clip)
        return;
    bool changed = false;
    if (TheoraDecodedFrame* frame = m_Clip->GetDueFrame())
    {
        // The swap below needs a block to give back to the frame, and ConvertFrame needs pixels to
        // write to.
        if (!m_Surface->GetPixels())
            m_Surface->CreateBuffer();
        // Width and rows must both match, because the whole block changes hands and is then read
        // with the surface's row length.
        if (frame->GetWords() && frame->GetWidth() == m_Surface->GetWidth() &&
            frame->GetWordRows() == m_Surface->GetHeight())
        {
            // The frame's picture becomes the surface's CPU copy; the frame
            // takes the previous copy for its next picture.
            frame->ExchangeWords(m_Surface->ExchangeBuffer(frame->ExchangeWords(nullptr)));
        }
        else
            ConvertFrame(*frame);
        // The frame is given back after its pixels are taken; from here on it must not be used.
        m_Clip->ReleaseDueFrame();
        changed = true;
    }
    // The alpha clip has its own clock, so its picture may come without a new colour picture.
    // Colour and alpha touch different bytes of a pixel, so either can change alone.
    if (m_AlphaClip)
        if (TheoraDecodedFrame* alpha = m_AlphaClip->GetDueFrame())
        {
            if (!m_Surface->GetPixels())
                m_Surface->CreateBuffer();
            ConvertAlpha(alpha->GetBuffer(), alpha->GetWidth(), alpha->GetHeight());
            m_AlphaClip->ReleaseDueFrame();
            changed = true;
        }
    if (changed)
        m_Surface->CommitBits();
}

// The slower way for frames whose block cannot be swapped: it copies converted words or converts
// the planes. The surface must already have its pixel buffer.
void CVideoPlayer::ConvertFrame(const TheoraDecodedFrame& frame)
{
    uint32_t* out = m_Surface->GetPixels();
    const int surfaceWidth = m_Surface->GetWidth();
    if (const uint32_t* words = frame.GetWords())
    {
        // A converted picture of another size than the surface: never more
        // rows or columns than the surface holds.
        const int width = std::min<int>(frame.GetWidth(), surfaceWidth);
        const int rows = std::min<int>(frame.GetWordRows(), m_Surface->GetHeight());
        for (int r = 0; r < rows; ++r)
            std::memcpy(out + size_t(r) * size_t(surfaceWidth), words + size_t(r) * size_t(frame.GetWidth()),
                        size_t(std::max(0, width)) * 4);
        return;
    }
    // The decoded planes go straight to the surface's pixels in one pass;
    // the alpha clip's last picture stays until its next one.
    th_ycbcr_buffer planes;
    if (!frame.GetPlanes(planes))
        return;
    const int width = std::min<int>(planes[0].width, surfaceWidth);
    const int height = std::min<int>(planes[0].height, m_Surface->GetHeight());
    TheoraPlanesToArgb(planes, width, height, out, size_t(surfaceWidth),
                       m_AlphaClip ? TheoraAlphaSource::Keep : TheoraAlphaSource::Opaque);
}

// Replaces the top byte of each pixel and leaves the colour below it. Where the alpha picture is
// smaller than the surface, the remaining pixels keep the alpha they had.
void CVideoPlayer::ConvertAlpha(const unsigned char* bgrx, int frameWidth, int frameHeight)
{
    const int width = std::min<int>(frameWidth, m_Surface->GetWidth());
    const int height = std::min<int>(frameHeight, m_Surface->GetHeight());
    uint32_t* out = m_Surface->GetPixels();
    for (int r = 0; r < height; ++r)
    {
        const unsigned char* in = bgrx + size_t(r) * size_t(frameWidth) * 4;
        uint32_t* dst = out + size_t(r) * m_Surface->GetWidth();
        for (int x = 0; x < width; ++x)
            dst[x] = uint32_t(in[x * 4 + 1]) << 24 | (dst[x] & 0x00FFFFFFu); // green of a grey picture
    }
}

void CVideoPlayer::Draw(CRenderer& renderer, float x, float y)
{
    if (m_Clip)
        Draw(renderer, x, y, static_cast<float>(m_Clip->GetWidth()), static_cast<float>(m_Clip->GetHeight()));
}

void CVideoPlayer::Draw(CRenderer& renderer, float x, float y, float width, float height)
{
    if (!m_Surface || !m_Clip)
        return;
    renderer.RenderTexture(&m_Texture, qv::misc::Rect<float>(x, y, width, height), static_cast<unsigned>(-1),
                           Color(255, 255, 255, 255));
}

int CVideoPlayer::GetWidth() const
{
    return m_Clip ? m_Clip->GetWidth() : 0;
}

int CVideoPlayer::GetHeight() const
{
    if (!m_Clip)
        return 0;
    // Gives the height of the visible picture: 720 for a stacked clip of 1440 rows.
    return m_StackedAlpha ? m_Clip->GetHeight() / 2 : m_Clip->GetHeight();
}

float CVideoPlayer::GetTime() const
{
    // The clip counts in seconds, callers get milliseconds: 1.5 becomes 1500.
    return m_Clip ? m_Clip->GetTime() * 1000.0f : 0.0f;
}

float CVideoPlayer::GetDuration() const
{
    return m_Clip ? m_Clip->GetDuration() * 1000.0f : 0.0f;
}

// Tests one pixel of the surface, for example for mouse hits. x and y count in surface pixels, not
// in the size the video is drawn at. Points outside, videos without alpha and a surface without a
// CPU copy all give false.
bool CVideoPlayer::IsTransparent(int x, int y) const
{
    if (!m_Clip || (!m_AlphaClip && !m_StackedAlpha) || !m_Surface || !m_Surface->GetPixels())
        return false;
    if (x < 0 || y < 0 || x >= m_Surface->GetWidth() || y >= m_Surface->GetHeight())
        return false;
    // Only an alpha of exactly 0 counts as transparent; a pixel with alpha 1 is still solid.
    return (m_Surface->GetPixels()[size_t(y) * m_Surface->GetWidth() + size_t(x)] >> 24) == 0;
}

// Freezes the timer of the current player's clip. If the clip has a sound stream, that timer is
// the stream's interface, so sound and pictures stop together.
void CVideoPlayer::PauseSound()
{
    if (g_CurrentPlayer && g_CurrentPlayer->m_Clip)
        g_CurrentPlayer->m_Clip->GetTimer()->Freeze();
}

void CVideoPlayer::ResumeSound()
{
    if (g_CurrentPlayer && g_CurrentPlayer->m_Clip)
        g_CurrentPlayer->m_Clip->GetTimer()->Unfreeze();
}

// Limits the value to 0 to 100, so 150 is stored as 100. Running streams pick it up at their next
// tick, new ones when they are made.
void CVideoPlayer::SetVideoVolume(float volume)
{
    g_VideoVolume = volume < 0.0f ? 0.0f : (volume > 100.0f ? 100.0f : volume);
}

float CVideoPlayer::GetVideoVolume()
{
    return g_VideoVolume;
}

CVideoPlayer* CVideoPlayer::GetCurrentPlayer()
{
    return g_CurrentPlayer;
}

} // namespace qv::graphics
