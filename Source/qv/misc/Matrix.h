#pragma once
// 3x3 transformation matrix in the row-vector convention: a point (x, y) is the
// row (x, y, 1) multiplied on the left, so
//   x' = x*m00 + y*m10 + m20,  y' = x*m01 + y*m11 + m21
// (translation in the third row; m02, m12, m22 take part in products only).
// A product A * B applies A first, then B.
#include "qv/misc/Vector.h"

namespace qv {
namespace misc {

struct FloatMatrix
{
    float m00, m01, m02;
    float m10, m11, m12;
    float m20, m21, m22;

    /// The identity (a matrix is never left with unset elements).
    FloatMatrix();
    /// Elements row by row.
    FloatMatrix(float a00, float a01, float a02, float a10, float a11, float a12, float a20, float a21, float a22);

    /// Element at row, column (0..2 each); out-of-range indices answer 0.
    float Elem(unsigned row, unsigned column) const;
    float& Elem(unsigned row, unsigned column);

    /// Row-by-column product this x b.
    FloatMatrix operator*(const FloatMatrix& b) const;
    FloatMatrix& operator*=(const FloatMatrix& b);
    FloatMatrix operator+(const FloatMatrix& b) const;
    FloatMatrix operator-(const FloatMatrix& b) const;
    FloatMatrix& operator+=(const FloatMatrix& b);
    FloatMatrix& operator-=(const FloatMatrix& b);
    FloatMatrix operator-() const;
    FloatMatrix operator*(float s) const;
    FloatMatrix operator/(float s) const;
    FloatMatrix& operator*=(float s);
    /// Dividing by 0 gives non-finite elements.
    FloatMatrix& operator/=(float s);
    bool operator==(const FloatMatrix& b) const;
    bool operator!=(const FloatMatrix& b) const { return !(*this == b); }

    /// The point transformed (affine part only, no perspective division).
    Vector<float> Transform(const Vector<float>& p) const
    {
        return Vector<float>(p.X * m00 + p.Y * m10 + m20, p.X * m01 + p.Y * m11 + m21);
    }
};

/// Point times matrix: the point transformed; integer vectors are transformed
/// in single precision and truncated.
template <typename T>
inline Vector<T> operator*(const Vector<T>& p, const FloatMatrix& m)
{
    return Vector<T>(m.Transform(Vector<float>(p)));
}

FloatMatrix MatrixIdentity();
/// Turn by `angle` radians about (0, 0): (cos, sin, 0; -sin, cos, 0; 0, 0, 1).
FloatMatrix MatrixRotation(float angle);
/// Turn by `angle` radians about (x, y), which stays in place.
FloatMatrix MatrixRotation(float angle, float x, float y);
FloatMatrix MatrixTranslation(float x, float y);
FloatMatrix MatrixScale(float sx, float sy);
/// Scale about (x, y), which stays in place.
FloatMatrix MatrixScale(float sx, float sy, float x, float y);
/// Adjugate over determinant; a singular matrix gives non-finite elements.
FloatMatrix MatrixInvert(const FloatMatrix& m);

} // namespace misc
} // namespace qv
