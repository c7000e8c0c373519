/*
 * Wraps a Bezier curve as a clip object whose frame, angle and position are held in the curve's
 * own location. Each setter copies that location, changes one field and writes it back, so the
 * other two survive. Load lets the base class read the description first, then rebuilds the curve
 * from the path block.
 */
#include "qv/misc/anim/PathObject.h"

namespace qv {
namespace misc {
namespace anim {

void CPathObject::Draw(qv::graphics::CRenderer* renderer)
{
    if (IsVisible())
        m_Curve.Draw(renderer, qv::graphics::Color(255, 255, 0));
}

void CPathObject::SetPoly(const Poly<4>& poly)
{
    Location l = m_Curve.GetLocation();
    l.Contour = poly;
    m_Curve.SetLocation(l);
}

void CPathObject::SetAngle(float angle)
{
    Location l = m_Curve.GetLocation();
    l.Angle = angle;
    m_Curve.SetLocation(l);
}

void CPathObject::SetPosDirect(const Vector<float>& pos)
{
    Location l = m_Curve.GetLocation();
    l.Pos = pos;
    m_Curve.SetLocation(l);
}

bool CPathObject::IsContains(const Vector<float>& point) const
{
    if (m_Curve.GetSegmentCount() == 0)
        return false;
    Vector<float> offset;
    m_Curve.GetNearestPos(point, offset);
    // Squared lengths are compared, so no root is needed: an offset of (2, 2) gives 8 and hits,
    // (3, 1) gives 10 and misses.
    return offset.ModSqr() <= 9.0f;
}

void CPathObject::Load(const ClipObjectBase* d, const LoadPathHelper& paths)
{
    CClipObject::Load(d, paths);
    if (!d || d->Type != CClipsLoader::TypePath)
        return;
    const CClipsLoader::PathBlock* block = d->GetPathBlock();
    // Emptied first, so a second Load replaces the points instead of adding to them.
    m_Curve.ClearPoints();
    m_Curve.SetClosed(block->Closed != 0);
    const CClipsLoader::PathPoint* points = block->GetPoints();
    for (int i = 0; i < block->PointCount; ++i)
    {
        CBezierPath::Point p;
        p.Control1 = points[i].Control1;
        p.Control2 = points[i].Control2;
        p.Anchor = points[i].Anchor;
        m_Curve.AddPoint(p); // anchors outside the unit square are dropped
    }
}

} // namespace anim
} // namespace misc
} // namespace qv
