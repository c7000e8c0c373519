// The playback manager: choosing work, worker threads, sound outputs.
#include "VideoFixtures.h"

#include <chrono>
#include <thread>

#include "qv/misc/videoplayer/TheoraAudioInterface.h"
#include "qv/misc/videoplayer/TheoraFrameRing.h"
#include "qv/misc/videoplayer/TheoraThread.h"

using namespace videotest;
using qvtestvideo::VideoOptions;

namespace {

// Collects every sample pushed, interleaved.
class CollectingOutput final : public TheoraAudioInterface
{
public:
    using TheoraAudioInterface::TheoraAudioInterface;
    // The samples come as one array per channel. The outer loop runs over time, so with two
    // channels the order in Samples is left 0, right 0, left 1, right 1.
    void PushSamples(float** samples, int count) override
    {
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < m_ChannelCount; ++c)
                Samples.push_back(samples[c][i]);
    }
    std::vector<float> Samples;
};

class CollectingFactory final : public TheoraAudioInterfaceFactory
{
public:
    TheoraAudioInterface* MakeOutput(TheoraVideoClip* clip, int channels, int rate) override
    {
        Last = new CollectingOutput(clip, channels, rate);
        return Last;
    }
    // A borrowed pointer to the newest output, overwritten by each MakeOutput. The factory never
    // deletes what it hands out.
    CollectingOutput* Last = nullptr;
};

} // namespace

// The clip with the smallest work need is given out first, clips already taken are passed over,
// and a tie goes to the clip opened earlier.
TEST_F(VideoTest, AssignClipPrefersTheClipWithFewerFramesInUse)
{
    const std::string path = Write("plain.ogv", VideoOptions());
    TheoraVideoClip* a = Open(path, 8, 8);
    TheoraVideoClip* b = Open(path, 8, 8);
    // Two decoded frames stay in the ring of a, so its need is 2 against 0 for b.
    a->DecodeFrame();
    a->DecodeFrame();
    TheoraWorkerThread worker(m_Manager.get()); // never launched: only its identity is used
    EXPECT_EQ(m_Manager->AssignClip(&worker), b);
    EXPECT_TRUE(b->IsTaken());
    EXPECT_EQ(m_Manager->AssignClip(&worker), a); // b is busy
    // Both clips are taken by now, and asking again with the same worker does not give one of them
    // back. The marks have to be cleared by hand before the next round, as no thread runs here to
    // do it.
    EXPECT_EQ(m_Manager->AssignClip(&worker), nullptr);
    a->ClearAssignedWorker();
    b->ClearAssignedWorker();
    // A paused clip counts half its ring more: 0 + 4 > 2.
    b->PausePlayback();
    EXPECT_FLOAT_EQ(b->GetWorkNeed(), 4.0f);
    EXPECT_EQ(m_Manager->AssignClip(&worker), a);
    a->ClearAssignedWorker();
    // On equal need the earlier clip wins.
    b->StartPlayback();
    // Playing again, b loses the extra 4 for the pause. Two decoded frames bring it to 2, level
    // with a.
    b->DecodeFrame();
    b->DecodeFrame();
    EXPECT_EQ(m_Manager->AssignClip(&worker), a);
    a->ClearAssignedWorker();
}

TEST_F(VideoTest, WorkerCountAndVersion)
{
    EXPECT_EQ(m_Manager->GetWorkerCount(), 0);
    // Asking for the number of workers already there leaves the log empty; the change to 2 below
    // is logged.
    m_Manager->SetWorkerCount(0);
    EXPECT_TRUE(m_Log.empty());
    m_Manager->SetWorkerCount(2);
    EXPECT_EQ(m_Manager->GetWorkerCount(), 2);
    EXPECT_TRUE(Logged("changing number of worker threats to: 2"));
    m_Manager->SetWorkerCount(0);
    int major = 0, minor = 0, revision = 0;
    m_Manager->GetPlayerVersion(&major, &minor, &revision);
    // The three parts are folded into one number, so 0, 9 and 9 give 0 + 90 + 9 = 99.
    EXPECT_EQ(major * 100 + minor * 10 + revision, 99);
    EXPECT_EQ(m_Manager->GetPlayerVersionText(), "1.0 RC1");
}

