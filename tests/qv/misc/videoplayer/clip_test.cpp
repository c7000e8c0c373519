// Clip decoding on generated videos, driven by hand (no worker threads) with
// a fake clock: duration, frames due, dropping, looping, seeking, broken headers.
#include "VideoFixtures.h"

#include "qv/misc/videoplayer/TheoraDataSource.h"
#include "qv/misc/videoplayer/TheoraException.h"
#include "qv/misc/videoplayer/TheoraFrameRing.h"

using namespace videotest;
using qvtestvideo::DefaultLuma;
using qvtestvideo::VideoOptions;

namespace {

// Luma of the frame's first pixel in mode 8 (Y, Cb, Cr).
int LumaOf(const TheoraDecodedFrame* f)
{
    return f->GetBuffer()[0];
}

// Takes due frames at the current clock, decoding as needed; returns frame numbers.
std::vector<int> TakeDue(TheoraVideoClip* clip)
{
    // GetDueFrame drops late frames itself, so the numbers returned may start above 0 or skip. The
    // normal way out is a null from it; the 32 passes merely bound the loop.
    std::vector<int> got;
    for (int i = 0; i < 32; ++i)
    {
        // Decoding happens only when nothing is waiting. Once a clip that does not loop has
        // reached the end of its file this adds no frame, GetDueFrame returns null and the loop
        // stops.
        if (clip->GetNumReadyFrames() == 0)
            clip->DecodeFrame();
        TheoraDecodedFrame* f = clip->GetDueFrame();
        if (!f)
            break;
        got.push_back(static_cast<int>(f->m_FrameNumber));
        clip->ReleaseDueFrame();
    }
    return got;
}

} // namespace

TEST_F(VideoTest, HeadersSizeAndDurationLine)
{
    const std::string path = Write("plain.ogv", VideoOptions());
    TheoraVideoClip* clip = Open(path);
    EXPECT_EQ(clip->GetWidth(), 32);
    EXPECT_EQ(clip->GetHeight(), 32);
    EXPECT_EQ(clip->GetStride(), 32);
    EXPECT_EQ(clip->GetFrameCount(), 10);
    // 10 frames at 10 frames per second. Logged compares whole lines, so the three decimals below
    // must match exactly.
    EXPECT_FLOAT_EQ(clip->GetDuration(), 1.0f);
    EXPECT_TRUE(Logged("Creating video from data source: " + path)) << m_Log.size();
    EXPECT_TRUE(Logged(path + ": file duration is 1.000 seconds"));
    EXPECT_EQ(clip->GetAudioInterface(), nullptr);
    EXPECT_EQ(m_Manager->FindClipByName(path), clip);
}

TEST_F(VideoTest, PowerOfTwoStride)
{
    VideoOptions o;
    o.Width = 48;
    o.Height = 16;
    // The fourth argument asks for a power-of-two stride: 48 is rounded up to 64 while the
    // reported width stays 48.
    TheoraVideoClip* clip = m_Manager->OpenClip(Write("w48.ogv", o), 1, 2, true);
    EXPECT_EQ(clip->GetWidth(), 48);
    EXPECT_EQ(clip->GetStride(), 64);
}

TEST_F(VideoTest, FramesArriveWhenTheClockReachesThem)
{
    TheoraVideoClip* clip = Open(Write("plain.ogv", VideoOptions()), 8, 4);
    FakeTimer timer;
    clip->UseTimer(&timer);
    Fill(clip);
    EXPECT_EQ(clip->GetNumReadyFrames(), 4);
    // Each frame is due at the end of its slot: frame i at (i + 1) / 10 s.
    EXPECT_EQ(clip->GetDueFrame(), nullptr);
    timer.Set(0.1f);
    TheoraDecodedFrame* f = clip->GetDueFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_FrameNumber, 0u);
    EXPECT_NEAR(LumaOf(f), DefaultLuma(0), 2);
    clip->ReleaseDueFrame();
    EXPECT_EQ(clip->GetDueFrame(), nullptr);
    timer.Set(0.2f);
    f = clip->GetDueFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_FrameNumber, 1u);
    EXPECT_NEAR(LumaOf(f), DefaultLuma(1), 2);
    clip->ReleaseDueFrame();
    EXPECT_EQ(clip->GetNumDroppedFrames(), 0);
    EXPECT_EQ(clip->GetNumDisplayedFrames(), 2);
    // The timer is a local of this test while the clip lives until TearDown resets the manager, so
    // the clip must let go of the pointer before the test returns.
    clip->UseTimer(nullptr);
}

