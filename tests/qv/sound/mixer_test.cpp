/*
 * Feeds generated WAV and Ogg bytes to the decoder and the software mixer and checks the samples,
 * positions and states that come out. A sample is loaded once and hands out channels to play,
 * while a stream's handle is played directly. The tests call Mix themselves, so playback advances
 * by exactly the number of frames they ask for. Lengths and positions are in bytes of decoded
 * float samples, 4 per channel and frame, whatever format the file had.
 */
#include <gtest/gtest.h>

#include "support/sound/SoundFixtures.h"
#include "qv/sound/backend/Mixer.h"
#include "qv/sound/backend/PcmSource.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

using namespace qv::sound::backend;
using namespace soundtest;

namespace {

// Mixes the given number of output frames and returns them as interleaved stereo: frame i has its
// left value at 2 * i and its right value at 2 * i + 1. Playing channels move on by the same
// stretch of time.
std::vector<float> MixFrames(CMixer& m, int frames)
{
    std::vector<float> out(2 * static_cast<size_t>(frames));
    m.Mix(out.data(), frames);
    return out;
}

} // namespace

TEST(PcmSource, DecodesWavFormatsAndRejectsJunk)
{
    std::vector<float> ramp = {0.0f, 0.25f, -0.5f, 1.0f};
    for (auto bytes : {MakeWav16(ramp, 1, 22050), MakeWavFloat(ramp, 1, 22050)})
    {
        PcmData pcm;
        DecodeError err;
        ASSERT_TRUE(DecodeWhole(bytes.data(), bytes.size(), pcm, &err));
        EXPECT_EQ(pcm.Channels, 1);
        EXPECT_EQ(pcm.Rate, 22050);
        ASSERT_EQ(pcm.Frames(), 4);
        // The tolerance covers the 16-bit case, where one step is 1/32768, about 0.00003; the ramp
        // also includes full scale, 1.0.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(pcm.Samples[i], ramp[i], 1e-4);
    }

    PcmData pcm;
    DecodeError err;
    std::vector<unsigned char> junk(100, 'x');
    EXPECT_FALSE(DecodeWhole(junk.data(), junk.size(), pcm, &err));
    EXPECT_EQ(err, DecodeError::UnknownFormat);

    // Cut inside the header: refused. Cut inside the data: what is there.
    auto wav = MakeWav16(Constant(100, 2, 0.5f), 2, 44100);
    // 30 bytes are enough to recognise a WAV file but end inside its 44-byte header, hence Corrupt
    // and not UnknownFormat.
    EXPECT_FALSE(DecodeWhole(wav.data(), 30, pcm, &err));
    EXPECT_EQ(err, DecodeError::Corrupt);
    // A 16-bit stereo frame takes 4 bytes, so ten whole frames follow the header and the 2 bytes
    // of an eleventh are dropped.
    ASSERT_TRUE(DecodeWhole(wav.data(), 44 + 4 * 10 + 2, pcm, &err));
    EXPECT_EQ(pcm.Frames(), 10);

    auto ogg = MakeOgg(Sine(1000, 1, 8000, 440, 0.5f), 1, 8000);
    ogg.resize(ogg.size() / 3);
    // Byte 40 lies in the first Ogg page, so that page no longer matches its checksum, on top of
    // the missing two thirds.
    ogg[40] ^= 0xFF;
    DecodeWhole(ogg.data(), ogg.size(), pcm, &err); // must not crash, whatever it says
}

TEST(PcmSource, DecodesOggVorbis)
{
    const int rate = 22050, frames = 11025;
    auto ogg = MakeOgg(Sine(frames, 2, rate, 441, 0.5f), 2, rate);
    PcmData pcm;
    DecodeError err;
    ASSERT_TRUE(DecodeWhole(ogg.data(), ogg.size(), pcm, &err));
    EXPECT_EQ(pcm.Channels, 2);
    EXPECT_EQ(pcm.Rate, rate);
    EXPECT_EQ(pcm.Frames(), frames);
    float peak = 0;
    for (float s : pcm.Samples)
        peak = std::max(peak, std::fabs(s));
    // Vorbis is lossy, so the peak gets a wide tolerance, while the channel count, rate and frame
    // count above must be exact.
    EXPECT_NEAR(peak, 0.5f, 0.08f);
}

