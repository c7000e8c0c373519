#pragma once
// Iterator holders: standard-library-like iterators that scripts keep, step,
// offset, compare and read or write through "value".
//
// A script may keep an iterator after its string changed or hold one far past
// either end, so a string iterator here is not a raw pointer: it is its
// string's address and an element index. Stepping and offsetting only change
// the index (without limit); reading or writing an element checks the index
// against the string's current length and raises an error outside it. The
// iterator's Lua object keeps the string's Lua object alive (through its
// environment), so the string cannot be collected while an iterator is held.
#include "qv/lua/qvbind/Class.h"
#include "qv/lua/qvbind/ElementRefs.h"
#include "qv/lua/qvbind/Operators.h"
#include "qv/lua/qvbind/Properties.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace qvbind {
namespace i {

/// A position in a std::basic_string. A forward position designates the element
/// at Index; a reverse one keeps a base and designates the element before it.
template <class S, bool Reverse, bool Const>
struct StringPosition
{
    typedef typename S::value_type Char;
    static constexpr bool IsReverse = Reverse;
    static constexpr bool IsConst = Const;

    S* String = nullptr;
    int64_t Index = 0;

    int64_t Element() const { return Reverse ? Index - 1 : Index; }
    bool InBounds() const { return String && Element() >= 0 && Element() < static_cast<int64_t>(String->size()); }
    Char& At() const
    {
        if (!InBounds())
            throw std::out_of_range("iterator: the position is outside its string");
        return (*String)[static_cast<size_t>(Element())];
    }
    /// Moves n elements in the iterator's own direction (wraps, never overflows).
    void Move(int64_t n)
    {
        uint64_t step = static_cast<uint64_t>(n);
        Index = static_cast<int64_t>(Reverse ? static_cast<uint64_t>(Index) - step : static_cast<uint64_t>(Index) + step);
    }
    bool Same(const StringPosition& o) const { return String == o.String && Index == o.Index; }
    /// Before o in the iterator's own direction (positions in two strings are unordered).
    bool Before(const StringPosition& o) const { return String == o.String && (Reverse ? Index > o.Index : Index < o.Index); }
};

/// A script's iterator over Iterator (a StringPosition, or a list iterator of another binding).
template <class Iterator, class Value>
class STLIteratorHolder
{
public:
    typedef Iterator IteratorType;
    STLIteratorHolder() = default;
    explicit STLIteratorHolder(const Iterator& it) : m_It(it) {}

    void inc() { m_It.Move(1); }
    void dec() { m_It.Move(-1); }
    STLIteratorHolder operator+(int n) const { STLIteratorHolder h(*this); h.m_It.Move(n); return h; }
    STLIteratorHolder operator-(int n) const { STLIteratorHolder h(*this); h.m_It.Move(-static_cast<int64_t>(n)); return h; }
    bool operator==(const STLIteratorHolder& o) const { return m_It.Same(o.m_It); }
    bool operator<(const STLIteratorHolder& o) const { return m_It.Before(o.m_It); }
    bool operator<=(const STLIteratorHolder& o) const { return m_It.Before(o.m_It) || m_It.Same(o.m_It); }

    static Value GetValue(STLIteratorHolder* h) { return h->m_It.At(); }
    static void SetValue(STLIteratorHolder* h, Value v) { h->m_It.At() = v; }

    Iterator m_It;
};

template <class Iterator, class Value>
struct KeepsOwner<STLIteratorHolder<Iterator, Value>> : std::true_type
{
};

/// A method of a container class over a free function taking the container
/// first. A result that refers into the container (a reference, an iterator)
/// keeps the container's Lua object alive. With `elements`, a result that is
/// a reference or a pointer is an element that the object's code forgets by
/// the address `elements` gives (ElementRefs.h): the result follows it there.
template <class S, bool ConstObject, class R, class... A>
class SMC final : public GenericMethod
{
public:
    typedef std::conditional_t<ConstObject, const S, S> Object;
    typedef R (*Function)(Object&, A...);
    typedef const void* (*Elements)(const S&);
    SMC(const char* name, Function function, bool selfIsFirstArgument = false, Elements elements = nullptr)
        : GenericMethod(name, ConstObject, &MatchParamList<A...>, &DescribeParamList<A...>, nullptr, selfIsFirstArgument,
                        static_cast<int>(sizeof...(A))),
          m_Function(function), m_Elements(elements)
    {
    }

