// Clips made by a standard Theora encoder: large pages, sound interleaved by
// time. Their duration, the frames a seek lands on and the last frames of a
// clip cut short are checked against a plain decode from the start.
#include "VideoFixtures.h"

#include <map>

#include "qv/misc/videoplayer/TheoraAudioInterface.h"
#include "qv/misc/videoplayer/TheoraFrameRing.h"
#include "support/EncodedVideo.h"

using namespace videotest;

namespace {

class DiscardingOutput final : public TheoraAudioInterface
{
public:
    using TheoraAudioInterface::TheoraAudioInterface;
    void PushSamples(float**, int) override {}
};

class DiscardingFactory final : public TheoraAudioInterfaceFactory
{
public:
    TheoraAudioInterface* MakeOutput(TheoraVideoClip* clip, int channels, int rate) override
    {
        return new DiscardingOutput(clip, channels, rate);
    }
};

uint64_t Checksum(const TheoraDecodedFrame* f)
{
    uint64_t h = 1469598103934665603ull;
    const size_t n = size_t(f->GetWidth()) * size_t(f->GetHeight());
    for (size_t i = 0; i < n; ++i)
        h = (h ^ f->GetBuffer()[i]) * 1099511628211ull;
    return h;
}

struct Decoded
{
    float Time;
    uint64_t Sum;
};

// Takes every frame the ring gets, in order, while the clock stands at `clock`.
std::map<uint32_t, Decoded> DecodeAll(TheoraVideoClip* clip, int limit, std::vector<uint32_t>* order = nullptr)
{
    std::map<uint32_t, Decoded> frames;
    for (int i = 0; i < limit && !clip->IsEndOfFile(); ++i)
    {
        clip->DecodeFrame();
        while (TheoraDecodedFrame* f = clip->GetFrameRing()->GetReadyFront())
        {
            frames[f->m_FrameNumber] = {f->m_TimeToDisplay, Checksum(f)};
            if (order)
                order->push_back(f->m_FrameNumber);
            clip->GetFrameRing()->RecycleFront();
        }
    }
    return frames;
}

// The serial number of the stream whose first page starts with a Theora header.
uint32_t TheoraSerial(const std::string& bytes, const std::vector<qvtest::OggPageInfo>& pages)
{
    for (const auto& p : pages)
    {
        const size_t body = p.Offset + 27 + static_cast<unsigned char>(bytes[p.Offset + 26]);
        if (bytes.compare(body, 7, "\x80theora") == 0)
            return p.Serial;
    }
    return 0;
}

// The key-frame granule shift from the Theora identification header (5 bits
// after the 6-bit quality, 40 bytes into the packet).
int KeyframeShift(const std::string& bytes, const std::vector<qvtest::OggPageInfo>& pages, uint32_t serial)
{
    for (const auto& p : pages)
        if (p.Serial == serial)
        {
            const size_t body = p.Offset + 27 + static_cast<unsigned char>(bytes[p.Offset + 26]);
            const unsigned v = unsigned(static_cast<unsigned char>(bytes[body + 40])) << 8 |
                               static_cast<unsigned char>(bytes[body + 41]);
            return int(v >> 5) & 31;
        }
    return 0;
}

class EncodedClipTest : public VideoTest
{
protected:
    void SetUp() override
    {
        VideoTest::SetUp();
        m_Manager->SetSoundOutputFactory(&m_Factory);
    }
    void TearDown() override
    {
        VideoTest::TearDown();
    }
    DiscardingFactory m_Factory;
};

struct ClipCase
{
    const char* Name;
    qvtest::EncodedVideoOptions Options;
};

const ClipCase kClips[] = {
    {"small", qvtest::VideoOf(96, 64, 30, 25, 8, false)},
    {"small_sound", qvtest::VideoOf(96, 64, 30, 25, 8, true, 1)},
    {"qvga", qvtest::VideoOf(320, 240, 40, 25, 12, false)},
    {"qvga_sound", qvtest::VideoOf(320, 240, 40, 25, 12, true, 2)},
    {"vga_sound", qvtest::VideoOf(640, 480, 24, 24, 6, true, 2)},
};

} // namespace