TEST(Mixer, MixesKnownInputWithVolumePanAndRate)
{
    CMixer m(44100);
    auto wav = MakeWavFloat(Constant(1000, 1, 0.5f), 1, 44100);
    // The last argument is the number of playbacks the sample can have at once.
    uint32_t s = m.SampleLoad(wav.data(), wav.size(), 8);
    ASSERT_NE(s, 0u);
    uint32_t c = m.SampleGetChannel(s);
    ASSERT_NE(c, 0u);
    ASSERT_TRUE(m.ChannelPlay(c, true));

    struct Case { float volume, pan, left, right; };
    // Pan lowers the side it moves away from and leaves the other alone. With pan 0.5 the left
    // gets 0.5 * (1 - 0.5) = 0.25 and the right keeps 0.5.
    const Case cases[] = {
        {1.0f, 0.0f, 0.5f, 0.5f},
        {0.5f, 0.0f, 0.25f, 0.25f},
        {1.0f, 1.0f, 0.0f, 0.5f},
        {1.0f, -1.0f, 0.5f, 0.0f},
        {1.0f, 0.5f, 0.25f, 0.5f},
    };
    for (const Case& k : cases)
    {
        m.ChannelSetAttribute(c, AttribVolume, k.volume);
        m.ChannelSetAttribute(c, AttribPan, k.pan);
        // Five cases of 10 frames use 50 of the 1000 constant frames, so the sound cannot end in
        // between.
        auto out = MixFrames(m, 10);
        EXPECT_FLOAT_EQ(out[0], k.left) << k.volume << " " << k.pan;
        EXPECT_FLOAT_EQ(out[1], k.right) << k.volume << " " << k.pan;
    }

    // A ramp at half the output rate is interpolated between its frames.
    std::vector<float> ramp = {0.0f, 0.2f, 0.4f, 0.6f};
    auto rampWav = MakeWavFloat(ramp, 1, 22050);
    CMixer m2(44100);
    uint32_t r = m2.SampleLoad(rampWav.data(), rampWav.size(), 1);
    uint32_t rc = m2.SampleGetChannel(r);
    m2.ChannelPlay(rc, true);
    auto out = MixFrames(m2, 8);
    // An output frame advances half a source frame: frame 3 stands at 1.5 and gives (0.2 + 0.4) /
    // 2 = 0.3. Frame 7 stands at 3.5, with no frame after it to blend with, and holds the last
    // value, 0.6.
    const float want[] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.6f};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(out[2 * i], want[i], 1e-6) << i;
    EXPECT_EQ(m2.ChannelIsActive(rc), ActiveStopped) << "played to its end";

    // Two channels add up; the sum is limited to full scale.
    CMixer m3(44100);
    uint32_t s3 = m3.SampleLoad(wav.data(), wav.size(), 8);
    for (int i = 0; i < 3; ++i)
        m3.ChannelPlay(m3.SampleGetChannel(s3), true);
    // Three channels of 0.5 add up to 1.5, which comes out as 1.0.
    EXPECT_FLOAT_EQ(MixFrames(m3, 1)[0], 1.0f);
}

TEST(Mixer, RateAttributeZeroMeansNative)
{
    CMixer m(44100);
    auto wav = MakeWav16(Constant(441, 1, 0.1f), 1, 22050);
    uint32_t s = m.SampleLoad(wav.data(), wav.size(), 8);
    uint32_t c = m.SampleGetChannel(s);
    float f = 0;
    // A channel reports the sample's own rate before it has been played or given a rate.
    ASSERT_TRUE(m.ChannelGetAttribute(c, AttribFrequency, &f));
    EXPECT_EQ(f, 22050.0f);
    m.ChannelSetAttribute(c, AttribFrequency, 44100.0f);
    m.ChannelGetAttribute(c, AttribFrequency, &f);
    EXPECT_EQ(f, 44100.0f);
    m.ChannelSetAttribute(c, AttribFrequency, 0.0f);
    m.ChannelGetAttribute(c, AttribFrequency, &f);
    EXPECT_EQ(f, 22050.0f);

    // 441 frames at 22050 Hz last 882 output frames at the native rate.
    m.ChannelPlay(c, true);
    // 880 frames leave 2 of the 882 to play, and the next 4 run past the end.
    MixFrames(m, 880);
    EXPECT_EQ(m.ChannelIsActive(c), ActivePlaying);
    MixFrames(m, 4);
    EXPECT_EQ(m.ChannelIsActive(c), ActiveStopped);
}

