/*
 * Stores a path as a list of points and answers questions about it by arc length: where a position
 * lies, how far apart two are, what lies at a given distance and which position is nearest to a
 * place. SegmentPoint gives the shape, MeasureSegment sums it into cached lengths, and the
 * distance methods walk those lengths and sample within a segment only at the ends. The list owns
 * the points, and m_Index holds pointers into it for access by number. Any change of points must
 * therefore bring the index up to date first and the lengths second, because measuring goes
 * through the index.
 */
#include "game/scene/Path.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/services/DataValues.h"
#include "game/services/XmlAttributes.h"
#include "qv/core/Settings.h"
#include "qv/misc/StringUtils.h"
#include "qv/misc/XmlWriter.h"

namespace kd {

namespace {

typedef qv::misc::Vector<float> Vec;

// Samples per curve are 17 (16 chords), for lengths, walks and the search.
const int kChords = 16;
const float kControlDistance = 40.0f;

// The last id given out; the first path made gets 1. Load raises it and copying leaves it alone.
int32_t g_PathIdCounter = 0;

float Dist(const Vec& a, const Vec& b)
{
    const float dx = b.X - a.X;
    const float dy = b.Y - a.Y;
    return std::sqrt(dx * dx + dy * dy);
}

// The point `from` plus 40 units towards `to`; `from` itself when the
// direction is exactly zero.
Vec Towards(const Vec& from, const Vec& to)
{
    // From (0, 0) towards (3, 4) the length is 5, so the offset is scaled by 8 and the result is
    // (24, 32). The distance is fixed, so the result can lie beyond a target nearer than 40 units.
    const Vec d = to - from;
    if (d.X == 0.0f && d.Y == 0.0f)
        return from;
    const float len = std::sqrt(d.X * d.X + d.Y * d.Y);
    return from + d * (kControlDistance / len);
}

// Path order: segments 1 .. n-1, then 0; within a segment by coefficient.
// Indices are already resolved modulo n.
bool IsAfter(size_t ai, float ac, size_t bi, float bc)
{
    // Segment 0 closes the path and so comes last: (0, 0.1) is after (3, 0.9). Equal positions
    // give false in both directions.
    if (ai == bi)
        return ac > bc;
    if (ai == 0)
        return true;
    if (bi == 0)
        return false;
    return ai > bi;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

} // namespace

void PathPosition::Load(const qv::core::CSettingsGroup& group)
{
    // A group without these values yields (0, 0), the last point of the path, not the default (1,
    // 0), which is the first.
    point = GetDataInt(group, "path_point", 0);
    coefficient = GetDataFloat(group, "path_coefficient", 0.0f);
}

void CPath::CPoint::Offset(const qv::misc::Vector<float>& v)
{
    x += v.X;
    y += v.Y;
}

void CPath::CPoint::Load(const qv::core::CSettingsGroup& group)
{
    x = GetDataFloat(group, "x", 0.0f);
    y = GetDataFloat(group, "y", 0.0f);
}

void CPath::CPathPoint::Offset(const qv::misc::Vector<float>& v)
{
    // Control points hold absolute coordinates, so they must move along or the curve would change
    // shape.
    CPoint::Offset(v);
    first.Offset(v);
    second.Offset(v);
}

void CPath::CPathPoint::Load(const qv::core::CSettingsGroup& group)
{
    CPoint::Load(group);
    line = GetDataIntBool(group, "line", false);
    // Without a child element a control point keeps its value, which for a point just made by
    // CPath::Load is the origin, not the point's own position.
    if (const qv::core::CSettingsGroup* f = group.GetFirstChildRef()) {
        first.Load(*f);
        if (const qv::core::CSettingsGroup* s = f->GetNextSiblingRef())
            second.Load(*s);
    }
}

CPath::CPath() : m_Id(++g_PathIdCounter) {}

CPath::CPath(const CPath& other)
    : m_Points(other.m_Points), m_Id(other.m_Id), m_Name(other.m_Name),
      m_EvenDistribution(other.m_EvenDistribution), m_Lock(other.m_Lock), m_Length(other.m_Length)
{
    // The other path's index points into the other path's list, so it can't be copied and is built
    // again over this one.
    RebuildIndex();
}

CPath& CPath::operator=(const CPath& other)
{
    if (this != &other) {
        m_Points = other.m_Points;
        m_Id = other.m_Id;
        m_Name = other.m_Name;
        m_EvenDistribution = other.m_EvenDistribution;
        m_Lock = other.m_Lock;
        m_Length = other.m_Length;
        RebuildIndex();
    }
    return *this;
}

void CPath::RebuildIndex()
{
    // List nodes keep their addresses, so the pointers stay good until a node is added or erased.
    // Every method that does so must refresh the index.
    m_Index.clear();
    m_Index.reserve(m_Points.size());
    for (CPathPoint& p : m_Points)
        m_Index.push_back(&p);
}

void CPath::Load(const qv::core::CSettingsGroup& group)
{
    if (group.IsValue("id")) {
        m_Id = GetDataInt(group, "id", m_Id);
        // Later new paths must never reuse a loaded id.
        if (g_PathIdCounter < m_Id)
            g_PathIdCounter = m_Id;
    }
    m_Name = GetDataText(group, "name", m_Name);
    // Only "1" and "true" close the path; any other text leaves it open. A missing value resets
    // the flag, unlike a missing id, which keeps the old one.
    if (group.IsValue("lock")) {
        const std::string& lock = group.GetValue("lock");
        if (lock == "0" || lock == "1")
            m_Lock = lock == "1";
        else
            m_Lock = lock == "true";
    } else {
        m_Lock = false;
    }
    m_EvenDistribution = GetDataBool(group, "even_distribution", false);

    m_Points.clear();
    for (const qv::core::CSettingsGroup* c = group.GetFirstChildRef(); c; c = c->GetNextSiblingRef()) {
        m_Points.emplace_back();
        m_Points.back().Load(*c);
    }
    // Has to come before the lengths are measured, as MeasureSegment reaches the points through
    // the index.
    RebuildIndex();
    // Without points nothing is measured; the total of a reused path must
    // not outlive its old points either.
    if (!m_Points.empty())
        RecalculateLengths();
    else
        m_Length = 0.0f;
}

void CPath::Save(qv::misc::CXmlElement& parent) const
{
    using qv::misc::FloatToString;
    qv::misc::CXmlElement path(parent, "path");
    path.Attr("id", std::to_string(m_Id));
    path.Attr("name", m_Name);
    // Written in a form that Load accepts. Segment lengths are not saved, since Load measures them
    // again.
    path.Attr("lock", m_Lock ? "true" : "false");
    path.Attr("even_distribution", m_EvenDistribution ? "true" : "false");
    for (const CPathPoint& p : m_Points) {
        qv::misc::CXmlElement point(path, "point");
        point.Attr("x", FloatToString(p.x));
        point.Attr("y", FloatToString(p.y));
        point.Attr("line", p.line ? "1" : "0");
        {
            // The inner block ends `first` before `second` begins, which makes them siblings in
            // this order. CPathPoint::Load tells them apart by order alone.
            qv::misc::CXmlElement first(point, "first");
            first.Attr("x", FloatToString(p.first.x));
            first.Attr("y", FloatToString(p.first.y));
        }
        qv::misc::CXmlElement second(point, "second");
        second.Attr("x", FloatToString(p.second.x));
        second.Attr("y", FloatToString(p.second.y));
    }
}

void CPath::SaveText(FILE* file) const
{
    // Tags are written by hand here, so each one left open for attributes needs its own closing
    // text below. A change to the fields in Save belongs here as well.
    std::fputs("<path", file);
    WriteXmlIntAttribute(file, "id", m_Id);
    WriteXmlStringAttribute(file, "name", m_Name);
    WriteXmlBoolAttribute(file, "lock", m_Lock);
    WriteXmlBoolAttribute(file, "even_distribution", m_EvenDistribution);
    std::fputs(">\n", file);
    for (const CPathPoint& p : m_Points) {
        std::fputs("<point", file);
        WriteXmlFloatAttribute(file, "x", p.x);
        WriteXmlFloatAttribute(file, "y", p.y);
        WriteXmlIntAttribute(file, "line", p.line ? 1 : 0);
        std::fputs(">\n<first", file);
        WriteXmlFloatAttribute(file, "x", p.first.x);
        WriteXmlFloatAttribute(file, "y", p.first.y);
        std::fputs("/>\n<second", file);
        WriteXmlFloatAttribute(file, "x", p.second.x);
        WriteXmlFloatAttribute(file, "y", p.second.y);
        std::fputs("/>\n</point>\n", file);
    }
    std::fputs("</path>\n", file);
}

// The path must have points, as the modulus is their number. With 4 points, index 4 gives 0, 5
// gives 1 and -1 gives 3. The wrap is that of 32-bit unsigned numbers: with 3 points, -1 gives 0.
size_t CPath::IndexOf(int32_t index) const
{
    // Indices are taken as unsigned, so a negative one wraps like the rest.
    return static_cast<size_t>(static_cast<uint32_t>(index) % static_cast<uint32_t>(m_Index.size()));
}

const CPath::CPathPoint& CPath::Prev(size_t i) const
{
    const size_t n = m_Index.size();
    // The start of segment 0 is the last point. With a single point that is the point itself.
    return *m_Index[(i == 0 ? n : i) - 1];
}

qv::misc::Vector<float> CPath::SegmentPoint(size_t i, float t) const
{
    // A cubic Bezier curve from a to b, pulled by the second control point of a and the first of
    // b. At t = 0 only a counts and at t = 1 only b; at 0.5 the weights are 0.125, 0.375, 0.375
    // and 0.125. The end point's flag alone decides whether the segment is straight.
    const CPathPoint& a = Prev(i);
    const CPathPoint& b = *m_Index[i];
    if (b.line)
        return Vec(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
    const float u = 1.0f - t;
    const float c0 = u * u * u;
    const float c1 = 3.0f * u * u * t;
    const float c2 = 3.0f * u * t * t;
    const float c3 = t * t * t;
    return Vec(c0 * a.x + c1 * a.second.x + c2 * b.first.x + c3 * b.x,
               c0 * a.y + c1 * a.second.y + c2 * b.first.y + c3 * b.y);
}

qv::misc::Vector<float> CPath::GetPosition(const PathPosition& pos) const
{
    // Guards IndexOf against a modulus of zero. The coefficient is passed on without clamping.
    if (m_Index.empty())
        return Vec();
    return SegmentPoint(IndexOf(pos.point), pos.coefficient);
}

float CPath::MeasureSegment(size_t i) const
{
    const CPathPoint& b = *m_Index[i];
    if (b.line)
        return Dist(Prev(i).GetPos(), b.GetPos());
    float sum = 0.0f;
    Vec last = SegmentPoint(i, 0.0f);
    // Samples at k / 16; PartLength and CoefficientAt use the same grid, which keeps their results
    // in step with the stored lengths.
    for (int k = 1; k <= kChords; ++k) {
        const Vec p = SegmentPoint(i, static_cast<float>(k) / kChords);
        sum += Dist(last, p);
        last = p;
    }
    return sum;
}

void CPath::RecalculateLengths()
{
    float total = 0.0f;
    // Includes segment 0 even on an open path; TravelledLength takes it off again where it isn't
    // travelled.
    for (size_t i = 0; i < m_Index.size(); ++i) {
        m_Index[i]->length = MeasureSegment(i);
        total += m_Index[i]->length;
    }
    m_Length = total;
}

void CPath::UpdateSegmentLength(size_t index)
{
    if (index >= m_Index.size())
        return;
    // Covers one segment only. Moving point i changes segments i and i + 1, and its second control
    // point shapes only i + 1, so the caller must name each affected segment.
    const float before = m_Index[index]->length;
    m_Index[index]->length = MeasureSegment(index);
    m_Length += m_Index[index]->length - before;
}

float CPath::TravelledLength() const
{
    if (m_Lock || m_Index.empty())
        return m_Length;
    return m_Length - m_Index[0]->length;
}

float CPath::PartLength(size_t i, float t0, float t1) const
{
    const CPathPoint& b = *m_Index[i];
    if (b.line)
        return (t1 - t0) * b.length;
    // The whole curve: the same chords in the same order as its stored
    // length, so the stored sum is the answer to the last bit.
    if (t0 == 0.0f && t1 == 1.0f)
        return b.length;
    // Measures from the grid sample at or before t0 and takes off the piece in front of t0. For
    // 0.1 to 0.3, k0 is 1 and k1 is 4: minus the stretch from 0.0625 to 0.1, plus the three chords
    // up to 0.25, plus the stretch from there to 0.3.
    const int k0 = static_cast<int>(std::floor(kChords * t0));
    const int k1 = static_cast<int>(std::floor(kChords * t1));
    auto sample = [&](int k) { return SegmentPoint(i, Clamp01(static_cast<float>(k) / kChords)); };
    float sum = 0.0f;
    if (t0 > static_cast<float>(k0) / kChords)
        sum = -Dist(SegmentPoint(i, t0), sample(k0));
    Vec last = sample(k0);
    for (int k = k0 + 1; k <= k1; ++k) {
        const Vec p = sample(k);
        sum += Dist(last, p);
        last = p;
    }
    sum += Dist(last, SegmentPoint(i, t1));
    return sum;
}

float CPath::GetDistance(const PathPosition& a, const PathPosition& b) const
{
    if (m_Index.empty())
        return 0.0f;
    size_t si = IndexOf(a.point);
    float sc = a.coefficient;
    size_t ei = IndexOf(b.point);
    float ec = b.coefficient;
    if (si == ei && sc == ec)
        return 0.0f;
    // Sorting the ends into path order makes the result the same both ways round. It also lets the
    // walk below stop at segment 0 at the latest. This is the distance along path order, not the
    // shorter way round a closed path.
    if (IsAfter(si, sc, ei, ec)) {
        std::swap(si, ei);
        std::swap(sc, ec);
    }
    if (si == ei)
        return PartLength(si, sc, ec);
    const size_t n = m_Index.size();
    // With 4 points, from (1, 0.5) to (0, 0.25): half of segment 1 by its curve, all of 2 and 3
    // from the cache, then the first quarter of 0.
    float d = PartLength(si, sc, 1.0f);
    for (size_t j = (si + 1) % n; j != ei; j = (j + 1) % n)
        d += m_Index[j]->length;
    return d + PartLength(ei, 0.0f, ec);
}

PathPosition CPath::GetPositionAtDistance(float s) const
{
    // Without length every segment is a point: the walk below would never
    // find one longer than what is left, so answer the first point at once.
    const size_t n = m_Index.size();
    // Written as a negated comparison so that a NaN length ends here too.
    if (n == 0 || !(m_Length > 0.0f))
        return PathPosition(1, 0.0f);
    const float total = TravelledLength();
    // With s set to 0 none of the wrapping steps below runs, so a total of zero is never divided
    // by.
    if (!std::isfinite(s) || !(total > 0.0f))
        s = 0.0f;
    // Drops whole rounds, then shifts a negative rest up by one. With a total of 100, -250 becomes
    // -50 and then 50, and 250 becomes 50. Exactly 100 stays as it is, which the open path's end
    // test below relies on.
    if (s < 0.0f)
        s -= std::trunc(s / total) * total;
    if (s > total)
        s -= std::trunc(s / total) * total;
    if (s < 0.0f)
        s += total;
    if (s > total)
        s -= total;
    // The end of an open path is the start of its closing segment: the last
    // point. Said directly, as subtracting the lengths one by one may leave a
    // rounding hair on either side of the last segment's end.
    if (!m_Lock && s >= total)
        return PathPosition(0, 0.0f);

    // Walk the segments in path order from 1. Rounding can leave s a hair
    // above the sum of the lengths; one round is enough either way.
    size_t i = 1 % n;
    // The >= also steps over segments of zero length. With lengths 30 and 50 for segments 1 and 2,
    // s = 30 gives (2, 0).
    for (size_t steps = 0; steps < n && s >= m_Index[i]->length; ++steps) {
        s -= m_Index[i]->length;
        i = (i + 1) % n;
    }

    return PathPosition(static_cast<int32_t>(i), CoefficientAt(i, s));
}

float CPath::CoefficientAt(size_t i, float s) const
{
    // From whichever end of the segment is nearer, chord by chord over the
    // 17 samples, then linearly within the last chord.
    const float len = m_Index[i]->length;
    float coef = 0.0f;
    // Each chord is taken off s until it reaches zero or less, and the overshoot is then handed
    // back in proportion. With chords of 10 and s = 25, the third chord leaves -5, so the
    // coefficient is 0.1875 - 0.5 * 0.0625 = 0.15625. The first pass compares the start with
    // itself, so w is 0 and s = 0 ends there without a division.
    if (2.0f * s < len) {
        float e = 0.0f;
        float f = 0.0f;
        float w = 0.0f;
        Vec last = SegmentPoint(i, 0.0f);
        for (int k = 0; k <= kChords; ++k) {
            if (k > 0)
                e = f;
            f = static_cast<float>(k) / kChords;
            const Vec p = SegmentPoint(i, f);
            w = Dist(p, last);
            last = p;
            s -= w;
            if (s <= 0.0f)
                break;
        }
        coef = w > 0.0f ? f + s * (f - e) / w : f;
    } else {
        // Now s is the negative distance from the segment's end, and chords are added back from
        // there. With a length of 160 and s = 135 it starts at -25 and reaches +5 at sample 13,
        // giving 0.8125 + 0.5 * 0.0625 = 0.84375. Here h is below e, hence the minus sign in the
        // formula.
        s -= len;
        float e = 1.0f;
        float h = 1.0f;
        float w = 0.0f;
        Vec last = SegmentPoint(i, 1.0f);
        for (int g = kChords; g >= 0; --g) {
            if (g < kChords)
                e = h;
            h = static_cast<float>(g) / kChords;
            const Vec p = SegmentPoint(i, h);
            w = Dist(p, last);
            last = p;
            s += w;
            if (s >= 0.0f)
                break;
        }
        coef = w > 0.0f ? h - s * (h - e) / w : h;
    }
    return Clamp01(coef);
}

PathPosition CPath::Interpolate(const PathPosition& from, const PathPosition& to, float fraction) const
{
    if (m_Index.empty() || !(m_Length > 0.0f))
        return from;
    const float d = GetDistance(from, to);
    // The distance of `from` from the path's first point, the scale that GetPositionAtDistance
    // expects.
    const float s0 = GetDistance(from, PathPosition(1, 0.0f));
    const bool fromAfter = IsAfter(IndexOf(from.point), from.coefficient, IndexOf(to.point), to.coefficient);
    float s;
    // The direct way would be longer than half the round, so go the other way and let
    // GetPositionAtDistance wrap the result. On a closed length of 100 from 90 to 10, d is 80 and
    // the other way 20; at fraction 0.75, s is 105, which wraps to 5. Exactly half still goes the
    // direct way.
    if (m_Lock && d > 0.5f * m_Length) {
        const float other = m_Length - d;
        s = fromAfter ? s0 + other * fraction : s0 - other * fraction;
    } else {
        s = fromAfter ? s0 - d * fraction : s0 + d * fraction;
    }
    return GetPositionAtDistance(s);
}

PathPosition CPath::FindNearestPosition(const qv::misc::Vector<float>& q) const
{
    PathPosition best(1, 0.0f);
    if (m_Index.empty())
        return best;
    float bestDist = Dist(q, GetPosition(best));
    const size_t n = m_Index.size();
    // An open path leaves out the closing segment. With one point the loop then doesn't run and
    // the first point is the answer.
    const size_t last = m_Lock ? n : n - 1;
    for (size_t seg = 1; seg <= last; ++seg) {
        const size_t i = seg % n;
        // The pass with k = 16 has both ends at 1 and so tests the segment's end point itself.
        for (int k = 0; k <= kChords; ++k) {
            const float ta = static_cast<float>(k) / kChords;
            const float tb = std::min(static_cast<float>(k + 1) / kChords, 1.0f);
            const Vec a = SegmentPoint(i, ta);
            const Vec b = SegmentPoint(i, tb);
            const float w = Dist(a, b);
            Vec foot;
            // Chords almost parallel to an axis take the foot of the perpendicular straight from
            // q, and the general case divides by the squared chord length. From (0, 0) to (3, 4)
            // with q at (3, 0), u is 9 / 25 = 0.36.
            if (std::fabs(b.X - a.X) < 0.001f) {
                foot = Vec(a.X, q.Y);
            } else if (std::fabs(b.Y - a.Y) < 0.001f) {
                foot = Vec(q.X, a.Y);
            } else {
                const Vec ab = b - a;
                const float u = ((q.X - a.X) * ab.X + (q.Y - a.Y) * ab.Y) / (ab.X * ab.X + ab.Y * ab.Y);
                foot = a + ab * u;
            }
            // Turns the way along the chord into a coefficient: a foot halfway along the chord
            // that starts at 0.25 gives 0.25 + 0.5 / 16 = 0.28125. A chord of almost no length
            // keeps its start, which avoids dividing by w.
            const float c = w > 0.0001f ? Clamp01(ta + (Dist(foot, a) / w) / kChords) : ta;
            const PathPosition candidate(static_cast<int32_t>(seg), c);
            // Measured to the segment itself at c, not to the foot on the chord, so the distances
            // compared belong to real positions. On a tie the earlier candidate stays.
            const float d = Dist(q, SegmentPoint(i, c));
            if (d < bestDist) {
                bestDist = d;
                best = candidate;
            }
        }
    }
    return best;
}

CPath::CPathPoint* CPath::AddPoint(const qv::misc::Vector<float>& p)
{
    m_Points.emplace_back(p.X, p.Y);
    CPathPoint* added = &m_Points.back();
    // Appending moves no existing node, so the index needs only this one entry.
    m_Index.push_back(added);
    // The first point of a path is its own neighbour here, and Towards then leaves its control
    // points on it.
    CPathPoint& prev = *m_Index[m_Index.size() >= 2 ? m_Index.size() - 2 : 0];
    const Vec prevPos = prev.GetPos();
    added->first.SetPos(Towards(p, prevPos));
    prev.second.SetPos(Towards(prevPos, p));
    // The closing segment now starts at the new point, so its two control points are set again:
    // the new point's second and the first point's first.
    CPathPoint& p0 = *m_Index[0];
    const Vec p0Pos = p0.GetPos();
    added->second.SetPos(Towards(p, p0Pos));
    p0.first.SetPos(Towards(p0Pos, p));
    RecalculateLengths();
    return added;
}

CPath::CPathPoint* CPath::InsertPoint(const CPathPoint& at, float fraction)
{
    const size_t n = m_Index.size();
    if (n == 0)
        return nullptr;
    // Stays n when no point matches. The match is by coordinates, so among points at the same
    // place the first one counts.
    size_t k = n;
    for (size_t i = 0; i < n; ++i) {
        if (std::fabs(m_Index[i]->x - at.x) <= 0.00001f && std::fabs(m_Index[i]->y - at.y) <= 0.00001f) {
            k = i;
            break;
        }
    }
    // The new point splits segment k at that fraction of its length. (Going
    // through Interpolate from (k, 0) to (k, 1) would take the short way round
    // a closed path whenever segment k is longer than the rest, and put the
    // point on another segment than the one it is inserted into.)
    const size_t seg = k % n;
    const float s = std::isfinite(fraction) ? fraction * m_Index[seg]->length : 0.0f;
    // Taken before the insertion, while seg still names the old segment and its cached length
    // holds.
    const Vec where = GetPosition(PathPosition(static_cast<int32_t>(seg), CoefficientAt(seg, s)));
    // The new point takes number k and the old point k moves up by one. When `at` is the first
    // point, the new one becomes the path's first; with no match it is appended.
    auto before = k < n ? std::next(m_Points.begin(), static_cast<std::ptrdiff_t>(k)) : m_Points.end();
    auto it = m_Points.emplace(before, where.X, where.Y);
    RebuildIndex();
    CPathPoint* added = &*it;
    const size_t idx = k < n ? k : n;
    const CPathPoint& prev = *m_Index[idx == 0 ? m_Index.size() - 1 : idx - 1];
    const CPathPoint& next = *m_Index[(idx + 1) % m_Index.size()];
    // Only the new point's control points are set; those of its neighbours stay. The new point is
    // curved, even when it splits a straight segment.
    added->first.SetPos(Towards(where, prev.GetPos()));
    added->second.SetPos(Towards(where, next.GetPos()));
    RecalculateLengths();
    return added;
}

CPath::CPathPoint* CPath::RemovePoint(const CPathPoint* point)
{
    for (auto it = m_Points.begin(); it != m_Points.end(); ++it) {
        // Compared by address, so an equal point from a copy of the path isn't found and nothing
        // changes.
        if (&*it != point)
            continue;
        auto next = m_Points.erase(it);
        RebuildIndex();
        // The segment after the removed point now starts at an earlier one, so its length is
        // different.
        RecalculateLengths();
        if (m_Points.empty())
            return nullptr;
        return next != m_Points.end() ? &*next : &m_Points.back();
    }
    return nullptr;
}

void CPath::Offset(const qv::misc::Vector<float>& v)
{
    for (CPathPoint& p : m_Points)
        p.Offset(v);
    // Measures again at the new coordinates, where rounding may differ, so the stored lengths
    // agree with what PartLength and CoefficientAt sample there.
    RecalculateLengths();
}

// Compares addresses, so the argument must point at a control point inside this path. A copy of
// one, or the path point itself, finds nothing.
CPath::CPathPoint* CPath::FindPointByControl(const CPoint* control)
{
    for (CPathPoint& p : m_Points)
        if (&p.first == control || &p.second == control)
            return &p;
    return nullptr;
}

} // namespace kd
