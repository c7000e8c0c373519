#pragma once
// Paths: named chains of points joined by straight or cubic segments, open or
// closed. Objects snapped to a path take their position from it, and motion
// between two animation keys runs along it at constant speed by arc length.
//
// Segment i (1 <= i <= n-1) runs from point i-1 to point i; segment 0, the
// closing one, runs from the last point back to the first. A segment's shape
// (straight flag, control points) and its cached length live in its end
// point. Path order is 1, 2, ..., n-1, then 0; indices resolve modulo n.
// Curves are always measured by 16 chords over 17 samples, never integrated.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <list>
#include <string>
#include <vector>

#include "qv/misc/Vector.h"

namespace qv { namespace core { class CSettingsGroup; } }
namespace qv { namespace misc { class CXmlElement; } }

namespace kd {

/// A place on a path: the fraction `coefficient` (0..1) along segment
/// `point`. The default (1, 0) is the first point of the path.
struct PathPosition
{
    int32_t point = 1;
    float coefficient = 0.0f;

    PathPosition() = default;
    PathPosition(int32_t p, float c) : point(p), coefficient(c) {}

    /// Reads "path_point" and "path_coefficient"; each is 0 when missing or
    /// empty, and the coefficient is not clamped.
    void Load(const qv::core::CSettingsGroup& group);

    bool operator==(const PathPosition& o) const { return point == o.point && coefficient == o.coefficient; }
    bool operator!=(const PathPosition& o) const { return !(*this == o); }
};

class CPath
{
public:
    class CPoint
    {
    public:
        CPoint() = default;
        CPoint(float px, float py) : x(px), y(py) {}
        virtual ~CPoint() = default;
        CPoint(const CPoint&) = default;
        CPoint& operator=(const CPoint&) = default;

        virtual void Offset(const qv::misc::Vector<float>& v);
        /// Reads "x" and "y" (missing or empty gives 0).
        virtual void Load(const qv::core::CSettingsGroup& group);

        qv::misc::Vector<float> GetPos() const { return qv::misc::Vector<float>(x, y); }
        void SetPos(const qv::misc::Vector<float>& p)
        {
            x = p.X;
            y = p.Y;
        }

        float x = 0.0f;
        float y = 0.0f;
    };

    class CPathPoint : public CPoint
    {
    public:
        /// A point made for loading: everything zero.
        CPathPoint() = default;
        /// A point at (x, y) with both control points on it, curved, length 0.
        CPathPoint(float px, float py) : CPoint(px, py), first(px, py), second(px, py) {}

        /// Moves the point and both control points.
        void Offset(const qv::misc::Vector<float>& v) override;
        /// "x", "y", "line" (non-zero: straight); the first child element is the
        /// first control point and its next sibling the second, whatever their names.
        void Load(const qv::core::CSettingsGroup& group) override;

        CPoint first;        ///< control point on the incoming segment's side
        CPoint second;       ///< control point on the outgoing segment's side
        bool line = false;   ///< the segment ending here is straight
        float length = 0.0f; ///< cached length of the segment ending here
    };

    typedef std::list<CPathPoint> PointList;

    /// An empty path with a new id.
    CPath();
    /// Copies points, id, name, flags and length; the id counter is untouched.
    CPath(const CPath& other);
    CPath& operator=(const CPath& other);
    CPath(CPath&& other) noexcept = default;
    CPath& operator=(CPath&& other) noexcept = default;
    ~CPath() = default;

    int32_t GetId() const { return m_Id; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    /// True: the path is closed (the last point joins back to the first).
    bool IsLocked() const { return m_Lock; }
    void SetLock(bool lock) { m_Lock = lock; }
    bool IsEvenDistribution() const { return m_EvenDistribution; }
    void SetEvenDistribution(bool even) { m_EvenDistribution = even; }
    /// Sum of all segment lengths, the closing one included.
    float GetLength() const { return m_Length; }

    const PointList& GetPoints() const { return m_Points; }
    size_t GetPointCount() const { return m_Index.size(); }
    /// The point at `index` (< GetPointCount()). Changing its shape needs
    /// UpdateSegmentLength or RecalculateLengths afterwards.
    CPathPoint& GetPoint(size_t index) { return *m_Index[index]; }
    const CPathPoint& GetPoint(size_t index) const { return *m_Index[index]; }

    /// Reads a "path" element; the points it holds replace the current ones.
    void Load(const qv::core::CSettingsGroup& group);
    /// Writes a "path" child of `parent`.
    void Save(qv::misc::CXmlElement& parent) const;
    /// The same element as text.
    void SaveText(FILE* file) const;

    /// The point at a position ((0, 0) for a path without points).
    qv::misc::Vector<float> GetPosition(const PathPosition& pos) const;
    /// Arc length between two positions, >= 0.
    float GetDistance(const PathPosition& a, const PathPosition& b) const;
    /// The position at arc length `s` from the first point, wrapped into the
    /// travelled length. The end of a segment is reported as the start of the
    /// next one. A path without length answers (1, 0) at once.
    PathPosition GetPositionAtDistance(float s) const;
    /// The position `fraction` of the way from `from` to `to`; a closed path
    /// goes the short way, across the closing segment when that is shorter.
    PathPosition Interpolate(const PathPosition& from, const PathPosition& to, float fraction) const;
    /// The sampled position closest to `point`; on a closed path the closing
    /// segment is reported with index n.
    PathPosition FindNearestPosition(const qv::misc::Vector<float>& point) const;
    /// Recomputes every segment length and the total.
    void RecalculateLengths();

    // Editing; each keeps the cached lengths valid.

    /// Appends a point at p and sets the control points on both sides of it
    /// 40 units towards its neighbours.
    CPathPoint* AddPoint(const qv::misc::Vector<float>& p);
    /// Splits the segment ending at the point equal to `at` (within 0.00001;
    /// the closing segment when none is) at `fraction` of its length; none
    /// for an empty path.
    CPathPoint* InsertPoint(const CPathPoint& at, float fraction);
    /// The point that followed the removed one (the new last point when the
    /// removed one was last); none when the path is now empty or the point is
    /// not in it.
    CPathPoint* RemovePoint(const CPathPoint* point);
    /// Recomputes one segment's length and corrects the total.
    void UpdateSegmentLength(size_t index);
    /// Moves every point with its control points.
    void Offset(const qv::misc::Vector<float>& v);
    /// The path point owning that control point, or none.
    CPathPoint* FindPointByControl(const CPoint* control);

private:
    size_t IndexOf(int32_t index) const;
    const CPathPoint& Prev(size_t i) const;
    /// The point at fraction t of segment i (i < n).
    qv::misc::Vector<float> SegmentPoint(size_t i, float t) const;
    float MeasureSegment(size_t i) const;
    float PartLength(size_t i, float t0, float t1) const;
    /// The coefficient at arc length s from the start of segment i.
    float CoefficientAt(size_t i, float s) const;
    float TravelledLength() const;
    void RebuildIndex();

    PointList m_Points;
    std::vector<CPathPoint*> m_Index; ///< points by index, into m_Points
    int32_t m_Id = 0;
    std::string m_Name;
    bool m_EvenDistribution = false;
    bool m_Lock = false;
    float m_Length = 0.0f;
};

} // namespace kd
