#pragma once
// qvbind::i::BOG: an operator of a bound class written as an expression over
// two operands, at least one of which is the class itself. One instance is one
// operator with one operand pairing: which operator (an index into
// OperatorNames), whether the class's own operand is taken as const, on which
// side it stands, and the type of the other operand (a bound class, the class
// itself through a tag, a text pointer or a number).
//
// Comparisons push a boolean; every other operator pushes a new object owned
// by Lua holding a copy of the result. Concatenation ("__concat") applies the
// C++ + of the operands.
#include "qv/lua/qvbind/ElementRefs.h"
#include "qv/lua/qvbind/Values.h"

#include <type_traits>
#include <utility>

namespace qvbind {
namespace i {

/// The other operand is the bound class itself; both operands const.
struct ConstSelfTypeTag
{
};
/// The other operand is the bound class itself; the self operand non-const, the other const.
struct SelfTypeTag
{
};

/// True for result types whose objects point into another object (iterators of a
/// string): a result of such a type made from an operand keeps the operand's owner alive too.
template <class T>
struct KeepsOwner : std::false_type
{
};

/// Makes the userdata at `to` keep alive what the userdata at `from` keeps alive.
void ShareOwnerLink(lua_State* L, int from, int to);

template <class T, class Other>
struct OtherOperand
{
    typedef std::conditional_t<IsBoundClass<Other>, const Other&, Other> Type;
};
template <class T>
struct OtherOperand<T, ConstSelfTypeTag>
{
    typedef const T& Type;
};
template <class T>
struct OtherOperand<T, SelfTypeTag>
{
    typedef const T& Type;
};

template <int Op>
struct ApplyOperator;
template <> struct ApplyOperator<0> { template <class A, class B> static auto Do(A&& a, B&& b) -> decltype(a + b) { return a + b; } };
template <> struct ApplyOperator<1> { template <class A, class B> static auto Do(A&& a, B&& b) -> decltype(a - b) { return a - b; } };
template <> struct ApplyOperator<2> { template <class A, class B> static auto Do(A&& a, B&& b) -> decltype(a * b) { return a * b; } };
template <> struct ApplyOperator<3> { template <class A, class B> static auto Do(A&& a, B&& b) -> decltype(a / b) { return a / b; } };
template <> struct ApplyOperator<4> { template <class A, class B> static auto Do(A&& a, B&& b) -> decltype(a % b) { return a % b; } };
template <> struct ApplyOperator<6> { template <class A, class B> static bool Do(A&& a, B&& b) { return a == b; } };
template <> struct ApplyOperator<7> { template <class A, class B> static bool Do(A&& a, B&& b) { return a < b; } };
template <> struct ApplyOperator<8> { template <class A, class B> static bool Do(A&& a, B&& b) { return a <= b; } };
template <> struct ApplyOperator<10> { template <class A, class B> static auto Do(A&& a, B&& b) -> decltype(a + b) { return a + b; } };

/// One binary operator handler of the bound class T.
template <class T, int Op, bool ConstSelf, bool SelfLeft, class Other>
class BOG final : public GenericMethod
{
    static_assert(Op >= 0 && Op < OperatorCount && Op != 5 && Op != 9 && Op != 11,
                  "unary minus, text conversion and call are served by member-function handlers");

public:
    typedef std::conditional_t<ConstSelf, const T&, T&> SelfOperand;
    typedef typename OtherOperand<T, Other>::Type OtherParam;
    typedef std::conditional_t<SelfLeft, SelfOperand, OtherParam> Left;
    typedef std::conditional_t<SelfLeft, OtherParam, SelfOperand> Right;
    typedef std::decay_t<decltype(ApplyOperator<Op>::Do(std::declval<Left>(), std::declval<Right>()))> R;

    explicit BOG(GenericMethodPolicy* policies = nullptr)
        : GenericMethod(OperatorNames[Op], ConstSelf, &MatchParamList<Left, Right>, &DescribeParamList<Left, Right>, policies, false)
    {
    }

    int PerformCallV(CHost* host, lua_State* L, ObjectRecord*) override
    {
        HostImplicitCreatedStackFrameGuard guard(host);
        int results = Invoke<R, Left, Right>(host, L, 1, [](auto&& left, auto&& right) -> R {
            return ApplyOperator<Op>::Do(std::forward<decltype(left)>(left), std::forward<decltype(right)>(right));
        });
        if constexpr (KeepsOwner<R>::value)
            if (results == 1)
            {
                ShareOwnerLink(L, SelfLeft ? 1 : 2, -1);
                if (AnyElementReferences())
                    if (ObjectRecord* result = ToObjectRecord(L, -1))
                        TrackLike(ToObjectRecord(L, SelfLeft ? 1 : 2), result, &DeleteObject<R>);
            }
        return results;
    }
};

} // namespace i

/// An operator handler in the declaring host's arena (add it with the class's Operator(index, handler)).
template <class T, int Op, bool ConstSelf, bool SelfLeft, class Other>
i::GenericMethod* BinaryOperator(i::GenericMethodPolicy* policies = nullptr)
{
    return HostNew<i::BOG<T, Op, ConstSelf, SelfLeft, Other>>(policies);
}

} // namespace qvbind