TEST(Mixer, ActivityPositionAndLooping)
{
    CMixer m(44100);
    auto wav = MakeWav16(Constant(4410, 2, 0.1f), 2, 44100); // 100 ms stereo
    uint32_t s = m.SampleLoad(wav.data(), wav.size(), 8);
    uint32_t c = m.SampleGetChannel(s);
    // 4410 frames * 2 channels * 4 bytes = 35280, though the file stores 16-bit samples. The
    // sample handle and the channel handle give the same length.
    EXPECT_EQ(m.ChannelGetLength(s), 4410u * 2 * 4);
    EXPECT_EQ(m.ChannelGetLength(c), 4410u * 2 * 4);
    EXPECT_DOUBLE_EQ(m.ChannelBytes2Seconds(s, m.ChannelGetLength(s)), 0.1);
    EXPECT_EQ(m.ChannelSeconds2Bytes(c, 0.05), 2205u * 8);

    EXPECT_EQ(m.ChannelIsActive(c), ActiveStopped);
    m.ChannelPlay(c, true);
    EXPECT_EQ(m.ChannelIsActive(c), ActivePlaying);
    MixFrames(m, 1000);
    EXPECT_EQ(m.ChannelGetPosition(c), 1000u * 8);
    m.ChannelPause(c);
    EXPECT_EQ(m.ChannelIsActive(c), ActivePaused);
    MixFrames(m, 1000);
    EXPECT_EQ(m.ChannelGetPosition(c), 1000u * 8) << "paused channels do not move";
    // False continues from the current position, where true starts at the beginning: the position
    // goes from 1000 to 2000 frames.
    m.ChannelPlay(c, false);
    MixFrames(m, 1000);
    EXPECT_EQ(m.ChannelGetPosition(c), 2000u * 8);
    // 0.09 s * 44100 = 3969 frames, 441 before the end.
    ASSERT_TRUE(m.ChannelSetPosition(c, m.ChannelSeconds2Bytes(c, 0.09)));
    EXPECT_EQ(m.ChannelGetPosition(c), 3969u * 8);

    // The second argument holds the new flag values, the third selects the bits to change, and the
    // result is the flags afterwards. The call below selects just the loop bit and clears it.
    EXPECT_EQ(m.ChannelFlags(c, FlagLoop, 0xFFFFFFFF), FlagLoop);
    MixFrames(m, 4410 * 3);
    EXPECT_EQ(m.ChannelIsActive(c), ActivePlaying) << "looping";
    EXPECT_EQ(m.ChannelFlags(c, 0, FlagLoop), 0u);
    // One frame more than the whole sound, so the channel reaches its end from whatever position
    // the looping left it at.
    MixFrames(m, 4411);
    EXPECT_EQ(m.ChannelIsActive(c), ActiveStopped);

    m.ChannelPlay(c, true);
    m.ChannelStop(c);
    EXPECT_EQ(m.ChannelIsActive(c), ActiveStopped);
    EXPECT_TRUE(m.ChannelPlay(c, true)) << "a stopped channel stays usable";
}

TEST(Mixer, ChannelReuseAfterMaximumPlaybacks)
{
    CMixer m(44100);
    auto wav = MakeWav16(Constant(4410, 1, 0.1f), 1, 44100);
    uint32_t s = m.SampleLoad(wav.data(), wav.size(), 2);
    // Neither channel plays yet, but the sample still has a free playback, so the second call
    // gives a new handle.
    uint32_t a = m.SampleGetChannel(s), b = m.SampleGetChannel(s);
    ASSERT_NE(a, b);
    m.ChannelPlay(a, true);
    m.ChannelPlay(b, true);
    // Both play: the oldest start is taken over, under a new handle.
    uint32_t c = m.SampleGetChannel(s);
    ASSERT_NE(c, 0u);
    EXPECT_NE(c, a);
    EXPECT_EQ(m.ChannelIsActive(c), ActiveStopped);
    EXPECT_FALSE(m.ChannelPlay(a, true)) << "the old handle is stale";
    EXPECT_EQ(m.CMixer::GetLastError(), ErrorHandle);
    EXPECT_EQ(m.ChannelIsActive(b), ActivePlaying);
    // An idle playback is preferred over a playing one.
    m.ChannelPlay(c, true);
    m.ChannelStop(b);
    // The sample's two playbacks are c, playing, and b, stopped, so d takes over b's. The handle b
    // is stale from here on: it reads as stopped, and stopping it fails.
    uint32_t d = m.SampleGetChannel(s);
    EXPECT_EQ(m.ChannelIsActive(c), ActivePlaying);
    EXPECT_EQ(m.ChannelIsActive(b), ActiveStopped);
    EXPECT_NE(d, 0u);
    EXPECT_FALSE(m.ChannelStop(b));

    // Freeing the sample ends its channels too, so their handles and the sample's own are refused
    // afterwards.
    EXPECT_TRUE(m.SampleFree(s));
    EXPECT_FALSE(m.ChannelPlay(c, true));
    EXPECT_EQ(m.SampleGetChannel(s), 0u);
}

