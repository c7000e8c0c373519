#pragma once
// Reading a ball-and-paddle game from its pixels, for the whole-game
// benchmark: what moves between two grabs of the playfield, where the paddle
// is, and whether a ball is in flight. Nothing here knows either game: the
// playfield is a box of the window and the paddle lives in its bottom band.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

/// A box of a window, in window pixels.
struct Box
{
    int X = 0, Y = 0, W = 0, H = 0;
};

/// A grab of a box of a window: 0xRRGGBB per pixel, top row first.
struct Frame
{
    int W = 0, H = 0;
    std::vector<uint32_t> Px;
    uint32_t At(int x, int y) const { return Px[static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)]; }
};

/// Reads the box of the window back from the X server.
inline bool Grab(Display* dpy, Window w, const Box& box, Frame& out)
{
    XImage* img = XGetImage(dpy, w, box.X, box.Y, static_cast<unsigned>(box.W), static_cast<unsigned>(box.H),
                            AllPlanes, ZPixmap);
    if (!img)
        return false;
    out.W = box.W;
    out.H = box.H;
    out.Px.resize(static_cast<size_t>(box.W) * static_cast<size_t>(box.H));
    for (int y = 0; y < box.H; ++y)
    {
        uint32_t* row = out.Px.data() + static_cast<size_t>(y) * static_cast<size_t>(box.W);
        if (img->bits_per_pixel == 32 && img->byte_order == LSBFirst)
            std::memcpy(row, img->data + static_cast<size_t>(y) * static_cast<size_t>(img->bytes_per_line),
                        static_cast<size_t>(box.W) * 4);
        else
            for (int x = 0; x < box.W; ++x)
                row[x] = static_cast<uint32_t>(XGetPixel(img, x, y));
        for (int x = 0; x < box.W; ++x)
            row[x] &= 0xFFFFFFu;
    }
    XDestroyImage(img);
    return true;
}

/// Two pixels that a player would see as different (not a shade of noise).
inline bool Differs(uint32_t a, uint32_t b)
{
    int sum = 0;
    for (int shift = 0; shift < 24; shift += 8)
        sum += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    return sum > 60;
}

/// A connected region of change between two grabs, in pixels of the grab.
struct Blob
{
    int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0; ///< bounds, X1 and Y1 past the end
    double Cx = 0, Cy = 0;
    int Cells = 0;
    int Width() const { return X1 - X0; }
    int Height() const { return Y1 - Y0; }
};

/// The regions that changed between `a` and `b` in rows [top, bottom): the
/// grab is cut into 8 x 8 cells, a cell changed when at least 5 of its 16
/// samples (every second pixel of every second row) differ, and changed
/// cells that touch, corners included, form one region. A twinkling star or
/// a single pixel of noise changes no cell.
inline std::vector<Blob> ChangedBlobs(const Frame& a, const Frame& b, int top, int bottom)
{
    constexpr int kCell = 8;
    std::vector<Blob> blobs;
    if (a.W != b.W || a.H != b.H || a.W < kCell)
        return blobs;
    top = std::max(0, top);
    bottom = std::min(a.H, bottom);
    const int cols = a.W / kCell, rows = (bottom - top) / kCell;
    if (rows <= 0)
        return blobs;
    std::vector<uint8_t> changed(static_cast<size_t>(cols) * static_cast<size_t>(rows), 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
        {
            int count = 0;
            for (int y = top + r * kCell; y < top + (r + 1) * kCell; y += 2)
                for (int x = c * kCell; x < (c + 1) * kCell; x += 2)
                    count += Differs(a.At(x, y), b.At(x, y)) ? 1 : 0;
            changed[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)] = count >= 5 ? 1 : 0;
        }
    std::vector<int> stack;
    for (int start = 0; start < cols * rows; ++start)
    {
        if (changed[static_cast<size_t>(start)] != 1)
            continue;
        Blob blob;
        blob.X0 = blob.Y0 = 1 << 30;
        double sx = 0, sy = 0;
        changed[static_cast<size_t>(start)] = 2;
        stack.assign(1, start);
        while (!stack.empty())
        {
            const int i = stack.back();
            stack.pop_back();
            const int r = i / cols, c = i % cols;
            const int x0 = c * kCell, y0 = top + r * kCell;
            blob.X0 = std::min(blob.X0, x0);
            blob.Y0 = std::min(blob.Y0, y0);
            blob.X1 = std::max(blob.X1, x0 + kCell);
            blob.Y1 = std::max(blob.Y1, y0 + kCell);
            sx += x0 + kCell / 2;
            sy += y0 + kCell / 2;
            ++blob.Cells;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc)
                {
                    const int rr = r + dr, cc = c + dc;
                    if (rr < 0 || rr >= rows || cc < 0 || cc >= cols)
                        continue;
                    const size_t j = static_cast<size_t>(rr) * static_cast<size_t>(cols) + static_cast<size_t>(cc);
                    if (changed[j] == 1)
                    {
                        changed[j] = 2;
                        stack.push_back(static_cast<int>(j));
                    }
                }
        }
        blob.Cx = sx / blob.Cells;
        blob.Cy = sy / blob.Cells;
        blobs.push_back(blob);
    }
    return blobs;
}

