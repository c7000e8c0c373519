// The engine's video objects on generated videos: the video player (worker
// decoding and conversion, the pictures handed to the surface's CPU copy,
// stacked and two-file alpha, broken streams), and the opaque and translucent
// objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../../tools/make_test_video/TestVideoWriter.h"
#include "GLContext.h"
#include "RecordingDevice.h"
#include "qv/core/TimeManager.h"
#include "support/TestClock.h"
#include "qv/diag/Log.h"
#include "qv/graphics/OpaqueVideo.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/TextureManager.h"
#include "qv/graphics/TranslucentVideo.h"
#include "qv/graphics/VideoPlayer.h"
#include "qv/graphics/opengl/OpenGL.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/videoplayer/TheoraAudioInterface.h"
#include "qv/misc/videoplayer/TheoraTimer.h"
#include "qv/misc/videoplayer/TheoraVideoClip.h"
#include "qv/sound/AudioLibrary.h"
#include "qv/sound/backend/AudioDevice.h"
#include "qv/sound/backend/null/NullOutput.h"
#include "support/EncodedVideo.h"
#include "support/TempFolder.h"

using namespace qv::graphics;
using qvtestvideo::VideoOptions;

namespace {

// Time in milliseconds that the engine's clock reads during these tests. Only Step advances it and
// nothing resets it between tests, so it never runs backwards.
double g_NowMs = 0.0;

// Writes the sample videos to a temporary folder for each test, replaces the engine's clock with
// g_NowMs and records log lines. Video time therefore moves only through Step, whatever the
// machine's speed, except where a sound stream is the clock.
class VideoObjects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QV_REQUIRE_GL();
        test::CSdlTestHost::Get()->MakeContextCurrent();
        opengl::COpenGL::Get().ResetCache();
        qv::misc::CGamePack::Reopen(nullptr);
        qvtest::UseClock([] { return g_NowMs; });
        Step(20); // settles the first step
        // Lines are kept as channel/level: text, the form that LoggedContaining searches, as in
        // "video/3: ...". The lambda captures this fixture, which is why TearDown has to remove
        // it.
        qv::diag::CLog::Instance().SetObserver([this](const char* channel, int level, const std::string& text) {
            m_Log.push_back(std::string(channel) + "/" + std::to_string(level) + ": " + text);
        });
        VideoOptions sound;
        sound.WithSound = true;
        VideoOptions alpha;
        alpha.Picture = qvtestvideo::HalfAlphaPicture();
        VideoOptions stacked;
        // The file is 64 rows high but shows only 32: the colour picture lies in the upper half
        // and its alpha in the lower.
        stacked.Height = 64;
        stacked.Picture = qvtestvideo::StackedPicture(32);
        VideoOptions wide;
        // Differs from the other videos in width alone, so a test can tell a second load from the
        // first and can pair two sizes that do not match.
        wide.Width = 48;
        m_Plain = m_Folder.Write("plain.ogv", qvtestvideo::MakeTheoraOgg(VideoOptions()));
        m_Sound = m_Folder.Write("sound.ogv", qvtestvideo::MakeTheoraOgg(sound));
        m_Alpha = m_Folder.Write("alpha.ogv", qvtestvideo::MakeTheoraOgg(alpha));
        m_Stacked = m_Folder.Write("stacked.ogv", qvtestvideo::MakeTheoraOgg(stacked));
        m_Wide = m_Folder.Write("wide.ogv", qvtestvideo::MakeTheoraOgg(wide));
        m_Truncated = m_Folder.Write("truncated.ogv", qvtestvideo::MakeTruncatedOgg(600));
    }
    void TearDown() override
    {
        qv::diag::CLog::Instance().SetObserver({});
        qvtest::UseSteadyClock();
    }
    /// One frame of `ms` of the time manager.
    static void Step(double ms)
    {
        // The clock moves first because Tick reads it; in the other order a step would be seen one
        // frame late.
        g_NowMs += ms;
        qv::core::CTimeManager::Instance().Tick();
    }
    /// Frames of 50 ms (giving the worker time) until `done` or a minute of
    /// wall time (a hang guard: a busy machine may give the worker little time).
    template <typename F>
    static bool PlayUntil(CVideoPlayer& player, F done)
    {
        // The deadline uses wall time, not g_NowMs, which this loop itself pushes forward by 50 ms
        // a turn and which would run out far too early.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until)
        {
            // The worker decodes meanwhile; Update once per frame, as the game does.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // At 10 frames a second a picture lasts two of these steps. The condition is tested
            // only after Update, so at least one frame is played even if it already holds.
            Step(50);
            player.Update();
            if (done())
                return true;
        }
        return false;
    }
    bool LoggedContaining(const std::string& part) const
    {
        for (const auto& l : m_Log)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }

    qvtest::TempFolder m_Folder;
    std::string m_Plain, m_Sound, m_Alpha, m_Stacked, m_Wide, m_Truncated;
    std::vector<std::string> m_Log;
};