TEST(Mixer, FileStreamsPlayLoopAndSeek)
{
    for (bool ogg : {false, true})
    {
        CMixer m(44100);
        auto pcm = Sine(4410, 1, 44100, 441, 0.5f);
        auto bytes = ogg ? MakeOgg(pcm, 1, 44100) : MakeWav16(pcm, 1, 44100);
        // The stream is made from the bytes in memory, and the vector outlives the StreamFree
        // below.
        uint32_t st = m.StreamCreateFile(bytes.data(), bytes.size());
        ASSERT_NE(st, 0u);
        EXPECT_EQ(m.ChannelGetLength(st), 4410u * 4);
        ChannelInfo info{};
        ASSERT_TRUE(m.ChannelGetInfo(st, &info));
        EXPECT_EQ(info.Frequency, 44100u);
        m.ChannelPlay(st, true);
        MixFrames(m, 2000);
        EXPECT_EQ(m.ChannelGetPosition(st), 2000u * 4);
        // 2000 + 2411 is one frame past the end. The position stays at the end, 4410, and does not
        // count the extra frame.
        MixFrames(m, 2411);
        EXPECT_EQ(m.ChannelIsActive(st), ActiveStopped);
        EXPECT_EQ(m.ChannelGetPosition(st), 4410u * 4);

        m.ChannelFlags(st, FlagLoop, 0xFFFFFFFF);
        m.ChannelPlay(st, true);
        // Two whole passes and 100 frames, so the position ends at frame 100 of the third pass.
        auto out = MixFrames(m, 4410 * 2 + 100);
        EXPECT_EQ(m.ChannelIsActive(st), ActivePlaying);
        EXPECT_EQ(m.ChannelGetPosition(st), 100u * 4);
        // The second pass sounds like the first.
        EXPECT_NEAR(out[2 * (4410 + 50)], out[2 * 50], 1e-5);

        ASSERT_TRUE(m.ChannelSetPosition(st, m.ChannelSeconds2Bytes(st, 0.05)));
        EXPECT_EQ(m.ChannelGetPosition(st), 2205u * 4);
        EXPECT_TRUE(m.StreamFree(st));
        EXPECT_EQ(m.ChannelIsActive(st), ActiveStopped);
    }
    CMixer m;
    std::vector<unsigned char> junk(64, 0);
    EXPECT_EQ(m.StreamCreateFile(junk.data(), junk.size()), 0u);
    // The last error is asked of the class, so it does not belong to one mixer object.
    EXPECT_EQ(CMixer::GetLastError(), ErrorFileFormat);
}

TEST(Mixer, PushStreamsStallAndResume)
{
    CMixer m(44100);
    uint32_t p = m.StreamCreatePush(44100, 2);
    ASSERT_NE(p, 0u);
    m.ChannelPlay(p, true);
    // A push stream without data is stalled and not stopped, since more may still be put in.
    EXPECT_EQ(m.ChannelIsActive(p), ActiveStalled);
    std::vector<float> data = Constant(100, 2, 0.25f);
    EXPECT_EQ(m.StreamPutData(p, data.data(), 100 * 8), 800);
    EXPECT_EQ(m.ChannelIsActive(p), ActivePlaying);
    auto out = MixFrames(m, 50);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    // The result is the number of bytes now waiting: 50 frames left of the first 100 plus 100 new
    // ones, 8 bytes each.
    EXPECT_EQ(m.StreamPutData(p, data.data(), 100 * 8), 150 * 8);
    // 150 frames are waiting, so the last 50 of these 200 come out silent and the stream stalls
    // again.
    out = MixFrames(m, 200);
    EXPECT_FLOAT_EQ(out[2 * 148], 0.25f);
    EXPECT_FLOAT_EQ(out[2 * 199], 0.0f);
    EXPECT_EQ(m.ChannelIsActive(p), ActiveStalled);
    EXPECT_EQ(m.StreamPutData(p, data.data(), 7), -1) << "not whole frames";
    EXPECT_EQ(m.StreamCreatePush(0, 2), 0u);
}

