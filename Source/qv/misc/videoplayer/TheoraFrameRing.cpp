/*
 * Cycles a fixed set of frames between a decoder that fills them and a consumer that shows them.
 * Frames are taken from the front of the list and recycled to its back, so list order is the order
 * in which they were taken. Moving a frame only relinks its list node, so pointers handed out stay
 * valid until Rebuild or destruction.
 */
#include "qv/misc/videoplayer/TheoraFrameRing.h"

#include "qv/misc/videoplayer/TheoraVideoClip.h"

TheoraFrameRing::TheoraFrameRing(int count, TheoraVideoClip* clip)
    : TheoraFrameRing(count, clip, FrameFormatOf(clip))
{
}

TheoraFrameRing::TheoraFrameRing(int count, TheoraVideoClip* clip, const TheoraFrameFormat& format)
    : m_Clip(clip), m_Format(format)
{
    Rebuild(count, format);
}

TheoraFrameRing::~TheoraFrameRing() = default;

void TheoraFrameRing::Rebuild(int n)
{
    Rebuild(n, FrameFormatOf(m_Clip));
}

void TheoraFrameRing::Rebuild(int n, const TheoraFrameFormat& format)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Frames.clear();
    // The held frame was destroyed with the list, so the pointer must not outlive it.
    m_Held = nullptr;
    m_Format = format;
    m_Count = n > 0 ? n : 0;
    for (int i = 0; i < m_Count; ++i)
        m_Frames.push_back(std::make_unique<TheoraDecodedFrame>(m_Clip, format));
}

TheoraDecodedFrame* TheoraFrameRing::GetReadyFront()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Frames.empty())
        return nullptr;
    TheoraDecodedFrame* f = m_Frames.front().get();
    // Acquire makes the pixels written before the flag was set visible to the caller.
    return f->m_Ready.load(std::memory_order_acquire) ? f : nullptr;
}

void TheoraFrameRing::ResetAll()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (auto& f : m_Frames)
    {
        if (f.get() == m_Held)
            f->m_Ready = false; // stays in use until the consumer lets go of it
        else
            f->Reset();
    }
}

bool TheoraFrameRing::HoldFront(TheoraDecodedFrame* frame)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Frames.empty() || m_Frames.front().get() != frame || !frame->m_Ready)
        return false;
    m_Held = frame;
    return true;
}

// The held frame need not be the front any more, so it is searched for: with A, B, C in the ring
// and B held, the order becomes A, C, B.
void TheoraFrameRing::ReleaseHeld()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Frames.empty())
        return;
    auto it = m_Frames.begin();
    if (m_Held)
    {
        while (it != m_Frames.end() && it->get() != m_Held)
            ++it;
        m_Held = nullptr;
        if (it == m_Frames.end())
            return;
    }
    (*it)->Reset();
    m_Frames.splice(m_Frames.end(), m_Frames, it);
}

void TheoraFrameRing::RecycleFront()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Frames.empty())
        return;
    m_Frames.front()->Reset();
    m_Frames.splice(m_Frames.end(), m_Frames, m_Frames.begin());
}

TheoraDecodedFrame* TheoraFrameRing::TakeFreeFrame()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (auto& f : m_Frames)
        if (!f->m_InUse)
        {
            // Marked before the lock is let go: no two workers get the same frame.
            f->m_InUse = true;
            f->m_Ready = false;
            return f.get();
        }
    return nullptr;
}

// The frame keeps its place, so the next TakeFreeFrame can pick it again without disturbing the
// order. A pointer that is not in the ring is ignored.
void TheoraFrameRing::ReturnFrame(TheoraDecodedFrame* frame)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (auto& f : m_Frames)
        if (f.get() == frame)
            f->Reset();
}

int TheoraFrameRing::CountInUse()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    int n = 0;
    // A frame counts from TakeFreeFrame until its Reset, so finished pictures still waiting to be
    // shown are included.
    for (auto& f : m_Frames)
        n += f->m_InUse ? 1 : 0;
    return n;
}

int TheoraFrameRing::RetimeEndFrames(float newTime, int& dropped)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    int handled = 0;
    dropped = 0;
    auto it = m_Frames.begin();
    // Cleared frames land at the back no longer ready, which ends the loop there even if every
    // frame qualified. With ready times 9.8, 9.9, 10.0, 0.0 and newTime 0.1, the first becomes
    // 0.1, the next two are cleared and 0.0 stops the pass: the result is 3 with dropped = 2.
    while (it != m_Frames.end() && (*it)->m_Ready.load(std::memory_order_acquire) && (*it)->m_TimeToDisplay > 0.5f)
    {
        if (handled == 0)
        {
            (*it)->m_TimeToDisplay = newTime;
            (*it)->m_Iteration = (*it)->m_Iteration ? 0 : 1;
            ++it;
        }
        else
        {
            (*it)->Reset();
            // Taken before the move, since afterwards the successor of this frame would be the end
            // of the list.
            auto next = std::next(it);
            m_Frames.splice(m_Frames.end(), m_Frames, it);
            it = next;
            ++dropped;
        }
        ++handled;
    }
    return handled;
}

std::list<TheoraDecodedFrame*> TheoraFrameRing::Snapshot()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    std::list<TheoraDecodedFrame*> out;
    for (auto& f : m_Frames)
        out.push_back(f.get());
    return out;
}
