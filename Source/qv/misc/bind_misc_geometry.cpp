// qv.misc's plane geometry for scripts: the vectors, the rectangles, the
// quadrilateral, the matrix and the location, with the free functions that
// build and convert them.
//
// Every operator handler but the rectangles' "==" takes the value as its left
// operand, so a number on the left of an expression matches nothing. Integer
// arithmetic wraps in 32 bits instead of overflowing, floats become integers
// by truncation (saturated at the ends of the range, NaN as 0), and an integer
// division by a divisor that truncates to 0, or of the smallest integer by -1,
// is reported and gives nil. A point or field handed out by reference keeps
// the object it points into alive, and an index outside an object is reported.
#include "qv/misc/bind_misc_declarations.h"

#include "qv/lua/qvbind/Bind.h"
#include "qv/misc/Math2D.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace qvbind {
namespace i {
// A corner handed out by Poly4.Point points into the polygon.
template <>
struct KeepsOwner<qv::misc::Vector<float>*> : std::true_type
{
};
template <>
struct KeepsOwner<const qv::misc::Vector<float>*> : std::true_type
{
};
} // namespace i
} // namespace qvbind

namespace qv {
namespace lua {
namespace {

using namespace qvbind;
using qvbind::i::CCl;
using misc::FloatMatrix;
using misc::Location;
using misc::Poly;
using misc::Rect;
using misc::Vector;

typedef Vector<float> FV;
typedef Vector<int> IV;
typedef Poly<4> P4;

enum OperatorIndex
{
    OpAdd = 0,
    OpSub = 1,
    OpMul = 2,
    OpDiv = 3,
    OpUnm = 5,
    OpEq = 6
};

void Report(const char* format, const char* what, long value)
{
    if (CHost* host = CHost::GetCurrentHost())
        host->ReportError(format, what, value);
}

/// A float truncated toward zero to 32 bits; out of range saturates, NaN gives 0.
int Trunc(float f)
{
    if (std::isnan(f))
        return 0;
    if (f >= 2147483648.0f)
        return INT_MAX;
    if (f <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(f);
}

/// The low 16 bits of a 32-bit integer, read as two's complement.
short Low16(int v)
{
    return static_cast<short>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
}

// 32-bit integer arithmetic that wraps instead of overflowing.
int WrapAdd(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int WrapSub(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int WrapMul(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

/// Adds an operator handler over a function of the value (the left operand) and the right operand.
template <class T, class R, class... A>
void AddOperator(CCl<T>* c, int op, R (*f)(const T&, A...), i::GenericMethodPolicy* policies = nullptr)
{
    c->Operator(op, HostNew<i::GMC<T, true, R, A...>>(i::OperatorNames[op], f, policies, true));
}
/// The same with the left operand taken as changeable: a read-only value on the left matches nothing.
template <class T, class R, class... A>
void AddOperator(CCl<T>* c, int op, R (*f)(T&, A...), i::GenericMethodPolicy* policies = nullptr)
{
    c->Operator(op, HostNew<i::GMC<T, false, R, A...>>(i::OperatorNames[op], f, policies, true));
}

/// A constructor over a function building the object from P... (conversions the
/// value types' own constructors do not make the way scripts expect).
template <class T, auto Make, class... P>
struct MadeBy
{
    static void* Create(CHost* host, lua_State* L, int start)
    {
        T* object = nullptr;
        i::Invoke<void, P...>(host, L, start, [&object](auto&&... args) { object = new T(Make(args...)); });
        return object;
    }
    static void Add(CCl<T>* c)
    {
        c->AddConstructor(HostNew<i::GenericConstructor>(i::ClassIdentity<T>(), &i::MatchParamList<P...>, &i::DescribeParamList<P...>,
                                                         &Create, nullptr, false, static_cast<int>(sizeof...(P))));
    }
};

// ---------------------------------------------------------------- vectors

FV ToFloat(const IV& v) { return FV(static_cast<float>(v.X), static_cast<float>(v.Y)); }
IV ToInt(const FV& v) { return IV(Trunc(v.X), Trunc(v.Y)); }

FV FNeg(const FV& v) { return -v; }
FV FAdd(const FV& v, const FV& o) { return v + o; }
FV FSub(const FV& v, const FV& o) { return v - o; }
FV FAddI(const FV& v, const IV& o) { return v + ToFloat(o); }
FV FSubI(const FV& v, const IV& o) { return v - ToFloat(o); }
bool FEq(const FV& v, const FV& o) { return v == o; }
bool FEqI(const FV& v, const IV& o) { return v == ToFloat(o); }
FV FMulM(const FV& v, const FloatMatrix& m) { return m.Transform(v); }
FV FMul(const FV& v, float s) { return v * s; }
FV FDiv(const FV& v, float s) { return v / s; }
float FModSqr(const FV& v) { return v.ModSqr(); }
float FDotI(const FV& v, const IV& o) { return v.Dot(ToFloat(o)); }
float FDot(const FV& v, const FV& o) { return v.Dot(o); }

IV INeg(const IV& v) { return IV(WrapSub(0, v.X), WrapSub(0, v.Y)); }
// The sum is formed in floats and truncated; the difference truncates the float operand first.
IV IAddF(const IV& v, const FV& o) { return ToInt(ToFloat(v) + o); }
IV ISubF(const IV& v, const FV& o) { return IV(WrapSub(v.X, Trunc(o.X)), WrapSub(v.Y, Trunc(o.Y))); }
IV IAdd(const IV& v, const IV& o) { return IV(WrapAdd(v.X, o.X), WrapAdd(v.Y, o.Y)); }
IV ISub(const IV& v, const IV& o) { return IV(WrapSub(v.X, o.X), WrapSub(v.Y, o.Y)); }
bool IEqF(const IV& v, const FV& o) { return ToFloat(v) == o; }
bool IEq(const IV& v, const IV& o) { return v == o; }
IV IMulM(const IV& v, const FloatMatrix& m) { return ToInt(m.Transform(ToFloat(v))); }
IV IMul(const IV& v, int k) { return IV(WrapMul(v.X, k), WrapMul(v.Y, k)); }
/// Null (nil for the script) after a report when the division cannot be made.
IV* IDiv(const IV& v, int k)
{
    if (k == 0 || (k == -1 && (v.X == INT_MIN || v.Y == INT_MIN)))
    {
        Report("%s: can't divide by %ld.\n", "IntVector.__div", k);
        return nullptr;
    }
    return new IV(v.X / k, v.Y / k);
}
int IModSqr(const IV& v) { return WrapAdd(WrapMul(v.X, v.X), WrapMul(v.Y, v.Y)); }
int IDot(const IV& v, const IV& o) { return WrapAdd(WrapMul(v.X, o.X), WrapMul(v.Y, o.Y)); }
int IDotF(const IV& v, const FV& o) { return Trunc(ToFloat(v).Dot(o)); }

void DeclareVectors(i::Namespace* ns)
{
    CCl<FV>* f = Class<FV>("FloatVector");
    f->Constructor<float, float>().Constructor<const FV&>();
    MadeBy<FV, &ToFloat, const IV&>::Add(f);
    AddOperator(f, OpUnm, &FNeg);
    AddOperator(f, OpAdd, &FAdd);
    AddOperator(f, OpSub, &FSub);
    AddOperator(f, OpAdd, &FAddI);
    AddOperator(f, OpSub, &FSubI);
    AddOperator(f, OpEq, &FEq);
    AddOperator(f, OpEq, &FEqI);
    AddOperator(f, OpMul, &FMulM);
    AddOperator(f, OpMul, &FMul);
    AddOperator(f, OpDiv, &FDiv);
    f->Member("X", &FV::X).Member("Y", &FV::Y);
    f->Method("ModSqr", &FModSqr).Method("Dot", &FDotI).Method("Dot", &FDot);
    AddClass(ns, f);

    CCl<IV>* n = Class<IV>("IntVector");
    n->Constructor<int, int>();
    MadeBy<IV, &ToInt, const FV&>::Add(n);
    n->Constructor<const IV&>();
    AddOperator(n, OpUnm, &INeg);
    AddOperator(n, OpAdd, &IAddF);
    AddOperator(n, OpSub, &ISubF);
    AddOperator(n, OpAdd, &IAdd);
    AddOperator(n, OpSub, &ISub);
    AddOperator(n, OpEq, &IEqF);
    AddOperator(n, OpEq, &IEq);
    AddOperator(n, OpMul, &IMulM);
    AddOperator(n, OpMul, &IMul);
    AddOperator(n, OpDiv, &IDiv, Adopt(-1));
    n->Member("X", &IV::X).Member("Y", &IV::Y);
    n->Method("ModSqr", &IModSqr).Method("Dot", &IDot).Method("Dot", &IDotF);
    AddClass(ns, n);
}

// ---------------------------------------------------------------- rectangles

// Edge sums of the tests are formed without wrapping: in floats for floats,
// wider than the element type for integers.
template <class T>
struct Wide
{
    typedef long long Type;
};
template <>
struct Wide<float>
{
    typedef float Type;
};

template <class T>
struct RectOps
{
    typedef Rect<T> R;
    typedef typename Wide<T>::Type W;

    static W Right(const R& r) { return static_cast<W>(r.X) + static_cast<W>(r.Width); }
    static W Bottom(const R& r) { return static_cast<W>(r.Y) + static_cast<W>(r.Height); }

    static bool IsIntersects(const R& r, const R& o)
    {
        return r.X < Right(o) && r.Y < Bottom(o) && o.X < Right(r) && o.Y < Bottom(r);
    }
    static R GetIntersection(const R& r, const R& o) { return r.GetIntersection(o); }
    static R GetUnion(const R& r, const R& o) { return r.GetUnion(o); }
    static bool ContainsRect(const R& r, const R& o)
    {
        return o.X >= r.X && o.Y >= r.Y && Right(r) >= Right(o) && Bottom(r) >= Bottom(o);
    }
    static bool ContainsPoint(const R& r, T x, T y) { return x >= r.X && x < Right(r) && y >= r.Y && y < Bottom(r); }

    /// The methods, properties and operator that the three classes share, in their order.
    static void DeclareCommon(CCl<R>* c)
    {
        c->Method("IsIntersects", &IsIntersects)
            .Method("GetIntersection", &GetIntersection)
            .Method("GetUnion", &GetUnion)
            .Method("IsContains", &ContainsRect)
            .Method("IsContains", &ContainsPoint);
        c->Member("X", &R::X).Member("Y", &R::Y).Member("Width", &R::Width).Member("Height", &R::Height);
        // Both operands const, so a read-only rectangle compares on either side.
        c->Operator(OpEq, BinaryOperator<R, OpEq, true, true, i::ConstSelfTypeTag>());
    }
};

Rect<float> FloatRectFromInt(const Rect<int>& r)
{
    return Rect<float>(static_cast<float>(r.X), static_cast<float>(r.Y), static_cast<float>(r.Width), static_cast<float>(r.Height));
}
Rect<int> IntRectFromFloat(const Rect<float>& r) { return Rect<int>(Trunc(r.X), Trunc(r.Y), Trunc(r.Width), Trunc(r.Height)); }
Rect<short> ShortRectFromInt(const Rect<int>& r) { return Rect<short>(Low16(r.X), Low16(r.Y), Low16(r.Width), Low16(r.Height)); }
Rect<short> ShortRectFromFloat(const Rect<float>& r) { return ShortRectFromInt(IntRectFromFloat(r)); }

void DeclareRectangles(i::Namespace* ns)
{
    CCl<Rect<float>>* f = Class<Rect<float>>("FloatRect");
    f->Constructor<float, float, float, float>().Constructor<const Rect<float>&>();
    MadeBy<Rect<float>, &FloatRectFromInt, const Rect<int>&>::Add(f);
    f->Constructor<const FV&, const FV&>();
    RectOps<float>::DeclareCommon(f);
    AddClass(ns, f);

    CCl<Rect<int>>* n = Class<Rect<int>>("IntRect");
    n->Constructor<int, int, int, int>();
    MadeBy<Rect<int>, &IntRectFromFloat, const Rect<float>&>::Add(n);
    n->Constructor<const Rect<int>&>().Constructor<const IV&, const IV&>();
    RectOps<int>::DeclareCommon(n);
    AddClass(ns, n);

    CCl<Rect<short>>* s = Class<Rect<short>>("ShortRect");
    s->Constructor<short, short, short, short>();
    MadeBy<Rect<short>, &ShortRectFromFloat, const Rect<float>&>::Add(s);
    MadeBy<Rect<short>, &ShortRectFromInt, const Rect<int>&>::Add(s);
    // No class binds the short vector: this constructor never matches a script's call.
    s->Constructor<const Vector<short>&, const Vector<short>&>();
    RectOps<short>::DeclareCommon(s);
    AddClass(ns, s);
}

// ---------------------------------------------------------------- polygons

bool ValidCorner(unsigned long index)
{
    if (index <= 3)
        return true;
    Report("%s: index %ld is out of range 0..3.\n", "Poly4.Point", static_cast<long>(index));
    return false;
}
const FV* ConstPoint(const P4& p, unsigned long index) { return ValidCorner(index) ? &p[static_cast<int>(index)] : nullptr; }
FV* Point(P4& p, unsigned long index) { return ValidCorner(index) ? &p[static_cast<int>(index)] : nullptr; }
bool PolyContains(const P4& p, float x, float y) { return p.IsContains(x, y); }
Rect<float> BoundingRect(const P4& p) { return p.GetBoundingRect(); }
bool PolyIntersects(const P4& p, const P4& o) { return p.IsIntersects(o); }
void PolyScale(P4& p, float sx, float sy)
{
    for (int k = 0; k < 4; ++k)
    {
        p[k].X *= sx;
        p[k].Y *= sy;
    }
}
P4 Moved(const P4& p, const FV& d) { return P4(p.P0 + d, p.P1 + d, p.P2 + d, p.P3 + d); }
P4 PAdd(P4& p, const FV& v) { return Moved(p, v); }
P4 PAddI(P4& p, const IV& v) { return Moved(p, ToFloat(v)); }
P4 PSub(P4& p, const FV& v) { return Moved(p, -v); }
P4 PSubI(P4& p, const IV& v) { return Moved(p, -ToFloat(v)); }
P4 PMulM(P4& p, const FloatMatrix& m) { return p * m; }
P4 PMul(P4& p, float s) { return P4(p.P0 * s, p.P1 * s, p.P2 * s, p.P3 * s); }
bool PEq(P4& p, const P4& o) { return p == o; }

void DeclarePolygons(i::Namespace* ns)
{
    CCl<P4>* c = Class<P4>("Poly4");
    c->Constructor<>().Constructor<const P4&>();
    c->Method("IsContains", &PolyContains);
    i::AddContainerMethod(c, "Point", &ConstPoint);
    i::AddContainerMethod(c, "Point", &Point);
    c->Method("GetBoundingRect", &BoundingRect).Method("IsIntersects", &PolyIntersects).Method("Scale", &PolyScale);
    AddOperator(c, OpAdd, &PAdd);
    AddOperator(c, OpAdd, &PAddI);
    AddOperator(c, OpSub, &PSub);
    AddOperator(c, OpSub, &PSubI);
    AddOperator(c, OpMul, &PMulM);
    AddOperator(c, OpMul, &PMul);
    AddOperator(c, OpEq, &PEq);
    AddClass(ns, c);
    AddFunction(ns, Function("Poly4FromRect", &misc::Poly4FromRect));
    AddFunction(ns, Function("Poly4FromPoints", &misc::Poly4FromPoints));
}

// ---------------------------------------------------------------- matrices

float Elem(const FloatMatrix& m, unsigned long row, unsigned long column)
{
    if (row > 2 || column > 2)
    {
        Report("%s: row or column %ld is out of range 0..2.\n", "FloatMatrix.Elem", static_cast<long>(row > 2 ? row : column));
        return 0.0f;
    }
    return m.Elem(static_cast<unsigned>(row), static_cast<unsigned>(column));
}
FloatMatrix MNeg(const FloatMatrix& m) { return -m; }
FloatMatrix MAdd(const FloatMatrix& m, const FloatMatrix& o) { return m + o; }
FloatMatrix MSub(const FloatMatrix& m, const FloatMatrix& o) { return m - o; }
FloatMatrix MMul(const FloatMatrix& m, const FloatMatrix& o) { return m * o; }
FloatMatrix MMulS(const FloatMatrix& m, float s) { return m * s; }
FloatMatrix MDivS(const FloatMatrix& m, float s) { return m / s; }

FloatMatrix Rotation(float angle) { return misc::MatrixRotation(angle); }
FloatMatrix RotationAbout(float angle, float x, float y) { return misc::MatrixRotation(angle, x, y); }
FloatMatrix Scale(float sx, float sy) { return misc::MatrixScale(sx, sy); }
FloatMatrix ScaleAbout(float sx, float sy, float x, float y) { return misc::MatrixScale(sx, sy, x, y); }

void DeclareMatrices(i::Namespace* ns)
{
    CCl<FloatMatrix>* c = Class<FloatMatrix>("FloatMatrix");
    // Without arguments: the identity, never unset elements.
    c->Constructor<>().Constructor<float, float, float, float, float, float, float, float, float>().Constructor<const FloatMatrix&>();
    c->Method("Elem", &Elem);
    AddOperator(c, OpUnm, &MNeg);
    AddOperator(c, OpAdd, &MAdd);
    AddOperator(c, OpSub, &MSub);
    AddOperator(c, OpMul, &MMul);
    AddOperator(c, OpMul, &MMulS);
    AddOperator(c, OpDiv, &MDivS);
    AddClass(ns, c);
    AddFunction(ns, Function("MatrixIdentity", &misc::MatrixIdentity));
    AddFunction(ns, Function("MatrixRotation", &Rotation));
    AddFunction(ns, Function("MatrixRotation", &RotationAbout));
    AddFunction(ns, Function("MatrixTranslation", &misc::MatrixTranslation));
    AddFunction(ns, Function("MatrixScale", &Scale));
    AddFunction(ns, Function("MatrixScale", &ScaleAbout));
    AddFunction(ns, Function("MatrixInvert", &misc::MatrixInvert));
}

// ---------------------------------------------------------------- locations

Location FromPoly(const P4& p) { return Location(p); }
bool LocContains(const Location& l, const FV& p) { return l.IsContains(p); }
void LocScale(Location& l, float sx, float sy) { l.Scale(sx, sy); }
FV LocPolyPos(const Location& l, const FV& p) { return l.GetPolyPos(p); }
FV LocAbsPos(const Location& l, const FV& uv) { return l.GetAbsPos(uv); }
P4 LocPoly(const Location& l) { return l.GetPoly(); }

void DeclareLocations(i::Namespace* ns)
{
    CCl<Location>* c = Class<Location>("Location");
    c->Constructor<>().Constructor<const FV&, const P4&, float>().Constructor<const Location&>();
    MadeBy<Location, &FromPoly, const P4&>::Add(c);
    c->Method("IsContains", &LocContains)
        .Method("Scale", &LocScale)
        .Method("GetPolyPos", &LocPolyPos)
        .Method("GetAbsPos", &LocAbsPos)
        .Method("GetPoly", &LocPoly);
    c->Member("Pos", &Location::Pos).Member("Contour", &Location::Contour).Member("Angle", &Location::Angle);
    AddClass(ns, c);
}

} // namespace

void DeclarePolygonConversions(qvbind::i::Namespace* ns)
{
    AddFunction(ns, Function("Poly4ConvertToLocalPos", &misc::Poly4ConvertToLocalPos));
    AddFunction(ns, Function("Poly4ConvertToAbsPos", &misc::Poly4ConvertToAbsPos));
}

void DeclareGeometry(qvbind::i::Namespace* ns)
{
    DeclareVectors(ns);
    DeclareRectangles(ns);
    AddFunction(ns, Function("CalculateFloatVectorModule", &misc::CalculateFloatVectorModule));
    DeclarePolygons(ns);
    DeclareMatrices(ns);
    DeclareLocations(ns);
}

} // namespace lua
} // namespace qv
