/*
 * Keeps a curve of cubic Bezier segments and answers questions about it by arc length, such as the
 * position at a fraction or the nearest place to a point. Points and segments live in two linked
 * lists, and a segment holds raw pointers to its two end points, which stay good because list
 * nodes keep their address. Segments are stored in point order with the closing one, if present,
 * last, and the editing code relies on that. SampleSegment measures one segment, and the
 * nearest-place queries walk its stored chords. An edit such as SetPoint changes the point,
 * re-measures its segments, refits the frame with Normalize and adds up the total with
 * UpdateLength.
 */
#include "qv/misc/anim/BezierPath.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "qv/graphics/Renderer.h"
#include "qv/misc/Math2D.h"

namespace qv {
namespace misc {
namespace anim {

namespace {

float Dist(const Vector<float>& a, const Vector<float>& b) { return CalculateFloatVectorModule(b - a); }

} // namespace

CBezierPath::CBezierPath()
{
    // Corner order matters: Normalize builds its contour in the same order, matching local (0,0),
    // (1,0), (1,1), (0,1).
    m_Location.Contour =
        Poly<4>(Vector<float>(0, 0), Vector<float>(1, 0), Vector<float>(1, 1), Vector<float>(0, 1));
}

CBezierPath::CBezierPath(const CBezierPath& other) { CopyFrom(other); }

CBezierPath& CBezierPath::operator=(const CBezierPath& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void CBezierPath::CopyFrom(const CBezierPath& other)
{
    m_Closed = other.m_Closed;
    m_Length = other.m_Length;
    m_Location = other.m_Location;
    m_Points = other.m_Points;
    // The other path's segments point at its own points, so they cannot be copied. The location
    // and points must already be in place, because sampling reads both.
    RebuildAllSegments();
    // The rebuild measures afresh under the current location. Taking the stored length again keeps
    // the copy equal to the source even when SetLocation changed the source's frame without
    // re-measuring.
    m_Length = other.m_Length;
}

Vector<float> CBezierPath::ToAbs(const Vector<float>& local) const { return m_Location.GetAbsPos(local); }

Vector<float> CBezierPath::ToLocal(const Vector<float>& abs) const { return m_Location.GetPolyPos(abs); }

// Start and End must be set before the call. Lengths are measured in clip coordinates while
// samples are stored in local ones, so a later change of frame carries the samples along but
// leaves the lengths as they were.
void CBezierPath::SampleSegment(Segment& s) const
{
    const Vector<float> a = ToAbs(s.Start->Anchor), c1 = ToAbs(s.Start->Control1), c2 = ToAbs(s.End->Control2),
                        b = ToAbs(s.End->Anchor);
    float run = 0.0f;
    Vector<float> prev = a;
    for (int i = 0; i < kSamples; ++i)
    {
        // The inner samples run from i = 0 at t = 1/16 to i = 14 at t = 15/16; both ends are the
        // anchors themselves and are not stored.
        const float t = float(i + 1) / 16.0f;
        const Vector<float> p = GetBezierPos(a, b, c1, c2, t);
        run += Dist(prev, p);
        s.Lengths[i] = run;
        s.Samples[i] = ToLocal(p);
        prev = p;
    }
    // The sixteenth chord, from t = 15/16 to the end anchor, is counted only here.
    s.Length = run + Dist(prev, b);
}

void CBezierPath::UpdateLength()
{
    m_Length = 0.0f;
    for (const Segment& s : m_Segments)
        m_Length += s.Length;
}

void CBezierPath::RebuildAllSegments()
{
    m_Segments.clear();
    // A lone point has no segments, not even on a closed path. This return leaves m_Length as it
    // was, so a caller that may end up here has to update it.
    if (m_Points.size() < 2)
        return;
    for (auto it = m_Points.begin(); std::next(it) != m_Points.end(); ++it)
    {
        Segment s{};
        s.Start = &*it;
        s.End = &*std::next(it);
        SampleSegment(s);
        m_Segments.push_back(s);
    }
    if (m_Closed)
    {
        Segment s{};
        s.Start = &m_Points.back();
        s.End = &m_Points.front();
        SampleSegment(s);
        m_Segments.push_back(s);
    }
    UpdateLength();
}

// Mends the list after one point was appended, without sampling the older segments again. On a
// closed path A, B with segments AB and BA, appending C drops BA and adds BC and CA.
void CBezierPath::RebuildSegments()
{
    if (m_Points.size() < 2)
        return;
    // The last segment still closes the path from the former last point, so it has to go before
    // the new one is linked in.
    if (m_Closed && !m_Segments.empty() && m_Points.size() > 2)
        m_Segments.pop_back();
    else if (m_Closed && m_Points.size() == 2)
        m_Segments.clear();
    Segment s{};
    s.Start = &*std::prev(m_Points.end(), 2);
    s.End = &m_Points.back();
    SampleSegment(s);
    m_Segments.push_back(s);
    if (m_Closed)
    {
        Segment c{};
        c.Start = &m_Points.back();
        c.End = &m_Points.front();
        SampleSegment(c);
        m_Segments.push_back(c);
    }
}

bool CBezierPath::AddPoint(const Point& point)
{
    // Written as a negated range test so that a NaN coordinate is refused too. Only the anchor is
    // checked; control points may lie outside the frame.
    if (!(point.Anchor.X >= 0.0f && point.Anchor.X <= 1.0f && point.Anchor.Y >= 0.0f && point.Anchor.Y <= 1.0f))
        return false;
    m_Points.push_back(point);
    if (m_Points.size() >= 2)
    {
        RebuildSegments();
        UpdateLength();
    }
    return true;
}

void CBezierPath::AddPointAbs(const Vector<float>& anchor, const Vector<float>& control1,
                              const Vector<float>& control2)
{
    Point p;
    // Local values are taken in the frame as it stands now; Normalize below may then replace that
    // frame and convert every point to the new one.
    p.Anchor = ToLocal(anchor);
    p.Control1 = ToLocal(control1);
    p.Control2 = ToLocal(control2);
    m_Points.push_back(p);
    if (m_Points.size() >= 2)
        RebuildSegments();
    Normalize();
    // Normalize returns early for a flat path without totalling the lengths, so the total is
    // brought up to date here in any case.
    UpdateLength();
}

void CBezierPath::SetClosed(bool closed)
{
    if (m_Closed && !closed && !m_Segments.empty())
    {
        // The closing segment is last in the list, so opening the path removes just that one.
        if (m_Points.size() >= 2)
            m_Segments.pop_back();
        m_Closed = 0;
        Normalize();
        UpdateLength();
    }
    else if (!m_Closed && closed && m_Points.size() >= 2)
    {
        Segment c{};
        c.Start = &m_Points.back();
        c.End = &m_Points.front();
        SampleSegment(c);
        m_Segments.push_back(c);
        m_Closed = 1;
        Normalize();
        UpdateLength();
    }
    // With fewer than two points only the flag changes; RebuildSegments adds the closing segment
    // once a second point arrives.
    m_Closed = closed ? 1 : 0;
}

// Finds the segment by length, then the chord inside it, and turns the place on that chord into a
// curve parameter. With segments of length 10 and 30, fraction 0.5 gives L = 20: the first ends at
// 10, so the second is taken with 10 units to go.
Vector<float> CBezierPath::GetPointAt(float fraction) const
{
    if (m_Segments.empty())
        return Vector<float>(-1.0f, -1.0f);
    const float f = std::max(0.0f, std::min(1.0f, std::isnan(fraction) ? 0.0f : fraction));
    const float L = f * m_Length;
    float start = 0.0f;
    const Segment* seg = nullptr;
    for (const Segment& s : m_Segments)
    {
        if (start + s.Length >= L)
        {
            seg = &s;
            break;
        }
        start += s.Length;
    }
    if (!seg)
    {
        // Rounding left L just past the last end: take the very end.
        seg = &m_Segments.back();
        start = m_Length - seg->Length;
    }
    const float within = L - start;
    for (int k = 0; k < 16; ++k)
    {
        const float d = k < kSamples ? seg->Lengths[k] : seg->Length;
        const float e = k == 0 ? 0.0f : seg->Lengths[k - 1];
        // The small tolerance lets the last chord accept a distance that rounding pushed slightly
        // past the segment's length.
        if (d + 0.001f >= within)
        {
            // A zero-length chord (coinciding samples) is taken at its start.
            const float part = d - e > 1e-6f ? (within - e) / (d - e) : 0.0f;
            // Chord k covers t from k/16 to (k+1)/16, so half way along chord 4 gives 4.5/16. The
            // clamp cuts off what the tolerance above let through.
            const float t = std::max(0.0f, std::min(1.0f, (float(k) + part) / 16.0f));
            return GetBezierPos(ToAbs(seg->Start->Anchor), ToAbs(seg->End->Anchor), ToAbs(seg->Start->Control1),
                                ToAbs(seg->End->Control2), t);
        }
    }
    return Vector<float>(-1.0f, -1.0f);
}

// Measures against the chords, not the exact curve. The search starts from the first anchor at
// fraction 0, and only a strictly smaller distance replaces the best, so the earliest of equally
// near places wins.
float CBezierPath::GetNearestPos(const Vector<float>& p, Vector<float>& offset) const
{
    if (m_Segments.empty())
        return 0.0f;
    const Vector<float> a0 = ToAbs(m_Segments.front().Start->Anchor);
    float best = Dist(a0, p);
    float bestLen = 0.0f;
    Vector<float> bestOffset = a0 - p;
    float segStart = 0.0f;
    for (const Segment& s : m_Segments)
    {
        Vector<float> from = ToAbs(s.Start->Anchor);
        float fromLen = 0.0f;
        for (int k = 0; k < 16; ++k)
        {
            const Vector<float> to = k < kSamples ? ToAbs(s.Samples[k]) : ToAbs(s.End->Anchor);
            const Vector<float> q = GetNearestPointOnSegment(from, to, p);
            const float d = Dist(q, p);
            if (d < best)
            {
                best = d;
                // Length up to this segment, plus up to this chord, plus the part of the chord
                // before q.
                bestLen = segStart + fromLen + Dist(from, q);
                bestOffset = q - p;
            }
            fromLen = k < kSamples ? s.Lengths[k] : s.Length;
            from = to;
        }
        segStart += s.Length;
    }
    offset = bestOffset;
    // A path whose points all coincide has no length to divide by.
    return m_Length > 0.0f ? bestLen / m_Length : 0.0f;
}

const CBezierPath::Segment* CBezierPath::GetNearestSegment(const Vector<float>& p) const
{
    const Segment* bestSeg = nullptr;
    float best = 0.0f;
    for (const Segment& s : m_Segments)
    {
        Vector<float> from = ToAbs(s.Start->Anchor);
        for (int k = 0; k < 16; ++k)
        {
            const Vector<float> to = k < kSamples ? ToAbs(s.Samples[k]) : ToAbs(s.End->Anchor);
            const float d = Dist(GetNearestPointOnSegment(from, to, p), p);
            // The first chord is taken whatever its distance, so a path with segments always
            // yields one; ties keep the earlier segment.
            if (!bestSeg || d < best)
            {
                best = d;
                bestSeg = &s;
            }
            from = to;
        }
    }
    return bestSeg;
}

const CBezierPath::Point* CBezierPath::GetNearestPoint(const Vector<float>& p) const
{
    const Point* bestPoint = nullptr;
    float best = 0.0f;
    for (const Point& q : m_Points)
    {
        const float d = Dist(ToAbs(q.Anchor), p);
        if (!bestPoint || d < best)
        {
            best = d;
            bestPoint = &q;
        }
    }
    return bestPoint;
}

const CBezierPath::Segment* CBezierPath::GetSegmentAt(float fraction) const
{
    if (m_Segments.empty())
        return nullptr;
    const float L = std::max(0.0f, std::min(1.0f, fraction)) * m_Length;
    float start = 0.0f;
    for (const Segment& s : m_Segments)
    {
        // A fraction exactly on a joint belongs to the segment that ends there, not the one that
        // starts there.
        if (start + s.Length >= L)
            return &s;
        start += s.Length;
    }
    return &m_Segments.back();
}

Rect<float> CBezierPath::GetBoundingRect() const
{
    if (m_Points.empty())
        return Rect<float>();
    bool any = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    auto take = [&](const Vector<float>& local) {
        const Vector<float> p = ToAbs(local);
        // The first position seeds all four bounds; starting from zero would wrongly pull the
        // origin into the rectangle.
        if (!any)
        {
            x0 = x1 = p.X;
            y0 = y1 = p.Y;
            any = true;
            return;
        }
        x0 = std::min(x0, p.X);
        x1 = std::max(x1, p.X);
        y0 = std::min(y0, p.Y);
        y1 = std::max(y1, p.Y);
    };
    // Anchors are taken separately because samples leave out both segment ends, and a single point
    // has no segments. Control points do not count.
    for (const Point& q : m_Points)
        take(q.Anchor);
    for (const Segment& s : m_Segments)
        for (const Vector<float>& v : s.Samples)
            take(v);
    return Rect<float>(x0, y0, x1 - x0, y1 - y0);
}

// Changes how the points are expressed, not where they lie in clip coordinates. The samples must
// be current beforehand, since the bounding rectangle is built from them.
void CBezierPath::Normalize()
{
    const Rect<float> r = GetBoundingRect();
    // A flat or single-point path would divide by almost nothing, so it keeps its present frame.
    if (std::fabs(r.Width) < 0.001f || std::fabs(r.Height) < 0.001f)
        return;
    // Uses the old frame through ToAbs, so all points must be converted before m_Location changes.
    // With r.X = 100 and r.Width = 200, an absolute X of 150 becomes 0.25.
    auto rel = [&](const Vector<float>& local) {
        const Vector<float> p = ToAbs(local);
        return Vector<float>((p.X - r.X) / r.Width, (p.Y - r.Y) / r.Height);
    };
    for (Point& q : m_Points)
    {
        q.Anchor = rel(q.Anchor);
        q.Control1 = rel(q.Control1);
        q.Control2 = rel(q.Control2);
    }
    const Vector<float> centre(r.X + r.Width * 0.5f, r.Y + r.Height * 0.5f);
    m_Location.Pos = centre;
    m_Location.Angle = 0.0f;
    m_Location.Contour = Poly<4>(Vector<float>(r.X, r.Y) - centre, Vector<float>(r.Right(), r.Y) - centre,
                                 Vector<float>(r.Right(), r.Bottom()) - centre, Vector<float>(r.X, r.Bottom()) - centre);
    // Stored samples are still local to the old frame and would land elsewhere under the new one.
    for (Segment& s : m_Segments)
        SampleSegment(s);
    UpdateLength();
}

CBezierPath::Point* CBezierPath::InsertPoint(float f)
{
    if (m_Segments.empty())
        return nullptr;
    const float L = std::max(0.0f, std::min(1.0f, f)) * m_Length;
    float start = 0.0f;
    auto segIt = m_Segments.end();
    for (auto it = m_Segments.begin(); it != m_Segments.end(); ++it)
    {
        if (start + it->Length >= L)
        {
            segIt = it;
            break;
        }
        start += it->Length;
    }
    if (segIt == m_Segments.end())
        return &m_Points.front();
    // Share of the segment's length before the cut: 5 units into a segment of 20 gives 0.25. The
    // outer handles are then scaled to 0.25 and 0.75 of their length.
    const float u = segIt->Length > 0.0f ? (L - start) / segIt->Length : 0.0f;
    // Must be read before the handles change, as it evaluates the segment with them.
    const Vector<float> at = GetPointAt(f);
    Point* a = segIt->Start;
    Point* b = segIt->End;
    const Vector<float> aAnchor = ToAbs(a->Anchor), bAnchor = ToAbs(b->Anchor);
    a->Control1 = ToLocal(aAnchor + (ToAbs(a->Control1) - aAnchor) * u);
    b->Control2 = ToLocal(bAnchor + (ToAbs(b->Control2) - bAnchor) * (1.0f - u));
    Point np;
    np.Anchor = np.Control1 = np.Control2 = ToLocal(at);
    // Insert after a in point order (the closing segment's new point goes last).
    auto pointIt = m_Points.begin();
    while (&*pointIt != a)
        ++pointIt;
    auto inserted = m_Points.insert(std::next(pointIt), np);
    Segment s1{}, s2{};
    s1.Start = a;
    s1.End = &*inserted;
    s2.Start = &*inserted;
    s2.End = b;
    SampleSegment(s1);
    SampleSegment(s2);
    // Both halves go in before the segment that followed, which keeps the list in path order and a
    // closing half last.
    auto after = m_Segments.erase(segIt);
    m_Segments.insert(after, s1);
    m_Segments.insert(after, s2);
    Normalize();
    UpdateLength();
    return &*inserted;
}

void CBezierPath::RemovePoint(Point* point)
{
    // Looked up by address, so null or a point of another path changes nothing.
    auto pit = m_Points.begin();
    while (pit != m_Points.end() && &*pit != point)
        ++pit;
    if (pit == m_Points.end())
        return;
    // Closed paths are simply re-linked from their remaining points.
    if (m_Closed)
    {
        m_Points.erase(pit);
        RebuildAllSegments();
        Normalize();
        // Still needed when one point or none remains, because neither the rebuild nor Normalize
        // then resets the total.
        UpdateLength();
        return;
    }
    if (&*pit == &m_Points.back())
    {
        if (!m_Segments.empty())
            m_Segments.pop_back();
    }
    else
    {
        // Removing B from A, B, C erases BC and stretches AB to end at C. When the first point
        // goes, its segment has no predecessor to stretch.
        auto sit = m_Segments.begin();
        while (sit != m_Segments.end() && sit->Start != point)
            ++sit;
        if (sit != m_Segments.end())
        {
            Point* newEnd = sit->End;
            auto next = m_Segments.erase(sit);
            if (next != m_Segments.begin())
            {
                Segment& before = *std::prev(next);
                before.End = newEnd;
                SampleSegment(before);
            }
        }
    }
    // By now no segment refers to the point, so its node can be freed.
    m_Points.erase(pit);
    Normalize();
    UpdateLength();
}

void CBezierPath::SetPoint(Point* point, const Point& data)
{
    if (!point || GetPointIndex(point) < 0)
        return;
    *point = data;
    // Neighbouring segments are sampled before Normalize because its rectangle depends on their
    // samples, and because it may return without sampling.
    for (Segment& s : m_Segments)
        if (s.Start == point || s.End == point)
            SampleSegment(s);
    Normalize();
    UpdateLength();
}

void CBezierPath::ClearPoints()
{
    // Segments go first, as they point into the point list. The closed flag and the location are
    // kept.
    m_Segments.clear();
    while (!m_Points.empty())
        m_Points.pop_back();
    m_Length = 0.0f;
}

CBezierPath::Point* CBezierPath::GetPointByIndex(int index)
{
    if (index < 0 || index >= GetPointCount())
        return nullptr;
    return &*std::next(m_Points.begin(), index);
}

int CBezierPath::GetPointIndex(const Point* point) const
{
    int i = 0;
    for (const Point& p : m_Points)
    {
        if (&p == point)
            return i;
        ++i;
    }
    return -1;
}

const CBezierPath::Segment* CBezierPath::GetSegmentByIndex(int index) const
{
    if (index < 0 || index >= GetSegmentCount())
        return nullptr;
    return &*std::next(m_Segments.begin(), index);
}

int CBezierPath::GetSegmentIndex(const Segment* segment) const
{
    int i = 0;
    for (const Segment& s : m_Segments)
    {
        if (&s == segment)
            return i;
        ++i;
    }
    return -1;
}

void CBezierPath::Draw(qv::graphics::CRenderer* renderer, const qv::graphics::Color& color) const
{
    if (!renderer)
        return;
    for (const Segment& s : m_Segments)
    {
        Vector<float> from = ToAbs(s.Start->Anchor);
        for (int k = 0; k < 16; ++k)
        {
            // After the fifteen samples, the last chord runs to the end anchor.
            const Vector<float> to = k < kSamples ? ToAbs(s.Samples[k]) : ToAbs(s.End->Anchor);
            renderer->RenderLine(from, to, color);
            from = to;
        }
    }
    for (const Point& p : m_Points)
    {
        const Vector<float> a = ToAbs(p.Anchor);
        renderer->RenderRect(Rect<float>(a.X - 2.0f, a.Y - 2.0f, 4.0f, 4.0f), color);
    }
}

} // namespace anim
} // namespace misc
} // namespace qv
