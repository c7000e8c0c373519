#pragma once
// The frames a program shows in its window, as its X server sees them, for
// the whole-game benchmark: X Damage events on the window, read on an X
// connection and a thread of their own, so that they are timed as they come
// whatever the benchmark's playing thread is doing. A program that draws
// where its picture changed sends a frame as one or more rectangles in a
// burst; a burst is one frame, timed at its first rectangle. A frame that
// changes nothing sends nothing: the frame before it stays on show.
//
// Each frame can also be looked at once its rectangles seem to be in: rows
// across the window, read back, tell whether the window is all black then.
#include "XRun.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>

namespace bench {

/// One frame shown in the window.
struct ShownFrame
{
    Clock::time_point At; ///< its first rectangle reached the window
    /// 1: the window was all black after it; 0: it was not; -1: not looked
    /// at, or the next rectangle came before enough of it was read.
    int Black = -1;
    /// The brightest channel (0 to 255) of the pixels looked at.
    int Brightest = 0;
};

/// Watches the frames shown in one window.
class CFrameWatch
{
public:
    /// A frame is looked at once no rectangle came for this long (or for the
    /// burst's time, when shorter).
    static constexpr double kLookAfterMs = 2.0;
    /// Rows read back across the window when frames are looked at.
    static constexpr int kRows = 16;

    CFrameWatch() = default;
    CFrameWatch(const CFrameWatch&) = delete;
    CFrameWatch& operator=(const CFrameWatch&) = delete;
    ~CFrameWatch() { Stop(); }

    /// Starts watching the window `w` on the X server `display`: rectangles
    /// less than `burstMs` after the one before belong to the same frame.
    /// With `lookForBlack` each frame is looked at once its rectangles are
    /// in. The process must have called XInitThreads. False when the server
    /// cannot be reached or has no Damage extension.
    bool Start(const std::string& display, Window w, double burstMs, bool lookForBlack)
    {
        Stop();
        m_Dpy = XOpenDisplay(display.c_str());
        if (!m_Dpy)
            return false;
        int error = 0;
        XWindowAttributes a;
        if (!XDamageQueryExtension(m_Dpy, &m_DamageEvent, &error) || !XGetWindowAttributes(m_Dpy, w, &a))
        {
            XCloseDisplay(m_Dpy);
            m_Dpy = nullptr;
            return false;
        }
        m_Win = w;
        m_BurstMs = burstMs;
        m_LookForBlack = lookForBlack;
        m_CameAt.reset();
        m_W = a.width;
        m_H = a.height;
        // The window's damage takes in what is drawn into the windows inside
        // it (SDL 1.2 draws into a child of its top-level window).
        m_Damage = XDamageCreate(m_Dpy, w, XDamageReportNonEmpty);
        XSync(m_Dpy, False);
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Frames.clear();
        }
        m_Stop = false;
        m_Thread = std::thread([this] { Run(); });
        return true;
    }

    /// Stops watching; the frames seen stay.
    void Stop()
    {
        if (m_Thread.joinable())
        {
            m_Stop = true;
            m_Thread.join();
        }
        if (m_Dpy)
        {
            XDamageDestroy(m_Dpy, m_Damage);
            XCloseDisplay(m_Dpy);
            m_Dpy = nullptr;
            m_Damage = 0;
        }
    }

    /// The frames seen so far, oldest first.
    std::vector<ShownFrame> Frames() const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Frames;
    }

private:
    static double Ms(Clock::time_point a, Clock::time_point b)
    {
        return std::chrono::duration<double, std::milli>(b - a).count();
    }

    void Run()
    {
        const int fd = ConnectionNumber(m_Dpy);
        bool inBurst = false, looked = true;
        Clock::time_point last = Clock::now();
        while (!m_Stop)
        {
            if (!XPending(m_Dpy))
            {
                pollfd p{fd, POLLIN, 0};
                poll(&p, 1, inBurst ? 1 : 20);
            }
            bool damaged = false;
            while (XPending(m_Dpy))
            {
                XEvent e;
                XNextEvent(m_Dpy, &e);
                if (e.type != m_DamageEvent + XDamageNotify)
                    continue;
                damaged = true;
                // Cleared at once: the next rectangle sends an event again.
                XDamageSubtract(m_Dpy, m_Damage, None, None);
            }
            // Events that came while a frame was looked at were timed then.
            const Clock::time_point now = m_CameAt.value_or(Clock::now());
            m_CameAt.reset();
            if (damaged)
            {
                XFlush(m_Dpy);
                if (!inBurst || Ms(last, now) > m_BurstMs)
                {
                    std::lock_guard<std::mutex> hold(m_Lock);
                    m_Frames.push_back(ShownFrame{now, -1, 0});
                    looked = false;
                }
                inBurst = true;
                last = now;
                continue;
            }
            // A frame is looked at once its rectangles seem to be in: the
            // next frame may come soon after.
            if (m_LookForBlack && !looked && Ms(last, now) > std::min(kLookAfterMs, m_BurstMs))
            {
                looked = true;
                LookAtLastFrame();
            }
            if (inBurst && Ms(last, now) > m_BurstMs)
                inBurst = false;
        }
    }

    /// Reads rows across the window, spread over it in the order they are
    /// read, until a later rectangle comes (the rows read after it may show
    /// it): black when every pixel read is black; unknown when too few rows
    /// were read before the later rectangle.
    void LookAtLastFrame()
    {
        int brightest = 0, read = 0;
        for (int i = 0; i < kRows && !m_CameAt; ++i)
        {
            // Bit-reversed order: any first rows read lie all over the window.
            int k = 0;
            for (int bit = 1, r = i; bit < kRows; bit <<= 1, r >>= 1)
                k = (k << 1) | (r & 1);
            const int y = (2 * k + 1) * m_H / (2 * kRows);
            XImage* img = XGetImage(m_Dpy, m_Win, 0, y, static_cast<unsigned>(m_W), 1, AllPlanes, ZPixmap);
            if (XEventsQueued(m_Dpy, QueuedAlready) > 0)
                m_CameAt = Clock::now();
            if (!img)
                break;
            if (!m_CameAt)
            {
                for (int x = 0; x < m_W; ++x)
                {
                    const unsigned long p = XGetPixel(img, x, 0);
                    for (int shift = 0; shift < 24; shift += 8)
                        brightest = std::max(brightest, static_cast<int>((p >> shift) & 0xFF));
                }
                ++read;
            }
            XDestroyImage(img);
        }
        std::lock_guard<std::mutex> hold(m_Lock);
        if (m_Frames.empty())
            return;
        m_Frames.back().Brightest = brightest;
        m_Frames.back().Black = brightest > kTrace ? 0 : read >= kRows / 4 ? 1 : -1;
    }

    /// The brightest channel a black window may show: none.
    static constexpr int kTrace = 0;

    Display* m_Dpy = nullptr;
    Window m_Win = 0;
    double m_BurstMs = 0;
    int m_W = 0, m_H = 0; ///< the window's size as the watch began
    /// When a rectangle came while a frame was looked at.
    std::optional<Clock::time_point> m_CameAt;
    Damage m_Damage = 0;
    int m_DamageEvent = 0;
    bool m_LookForBlack = false;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
    mutable std::mutex m_Lock;
    std::vector<ShownFrame> m_Frames;
};

} // namespace bench
