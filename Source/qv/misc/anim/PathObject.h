#pragma once
// The clip object of type "path": one Bezier path geometry that other objects
// of the clip follow. It is never played; its position, frame and angle place
// the path's local unit square in clip coordinates.
#include "qv/misc/anim/BezierPath.h"
#include "qv/misc/anim/ClipObject.h"

namespace qv {
namespace misc {
namespace anim {

class CPathObject final : public CClipObject
{
public:
    explicit CPathObject(qv::core::CGroupTimer* group = nullptr) : CClipObject(group) {}
    CPathObject(const CBezierPath& curve, qv::core::CGroupTimer* group = nullptr) : CClipObject(group), m_Curve(curve) {}
    CPathObject(const CPathObject& other) = default;

    static const char* GetClassType() { return "path"; }

    /// Draws the chords and point squares in yellow when visible.
    void Draw(qv::graphics::CRenderer* renderer) override;
    Vector<float> GetPos() const override { return m_Curve.GetLocation().Pos; }
    void SetPoly(const Poly<4>& poly) override;
    Poly<4> GetPoly() const override { return m_Curve.GetLocation().Contour; }
    void ResetPoly() override {}
    void SetAngle(float angle) override;
    float GetAngle() const override { return m_Curve.GetLocation().Angle; }
    void SetColor(const qv::graphics::Color&) override {}
    qv::graphics::Color GetColor() const override { return qv::graphics::Color(); }
    void SetAdditiveBlend(bool) override {}
    bool IsAdditiveBlend() const override { return false; }
    int GetFlipFlags() const override { return 0; }
    void SetFlipFlags(int) override {}
    int GetCustomFlags() const override { return 0; }
    void SetCustomFlags(int) override {}
    Location GetLocation() const override { return m_Curve.GetLocation(); }
    /// True within 3 units of the curve.
    bool IsContains(const Vector<float>& point) const override;
    void Load(const ClipObjectBase* description, const LoadPathHelper& paths) override;
    const char* GetType() const override { return "path"; }
    CClipObject* Clone() const override { return new CPathObject(*this); }
    void SetPosDirect(const Vector<float>& pos) override;

    const CBezierPath& GetCurve() const { return m_Curve; }
    CBezierPath& GetCurve() { return m_Curve; }
    void SetClosed(bool closed) { m_Curve.SetClosed(closed); }
    bool IsClosed() const { return m_Curve.IsClosed(); }

private:
    CBezierPath m_Curve;
};

} // namespace anim
} // namespace misc
} // namespace qv
