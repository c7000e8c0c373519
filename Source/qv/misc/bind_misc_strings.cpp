// The fixed strings as Lua value classes: one declaration over both character
// types, so the six narrow and three wide classes differ only in N and in the
// text type of their constructor, `find` and second "__eq". Text that does not
// fit a class is cut to its capacity (and logged), never written past it;
// `find` answers 4294967295 for a miss and for a start past the end.
#include "qv/misc/bind_misc_declarations.h"

#include "qv/lua/qvbind/Bind.h"
#include "qv/misc/String.h"

namespace qv {

// "+" of two fixed strings of one class: the left text followed by the right
// one, cut to the capacity like every other text that does not fit.
template <class C, int N>
String<C, N> operator+(const String<C, N>& left, const String<C, N>& right)
{
    // From the text, not a copy of the object: an interned left operand is
    // laid out for its own text only.
    String<C, N> sum(left.c_str(), left.length());
    sum.append(right);
    return sum;
}

namespace lua {

namespace {

using namespace qvbind;
using qvbind::i::CCl;

template <class C, int N>
struct FixedString
{
    typedef String<C, N> S;
    typedef const C* P;

    static S* New() { return new S(); }
    static S* FromText(P text) { return new S(text); }
    static P CStr(const S& s) { return s.c_str(); }
    static bool Empty(const S& s) { return s.empty(); }
    /// Counted from the beginning of the text; 4294967295 for a miss.
    static unsigned long Find(const S& s, P pattern, unsigned long start)
    {
        const int at = s.find(pattern, static_cast<size_t>(start));
        return at < 0 ? 4294967295UL : static_cast<unsigned long>(at);
    }

    static void Declare(i::Namespace* ns, const char* name)
    {
        CCl<S>* c = Class<S>(name);
        c->AddConstructor(i::Factory<&New>::Declare(false));
        c->AddConstructor(i::Factory<&FromText>::Declare(false));
        c->Method("c_str", &CStr);
        c->Method("empty", &Empty);
        c->Method("find", &Find);
        c->Operator(9, HostNew<i::SMC<S, true, P>>("__tostring", &CStr, true));
        c->Operator(0, BinaryOperator<S, 0, true, true, i::ConstSelfTypeTag>());
        c->Operator(6, BinaryOperator<S, 6, true, true, i::ConstSelfTypeTag>());
        c->Operator(6, BinaryOperator<S, 6, true, true, P>());
        AddClass(ns, c);
    }
};

} // namespace

void DeclareFixedStrings(qvbind::i::Namespace* qv)
{
    FixedString<char, 24>::Declare(qv, "StringA24");
    FixedString<char, 32>::Declare(qv, "StringA32");
    FixedString<char, 40>::Declare(qv, "StringA40");
    FixedString<char, 56>::Declare(qv, "StringA56");
    FixedString<char, 88>::Declare(qv, "StringA88");
    FixedString<char, 120>::Declare(qv, "StringA120");
    FixedString<wchar_t, 28>::Declare(qv, "StringW28");
    FixedString<wchar_t, 60>::Declare(qv, "StringW60");
    FixedString<wchar_t, 124>::Declare(qv, "StringW124");
}

} // namespace lua
} // namespace qv