/// Small enough to be a ball (or a bonus) swept over a few frames.
inline bool BallSized(const Blob& b) { return b.Width() <= 112 && b.Height() <= 112; }

/// The ball-sized regions of change above `bandTop`.
inline std::vector<Blob> MovingThings(const Frame& a, const Frame& b, int bandTop)
{
    std::vector<Blob> all = ChangedBlobs(a, b, 0, bandTop), small;
    for (const Blob& blob : all)
        if (BallSized(blob))
            small.push_back(blob);
    return small;
}

/// Whether grabs taken a few frames apart with the pointer still show a ball
/// in flight above `bandTop`: a chain of ball-sized regions of change, one in
/// each consecutive pair of grabs, each 4 to 160 pixels from the one before.
/// What only changes in place (a twinkle, a blinking caret, a flickering
/// flame, a clock) makes no chain, and a dialog that holds the game changes
/// nothing.
inline bool BallInFlight(const std::vector<Frame>& grabs, int bandTop, std::string& why)
{
    if (grabs.size() < 3)
    {
        why = "too few grabs";
        return false;
    }
    std::vector<Blob> reach = MovingThings(grabs[0], grabs[1], bandTop);
    if (reach.empty())
    {
        why = "nothing ball-sized moves";
        return false;
    }
    for (size_t k = 1; k + 1 < grabs.size(); ++k)
    {
        std::vector<Blob> next;
        for (const Blob& b : MovingThings(grabs[k], grabs[k + 1], bandTop))
            for (const Blob& r : reach)
            {
                const double d = std::hypot(b.Cx - r.Cx, b.Cy - r.Cy);
                if (d >= 4.0 && d <= 160.0)
                {
                    next.push_back(b);
                    break;
                }
            }
        if (next.empty())
        {
            why = "what changes does not travel (" + std::to_string(k) + " of " +
                  std::to_string(grabs.size() - 2) + " steps)";
            return false;
        }
        reach = next;
    }
    return true;
}

/// The bottom band without the paddle, from two grabs of the band: one with
/// the paddle at the left wall (its right half shows what lies behind the
/// paddle) and one with it at the right wall (its left half).
inline Frame Backdrop(const Frame& paddleLeft, const Frame& paddleRight)
{
    Frame out = paddleLeft;
    for (int y = 0; y < out.H; ++y)
        for (int x = 0; x < out.W / 2; ++x)
            out.Px[static_cast<size_t>(y) * static_cast<size_t>(out.W) + static_cast<size_t>(x)] = paddleRight.At(x, y);
    return out;
}

/// The paddle in a grab of the bottom band: the widest run of columns that
/// differ from the backdrop (gaps up to 6 pixels bridged), when it is paddle
/// sized (28 pixels up to 45 % of the band). The middle of the run through
/// `width`; false when there is no such run.
inline bool FindPaddle(const Frame& band, const Frame& backdrop, int& middle, int& width)
{
    if (band.W != backdrop.W || band.H != backdrop.H || band.W == 0)
        return false;
    std::vector<uint8_t> hit(static_cast<size_t>(band.W), 0);
    for (int x = 0; x < band.W; ++x)
    {
        int count = 0;
        for (int y = 0; y < band.H; y += 2)
            count += Differs(band.At(x, y), backdrop.At(x, y)) ? 1 : 0;
        hit[static_cast<size_t>(x)] = count >= 2 ? 1 : 0;
    }
    int bestStart = -1, bestEnd = -1, start = -1, last = -1;
    for (int x = 0; x <= band.W; ++x)
    {
        const bool on = x < band.W && hit[static_cast<size_t>(x)];
        if (on)
        {
            if (start < 0 || x - last > 7)
            {
                if (start >= 0 && last - start > bestEnd - bestStart)
                    bestStart = start, bestEnd = last;
                start = x;
            }
            last = x;
        }
    }
    if (start >= 0 && last - start > bestEnd - bestStart)
        bestStart = start, bestEnd = last;
    const int w = bestEnd - bestStart + 1;
    if (bestStart < 0 || w < 28 || w > band.W * 45 / 100)
        return false;
    middle = (bestStart + bestEnd) / 2;
    width = w;
    return true;
}

} // namespace bench
