#pragma once
// Vector<int> and Rect<int> as the platform interface uses them.
// stand-in until qv/misc/Vector.h and qv/misc/Rect.h land: the real headers are
// used as soon as they exist, so this file can then be deleted.
#if __has_include("qv/misc/Vector.h") && __has_include("qv/misc/Rect.h")
#include "qv/misc/Vector.h"
#include "qv/misc/Rect.h"
#else
namespace qv { namespace misc {
template <typename T>
struct Vector
{
    T X = 0;
    T Y = 0;
};
template <typename T>
struct Rect
{
    T X = 0;
    T Y = 0;
    T Width = 0;
    T Height = 0;
};
}} // namespace qv::misc
#endif

namespace qv { namespace core {
/// Builds a rectangle field by field (works with either Rect definition).
template <typename T>
inline misc::Rect<T> MakeRect(T x, T y, T w, T h)
{
    misc::Rect<T> r;
    r.X = x; r.Y = y; r.Width = w; r.Height = h;
    return r;
}
template <typename T>
inline misc::Vector<T> MakeVector(T x, T y)
{
    misc::Vector<T> v;
    v.X = x; v.Y = y;
    return v;
}
}} // namespace qv::core
