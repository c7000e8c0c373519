#pragma once
// Four margins of a widget or a layout box.
namespace qv {
namespace gui {

/// Margins in the order Left, Right, Top, Bottom (scripts: `FloatInsets`,
/// `IntInsets`). @warning the order is not the usual left, top, right, bottom.
template <typename T>
struct Insets
{
    T Left;
    T Right;
    T Top;
    T Bottom;

    Insets() : Left(T()), Right(T()), Top(T()), Bottom(T()) {}
    Insets(T left, T right, T top, T bottom) : Left(left), Right(right), Top(top), Bottom(bottom) {}

    bool operator==(const Insets& o) const
    {
        return Left == o.Left && Right == o.Right && Top == o.Top && Bottom == o.Bottom;
    }
    bool operator!=(const Insets& o) const { return !(*this == o); }
};

typedef Insets<float> FloatInsets;
typedef Insets<int> IntInsets;

} // namespace gui
} // namespace qv