TEST(PcmSource, SurroundVorbisPlaysAsAStereoMixInTheFormatsChannelOrder)
{
    // Vorbis orders 5.1 as front left, centre, front right, rear left, rear
    // right, low frequency. One channel sounds at a time.
    struct Case
    {
        int Channel;
        bool Left, Right;
    };
    // The centre channel must reach both sides, the others just their own. The low frequency
    // channel, number 5, has no case here.
    const Case cases[] = {{0, true, false}, {1, true, true}, {2, false, true}, {3, true, false}, {4, false, true}};
    const int rate = 22050, frames = 4410;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("channel " + std::to_string(c.Channel));
        std::vector<float> samples(size_t(frames) * 6, 0.0f);
        const std::vector<float> tone = Sine(frames, 1, rate, 441, 0.8f);
        for (int i = 0; i < frames; ++i)
            samples[size_t(i) * 6 + size_t(c.Channel)] = tone[size_t(i)];
        // Six channels go in and two come out, so the decoder does the downmix itself.
        auto ogg = MakeOgg(samples, 6, rate);
        PcmData pcm;
        ASSERT_TRUE(DecodeWhole(ogg.data(), ogg.size(), pcm, nullptr));
        ASSERT_EQ(pcm.Channels, 2);
        EXPECT_EQ(pcm.Frames(), frames);
        float peak[2] = {0, 0};
        for (size_t i = 0; i < pcm.Samples.size(); ++i)
            peak[i % 2] = std::max(peak[i % 2], std::fabs(pcm.Samples[i]));
        // The 0.1 threshold separates the 0.8 tone, even when lowered by the downmix, from coding
        // noise on the silent side.
        EXPECT_EQ(peak[0] > 0.1f, c.Left) << peak[0];
        EXPECT_EQ(peak[1] > 0.1f, c.Right) << peak[1];
        EXPECT_LE(std::max(peak[0], peak[1]), 1.0f);
        if (c.Left && c.Right)
        {
            EXPECT_NEAR(peak[0], peak[1], 0.02f);
        }
    }
}

TEST(PcmSource, AChainedOggPlaysEverySectionAtItsOwnSpeed)
{
    // 0.5 s at 22050 Hz, then 0.5 s of the same tone at 44100 Hz: one second
    // in the first section's rate, the tone's pitch unchanged.
    std::vector<unsigned char> ogg = MakeOgg(Sine(11025, 1, 22050, 441, 0.5f), 1, 22050, 1);
    const std::vector<unsigned char> second = MakeOgg(Sine(22050, 1, 44100, 441, 0.5f), 1, 44100, 2);
    ogg.insert(ogg.end(), second.begin(), second.end());
    DecodeError err;
    std::unique_ptr<CPcmSource> src = OpenPcmSource(ogg.data(), ogg.size(), &err);
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src->GetRate(), 22050);
    // The length is known before decoding: 11025 frames of the first section plus 22050 / 2 =
    // 11025 for the second, counted at the first section's rate.
    EXPECT_EQ(src->GetLength(), 22050);
    PcmData pcm;
    ASSERT_TRUE(DecodeWhole(ogg.data(), ogg.size(), pcm, &err));
    EXPECT_NEAR(double(pcm.Frames()), 22050.0, 2.0);
    // Zero crossings of the second half: 441 Hz for 0.5 s gives about 441.
    int crossings = 0;
    // Starts 100 frames after the join and ends 100 before the end of the data, which keeps the
    // transitions out of the count.
    for (size_t i = 11025 + 100; i + 1 < pcm.Samples.size() - 100; ++i)
        crossings += (pcm.Samples[i] < 0) != (pcm.Samples[i + 1] < 0);
    // The 10825 frames counted are expected to hold 441 * 10825 / 11025 = 433 crossings.
    EXPECT_NEAR(crossings, 441 * (11025 - 200) / 11025, 6);
    // Seeking into the second section lands at the same point of the tone.
    ASSERT_TRUE(src->Seek(16537));
    std::vector<float> tail(22050);
    EXPECT_NEAR(src->Read(tail.data(), 22050), 22050 - 16537, 2);
}
