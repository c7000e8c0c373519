#pragma once
// A curve of cubic Bezier segments that clip objects follow. Points are kept in
// local coordinates of the location's frame ((0,0), (1,0), (1,1), (0,1) are its
// corners); every segment is sampled once into 16 chords whose lengths, in clip
// coordinates, serve every query. Fractions are of the total length: 0 at the
// first point, 1 at the end (the first point again on a closed path).
#include <list>

#include "qv/graphics/Color.h"
#include "qv/misc/Location.h"
#include "qv/misc/Rect.h"
#include "qv/misc/Vector.h"

namespace qv {
namespace graphics {
class CRenderer;
}
namespace misc {
namespace anim {

class CBezierPath
{
public:
    /// Same layout as the path point of the clip cache.
    struct Point
    {
        Vector<float> Control1; ///< leaves this point
        Vector<float> Control2; ///< enters this point
        Vector<float> Anchor;
    };

    static constexpr int kSamples = 15; ///< inner samples per segment (16 chords)

    struct Segment
    {
        Point* Start;
        Point* End;
        Vector<float> Samples[kSamples]; ///< local coordinates at t = 1/16 .. 15/16
        float Lengths[kSamples];         ///< arc length from the start anchor to sample i
        float Length;                    ///< the whole segment
    };

    CBezierPath();
    /// Copies closed flag, length, location and points; the copy's segments
    /// refer to its own points.
    CBezierPath(const CBezierPath& other);
    CBezierPath& operator=(const CBezierPath& other);

    /// Appends a point unless its anchor lies outside [0, 1] (then nothing changes).
    bool AddPoint(const Point& point);
    /// Appends a point given in clip coordinates (no range check), then normalises.
    void AddPointAbs(const Vector<float>& anchor, const Vector<float>& control1, const Vector<float>& control2);
    /// Splits the segment at fraction f with a new point; answers it (the first
    /// point when f is beyond the end, null without segments).
    Point* InsertPoint(float f);
    void RemovePoint(Point* point);
    void SetPoint(Point* point, const Point& data);
    void ClearPoints();
    /// Re-expresses the points in the bounding rectangle, which becomes the frame.
    void Normalize();
    void UpdateLength();

    void SetClosed(bool closed);
    bool IsClosed() const { return m_Closed != 0; }
    float GetLength() const { return m_Length; }

    /// Point at a fraction (clamped to 0..1) in clip coordinates; (-1, -1) without segments.
    Vector<float> GetPointAt(float fraction) const;
    /// Fraction of the nearest point on the path; offset := nearest - point.
    /// 0 (offset untouched) without segments.
    float GetNearestPos(const Vector<float>& point, Vector<float>& offset) const;
    const Segment* GetNearestSegment(const Vector<float>& point) const;
    /// The point whose anchor is nearest, or null.
    const Point* GetNearestPoint(const Vector<float>& point) const;
    /// The segment holding fraction f (clamped), null without segments.
    const Segment* GetSegmentAt(float fraction) const;
    /// Bounds of every anchor and sample in clip coordinates (zero without points).
    Rect<float> GetBoundingRect() const;

    int GetPointCount() const { return static_cast<int>(m_Points.size()); }
    Point* GetPointByIndex(int index);
    int GetPointIndex(const Point* point) const;
    int GetSegmentCount() const { return static_cast<int>(m_Segments.size()); }
    const Segment* GetSegmentByIndex(int index) const;
    int GetSegmentIndex(const Segment* segment) const;

    const Location& GetLocation() const { return m_Location; }
    /// Does not re-measure lengths.
    void SetLocation(const Location& location) { m_Location = location; }

    Vector<float> ToAbs(const Vector<float>& local) const;
    Vector<float> ToLocal(const Vector<float>& abs) const;
    /// Chords of every segment, and a 4 x 4 square round each anchor.
    void Draw(qv::graphics::CRenderer* renderer, const qv::graphics::Color& color) const;

private:
    void SampleSegment(Segment& s) const;
    void RebuildSegments();
    void RebuildAllSegments();
    void CopyFrom(const CBezierPath& other);

    std::list<Point> m_Points;
    std::list<Segment> m_Segments;
    unsigned char m_Closed = 1;
    float m_Length = 0.0f;
    Location m_Location;
};

} // namespace anim
} // namespace misc
} // namespace qv