TEST_F(EncodedClipTest, DurationAndSeeksMatchAPlainDecode)
{
    for (const ClipCase& entry : kClips)
    {
        SCOPED_TRACE(entry.Name);
        const qvtest::EncodedVideoOptions& c = entry.Options;
        const std::string path = m_Folder / (std::string(entry.Name) + ".ogv");
        ASSERT_TRUE(qvtest::EncodeVideo(path, c));
        // The case the duration scan has to handle: a last video page of more
        // than one 4 KiB read.
        const std::string bytes = qvtest::ReadWholeFile(path);
        const auto pages = qvtest::ListOggPages(bytes);
        const uint32_t serial = TheoraSerial(bytes, pages);
        size_t lastVideoPage = 0;
        for (const auto& p : pages)
            if (p.Serial == serial)
                lastVideoPage = p.Size;
        EXPECT_GT(lastVideoPage, 4096u);

        TheoraVideoClip* clip = Open(path, TH_OUTPUT_GREY, 4);
        ASSERT_NE(clip, nullptr);
        EXPECT_NEAR(clip->GetDuration(), float(c.Frames) / float(c.Fps), 1e-3f);
        EXPECT_EQ(clip->GetFrameCount(), c.Frames);
        EXPECT_EQ(clip->GetAudioInterface() != nullptr, c.WithSound);

        FakeTimer timer;
        clip->UseTimer(&timer);
        std::vector<uint32_t> order;
        const auto plain = DecodeAll(clip, 4 * c.Frames, &order);
        ASSERT_EQ(plain.size(), size_t(c.Frames));
        for (size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(order[i], i);
        for (const auto& f : plain)
            EXPECT_NEAR(f.second.Time, float(f.first + 1) / float(c.Fps), 1e-4f) << "frame " << f.first;

        // Seeks inside and across key-frame intervals: every frame after the
        // seek carries the number, time and picture of that frame in the plain decode.
        for (const int target : {c.Frames / 2 + 1, c.KeyframeEvery * 2 + 3, c.Frames - 2, 1})
        {
            SCOPED_TRACE("seek to frame " + std::to_string(target));
            clip->RequestSeek(float(target) / float(c.Fps) + 1e-4f);
            clip->PerformSeek();
            std::vector<uint32_t> after;
            const auto seeked = DecodeAll(clip, 4 * c.Frames, &after);
            ASSERT_FALSE(after.empty());
            EXPECT_GE(after.front() + 1, uint32_t(target));
            EXPECT_LE(after.front(), uint32_t(target));
            EXPECT_EQ(after.back(), uint32_t(c.Frames - 1));
            for (const auto& f : seeked)
            {
                ASSERT_TRUE(plain.count(f.first)) << "frame " << f.first;
                EXPECT_EQ(f.second.Sum, plain.at(f.first).Sum) << "frame " << f.first;
                EXPECT_FLOAT_EQ(f.second.Time, plain.at(f.first).Time) << "frame " << f.first;
            }
        }
        clip->UseTimer(nullptr);
        m_Manager->CloseClip(clip);
    }
}

TEST_F(EncodedClipTest, AClipCutShortWithSoundKeepsItsLastFrames)
{
    qvtest::EncodedVideoOptions o;
    o.Width = 160;
    o.Height = 120;
    o.Frames = 75; // 3 s with sound
    o.WithSound = true;
    const std::string full = m_Folder / "full.ogv";
    ASSERT_TRUE(qvtest::EncodeVideo(full, o));
    const std::string bytes = qvtest::ReadWholeFile(full);
    const auto pages = qvtest::ListOggPages(bytes);
    const uint32_t serial = TheoraSerial(bytes, pages);
    // Cut in the middle of a video page about two thirds in.
    size_t cut = 0;
    int64_t lastWhole = -1;
    for (const auto& p : pages)
        if (p.Serial == serial && p.Offset > bytes.size() * 2 / 3)
        {
            cut = p.Offset + p.Size / 2;
            break;
        }
    ASSERT_GT(cut, 0u);
    for (const auto& p : pages)
        if (p.Serial == serial && p.Offset + p.Size <= cut && p.Granule > 0)
            lastWhole = p.Granule;
    ASSERT_GT(lastWhole, 0);
    const std::string path = Write("cut.ogv", bytes.substr(0, cut));

    const int shift = KeyframeShift(bytes, pages, serial);
    const int64_t lastFrame = (lastWhole >> shift) + (lastWhole & ((1 << shift) - 1)) - 1;

    TheoraVideoClip* clip = Open(path, TH_OUTPUT_GREY, 4);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(clip->GetAudioInterface(), nullptr);
    // The clock stands less than a second before the cut: the sound read can
    // never get a second ahead of it, so the reading runs into the end.
    FakeTimer timer;
    timer.Set(float(lastFrame + 1) / float(o.Fps) - 0.4f);
    clip->UseTimer(&timer);
    std::vector<uint32_t> order;
    DecodeAll(clip, 400, &order);
    EXPECT_TRUE(clip->IsEndOfFile());
    ASSERT_FALSE(order.empty()) << "the frames read before the end were lost";
    // Every frame of the whole pages before the cut from the clock on was shown.
    EXPECT_GE(int64_t(order.back()), lastFrame);
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_EQ(order[i], order[i - 1] + 1);
    clip->UseTimer(nullptr);
}