TEST_F(VideoTest, WorkersDecodeWhileTheMainThreadConsumes)
{
    const std::string path = Write("plain.ogv", VideoOptions());
    TheoraVideoClip* a = Open(path, 1, 4);
    TheoraVideoClip* b = Open(path, 8, 4);
    // Looping lets b go on delivering frames after the end of its file, so its count can still
    // reach 15 when some frames are dropped.
    b->SetLooping(true);
    m_Manager->SetWorkerCount(2);
    int shownA = 0, shownB = 0;
    bool sought = false;
    // A hang guard: a busy machine may give the workers little time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((shownA < 10 || shownB < 15) && std::chrono::steady_clock::now() < until)
    {
        m_Manager->Tick(0.02f);
        // The address of the counter also tells which clip the round is for.
        for (auto* pair : {&shownA, &shownB})
        {
            TheoraVideoClip* c = pair == &shownA ? a : b;
            if (c->GetDueFrame())
            {
                ++*pair;
                c->ReleaseDueFrame();
            }
        }
        // Asked for once only, when b is past 0.5 s in iteration 1, so the seek to 0.2 s goes
        // backwards.
        if (!sought && b->GetTime() > 0.5f && b->GetIteration() == 1)
        {
            b->RequestSeek(0.2f);
            sought = true;
        } // seeks happen on the worker while frames are consumed here
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The clip a does not loop, so a frame it dropped never comes round again and is counted here
    // instead. If drops keep shownA below 10, the loop above runs until its time limit.
    EXPECT_GE(shownA + a->GetNumDroppedFrames(), 10);
    EXPECT_GE(shownB, 15);
    EXPECT_TRUE(sought);
    // Closing a clip waits for its worker; the manager joins the rest.
    m_Manager->CloseClip(a);
    EXPECT_EQ(m_Manager->GetClipCount(), 1);
    m_Manager->SetWorkerCount(0);
}

TEST_F(VideoTest, SoundIsDecodedAndEverySampleIsPushed)
{
    CollectingFactory factory;
    m_Manager->SetSoundOutputFactory(&factory);
    VideoOptions o;
    o.WithSound = true;
    TheoraVideoClip* clip = Open(Write("sound.ogv", o), 8, 4);
    ASSERT_NE(factory.Last, nullptr);
    EXPECT_EQ(clip->GetAudioInterface(), factory.Last);
    EXPECT_EQ(factory.Last->GetChannelCount(), 1);
    EXPECT_EQ(factory.Last->GetSampleRate(), 22050);
    // Due frames are released in every round to make room in the ring of 4 for further decoding.
    // The limit of 40 rounds ends the loop if the end of the file is never reported.
    for (int i = 0; i < 40 && !clip->IsEndOfFile(); ++i)
    {
        clip->DecodeFrame();
        m_Manager->Tick(0.1f);
        if (clip->GetDueFrame())
            clip->ReleaseDueFrame();
    }
    m_Manager->Tick(0.1f);
    // One second of sound at 22050 Hz, all of it (Vorbis may trim a few samples).
    EXPECT_NEAR(static_cast<double>(factory.Last->Samples.size()), 22050.0, 64.0);
    // The factory is a local variable and the manager belongs to the fixture, so the manager must
    // let go of it before the test returns.
    m_Manager->SetSoundOutputFactory(nullptr);
}

TEST_F(VideoTest, WithoutAFactoryTheSoundStreamIsIgnored)
{
    VideoOptions o;
    o.WithSound = true;
    // The file does contain sound; the missing audio interface comes from the manager having no
    // factory.
    TheoraVideoClip* clip = Open(Write("sound.ogv", o), 8, 4);
    EXPECT_EQ(clip->GetAudioInterface(), nullptr);
    FakeTimer timer;
    clip->UseTimer(&timer);
    clip->DecodeFrame();
    timer.Set(0.1f);
    ASSERT_NE(clip->GetDueFrame(), nullptr);
    clip->ReleaseDueFrame();
    // The timer is a local variable too, so the clip must stop using it before it goes out of
    // scope.
    clip->UseTimer(nullptr);
}
