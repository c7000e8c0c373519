#pragma once
// One Ogg file being played: its Theora video stream and optional Vorbis
// sound stream. Pictures are decoded ahead of time into the frame ring on a
// worker thread (DecodeFrame, PerformSeek); the main thread advances the
// clock (Tick), decodes the sound (DecodeAudio) and takes the frame that is
// due (GetDueFrame / ReleaseDueFrame), dropping late ones.
//
// Times are seconds. The flags both threads write (end of file, restarted,
// seek position, iteration, output modes, assigned worker) are atomics; the
// audio lock guards the Vorbis stream and synthesis; the ring has its own.
#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "qv/misc/videoplayer/TheoraDecodedFrame.h"

class TheoraAudioInterface;
class TheoraDataSource;

/// The largest page Ogg can hold (header with 255 lacing values and 255 full segments).
const int kOggMaxPageBytes = 27 + 255 + 255 * 255;

/// Scans every page of `data`, the last `size` bytes of an Ogg file, and gives
/// the granule position of the last page of stream `serial` that has one and
/// ends after `windowStart` (an offset into `data`); -1 when there is none.
/// Bytes that are not pages (a cut page, padding) are skipped, never the end
/// of the scan.
ogg_int64_t OggLastGranuleInTail(const unsigned char* data, size_t size, size_t windowStart, int serial);
class TheoraFrameRing;
class TheoraTimer;
class TheoraWorkerThread;

class TheoraVideoClip
{
public:
    /// Reads the headers and measures the duration. Throws
    /// _TheoraGenericException for broken or truncated headers.
    TheoraVideoClip(std::unique_ptr<TheoraDataSource> source, int outputMode, int precachedFrames,
                    bool powerOfTwoStride);
    /// Waits for its worker, then frees the decoder, the ring and the sound output.
    ~TheoraVideoClip();
    TheoraVideoClip(const TheoraVideoClip&) = delete;
    TheoraVideoClip& operator=(const TheoraVideoClip&) = delete;

    // --- main thread ---
    /// Advances the clock by delta seconds (nothing while paused); at the end
    /// of a looping clip whose decoder has restarted, moves the clock back by
    /// the duration and flips the iteration.
    void Tick(float delta);
    /// Decodes the sound that is ready and pushes it to the sound output.
    void DecodeAudio();
    /// The frame due at the clip's time, or null; late frames (more than
    /// 0.1 s behind the clock) are dropped on the way.
    TheoraDecodedFrame* GetDueFrame();
    /// Counts a displayed frame and recycles the frame GetDueFrame gave.
    void ReleaseDueFrame();

    // --- worker thread (or a test driving the clip by hand) ---
    /// Decodes the next frame that is not late into a free frame of the ring.
    void DecodeFrame();
    /// Performs the seek asked for by RequestSeek.
    void PerformSeek();

    /// The stream from the start, the clock to 0, every frame cleared.
    void Rewind();
    /// Asks the worker to seek to `seconds`. Refused (logged) while the
    /// duration is unknown.
    void RequestSeek(float seconds);
    /// Freezes the clock and asks for a rewind.
    void StopPlayback();
    void StartPlayback();
    void PausePlayback();
    bool IsPlaybackPaused();

    /// End of file and no ready frame.
    bool HasEnded();
    /// A worker is assigned or a change of the frames is pending.
    bool IsTaken();
    /// Frames in use, plus half the ring size while paused; lower means more in
    /// need. 100000 (never chosen) once the file has ended.
    float GetWorkNeed();