// Pixels lie row after row without padding, so (5,5) in a picture 32 wide is index 165. The caller
// must have checked that GetPixels is not null and that the point is inside.
uint32_t Pixel(const CSurface* s, int x, int y)
{
    return s->GetPixels()[size_t(y) * s->GetWidth() + size_t(x)];
}

// Reads the green byte, which stands for all three channels because the generated pictures have no
// tint.
int Grey(uint32_t argb)
{
    return static_cast<int>(argb >> 8 & 0xFF);
}

} // namespace

TEST_F(VideoObjects, PlayerEmptyUntilLoaded)
{
    CVideoPlayer player(nullptr);
    EXPECT_EQ(CVideoPlayer::GetCurrentPlayer(), &player);
    EXPECT_EQ(player.GetWidth(), 0);
    EXPECT_EQ(player.GetHeight(), 0);
    EXPECT_EQ(player.GetTime(), 0.0f);
    EXPECT_EQ(player.GetDuration(), 0.0f);
    EXPECT_FALSE(player.IsTransparent(0, 0));
    auto device = std::make_unique<test::CRecordingDevice>();
    // The renderer takes ownership of the device, so this plain pointer is the only way left to
    // its call list and is valid only while the renderer lives.
    test::CRecordingDevice* calls = device.get();
    CRenderer renderer(std::move(device));
    player.Draw(renderer, 0, 0);
    player.Draw(renderer, 0, 0, 10, 10);
    // Flushed before the list is examined, so that a draw still waiting in the renderer could not
    // go unnoticed.
    renderer.Flush();
    for (const auto& c : calls->Calls)
        EXPECT_NE(c.Name, "Draw");
    player.Update(); // nothing to do, nothing breaks
    // Both calls are static and reach the current player, which here has no clip to pause.
    CVideoPlayer::PauseSound();
    CVideoPlayer::ResumeSound();
}

TEST_F(VideoObjects, PlayerRefusesMissingAndBrokenFiles)
{
    CVideoPlayer player(nullptr);
    EXPECT_FALSE(player.LoadFromFile((m_Folder / "none.ogv").c_str()));
    EXPECT_FALSE(player.LoadFromFile(m_Truncated.c_str()));
    // The level, path, source position and text are all compared, so a change to any of them in
    // the clip's error shows up here.
    EXPECT_TRUE(LoggedContaining("video/3: " + m_Truncated +
                                 ": [Source/qv/misc/videoplayer/TheoraVideoClip:611] - End of file found prematurely"));
    EXPECT_EQ(player.GetClip(), nullptr);
    EXPECT_EQ(player.GetSurface(), nullptr);
    // A good colour file with a broken alpha file leaves the player empty too.
    EXPECT_FALSE(player.LoadFromFile(m_Plain.c_str(), m_Truncated.c_str()));
    EXPECT_EQ(player.GetClip(), nullptr);
    EXPECT_EQ(player.GetSurface(), nullptr);
}

TEST_F(VideoObjects, PlayerConvertsDueFramesIntoTheSurface)
{
    CVideoPlayer player(nullptr);
    // The file holds ten pictures at 10 frames a second, hence the duration of 1000 ms checked
    // below.
    ASSERT_TRUE(player.LoadFromFile(m_Plain.c_str()));
    EXPECT_EQ(player.GetWidth(), 32);
    EXPECT_EQ(player.GetHeight(), 32);
    EXPECT_FLOAT_EQ(player.GetDuration(), 1000.0f);
    CSurface* s = player.GetSurface();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetWidth(), 32);
    // The surface may have no pixels until a picture is converted, hence the null check. Picture i
    // has a grey of about 20 i x 298 / 256: 93 for i = 4 and 116 for i = 5, so the wait ends with
    // the sixth picture at the earliest.
    ASSERT_TRUE(PlayUntil(player, [&] { return s->GetPixels() && Grey(Pixel(s, 5, 5)) > 100; }));
    // Opaque, and the integer formula: luma 16 + 20 i maps to (Y - 16) x 298 / 256.
    const uint32_t px = Pixel(s, 5, 5);
    EXPECT_EQ(px >> 24, 255u);
    EXPECT_EQ(px >> 16 & 0xFF, px >> 8 & 0xFF);
    EXPECT_EQ(px & 0xFF, px >> 8 & 0xFF);
    EXPECT_FALSE(player.IsTransparent(5, 5));
    EXPECT_GT(player.GetTime(), 0.0f);
    // A second load releases the first.
    ASSERT_TRUE(player.LoadFromFile(m_Wide.c_str()));
    EXPECT_EQ(player.GetWidth(), 48);
    EXPECT_EQ(player.GetSurface()->GetWidth(), 48);
}

