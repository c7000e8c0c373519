// Operators and properties of bound classes beyond the std library: a class
// operand of another bound class, the class itself taken non-const, numbers
// on the right, text on either side, reference properties of a list iterator.
#include "bind_test_support.h"

#include "qv/lua/qvbind/Bind.h"
#include "qv/misc/Vector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qvbind;
using V = qv::misc::Vector<float>;

namespace {

// A shape moved by vectors and scaled by numbers; compared by its points.
struct Shape
{
    std::vector<V> Points;
    Shape() = default;
    explicit Shape(float x) : Points{V(x, x)} {}
    // Works on a copy, so the left operand stays as it was: after `s + t.V(2, 3)` the script still
    // reads 1 from `s.X()` and 3 from the result.
    Shape operator+(const V& v) const
    {
        Shape s(*this);
        for (V& p : s.Points)
            p = p + v;
        return s;
    }
    // Adds the negated vector, so any change to `operator+` reaches this too: Shape(1) minus V(1,
    // 1) gives 1 + (-1) = 0.
    Shape operator-(const V& v) const { return *this + V(-v.X, -v.Y); }
    Shape operator*(float k) const
    {
        Shape s(*this);
        for (V& p : s.Points)
            p = p * k;
        return s;
    }
    bool operator==(const Shape& o) const
    {
        // Sizes are compared first because the loop indexes both vectors by the same `n`.
        // Coordinates are then compared exactly, without a tolerance.
        if (Points.size() != o.Points.size())
            return false;
        for (size_t n = 0; n < Points.size(); ++n)
            if (Points[n].X != o.Points[n].X || Points[n].Y != o.Points[n].Y)
                return false;
        return true;
    }
    // A default-made shape has no points, so it answers 0 instead of reading `Points[0]`.
    float X() const { return Points.empty() ? 0 : Points[0].X; }
};

// A tag printed next to text, on either side.
struct ConcatTag
{
    std::string Text;
    explicit ConcatTag(const char* text) : Text(text) {}
};
std::string operator+(const ConcatTag& t, const char* s) { return t.Text + s; }
std::string operator+(const char* s, const ConcatTag& t) { return std::string(s) + t.Text; }
// The returned pointer is into the string's own buffer, valid only while that string exists
// unchanged.
const char* TextOf(const std::string& s) { return s.c_str(); }

// A list iterator holder with a reference property (element objects).
struct ListPosition
{
    // Not owned: the list must outlive every position that points to it.
    std::vector<V>* List = nullptr;
    // Signed, because `Move` does no range check: a position may go below 0 or past the end, and
    // only `At` refuses it.
    int64_t Index = 0;
    void Move(int64_t n) { Index += n; }
    bool Same(const ListPosition& o) const { return List == o.List && Index == o.Index; }
    // Positions in different lists are neither the same nor before one another, in either order.
    bool Before(const ListPosition& o) const { return List == o.List && Index < o.Index; }
    V& At() const
    {
        // The null test must come first, as the size is read from the list. An index equal to the
        // size is the end position and throws too.
        if (!List || Index < 0 || Index >= static_cast<int64_t>(List->size()))
            throw std::out_of_range("list iterator: the position is outside its list");
        return (*List)[static_cast<size_t>(Index)];
    }
};
typedef i::STLIteratorHolder<ListPosition, V&> ListIt;
typedef i::STLIteratorHolder<ListPosition, const V&> ConstListIt;

std::vector<V> g_List;
ListIt First() { ListIt h; h.m_It.List = &g_List; return h; }
ConstListIt ConstFirst() { ConstListIt h; h.m_It.List = &g_List; return h; }
V& GetElement(ListIt* h) { return h->m_It.At(); }
// Assigns through the reference, so the element is overwritten in place and references taken
// earlier see the new value.
void SetElement(ListIt* h, const V& v) { h->m_It.At() = v; }
const V& GetConstElement(ConstListIt* h) { return h->m_It.At(); }

class BindOps : public ::testing::Test
{
protected:
    BindOps()
    {
        // Refilled for each test, since scripts write into these elements. Nothing resizes the
        // list afterwards, which would leave element references dangling.
        g_List = {V(1, 2), V(3, 4)};
        m_Host.Declare([this] {
            i::Namespace* ns = NewNamespace("t");
            AddClass(ns, &Class<V>("V")->Constructor<float, float>().Member("x", &V::X).Member("y", &V::Y));
            auto* shape = Class<Shape>("Shape");
            shape->Constructor<float>().Method("X", &Shape::X);
            // The `false` takes the shape itself as non-const, giving the signature
            // `__add(t.Shape&, const t.V&)`. A const shape therefore finds no match, although the
            // C++ operator is const.
            shape->Operator(0, BinaryOperator<Shape, 0, false, true, V>());
            shape->Operator(1, BinaryOperator<Shape, 1, false, true, V>());
            shape->Operator(2, BinaryOperator<Shape, 2, false, true, float>());
            shape->Operator(6, BinaryOperator<Shape, 6, false, true, i::SelfTypeTag>());
            AddClass(ns, shape);
            auto* tag = Class<ConcatTag>("Tag");
            tag->Constructor<const char*>();
            tag->Operator(10, BinaryOperator<ConcatTag, 10, true, true, const char*>());
            // Same operator slot as the line above, with the tag now on the right. Both stay
            // registered as candidates, so text can stand on either side.
            tag->Operator(10, BinaryOperator<ConcatTag, 10, true, false, const char*>());
            AddClass(ns, tag);
            // Concatenating a tag yields a `std::string`, which scripts receive as an object of
            // this class and read with `get`.
            AddClass(ns, &Class<std::string>("text")->Method("get", &TextOf));
            auto* it = i::DeclareIteratorHolder<ListIt>("ListIt");
            it->AddMember("value", Property<ListIt, const V&, V&>(&GetElement, &SetElement));
            AddClass(ns, it);
            auto* cit = i::DeclareIteratorHolder<ConstListIt>("ConstListIt");
            // With no setter, assigning `value` is an error, and the const reference from the
            // getter makes the element's own members read-only as well.
            cit->AddMember("value", Property<ConstListIt, const V&>(&GetConstElement));
            AddClass(ns, cit);
            AddFunction(ns, Function("first", &First));
            AddFunction(ns, Function("cfirst", &ConstFirst));
            m_Host.Host().Insert(ns);
        });
    }
    // Gives an empty string when the script succeeds and the error text otherwise.
    std::string Exec(const std::string& code) { return m_Host.Exec(code); }
    BindTestHost m_Host;
};

TEST_F(BindOps, ClassAndNumberOperands)
{
    EXPECT_EQ("", Exec(R"(
        local s = t.Shape(1)
        local moved = s + t.V(2, 3)
        assert(moved.X() == 3 and s.X() == 1)
        assert((s - t.V(1, 1)).X() == 0)
        assert((s * 2.5).X() == 2.5 and (s * true).X() == 1)
        assert(s == t.Shape(1) and not (s == moved))
        assert(__get_typeex(moved) == "t.Shape owned" or __get_typeex(moved):find("owned"))
    )"));
}

TEST_F(BindOps, NonConstSelfRefusesAConstObject)
{
    std::string error = Exec("local s = __const(t.Shape(1)); local r = s + t.V(1, 1)");
    EXPECT_NE(std::string::npos, error.find("Can't match method to call 't.Shape.__add const', candidates are:\n"
                                            "__add(t.Shape&, const t.V&)\n")) << error;
    EXPECT_NE(std::string::npos, error.find("Caused by: no one can be used.")) << error;
}

TEST_F(BindOps, TextOnEitherSide)
{
    // In `"x" .. tag` the string has no `__concat` of its own, so Lua calls the tag's handler with
    // the operands in their written order.
    EXPECT_EQ("", Exec(R"(
        local tag = t.Tag("<t>")
        assert((tag .. "x").get() == "<t>x")
        assert(("x" .. tag).get() == "x<t>")
        assert(__get_type(tag .. "x") == "t.text")
    )"));
    // Lua's own `..` accepts numbers, but here 1 doesn't match `const char*`, so both candidates
    // are listed.
    std::string error = Exec("local r = t.Tag('a') .. 1");
    EXPECT_NE(std::string::npos, error.find("__concat(const t.Tag&, const char*) const\n"
                                            "__concat(const char*, const t.Tag&) const\n")) << error;
    error = Exec("local r = {} .. t.Tag('a')");
    EXPECT_NE(std::string::npos, error.find("Parameters are:\n* table\n* custom class: t.Tag\n")) << error;
}

TEST_F(BindOps, ListIteratorReferenceProperties)
{
    // `a` and `b` refer to element 0, so a write through one shows in the other. After `inc`, the
    // assignment replaces element 1, which the const iterator then reads at `first + 1`.
    EXPECT_EQ("", Exec(R"(
        local h = t.first()
        local a, b = h.value, h.value
        a.x = 9
        assert(b.x == 9)
        h.inc()
        assert(h.value.y == 4)
        h.value = t.V(7, 8)
        local c = t.cfirst() + 1
        assert(c.value.x == 7)
    )"));
    EXPECT_EQ(9, g_List[0].X);
    EXPECT_EQ(7, g_List[1].X);
    std::string error = Exec("t.cfirst().value.x = 1");
    EXPECT_NE(std::string::npos, error.find("MetaOperatorNewIndex: can't assign a value to a member 'x' of a const object.\n")) << error;
    error = Exec("t.cfirst().value = t.V(1, 1)");
    EXPECT_NE(std::string::npos, error.find("FreePropertyClass::PerformNewIndexOperator: can't assign - no setter available.\n")) << error;
    error = Exec("t.first().value = 5");
    EXPECT_NE(std::string::npos, error.find("FreePropertyClass::PerformNewIndexOperator: can't convert params to call setter.\n"
                                            "Parameters are:\n* number\n")) << error;
    // Two steps from the first of two elements is index 2, the end: moving there is allowed, and
    // reading `value` makes `At` throw.
    EXPECT_NE("", Exec("local v = (t.first() + 2).value"));
    // The refused assignments above all aimed at element 0, which must still hold the 9 written by
    // the first script.
    EXPECT_EQ(9, g_List[0].X);
}

} // namespace
