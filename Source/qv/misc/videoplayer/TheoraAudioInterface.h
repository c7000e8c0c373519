#pragma once
// Where a clip's decoded sound goes, and the factory the playback manager
// uses to make one per clip with a Vorbis stream.
class TheoraVideoClip;

class TheoraAudioInterface
{
public:
    TheoraAudioInterface(TheoraVideoClip* clip, int channelCount, int sampleRate)
        : m_SampleRate(sampleRate), m_ChannelCount(channelCount), m_Clip(clip)
    {
    }
    virtual ~TheoraAudioInterface() = default;

    /// samples: one array of `count` floats per channel. Called on the main
    /// thread under the clip's audio lock.
    virtual void PushSamples(float** samples, int count) = 0;

    int GetSampleRate() const { return m_SampleRate; }
    int GetChannelCount() const { return m_ChannelCount; }
    TheoraVideoClip* GetClip() const { return m_Clip; }

protected:
    int m_SampleRate;
    int m_ChannelCount;
    TheoraVideoClip* m_Clip;
};

class TheoraAudioInterfaceFactory
{
public:
    virtual ~TheoraAudioInterfaceFactory() = default;
    /// A new output owned by the clip (it may make itself the clip's timer).
    virtual TheoraAudioInterface* MakeOutput(TheoraVideoClip* clip, int channelCount, int sampleRate) = 0;
};