TEST_F(VideoObjects, SurfacesComeFromTheTextureManagerAndGoBack)
{
    qv::core::CTextureManager& textures = qv::core::CTextureManager::Instance();
    // Surfaces left unused by earlier tests are dropped first, so that the count taken next
    // changes only through the videos loaded here.
    textures.DeleteUnusedSurfaces();
    const size_t before = textures.GetSurfaceCount();
    {
        CVideoPlayer player(nullptr);
        ASSERT_TRUE(player.LoadFromFile(m_Plain.c_str()));
        CSurface* s = player.GetSurface();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(textures.GetSurfaceCount(), before + 1);
        ASSERT_NE(s->GetRawTextureName(), 0u);
        EXPECT_EQ(textures.FindSurfaceByGLTexture(s->GetRawTextureName()), s);
        EXPECT_EQ(s->GetFlags(), 0); // free-standing: never unloaded by trimming
        EXPECT_EQ(player.GetTexture().GetSurface(), s);
        // A second load gives the first surface back before making its own.
        ASSERT_TRUE(player.LoadFromFile(m_Wide.c_str()));
        EXPECT_EQ(textures.GetSurfaceCount(), before + 1);
        player.Release();
        EXPECT_EQ(textures.GetSurfaceCount(), before);
        EXPECT_EQ(player.GetTexture().GetSurface(), nullptr);
    }
    for (int kind = 0; kind < 2; ++kind)
    {
        // Both objects exist in each round but only one loads. A count of before + 1 thus also
        // shows that the translucent video, though it reads two files, needs a single surface.
        COpaqueVideo opaque;
        CTranslucentVideo translucent;
        const bool loaded = kind == 0 ? opaque.LoadFromFile(m_Plain.c_str())
                                      : translucent.LoadFromFile(m_Plain.c_str(), m_Alpha.c_str());
        ASSERT_TRUE(loaded) << kind;
        const CTexture& texture = kind == 0 ? opaque.GetTexture() : translucent.GetTexture();
        ASSERT_NE(texture.GetSurface(), nullptr) << kind;
        EXPECT_EQ(textures.GetSurfaceCount(), before + 1) << kind;
        EXPECT_EQ(textures.FindSurfaceByGLTexture(texture.GetSurface()->GetRawTextureName()), texture.GetSurface());
        if (kind == 0)
            opaque.Release();
        else
            translucent.Release();
        EXPECT_EQ(textures.GetSurfaceCount(), before) << kind;
    }
}

TEST_F(VideoObjects, StackedAlphaUsesTheLowerHalfWithinTheSurface)
{
    CVideoPlayer player(nullptr);
    ASSERT_TRUE(player.LoadFromFileAlpha(m_Stacked.c_str()));
    EXPECT_EQ(player.GetWidth(), 32);
    EXPECT_EQ(player.GetHeight(), 32);
    CSurface* s = player.GetSurface();
    ASSERT_EQ(s->GetHeight(), 32);
    // Waits for alpha to appear in the opaque right part. The alpha of (30,30) comes from row 32 +
    // 30 = 62 of the video.
    ASSERT_TRUE(PlayUntil(player, [&] { return s->GetPixels() && Pixel(s, 30, 30) >> 24 != 0; }));
    EXPECT_TRUE(player.IsTransparent(1, 1));
    // Row 31 takes its alpha from row 63, the last of the video, so this catches a lower half that
    // is read too short or shifted.
    EXPECT_TRUE(player.IsTransparent(10, 31));
    EXPECT_FALSE(player.IsTransparent(20, 1));
    // Theora is lossy, so the alpha may fall one short of 255.
    EXPECT_GE(Pixel(s, 30, 30) >> 24, 254u);
    // Points outside the picture count as not transparent. Row 32 exists in the video but belongs
    // to the alpha half, so the limit must be the surface height.
    EXPECT_FALSE(player.IsTransparent(-1, 0));
    EXPECT_FALSE(player.IsTransparent(0, 32));
}

