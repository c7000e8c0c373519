/*
 * Builds and combines matrices by value. Element-wise operators run through Map and Zip over one
 * table of member pointers, which Elem and the comparison also use, while the matrix product is
 * spelled out. Compound assignments compute a full result before storing it, so an operand may be
 * the target itself. The transforms about a point are products of the basic ones, applied left to
 * right.
 */
#include "qv/misc/Matrix.h"

#include <cmath>

namespace qv {
namespace misc {
namespace {

typedef float FloatMatrix::*Element;
// Elem's row * 3 + column relies on this row-by-row order: row 1, column 2 gives index 5, which is
// m12.
const Element kElements[9] = {
    &FloatMatrix::m00, &FloatMatrix::m01, &FloatMatrix::m02,
    &FloatMatrix::m10, &FloatMatrix::m11, &FloatMatrix::m12,
    &FloatMatrix::m20, &FloatMatrix::m21, &FloatMatrix::m22,
};

template <typename F>
FloatMatrix Map(const FloatMatrix& a, F f)
{
    FloatMatrix r;
    for (Element e : kElements)
        r.*e = f(a.*e);
    return r;
}

template <typename F>
FloatMatrix Zip(const FloatMatrix& a, const FloatMatrix& b, F f)
{
    FloatMatrix r;
    for (Element e : kElements)
        r.*e = f(a.*e, b.*e);
    return r;
}

} // namespace

FloatMatrix::FloatMatrix() : m00(1), m01(0), m02(0), m10(0), m11(1), m12(0), m20(0), m21(0), m22(1) {}

FloatMatrix::FloatMatrix(float a00, float a01, float a02, float a10, float a11, float a12, float a20, float a21, float a22)
    : m00(a00), m01(a01), m02(a02), m10(a10), m11(a11), m12(a12), m20(a20), m21(a21), m22(a22)
{
}

float FloatMatrix::Elem(unsigned row, unsigned column) const
{
    // Indices are unsigned, so a negative argument turns into a huge value and fails the same
    // test.
    if (row > 2 || column > 2)
        return 0.0f;
    return this->*kElements[row * 3 + column];
}

float& FloatMatrix::Elem(unsigned row, unsigned column)
{
    // Gives an out-of-range reference somewhere to point: writes land here instead of in the
    // matrix, and the next such call resets it to 0. Such references all share this one variable.
    static float scratch;
    if (row > 2 || column > 2)
    {
        scratch = 0.0f;
        return scratch;
    }
    return this->*kElements[row * 3 + column];
}

FloatMatrix FloatMatrix::operator*(const FloatMatrix& b) const
{
    // Written out: every sprite's draw matrix is a product or two, and going
    // through Elem's bounds checks and member table cost more than the sums.
    // Each element is row i of this times column j of b, summed left to right.
    return FloatMatrix(m00 * b.m00 + m01 * b.m10 + m02 * b.m20, m00 * b.m01 + m01 * b.m11 + m02 * b.m21,
                       m00 * b.m02 + m01 * b.m12 + m02 * b.m22, m10 * b.m00 + m11 * b.m10 + m12 * b.m20,
                       m10 * b.m01 + m11 * b.m11 + m12 * b.m21, m10 * b.m02 + m11 * b.m12 + m12 * b.m22,
                       m20 * b.m00 + m21 * b.m10 + m22 * b.m20, m20 * b.m01 + m21 * b.m11 + m22 * b.m21,
                       m20 * b.m02 + m21 * b.m12 + m22 * b.m22);
}

FloatMatrix& FloatMatrix::operator*=(const FloatMatrix& b) { return *this = *this * b; }
FloatMatrix FloatMatrix::operator+(const FloatMatrix& b) const { return Zip(*this, b, [](float x, float y) { return x + y; }); }
FloatMatrix FloatMatrix::operator-(const FloatMatrix& b) const { return Zip(*this, b, [](float x, float y) { return x - y; }); }
FloatMatrix& FloatMatrix::operator+=(const FloatMatrix& b) { return *this = *this + b; }
FloatMatrix& FloatMatrix::operator-=(const FloatMatrix& b) { return *this = *this - b; }
FloatMatrix FloatMatrix::operator-() const { return Map(*this, [](float x) { return -x; }); }
FloatMatrix FloatMatrix::operator*(float s) const { return Map(*this, [s](float x) { return x * s; }); }
FloatMatrix FloatMatrix::operator/(float s) const { return Map(*this, [s](float x) { return x / s; }); }
FloatMatrix& FloatMatrix::operator*=(float s) { return *this = *this * s; }
FloatMatrix& FloatMatrix::operator/=(float s) { return *this = *this / s; }

bool FloatMatrix::operator==(const FloatMatrix& b) const
{
    // Exact, with no tolerance: a NaN element makes a matrix unequal even to itself.
    for (Element e : kElements)
        if (!(this->*e == b.*e))
            return false;
    return true;
}

FloatMatrix MatrixIdentity() { return FloatMatrix(); }

FloatMatrix MatrixRotation(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    // As a row vector, (1, 0) turned by pi/2 becomes (c, s) = (0, 1).
    return FloatMatrix(c, s, 0, -s, c, 0, 0, 0, 1);
}

FloatMatrix MatrixRotation(float angle, float x, float y)
{
    // Order matters: (x, y) is moved to the origin, the turn happens there, and the last factor
    // moves it back. Swapping the translations would keep (-x, -y) in place instead.
    return MatrixTranslation(-x, -y) * MatrixRotation(angle) * MatrixTranslation(x, y);
}

FloatMatrix MatrixTranslation(float x, float y) { return FloatMatrix(1, 0, 0, 0, 1, 0, x, y, 1); }

FloatMatrix MatrixScale(float sx, float sy) { return FloatMatrix(sx, 0, 0, 0, sy, 0, 0, 0, 1); }

FloatMatrix MatrixScale(float sx, float sy, float x, float y)
{
    // Scaling by 2 about (10, 0) takes (12, 0) through (2, 0) and (4, 0) to (14, 0).
    return MatrixTranslation(-x, -y) * MatrixScale(sx, sy) * MatrixTranslation(x, y);
}

FloatMatrix MatrixInvert(const FloatMatrix& m)
{
    // These cofactors are already transposed: c01 leaves out row 1 and column 0 of m, so no
    // separate transpose follows. For MatrixScale(2, 4), c00 = 4, c11 = 2 and det = 8, giving 0.5
    // and 0.25.
    const float c00 = m.m11 * m.m22 - m.m12 * m.m21;
    const float c01 = -(m.m01 * m.m22 - m.m02 * m.m21);
    const float c02 = m.m01 * m.m12 - m.m02 * m.m11;
    const float c10 = -(m.m10 * m.m22 - m.m12 * m.m20);
    const float c11 = m.m00 * m.m22 - m.m02 * m.m20;
    const float c12 = -(m.m00 * m.m12 - m.m02 * m.m10);
    const float c20 = m.m10 * m.m21 - m.m11 * m.m20;
    const float c21 = -(m.m00 * m.m21 - m.m01 * m.m20);
    const float c22 = m.m00 * m.m11 - m.m01 * m.m10;
    const float det = m.m00 * (m.m11 * m.m22 - m.m12 * m.m21) - m.m01 * (m.m10 * m.m22 - m.m12 * m.m20) +
                      m.m02 * (m.m10 * m.m21 - m.m11 * m.m20);
    return FloatMatrix(c00 / det, c01 / det, c02 / det, c10 / det, c11 / det, c12 / det, c20 / det, c21 / det,
                       c22 / det);
}

} // namespace misc
} // namespace qv