    const std::string& GetName() const { return m_Name; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetStride() const { return m_Stride; }
    /// Seconds; -1 when unknown.
    float GetDuration() const { return m_Duration.load(); }
    int GetFrameCount() const { return m_FrameCount; }
    float GetTime();
    int GetNumPrecachedFrames() const { return m_NumPrecachedFrames; }
    /// Resizes the ring when n differs (waits for the worker first).
    void SetRingSize(int n);
    int GetNumReadyFrames();
    int GetNumFramesInUse();
    int GetNumDroppedFrames() const { return m_NumDroppedFrames.load(); }
    int GetNumDisplayedFrames() const { return m_NumDisplayedFrames.load(); }
    int GetIteration() const { return m_Iteration.load(); }
    int GetLastIteration() const { return m_LastIteration.load(); }
    bool IsEndOfFile() const { return m_EndOfFile.load(); }
    float GetSeekPosition() const { return m_SeekPos.load(); }
    int GetOutputMode() const { return m_OutputMode.load(); }
    TheoraFrameRing* GetFrameRing() const { return m_FrameRing.get(); }

    TheoraAudioInterface* GetAudioInterface() const { return m_AudioInterface; }
    void SetAudioInterface(TheoraAudioInterface* output) { m_AudioInterface = output; }
    TheoraTimer* GetTimer() const { return m_Timer; }
    /// Null: the clip's own timer.
    void UseTimer(TheoraTimer* timer);
    float GetSoundGain() const { return m_AudioGain; }
    /// Clamped to 0..1.
    void SetSoundGain(float gain);
    bool GetAutoRestart() const { return m_AutoRestart.load(); }
    /// Looping; also clears end of file. Refused (logged) while the duration is unknown.
    void SetAutoRestart(bool value);
    void SetLooping(bool value) { SetAutoRestart(value); }
    /// Changes the output mode, waiting for the worker and recreating the frames.
    void ChangePixelMode(int mode);

    void SetAssignedWorker(TheoraWorkerThread* worker) { m_AssignedWorkerThread = worker; }
    void ClearAssignedWorker() { m_AssignedWorkerThread = nullptr; }
    TheoraWorkerThread* GetAssignedWorker() const { return m_AssignedWorkerThread.load(); }

private:
    void OpenStream();
    void ReadHeaders();
    void ClearHeaderState();
    bool ReadPages();
    int ReadChunk(int bytes);
    void RewindStream();
    void ResetDecoder();
    long FindPage(long frame, bool keyFrameWanted);
    void WaitForWorker();
    void Log(const std::string& text);

    std::unique_ptr<TheoraFrameRing> m_FrameRing;
    TheoraAudioInterface* m_AudioInterface = nullptr;
    std::unique_ptr<TheoraDataSource> m_Stream;
    TheoraTimer* m_Timer;
    std::unique_ptr<TheoraTimer> m_DefaultTimer;
    std::atomic<TheoraWorkerThread*> m_AssignedWorkerThread{nullptr};
    std::atomic<int> m_NumDroppedFrames{0};
    std::atomic<int> m_NumDisplayedFrames{0};
    int m_TheoraStreams = 0; ///< Theora headers read (0 = no stream yet, 3 = all)
    int m_VorbisStreams = 0;
    int m_NumPrecachedFrames;
    int m_AudioSkipSeekFlags = 0;
    std::string m_Name;
    int m_Width = 0, m_Height = 0, m_Stride = 0;
    std::atomic<float> m_Duration{-1.0f};
    int m_FrameCount = 0;
    float m_AudioGain = 1.0f;
    std::atomic<float> m_SeekPos{-1.0f}; ///< -1 none, -2 looking for a key frame
    std::atomic<int> m_OutputMode;
    std::atomic<int> m_RequestedOutputMode;
    std::atomic<bool> m_AutoRestart{false};
    std::atomic<bool> m_EndOfFile{false};
    std::atomic<bool> m_Restarted{false};
    std::atomic<bool> m_ResizePending{false};
    std::atomic<int> m_Iteration{0};
    std::atomic<int> m_LastIteration{0};
    bool m_PowerOfTwoStride;

    // Decoder state (worker side, except the Vorbis parts under the audio lock).
    ogg_sync_state m_OggSyncState;
    ogg_page m_OggPage;
    ogg_stream_state m_TheoraStreamState;
    ogg_stream_state m_VorbisStreamState;
    th_info m_TheoraInfo;
    th_comment m_TheoraComment;
    th_setup_info* m_TheoraSetup = nullptr;
    th_dec_ctx* m_TheoraDecoder = nullptr;
    vorbis_info m_VorbisInfo;
    vorbis_comment m_VorbisComment;
    vorbis_dsp_state m_VorbisDSPState;
    vorbis_block m_VorbisBlock;
    bool m_HeaderStateInit = false;
    bool m_VorbisSynthesisInit = false;
    double m_ReadAudioTime = 0.0; ///< time of the last Vorbis page fed (worker)
    /// After a seek, the frame number of the next Theora packet (worker); -1 when not seeking.
    long m_SeekNextFrame = -1;
    bool m_AudioStreamEnded = false;
    std::mutex m_AudioMutex;
};