TEST_F(VideoTest, OwnTimerAdvancesByTheFrameTime)
{
    TheoraVideoClip* clip = Open(Write("plain.ogv", VideoOptions()));
    EXPECT_FLOAT_EQ(clip->GetTime(), 0.0f);
    m_Manager->Tick(0.25f);
    EXPECT_FLOAT_EQ(clip->GetTime(), 0.25f);
    // A tick during the pause is lost, not saved up: after three ticks the clock reads 0.25 + 0 +
    // 0.25 = 0.5.
    clip->PausePlayback();
    m_Manager->Tick(0.25f);
    EXPECT_FLOAT_EQ(clip->GetTime(), 0.25f);
    clip->StartPlayback();
    m_Manager->Tick(0.25f);
    EXPECT_FLOAT_EQ(clip->GetTime(), 0.5f);
}

TEST_F(VideoTest, LateFramesAreDropped)
{
    TheoraVideoClip* clip = Open(Write("plain.ogv", VideoOptions()), 8, 4);
    FakeTimer timer;
    clip->UseTimer(&timer);
    Fill(clip); // frames 0..3 ready (times 0.1 .. 0.4)
    timer.Set(0.35f);
    // 0.1 and 0.2 are more than 0.1 s behind: dropped by the consumer; 0.3 is shown.
    TheoraDecodedFrame* f = clip->GetDueFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_FrameNumber, 2u);
    clip->ReleaseDueFrame();
    EXPECT_EQ(clip->GetNumDroppedFrames(), 2);
    // The decoder skips pictures already late when it gets to them.
    timer.Set(0.75f);
    // Frame 3 (0.4 s) is still waiting in the ring. Emptying the ring discards it without counting
    // it as dropped, so the final count is 2 + 3 = 5.
    clip->GetFrameRing()->ResetAll();
    // One call reads on past the late pictures until it has one to keep. There is no 0.1 s
    // allowance here: frame 6, due at 0.7 s, is just 0.05 s behind and is still dropped.
    clip->DecodeFrame();
    EXPECT_EQ(clip->GetDueFrame(), nullptr); // frame 7 is due at 0.8
    timer.Set(0.8f);
    f = clip->GetDueFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_FrameNumber, 7u); // 4, 5, 6 dropped while decoding (times 0.5 .. 0.7)
    clip->ReleaseDueFrame();
    EXPECT_EQ(clip->GetNumDroppedFrames(), 5);
    clip->UseTimer(nullptr);
}

TEST_F(VideoTest, EndOfFileWithoutLooping)
{
    // 16 slots for 10 frames let Fill run to the end of the file without anything being taken out.
    TheoraVideoClip* clip = Open(Write("plain.ogv", VideoOptions()), 8, 16);
    FakeTimer timer;
    clip->UseTimer(&timer);
    Fill(clip);
    EXPECT_TRUE(clip->IsEndOfFile());
    EXPECT_EQ(clip->GetNumReadyFrames(), 10);
    // End of file concerns reading; the clip has ended only when the waiting frames are gone too,
    // as the check after TakeDue confirms.
    EXPECT_FALSE(clip->HasEnded());
    timer.Set(1.0f);
    std::vector<int> got = TakeDue(clip);
    // 0 .. 7 are late; 8 (0.9 s) is just within 0.1 s of the clock.
    EXPECT_EQ(got, std::vector<int>({8, 9}));
    EXPECT_EQ(clip->GetNumDroppedFrames(), 8);
    EXPECT_TRUE(clip->HasEnded());
    clip->UseTimer(nullptr);
}