TEST_F(VideoObjects, AlphaFileGivesTheAlpha)
{
    CVideoPlayer player(nullptr);
    ASSERT_TRUE(player.LoadFromFile(m_Plain.c_str(), m_Alpha.c_str()));
    ASSERT_NE(player.GetAlphaClip(), nullptr);
    CSurface* s = player.GetSurface();
    // Only the alpha file has a transparent part; waiting at x = 30, on its opaque side, makes
    // sure a converted picture is there before the clear side is judged.
    ASSERT_TRUE(PlayUntil(player, [&] { return s->GetPixels() && Pixel(s, 30, 3) >> 24 != 0; }));
    EXPECT_TRUE(player.IsTransparent(2, 3));
    EXPECT_FALSE(player.IsTransparent(30, 3));
    player.Release();
    EXPECT_EQ(player.GetAlphaClip(), nullptr);
    // Without a surface the answer is the same as for a point outside the picture: not
    // transparent.
    EXPECT_FALSE(player.IsTransparent(30, 3));
}

TEST_F(VideoObjects, PlayersTickOnlyTheirOwnClips)
{
    CVideoPlayer a(nullptr), b(nullptr);
    ASSERT_TRUE(a.LoadFromFile(m_Plain.c_str()));
    ASSERT_TRUE(b.LoadFromFile(m_Plain.c_str()));
    // One step and one Update per player must give each clip 100 ms. If an Update also advanced
    // the other player's clip, both would stand at 200.
    Step(100);
    a.Update();
    b.Update();
    EXPECT_FLOAT_EQ(a.GetTime(), 100.0f);
    EXPECT_FLOAT_EQ(b.GetTime(), 100.0f);
    // The current player is the one made last; pausing freezes only its clock.
    EXPECT_EQ(CVideoPlayer::GetCurrentPlayer(), &b);
    // The static call freezes b alone, so the next 100 ms take a to 200 while b stays at 100.
    CVideoPlayer::PauseSound();
    Step(100);
    a.Update();
    b.Update();
    EXPECT_FLOAT_EQ(a.GetTime(), 200.0f);
    EXPECT_FLOAT_EQ(b.GetTime(), 100.0f);
    CVideoPlayer::ResumeSound();
}

