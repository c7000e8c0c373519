#pragma once
// Axis-aligned rectangle: (X, Y) is the top-left corner. Any four values are
// stored as given; zero or negative extents are not corrected.
#include "qv/misc/Vector.h"

namespace qv {
namespace misc {

/// Rectangle of T (float, int or short). Sums are formed in T's arithmetic,
/// so the short form wraps in 16 bits.
template <typename T>
struct Rect
{
    T X;
    T Y;
    T Width;
    T Height;

    Rect() : X(T()), Y(T()), Width(T()), Height(T()) {}
    Rect(T x, T y, T w, T h) : X(x), Y(y), Width(w), Height(h) {}
    /// Converts between element types; floats become integers by truncation.
    template <typename U>
    explicit Rect(const Rect<U>& o)
        : X(static_cast<T>(o.X)), Y(static_cast<T>(o.Y)), Width(static_cast<T>(o.Width)), Height(static_cast<T>(o.Height))
    {
    }
    /// The rectangle spanned by two corners given in any order; extents never negative.
    Rect(const Vector<T>& p, const Vector<T>& q)
    {
        X = p.X < q.X ? p.X : q.X;
        Y = p.Y < q.Y ? p.Y : q.Y;
        Width = static_cast<T>((p.X > q.X ? p.X : q.X) - X);
        Height = static_cast<T>((p.Y > q.Y ? p.Y : q.Y) - Y);
    }

    T Right() const { return static_cast<T>(X + Width); }
    T Bottom() const { return static_cast<T>(Y + Height); }

    /// Strict overlap: rectangles sharing only an edge or a corner do not intersect.
    bool IsIntersects(const Rect& o) const
    {
        return X < o.Right() && Y < o.Bottom() && o.X < Right() && o.Y < Bottom();
    }
    /// The common part; (0, 0, 0, 0) when there is none. Touching edges give a
    /// zero-width (or zero-height) rectangle on that edge.
    Rect GetIntersection(const Rect& o) const
    {
        const T left = X > o.X ? X : o.X;
        const T r = Right() < o.Right() ? Right() : o.Right();
        const T width = static_cast<T>(r - left);
        if (width < 0)
            return Rect();
        const T top = Y > o.Y ? Y : o.Y;
        const T b = Bottom() < o.Bottom() ? Bottom() : o.Bottom();
        const T height = static_cast<T>(b - top);
        if (height < 0)
            return Rect();
        return Rect(left, top, width, height);
    }
    /// The smallest rectangle holding both (empty rectangles are not special).
    Rect GetUnion(const Rect& o) const
    {
        const T left = X < o.X ? X : o.X;
        const T top = Y < o.Y ? Y : o.Y;
        const T r = Right() > o.Right() ? Right() : o.Right();
        const T b = Bottom() > o.Bottom() ? Bottom() : o.Bottom();
        return Rect(left, top, static_cast<T>(r - left), static_cast<T>(b - top));
    }
    /// True when o lies inside, edges included (every rectangle contains itself).
    bool IsContains(const Rect& o) const
    {
        return o.X >= X && o.Y >= Y && Right() >= o.Right() && Bottom() >= o.Bottom();
    }
    /// Left and top edges belong to the rectangle, right and bottom edges do not.
    bool IsContains(T x, T y) const { return x >= X && x < Right() && y >= Y && y < Bottom(); }

    /// Exact comparison of the four fields.
    bool operator==(const Rect& o) const { return X == o.X && Y == o.Y && Width == o.Width && Height == o.Height; }
    bool operator!=(const Rect& o) const { return !(*this == o); }
};

typedef Rect<float> FloatRect;
typedef Rect<int> IntRect;
typedef Rect<short> ShortRect;

} // namespace misc
} // namespace qv