TEST_F(VideoTest, LoopingRestartsFromTheTopAndFlipsTheIteration)
{
    TheoraVideoClip* clip = Open(Write("plain.ogv", VideoOptions()), 8, 4);
    clip->SetLooping(true);
    // Play on the clip's own clock in 0.05 s steps for 1.5 loops.
    std::vector<int> shown;
    // 30 steps of 0.05 s make 1.5 s, so the 1.0 s video wraps once and its clock ends near 0.5 s.
    // Two decode calls fall in each 0.1 s frame slot, which keeps the ring ahead of the clock.
    for (int step = 0; step < 30; ++step)
    {
        clip->DecodeFrame();
        m_Manager->Tick(0.05f);
        if (TheoraDecodedFrame* f = clip->GetDueFrame())
        {
            shown.push_back(static_cast<int>(f->m_FrameNumber));
            clip->ReleaseDueFrame();
        }
    }
    EXPECT_EQ(clip->GetIteration(), 1);
    EXPECT_FALSE(clip->IsEndOfFile());
    EXPECT_LT(clip->GetTime(), 0.6f);
    // Frames rise to the end, then start again from the first ones.
    auto wrap = std::find(shown.begin(), shown.end(), 9);
    // Frame 9 is the last of the ten, so wrap marks the end of the first pass. Both asserts must
    // hold before wrap + 1 is read.
    ASSERT_NE(wrap, shown.end()) << testing::PrintToString(shown);
    ASSERT_NE(wrap + 1, shown.end());
    // The first frame shown after the restart may be 0, 1 or 2, which leaves room for a frame or
    // two being dropped at the wrap.
    EXPECT_LT(*(wrap + 1), 3) << testing::PrintToString(shown);
    EXPECT_TRUE(std::is_sorted(shown.begin(), wrap + 1));
}

TEST_F(VideoTest, SeekLandsAtTheTargetFromAKeyFrame)
{
    VideoOptions o;
    o.Frames = 40; // 4 s; key frames every 4
    TheoraVideoClip* clip = Open(Write("long.ogv", o), 8, 4);
    // RequestSeek just records the target; PerformSeek moves the clock. The position then reads -2
    // until the next decode, and -1 once no seek is pending.
    clip->RequestSeek(2.5f);
    EXPECT_FLOAT_EQ(clip->GetSeekPosition(), 2.5f);
    clip->PerformSeek();
    EXPECT_FLOAT_EQ(clip->GetTime(), 2.5f);
    EXPECT_FLOAT_EQ(clip->GetSeekPosition(), -2.0f);
    clip->DecodeFrame();
    EXPECT_FLOAT_EQ(clip->GetSeekPosition(), -1.0f);
    m_Manager->Tick(0.05f);
    TheoraDecodedFrame* f = clip->GetDueFrame();
    ASSERT_NE(f, nullptr);
    // 2.5 s at 10 fps is the start of frame 25, and the key frame at or before it is 24. Frame 24
    // is due at 2.5 s, frame 25 at 2.6 s; either is accepted as the landing point.
    EXPECT_GE(f->m_FrameNumber, 24u);
    EXPECT_LE(f->m_FrameNumber, 25u);
    // Matching luma shows that the picture was built from the right key frame and not on
    // references left from before the seek.
    EXPECT_NEAR(LumaOf(f), DefaultLuma(static_cast<int>(f->m_FrameNumber)), 2);
    clip->ReleaseDueFrame();
    // Back to the start.
    clip->RequestSeek(0.0f);
    clip->PerformSeek();
    EXPECT_FLOAT_EQ(clip->GetTime(), 0.0f);
    m_Manager->Tick(0.1f);
    clip->DecodeFrame();
    f = clip->GetDueFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_FrameNumber, 0u);
    clip->ReleaseDueFrame();
}

