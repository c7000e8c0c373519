#pragma once
// Vector<int> and Rect<int> as the platform interface uses them, and two small
// builders kept for the platform code and its tests.
#include "qv/misc/Rect.h"
#include "qv/misc/Vector.h"

namespace qv { namespace core {
/// A rectangle from its four fields.
template <typename T>
inline misc::Rect<T> MakeRect(T x, T y, T w, T h)
{
    return misc::Rect<T>(x, y, w, h);
}
/// A point from its two fields.
template <typename T>
inline misc::Vector<T> MakeVector(T x, T y)
{
    return misc::Vector<T>(x, y);
}
}} // namespace qv::core
