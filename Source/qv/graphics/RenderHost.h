#pragma once
// What the render device and the renderer need of the platform object: the GL
// context, presenting a frame, the client size and the display's modes. The
// platform object installs its implementation with SetRenderHost when it is
// made (it answers "no context" until its window exists); tests install a
// small SDL one.
#include <vector>

namespace qv::graphics {

/// A rectangle of the window in pixels, top-left origin.
struct ScreenRect
{
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

/// One mode of the main display as the platform lists it.
struct DisplayMode
{
    int Width = 0;
    int Height = 0;
    int BitsPerPixel = 0;
};

class CRenderHost
{
public:
    virtual ~CRenderHost() = default;
    /// Makes the game view's GL context current; false when there is none.
    virtual bool MakeContextCurrent() = 0;
    /// Shows the finished frame (buffer swap).
    virtual void Present() = 0;
    /// True when the window goes on showing the frame presented last until
    /// the next present: a frame that would draw exactly that frame again is
    /// then neither drawn nor presented. False (every frame drawn and
    /// presented) unless the host says so.
    virtual bool KeepsPresentedFrame() const { return false; }
    /// True when frames are recorded and compared with the one presented
    /// last: the host keeps its frames, now or again once a whole frame was
    /// presented (a window the system spoilt). By default KeepsPresentedFrame().
    virtual bool ComparesFrames() const { return KeepsPresentedFrame(); }
    /// True when the buffer frames are drawn into still holds the frame drawn
    /// last after it was presented (the window system promises it): a frame
    /// is then drawn only where it differs from that one, and presented with
    /// PresentRegions. False (every frame drawn whole) unless the host says so.
    virtual bool KeepsDrawnFrame() const { return false; }
    /// Shows the finished frame, of which nothing outside `rects` (window
    /// pixels, top-left origin; they may hold still pixels too) changed since
    /// the frame presented last. By default the whole frame is presented.
    virtual void PresentRegions(const std::vector<ScreenRect>& /*rects*/) { Present(); }
    /// Client (drawable) size in pixels; 0, 0 without a view.
    virtual void GetClientSize(int& width, int& height) = 0;
    /// Appends every mode of the main display, in the platform's order.
    virtual void GetDisplayModes(std::vector<DisplayMode>& out) = 0;
};

/// The installed host (null before the platform set one).
CRenderHost* GetRenderHost();
/// Installs the host; null removes it. The host must outlive its use.
void SetRenderHost(CRenderHost* host);

} // namespace qv::graphics