TEST_F(VideoObjects, SoundStreamIsTheClockAndSilentUntilAVolumeIsSet)
{
    namespace backend = qv::sound::backend;
    // The output is chosen before the library is loaded and put back to Auto after it is unloaded.
    // With the manual output, sound is consumed only when Render is called, which gives the test
    // control of the clock. The inner block destroys the player while the library is still loaded.
    backend::SetOutputChoice(backend::OutputChoice::NullManual);
    ASSERT_TRUE(qv::sound::LoadAudioLibrary());
    {
        CVideoPlayer player(nullptr);
        ASSERT_TRUE(player.LoadFromFile(m_Sound.c_str()));
        TheoraVideoClip* clip = player.GetClip();
        ASSERT_NE(clip->GetAudioInterface(), nullptr);
        // The sound output is the clip's clock.
        EXPECT_EQ(dynamic_cast<TheoraAudioInterface*>(clip->GetTimer()), clip->GetAudioInterface());
        // Let the worker read ahead (it may be in its idle sleep) past three
        // frames (300 ms at 10 fps; each frame's sound follows it in the file,
        // so at least 200 ms of sound are queued), then decode the sound on the
        // main thread (within a minute: a hang guard, as for PlayUntil).
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (clip->GetNumReadyFrames() < 3 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Step(100);
        player.Update();
        EXPECT_FLOAT_EQ(player.GetTime(), 0.0f); // nothing played yet: the clock stands
        // 6615 / 44100 = 0.15 s, less than the 200 ms queued, so the output cannot run dry and the
        // clock can be checked exactly.
        const std::vector<float>& mixed = backend::GetManualOutput()->Render(6615); // 150 ms at 44100 Hz
        float loudest = 0.0f;
        for (float v : mixed)
            loudest = std::max(loudest, std::abs(v));
        EXPECT_EQ(loudest, 0.0f); // video volume 0: silent
        // The game clock has now moved 200 ms, yet the player must report the 150 ms that were
        // rendered.
        Step(100);
        player.Update();
        EXPECT_NEAR(player.GetTime(), 150.0f, 1.0f);
        CVideoPlayer::PauseSound();
        EXPECT_TRUE(clip->IsPlaybackPaused());
        CVideoPlayer::ResumeSound();
        EXPECT_FALSE(clip->IsPlaybackPaused());
    }
    qv::sound::UnloadAudioLibrary();
    backend::SetOutputChoice(backend::OutputChoice::Auto);
}

TEST_F(VideoObjects, OpaqueVideoTimePauseAndMove)
{
    COpaqueVideo v;
    // The refused loads and the good one use the same object, which shows that a failure leaves it
    // fit for another load.
    EXPECT_FALSE(v.LoadFromFile((m_Folder / "none.ogv").c_str()));
    EXPECT_FALSE(v.LoadFromFile(m_Truncated.c_str()));
    ASSERT_TRUE(v.LoadFromFile(m_Plain.c_str()));
    EXPECT_EQ(v.GetWidth(), 32);
    EXPECT_EQ(v.GetDuration(), 1000u);
    // Unlike the player, this object has its first picture converted as soon as the load returns,
    // with no Update needed.
    ASSERT_NE(v.GetPlayback().GetPixels(), nullptr);
    EXPECT_NEAR(v.GetPlayback().GetPixels()[0] & 0xFF, 0, 2); // the first picture: luma 16
    for (int i = 0; i < 4; ++i)
    {
        // Four steps of 250 ms land exactly on the duration of 1000, and the video is still loaded
        // there; it ends only after that.
        Step(250);
        v.Update();
    }
    EXPECT_EQ(v.GetTime(), 1000u);
    // Pauses are counted. After two calls to Pause, one Resume still leaves the video standing, so
    // the next 100 ms are not added; the second Resume below sets it free.
    v.Pause();
    v.Pause();
    v.Resume();
    Step(100);
    v.Update();
    EXPECT_EQ(v.GetTime(), 1000u);
    v.Resume();
    v.MoveToTime(5000); // beyond the duration: nothing
    EXPECT_EQ(v.GetTime(), 1000u);
    v.MoveToTime(0);
    // Moving to 0 takes effect at once, without a Step or an Update.
    EXPECT_EQ(v.GetTime(), 0u);
    EXPECT_TRUE(v.GetPlayback().IsLoaded());
}

TEST_F(VideoObjects, EncoderMadeVideosKnowTheirLengthAndMove)
{
    // A standard encoder's pages run to tens of kilobytes, the last one too;
    // with sound, sound pages follow the last picture page.
    struct Case
    {
        // Name serves as both the file name and the trace label, so it must differ between the
        // cases.
        const char* Name;
        qvtest::EncodedVideoOptions Options;
    };
    const Case cases[] = {{"enc_small", qvtest::VideoOf(64, 48, 20, 20, 8, false)},
                          {"enc_qvga", qvtest::VideoOf(320, 240, 30, 25, 8, false)},
                          {"enc_qvga_sound", qvtest::VideoOf(320, 240, 30, 25, 8, true)}};
    for (const Case& clip : cases)
    {
        SCOPED_TRACE(clip.Name);
        const qvtest::EncodedVideoOptions& c = clip.Options;
        const std::string path = m_Folder / (std::string(clip.Name) + ".ogv");
        ASSERT_TRUE(qvtest::EncodeVideo(path, c));
        // Whole milliseconds, rounded down: 20 frames at 20 a second give 20 x 1000 / 20 = 1000.
        const uint32_t length = uint32_t(c.Frames * 1000 / c.Fps);
        {
            COpaqueVideo v;
            ASSERT_TRUE(v.LoadFromFile(path.c_str()));
            EXPECT_EQ(v.GetDuration(), length);
            EXPECT_EQ(v.GetPlayback().GetFrameCount(), uint32_t(c.Frames));
            v.MoveToTime(length / 2);
            EXPECT_EQ(v.GetTime(), length / 2);
            // One millisecond past the end is the nearest refused position, and the time must stay
            // where the previous move left it.
            v.MoveToTime(length + 1); // beyond the end: nothing
            EXPECT_EQ(v.GetTime(), length / 2);
        }
        {
            CTranslucentVideo v;
            // The same file serves as colour and alpha, so the two sizes and lengths are sure to
            // agree.
            ASSERT_TRUE(v.LoadFromFile(path.c_str(), path.c_str()));
            EXPECT_EQ(v.GetDuration(), length);
        }
    }
}

TEST_F(VideoObjects, OpaqueVideoEndsOrCycles)
{
    auto device = std::make_unique<test::CRecordingDevice>();
    CRenderer renderer(std::move(device));
    for (bool cycle : {false, true})
    {
        COpaqueVideo v;
        ASSERT_TRUE(v.LoadFromFile(m_Plain.c_str()));
        v.CycleAfterEnd(cycle);
        int bright = 0;
        bool wrapped = false;
        uint32_t last = 0;
        // 30 steps of 100 ms cover three times the 1000 ms duration, enough to pass the end
        // whether or not the video cycles.
        for (int i = 0; i < 30; ++i)
        {
            Step(100);
            v.Update();
            v.Draw(renderer, 0, 0);
            if (const uint32_t* px = v.GetPlayback().GetPixels())
                bright = std::max<int>(bright, px[0] & 0xFF);
            // The time is followed only while the video is loaded, so a value read after the end
            // cannot be mistaken for a jump back to the start.
            if (v.GetPlayback().IsLoaded())
            {
                wrapped |= v.GetTime() < last;
                last = v.GetTime();
            }
        }
        // Picture 6 comes to a grey of about 139 and picture 7 to about 162, so a value over 150
        // needs one of the last three of the ten pictures.
        EXPECT_GT(bright, 150) << "cycle " << cycle; // late pictures were shown
        EXPECT_EQ(v.GetPlayback().IsLoaded(), cycle) << "cycle " << cycle;
        EXPECT_EQ(wrapped, cycle) << "cycle " << cycle;
        EXPECT_EQ(v.GetWidth(), 32); // the surface stays until Release
        v.Release();
        EXPECT_EQ(v.GetWidth(), 0);
    }
}

TEST_F(VideoObjects, TranslucentVideoTakesAlphaFromTheSecondVideo)
{
    CTranslucentVideo v;
    ASSERT_TRUE(v.LoadFromFile(m_Plain.c_str(), m_Alpha.c_str()));
    // Pixels are 32 to a row, so 5 x 32 + 2 is column 2 of row 5, on the transparent side, and
    // column 30 is on the opaque side.
    const uint32_t* px = v.GetPlayback().GetPixels();
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px[5 * 32 + 2] >> 24, 0u);    // alpha luma 16
    EXPECT_EQ(px[5 * 32 + 30] >> 24, 255u); // alpha luma 235
    // Luma 16 to 235 is stretched to alpha 0 to 255 and rounded down: 17 gives 255 / 219 = 1.16,
    // so 1, and 234 gives 218 x 255 / 219 = 253.8, so 253. Only 235 reaches full opacity.
    EXPECT_EQ(VideoAlphaFromLuma(16), 0);
    EXPECT_EQ(VideoAlphaFromLuma(17), 1);
    EXPECT_EQ(VideoAlphaFromLuma(125), 126); // 109 x 255 / 219
    EXPECT_EQ(VideoAlphaFromLuma(234), 253);
    EXPECT_EQ(VideoAlphaFromLuma(235), 255);
}

TEST_F(VideoObjects, TranslucentVideosOfDifferentSizesShowNoPicture)
{
    CTranslucentVideo v;
    // Loading a 32-wide colour video with a 48-wide alpha video succeeds; the mismatch shows only
    // in the picture, which stays opaque white.
    ASSERT_TRUE(v.LoadFromFile(m_Plain.c_str(), m_Wide.c_str()));
    const uint32_t* px = v.GetPlayback().GetPixels();
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px[0], 0xFFFFFFFFu); // the buffer as made: nothing converted
}

TEST(VideoChunkSize, FromTheFileSize)
{
    // The three sizes below 65536 fit the largest power of two within a quarter of the size: 5000
    // / 4 = 1250 gives 1024, and 65535 / 4 = 16383 gives 8192. At 65536 a quarter would be 16384
    // but 32768 is expected, so the neighbouring sizes pin down where the rule changes.
    EXPECT_EQ(VideoChunkSize(5000), 1024u);
    EXPECT_EQ(VideoChunkSize(65536), 32768u);
    EXPECT_EQ(VideoChunkSize(65535), 8192u);
    EXPECT_EQ(VideoChunkSize(4), 1u);
}