TEST_F(VideoTest, UnknownDurationRefusesSeekAndLoop)
{
    // 50000 bytes of padding after the video: no page in the last 40960 bytes.
    std::string bytes = qvtestvideo::MakeTheoraOgg(VideoOptions()) + std::string(50000, '\0');
    const std::string path = Write("padded.ogv", bytes);
    TheoraVideoClip* clip = Open(path, 8, 4);
    EXPECT_FLOAT_EQ(clip->GetDuration(), -1.0f);
    EXPECT_TRUE(Logged(path + ": unable to determine file duration!"));
    clip->RequestSeek(0.5f);
    EXPECT_FLOAT_EQ(clip->GetSeekPosition(), -1.0f);
    EXPECT_TRUE(Logged(path + ": seek refused, the duration is unknown"));
    clip->SetLooping(true);
    EXPECT_FALSE(clip->GetAutoRestart());
    EXPECT_TRUE(Logged(path + ": looping refused, the duration is unknown"));
    // It still plays; decoding learns the duration from the frames' times.
    FakeTimer timer;
    clip->UseTimer(&timer);
    clip->DecodeFrame();
    timer.Set(0.1f);
    ASSERT_NE(clip->GetDueFrame(), nullptr);
    clip->ReleaseDueFrame();
    EXPECT_GT(clip->GetDuration(), 0.0f);
    clip->UseTimer(nullptr);
}

TEST_F(VideoTest, BrokenHeadersThrowTheirTexts)
{
    VideoOptions corrupt;
    corrupt.CorruptCommentHeader = true;
    VideoOptions gap;
    gap.DropCommentHeaderPage = true;
    struct Case
    {
        // The report is compared as a whole, including the source name and number in brackets, so
        // a change to either in the thrown exception breaks the match.
        std::string name, bytes, report;
    } cases[] = {
        {"truncated.ogv", qvtestvideo::MakeTruncatedOgg(600),
         "[Source/qv/misc/videoplayer/TheoraVideoClip:611] - End of file found prematurely"},
        {"empty.ogv", "", "[Source/qv/misc/videoplayer/TheoraVideoClip:611] - End of file found prematurely"},
        {"corrupt.ogv", qvtestvideo::MakeTheoraOgg(corrupt),
         "[Source/qv/misc/videoplayer/TheoraVideoClip:577] - invalid theora stream"},
        {"gap.ogv", qvtestvideo::MakeTheoraOgg(gap),
         "[Source/qv/misc/videoplayer/TheoraVideoClip:574] - Error parsing Theora stream headers."},
    };
    for (const Case& c : cases)
    {
        try
        {
            Open(Write(c.name, c.bytes));
            ADD_FAILURE() << c.name << ": no exception";
        }
        catch (const _TheoraGenericException& e)
        {
            EXPECT_EQ(e.FormatReport(), c.report) << c.name;
        }
    }
    // An open that throws must not leave a half-built clip registered with the manager.
    EXPECT_EQ(m_Manager->GetClipCount(), 0);
}

TEST_F(VideoTest, ChangePixelModeRecreatesTheFrames)
{
    TheoraVideoClip* clip = Open(Write("plain.ogv", VideoOptions()), 8, 2);
    Fill(clip);
    // The ring holds decoded mode 8 pictures here. They are discarded, not converted, so no frame
    // is in use afterwards.
    clip->ChangePixelMode(4);
    EXPECT_EQ(clip->GetOutputMode(), 4);
    EXPECT_EQ(clip->GetNumFramesInUse(), 0);
    for (TheoraDecodedFrame* f : clip->GetFrameRing()->Snapshot())
        EXPECT_EQ(f->GetOutputMode(), 4);
    clip->SetRingSize(5);
    EXPECT_EQ(clip->GetFrameRing()->CountFrames(), 5);
    EXPECT_FALSE(clip->IsTaken());
}

TEST_F(VideoTest, SoundGainIsClamped)
{
    TheoraVideoClip* clip = Open(Write("plain.ogv", VideoOptions()));
    // Gain is held to 0..1: 1.5 becomes 1 and -1 becomes 0.
    clip->SetSoundGain(1.5f);
    EXPECT_FLOAT_EQ(clip->GetSoundGain(), 1.0f);
    clip->SetSoundGain(-1.0f);
    EXPECT_FLOAT_EQ(clip->GetSoundGain(), 0.0f);
}
