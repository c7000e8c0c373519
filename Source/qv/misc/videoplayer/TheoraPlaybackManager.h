#pragma once
// The owner of the video player's clips and of the worker threads that
// decode them ahead of time; also holds the factory of the clips' sound
// outputs and the player's log function. One instance per process.
//
// Locks: the work lock guards the clip list and the assignment of workers;
// each clip has its frame-ring lock and its audio lock. A worker takes the
// ring lock under the work lock only while choosing a clip, and never holds
// the work lock while decoding.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

class TheoraAudioInterfaceFactory;
class TheoraDataSource;
class TheoraVideoClip;
class TheoraWorkerThread;

class TheoraPlaybackManager
{
public:
    typedef std::function<void(const std::string&)> LogFunction;

    /// Sets the process-wide pointer, builds the colour tables and starts
    /// `workerCount` workers (0: nothing decodes until DecodeFrame is called by hand).
    explicit TheoraPlaybackManager(int workerCount = 1);
    /// Stops and deletes the workers, then deletes every clip.
    ~TheoraPlaybackManager();
    TheoraPlaybackManager(const TheoraPlaybackManager&) = delete;
    TheoraPlaybackManager& operator=(const TheoraPlaybackManager&) = delete;

    /// The manager made last (null when none is alive).
    static TheoraPlaybackManager* GetInstance();

    /// Passes the text to the log function (by default: standard output plus a line feed).
    void WriteLog(const std::string& text);
    void SetLogFunction(LogFunction fn);

    void SetSoundOutputFactory(TheoraAudioInterfaceFactory* factory) { m_AudioFactory = factory; }
    TheoraAudioInterfaceFactory* GetSoundOutputFactory() const { return m_AudioFactory; }

    /// Logs "Creating video from data source: <name>", makes the clip (it owns
    /// the source; 0 precached frames means the default, 16) and lists it.
    /// A _TheoraGenericException from the clip passes to the caller; nothing is listed then.
    TheoraVideoClip* OpenClip(std::unique_ptr<TheoraDataSource> source, int outputMode, int precachedFrames = 0,
                              bool powerOfTwoStride = false);
    /// The same with a file source for the name.
    TheoraVideoClip* OpenClip(const std::string& fileName, int outputMode, int precachedFrames = 0,
                              bool powerOfTwoStride = false);
    /// Unlists and deletes the clip (its destructor waits for its worker).
    void CloseClip(TheoraVideoClip* clip);
    TheoraVideoClip* FindClipByName(const std::string& name);
    int GetClipCount();

    /// The clip that most needs decoding among those not busy (work need below
    /// 100000; the earlier clip wins a tie), now assigned to `worker`; or null.
    TheoraVideoClip* AssignClip(TheoraWorkerThread* worker);

    /// Every clip's Tick(delta) and then its DecodeAudio, in list order.
    void Tick(float delta);

    int GetWorkerCount();
    /// Restarts the pool with n workers; nothing when n is the current number.
    void SetWorkerCount(int n);

    int GetDefaultPrecachedFrames() const { return m_DefaultPrecachedFrames; }
    void GetPlayerVersion(int* major, int* minor, int* revision) const;
    /// "1.0 RC1".
    std::string GetPlayerVersionText() const;

private:
    void CreateWorkers(int n);
    void DestroyWorkers();

    std::list<std::unique_ptr<TheoraWorkerThread>> m_WorkerThreads;
    std::list<TheoraVideoClip*> m_Clips;
    int m_DefaultPrecachedFrames = 16;
    std::mutex m_WorkMutex;
    TheoraAudioInterfaceFactory* m_AudioFactory = nullptr;
    std::mutex m_LogMutex;
    LogFunction m_LogFunction;
};
