#pragma once
// The ring of decoded frames of one clip, shared by the decoding worker
// (TakeFreeFrame, then FillFromPlanes on the frame it got) and the main thread
// (GetReadyFront, RecycleFront). All list and flag changes happen under the
// ring's lock; a conversion runs outside it on a frame that is in use and not
// ready, which the consumer never touches.
#include <list>
#include <memory>
#include <mutex>

#include "qv/misc/videoplayer/TheoraDecodedFrame.h"

class TheoraVideoClip;

class TheoraFrameRing
{
public:
    /// count frames in the clip's format.
    TheoraFrameRing(int count, TheoraVideoClip* clip);
    /// count frames of an explicit format (tests and mode changes).
    TheoraFrameRing(int count, TheoraVideoClip* clip, const TheoraFrameFormat& format);
    ~TheoraFrameRing();
    TheoraFrameRing(const TheoraFrameRing&) = delete;
    TheoraFrameRing& operator=(const TheoraFrameRing&) = delete;

    /// Destroys all frames and creates n new ones (in the clip's current format).
    /// No worker may hold a frame meanwhile (the clip waits for it).
    void Rebuild(int n);
    void Rebuild(int n, const TheoraFrameFormat& format);
    int CountFrames() const { return m_Count; }
    /// The front frame when it is ready, else null.
    TheoraDecodedFrame* GetReadyFront();
    /// Reset on every frame.
    void ResetAll();
    /// Clears the front frame and moves it to the back.
    void RecycleFront();
    /// The first frame in ring order not in use, now in use and not ready; null when all are taken.
    TheoraDecodedFrame* TakeFreeFrame();
    /// Marks `frame` as held by the consumer when it is still the ready front
    /// (a reset meanwhile keeps it in use, so no worker decodes into it).
    bool HoldFront(TheoraDecodedFrame* frame);
    /// Recycles the held frame (or the front when none is held).
    void ReleaseHeld();
    /// Gives back a frame taken by TakeFreeFrame that got no picture.
    void ReturnFrame(TheoraDecodedFrame* frame);
    int CountInUse();

    /// The end-of-loop pass of the clip's Tick: the first ready frame timed
    /// above 0.5 s is re-timed to `newTime` with its iteration flipped, the
    /// following ready ones above 0.5 s are cleared and moved to the back.
    /// Returns how many were handled; `dropped` gets how many were cleared.
    int RetimeEndFrames(float newTime, int& dropped);

    /// Frames in ring order (tests).
    std::list<TheoraDecodedFrame*> Snapshot();

private:
    std::list<std::unique_ptr<TheoraDecodedFrame>> m_Frames;
    TheoraVideoClip* m_Clip;
    TheoraFrameFormat m_Format;
    int m_Count = 0;
    TheoraDecodedFrame* m_Held = nullptr;
    std::mutex m_Lock;
};
