#pragma once
// Two-dimensional vector: positions, sizes, offsets and directions.
// Screen coordinates grow to the right and downwards.

namespace qv {
namespace misc {

/// A plain (X, Y) pair of T (float, int or short).
template <typename T>
struct Vector
{
    T X;
    T Y;

    Vector() : X(T()), Y(T()) {}
    Vector(T x, T y) : X(x), Y(y) {}
    /// Converts between element types; floats become integers by truncation toward zero.
    template <typename U>
    explicit Vector(const Vector<U>& o) : X(static_cast<T>(o.X)), Y(static_cast<T>(o.Y)) {}

    Vector operator-() const { return Vector(static_cast<T>(-X), static_cast<T>(-Y)); }
    Vector operator+(const Vector& o) const { return Vector(static_cast<T>(X + o.X), static_cast<T>(Y + o.Y)); }
    Vector operator-(const Vector& o) const { return Vector(static_cast<T>(X - o.X), static_cast<T>(Y - o.Y)); }
    Vector operator*(T s) const { return Vector(static_cast<T>(X * s), static_cast<T>(Y * s)); }
    /// Division by zero: non-finite for floats; callers of the integer forms guard the divisor.
    Vector operator/(T s) const { return Vector(static_cast<T>(X / s), static_cast<T>(Y / s)); }
    Vector& operator+=(const Vector& o) { X = static_cast<T>(X + o.X); Y = static_cast<T>(Y + o.Y); return *this; }
    Vector& operator-=(const Vector& o) { X = static_cast<T>(X - o.X); Y = static_cast<T>(Y - o.Y); return *this; }
    Vector& operator*=(T s) { X = static_cast<T>(X * s); Y = static_cast<T>(Y * s); return *this; }
    Vector& operator/=(T s) { X = static_cast<T>(X / s); Y = static_cast<T>(Y / s); return *this; }
    /// Exact comparison, no tolerance.
    bool operator==(const Vector& o) const { return X == o.X && Y == o.Y; }
    bool operator!=(const Vector& o) const { return !(*this == o); }

    /// Squared length X*X + Y*Y.
    T ModSqr() const { return static_cast<T>(X * X + Y * Y); }
    /// Dot product.
    T Dot(const Vector& o) const { return static_cast<T>(X * o.X + Y * o.Y); }
};

typedef Vector<float> FloatVector;
typedef Vector<int> IntVector;
typedef Vector<short> ShortVector;

} // namespace misc
} // namespace qv