    int PerformCallV(CHost* host, lua_State* L, ObjectRecord* record) override
    {
        Object* object = static_cast<S*>(record->Object);
        Function function = m_Function;
        int results = Invoke<R, A...>(host, L, 1, [object, function](auto&&... args) -> R {
            return function(*object, std::forward<decltype(args)>(args)...);
        });
        if constexpr (std::is_reference<R>::value || KeepsOwner<std::decay_t<R>>::value)
            if (results == 1)
            {
                if (m_Elements && (std::is_reference<R>::value || std::is_pointer<R>::value))
                {
                    TrackElementAtTop(L, m_Elements(*object));
                    LinkResultToCalledObject(L, record->Object);
                }
                else
                    FollowCalledObject<S, R>(L, record, object);
            }
        return results;
    }

private:
    Function m_Function;
    Elements m_Elements;
};

/// Adds a container method over a free function taking the container (const or not) first.
template <class S, class R, class... A>
void AddContainerMethod(CCl<S>* c, const char* name, R (*function)(S&, A...))
{
    c->AddMethod(name, HostNew<SMC<S, false, R, A...>>(name, function));
}
template <class S, class R, class... A>
void AddContainerMethod(CCl<S>* c, const char* name, R (*function)(const S&, A...))
{
    c->AddMethod(name, HostNew<SMC<S, true, R, A...>>(name, function));
}

/// Adds a method over a free function taking the object first whose result
/// is an element the object's code forgets by the address `elements` gives
/// (a value of a table the object replaces, say): the result follows it.
template <class S, class R, class... A>
void AddElementMethod(CCl<S>* c, const char* name, R (*function)(S&, A...), const void* (*elements)(const S&))
{
    static_assert(std::is_lvalue_reference<R>::value || KeepsOwner<R>::value, "the result must refer into the object");
    c->AddMethod(name, HostNew<SMC<S, false, R, A...>>(name, function, false, elements));
}
template <class S, class R, class... A>
void AddElementMethod(CCl<S>* c, const char* name, R (*function)(const S&, A...), const void* (*elements)(const S&))
{
    static_assert(std::is_lvalue_reference<R>::value || KeepsOwner<R>::value, "the result must refer into the object");
    c->AddMethod(name, HostNew<SMC<S, true, R, A...>>(name, function, false, elements));
}

/// Declares an iterator class over a holder: "__eq" (both operands const, the
/// same class), then "inc" and "dec". The caller adds "value" and the class to its namespace.
template <class Holder>
CCl<Holder>* DeclareIteratorClass(const char* name)
{
    CCl<Holder>* c = HostNew<CCl<Holder>>(name);
    c->Operator(6, HostNew<BOG<Holder, 6, true, true, ConstSelfTypeTag>>());
    c->AddMethod("inc", HostNew<MC<Holder, false, void>>("inc", &Holder::inc));
    c->AddMethod("dec", HostNew<MC<Holder, false, void>>("dec", &Holder::dec));
    return c;
}

/// Declares a random-access holder class: what DeclareIteratorClass declares,
/// then "__lt", "__le", "__add" and "__sub" with an int offset.
template <class Holder>
CCl<Holder>* DeclareIteratorHolder(const char* name)
{
    CCl<Holder>* c = DeclareIteratorClass<Holder>(name);
    c->Operator(7, HostNew<BOG<Holder, 7, true, true, ConstSelfTypeTag>>());
    c->Operator(8, HostNew<BOG<Holder, 8, true, true, ConstSelfTypeTag>>());
    c->Operator(0, HostNew<BOG<Holder, 0, true, true, int>>());
    c->Operator(1, HostNew<BOG<Holder, 1, true, true, int>>());
    return c;
}

} // namespace i
} // namespace qvbind
